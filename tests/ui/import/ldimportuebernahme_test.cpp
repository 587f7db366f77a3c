// The import window's transfer of many rows: it runs in slices under a progress dialog whose
// "Abbrechen" (here Esc) ends it; the rows done until then stay written and are reported,
// the others keep their check and stay untouched in the file.
#include "ui/import/ldimportfenster.h"

#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/data/ldimport.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "support/sampledata.h"
#include "support/testdir.h"
#include "widgets/grid/grid.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace wlq;

TEST(ImportUebernahme, EscInTheProgressDialogEndsTheTransferAndKeepsWhatWasWritten)
{
    WLQDat = TWLQDat();
    const QString dir = wlqtest::freshDir(QStringLiteral("ldimportuebernahme"));
    QString fehler;
    const QString rzt = wlqtest::makeSampleData(dir, QStringLiteral("Uebernahme-Passphrase-1"),
                                                {QStringLiteral("--rows"), QStringLiteral("1500")}, &fehler);
    ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
    TdmWLQ dm;
    ASSERT_TRUE(dm.OpenDBRZT(rzt));
    ASSERT_TRUE(dm.GetRZTUserDat(WLQDat.RZTUserDat));
    GetslNoten(dm.conRZT, true, WLQDat.slNoten);
    GetslNoten(dm.conRZT, false, WLQDat.slNoten2);
    GetslNotenPunkte(dm.conRZT, WLQDat.slPunkte);
    ASSERT_TRUE(dm.GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen));
    ASSERT_TRUE(dm.GetlstLeistungsdaten(WLQDat.lstLeistungen));

    // One row of new absences per record whose class, name and subject are its own.
    QHash<QString, int> schluessel;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        ++schluessel[l.Klasse + '|' + l.NachVorName + '|' + l.FachBez];
    QByteArray csv = "Klasse;Name;Fach;FS\r\n";
    QList<tLeistung> ls;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        if (schluessel.value(l.Klasse + '|' + l.NachVorName + '|' + l.FachBez) == 1 && l.FehlStd != "17") {
            csv += (l.Klasse + ";\"" + l.NachVorName + "\";" + l.FachBez + ";17\r\n").toUtf8();
            ls << l;
        }
    ASSERT_GT(ls.size(), 500);
    const QString fn = dir + QStringLiteral("/fs.csv");
    {
        QFile d(fn);
        ASSERT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(csv);
    }

    {
        JetDatensatzZugriff zugriff(&dm.conRZT.Db());
        TfLDImport f;
        f.zugriff = &zugriff;
        TLDImportPara para;
        para.FN = fn;
        f.Vorbereiten({}, para, tFormular());
        f.resize(1000, 600);
        f.show();
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrYes); // "Daten überprüfen?"
        f.Einlesen();
        ASSERT_EQ(f.asgLD->rowCount(), ls.size());

        // One row a batch: each costs a commit of its own, so the first slice ends long
        // before the last row; the Esc waiting in the queue is taken right after it.
        const int alt = LDImportUebertragung::setStapelZeilen(1);
        bool gesehen = false;
        QTimer::singleShot(0, [&] {
            auto* p = f.findChild<QProgressDialog*>();
            ASSERT_NE(p, nullptr);
            gesehen = true;
            EXPECT_EQ(p->windowTitle(), "Datenübernahme");
            p->show();
            wlqtest::savePng(p, "ldimport_fortschritt");
            QTest::keyClick(p, Qt::Key_Escape);
        });
        dialogs.answer(mrYes); // "Markierte Importdaten in die Datenbank übernehmen?"
        dialogs.answer(mrOK);  // the transfer was cancelled
        f.Uebernehmen();
        LDImportUebertragung::setStapelZeilen(alt);
        EXPECT_TRUE(gesehen);
        ASSERT_EQ(dialogs.shown().size(), 3);
        EXPECT_EQ(dialogs.shown()[2].instruction, "Die Datenübernahme wurde abgebrochen.");

        const int fs = f.GetColIndex(QStringLiteral("FS")), hinweis = f.GetColIndex(QStringLiteral("H"));
        QHash<QString, int> nachSchluessel;
        for (int i = 0; i < ls.size(); ++i)
            nachSchluessel[ls[i].Klasse + '|' + ls[i].NachVorName + '|' + ls[i].FachBez] = i;
        int gespeichert = 0;
        bool offen = false; // a row not done was seen: the rows go in the order shown
        for (int i = 0; i < f.asgLD->shownRowCount(); ++i) {
            const int r = f.asgLD->realRow(i);
            const int li = nachSchluessel.value(f.asgLD->cell(r, 1) + '|' + f.asgLD->cell(r, 2) + '|' + f.asgLD->cell(r, 3), -1);
            ASSERT_GE(li, 0) << i;
            const tLeistung& l = ls[li];
            const bool ja = f.asgLD->cell(r, hinweis).startsWith(QLatin1String("Gespeichert!"));
            EXPECT_FALSE(ja && offen) << i;
            offen = offen || !ja;
            gespeichert += ja;
            QStringList werte;
            int index = -1;
            ASSERT_TRUE(FindLeistung(l.Klasse, l.NachVorName, l.FachBez, l.KurzBez, l.Kursartkrz, index));
            ASSERT_TRUE(zugriff.lese("SchuelerLeistungsDaten", "Leistung_ID", l.Leistung_ID, {"Fehlstd"}, werte));
            EXPECT_EQ(werte.value(0), ja ? QString("17") : l.FehlStd) << i;
            EXPECT_EQ(WLQDat.lstLeistungen[index].FehlStd, werte.value(0)) << i;
            if (!ja) {
                EXPECT_EQ(f.asgLD->cell(r, fs), "17/" + (l.FehlStd.isEmpty() ? QString("-") : l.FehlStd)) << i;
            }
        }
        EXPECT_GT(gespeichert, 0);
        EXPECT_LT(gespeichert, ls.size());
        EXPECT_TRUE(dialogs.shown()[2].content.startsWith(QStringLiteral("%1 von %2 markierten Zeilen").arg(gespeichert).arg(ls.size())))
            << qPrintable(dialogs.shown()[2].content);
        EXPECT_TRUE(f.memProtokoll->toPlainText().contains(QStringLiteral("Datenübernahme abgebrochen: %1 von %2").arg(gespeichert).arg(ls.size())));
        EXPECT_TRUE(f.EsWurdeGespeichert);
    }
    WLQDat.NotenCheck = false;
    dm.CloseDBRZT(false);
    WLQDat = TWLQDat();
}
