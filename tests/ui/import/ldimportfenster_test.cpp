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
#include "support/gridbreiten.h"
#include "support/png.h"
#include "support/sampledata.h"
#include "ui/import/szfenster.h"
#include "widgets/grid/grid.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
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
    LDImportDatensatz Datensatz(int r) const { return f->Datensatz(r); }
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
    // A CSV file of the header and one row per record: class, name, subject, grade "1".
    QString csvMitNote1(const QString& name, const QByteArray& kopf, const QList<tLeistung>& ls) const
    {
        QByteArray csv = kopf + "\r\n";
        for (const tLeistung& l : ls)
            csv += (l.Klasse + ";\"" + l.NachVorName + "\";" + l.FachBez + ";1\r\n").toUtf8();
        return schreibeCsv(name, csv);
    }
    // Reads a CSV file of `ls` (grade "1") into the window, shown at `groesse` (invalid: its
    // own size), and answers "Daten überprüfen?" with "Ja".
    void liesEin(const QString& name, const QList<tLeistung>& ls, ScriptedDialogResponder& dialogs,
                 QSize groesse = QSize())
    {
        TLDImportPara para;
        para.FN = csvMitNote1(name, "Klasse;Name;Fach;Note", ls);
        f->Vorbereiten({}, para, tFormular());
        if (groesse.isValid())
            f->resize(groesse);
        f->show();
        dialogs.answer(mrYes);
        f->Einlesen();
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

// Every column title of the import grid stands whole at each step of the zoom slider, after
// a file was read (the columns fitted to its values).
TEST_F(ImportFensterFixture, TitlesAreWholeAtEveryZoom)
{
    const QList<tLeistung> ls = zweiSekI();
    ASSERT_EQ(ls.size(), 2);
    ScriptedDialogResponder dialogs;
    liesEin("noten.csv", ls, dialogs, QSize(1200, 600));
    ASSERT_EQ(g()->rowCount(), 2);
    EXPECT_EQ(wlqtest::abgeschnitteneTitelBeiJedemZoom(*f->zoomBar, {g()}), QStringList());
    f->zoomBar->setValue(-5);
    QApplication::processEvents();
    wlqtest::savePng(f.get(), "ldimport_zoom_minus5");
    f->zoomBar->setValue(0);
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
    // Grades pasted into the grade column of both rows; each row is checked as after typing.
    const int r = g()->realRow(0);
    f->Einfuegen(r, spalte("No"), "2\r\n3\r\n");
    for (const auto& [zeile, note] : {std::pair{g()->realRow(0), QString("2")}, std::pair{g()->realRow(1), QString("3")}}) {
        const int id = Datensatz(zeile).ID;
        ASSERT_GE(id, 0);
        const tLeistung& l = WLQDat.lstLeistungen[id];
        EXPECT_EQ(g()->cell(zeile, spalte("No")), note + "/" + (l.NotenKrz.isEmpty() ? QString("-") : l.NotenKrz));
        EXPECT_EQ(g()->model()->data(g()->model()->index(zeile, spalte("No")), Qt::EditRole).toString(), note);
        EXPECT_EQ(g()->cell(zeile, spalte("H")), "Gefunden");
    }
    EXPECT_EQ(wlqtest::abgeschnitteneSpalten(*g()), QStringList()) << "columns fitted after the paste";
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
    EXPECT_EQ(dialogs.shown()[0].defaultResult, mrCancel);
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

// A read that gives no rows asks nothing about checking them; a file that is no text is a
// German message, and the protocol shows none of its bytes.
TEST_F(ImportFensterFixture, AFailedReadAsksNoCheckAndShowsNoBytes)
{
    f->Vorbereiten({}, TLDImportPara(), tFormular());
    f->show();
    ScriptedDialogResponder dialogs;
    const struct {
        const char* was;
        QByteArray inhalt;
        QStringList meldungen;
    } faelle[] = {
        {"only a header", "Klasse;Name;Fach;Note\r\n", {}},
        {"no needed columns",
         "Spalte1;Spalte2\r\nx;y\r\n",
         {"Fehler: Die notwendigen Felder \"Klasse\", \"Name\" und \"Fach\" konnten nicht ermittelt werden!"}},
        {"empty file", "", {}},
        {"a spreadsheet's binary file",
         QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0Klasse;Name;Fach\x03\x04\x05\x06", 28),
         {"Fehler: Die Importdatei ist keine Textdatei im CSV-Format und kann nicht gelesen werden: @"}},
    };
    int i = 0;
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        const QString fn = schreibeCsv(QStringLiteral("fall%1.csv").arg(i++), fall.inhalt);
        f->afneLDImportFN->setText(fn);
        dialogs.clearShown();
        for (int k = 0; k < fall.meldungen.size(); ++k)
            dialogs.answer(mrOK);
        f->Einlesen();
        QStringList gezeigt;
        for (const auto& d : dialogs.shown())
            gezeigt << d.instruction;
        QStringList erwartet;
        for (QString m : fall.meldungen)
            erwartet << m.replace(QLatin1Char('@'), fn);
        EXPECT_EQ(gezeigt, erwartet);
        const QString prot = f->memProtokoll->toPlainText();
        for (const QChar c : prot)
            EXPECT_TRUE(c.unicode() >= 0x20 || c == u'\n' || c == u'\t') << int(c.unicode());
        EXPECT_FALSE(prot.contains(QStringLiteral("CSV-Header: \uFFFD"))) << qPrintable(prot);
        EXPECT_TRUE(f->Datensatz(0).Klasse.isEmpty());
    }
    wlqtest::savePng(f.get(), "ldimport_unlesbar");
}

namespace {

// Acts on the import's column-assignment window once it is open modally (closing it
// whatever happens, so a failing check cannot leave the test waiting).
void beiSpaltenfenster(std::function<void(TfSZ&)> fn, int versuche = 200)
{
    QTimer::singleShot(0, [fn, versuche] {
        auto* w = qobject_cast<TfSZ*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            if (versuche > 0)
                beiSpaltenfenster(fn, versuche - 1);
            else
                ADD_FAILURE() << "the column-assignment window did not open";
            return;
        }
        fn(*w);
        if (w->isVisible())
            w->done(QDialog::Rejected);
    });
}

QPushButton* knopf(QWidget* w, const QString& text)
{
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST(ImportFenster, TheCaptionShowsTheLongHintOfTheControlUnderTheMouse)
{
    WLQDat = TWLQDat();
    auto f = std::make_unique<TfLDImport>();
    const auto g = [&] { return f->asgLD; };
    f->Vorbereiten({}, TLDImportPara(), tFormular());
    f->resize(1100, 500);
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    const QList<QPair<QWidget*, QString>> faelle = {
        {knopf(f.get(), "Einlesen (F5)"), "Einlesen der Leistungsdaten der Schülerdaten"},
        {knopf(f.get(), "Übernehmen (F7)"),
         "Übernahme der angezeigten Leistungsdaten von markierten Datensätzen in die Datenbank"},
        {knopf(f.get(), "Spalten"), "Spaltenzuordnungen festlegen"},
        {f->acbLDImportFormat, "Importformat für Leistungsdaten"},
        {f->afneLDImportFN, "Importdatei für Leistungsdaten"},
        {f->zoomBar, "Tabellendaten vergrößern / verkleinern (Strg + Numpad \"+\" /  \"- \")"},
        {g()->view()->viewport(), "Eingelesene Leistungsdaten"},
    };
    for (const auto& [w, hinweis] : faelle) {
        ASSERT_NE(w, nullptr) << qPrintable(hinweis);
        // The mouse enters the control, then moves onto the protocol, which has no hint.
        QTest::mouseMove(w, w->rect().center());
        EXPECT_EQ(f->windowTitle(), "Leistungsdatenimport: " + hinweis);
        QTest::mouseMove(f->memProtokoll->viewport(), f->memProtokoll->viewport()->rect().center());
        EXPECT_EQ(f->windowTitle(), "Leistungsdatenimport") << qPrintable(hinweis);
    }
    // The buttons' extended hints: a title in bold over the lines, texts escaped.
    const QString einlesen = knopf(f.get(), "Einlesen (F5)")->toolTip();
    EXPECT_TRUE(einlesen.contains("<b>Schülerdaten lesen</b><br>Format: CSV:<br>")) << qPrintable(einlesen);
    EXPECT_TRUE(einlesen.contains("(Copy &amp; Paste)"));
    EXPECT_TRUE(einlesen.contains("Fehlzeiten aus der Zwischenablage<br>Daten eingefügt werden können.<br><br>"));
    const QString pruefen = knopf(f.get(), "Prüfen (F6)")->toolTip();
    EXPECT_FALSE(pruefen.contains("<b>"));
    EXPECT_TRUE(pruefen.contains("Angezeigte Schülerdaten prüfen:<br>Gibt es einen Datensatz"));
    EXPECT_TRUE(knopf(f.get(), "Schließen")->toolTip().contains("Dialog Leistungsdatenimport schließen"));
    f.reset();
    WLQDat = TWLQDat();
}

TEST_F(ImportFensterFixture, SpaltenChangesTheAssignmentTheNextReadUses)
{
    // A header the import does not know: without the grade column assigned, no grades.
    const QList<tLeistung> ls = zweiSekI();
    ASSERT_EQ(ls.size(), 2);
    TLDImportPara para;
    para.FN = csvMitNote1("zensuren.csv", "Kl.;Schueler;Unterricht;Zensur", ls);
    para.SZ = "Klasse=1;Name=2;Fach=3;";
    para.UseSZ = true;
    f->Vorbereiten({}, para, tFormular());
    f->show();
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrNo); // "Daten überprüfen?"
    f->Einlesen();
    ASSERT_EQ(g()->rowCount(), 2);
    EXPECT_EQ(g()->cell(zeileVon(ls[0]), spalte("No")), "");

    // "Spalten": the header of column 4 dragged onto the field "Note", then "Wählen".
    bool offen = false;
    beiSpaltenfenster([&](TfSZ& sz) {
        offen = true;
        EXPECT_EQ(sz.gbImportDatei->title(), "Importdatei: " + para.FN);
        int note = -1;
        for (int r = 0; r < sz.asgSZ->rowCount(); ++r)
            if (sz.asgSZ->cell(r, 1) == "Note")
                note = r;
        ASSERT_GE(note, 0);
        QTableView* v = sz.asgSZ->view();
        const QPoint ziel = v->visualRect(sz.asgSZ->viewIndex(note, 1)).center();
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-wlq-csv-spalte"), "4");
        QDragEnterEvent enter(ziel, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &enter);
        QDropEvent drop(ziel, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &drop);
        EXPECT_EQ(sz.asgSZ->cell(note, 2), "4");
        QPushButton* waehlen = knopf(&sz, "Wählen");
        ASSERT_NE(waehlen, nullptr);
        waehlen->click();
    });
    f->Spalten();
    EXPECT_TRUE(offen);
    EXPECT_EQ(f->LDImportPara.SZ, "Klasse=1;Name=2;Fach=3;Note=4;");
    EXPECT_TRUE(f->LDImportPara.UseSZ);
    EXPECT_GT(WLQDat.LDImpSZFenster.W, 0) << "the window record kept";

    dialogs.answer(mrOK).answer(mrNo); // "Angezeigte Daten werden gelöscht!", "Daten überprüfen?"
    f->Einlesen();
    ASSERT_EQ(g()->rowCount(), 2);
    for (const tLeistung& l : ls)
        EXPECT_EQ(g()->cell(zeileVon(l), spalte("No")), "1");
    EXPECT_TRUE(f->memProtokoll->toPlainText().contains("Note=4")) << qPrintable(f->memProtokoll->toPlainText());

    // Closed with "Abbrechen" (nothing changed), the assignment stays as it was.
    beiSpaltenfenster([&](TfSZ& sz) { knopf(&sz, "Abbrechen")->click(); });
    f->Spalten();
    EXPECT_EQ(f->LDImportPara.SZ, "Klasse=1;Name=2;Fach=3;Note=4;");
}

TEST_F(ImportFensterFixture, ColumnFilterDropDownsLimitTheTransferToTheRowsShown)
{
    const QList<tLeistung> ls = zweiSekI();
    ASSERT_EQ(ls.size(), 2);
    ScriptedDialogResponder dialogs;
    liesEin("filter.csv", ls, dialogs, QSize(1100, 500));
    const int r0 = zeileVon(ls[0]), r1 = zeileVon(ls[1]);
    ASSERT_GE(r0, 0);
    ASSERT_GE(r1, 0);
    ASSERT_TRUE(g()->isChecked(r0, 0));
    ASSERT_TRUE(g()->isChecked(r1, 0));

    // "Filter an": a click on the title "Name" opens its value list; one name ticked.
    f->FilterAnzeigen(true);
    QHeaderView* kopf = g()->view()->horizontalHeader();
    const int x = kopf->sectionViewportPosition(spalte("N")) + kopf->sectionSize(spalte("N")) / 2;
    QTest::mouseClick(kopf->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, kopf->height() / 2));
    ASSERT_NE(g()->filterList(), nullptr);
    auto* liste = g()->filterList()->findChild<QListWidget*>("filterValues");
    ASSERT_NE(liste, nullptr);
    const QList<QListWidgetItem*> treffer = liste->findItems(ls[0].NachVorName, Qt::MatchExactly);
    ASSERT_EQ(treffer.size(), 1);
    treffer[0]->setCheckState(Qt::Checked);
    g()->filterList()->hide();
    EXPECT_EQ(g()->shownRowCount(), 1);

    // "Alle markieren" acts on the row shown only; the hidden row was ticked by the check
    // and stays so, but the transfer takes the rows the teacher sees.
    f->Markieren(TfLDImport::AlleAn);
    dialogs.answer(mrYes);
    f->Uebernehmen();
    EXPECT_TRUE(g()->cell(r0, spalte("H")).startsWith("Gespeichert!"));
    EXPECT_EQ(g()->cell(r1, spalte("H")), "Gefunden");
    QStringList zeile;
    ASSERT_TRUE(zugriff->lese("SchuelerLeistungsDaten", "Leistung_ID", ls[0].Leistung_ID, {"NotenKrz"}, zeile));
    EXPECT_EQ(zeile.value(0), "1");
    ASSERT_TRUE(zugriff->lese("SchuelerLeistungsDaten", "Leistung_ID", ls[1].Leistung_ID, {"NotenKrz"}, zeile));
    EXPECT_EQ(zeile.value(0), ls[1].NotenKrz);
    wlqtest::savePng(f.get(), "ldimport_gefiltert");

    // "Filter aus": every filter cleared, both rows shown, a title click sorts again.
    f->FilterAnzeigen(false);
    EXPECT_EQ(g()->shownRowCount(), 2);
    EXPECT_FALSE(g()->filtered());
    EXPECT_FALSE(g()->filterDropDowns());
}

