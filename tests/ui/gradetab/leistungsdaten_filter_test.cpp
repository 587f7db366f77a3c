// The grade tab's filters, sort orders, column choice, copy of a grade and column
// operations on grade data in memory (the record store of the fixture plays the file).
#include "ui/gradetab/leistungsdaten.h"

#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/png.h"
#include "ui/gradetab/gradegridfixture.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/gradetab/ldfilterdialog.h"
#include "ui/gradetab/ldspalten.h"
#include "widgets/grid/gridexport.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QGroupBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QTimer>

using namespace wlq;
using namespace gradegrid;

namespace {

// The fixture's rows plus a French course with course number 17 over 8a and 8c, an
// upper-school course without number whose rows have two course types, and an "AGGT"
// course without number over 8a and 8c.
struct FilterGrid : GradeGridFixture {
    GridKeyOps ops;
    QString fehlerFeld; // a write of this field fails

    void SetUp() override
    {
        GradeGridFixture::SetUp();
        const QList<tLeistung> mehr = {
            leistung(107, "8a", "Fuchs, Finn", "Französisch", "08", "3", "30", "F-WP", 17, "WPI"),
            leistung(108, "8c", "Gans, Greta", "Französisch", "08", "", "30", "F-WP", 17, "WPI"),
            leistung(109, "Q1", "Hahn, Hugo", "Deutsch", "Q1", "2", "10", "D-GK1", -1, "GK"),
            leistung(110, "Q1", "Igel, Ida", "Deutsch", "Q1", "", "10", "D-GK1", -1, "LK"),
            leistung(111, "8a", "Fuchs, Finn", "Theater", "08", "E2", "90", "TH-AG", -1, "AGGT"),
            leistung(112, "8c", "Gans, Greta", "Theater", "08", "", "90", "TH-AG", -1, "AGGT"),
        };
        for (const tLeistung& l : mehr) {
            WLQDat.lstLeistungen << l;
            stored.insert(l.Leistung_ID, l);
        }
        LDUmgebung& e = w->umgebung();
        const auto speichere = e.speichereLD;
        e.speichereLD = [this, speichere](const QString& feld, const QString& wert, int zeile, QString& gegen) {
            if (feld == fehlerFeld) {
                log << "failed " + feld;
                return false;
            }
            return speichere(feld, wert, zeile, gegen);
        };
        w->InstallGridKeyOps(ops);
        w->FillLDGrid();
        QApplication::processEvents();
    }

    // The record ids of the shown rows, top down.
    QList<int> gezeigt() const
    {
        QList<int> out;
        for (int i = 0; i < g()->shownRowCount(); ++i) {
            tLeistung l;
            w->GetLeistung(g()->realRow(i), l);
            out << l.Leistung_ID;
        }
        return out;
    }
    QList<int> sortiert(QList<int> ids) const
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    int gruppe(const QString& klassen, const QString& fach) const
    {
        for (int i = 0; i < WLQDat.slLerngruppen.size(); ++i)
            if (GetField(1, T, WLQDat.slLerngruppen[i]).trimmed() == klassen
                && GetField(2, T, WLQDat.slLerngruppen[i]).trimmed() == fach)
                return i;
        return -1;
    }
    void filtereLerngruppe(int index)
    {
        w->umgebung().lerngruppeWaehlen = [index](const QStringList&) { return index; };
        w->Action_LDFilterLerngruppeExecute();
    }
    bool taste(int zeile, int spalte, int key) { return GridKeyDown(w->keyZelle(zeile, spalte), key, Qt::NoModifier, ops); }
};

TEST_F(FilterGrid, LearningGroupShowsExactlyItsRowsNumberedAndCounted)
{
    struct Fall {
        const char* name;
        QString klassen, fach;
        QList<int> ids;
        QStringList anzeige;
    };
    const Fall faelle[] = {
        {"course number 17 over two classes", "8a,8c", "Französisch", {107, 108},
         {"Klasse= 8a,8c", "Fach  = Französisch", "Kurs  = F-WP", "Art   = WPI"}},
        {"course of a year group, two course types", "Q1", "Deutsch", {109, 110},
         {"Jahrg.= Q1", "Fach  = Deutsch", "Kurs  = D-GK1", "Art   = GK,LK"}},
        {"AGGT over two classes", "8a,8c", "Theater", {111, 112},
         {"Klasse= 8a,8c", "Fach  = Theater", "Kurs  = TH-AG", "Art   = AGGT"}},
        {"class and subject", "5a", "Deutsch", {101, 102, 103}, {"Klasse= 5a", "Fach  = Deutsch", "Art   = PUK"}},
    };
    bool gesetzt = false;
    w->umgebung().filterGesetzt = [&](bool an) { gesetzt = an; };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const int index = gruppe(f.klassen, f.fach);
        ASSERT_GE(index, 0);
        filtereLerngruppe(index);
        EXPECT_EQ(sortiert(gezeigt()), f.ids);
        EXPECT_EQ(w->filterAnzeige(), f.anzeige);
        EXPECT_TRUE(gesetzt);
        EXPECT_EQ(LetzteAuswahl, WLQDat.slLerngruppen[index]);
        Grid* lg = w->asgLerngruppen;
        EXPECT_EQ(lg->cell(lg->currentRealRow(), 0), QString::number(index + 1)) << "the group's row is selected";
        for (int i = 0; i < g()->shownRowCount(); ++i)
            EXPECT_EQ(g()->cell(g()->realRow(i), ldNr), QString::number(i + 1));
        int benotet = 0;
        for (int id : f.ids)
            benotet += stored[id].NotenKrz.isEmpty() ? 0 : 1;
        EXPECT_EQ(WLQDat.NotenVerteilung.NAnzahl, benotet) << "only the shown rows count";
    }
    wlqtest::savePng(w.get(), "ldfilter_lerngruppe");

