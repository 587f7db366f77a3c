// The grade tab on a grade file made by tools/wlq-sample: opened through the data module,
// a grade typed into the grid, the file closed (encrypted again), a decrypted copy read
// back with mdb-export.
#include "ui/leistungsdaten.h"

#include "core/cryptutils.h"
#include "core/datamodule.h"
#include "core/dialogs.h"
#include "core/kaltordb.h"
#include "core/wlqdat.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"
#include "support/png.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// wlq-sample protects the grade file with this passphrase, and it is also set as the teacher's
// passphrase, so the data module can open the file.
const QString kPassphrase = QStringLiteral("Test-Passphrase-1");

// Waits up to 120000 ms, that is two minutes. On a timeout *exitCode is left alone, so a caller's
// preset -1 fails its check. Standard output comes before standard error in the returned text.
QString run(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return QStringLiteral("<timeout>");
    *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// One CSV line of mdb-export split at commas outside quotes, quotes removed.
QStringList csvFields(const QString& line)
{
    // A quote flips q and is dropped, and a comma counts as a separator only outside quotes:
    // 1,"a,b",c gives 1, a,b and c.
    QStringList out;
    QString cur;
    bool q = false;
    for (QChar c : line) {
        if (c == u'"')
            q = !q;
        else if (c == u',' && !q) {
            out << cur;
            cur.clear();
        } else
            cur += c;
    }
    // The last field is added after the loop, so an empty line gives one empty field.
    out << cur;
    return out;
}

// Each test generates its own sample in a directory named after the test, so the tests do not
// share files.
struct GradeFileFixture : ::testing::Test {
    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<LeistungsdatenWidget> w;

    void SetUp() override
    {
        // WLQDat is global and other tests change it, so it is reset before the paths and teacher
        // data are set.
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("gradegrid_file_") + QString::fromLatin1(info->name()));
        int code = -1;
        const QString out = run(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
                                {"--out", dir, "--passphrase", kPassphrase}, &code);
        ASSERT_EQ(code, 0) << qPrintable(out);
        WLQDat.LProtFN = dir + "/LProt.Dat";
        WLQDat.KeyPath = dir + "/Key/";
        WLQDat.NotenPath = dir + "/Noten/";
        WLQDat.Lehrer.Kuerzel = "MUE";
        WLQDat.Lehrer.PGPPassphrase = kPassphrase;
        WLQDat.LAPara.SchulJahr = 2025;
        WLQDat.LAPara.Abschnitt = 1;
        // All optional columns, the learning groups and the grade chart are switched on, so the
        // grid and the chart the tests read are all shown.
        WLQDat.PunktSpalteAnzeigen = WLQDat.FSSpaltenAnzeigen = WLQDat.MSpalteAnzeigen = true;
        WLQDat.KursSpalteAnzeigen = WLQDat.KursArtSpalteAnzeigen = WLQDat.ZuwSpalteAnzeigen = true;
        WLQDat.TLSpaltenAnzeigen = WLQDat.TLBemSpaltenAnzeigen = true;
        WLQDat.ZeigeLerngruppen = WLQDat.ZeigeNotenDiagramm = true;
        WLQDat.NotenHGFarbe = 0x00E0FFFF;
        WLQDat.TLSperrFarbe = 0x00C8C8C8;
        // The test expects wlq-sample to write the grade file under this name in the Noten
        // directory.
        rzt = WLQDat.NotenPath + "mue_2025_1.rzt";
        ASSERT_TRUE(QFile::exists(rzt));
        dm = std::make_unique<TdmWLQ>();
        w = std::make_unique<LeistungsdatenWidget>();
        // Beep is replaced with a no-op, so a rejected edit makes no sound during the run.
        w->umgebung().beep = [] {};
        w->resize(1400, 700);
        w->show();
    }
    void TearDown() override
    {
        w.reset();
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dm.reset();
        WLQDat = TWLQDat();
    }
    Grid* g() const { return w->asgLeistungsdaten; }
    // Opens the cell's editor and lets it take focus, replaces its whole text with the typed keys
    // and commits with Return. The two extra event rounds let follow-up work posted by the commit
    // finish before the checks run.
    void type(int row, int col, const QString& text)
    {
        g()->setCurrent(row, col);
        g()->editCell(row, col);
        QApplication::processEvents();
        auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(ed);
        ed->selectAll();
        QTest::keyClicks(ed, text);
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // The row of table SchuelerLeistungsDaten with this Leistung_ID, by column name.
    QHash<QString, QString> exportRow(int leistungId)
    {
        // Closing encrypts the file again. A decrypted copy is then read with mdb-export, the
        // header line gives the column names, and the first row whose Leistung_ID matches is
        // returned, or an empty hash if none does.
        WLQDat.NotenCheck = false;
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        const QString copy = dir + "/copy.mdb";
        EXPECT_TRUE(DecryptNotendatei(rzt, copy));
        int code = -1;
        const QString csv = run("mdb-export", {copy, "SchuelerLeistungsDaten"}, &code);
        EXPECT_EQ(code, 0) << qPrintable(csv);
        const QStringList lines = csv.split('\n', Qt::SkipEmptyParts);
        const QStringList head = csvFields(lines.value(0));
        const int idCol = int(head.indexOf("Leistung_ID"));
        for (const QString& l : lines.mid(1)) {
            const QStringList f = csvFields(l);
            if (f.value(idCol).toInt() == leistungId) {
                QHash<QString, QString> row;
                for (int i = 0; i < head.size(); ++i)
                    row.insert(head[i], f.value(i));
                return row;
            }
        }
        return {};
    }
};

} // namespace

