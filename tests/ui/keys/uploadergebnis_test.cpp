// "Zeige Leistungsdaten auf dem Notenserver": the server's copy in "sicherung" of a grade
// file made by wlq-sample, fetched from a real FTP server, listed, and the teacher's own
// file open again afterwards.
#include "ui/keys/uploadergebnis.h"

#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "exchange/exchangetest.h"
#include "exchange/ftpcon.h"
#include "support/gradeserver.h"
#include "support/sampledata.h"
#include "ui/dialogs/auswahl.h"
#include "ui/main/mainwindow.h"
#include "ui/main/wiring.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <memory>

using namespace wlq;
using namespace wlqtest;

namespace {

const QString kPass = QStringLiteral("Zeugnis#2026");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class UploadErgebnisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString fehler;
        rzt = makeSampleData(u.dir + QStringLiteral("/sv"), kPass, {QStringLiteral("--rows"), QStringLiteral("40")}, &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << fehler.toStdString();
        WLQDat.TempPath = u.dir + QStringLiteral("/temp/");
        WLQDat.NotenDateiFN = rzt;
        ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("sicherung"));
        con.SetLogFenster(&LogSink::instance());
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));

        dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        window = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*window);
        window->notendatei.open(rzt, false);
        ASSERT_TRUE(dm->IsOpen());
        SetLeistungsListeAnzeige([this](const QStringList& z, const QString& t) {
            zeilen = z;
            titel = t;
            ++anzeigen;
        });
    }
    void TearDown() override
    {
        SetLeistungsListeAnzeige({});
        window.reset();
        if (dm && dm->IsOpen())
            dm->CloseDBRZT(false);
        dmWLQ = nullptr;
        dm.reset();
    }
    // The teacher's file is open again, in the data module and in the grids.
    void eigeneDateiWiederOffen()
    {
        EXPECT_TRUE(dm->IsOpen());
        EXPECT_EQ(dm->OffeneDatei(), rzt);
        EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    }

    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<TFWLQ> window;
    QString rzt, titel;
    QStringList zeilen;
    int anzeigen = 0;
};

} // namespace

TEST_F(UploadErgebnisTest, ServerCopyIsListedAndTheOwnFileReopened)
{
    // The copy on the server is the file as delivered (encrypted for the teacher's key).
    dm->CloseDBRZT(false);
    gs.files().putFile(QStringLiteral("sicherung/") + QFileInfo(rzt).fileName(), readAll(rzt));
    window->notendatei.open(rzt, false);
    u.vergiss();

    Action_ShowUploadErgebnisExecute(*window, con);
    EXPECT_EQ(anzeigen, 1);
    EXPECT_TRUE(titel.startsWith(QStringLiteral("Upload - Ergebnis: Datei vom: "))) << titel.toStdString();
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    eigeneDateiWiederOffen();

    // One line per shown row, in the grid's order, every field followed by the separator.
    QList<tLeistung> rows;
    dm->GetlstLeistungsdaten(rows);
    ASSERT_EQ(zeilen.size(), rows.size());
    ASSERT_FALSE(rows.isEmpty());
    for (int i : {0, int(rows.size()) - 1}) {
        const tLeistung& l = rows[i];
        const QStringList felder = {QString::number(i + 1), l.Klasse,   l.NachVorName, l.FachBez, l.KurzBez, l.NotenKrz,
                                    l.Punkte,               l.FehlStd,  l.uFehlStd,    l.Warnung, l.Zuweisung};
        EXPECT_EQ(zeilen[i], felder.join(FeldTrenner) + FeldTrenner) << i;
    }
    EXPECT_TRUE(QFileInfo::exists(WLQDat.TempPath + QStringLiteral("uploadergebnis.rzt"))); // left for the teacher
    dm->CloseDBRZT(false);
    EXPECT_TRUE(IsPGPDatei(rzt)); // protected again at the end
}

TEST_F(UploadErgebnisTest, NothingToShow)
{
    // No file in "sicherung".
    u.dialogs.answer(mrOK);
    Action_ShowUploadErgebnisExecute(*window, con);
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Zeige Upload-Ergebnis"));
    EXPECT_EQ(u.dialogs.last().raw.content, QStringLiteral("Keine Notendatei auf dem Server vorhanden!"));
    EXPECT_EQ(anzeigen, 0);
    eigeneDateiWiederOffen();

    // A copy that is missing, empty or no grade file: a message or a log line, no list, and
    // the teacher's file open again.
    const QString leer = u.lokal(QStringLiteral("leer.rzt")), kaputt = u.lokal(QStringLiteral("kaputt.rzt"));
    QFile(leer).open(QIODevice::WriteOnly);
    {
        QFile f(kaputt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keine Datenbank");
    }
    struct Case {
        QString datei, meldung;
    } cases[] = {
        {u.lokal(QStringLiteral("fehlt.rzt")), QStringLiteral("Leistungsdatendatei nicht gefunden:\r")},
        {leer, QStringLiteral("Leistungsdatendatei ist leer:\r")},
        {kaputt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datei.toStdString());
        u.vergiss();
        u.dialogs.answer(mrOK); // the message, or the data module's report of a file it cannot open
        if (c.meldung.isEmpty())
            u.dialogs.answer(mrOK); // and why (the opening shows what failed, it never throws)
        ShowServerLeistungsdaten(*window, c.datei, QStringLiteral("x"));
        if (!c.meldung.isEmpty()) {
            ASSERT_EQ(u.dialogs.shown().size(), 1);
            EXPECT_EQ(u.dialogs.last().raw.instruction, c.meldung + c.datei + QStringLiteral("\rVorgang wird abgebrochen."));
        } else {
            EXPECT_TRUE(u.aktionsLog().contains(QStringLiteral("Fehler: Datenbankzugriff nicht möglich: ") + c.datei));
            EXPECT_EQ(u.dialogs.last().content, QStringLiteral("Fehlermeldung:\n\nDie Notendatei ist keine Access-Datenbank."));
        }
        EXPECT_EQ(anzeigen, 0);
        eigeneDateiWiederOffen();
    }
}

TEST_F(UploadErgebnisTest, ListWindowPicture)
{
    gs.files().putFile(QStringLiteral("sicherung/") + QFileInfo(rzt).fileName(), readAll(rzt));
    SetLeistungsListeAnzeige({}); // the selection dialog itself
    bool gesehen = false;
    // Looks for the dialog until it is up (the transfer runs event loops of its own first).
    QTimer suche;
    suche.setInterval(20);
    QObject::connect(&suche, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<TFAusWahl*>(t);
            if (!d || !d->isVisible() || gesehen)
                continue;
            gesehen = true;
            suche.stop();
            EXPECT_TRUE(d->windowTitle().startsWith(QStringLiteral("Upload - Ergebnis: Datei vom: ")));
            savePng(d, QStringLiteral("keys_uploadergebnis"));
            d->close();
        }
    });
    suche.start();
    Action_ShowUploadErgebnisExecute(*window, con);
    suche.stop();
    EXPECT_TRUE(gesehen);
    eigeneDateiWiederOffen();
}