    w->Action_LDFilterDeleteExecute();
    EXPECT_EQ(gezeigt().size(), 12);
    EXPECT_EQ(w->filterAnzeige(), QStringList({"", "", "-- kein Filter gesetzt --"}));
    EXPECT_FALSE(gesetzt);
    EXPECT_EQ(WLQDat.LDFilter.Fach, "Deutsch") << "the texts stay for the dialog";
    EXPECT_EQ(g()->currentRealRow(), g()->realRow(0));
}

// The filter box: its memo shows the filter in bold on the selection colour, its buttons
// follow the filter, and a double click on the memo or the box removes every filter.
TEST_F(FilterGrid, FilterBoxShowsTheFilterAndItsButtonsAndDoubleClickRemoveIt)
{
    QPlainTextEdit* memo = w->mLDFilter;
    ASSERT_TRUE(memo && w->agb_LDFilterDo && w->agb_LDFilterDel2);
    WLQDat.MarkierungsbalkenFarbe = 0x00008000; // dark green, as Windows stores colours (BGR)
    const QColor standardGrund = memo->style()->standardPalette().color(QPalette::Base);
    const auto leer = [&](const char* wo) {
        SCOPED_TRACE(wo);
        EXPECT_EQ(gezeigt().size(), 12);
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("\n\n-- kein Filter gesetzt --"));
        EXPECT_FALSE(memo->font().bold());
        EXPECT_EQ(memo->viewport()->palette().color(QPalette::Base), standardGrund);
        EXPECT_TRUE(w->agb_LDFilterDel2->isHidden());
    };
    leer("at the start");
    EXPECT_TRUE(w->agb_LDFilterDo->isEnabled()) << "the file has learning groups";

    // "Lerngruppe" asks for the group and filters.
    const int index = gruppe("8a,8c", "Französisch");
    w->umgebung().lerngruppeWaehlen = [index](const QStringList&) { return index; };
    QTest::mouseClick(w->agb_LDFilterDo, Qt::LeftButton);
    EXPECT_EQ(sortiert(gezeigt()), QList<int>({107, 108}));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Klasse= 8a,8c\nFach  = Französisch\nKurs  = F-WP\nArt   = WPI"));
    EXPECT_TRUE(memo->font().bold());
    // The viewport paints the ground: its palette is what the teacher sees.
    EXPECT_EQ(memo->viewport()->palette().color(QPalette::Base), QColor(0, 0x80, 0));
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::white)) << "readable on the dark colour";
    EXPECT_FALSE(w->agb_LDFilterDel2->isHidden());
    wlqtest::savePng(w.get(), "ldfilter_filterbox_gesetzt");

    // "Löschen" removes it.
    QTest::mouseClick(w->agb_LDFilterDel2, Qt::LeftButton);
    leer("after Löschen");
    wlqtest::savePng(w.get(), "ldfilter_filterbox_leer");

    // A double click on the memo, and on the box around it, removes it too.
    for (QWidget* ziel : {static_cast<QWidget*>(memo->viewport()), static_cast<QWidget*>(w->gbLerngruppenFilter)}) {
        filtereLerngruppe(index);
        ASSERT_EQ(gezeigt().size(), 2);
        QTest::mouseDClick(ziel, Qt::LeftButton, {}, QPoint(4, ziel->height() - 4));
        leer(ziel == memo->viewport() ? "double click on the memo" : "double click on the box");
    }

    // Colour 0 is a settings file never read: the palette's own selection colour then.
    WLQDat.MarkierungsbalkenFarbe = 0;
    filtereLerngruppe(index);
    EXPECT_EQ(memo->viewport()->palette().color(QPalette::Base), memo->style()->standardPalette().color(QPalette::Highlight));
}

TEST_F(FilterGrid, DoubleClickOnALearningGroupFiltersAndRightClickOnTheCornerRemovesIt)
{
    Grid* lg = w->asgLerngruppen;
    const int index = gruppe("8a,8c", "Französisch");
    const int zeile = lg->shownRow(FindGridRow(*lg, QString::number(index + 1), 0));
    QTableView* v = lg->view();
    const QRect rect = v->visualRect(v->model()->index(zeile, 2));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(sortiert(gezeigt()), QList<int>({107, 108}));

    // The top-left title of either grid, clicked with the right button.
    for (Grid* grid : {w->asgLerngruppen, g()}) {
        filtereLerngruppe(index);
        ASSERT_EQ(gezeigt().size(), 2);
        QHeaderView* h = grid->view()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::RightButton, {}, QPoint(h->sectionViewportPosition(0) + 3, 5));
        EXPECT_EQ(gezeigt().size(), 12);
    }
}

TEST_F(FilterGrid, DialogFiltersColumnsTogetherAndAnEmptyDialogRemovesTheFilter)
{
    // After a learning group with course number, the dialog's filter is the dialog's own:
    // the course number it does not show filters no longer.
    filtereLerngruppe(gruppe("8a,8c", "Französisch"));
    SetLDFilterDialogRunner([](TfLDFilter& d) {
        d.cbKlasse->setEditText("5a,5b");
        d.cbFach->setEditText("Deutsch");
        d.cbKurs->setEditText("");
        d.cbArt->setEditText("");
        return int(QDialog::Accepted);
    });
    w->umgebung().filterDialog = nullptr; // the real dialog with its runner
    w->Action_LDFilterCreateExecute();
    SetLDFilterDialogRunner({});
    EXPECT_EQ(WLQDat.LDFilter.KursID, "");
    EXPECT_EQ(sortiert(gezeigt()), QList<int>({101, 102, 103, 104})) << "5a or 5b, and Deutsch";
    EXPECT_EQ(w->filterAnzeige(), QStringList({"Klasse= 5a,5b", "Fach  = Deutsch"}));

    w->umgebung().filterDialog = [](tLDFilter& f) {
        f.OhneNote = true;
        return true;
    };
    w->Action_LDFilterCreateExecute();
    EXPECT_EQ(gezeigt(), QList<int>({102}));
    EXPECT_EQ(w->filterAnzeige().last(), "Ohne Noteneintrag");

    // Every field emptied and the box off: no filter.
    w->umgebung().filterDialog = [](tLDFilter& f) {
        f.JG = f.Klasse = f.Fach = f.Kurs = f.Art = QString();
        f.OhneNote = false;
        return true;
    };
    w->Action_LDFilterCreateExecute();
    EXPECT_EQ(gezeigt().size(), 12);
    EXPECT_FALSE(g()->filtered());
    EXPECT_EQ(w->filterAnzeige(), LDFilterAnzeigeLeer());

    // Cancelled: nothing changes.
    w->umgebung().filterDialog = [](tLDFilter& f) {
        f.Klasse = "8a";
        return false;
    };
    w->Action_LDFilterCreateExecute();
    EXPECT_EQ(gezeigt().size(), 12);
}

