// The import window's long steps keep it answering: a big CSV file is read on a thread of its
// own under a progress dialog whose "Abbrechen" (Esc, its close box, the window's close box)
// ends the read with nothing read; a file of more rows than an import takes is refused whole;
// the check of many rows runs in slices under its own progress dialog and can be cancelled.
#include "ui/import/ldimportfenster.h"

#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/import/spaltenzuordnung.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "support/sampledata.h"
#include "widgets/grid/grid.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

QString schreibe(const QString& fn, const QByteArray& inhalt)
{
    QFile d(fn);
    EXPECT_TRUE(d.open(QIODevice::WriteOnly));
    EXPECT_EQ(d.write(inhalt), inhalt.size());
    return fn;
}

QString letzteZeile(const TfLDImport& f) { return f.memProtokoll->toPlainText().section(u'\n', -1); }

// The window opened with the file in its file box, shown.
void oeffne(TfLDImport& f, const QString& fn)
{
    TLDImportPara para;
    para.FN = fn;
    f.Vorbereiten({}, para, tFormular());
    f.resize(1000, 600);
    f.show();
}

} // namespace

TEST(ImportLesen, ABigFileIsReadWhileTheWindowAnswersAndEveryWayOfCancellingEndsTheRead)
{
    WLQDat = TWLQDat();
    const QString dir = wlqtest::freshDir(QStringLiteral("ldimportlesen/abbrechen"));
    // 40,000 rows with a long remark each: about 17 MB, many pieces of the read.
    const QByteArray zeile = "5a;\"Abel, Ina\";D;;;2;;;;;;" + QByteArray(400, 'x') + "\r\n";
    QByteArray csv = "Klasse;Name;Fach;Kurs;Art;Note;Pkte.;FS;uFS;Zuw.;M.;FB\r\n";
    csv.reserve(csv.size() + 40000 * zeile.size());
    for (int i = 0; i < 40000; ++i)
        csv += zeile;
    const QString fn = schreibe(dir + QStringLiteral("/gross.csv"), csv);
    csv.clear();

    enum Weg { Esc, DialogSchliessen, FensterSchliessen };
    for (const Weg weg : {Esc, DialogSchliessen, FensterSchliessen}) {
        SCOPED_TRACE(int(weg));
        TfLDImport f;
        oeffne(f, fn);
        ScriptedDialogResponder dialogs; // no question may come: nothing was read
        bool liest = false;
        bool waehrendDesLesens = false;
        QTimer::singleShot(0, &f, [&] {
            waehrendDesLesens = liest; // the window's own events run while it reads
            auto* p = f.findChild<QProgressDialog*>();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Einlesen"));
            EXPECT_EQ(p->labelText(), QStringLiteral("Importdatei wird gelesen ..."));
            p->show();
            switch (weg) {
            case Esc:
                wlqtest::savePng(p, "ldimport_einlesen");
                QTest::keyClick(p, Qt::Key_Escape);
                break;
            case DialogSchliessen:
                p->close();
                break;
            case FensterSchliessen:
                f.close();
                break;
            }
        });
        liest = true;
        f.Einlesen();
        liest = false;
        QApplication::processEvents();
        EXPECT_TRUE(waehrendDesLesens);
        EXPECT_TRUE(f.isVisible()) << "cancelling the read keeps the window";
        EXPECT_EQ(f.findChild<QProgressDialog*>(), nullptr);
        EXPECT_EQ(f.asgLD->rowCount(), 1);
        EXPECT_EQ(f.asgLD->cell(0, 1), QString());
        EXPECT_EQ(letzteZeile(f), QStringLiteral("CSV-Import abgebrochen: Es wurden keine Daten eingelesen."));
        EXPECT_TRUE(dialogs.shown().isEmpty());
    }

    // Left alone, the same file is read whole.
    TfLDImport f;
    oeffne(f, fn);
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrNo); // "Daten überprüfen?"
    f.Einlesen();
    EXPECT_EQ(f.asgLD->rowCount(), 40000);
    EXPECT_EQ(f.asgLD->cell(0, 12), QString(400, u'x'));
    EXPECT_TRUE(f.memProtokoll->toPlainText().contains(QStringLiteral("Anzahl Datensätze: 40000")));
    EXPECT_EQ(letzteZeile(f), QStringLiteral("Fertig (CSV-Import)"));
    WLQDat = TWLQDat();
}

