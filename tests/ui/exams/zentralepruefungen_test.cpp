// The central-exam window on a grade file made by wlq-sample: the kind question, the grid of
// both kinds, entries written to the file (read back with mdb-export) with their log lines,
// the final-grade rule, quick entry, a refused write, read-only mode and the sums.
#include "ui/exams/zentralepruefungen.h"

#include "core/data/notendatei.h"
#include "core/data/zpleistungen.h"
#include "shared/clock.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"
#include "ui/dialogs/auswahl.h"
#include "ui/exams/verbinden.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"

#include "examstest.h"
#include "support/bildschirme.h"
#include "support/gridbreiten.h"
#include "support/png.h"

#include <QCheckBox>
#include <QScreen>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace wlq;
using namespace wlqtest;

namespace wlq {
// gtest finds this printer next to ZPZeile and uses it in failed EXPECT_EQ messages; the flags
// print as 0 or 1, so pre-grade 3, written 3, final 3 and no flags give {3|3||3|00}.
inline void PrintTo(const ZPZeile& z, std::ostream* os)
{
    *os << '{' << z.vornote.toStdString() << '|' << z.schriftlich.toStdString() << '|' << z.muendlich.toStdString()
        << '|' << z.abschluss.toStdString() << '|' << z.mdl << z.mdlFW << '}';
}
} // namespace wlq