TEST_F(FilterGrid, AFilterWithoutMatchSaysSoAndStays)
{
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    tLDFilter f;
    f.Klasse = "9z";
    w->LDFiltern(f);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Kein Datensatz entspricht Filterbedingung!");
    EXPECT_EQ(g()->shownRowCount(), 0);
    EXPECT_EQ(w->filterAnzeige(), QStringList{"Klasse= 9z"});
    EXPECT_EQ(WLQDat.NotenVerteilung.NAnzahl, 0);
}

TEST_F(FilterGrid, SortOrders)
{
    struct Fall {
        LDSortierung s;
        QList<int> ids;
    };
    // Sort keys: Deutsch 10, Mathe 20, Französisch 30, Chor/Theater 90.
    const Fall faelle[] = {
        {LDSortierung::NameFach, {101, 105, 102, 103, 104, 106, 107, 111, 108, 112, 109, 110}},
        {LDSortierung::FachName, {101, 102, 103, 104, 109, 110, 105, 107, 108, 106, 111, 112}},
        {LDSortierung::KlasseName, {101, 105, 102, 103, 104, 106, 107, 111, 108, 112, 109, 110}},
        {LDSortierung::KlasseFach, {101, 102, 103, 105, 104, 106, 107, 111, 108, 112, 109, 110}},
    };
    for (const Fall& f : faelle) {
        w->Action_LDSortExecute(f.s);
        EXPECT_EQ(gezeigt(), f.ids) << int(f.s);
    }
}

// A sort chosen while a filter is set also orders the rows the next filter shows: removing
// the filter, or choosing another group, never brings rows back in their old order. The
// grid, the printout and the export show the same order.
TEST_F(FilterGrid, RowsStayInTheChosenOrderAfterEveryChangeOfFilter)
{
    const QList<int> nameFach = {101, 105, 102, 103, 104, 106, 107, 111, 108, 112, 109, 110};
    auto inOrder = [&](const QList<int>& alle) {
        QList<int> out;
        for (int id : nameFach)
            if (alle.contains(id))
                out << id;
        return out;
    };
    auto namen = [&](const QList<int>& ids) {
        QStringList out;
        for (int id : ids)
            out << stored[id].NachVorName;
        return out;
    };
    struct Fall {
        const char* name;
        std::function<void()> danach; // the change of filter after the sort
        QList<int> ids;
    };
    const Fall faelle[] = {
        {"filter removed", [&] { w->Action_LDFilterDeleteExecute(); }, nameFach},
        {"another group chosen", [&] { filtereLerngruppe(gruppe("8a,8c", "Französisch")); }, {107, 108}},
        {"a wider group chosen", [&] { filtereLerngruppe(gruppe("5a", "Deutsch")); }, inOrder({101, 102, 103})},
    };
    const QString dir = wlqtest::freshDir(QStringLiteral("ldfilter_sortorder"));
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        w->Action_LDFilterDeleteExecute();
        w->Action_LDSortExecute(LDSortierung::KlasseFach);
        filtereLerngruppe(gruppe("Q1", "Deutsch"));
        w->Action_LDSortExecute(LDSortierung::NameFach);
        f.danach();
        EXPECT_EQ(gezeigt(), f.ids);

        QStringList gedruckt;
        const GridTable t = g()->shownTable(true, g()->printLayout().displayText);
        int nameSpalte = -1;
        for (int c = 0; c < t.columnCount(); ++c)
            if (t.rows[0][c].text == "Name")
                nameSpalte = c;
        ASSERT_GE(nameSpalte, 0);
        for (int r = 1; r < t.rows.size(); ++r)
            gedruckt << t.rows[r][nameSpalte].text;
        EXPECT_EQ(gedruckt, namen(f.ids)) << "printout";

        const QString datei = dir + "/export.csv";
        QFile::remove(datei);
        {
            ScriptedDialogResponder dialogs;
            dialogs.answer(mrOK); // "Daten wurden gespeichert"
            EXPECT_TRUE(ExportGrid(*g(), u'C', datei));
        }
        QFile csv(datei);
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        QStringList zeilen = QString::fromUtf8(csv.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
        ASSERT_FALSE(zeilen.isEmpty());
        const int spalte = int(zeilen.takeFirst().split(';').indexOf("Name"));
        ASSERT_GE(spalte, 0);
        QStringList exportiert;
        for (const QString& z : zeilen)
            exportiert << z.split(';').value(spalte).remove('"');
        EXPECT_EQ(exportiert, namen(f.ids)) << "export";
    }
}