TEST_F(ImportFensterFixture, APasteOverSeveralRowsChecksEachAgain)
{
    const QList<tLeistung> ls = zweiSekI();
    ASSERT_EQ(ls.size(), 2);
    ScriptedDialogResponder dialogs;
    liesEin("einfuegen.csv", ls, dialogs);
    ASSERT_EQ(g()->shownRowCount(), 2);
    const int oben = g()->realRow(0), unten = g()->realRow(1);
    const tLeistung& lUnten = WLQDat.lstLeistungen[Datensatz(unten).ID];
    ASSERT_EQ(g()->cell(oben, spalte("H")), "Gefunden");

    // Over two rows from the name on: the first now names nobody, the second a grade
    // equal to the stored one. Neither keeps the old result.
    g()->view()->setFocus();
    g()->setCurrent(oben, spalte("N"));
    // From "Name" on the columns shown are Name, Fach, Art, Kurs, Note.
    QApplication::clipboard()->setText("Niemand, Nina\t" + g()->cell(oben, spalte("F")) + "\t\t\t2\n"
                                       + lUnten.NachVorName + "\t" + lUnten.FachBez + "\t\t\t"
                                       + (lUnten.NotenKrz.isEmpty() ? QString("3") : lUnten.NotenKrz) + "\n");
    QTest::keySequence(g()->view(), QKeySequence::Paste);
    EXPECT_EQ(g()->cell(oben, spalte("H")), "Nicht gefunden");
    EXPECT_FALSE(g()->isChecked(oben, 0));
    EXPECT_EQ(g()->cell(oben, spalte("No")), "2");
    EXPECT_NE(g()->model()->cell(oben, 0).background, QColor(0, 255, 0));
    EXPECT_EQ(g()->cell(unten, spalte("H")), "Gefunden");
    const QString note = lUnten.NotenKrz.isEmpty() ? QString("3/-") : lUnten.NotenKrz + "/" + lUnten.NotenKrz;
    EXPECT_EQ(g()->cell(unten, spalte("No")), note);
    EXPECT_EQ(g()->isChecked(unten, 0), lUnten.NotenKrz.isEmpty()) << "ticked only when it would change";
    EXPECT_TRUE(f->memProtokoll->toPlainText().contains("Fehler: Schüler nicht gefunden: " + g()->cell(oben, spalte("K"))
                                                        + ": Niemand, Nina"));
}