namespace {

// Shows the central-exam window through its real action, with the kind question answered in
// advance, and offers helpers that type into the grid, find an empty row and read the file back.
class ZPTest : public ExamsFixture {
protected:
    void TearDown() override
    {
        // The runner set in zeige captures that function's locals by reference, so it must not
        // outlive the test.
        SetZPRunner({});
        ExamsFixture::TearDown();
    }
    // Runs the window of one kind through the action; `fn` acts on it.
    bool zeige(tZPArt art, const std::function<void(TFZP&)>& fn)
    {
        // Answers the kind question in advance with the caption of the wanted kind's button.
        dialogs.press(art == zaZP10 ? QStringLiteral("Zentrale Prüfungen Jg. 10")
                                    : QStringLiteral("Zentrale Klausuren Jg. EF"));
        int runs = 0;
        // Stands in for running the window; `fn` gets it shown and laid out.
        SetZPRunner([&](TFZP& d) {
            ++runs;
            d.show();
            QApplication::processEvents();
            fn(d);
        });
        // True when the window reports a change; the cancel test expects false.
        const bool geaendert = ShowZentralePruefungen();
        EXPECT_EQ(runs, 1);
        return geaendert;
    }
    // Types through the grid's real editor: the current cell is set, the editor opened, its text
    // selected so that typing replaces it, and Return commits.
    static void tippe(TFZP& d, int zeile, int spalte, const QString& text)
    {
        Grid* g = d.asgZP;
        g->setCurrent(zeile, spalte);
        g->view()->setFocus();
        g->editCell(zeile, spalte);
        QApplication::processEvents();
        QTableView* v = g->view();
        auto* ed = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
        ASSERT_TRUE(ed) << "no editor at " << zeile << "," << spalte;
        ed->selectAll();
        // An empty text types nothing, so Delete clears the selected text instead.
        if (text.isEmpty())
            QTest::keyClick(ed, Qt::Key_Delete);
        QTest::keyClicks(ed, text);
        QApplication::processEvents();
        // A quick entry has moved on to the next row's editor by now.
        if (auto* jetzt = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex())))
            QTest::keyClick(jetzt, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The first shown row whose pupil has no result yet (pre-grade set, rest empty).
    static int freieZeile(const TFZP& d, int abShown = 0)
    {
        // Walks shown rows from `abShown` on and returns the matching real row, or -1 when every
        // row already has a result.
        for (int s = abShown; s < d.asgZP->shownRowCount(); ++s) {
            const int r = d.asgZP->realRow(s);
            const ZPZeile z = d.Zeile(r);
            if (z.schriftlich.isEmpty() && z.muendlich.isEmpty() && z.abschluss.isEmpty())
                return r;
        }
        return -1;
    }
    // The row of the file with that ID, read by mdb-export from a copy of the open file.
    QHash<QString, QString> dateiZeile(const QString& id)
    {
        const QString kopie = dir + QStringLiteral("/kopie.rzt");
        // QFile::copy does not overwrite an existing file, so an earlier copy is removed first.
        QFile::remove(kopie);
        EXPECT_TRUE(QFile::copy(rzt, kopie));
        QString fehler;
        for (const auto& z : mdbExportRows(kopie, QStringLiteral("SchuelerBKFaecher"), &fehler))
            if (z.value(QStringLiteral("ID")) == id)
                return z;
        // A non-fatal failure; the empty hash makes every value() an empty string.
        ADD_FAILURE() << "no row " << qPrintable(id) << ' ' << qPrintable(fehler);
        return {};
    }
    QString protokoll() const
    {
        QFile f(WLQDat.LProtFN);
        // The log is written in Windows-1252; an unreadable log gives an empty text.
        return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QString();
    }
    // Sets a row's grades and flags straight in the grid, without an editor, as the starting point
    // of a test.
    static void setZeile(TFZP& d, int r, const ZPZeile& z)
    {
        d.asgZP->setCell(r, TFZP::VNSpalte, z.vornote);
        d.asgZP->setCell(r, TFZP::NSSpalte, z.schriftlich);
        d.asgZP->setCell(r, TFZP::NMSpalte, z.muendlich);
        d.asgZP->setCell(r, TFZP::ANSpalte, z.abschluss);
        d.asgZP->setChecked(r, TFZP::MPSpalte, z.mdl);
        d.asgZP->setChecked(r, TFZP::MFPSpalte, z.mdlFW);
    }
};

TEST_F(ZPTest, BothKindsAreAskedAndCancelShowsNothing)
{
    // Both kinds need rows, or there would be nothing to choose between.
    const auto [zp10, ef] = ZaehleZPArten(WLQDat.dicZPLeistungen);
    ASSERT_GT(zp10, 0);
    ASSERT_GT(ef, 0);
    int runs = 0;
    SetZPRunner([&](TFZP&) { ++runs; });
    // The window record is copied to show that a cancel does not touch it.
    const tFormular vorher = WLQDat.ZentralePruefungenFenster;
    dialogs.press(QStringLiteral("Abbrechen"));
    EXPECT_FALSE(ShowZentralePruefungen());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(WLQDat.ZentralePruefungenFenster, vorher) << "the record is not touched";
    const auto& frage = dialogs.last();
    EXPECT_EQ(frage.instruction, QStringLiteral("Bitte auswählen"));
    EXPECT_EQ(frage.captions(), QStringList({"Zentrale Prüfungen Jg. 10", "Zentrale Klausuren Jg. EF", "Abbrechen"}));
    // Without central-exam rows the action does nothing at all.
    WLQDat.dicZPLeistungen.Clear();
    Action_ZentralePruefungenExecute(*w);
    // The only dialog is still the earlier question: with no rows the action asks nothing.
    EXPECT_EQ(dialogs.shown().size(), 1);
}

// Every column title stands whole at each step of the zoom slider, two-line titles
// ("Abschluss-\nnote") among them, in the windows of both kinds.
TEST_F(ZPTest, TitlesAreWholeAtEveryZoom)
{
    // The names label the traces and the picture files.
    const struct {
        const char* name;
        tZPArt art;
    } arten[] = {{"zp10", zaZP10}, {"ef", zaZKEF}};
    for (const auto& a : arten) {
        SCOPED_TRACE(a.name);
        zeige(a.art, [&](TFZP& d) {
            // The helper returns the titles cut off at some zoom step; none are expected.
            EXPECT_EQ(wlqtest::abgeschnitteneTitelBeiJedemZoom(*d.atb_Zoom, {d.asgZP}), QStringList());
            d.atb_Zoom->setValue(-5);
            QApplication::processEvents();
            savePng(&d, QStringLiteral("zentralepruefungen_zoom_minus5_%1").arg(QLatin1String(a.name)));
            d.atb_Zoom->setValue(0);
        });
    }
}

// At the window's first size on each screen the status bar shows the grade file's date and
// time (the whole text where the window has room for it).
TEST_F(ZPTest, FirstSizeShowsTheFilesDateAndTime)
{
    const QString info = GetNotendateiInfo();
    // lastIndexOf takes the last " vom ", so the same text earlier in the path does not matter;
    // the tail holds the date and time.
    const qsizetype vom = info.lastIndexOf(QStringLiteral(" vom "));
    ASSERT_GT(vom, 0) << qPrintable(info);
    const tFormular erststart = WLQDat.ZentralePruefungenFenster;
    for (const Bildschirm& b : kBildschirme) {
        SCOPED_TRACE(b.name);
        // Restored for every screen so that the window takes its first size and not the place of
        // the previous round.
        WLQDat.ZentralePruefungenFenster = erststart; // no place of an earlier round
        QWidget owner;
        // An active owner window in the middle of the simulated screen makes the window open on
        // that screen, which the first check asserts.
        besitzerInDerMitte(&owner, bildschirm(b.groesse));
        QApplication::setActiveWindow(&owner);
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        zeige(zaZP10, [&](TFZP& d) {
            EXPECT_EQ(d.screen(), owner.screen());
            EXPECT_EQ(gezeigterText(*d.sbPanel0), d.sbPanel0->text());
            const QString gezeigt = gezeigterText(*d.sbPanel1);
            EXPECT_TRUE(gezeigt.endsWith(info.mid(vom))) << qPrintable(gezeigt);
            // The whole text is only expected when the window plus its frame is narrower than the
            // screen.
            if (d.frameGeometry().width() + kFensterRahmen.width() < d.screen()->availableGeometry().width())
            {
                EXPECT_EQ(gezeigt, info) << "the window had room for the whole text";
            }
            savePng(&d, QStringLiteral("zentralepruefungen_erste_groesse_%1").arg(QLatin1String(b.name)));
        });
    }
}

TEST_F(ZPTest, YearTenGridAndEntriesWrittenWithTheirLogLines)
{
    QString id;
    EXPECT_TRUE(zeige(zaZP10, [&](TFZP& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Zentrale Prüfungen Jg. 10"));
        // No stored size: the designed one, wider where the status texts need it (the long
        // file path), but no wider than the screen.
        EXPECT_GE(d.width(), WLQDat.ZentralePruefungenFenster.W);
        EXPECT_EQ(d.height(), WLQDat.ZentralePruefungenFenster.H);
        EXPECT_LE(d.frameGeometry().width(), d.screen()->availableGeometry().width());
        EXPECT_TRUE(d.cbBerechnen->isVisible());
        EXPECT_TRUE(d.agb_Summen->isVisible());
        Grid* g = d.asgZP;
        EXPECT_EQ(g->columnCount(), 13);
        EXPECT_TRUE(g->isColumnHidden(TFZP::JGSpalte));
        EXPECT_TRUE(g->isColumnHidden(TFZP::IDSpalte));
        EXPECT_FALSE(g->isColumnHidden(TFZP::VNSpalte));
        EXPECT_EQ(g->title(TFZP::ANSpalte), QStringLiteral("Abschluss-\nnote"));
        // Sorted by class, name and subject; numbered from 1.
        for (int s = 0; s + 1 < g->shownRowCount(); ++s) {
            const int a = g->realRow(s), b = g->realRow(s + 1);
            int v = 0;
            for (int c = 1; c <= 3 && v == 0; ++c)
                v = CompareCells(g->cell(a, c), g->cell(b, c), SortStyle::Text);
            EXPECT_LE(v, 0) << s;
            EXPECT_EQ(g->cell(a, 0), QString::number(s + 1));
        }
        const int r = freieZeile(d);
        ASSERT_GE(r, 0);
        id = g->cell(r, TFZP::IDSpalte);
        // Pre-grade 3, written 3: the final grade follows, both flags "-".
        setZeile(d, r, {QString(), QString(), QString(), QString(), true, false});
        tippe(d, r, TFZP::VNSpalte, QStringLiteral("3"));
        tippe(d, r, TFZP::NSSpalte, QStringLiteral("3"));
        EXPECT_EQ(d.Zeile(r), (ZPZeile{"3", "3", "", "3", false, false}));
        savePng(&d, QStringLiteral("zentralepruefungen_zp10"));
    }));
    // Read after the window has closed, from a copy of the open file.
    const auto z = dateiZeile(id);
    EXPECT_EQ(z.value("Vornote"), "3");
    EXPECT_EQ(z.value("NoteSchriftlich"), "3");
    EXPECT_EQ(z.value("NoteAbschluss"), "3");
    EXPECT_EQ(z.value("MdlPruefung"), "-");
    EXPECT_EQ(z.value("MdlPruefungFW"), "-");
    const tZPLeistung& l = WLQDat.dicZPLeistungen.Items(id.toInt());
    EXPECT_EQ(l.NoteAbschluss, "3") << "the program state holds what the file holds";
    // Each changed field gets its own log line after this prefix, as "field: old -> new", with x
    // for an empty old value.
    const QString kopf = l.Klasse + QStringLiteral(": ") + l.Name + QStringLiteral(": Ergebnisse ZP10 ändern: ");
    const QString log = protokoll();
    EXPECT_TRUE(log.contains(kopf + QStringLiteral("NoteSchriftlich: x -> 3"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(kopf + QStringLiteral("Noteabschluss: x -> 3"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(kopf + QStringLiteral("MdlPruefung: + -> -"))) << qPrintable(log);
}

TEST_F(ZPTest, TheRuleOnTheFileTwoStepsApartThenTheOralGrade)
{
    QString id;
    zeige(zaZP10, [&](TFZP& d) {
        // Pre-grade 2 and written 4 lie two steps apart, so the oral exam flag is set and the oral
        // grade cell becomes editable.
        const int r = freieZeile(d);
        ASSERT_GE(r, 0);
        id = d.asgZP->cell(r, TFZP::IDSpalte);
        setZeile(d, r, {"2", "", "", "", false, false});
        tippe(d, r, TFZP::NSSpalte, QStringLiteral("4"));
        EXPECT_TRUE(d.Zeile(r).mdl) << "two steps apart: oral exam";
        EXPECT_TRUE(d.asgZP->isCellEditable(r, TFZP::NMSpalte));
        EXPECT_FALSE(d.asgZP->isCellEditable(r, TFZP::ANSpalte)) << "computed while Berechnen is ticked";
        tippe(d, r, TFZP::NMSpalte, QStringLiteral("3"));
        EXPECT_EQ(d.Zeile(r).abschluss, QStringLiteral("3")); // 2.8 -> 3
        // "Berechnen" off: the final grade is typed, no rule runs.
        d.cbBerechnen->setChecked(false);
        EXPECT_TRUE(d.asgZP->isCellEditable(r, TFZP::ANSpalte));
        tippe(d, r, TFZP::NMSpalte, QStringLiteral("1"));
        EXPECT_EQ(d.Zeile(r).abschluss, QStringLiteral("3"));
        tippe(d, r, TFZP::ANSpalte, QStringLiteral("2"));
    });
    const auto z = dateiZeile(id);
    EXPECT_EQ(z.value("NoteSchriftlich"), "4");
    EXPECT_EQ(z.value("MdlPruefung"), "+");
    EXPECT_EQ(z.value("NoteMuendlich"), "1");
    EXPECT_EQ(z.value("NoteAbschluss"), "2");
}

TEST_F(ZPTest, APreGradeWithATendencyIsReadAsItsWholeGradeOnTheFile)
{
    QString id;
    zeige(zaZP10, [&](TFZP& d) {
        const int r = freieZeile(d);
        ASSERT_GE(r, 0);
        id = d.asgZP->cell(r, TFZP::IDSpalte);
        setZeile(d, r, {"3-", "", "", "", false, false});
        tippe(d, r, TFZP::NSSpalte, QStringLiteral("4"));
        EXPECT_FALSE(d.Zeile(r).mdl) << "3- and 4 are one step apart";
        // The oral grade after a voluntary oral exam: (15 + 12 + 6) / 10 = 3.3 -> 3.
        d.asgZP->setChecked(r, TFZP::MFPSpalte, true);
        tippe(d, r, TFZP::NMSpalte, QStringLiteral("3"));
        EXPECT_EQ(d.Zeile(r).abschluss, QStringLiteral("3"));
    });
    const auto z = dateiZeile(id);
    EXPECT_EQ(z.value("NoteSchriftlich"), "4");
    EXPECT_EQ(z.value("NoteMuendlich"), "3");
    EXPECT_EQ(z.value("NoteAbschluss"), "3");
}

TEST_F(ZPTest, QuickEntryGoesOnToTheNextRowAndStopsInTheLast)
{
    zeige(zaZP10, [&](TFZP& d) {
        Grid* g = d.asgZP;
        const int a = g->realRow(0), b = g->realRow(1);
        // Quick entry: the 2 stays in the first row and the 3 goes to the next one.
        tippe(d, a, TFZP::VNSpalte, QStringLiteral("23"));
        EXPECT_EQ(g->cell(a, TFZP::VNSpalte), QStringLiteral("2"));
        EXPECT_EQ(g->cell(b, TFZP::VNSpalte), QStringLiteral("3"));
        const int letzte = g->realRow(g->shownRowCount() - 1);
        // In the last row there is no next row: the 5 is dropped and editing stops.
        tippe(d, letzte, TFZP::VNSpalte, QStringLiteral("45"));
        EXPECT_EQ(g->cell(letzte, TFZP::VNSpalte), QStringLiteral("4"));
        EXPECT_FALSE(g->isEditing());
        // A typed value outside the grade list: the pick list, then the balloon when nothing is chosen.
        const QString vorher = g->cell(a, TFZP::VNSpalte);
        auto wahl = onModal<TFAusWahl>([](TFAusWahl& p) {
            EXPECT_EQ(p.windowTitle(), QStringLiteral("Noten"));
            p.cancel();
        });
        // 9 is not a grade: the pick list appears and is cancelled, then the balloon shows; Escape
        // closes the editor and the cell keeps its value.
        tippe(d, a, TFZP::VNSpalte, QStringLiteral("9"));
        EXPECT_EQ(wahl->runs, 1);
        EXPECT_TRUE(g->balloonVisible());
        EXPECT_TRUE(g->balloonText().contains(QStringLiteral("Note wurde nicht gespeichert")));
        QTest::keyClick(g->view()->indexWidget(g->view()->currentIndex()), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(g->cell(a, TFZP::VNSpalte), vorher);
    });
}

TEST_F(ZPTest, ARefusedWriteRefusesTheEditAndDerivesNothing)
{
    zeige(zaZP10, [&](TFZP& d) {
        Grid* g = d.asgZP;
        const int r = freieZeile(d);
        ASSERT_GE(r, 0);
        const QString vn = g->cell(r, TFZP::VNSpalte);
        // The row is gone from the file (another program changed it): the write is refused.
        g->setCell(r, TFZP::IDSpalte, QStringLiteral("987654"));
        setZeile(d, r, {vn, "", "", "", false, false});
        // Pre-answers the message that reports the refused write.
        dialogs.answer(mrOK);
        tippe(d, r, TFZP::VNSpalte, QStringLiteral("2"));
        EXPECT_EQ(dialogs.last().content, QStringLiteral("Datensatz nicht gefunden"));
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Zentrale Prüfungen Jg. 10"));
        // The cell shows the stored value; no oral exam from the refused pre-grade 2.
        EXPECT_EQ(d.Zeile(r), (ZPZeile{vn, "", "", "", false, false}));
        EXPECT_FALSE(d.Geaendert);
        // A refused flag is taken back.
        g->setCell(r, TFZP::NSSpalte, QStringLiteral("3"));
        dialogs.answer(mrOK);
        // The check state is set through the model, the same way a click in the cell sets it; the
        // refused write leaves the cell unchecked.
        g->model()->setData(g->model()->index(r, TFZP::MFPSpalte), Qt::Checked, Qt::CheckStateRole);
        EXPECT_FALSE(g->isChecked(r, TFZP::MFPSpalte));
    });
    // A refused write is logged with the reason after the kind.
    EXPECT_TRUE(protokoll().contains(QStringLiteral(": Ergebnisse ZP10 ändern - Datensatz nicht gefunden")));
}

TEST_F(ZPTest, ReadOnlySectionAllowsNoEditAndFlagsNeedAWrittenGrade)
{
    zeige(zaZP10, [&](TFZP& d) {
        Grid* g = d.asgZP;
        const int r = freieZeile(d);
        ASSERT_GE(r, 0);
        EXPECT_TRUE(g->isCellEditable(r, TFZP::VNSpalte));
        // The flag cells are not checkable before a written grade exists.
        EXPECT_FALSE(g->model()->flags(g->model()->index(r, TFZP::MPSpalte)).testFlag(Qt::ItemIsUserCheckable))
            << "no flag without a written grade";
        // Read-only is switched on while the window is open, and the grid follows at once.
        WLQDat.LAPara.NoEdit.RO = true;
        for (int c = 0; c < TFZP::SpaltenAnzahl; ++c)
            for (int s = 0; s < g->shownRowCount(); ++s)
                EXPECT_FALSE(g->isCellEditable(g->realRow(s), c)) << s << ',' << c;
        g->setCell(r, TFZP::NSSpalte, QStringLiteral("3"));
        // In read-only mode a written grade does not make the flags checkable either.
        EXPECT_FALSE(g->model()->flags(g->model()->index(r, TFZP::MPSpalte)).testFlag(Qt::ItemIsUserCheckable));
        d.Bearbeiten();
        EXPECT_FALSE(g->isEditing());
    });
    // The kind question is the only dialog; read-only mode shows no message.
    EXPECT_TRUE(dialogs.shown().size() == 1) << "only the kind question";
}

TEST_F(ZPTest, EfModeShowsTheWrittenGradeOnly)
{
    QString id;
    zeige(zaZKEF, [&](TFZP& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Zentrale Klausuren Jg. EF"));
        EXPECT_FALSE(d.cbBerechnen->isVisible());
        EXPECT_FALSE(d.agb_Summen->isVisible());
        Grid* g = d.asgZP;
        for (int c : {TFZP::VNSpalte, TFZP::MPSpalte, TFZP::MFPSpalte, TFZP::NMSpalte, TFZP::ANSpalte, TFZP::JGSpalte,
                      TFZP::IDSpalte})
            EXPECT_TRUE(g->isColumnHidden(c)) << c;
        // Columns 1 to 4 and the written grade stay visible.
        for (int c : {1, 2, 3, 4, int(TFZP::NSSpalte)})
            EXPECT_FALSE(g->isColumnHidden(c)) << c;
        const int r = freieZeile(d);
        ASSERT_GE(r, 0);
        id = g->cell(r, TFZP::IDSpalte);
        tippe(d, r, TFZP::NSSpalte, QStringLiteral("5"));
        // In this mode a written 5 derives nothing, and every other field stays empty.
        EXPECT_EQ(d.Zeile(r), (ZPZeile{"", "5", "", "", false, false})) << "no rule in EF mode";
        savePng(&d, QStringLiteral("zentralepruefungen_ef"));
    });
    EXPECT_EQ(dateiZeile(id).value("NoteSchriftlich"), "5");
    const tZPLeistung& l = WLQDat.dicZPLeistungen.Items(id.toInt());
    EXPECT_TRUE(protokoll().contains(l.Klasse + QStringLiteral(": ") + l.Name
                                     + QStringLiteral(": Ergebnisse ZKEF ändern: NoteSchriftlich: x -> 5")));
}

TEST_F(ZPTest, PrintedPagesCarryTitleDateAndTime)
{
    // Fixed before the window is shown, so every page footer shows this date and time.
    Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 9)));
    zeige(zaZP10, [&](TFZP& d) {
        const QString text = druckvorschau(d.agb_Print, dir + QStringLiteral("/zp.pdf"),
                                           QStringLiteral("zentralepruefungen_druckvorschau"));
        // pdftotext separates pages with a form feed.
        const QStringList seiten = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_FALSE(seiten.isEmpty());
        for (const QString& seite : seiten) {
            const QStringList zeilen = seite.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            EXPECT_TRUE(zeilen.first().trimmed().startsWith(QStringLiteral("Ergebnisse der zentralen Prüfungen")))
                << qPrintable(zeilen.first());
            // Date at the bottom left, time at the bottom right.
            const QString fuss = zeilen.last();
            EXPECT_TRUE(fuss.trimmed().startsWith(QStringLiteral("09.03.2026"))) << qPrintable(fuss);
            EXPECT_TRUE(fuss.trimmed().endsWith(QStringLiteral("14:05:09"))) << qPrintable(fuss);
            // The date stands in the footer only, not in the title line.
            EXPECT_FALSE(zeilen.first().contains(QStringLiteral("09.03.2026")));
        }
        const int r = d.asgZP->realRow(0);
        EXPECT_TRUE(seiten.first().contains(d.asgZP->cell(r, TFZP::NSpalte)));
        // The hidden JG column's title would print as JG.
        EXPECT_FALSE(text.contains(QStringLiteral("JG"))) << "hidden columns are not printed";
    });
    Clock::reset();
}

TEST_F(ZPTest, SumsListOfTheYearTenRows)
{
    zeige(zaZP10, [&](TFZP& d) {
        // Each line is a list of fields separated by FeldTrenner; lines whose second field is
        // Datensätze carry a row count in their third field.
        const QStringList l = d.SummenZeilen();
        ASSERT_FALSE(l.isEmpty());
        auto liste = onModal<TFAusWahl>([](TFAusWahl& p) {
            EXPECT_EQ(p.windowTitle(), QStringLiteral("Zentrale Prüfungen Jg. 10: Summen"));
            EXPECT_EQ(p.sgAuswahl->title(1), QStringLiteral("Fach"));
            savePng(&p, QStringLiteral("zentralepruefungen_summen"));
            p.cancel();
        });
        // Shows the sums in a pick list with a subject column.
        d.Summen();
        EXPECT_EQ(liste->runs, 1);
        // The sample has German, mathematics and English rows for every pupil of year 10.
        EXPECT_EQ(l.size(), 30);
        int datensaetze = 0;
        for (const QString& z : l)
            if (z.section(FeldTrenner, 1, 1) == QStringLiteral("Datensätze"))
                datensaetze += z.section(FeldTrenner, 2).toInt();
        // The counts of all Datensätze lines add up to the number of grid rows.
        EXPECT_EQ(datensaetze, d.asgZP->rowCount());
    });
}

} // namespace
