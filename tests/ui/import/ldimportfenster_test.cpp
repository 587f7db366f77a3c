// The import window on a grade file made by wlq-sample: the three sources read into the
// grid, the check's cells and colours, the transfer of the rows shown ticked only, Del and
// the editor, the window record. Pictured after each source.
#include "ui/import/ldimportfenster.h"

#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "support/sampledata.h"
#include "widgets/grid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace wlq;

namespace {

struct ImportFensterFixture : ::testing::Test {
    QString dir;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<JetDatensatzZugriff> zugriff;
    std::unique_ptr<TfLDImport> f;

    void SetUp() override
    {
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("ldimportfenster_") + QString::fromLatin1(info->name()));
        QString fehler;
        const QString rzt = wlqtest::makeSampleData(dir, QStringLiteral("Fenster-Passphrase-1"), {}, &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
        dm = std::make_unique<TdmWLQ>();
        ASSERT_TRUE(dm->OpenDBRZT(rzt));
        ASSERT_TRUE(dm->GetRZTUserDat(WLQDat.RZTUserDat));
        GetslNoten(dm->conRZT, true, WLQDat.slNoten);
        GetslNoten(dm->conRZT, false, WLQDat.slNoten2);
        GetslNotenPunkte(dm->conRZT, WLQDat.slPunkte);
        GetslTeilleistungsarten(dm->conRZT, WLQDat.slTLArten);
        ASSERT_TRUE(dm->GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen));
        ASSERT_TRUE(dm->GetlstLeistungsdaten(WLQDat.lstLeistungen));
        WLQDat.TLSpaltenAnzeigen = true;
        WLQDat.ZeilenwechselFarbe = 0x00F0E6DC; // as a settings file gives it
        zugriff = std::make_unique<JetDatensatzZugriff>(&dm->conRZT.Db());
        f = std::make_unique<TfLDImport>();
        f->zugriff = zugriff.get();
    }
    void TearDown() override
    {
        f.reset();
        zugriff.reset();
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dm.reset();
        WLQDat = TWLQDat();
    }
    Grid* g() const { return f->asgLD; }
    int spalte(const QString& key) const { return f->GetColIndex(key); }
    // The first real row showing this class, name and subject; -1 when none.
    int zeileVon(const tLeistung& l) const
    {
        for (int r = 0; r < g()->rowCount(); ++r)
            if (g()->cell(r, 1) == l.Klasse && g()->cell(r, 2) == l.NachVorName && g()->cell(r, 3) == l.FachBez)
                return r;
        return -1;
    }
    QString schreibeCsv(const QString& name, const QByteArray& inhalt) const
    {
        const QString fn = dir + QLatin1Char('/') + name;
        QFile d(fn);
        EXPECT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(inhalt);
        return fn;
    }
    // Two lower-level records (not AGGT) of different subjects or pupils.
    QList<tLeistung> zweiSekI() const
    {
        QList<tLeistung> out;
        for (const tLeistung& l : WLQDat.lstLeistungen)
            if (IsSekI(l.ASDJahrgang) && l.Kursartkrz != "AGGT" && l.NotenKrz != "1" && out.size() < 2
                && (out.isEmpty() || out[0].NachVorName != l.NachVorName))
                out << l;
        return out;
    }
};

} // namespace