// "#", "Klasse" and "Name" stay at the left edge while the grade and part-grade columns
// scroll: the teacher always sees whose row is being edited.
TEST_F(FilterGrid, FixedColumnsStayWhileThePartGradesScroll)
{
    w->resize(700, 460);
    QApplication::processEvents();
    QTableView* fest = g()->fixedColumnsView();
    ASSERT_NE(fest, nullptr);
    QScrollBar* h = g()->view()->horizontalScrollBar();
    h->setValue(h->maximum());
    QApplication::processEvents();
    ASSERT_GT(h->value(), 0) << "the grid is wider than the window";
    ASSERT_TRUE(fest->isVisible());
    QStringList titel;
    for (int v = 0; v < fest->horizontalHeader()->count(); ++v) {
        const int c = fest->horizontalHeader()->logicalIndex(v);
        if (!fest->isColumnHidden(c))
            titel << fest->model()->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titel, (QStringList{"#", "Klasse", "Name"}));
    // On every shown row the fixed view shows that row's name beside the scrolled cells.
    for (int i = 0; i < g()->shownRowCount(); ++i) {
        const QModelIndex name = g()->view()->model()->index(i, ldName);
        const QRect rechts = g()->view()->visualRect(g()->view()->model()->index(i, WLQDat.Spalten.Noten));
        EXPECT_EQ(fest->visualRect(name).top(), rechts.top());
        EXPECT_EQ(fest->indexAt(fest->visualRect(name).center()).data().toString(), g()->cell(g()->realRow(i), ldName));
    }
    const int links = g()->view()->visualRect(g()->view()->model()->index(0, ldName)).left();
    EXPECT_LT(links, 0) << "in the grid itself the name column has scrolled away";
    // Moving to a part grade keeps it clear of the fixed columns.
    g()->setCurrent(g()->realRow(0), WLQDat.Spalten.Noten);
    QApplication::processEvents();
    EXPECT_GE(g()->view()->visualRect(g()->viewIndex(g()->realRow(0), WLQDat.Spalten.Noten)).left(), g()->fixedWidth());
    wlqtest::savePng(w.get(), "ldgrid_feste_spalten_gescrollt");
}

TEST_F(FilterGrid, ColumnChoiceSurvivesARefillOnlyWhileEmptyPartGradeColumnsAreHidden)
{
    WLQDat.TLSpaltenAusblenden = true;
    w->FillLDGrid();
    const tSpalten sp = WLQDat.Spalten;
    const int klausurBem = 23;
    ASSERT_EQ(g()->title(klausurBem), "Bem. (Klausur)");
    QStringList angeboten;
    QList<int> vorgabe;
    w->umgebung().spaltenWaehlen = [&](const QStringList& namen, const QList<int>& v, QList<int>& gewaehlt) {
        angeboten = namen;
        vorgabe = v;
        for (int i = 0; i < namen.size(); ++i)
            if (namen[i] != "Pkte." && namen[i] != "Bem. (Klausur)")
                gewaehlt << i;
        return true;
    };
    w->Action_LDSpaltenWaehlenExecute();
    // Fixed columns and those the settings hide (ID, JG, Nr., AOSF, ...) are not offered;
    // part-grade columns by their names only.
    EXPECT_FALSE(angeboten.contains("Name"));
    EXPECT_FALSE(angeboten.contains("ID"));
    EXPECT_FALSE(angeboten.contains("Komp."));
    EXPECT_TRUE(angeboten.contains("Klausur"));
    EXPECT_TRUE(angeboten.contains("Bem. (Mündlich)"));
    EXPECT_EQ(vorgabe.size(), angeboten.size()) << "everything offered is shown now";
    EXPECT_TRUE(WLQDat.sBenSichtbareLDSpalten.contains("Klausur~TLN:3;"));
    EXPECT_FALSE(WLQDat.sBenSichtbareLDSpalten.contains("Bem. (Klausur)"));
    EXPECT_TRUE(g()->isColumnHidden(sp.Punkte));
    EXPECT_TRUE(g()->isColumnHidden(klausurBem));
    EXPECT_FALSE(g()->isColumnHidden(sp.Noten));

    w->FillLDGrid();
    EXPECT_TRUE(g()->isColumnHidden(sp.Punkte)) << "the fill applies the choice with the rule on";
    EXPECT_TRUE(g()->isColumnHidden(klausurBem));

    // A filter whose rows have no part grade of a kind hides that kind; the column the
    // teacher hid is still offered afterwards.
    tLDFilter f;
    f.Klasse = "5b";
    w->LDFiltern(f);
    EXPECT_TRUE(g()->isColumnHidden(22)) << "Dana has no part grade";
    angeboten.clear();
    w->umgebung().spaltenWaehlen = [&](const QStringList& namen, const QList<int>&, QList<int>&) {
        angeboten = namen;
        return false; // cancelled
    };
    const QString gewaehlt = WLQDat.sBenSichtbareLDSpalten;
    w->Action_LDSpaltenWaehlenExecute();
    EXPECT_TRUE(angeboten.contains("Pkte."));
    EXPECT_EQ(WLQDat.sBenSichtbareLDSpalten, gewaehlt) << "a cancelled choice keeps the stored one";
    w->Action_LDFilterDeleteExecute();
    EXPECT_FALSE(g()->isColumnHidden(22));
    EXPECT_TRUE(g()->isColumnHidden(sp.Punkte));

    // Without the rule a fill shows the columns by the settings alone.
    WLQDat.TLSpaltenAusblenden = false;
    w->FillLDGrid();
    EXPECT_FALSE(g()->isColumnHidden(sp.Punkte));
    EXPECT_FALSE(g()->isColumnHidden(klausurBem));
}