TEST(ImportLesen, AFileOfMoreRowsThanAnImportTakesIsRefusedWhole)
{
    WLQDat = TWLQDat();
    const QString dir = wlqtest::freshDir(QStringLiteral("ldimportlesen/zuviele"));
    QByteArray csv = "Klasse;Name;Fach;Note\r\n";
    for (qsizetype i = 0; i <= kMaxImportZeilen; ++i)
        csv += "5a;\"Abel, Ina\";D;2\r\n";
    const QString fn = schreibe(dir + QStringLiteral("/zuviele.csv"), csv);
    TfLDImport f;
    oeffne(f, fn);
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    f.Einlesen();
    const QString meldung = QStringLiteral("Fehler: Die Importdatei enthält mehr als 50.000 Datensätze und wird nicht "
                                           "eingelesen: ")
        + fn;
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, meldung);
    EXPECT_EQ(letzteZeile(f), meldung);
    EXPECT_EQ(f.asgLD->rowCount(), 1);
    EXPECT_EQ(f.asgLD->cell(0, 1), QString());
    WLQDat = TWLQDat();
}

// Esc in the check's progress dialog ends the check after the slice that runs: the rows
// checked show their result, the others stay as they were read.
TEST(ImportLesen, EscEndsTheCheckAfterItsSlice)
{
    WLQDat = TWLQDat();
    const QString dir = wlqtest::freshDir(QStringLiteral("ldimportlesen/pruefen"));
    QString fehler;
    const QString rzt = wlqtest::makeSampleData(dir, QStringLiteral("Pruefen-Passphrase-1"), {}, &fehler);
    ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
    TdmWLQ dm;
    ASSERT_TRUE(dm.OpenDBRZT(rzt));
    ASSERT_TRUE(dm.GetlstLeistungsdaten(WLQDat.lstLeistungen));
    ASSERT_GT(WLQDat.lstLeistungen.size(), 20);
    QByteArray csv = "Klasse;Name;Fach;Note\r\n";
    for (const tLeistung& l : WLQDat.lstLeistungen)
        csv += (l.Klasse + ";\"" + l.NachVorName + "\";" + l.FachBez + ";1\r\n").toUtf8();
    {
        TfLDImport f;
        oeffne(f, schreibe(dir + QStringLiteral("/noten.csv"), csv));
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrNo); // "Daten überprüfen?"
        f.Einlesen();
        const int zeilen = f.asgLD->rowCount();
        ASSERT_EQ(zeilen, WLQDat.lstLeistungen.size());

        const int alt = TfLDImport::setScheibeMs(0); // one row a slice
        bool gesehen = false;
        QTimer::singleShot(0, &f, [&] {
            auto* p = f.findChild<QProgressDialog*>();
            ASSERT_NE(p, nullptr);
            gesehen = true;
            EXPECT_EQ(p->windowTitle(), QStringLiteral("Überprüfung"));
            p->show();
            QTest::keyClick(p, Qt::Key_Escape);
        });
        f.Pruefen();
        TfLDImport::setScheibeMs(alt);
        EXPECT_TRUE(gesehen);
        const int hinweis = f.GetColIndex(QStringLiteral("H"));
        int geprueft = 0;
        bool offen = false; // a row not checked was seen: the rows go in the order shown
        for (int i = 0; i < zeilen; ++i) {
            const bool ja = !f.asgLD->cell(f.asgLD->realRow(i), hinweis).isEmpty();
            EXPECT_FALSE(ja && offen) << i;
            offen = offen || !ja;
            geprueft += ja;
        }
        EXPECT_GE(geprueft, 1);
        EXPECT_LT(geprueft, zeilen);
        const QString prot = f.memProtokoll->toPlainText();
        EXPECT_TRUE(prot.contains(QStringLiteral("Überprüfung abgebrochen: %1 von %2 Zeilen wurden geprüft.").arg(geprueft).arg(zeilen)))
            << qPrintable(prot.right(300));
        EXPECT_EQ(letzteZeile(f), QStringLiteral("Fertig (Überprüfung)"));
        EXPECT_TRUE(f.isVisible());
    }
    WLQDat.NotenCheck = false;
    dm.CloseDBRZT(false);
    WLQDat = TWLQDat();
}