TEST_F(ImportFensterFixture, CsvReadCheckedAndOnlyShownTickedRowsTransferred)
{
    const QList<tLeistung> ls = zweiSekI();
    ASSERT_EQ(ls.size(), 2);
    QByteArray csv = "Klasse;Name;Fach;Note;FB\r\n";
    for (const tLeistung& l : ls)
        csv += (l.Klasse + ";\"" + l.NachVorName + "\";" + l.FachBez + ";1;\"gut und/oder besser\"\r\n").toUtf8();
    csv += "9z;\"Niemand, Nina\";Deutsch;2;\r\n";
    TLDImportPara para;
    para.FN = schreibeCsv("noten.csv", csv);
    f->Vorbereiten({}, para, tFormular());
    f->resize(1200, 600);
    f->show();

    ScriptedDialogResponder dialogs;
    dialogs.answer(mrYes); // "Daten überprüfen?"
    f->Einlesen();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Einlesen der Daten abgeschlossen - Daten überprüfen?");
    ASSERT_EQ(g()->rowCount(), 3);
    const int r0 = zeileVon(ls[0]), r1 = zeileVon(ls[1]);
    ASSERT_GE(r0, 0);
    ASSERT_GE(r1, 0);
    const int note = spalte("No"), fb = spalte("FB"), hinweis = spalte("H");
    EXPECT_EQ(g()->cell(r0, note), "1/" + (ls[0].NotenKrz.isEmpty() ? QString("-") : ls[0].NotenKrz));
    EXPECT_EQ(g()->cell(r0, fb), "gut und/oder besser/" + (ls[0].Lernentw.isEmpty() ? QString("-") : ls[0].Lernentw));
    EXPECT_EQ(g()->cell(r0, hinweis), "Gefunden");
    EXPECT_TRUE(g()->isChecked(r0, 0));
    EXPECT_EQ(g()->model()->cell(r0, 0).background, QColor(0, 255, 0));
    EXPECT_EQ(g()->model()->cell(r0, note).background, QColor(255, 255, 0));
    // The editor starts with the import value alone, the remark's "/" kept.
    EXPECT_EQ(g()->model()->data(g()->model()->index(r0, fb), Qt::EditRole).toString(), "gut und/oder besser");
    const int fremd = 3 - r0 - r1;
    EXPECT_EQ(g()->cell(fremd, hinweis), "Nicht gefunden");
    EXPECT_FALSE(g()->isChecked(fremd, 0));
    EXPECT_TRUE(f->memProtokoll->toPlainText().contains("Fehler: Schüler nicht gefunden: 9z: Niemand, Nina: Fach: Deutsch"));
    wlqtest::savePng(f.get(), "ldimport_csv");

    // Hide the second row by a filter: although ticked, it is not transferred.
    g()->setRowFilter([&](int r) { return r != r1; });
    dialogs.answer(mrYes);
    f->Uebernehmen();
    EXPECT_TRUE(f->EsWurdeGespeichert);
    EXPECT_TRUE(g()->cell(r0, hinweis).startsWith("Gespeichert!")) << qPrintable(g()->cell(r0, hinweis));
    EXPECT_EQ(g()->cell(r0, note), "1/1") << "checked again after the transfer";
    EXPECT_EQ(g()->cell(r1, hinweis), "Gefunden");
    int i0 = -1, i1 = -1;
    ASSERT_TRUE(FindLeistung(ls[0].Klasse, ls[0].NachVorName, ls[0].FachBez, ls[0].KurzBez, ls[0].Kursartkrz, i0));
    ASSERT_TRUE(FindLeistung(ls[1].Klasse, ls[1].NachVorName, ls[1].FachBez, ls[1].KurzBez, ls[1].Kursartkrz, i1));
    EXPECT_EQ(WLQDat.lstLeistungen[i0].NotenKrz, "1");
    EXPECT_EQ(WLQDat.lstLeistungen[i1].NotenKrz, ls[1].NotenKrz);
    QStringList zeile;
    ASSERT_TRUE(zugriff->lese("SchuelerLeistungsDaten", "Leistung_ID", ls[1].Leistung_ID, {"NotenKrz"}, zeile));
    EXPECT_EQ(zeile.value(0), ls[1].NotenKrz);
    g()->setRowFilter(nullptr);
    wlqtest::savePng(f.get(), "ldimport_uebernommen");
}