TEST_F(FilterGrid, CopyOfAGradeRespectsLocksAndCatalogues)
{
    // Dana (5b) is fixed by the section's filter lists; the AGGT rows have their own codes.
    w->umgebung().fixMarke = [](const tLeistung& l) { return l.Klasse == "5b" ? QString("x") : QString(); };
    struct Fall {
        const char* name;
        int von;                  // current row's record
        QList<int> antworten;     // answers to the questions
        QHash<int, QString> noten; // grades afterwards (records not named keep theirs)
        QString meldung;          // '' = no message after the copy
    };
    const Fall faelle[] = {
        {"copy into empty rows", 101, {mrYes, mrNo},
         {{102, "2"}, {108, "2"}, {110, "2"}, {103, "5"}, {112, ""}},
         "Note '2' wurde nicht auf alle Schüler übertragen.\r\r1 Zeile mit anderem Notenkatalog (Note dort nicht zulässig)"},
        {"copy over every grade", 101, {mrYes, mrYes},
         {{102, "2"}, {103, "2"}, {104, "3"}, {105, "2"}, {106, "E1"}, {109, "2"}, {111, "E2"}},
         "Note '2' wurde nicht auf alle Schüler übertragen.\r\r1 Zeile gesperrt (keine Eingabe erlaubt)"
         "\r3 Zeilen mit anderem Notenkatalog (Note dort nicht zulässig)"},
        {"delete every grade", 102, {mrYes}, {{101, ""}, {104, "3"}, {106, ""}, {111, ""}, {107, ""}},
         "Nicht alle Noten wurden gelöscht.\r\r1 Zeile gesperrt (keine Eingabe erlaubt)"},
        {"declined", 101, {mrNo}, {{102, ""}, {103, "5"}}, ""},
        {"closed at the overwrite question", 101, {mrYes, mrCancel}, {{102, ""}, {103, "5"}}, ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // A fresh grid from the stored data of the fixture's start.
        for (tLeistung& l : WLQDat.lstLeistungen)
            stored[l.Leistung_ID] = l;
        w->FillLDGrid();
        log.clear();
        g()->setCurrent(rowOf(f.von), WLQDat.Spalten.Noten);
        g()->view()->setFocus();
        ScriptedDialogResponder dialogs;
        for (int a : f.antworten)
            if (a == mrCancel)
                dialogs.escape();
            else
                dialogs.answer(a);
        if (!f.meldung.isEmpty())
            dialogs.answer(mrOK);
        w->Action_NoteCopyExecute();
        for (auto it = f.noten.begin(); it != f.noten.end(); ++it) {
            EXPECT_EQ(stored[it.key()].NotenKrz, it.value()) << it.key();
            EXPECT_EQ(g()->cell(rowOf(it.key()), WLQDat.Spalten.Noten), it.value()) << it.key();
        }
        const QString frage = f.von == 102 ? "Alle Leistungsdaten LÖSCHEN?" : "Note '2' auf alle Schüler übertragen?";
        ASSERT_EQ(dialogs.shown().size(), f.antworten.size() + (f.meldung.isEmpty() ? 0 : 1));
        EXPECT_EQ(dialogs.shown()[0].instruction, frage);
        if (f.antworten.size() > 1) {
            EXPECT_EQ(dialogs.shown()[1].instruction, "Eingegebene Noten überschreiben?");
        }
        if (!f.meldung.isEmpty()) {
            EXPECT_EQ(dialogs.last().raw.instruction.toStdString(), f.meldung.toStdString());
        }
        EXPECT_EQ(g()->currentRealRow(), rowOf(f.von)) << "back on the row copied from";
        int benotet = 0;
        for (int i = 0; i < g()->shownRowCount(); ++i)
            benotet += g()->cell(g()->realRow(i), WLQDat.Spalten.Noten).isEmpty() ? 0 : 1;
        EXPECT_EQ(WLQDat.NotenVerteilung.NAnzahl, benotet);
    }
}

TEST_F(FilterGrid, CopyOnlyIntoTheShownRows)
{
    filtereLerngruppe(gruppe("5a", "Deutsch"));
    g()->setCurrent(rowOf(101), WLQDat.Spalten.Noten);
    g()->view()->setFocus();
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrYes).answer(mrNo);
    w->Action_NoteCopyExecute();
    EXPECT_EQ(log, QStringList{"102:NotenKrz=2"});
    // Without the focus on the grid (an editor or another control has it) nothing happens.
    w->asgLerngruppen->view()->setFocus();
    w->Action_NoteCopyExecute();
    EXPECT_EQ(dialogs.shown().size(), 2);
}

} // namespace