TEST_F(GradeFileFixture, TypedGradeReachesTheFileWithCounterpartAndLog)
{
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    ASSERT_GT(g()->rowCount(), 10);
    const tSpalten sp = WLQDat.Spalten;
    // A lower-level row without grade, not AGGT, after sorting by the grid.
    int row = -1;
    tLeistung l;
    for (int i = 0; i < g()->shownRowCount() && row < 0; ++i) {
        const int r = g()->realRow(i);
        if (w->GetLeistung(r, l) && l.NotenKrz.isEmpty() && l.Kursartkrz != "AGGT" && w->CanEditCell(r, sp.Noten)
            && FindInList("2", WLQDat.slNoten2, 1, false) >= 0 && g()->cell(r, sp.Fix) != "x")
            row = r;
    }
    ASSERT_GE(row, 0) << "no empty grade in the sample";
    const QString titelVorher = w->ChartLDVerteilung->chart()->title();
    const int gradedBefore = WLQDat.NotenVerteilung.NAnzahl;
    wlqtest::savePng(w.get(), "gradegrid_file");

    ScriptedDialogResponder dialogs;
    type(row, sp.Noten, "2");
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(g()->cell(row, sp.Noten), "2");
    // The expected points are field 4 of the slNoten entry whose field 1 is "2", trimmed.
    const QString punkte = GetField(4, kFeldTrenner, WLQDat.slNoten.value(FindInList("2", WLQDat.slNoten, 1, false))).trimmed();
    EXPECT_EQ(g()->cell(row, sp.Punkte), punkte);
    EXPECT_EQ(WLQDat.NotenVerteilung.NAnzahl, gradedBefore + 1);
    EXPECT_NE(w->ChartLDVerteilung->chart()->title(), QString()) << titelVorher.toStdString();

    QFile logFile(WLQDat.LProtFN);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = decodeWindows1252(logFile.readAll());
    // The empty previous grade shows up as x in the expected log line, and the course part is
    // there only when KurzBez is not empty.
    const QString expected = "<m>Schüler: " + l.Klasse + " " + l.NachVorName + ", Fach: " + l.FachBez
        + (l.KurzBez.isEmpty() ? QString() : ", Kurs: " + l.KurzBez) + ": Leistungsdaten ändern: NotenKrz: x -> 2</m>";
    EXPECT_TRUE(log.contains(expected)) << qPrintable(log.right(400)) << "\nexpected " << qPrintable(expected);

    w->SchliesseNotendatei();
    const auto rec = exportRow(l.Leistung_ID);
    ASSERT_FALSE(rec.isEmpty());
    EXPECT_EQ(rec.value("NotenKrz"), "2");
    EXPECT_EQ(rec.value("Punkte"), punkte);
    // Besides the grade and its points, the record must be flagged as modified.
    EXPECT_EQ(rec.value("Modifiziert"), "1");
}

TEST_F(GradeFileFixture, MissingAndEmptyFilesAreReported)
{
    ScriptedDialogResponder dialogs;
    // There is one OK answer for each of the two messages, the missing file and the empty file.
    dialogs.answer(mrOK).answer(mrOK);
    QString missing = WLQDat.NotenPath + "MUE_2025_1_fehlt.rzt";
    EXPECT_FALSE(w->OpenNotendatei(*dm, missing));
    const QString empty = WLQDat.NotenPath + "Mue_2025_1_Leer.rzt";
    QFile(empty).open(QIODevice::WriteOnly);
    QString e = empty;
    EXPECT_FALSE(w->OpenNotendatei(*dm, e));
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Notendatei '" + missing + "' nicht gefunden!");
    EXPECT_EQ(dialogs.shown()[1].instruction, "Notendatei '" + empty + "' enthält keine Daten!");
    // The failed open of the empty file also deletes it.
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_FALSE(dm->IsOpen());
}