TEST_F(ImportFensterFixture, DelEmptiesCellsOnlyFromTheGridWithoutAnEditor)
{
    const QList<tLeistung> ls = zweiSekI();
    ASSERT_EQ(ls.size(), 2);
    QStringList zeilen;
    for (const tLeistung& l : ls)
        zeilen << QStringList{l.Klasse, l.NachVorName, l.FachBez, l.KurzBez, l.Kursartkrz}.join(FeldTrenner);
    TLDImportPara para;
    para.Art = 2;
    f->Vorbereiten(zeilen, para, tFormular());
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    f->Einlesen();
    const int r = g()->realRow(0), note = spalte("No");
    f->Einfuegen(r, note, "2");
    ASSERT_TRUE(g()->cell(r, note).startsWith("2/"));

    // Focus in the file box: Del edits that box, the grid keeps its cell.
    f->acbLDImportFormat->setCurrentIndex(0);
    g()->setCurrent(r, note);
    f->afneLDImportFN->setText("datei.csv");
    f->afneLDImportFN->setFocus();
    f->afneLDImportFN->setCursorPosition(0);
    QTest::keyClick(f->afneLDImportFN, Qt::Key_Delete);
    EXPECT_EQ(f->afneLDImportFN->text(), "atei.csv");
    EXPECT_TRUE(g()->cell(r, note).startsWith("2/"));

    // An editor open on the cell: Del works in the editor; the cell keeps its value.
    g()->view()->setFocus();
    g()->setCurrent(r, note);
    g()->view()->edit(g()->viewIndex(r, note));
    ASSERT_TRUE(g()->isEditing());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_TRUE(g()->cell(r, note).startsWith("2/"));
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_FALSE(g()->isEditing());

    // The grid focused, no editor: the selected cells are emptied (the grade of both rows,
    // nothing beside them) and their rows checked again.
    const int r2 = g()->realRow(1);
    f->Einfuegen(r2, note, "3");
    ASSERT_TRUE(g()->cell(r2, note).startsWith("3/"));
    g()->view()->setFocus();
    g()->setCurrent(r, note);
    g()->view()->selectionModel()->select(QItemSelection(g()->viewIndex(r, note), g()->viewIndex(r2, note)),
                                          QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(g()->view(), Qt::Key_Delete);
    for (int zeile : {r, r2}) {
        EXPECT_EQ(g()->cell(zeile, note), "");
        EXPECT_FALSE(g()->cell(zeile, spalte("N")).isEmpty());
        EXPECT_EQ(g()->cell(zeile, spalte("H")), "Gefunden");
    }
}