namespace {

// Insert, Enter and Delete by column, each with and without the delete question: the write
// (field and value, in order), the cells afterwards, the question asked.
TEST_F(FilterGrid, KeyOperationsWithAndWithoutTheDeleteQuestion)
{
    WLQDat.KompSpalteAnzeigen = true;
    w->umgebung().hasFachKompetenzen = [](int, const QString&) { return true; };
    w->FillLDGrid();
    const tSpalten sp = WLQDat.Spalten;
    const int anna = rowOf(101);
    struct Fall {
        const char* name;
        int col;
        int key;
        QHash<int, QString> vorher; // cells set before the key
        QString frage;               // '' = none
        QStringList writes;
        QHash<int, QString> nachher;
        int id = 101; // points only in the qualification phase
    };
    const QList<Fall> faelle = {
        {"Del grade", sp.Noten, Qt::Key_Delete, {}, "Eingabe löschen?", {"101:NotenKrz="}, {{sp.Noten, ""}}},
        {"Del points deletes the grade", sp.Punkte, Qt::Key_Delete, {{sp.Punkte, "11"}}, "Eingabe löschen?",
         {"109:NotenKrz="}, {{sp.Noten, ""}, {sp.Punkte, ""}}, 109},
        {"Del absences: unexcused first", sp.FS, Qt::Key_Delete, {{sp.FS, "5"}, {sp.uFS, "2"}}, "Fehlstunden löschen?",
         {"101:uFehlstd=0", "101:Fehlstd=0"}, {{sp.FS, "0"}, {sp.uFS, "0"}}},
        {"Del unexcused", sp.uFS, Qt::Key_Delete, {{sp.FS, "5"}, {sp.uFS, "2"}},
         "Fehlstunden (unentschuldigt) löschen?", {"101:uFehlstd=0"}, {{sp.FS, "5"}, {sp.uFS, "0"}}},
        {"Del warning", sp.M, Qt::Key_Delete, {{sp.M, "+"}}, "Warnung löschen?", {"101:Warnung=-"}, {{sp.M, "-"}}},
        {"Ins warning", sp.M, Qt::Key_Insert, {{sp.M, ""}}, "", {"101:Warnung=+"}, {{sp.M, "+"}}},
        {"Del assignment", sp.Zuw, Qt::Key_Delete, {{sp.Zuw, "E"}}, "Zuweisung löschen?", {"101:Zuweisung=-"},
         {{sp.Zuw, "-"}}},
        {"Del part-grade remark", 23, Qt::Key_Delete, {}, "Teilleistung: Bemerkung löschen?",
         {"TL 101:Bemerkung="}, {{23, ""}}},
        {"Del part grade", 22, Qt::Key_Delete, {}, "Teilleistung: Note löschen?", {"TL 101:NotenKrz="}, {{22, ""}}},
        {"Del competences", sp.Komp, Qt::Key_Delete, {{sp.Komp, "1|Deutsch|Lesen"}, {sp.FB, "1|Deutsch|Lesen"}},
         "Fachkompetenz löschen?", {"101:Lernentw="}, {{sp.Komp, ""}, {sp.FB, ""}}},
    };
    for (const bool bestaetigen : {true, false}) {
        for (const Fall& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + (bestaetigen ? ", asked" : ", not asked"));
            WLQDat.LoeschenBestaetigen = bestaetigen;
            w->FillLDGrid();
            const int zeile = rowOf(f.id);
            for (auto it = f.vorher.begin(); it != f.vorher.end(); ++it)
                g()->setCell(zeile, it.key(), it.value());
            log.clear();
            ScriptedDialogResponder dialogs;
            if (bestaetigen && !f.frage.isEmpty())
                dialogs.answer(mrYes);
            EXPECT_TRUE(taste(zeile, f.col, f.key));
            ASSERT_EQ(dialogs.shown().size(), bestaetigen && !f.frage.isEmpty() ? 1 : 0);
            if (!dialogs.shown().isEmpty()) {
                EXPECT_EQ(dialogs.shown()[0].instruction, f.frage);
            }
            EXPECT_EQ(log, f.writes);
            for (auto it = f.nachher.begin(); it != f.nachher.end(); ++it)
                EXPECT_EQ(g()->cell(zeile, it.key()), it.value()) << it.key();
            // Nothing left to delete: no question, no write.
            log.clear();
            if (f.key == Qt::Key_Delete)
                taste(zeile, f.col, f.key);
            EXPECT_TRUE(log.isEmpty());
        }
    }
    // The subject remark, with the competence column off.
    WLQDat.KompSpalteAnzeigen = false;
    WLQDat.LoeschenBestaetigen = true;
    w->FillLDGrid();
    g()->setCell(anna, sp.FB, "Liest gern.");
    log.clear();
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrNo).answer(mrYes);
    EXPECT_TRUE(taste(anna, sp.FB, Qt::Key_Delete));
    EXPECT_TRUE(log.isEmpty()) << "declined";
    EXPECT_TRUE(taste(anna, sp.FB, Qt::Key_Delete));
    EXPECT_EQ(dialogs.shown()[1].instruction, "Fachbemerkung löschen?");
    EXPECT_EQ(log, QStringList{"101:Lernentw="});
    EXPECT_EQ(g()->cell(anna, sp.FB), "");
}

TEST_F(FilterGrid, DeletedAbsencesNeverLeaveMoreUnexcusedHoursThanHours)
{
    const tSpalten sp = WLQDat.Spalten;
    const int anna = rowOf(101);
    struct Fall {
        QString fehler;
        QStringList writes;
        QString fs, ufs;
    };
    const Fall faelle[] = {
        {"uFehlstd", {"failed uFehlstd"}, "5", "2"},           // nothing written
        {"Fehlstd", {"101:uFehlstd=0", "failed Fehlstd"}, "5", "0"}, // 0 <= 5
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.fehler.toStdString());
        g()->setCell(anna, sp.FS, "5");
        g()->setCell(anna, sp.uFS, "2");
        fehlerFeld = f.fehler;
        log.clear();
        taste(anna, sp.FS, Qt::Key_Delete);
        EXPECT_EQ(log, f.writes);
        EXPECT_EQ(g()->cell(anna, sp.FS), f.fs);
        EXPECT_EQ(g()->cell(anna, sp.uFS), f.ufs);
    }
}

TEST_F(FilterGrid, CompetenceLockKeepsTheLinesAndShowsThemReadOnly)
{
    WLQDat.KompSpalteAnzeigen = true;
    WLQDat.slKompetenzen[5] = {"1|Deutsch|Lesen|a", "2|Deutsch|Schreiben|b", "3|Mathe|Rechnen|c"};
    w->umgebung().hasFachKompetenzen = [](int, const QString& fach) { return fach == "Deutsch"; };
    QString caption;
    QStringList gezeigt;
    bool nurLesen = false;
    w->umgebung().showKompetenzen = [&](const QString& c, QStringList& liste, bool ro,
                                        const std::function<bool(const QStringList&)>&) {
        caption = c;
        gezeigt = liste;
        nurLesen = ro;
        liste[0] += "|KN:1:sicher";
        return true;
    };
    w->FillLDGrid();
    const tSpalten sp = WLQDat.Spalten;
    const int anna = rowOf(101);
    g()->setCurrent(anna, sp.Komp);

    // An empty cell offers the year group's competences of the subject; OK stores them.
    EXPECT_TRUE(taste(anna, sp.Komp, Qt::Key_Return));
    EXPECT_EQ(caption, "Schüler: 5a Adler, Anna, Fach: Deutsch: ");
    EXPECT_EQ(gezeigt, QStringList({"1|Deutsch|Lesen|a", "2|Deutsch|Schreiben|b"}));
    EXPECT_FALSE(nurLesen);
    const QString zeilen = "1|Deutsch|Lesen|a|KN:1:sicher\r\n2|Deutsch|Schreiben|b";
    EXPECT_EQ(log, QStringList{"101:Lernentw=" + zeilen});
    EXPECT_EQ(g()->cell(anna, sp.Komp), zeilen);

    // Locked: the keys do nothing, the editor shows the lines read only and nothing comes back.
    WLQDat.LAPara.NoEdit.FK = true;
    log.clear();
    EXPECT_FALSE(taste(anna, sp.Komp, Qt::Key_Delete));
    EXPECT_FALSE(w->SaveFachKompetenzen(anna, {}));
    EXPECT_TRUE(w->EditFachKompetenzen(anna));
    EXPECT_TRUE(nurLesen);
    EXPECT_EQ(gezeigt, QStringList({"1|Deutsch|Lesen|a|KN:1:sicher", "2|Deutsch|Schreiben|b"}));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(g()->cell(anna, sp.Komp), zeilen);

    // A year group without a list: said so, nothing opened.
    WLQDat.LAPara.NoEdit.FK = false;
    const int hugo = rowOf(109);
    gezeigt.clear();
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    EXPECT_TRUE(w->EditFachKompetenzen(hugo));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Keine Kompetenzen gefunden!");
    EXPECT_TRUE(gezeigt.isEmpty());

    // Without the competence window the keys stay with the grid.
    w->umgebung().showKompetenzen = nullptr;
    EXPECT_FALSE(taste(anna, sp.Komp, Qt::Key_Insert));
}