TEST_F(ImportFensterFixture, ClipboardAndLearningGroupSourcesDelAndRecord)
{
    const QList<tLeistung> ls = zweiSekI();
    ASSERT_EQ(ls.size(), 2);
    tFormular rec;
    rec.ZoomFaktor = 2;
    TLDImportPara para;
    para.Art = 2;
    QStringList zeilen;
    for (const tLeistung& l : ls)
        zeilen << QStringList{l.Klasse, l.NachVorName, l.FachBez, l.KurzBez, l.Kursartkrz}.join(FeldTrenner);
    f->Vorbereiten(zeilen, para, rec);
    f->resize(1200, 500);
    f->show();
    EXPECT_EQ(f->acbLDImportFormat->currentIndex(), 2);
    EXPECT_FALSE(f->afneLDImportFN->isVisible());

    // Learning group: the main grid's rows, no question.
    ScriptedDialogResponder dialogs;
    f->Einlesen();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    ASSERT_EQ(g()->rowCount(), 2);
    EXPECT_GE(zeileVon(ls[0]), 0);
    // Grades pasted into the grade column of both rows.
    const int r = g()->realRow(0);
    f->Einfuegen(r, spalte("No"), "2\r\n3\r\n");
    EXPECT_EQ(g()->cell(g()->realRow(0), spalte("No")), "2");
    EXPECT_EQ(g()->cell(g()->realRow(1), spalte("No")), "3");
    wlqtest::savePng(f.get(), "ldimport_lerngruppe");

    // Del empties the selected cell only with the grid focused and no editor open.
    g()->view()->setFocus();
    g()->setCurrent(r, spalte("No"));
    QTest::keyClick(g()->view(), Qt::Key_Delete);
    EXPECT_EQ(g()->cell(r, spalte("No")), "");

    // Whole table from the clipboard: pasted from "Klasse" on, in the shown order, sorted.
    f->acbLDImportFormat->setCurrentIndex(1);
    QApplication::clipboard()->setText(ls[1].Klasse + "\t" + ls[1].NachVorName + "\t" + ls[1].FachBez + "\t\t\t4\n"
                                       + ls[0].Klasse + "\t" + ls[0].NachVorName + "\t" + ls[0].FachBez + "\t\t\t5\n");
    dialogs.answer(mrOK).answer(mrNo); // "Angezeigte Daten werden gelöscht!", "Daten überprüfen?"
    f->Einlesen();
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Angezeigte Daten werden gelöscht!");
    ASSERT_EQ(g()->rowCount(), 2);
    EXPECT_EQ(g()->cell(zeileVon(ls[1]), spalte("No")), "4");
    EXPECT_EQ(g()->cell(zeileVon(ls[0]), spalte("No")), "5");
    wlqtest::savePng(f.get(), "ldimport_zwischenablage");

    // "Spalten" only for CSV.
    dialogs.answer(mrOK);
    f->Spalten();
    EXPECT_EQ(dialogs.last().instruction,
              "Der Dialog für die Spaltenzuordnungen kann nur beim Import von CSV-Daten angezeigt werden.");

    // Tick, untick, invert act on the shown rows.
    g()->setRowFilter([&](int row) { return row == 0; });
    f->Markieren(TfLDImport::AlleAn);
    EXPECT_TRUE(g()->isChecked(0, 0));
    EXPECT_FALSE(g()->isChecked(1, 0));
    f->Markieren(TfLDImport::Umkehren);
    EXPECT_FALSE(g()->isChecked(0, 0));
    g()->setRowFilter(nullptr);

    TLDImportPara nachher;
    tFormular recNachher;
    f->Abschliessen(nachher, recNachher);
    EXPECT_EQ(nachher.Art, 1);
    EXPECT_EQ(recNachher.ZoomFaktor, 2);
    EXPECT_GT(recNachher.W, 0);
    EXPECT_FALSE(recNachher.asgSettings[1].isEmpty());
}

TEST(ImportFenster, ColumnKeysAndTheMissingFileMessage)
{
    WLQDat = TWLQDat();
    TfLDImport f;
    f.SetupAsgLD();
    const QList<QPair<QString, QString>> faelle = {{"K", "Klasse"}, {"Kl", "Klasse"}, {"N", "Name"}, {"Ku", "Kurs"},
                                                   {"A", "Art"},     {"P", "Pkte."},   {"uF", "uFS"},  {"FS", "FS"},
                                                   {"W", "M."},      {"Z", "Zuw."},    {"B", "FB"},    {"H", "Hinweis"}};
    for (const auto& [key, titel] : faelle)
        EXPECT_EQ(f.asgLD->title(f.GetColIndex(key)), titel) << key.toStdString();
    EXPECT_EQ(f.GetColIndex("Kom"), -1);
    EXPECT_EQ(f.GetColIndex("ID"), f.asgLD->columnCount() - 1);
    EXPECT_TRUE(f.asgLD->isColumnHidden(f.GetColIndex("ID")));

    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    f.afneLDImportFN->setText(QStringLiteral("/gibt/es/nicht.csv"));
    f.Einlesen();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Fehler: Importdatei nicht gefunden: /gibt/es/nicht.csv");
    EXPECT_TRUE(f.memProtokoll->toPlainText().contains("Starte CSV-Import:"));
    WLQDat = TWLQDat();
}