// The competence grid under the grade grid shows the current row's lines with their levels
// (or the year group's offer while the cell is empty), follows row changes made with the
// keyboard, and only its competence text keeps the width the teacher gave it.
TEST_F(FilterGrid, CompetenceGridShowsTheCurrentRowsLines)
{
    WLQDat.KompSpalteAnzeigen = true;
    WLQDat.slKompetenzen[5] = {"1|Deutsch|Lesen|Texte sinnerfassend lesen", "2|Deutsch|Schreiben|Rechtschreibung",
                               "3|Mathe|Rechnen|Kopfrechnen"};
    WLQDat.lstLeistungen[0].Lernentw = "1|Deutsch|Lesen|Texte sinnerfassend lesen|KN:1:liest sicher vor\r\n"
                                       "2|Deutsch|Schreiben|Rechtschreibung|KN:3:verwechselt das und dass";
    w->FillLDGrid();
    w->ZeigeKompetenzen(true);
    Grid* k = w->asgFachKompetenzen; // the panel under the grade grid
    w->KompSpaltenBreite = 230;

    const int anna = rowOf(101);
    g()->setCurrent(anna, WLQDat.Spalten.Noten);
    QApplication::processEvents();
    ASSERT_EQ(k->rowCount(), 2);
    const auto zeile = [k](int r) {
        QStringList out;
        for (int c = 0; c < k->columnCount(); ++c)
            out << k->cell(r, c);
        return out;
    };
    EXPECT_EQ(zeile(0), QStringList({"1", "Deutsch", "Lesen", "liest sicher vor", "", "", ""}));
    EXPECT_EQ(zeile(1), QStringList({"2", "", "Schreiben", "", "", "verwechselt das und dass", ""}));
    EXPECT_EQ(k->columnWidth(2), 230);
    const QHeaderView* h = k->view()->horizontalHeader();
    for (int c = 0; c < k->columnCount(); ++c)
        EXPECT_EQ(h->sectionResizeMode(c), c == 2 ? QHeaderView::Interactive : QHeaderView::Fixed) << c;
    wlqtest::savePng(k, "ldfilter_kompetenzen");
    wlqtest::savePng(w.get(), "ldfilter_kompetenzen_im_reiter");

    // The next pupil by keyboard: an empty cell shows the offer of the subject, no levels.
    ASSERT_EQ(rowOf(102), g()->realRow(g()->shownRow(anna) + 1));
    QTest::keyClick(g()->view(), Qt::Key_Down);
    QApplication::processEvents();
    ASSERT_EQ(g()->currentRealRow(), rowOf(102));
    ASSERT_EQ(k->rowCount(), 2);
    EXPECT_EQ(k->cell(0, 2), "Lesen");
    EXPECT_EQ(k->cell(0, 3), "");
    EXPECT_EQ(k->cell(1, 2), "Schreiben");

    // A subject without competences of its year group leaves the grid empty.
    g()->setCurrent(rowOf(106), WLQDat.Spalten.Noten);
    QApplication::processEvents();
    EXPECT_EQ(k->rowCount(), 0);
}

TEST_F(FilterGrid, RemarkEditorsGetTheRowAndStoreWhatComesBack)
{
    QList<KaltorMemoAufruf> aufrufe;
    QString antwort = "Arbeitet sorgfältig.";
    bool ok = true;
    w->umgebung().editKaltorMemo = [&](const KaltorMemoAufruf& a, QString& text) {
        aufrufe << a;
        text = antwort;
        return ok;
    };
    WLQDat.RZTUserDat.MaxZB = 400;
    WLQDat.FontSize = 11;
    const tSpalten sp = WLQDat.Spalten;
    const int anna = rowOf(101);
    g()->setCell(anna, sp.FB, "alt");
    EXPECT_TRUE(taste(anna, sp.FB, Qt::Key_Insert));
    ASSERT_EQ(aufrufe.size(), 1);
    EXPECT_EQ(aufrufe[0].caption, "Schüler: 5a Adler, Anna, Fach: Deutsch: ");
    EXPECT_EQ(aufrufe[0].text, "alt");
    EXPECT_EQ(aufrufe[0].extraGruppe, "FACH");
    EXPECT_EQ(aufrufe[0].kontext, (tLGInfo{"Deutsch", "05"}));
    EXPECT_EQ(aufrufe[0].maxZeichen, 400);
    EXPECT_EQ(aufrufe[0].fontSize, 11);
    EXPECT_EQ(log, QStringList{"101:Lernentw=Arbeitet sorgfältig."});
    EXPECT_EQ(g()->cell(anna, sp.FB), "Arbeitet sorgfältig.");

    // A part-grade remark: its own phrase group; cancelled: nothing written.
    ok = false;
    log.clear();
    EXPECT_TRUE(taste(anna, 23, Qt::Key_Return));
    EXPECT_EQ(aufrufe.last().extraGruppe, "kF");
    EXPECT_EQ(aufrufe.last().text, "gut gemacht");
    EXPECT_TRUE(log.isEmpty());
    ok = true;
    EXPECT_TRUE(taste(anna, 23, Qt::Key_Return));
    EXPECT_EQ(log, QStringList{"TL 101:Bemerkung=Arbeitet sorgfältig."});

    // Without the editor window the keys stay with the grid.
    w->umgebung().editKaltorMemo = nullptr;
    EXPECT_FALSE(taste(anna, sp.FB, Qt::Key_Insert));
    EXPECT_FALSE(taste(anna, 23, Qt::Key_Insert));
}

TEST_F(FilterGrid, DoubleClickOpensThePickListWhereInsertWould)
{
    const tSpalten sp = WLQDat.Spalten;
    QTableView* v = g()->view();
    const auto doppelklick = [&](int zeile, int spalte) {
        const QRect r = v->visualRect(g()->viewIndex(zeile, spalte));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    };
    const int ben = rowOf(102);
    pick = "3";
    doppelklick(ben, sp.Noten);
    EXPECT_EQ(pickLists, QStringList{"Noten"});
    EXPECT_EQ(log, QStringList{"102:NotenKrz=3"});
    EXPECT_EQ(g()->cell(ben, sp.Noten), "3");
    EXPECT_FALSE(g()->isEditing()) << "the pick list, not the cell editor";

    // A column without a pick list opens the cell editor as before.
    doppelklick(ben, sp.FS);
    EXPECT_TRUE(g()->isEditing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // A locked cell does nothing.
    pickLists.clear();
    WLQDat.LAPara.NoEdit.RO = true;
    doppelklick(ben, sp.Noten);
    EXPECT_TRUE(pickLists.isEmpty());
    EXPECT_FALSE(g()->isEditing());
}

TEST_F(FilterGrid, GradePaletteFollowsTheCurrentRow)
{
    QStringList palette;
    w->umgebung().showNotenEingabeHilfe = [&](const QString& name, const QString& note, bool punkte) {
        palette << name + "|" + note + (punkte ? "|P" : "");
    };
    w->umgebung().closeNotenEingabeHilfe = [&] { palette << "zu"; };
    WLQDat.NotenEingabeHilfe = true;
    WLQDat.NotenEingabeHilfePkte = true;
    g()->setCurrent(rowOf(103), WLQDat.Spalten.Noten);
    EXPECT_EQ(palette.last(), "Cramer, Cleo|5|P");
    WLQDat.NotenEingabeHilfe = false;
    g()->setCurrent(rowOf(101), WLQDat.Spalten.Noten);
    EXPECT_EQ(palette.last(), "zu");
}

} // namespace

namespace {

// The print preview of the grid: its title, job name and place; a page as printed, with the
// cells as the grid shows them (a remark's first line), date at the bottom right.
TEST_F(FilterGrid, PrintPreviewOfTheShownRows)
{
    Clock::setFixed(QDateTime(QDate(2025, 11, 14), QTime(9, 30)));
    WLQDat.FachBemSpalteAnzeigen = true;
    WLQDat.lstLeistungen[0].Lernentw = "Liest viel und gern.\r\nSchreibt sauber.";
    w->FillLDGrid();
    filtereLerngruppe(gruppe("5a", "Deutsch"));
    WLQDat.VorschauFenster = tFormular();
    WLQDat.VorschauFenster.L = 20;
    WLQDat.VorschauFenster.T = 30;
    // A size at which the preview's whole tool bar fits (the window is never narrower).
    WLQDat.VorschauFenster.W = 980;
    WLQDat.VorschauFenster.H = 640;
    QString titel, job;
    QSize groesse;
    bool quer = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        titel = dlg->windowTitle();
        job = dlg->printer()->docName();
        quer = dlg->printer()->pageLayout().orientation() == QPageLayout::Landscape;
        groesse = dlg->size();
        wlqtest::savePng(dlg, "ldfilter_druckvorschau");
        dlg->close();
    });
    w->Action_LDPrintExecute();
    EXPECT_EQ(titel, "Druckvorschau");
    EXPECT_EQ(job, "DVT - Lerngruppen");
    EXPECT_TRUE(quer);
    EXPECT_EQ(groesse, QSize(980, 640));

    const GridPrintLayout& layout = g()->printLayout();
    EXPECT_TRUE(layout.dateBottomRight);
    EXPECT_EQ(layout.fontFamily, "Arial");
    const GridTable t = g()->shownTable(true, layout.displayText);
    ASSERT_EQ(t.rows.size(), 4) << "titles and the three shown rows";
    const int fb = int(t.rows[0].size()) - 1 - [&] {
        int n = 0; // visible columns after "Fachbezogene Bemerkung"
        bool nach = false;
        for (const GridExportCell& c : t.rows[0]) {
            if (nach)
                ++n;
            nach = nach || c.text == "Fachbezogene Bemerkung";
        }
        return n;
    }();
    ASSERT_EQ(t.rows[0][fb].text, "Fachbezogene Bemerkung");
    EXPECT_EQ(t.rows[1][fb].text, "Liest viel und gern. ...");

    QImage seite(1123, 794, QImage::Format_RGB32); // A4 landscape at 96 dpi
    seite.fill(Qt::white);
    QPainter p(&seite);
    EXPECT_EQ(PaintGridTable(&p, seite.rect().adjusted(30, 30, -30, -30), t, "WLQ - Lerngruppen", {}, 0, layout), 1);
    p.end();
    EXPECT_FALSE(wlqtest::saveImagePng(seite, "ldfilter_druckseite").isEmpty());
    Clock::reset();
}

} // namespace
