// The report designer on data in memory: fields from the field list, moving and resizing with
// the mouse, properties, undo and redo, saving and reading back, the preview, sub-reports,
// bands, closing with changes; the files it writes printed to PDF and read by pdftotext.
#include "ui/reports/designer/reportdesigner.h"

#include "core/report/designereinstellungen.h"
#include "core/report/druckauswahl.h"
#include "ui/reports/explorerdruck.h"
#include "widgets/grid/grid.h"

#include "core/config/settings.h"
#include "core/report/druckdaten.h"
#include "core/report/engine.h"
#include "core/report/layoutfile.h"
#include "core/report/vorlagen.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/listenzeile.h"
#include "support/png.h"
#include "support/process.h"
#include "support/reportdaten.h"
#include "ui/reports/designer/designeigenschaften.h"
#include "ui/reports/designer/designflaeche.h"
#include "ui/reports/reportvorschau.h"
#include "widgets/taskdialogwidget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace wlq;
using namespace wlq::report;

namespace {

// Fixture for the designer tests. Each test starts from an empty WLQDat with one learning group,
// 5a Deutsch, and two pupils' grades in it. The print data is then set up for the learning-group
// mode. TearDown clears every hook a test may have installed, so no runner, save-as dialog, PDF
// path or image choice carries over into the next test.
class ReportDesigner : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset first, so that neither global state left by an earlier suite nor what
        // reportUmgebung writes next is mixed with old values.
        WLQDat = TWLQDat();
        // This directory receives the preview PDF that vorschauText writes and pdftotext reads.
        dir = wlqtest::freshDir(QStringLiteral("report-designer"));
        // After this call the tests use ReportPath, VorlagenPath and IniPath of WLQDat for
        // templates, saved layouts and the designer's settings file.
        wlqtest::reportUmgebung(dir);
        // A single group row. Later tests print its fields, and the sub-report pipelines follow
        // from it.
        WLQDat.slLerngruppen = {wlqtest::listenZeile({"5a", "Deutsch", "PUK", "", "-1", "0010"})};
        // Two pupils, Alt, Eva with 2+ and Berg, Ole with 3. The previews are searched for these
        // names, in the order given and also as "Eva Alt" and "Ole Berg", and for the grade 2+.
        WLQDat.lstLeistungen = {wlqtest::reportLeistung(QStringLiteral("Alt, Eva"), QStringLiteral("5a"), QStringLiteral("Deutsch"), QStringLiteral("2+"), 1),
                                wlqtest::reportLeistung(QStringLiteral("Berg, Ole"), QStringLiteral("5a"), QStringLiteral("Deutsch"), QStringLiteral("3"), 2)};
        // The print data is built only after WLQDat holds the group and the grades above.
        daten = std::make_unique<DruckDaten>();
        // The group selection is in place before the pipelines are set up. BothTemplates later
        // calls PipeLineSetup again for each mode.
        daten->slLDLerngruppenAuswahl = WLQDat.slLerngruppen;
        daten->PipeLineSetup(dmLeistungsdaten);
    }
    // Releases daten before WLQDat is reset. The reverse order of SetUp is kept.
    void TearDown() override
    {
        SetReportDesignerRunner({});
        SetReportVorschauRunner({});
        TfReportDesigner::setSpeichernUnterDialog({});
        TfReportVorschau::setPdfFileHook({});
        SetExplorerDruckRunner({});
        DesignEigenschaften::setBildDateiWahl({});
        daten.reset();
        WLQDat = TWLQDat();
    }
    // Copies a template from VorlagenPath into ReportPath under the given name and returns the
    // copy's path.
    QString vorlage(const QString& name, const QString& vorlage)
    {
        const QString f = WLQDat.ReportPath + name;
        // QFile::copy fails when the target exists, so a copy left by an earlier case or test is
        // removed first.
        QFile::remove(f);
        EXPECT_TRUE(QFile::copy(WLQDat.VorlagenPath + vorlage, f));
        // Makes the copy owner-writable whatever the template's permissions, so the designer's
        // save can overwrite it.
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner);
        return f;
    }
    // The designer on a copy of the learning-group template, shown as the active window
    // (the canvas's shortcuts and the property fields' focus reach it).
    std::unique_ptr<TfReportDesigner> aktiverDesigner()
    {
        // Each call makes a fresh copy of the template, so edits made by an earlier test never
        // reach this one.
        const QString file = vorlage(QStringLiteral("Liste.rLG"), kLDVorlage);
        // The layout is read from the same file the designer is given as its file name. Saving
        // therefore writes back to that copy.
        auto w = std::make_unique<TfReportDesigner>(laden(file), file, *daten);
        w->show();
        // Both calls are made and then the window is awaited. The Delete shortcut and
        // focus-dependent editors only act in the active window.
        QApplication::setActiveWindow(w.get());
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        // The caller owns the window and destroys it at the end of its scope.
        return w;
    }
    // On a read failure the expectation reports the loader's message, and a default ReportLayout
    // is returned. The test then goes on with that default layout.
    ReportLayout laden(const QString& file)
    {
        ReportLayout l;
        QString error;
        EXPECT_TRUE(loadLayoutFile(file, &l, &error)) << error.toStdString();
        return l;
    }
    // Everything the preview of the designer prints, as pdftotext reads it.
    QString vorschauText(TfReportDesigner& w, const QString& png = {})
    {
        const QString pdf = dir + QStringLiteral("/vorschau.pdf");
        // A stale PDF from an earlier preview is removed, so text can only come from this preview.
        QFile::remove(pdf);
        // The hook ignores the proposed file name and always answers the fixed path, so the export
        // needs no file dialog.
        TfReportVorschau::setPdfFileHook([pdf](const QString&) { return pdf; });
        SetReportVorschauRunner([png](TfReportVorschau& v) {
            if (!png.isEmpty())
                wlqtest::savePng(&v, png);
            v.actPdf->trigger();
        });
        // The runner above runs while this preview is shown.
        w.actVorschau->trigger();
        // The runner is cleared right away, so a later preview in the same test does not export
        // unless vorschauText is called again.
        SetReportVorschauRunner({});
        return pdfText(pdf);
    }
    // Runs pdftotext with -layout, which keeps the page's columns so the order of names can be
    // compared. The output target "-" sends the text to standard output, which runProgram returns.
    static QString pdfText(const QString& pdf)
    {
        // Starts at -1, so an exit code that is never set also fails the expectation.
        int code = -1;
        const QString text = wlqtest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &code);
        EXPECT_EQ(code, 0) << text.toStdString();
        return text;
    }
    QString dir;
    std::unique_ptr<DruckDaten> daten;
    // Scripted answers for the program's dialogs. A test queues an answer with answer() before the
    // dialog comes, and afterwards reads shown() and last() for the instruction and icon that were
    // displayed.
    ScriptedDialogResponder dialogs;
};

} // namespace


namespace {

// ---- driving the canvas -------------------------------------------------------------------

void maus(QWidget* vp, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers mods = {})
{
    // The event is built with both viewport and global positions and sent synchronously to the
    // viewport. The canvas has handled it by the time the call returns.
    QMouseEvent ev(type, QPointF(pos), vp->mapToGlobal(QPointF(pos)), button, buttons, mods);
    QApplication::sendEvent(vp, &ev);
}

// Presses at `from`, moves to `to` in two steps and lets go there; `mitten` runs before the
// button is let go (to picture the drag).
void ziehen(QWidget* vp, const QPoint& from, const QPoint& to, const std::function<void()>& mitten = {})
{
    // The press carries LeftButton both as the button and in the held buttons. The moves carry
    // NoButton as the button with LeftButton held, as Qt reports a drag.
    maus(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Two move events, first at the midpoint and then at the target. The canvas thus sees an
    // intermediate position before the final one.
    maus(vp, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    maus(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    if (mitten)
        mitten();
    // The release leaves no buttons held and ends the gesture at the target.
    maus(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A press and a release at the same point with the given modifiers, with no move between them.
void klick(QWidget* vp, const QPoint& at, Qt::KeyboardModifiers mods = {})
{
    maus(vp, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    maus(vp, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

// Drags a field of the field list onto a band of the canvas, as the mouse would drop it.
void feldAblegen(TfReportDesigner& w, const QString& feld, const BandOrt& band, const QPointF& mm)
{
    // Walks the two-level field list, with pipelines on top and fields as their children, for the
    // child whose UserRole data equals the field name. If several match, the last one found is
    // used.
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < w.feldliste->topLevelItemCount(); ++i)
        for (int j = 0; j < w.feldliste->topLevelItem(i)->childCount(); ++j)
            if (w.feldliste->topLevelItem(i)->child(j)->data(0, Qt::UserRole).toString() == feld)
                item = w.feldliste->topLevelItem(i)->child(j);
    ASSERT_NE(item, nullptr) << feld.toStdString();
    const QModelIndex index = w.feldliste->indexFromItem(item);
    // The model's mimeData result is owned by the caller, and unique_ptr frees it after the drop.
    std::unique_ptr<QMimeData> mime(w.feldliste->model()->mimeData({index}));
    ASSERT_TRUE(mime);
    QWidget* vp = w.flaeche->viewport();
    // viewPunkt turns the band-local position in millimetres into the viewport pixel the drop is
    // sent to.
    const QPoint at = w.flaeche->viewPunkt(band, mm);
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &enter);
    // The canvas has to accept the enter and the move, as in a real drag, before the drop is sent.
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &drop);
}

// Resolves the element in the section the designer currently shows. Neither lookup result is
// checked before dereferencing.
const Element& element(TfReportDesigner& w, const ElementOrt& o)
{
    return *findElement(*findSection(w.dokument().layout(), w.section()), o);
}

// The element's centre in millimetres, used as a grab point for moving it.
QPointF mitte(const Element& e) { return QPointF(e.x + e.w / 2, e.y + e.h / 2); }

void sectionZeigen(TfReportDesigner& w, int tab)
{
    // Switches sections by clicking the centre of the tab, so the change goes through the tab bar
    // as a user's click would.
    QTest::mouseClick(w.abschnitte, Qt::LeftButton, {}, w.abschnitte->tabRect(tab).center());
}

} // namespace

TEST_F(ReportDesigner, AFieldFromTheListMovedResizedAndRestyledIsSavedAndPrinted)
{
    const QString file = vorlage(QStringLiteral("Liste.rLG"), kLDVorlage);
    TfReportDesigner w(laden(file), file, *daten);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Report-Designer - Liste.rLG"));
    wlqtest::savePng(&w, QStringLiteral("report-designer"));
    // The pupils' sub-report: its tab, then its detail band made taller by its bar.
    ASSERT_EQ(w.abschnitte->count(), 3);
    EXPECT_EQ(w.abschnitte->tabText(1), QStringLiteral("Schueler: LerngruppenSchueler"));
    sectionZeigen(w, 1);
    // The section path has one entry: the sub-report element inside the main report.
    ASSERT_EQ(w.section().size(), 1);
    const BandOrt detail{BandKind::Detail, -1};
    QWidget* vp = w.flaeche->viewport();
    // Pixels per millimetre at the current zoom. It converts the 7 mm bar drag into pixels.
    const double k = w.flaeche->pxPerMm();
    const QPoint bar = w.flaeche->bandLeiste(detail);
    ziehen(vp, bar, bar + QPoint(0, int(std::lround(7 * k))),
           [&] { wlqtest::savePng(&w, QStringLiteral("report-designer-bandhoehe")); });
    // The detail band started at 5.5 mm. Dragging its bar 7 mm down gives 12.5, a multiple of the
    // 2.5 mm grid.
    EXPECT_EQ(findSection(w.dokument().layout(), w.section())->detail.height, 12.5) << "5.5 + 7 on the 2.5 mm grid";

    // The field dropped from the list lands on the grid, marked.
    feldAblegen(w, QStringLiteral("LerngruppenSchueler.VornameNachname"), detail, QPointF(100.2, 6.1));
    const Band& band = findSection(w.dokument().layout(), w.section())->detail;
    // The drop appends the element, so the new one is the band's last.
    const ElementOrt neu{detail, int(band.elements.size()) - 1};
    ASSERT_EQ(element(w, neu).field, QStringLiteral("LerngruppenSchueler.VornameNachname"));
    EXPECT_EQ(element(w, neu).kind, ElementKind::Field);
    EXPECT_EQ(QRectF(element(w, neu).x, element(w, neu).y, element(w, neu).w, element(w, neu).h), QRectF(100, 5, 60, 5));
    EXPECT_EQ(w.flaeche->auswahl(), QList<ElementOrt>{neu});

    // Moved 10 mm right and 2.5 down by its middle, then its right edge 15 mm to the left.
    ziehen(vp, w.flaeche->viewPunkt(detail, mitte(element(w, neu))),
           w.flaeche->viewPunkt(detail, mitte(element(w, neu)) + QPointF(10, 2.5)));
    // Grabbing the middle and dragging by (10, 2.5) moves the element from (100, 5) to (110, 7.5)
    // without resizing it.
    EXPECT_EQ(QPointF(element(w, neu).x, element(w, neu).y), QPointF(110, 7.5));
    const Element vorher = element(w, neu);
    const QPointF rechts(vorher.x + vorher.w, vorher.y + vorher.h / 2);
    // The grab point is on the right edge at mid-height. Dragging it 15 mm left shrinks the width
    // from 60 to 45 while x stays at 110.
    ziehen(vp, w.flaeche->viewPunkt(detail, rechts), w.flaeche->viewPunkt(detail, rechts - QPointF(15, 0)));
    EXPECT_EQ(element(w, neu).x, 110);
    EXPECT_EQ(element(w, neu).w, 45);

    // Its font in the property list.
    auto* font = qobject_cast<QComboBox*>(w.eigenschaften->editor(QStringLiteral("font")));
    auto* size = qobject_cast<QDoubleSpinBox*>(w.eigenschaften->editor(QStringLiteral("size")));
    ASSERT_TRUE(font && size);
    EXPECT_EQ(w.eigenschaften->ueberschrift(), QStringLiteral("Datenfeld"));
    font->lineEdit()->setText(QStringLiteral("DejaVu Serif"));
    // setText does not emit editingFinished, so it is emitted by hand to commit the font as an
    // Enter would.
    emit font->lineEdit()->editingFinished();
    // A spin box's setValue emits valueChanged, and the new size reaches the element without an
    // extra signal.
    size->setValue(11);
    EXPECT_EQ(element(w, neu).font.family, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(element(w, neu).font.size, 11);
    wlqtest::savePng(&w, QStringLiteral("report-designer-feld"));

    // Undo takes back the size, then the font; redo brings both again, the editors follow.
    const Element gestylt = element(w, neu);
    // Undo steps go in reverse order of the edits: first the size back to 10, then the family back
    // to DejaVu Sans. The editors reload from the model after each step.
    w.actRueckgaengig->trigger();
    EXPECT_EQ(element(w, neu).font.size, 10);
    EXPECT_EQ(size->value(), 10);
    w.actRueckgaengig->trigger();
    EXPECT_EQ(element(w, neu).font.family, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font->currentText(), QStringLiteral("DejaVu Sans"));
    w.actWiederholen->trigger();
    w.actWiederholen->trigger();
    EXPECT_EQ(element(w, neu), gestylt);
    EXPECT_EQ(font->currentText(), QStringLiteral("DejaVu Serif"));
    // After redo the document counts as modified, shown by the trailing " *" in the title.
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" *")));

    w.actSpeichern->trigger();
    // Saving clears the modified flag and the asterisk, so close below finds nothing to ask.
    EXPECT_FALSE(w.dokument().isModified());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Report-Designer - Liste.rLG"));
    w.close();
    EXPECT_TRUE(dialogs.shown().isEmpty()) << "nothing to ask after saving";

    // Reopened, the field is where it was left and prints every pupil's name.
    const ReportLayout back = laden(file);
    // The path points to element 5 of the main detail band, which is the pupils' sub-report in
    // this template.
    const Section* sub = findSection(back, {ElementOrt{detail, 5}});
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->detail.elements.last(), gestylt);
    TfReportDesigner wieder(back, file, *daten);
    wieder.show();
    sectionZeigen(wieder, 1);
    // The selection is set after switching to tab 1, so the index refers to the sub-report's
    // detail band.
    wieder.flaeche->setAuswahl({neu});
    EXPECT_EQ(qobject_cast<QComboBox*>(wieder.eigenschaften->editor(QStringLiteral("font")))->currentText(),
              QStringLiteral("DejaVu Serif"));
    const QString text = vorschauText(wieder, QStringLiteral("report-designer-vorschau"));
    EXPECT_TRUE(text.contains(QStringLiteral("Eva Alt")) && text.contains(QStringLiteral("Ole Berg"))) << text.toStdString();
    wieder.close();
}

TEST_F(ReportDesigner, ASubReportAddedToTheDetailBandPrintsItsRows)
{
    // A layout built in memory with no file name, one 30 mm detail band and a single FachKrz
    // field.
    ReportLayout leer;
    leer.name = QStringLiteral("Neu");
    leer.main.pipeline = QStringLiteral("Lerngruppen");
    leer.main.detail.height = 30;
    Element fach = makeElement(ElementKind::Field);
    fach.field = QStringLiteral("Lerngruppen.FachKrz");
    leer.main.detail.elements << fach;
    TfReportDesigner w(leer, QString(), *daten);
    w.show();
    // With no file name the caption shows "(neu)".
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Report-Designer - (neu)"));
    const BandOrt detail{BandKind::Detail, -1};
    QWidget* vp = w.flaeche->viewport();

    // Without a sub-report the pupils are not printed at all.
    EXPECT_FALSE(vorschauText(w).contains(QStringLiteral("Alt, Eva")));

    w.actUnterbericht->trigger();
    // The tool is armed first; the click then places the sub-report at (0, 10) in the detail band.
    klick(vp, w.flaeche->viewPunkt(detail, QPointF(0, 10)));
    ASSERT_EQ(w.dokument().layout().main.detail.elements.size(), 2);
    const Element& sub = w.dokument().layout().main.detail.elements[1];
    EXPECT_EQ(sub.kind, ElementKind::SubReport);
    EXPECT_EQ(sub.sub->pipeline, QStringLiteral("LerngruppenSchueler")) << "the first pipeline that follows the detail's";
    // The new sub-report sits at (0, 10) with a width of 197.3 mm and a height of 10 mm.
    EXPECT_EQ(QRectF(sub.x, sub.y, sub.w, sub.h), QRectF(0, 10, 197.3, 10));
    // The tool switches back to selection after one placement, so a second click would not add
    // another sub-report.
    EXPECT_TRUE(w.actAuswaehlen->isChecked()) << "one element per click";
    // Its properties name its master link.
    EXPECT_EQ(w.eigenschaften->ueberschrift(), QStringLiteral("Unterbericht"));
    auto* pipeline = qobject_cast<QComboBox*>(w.eigenschaften->editor(QStringLiteral("pipeline")));
    ASSERT_TRUE(pipeline);
    EXPECT_EQ(pipeline->currentText(), QStringLiteral("LerngruppenSchueler"));
    // The combo box offers only the pipelines that follow Lerngruppen: three of them.
    EXPECT_EQ(pipeline->count(), 3) << "the pipelines that follow Lerngruppen";

    // A double click opens its section; a name dropped into its detail band prints per pupil.
    maus(vp, QEvent::MouseButtonDblClick, w.flaeche->viewPunkt(detail, QPointF(50, 15)), Qt::LeftButton, Qt::LeftButton);
    // Opening the sub-report makes its path the current section and selects its tab, index 1.
    ASSERT_EQ(w.section(), (SectionPfad{ElementOrt{detail, 1}}));
    EXPECT_EQ(w.abschnitte->currentIndex(), 1);
    feldAblegen(w, QStringLiteral("LerngruppenSchueler.NachnameVorname"), detail, QPointF(0, 0));
    // The name goes at x 0 and the grade at x 60 of the sub-report's detail band, so each pupil's
    // row carries both.
    feldAblegen(w, QStringLiteral("SchuelerLeistungen.NotenKrz"), detail, QPointF(60, 0));
    const QString text = vorschauText(w);
    const qsizetype eva = text.indexOf(QStringLiteral("Alt, Eva")), ole = text.indexOf(QStringLiteral("Berg, Ole"));
    // Eva has to appear before Ole: the rows print in pipeline order.
    EXPECT_TRUE(eva >= 0 && ole > eva) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2+"))) << text.toStdString();

    // Saved under a name: the mode's extension, and the caption follows.
    TfReportDesigner::setSpeichernUnterDialog([&](const QString& title, const QString& folder, const QString& filter) {
        EXPECT_EQ(title, QStringLiteral("Reportdatei speichern unter ..."));
        EXPECT_EQ(folder, WLQDat.ReportPath);
        EXPECT_EQ(filter, QStringLiteral("Lerngruppen-Reportdatei (*.rLG)"));
        return WLQDat.ReportPath + QStringLiteral("Schueler");
    });
    w.actSpeichern->trigger();
    // The mode's extension .rLG is appended to the chosen name.
    EXPECT_EQ(w.dokument().fileName(), WLQDat.ReportPath + QStringLiteral("Schueler.rLG"));
    // The saved file reads back equal to the layout in memory.
    EXPECT_EQ(laden(w.dokument().fileName()), w.dokument().layout());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Report-Designer - Schueler.rLG"));
}

// A first start on the small screen (no stored place): the window, its property panel and
// its status bar lie on the screen.
TEST_F(ReportDesigner, FirstOpeningFitsTheSmallScreen)
{
    ReportLayout leer;
    leer.name = QStringLiteral("Neu");
    leer.main.pipeline = QStringLiteral("Lerngruppen");
    // The owner window sits near the screen's top-left. The designer opens as its child and has no
    // stored place.
    QWidget owner;
    owner.setGeometry(200, 150, 600, 400);
    owner.show();
    TfReportDesigner w(leer, QString(), *daten, &owner);
    w.show();
    QApplication::processEvents();
    const QRect frei = owner.screen()->availableGeometry();
    // Asserts the expected test screen: the frame check below is made for a 1024 × 768 available
    // area.
    ASSERT_EQ(frei.size(), QSize(1024, 768));
    // The whole frame, title bar included, has to lie inside the available geometry.
    EXPECT_TRUE(frei.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
                                                  << w.width() << "x" << w.height();
    wlqtest::savePng(&w, QStringLiteral("reportdesigner_1024"));
}

TEST_F(ReportDesigner, ClosingWithChangesAsksAndCancelKeepsTheWindowOpen)
{
    struct Case {
        int answer;
        bool closed;
        bool saved;
    };
    // Three answers to the save prompt. Cancel keeps the window open and the file unchanged. No
    // closes without saving. Yes closes and writes the file.
    for (const Case c : {Case{mrCancel, false, false}, Case{mrNo, true, false}, Case{mrYes, true, true}}) {
        SCOPED_TRACE(c.answer);
        // Each case works on a fresh copy, so a save made by the Yes case cannot affect the
        // comparison of another.
        const QString file = vorlage(QStringLiteral("Liste.rLG"), kLDVorlage);
        const ReportLayout original = laden(file);
        TfReportDesigner w(original, file, *daten);
        w.show();
        w.flaeche->setAuswahl({ElementOrt{BandOrt{BandKind::PageHeader, -1}, 0}});
        w.flaeche->setFocus();
        // One Right key moves the selected element by a grid step and marks the document modified.
        QTest::keyClick(w.flaeche, Qt::Key_Right);
        ASSERT_TRUE(w.dokument().isModified());
        // The answer is queued before close, because the prompt comes during close.
        dialogs.answer(c.answer);
        const bool closed = w.close();
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().instruction,
                  QStringLiteral("Die Reportdatei „Liste.rLG“ wurde geändert. Sollen die Änderungen gespeichert werden?"));
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(w.isVisible(), !c.closed);
        // The file on disk equals the original exactly when nothing was saved.
        EXPECT_EQ(laden(file) == original, !c.saved);
        if (!c.closed) {
            // Still there with its changes: undone, it closes without asking.
            EXPECT_TRUE(w.dokument().isModified());
            // Undoing the single move returns the document to unmodified. The second close then
            // shows no further dialog.
            w.actRueckgaengig->trigger();
            EXPECT_TRUE(w.close());
            EXPECT_EQ(dialogs.shown().size(), 1);
        }
        // The recorded dialogs are cleared, so the next case counts from zero.
        dialogs.clearShown();
    }
}

TEST_F(ReportDesigner, KeysMoveResizeAndDeleteAndARefusedValueShowsTheStoredOne)
{
    // Delete is a shortcut of the canvas: the window must be the active one.
    const std::unique_ptr<TfReportDesigner> fenster = aktiverDesigner();
    TfReportDesigner& w = *fenster;
    ASSERT_TRUE(w.isActiveWindow());
    const ElementOrt titel{BandOrt{BandKind::PageHeader, -1}, 0};
    const Element start = element(w, titel);
    w.flaeche->setAuswahl({titel});
    w.flaeche->setFocus();
    // Each key press, with the element's expected offset and size change measured from its start.
    struct Key {
        int key;
        Qt::KeyboardModifiers mods;
        QRectF expected; // relative to the start
    };
    // On the 2.5 mm grid, plain arrows move by 2.5 mm and Ctrl+arrow moves by 0.1 mm (2.5 − 0.1 =
    // 2.4). Shift+arrow changes the width or height by 2.5 mm. The second Up after reaching y 0
    // leaves everything unchanged.
    const QList<Key> keys = {
        {Qt::Key_Right, {}, {2.5, 0, 0, 0}},
        {Qt::Key_Down, {}, {2.5, 2.5, 0, 0}},
        {Qt::Key_Left, Qt::ControlModifier, {2.4, 2.5, 0, 0}},
        {Qt::Key_Right, Qt::ShiftModifier, {2.4, 2.5, 2.5, 0}},
        {Qt::Key_Up, Qt::ShiftModifier, {2.4, 2.5, 2.5, -2.5}},
        {Qt::Key_Up, {}, {2.4, 0, 2.5, -2.5}},
        {Qt::Key_Up, {}, {2.4, 0, 2.5, -2.5}}, // the band's top stops it
    };
    for (const Key& k : keys) {
        QTest::keyClick(w.flaeche, Qt::Key(k.key), k.mods);
        const Element& e = element(w, titel);
        // The comparison allows a tolerance because 2.5 − 0.1 is not exactly 2.4 in floating
        // point.
        EXPECT_NEAR(e.x - start.x, k.expected.x(), 1e-9) << k.key;
        EXPECT_NEAR(e.y - start.y, k.expected.y(), 1e-9) << k.key;
        EXPECT_NEAR(e.w - start.w, k.expected.width(), 1e-9) << k.key;
        EXPECT_NEAR(e.h - start.h, k.expected.height(), 1e-9) << k.key;
    }
    // A colour the file cannot hold: the reason, and model and editor keep the stored value.
    auto* farbe = qobject_cast<QLineEdit*>(w.eigenschaften->editor(QStringLiteral("color")));
    ASSERT_TRUE(farbe);
    const Element vorher = element(w, titel);
    // Queues the acknowledgement for the message that the invalid value will bring up.
    dialogs.answer(mrOK);
    farbe->setText(QStringLiteral("rot"));
    emit farbe->editingFinished();
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Ungültiger Wert „rot“ für „Farbe“."));
    EXPECT_EQ(element(w, titel), vorher);
    // After the refusal, the editor shows the stored colour again, #000000, not the rejected text.
    EXPECT_EQ(farbe->text(), QStringLiteral("#000000"));
    farbe->setText(QStringLiteral("#AA0000"));
    emit farbe->editingFinished();
    // The colour is stored in lower case: #AA0000 becomes #aa0000.
    EXPECT_EQ(element(w, titel).color, QStringLiteral("#aa0000"));

    // Delete removes the marked elements; undo brings them back.
    const qsizetype count = w.dokument().layout().main.pageHeader.elements.size();
    QTest::keyClick(w.flaeche, Qt::Key_Delete);
    EXPECT_EQ(w.dokument().layout().main.pageHeader.elements.size(), count - 1);
    // Deleting also clears the selection.
    EXPECT_TRUE(w.flaeche->auswahl().isEmpty());
    w.actRueckgaengig->trigger();
    EXPECT_EQ(w.dokument().layout().main.pageHeader.elements.size(), count);
    // Undo restores the element together with the colour it had when deleted.
    EXPECT_EQ(element(w, titel).color, QStringLiteral("#aa0000"));
    // A frame drawn around the page header's right part marks the elements inside it.
    QWidget* vp = w.flaeche->viewport();
    const BandOrt kopf{BandKind::PageHeader, -1};
    // The frame runs from (107.5, 0.5) to (196, 9) in the page header. Each element that lies
    // inside it is marked.
    ziehen(vp, w.flaeche->viewPunkt(kopf, QPointF(107.5, 0.5)), w.flaeche->viewPunkt(kopf, QPointF(196, 9)));
    EXPECT_EQ(w.flaeche->auswahl().size(), 6) << "the three captions and their fields";
    EXPECT_EQ(w.eigenschaften->ueberschrift(), QStringLiteral("6 Elemente"));
    // Left alignment sets every marked element's x to that of the first element in the selection.
    w.ausrichten[int(Ausrichtung::Links)]->trigger();
    for (const ElementOrt& o : w.flaeche->auswahl())
        EXPECT_EQ(element(w, o).x, element(w, w.flaeche->auswahl().first()).x);
    // The move, colour and alignment left changes, so the close prompt is answered with No.
    dialogs.answer(mrNo);
    w.close();
}

// "Höhe (mm)" of the detail band typed below its elements: the band keeps their room and
// says so; the preview still prints the last row and the grade distribution. A typed width
// past the page stops at the page body.
TEST_F(ReportDesigner, ATypedBandHeightKeepsTheElementsAndTheirPrintout)
{
    const QString file = vorlage(QStringLiteral("Liste.rLG"), kLDVorlage);
    TfReportDesigner w(laden(file), file, *daten);
    w.show();
    const BandOrt detail{BandKind::Detail, -1};
    // The lowest element's bottom in the detail band, read before the edit. This is the height the
    // band is expected to keep.
    const double unten = contentBottom(w.dokument().layout().main.detail);
    // Marking the band makes the property list show the band's editors, including "height".
    w.flaeche->setMarkiertesBand(detail);
    auto* hoehe = qobject_cast<QDoubleSpinBox*>(w.eigenschaften->editor(QStringLiteral("height")));
    ASSERT_TRUE(hoehe);
    dialogs.answer(mrOK);
    // The value 20 lies below the elements' bottom. The band keeps the bottom instead and shows an
    // information message whose number uses a decimal comma.
    hoehe->setValue(20);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction,
              QStringLiteral("Die Höhe (mm) des Bandes „Detail“ ist auf %1 mm gesetzt: so tief reicht sein unterstes "
                             "Element.")
                  .arg(QString::number(unten, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))));
    EXPECT_EQ(dialogs.last().icon, tiInformation);
    EXPECT_EQ(w.dokument().layout().main.detail.height, unten);
    // The editor is refreshed to the kept height, not left at the typed 20.
    EXPECT_EQ(hoehe->value(), unten) << "the editor shows the height kept";

    const QString text = vorschauText(w, QStringLiteral("designer_band_20mm_vorschau"));
    // Page 1 of the same PDF is also rendered to a PNG, and the result must not be empty.
    EXPECT_FALSE(wlqtest::pdfPagePng(dir + QStringLiteral("/vorschau.pdf"), 1, QStringLiteral("designer_band_20mm_seite1"))
                     .isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Notenverteilung"))) << text.toStdString();
    for (const tLeistung& l : WLQDat.lstLeistungen)
        EXPECT_TRUE(text.contains(l.NachVorName)) << l.NachVorName.toStdString();

    // A width of 1000 mm typed for the page header's first element ends at the page body.
    const ElementOrt titel{BandOrt{BandKind::PageHeader, -1}, 0};
    w.flaeche->setAuswahl({titel});
    auto* breite = qobject_cast<QDoubleSpinBox*>(w.eigenschaften->editor(QStringLiteral("w")));
    ASSERT_TRUE(breite);
    breite->setValue(1000);
    const Element& e = element(w, titel);
    // A width of 1000 mm is clipped so the element's right edge meets the page body's width,
    // within half a hundredth of a millimetre.
    EXPECT_NEAR(e.x + e.w, w.dokument().layout().page.bodyWidth(), 0.005);
    dialogs.answer(mrNo);
    w.close();
}

namespace {

// The program's own dialogs, shown modally and closed with Enter: their nested loop and the
// focus they take from the window below act on it as they do for the teacher.
class EchteDialoge : public DialogService {
public:
    // Installs itself as the dialog service and remembers the one in place. The destructor puts
    // that one back, so this service lasts only for its own scope.
    EchteDialoge() : vorher_(installDialogService(this)) {}
    ~EchteDialoge() override { installDialogService(vorher_); }
    int execute(const TaskDialog& dialog) override
    {
        // Records each instruction, so the caller can count how many dialogs a single key press
        // brought up.
        anweisungen << dialog.instruction;
        // Schedules a Return for whatever modal widget is active 100 ms from now. The real
        // dialog's nested event loop, started on the next line, delivers that timer. If no modal
        // widget is active at that moment, no key is sent.
        QTimer::singleShot(100, [] {
            if (QWidget* m = QApplication::activeModalWidget())
                QTest::keyClick(m, Qt::Key_Return);
        });
        return echt_.execute(dialog);
    }
    QStringList anweisungen;

private:
    WidgetDialogService echt_;
    DialogService* vorher_;
};

} // namespace

// The length fields show lengths with a decimal comma and take them typed with a comma or
// a point; one Return in "Höhe (mm)" below the band's elements gives one note.
TEST_F(ReportDesigner, LengthFieldsShowTheCommaAndOneReturnGivesOneNote)
{
    // The active window is needed here so the spin boxes take focus and typed keys.
    const std::unique_ptr<TfReportDesigner> fenster = aktiverDesigner();
    TfReportDesigner& w = *fenster;
    ASSERT_TRUE(w.isActiveWindow());
    const ElementOrt titel{BandOrt{BandKind::PageHeader, -1}, 0};
    w.flaeche->setAuswahl({titel});
    // The text a length editor is expected to show: two decimals with a comma, so 12.5 appears as
    // 12,5.
    const auto komma = [](double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); };
    for (const char* key : {"x", "y", "w", "h", "padding"}) {
        auto* sb = qobject_cast<QDoubleSpinBox*>(w.eigenschaften->editor(QString::fromLatin1(key)));
        ASSERT_TRUE(sb) << key;
        EXPECT_EQ(sb->text(), komma(attribute(element(w, titel), QString::fromLatin1(key)).toDouble())) << key;
    }
    auto* breite = qobject_cast<QDoubleSpinBox*>(w.eigenschaften->editor(QStringLiteral("w")));
    // The width is typed once with a decimal comma and once with a decimal point. Both are
    // accepted and both then display with a comma.
    const std::pair<const char*, double> eingaben[] = {{"12,5", 12.5}, {"13.25", 13.25}};
    for (const auto& [getippt, wert] : eingaben) {
        SCOPED_TRACE(getippt);
        breite->setFocus();
        breite->selectAll();
        QTest::keyClicks(breite, QString::fromLatin1(getippt));
        QTest::keyClick(breite, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(element(w, titel).w, wert);
        EXPECT_EQ(breite->text(), komma(wert));
    }
    wlqtest::savePng(&w, QStringLiteral("designer_laengen_komma"));

    const BandOrt detail{BandKind::Detail, -1};
    const double unten = contentBottom(w.dokument().layout().main.detail);
    w.flaeche->setMarkiertesBand(detail);
    auto* hoehe = qobject_cast<QDoubleSpinBox*>(w.eigenschaften->editor(QStringLiteral("height")));
    ASSERT_TRUE(hoehe);
    EXPECT_EQ(hoehe->text(), komma(w.dokument().layout().main.detail.height));
    hoehe->setFocus();
    hoehe->selectAll();
    // Typing "2" replaces the selected height, a value below the band's lowest element.
    QTest::keyClicks(hoehe, QStringLiteral("2"));
    {
        EchteDialoge echte;
        // Return commits the edit. The real dialog that follows takes focus from the spin box, and
        // the count below checks that this focus change adds no second note.
        QTest::keyClick(hoehe, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(echte.anweisungen.size(), 1) << echte.anweisungen.join(QStringLiteral(" | ")).toStdString();
    }
    // The band keeps its elements' bottom in place of the typed 2 mm.
    EXPECT_EQ(w.dokument().layout().main.detail.height, unten);
    EXPECT_EQ(hoehe->text(), komma(unten));
    // The real-dialog block has ended and the earlier service is back, so dialogs answers this
    // closing prompt.
    dialogs.answer(mrNo);
    w.close();
}

TEST_F(ReportDesigner, BothTemplatesSavedByTheDesignerReadAndPrintAsBefore)
{
    // The preview prints the time: a minute passing between the two previews is no change.
    Clock::setFixed(QDateTime(QDate(2025, 11, 14), QTime(9, 30)));
    // A pupil for the class-lead pipelines. The class-lead preview has to contain "Cem, Ali".
    TKSchueler s;
    s.Klasse = QStringLiteral("7a");
    s.NachVorName = QStringLiteral("Cem, Ali");
    s.Vorname = QStringLiteral("Ali");
    s.Nachname = QStringLiteral("Cem");
    s.SumFehlstd = 6;
    s.ZB = QStringLiteral("Versetzt.");
    for (const auto& [vorlageName, modus] : {std::pair{kLDVorlage, dmLeistungsdaten}, std::pair{kKLVorlage, dmKlassenLeitung}}) {
        SCOPED_TRACE(vorlageName.toStdString());
        // The pupil dictionary is cleared and refilled before each PipeLineSetup, so the entry is
        // not added twice on the second pass.
        daten->dicKLSchuelerLeistung.Clear();
        daten->dicKLSchuelerLeistung.Add(1, s);
        daten->PipeLineSetup(modus);
        // The copy is named with the mode's extension, ReportEndung(modus).
        const QString file = vorlage(QStringLiteral("Alt") + ReportEndung(modus), vorlageName);
        const ReportLayout original = laden(file);
        TfReportDesigner w(original, file, *daten);
        w.show();
        const QString vorher = vorschauText(w);
        TfReportDesigner::setSpeichernUnterDialog(
            [&](const QString&, const QString&, const QString&) { return WLQDat.ReportPath + QStringLiteral("Kopie.txt"); });
        w.actSpeichernUnter->trigger();
        const QString kopie = WLQDat.ReportPath + QStringLiteral("Kopie") + ReportEndung(modus);
        ASSERT_EQ(w.dokument().fileName(), kopie);
        w.close();
        const ReportLayout back = laden(kopie);
        // The file written by the designer reads back equal to the template it was opened from.
        EXPECT_EQ(back, original);
        TfReportDesigner wieder(back, kopie, *daten);
        wieder.show();
        // The reopened copy prints the same text as the first preview, and the fixed clock keeps
        // the printed time the same.
        EXPECT_EQ(vorschauText(wieder), vorher);
        EXPECT_TRUE(vorher.contains(modus == dmLeistungsdaten ? QStringLiteral("Alt, Eva") : QStringLiteral("Cem, Ali")))
            << vorher.toStdString();
        wieder.close();
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(ReportDesigner, TheExplorerOpensItOnThePagesFileAndTakesTheNameItWasSavedUnder)
{
    const QString file = vorlage(QStringLiteral("Liste.rLG"), kLDVorlage);
    // The explorer opens the designer on the file named in LDReportDateiFN.
    WLQDat.LDReportDateiFN = file;
    bool geoeffnet = false;
    // Runs while the designer is shown. It checks the file and field list it got, then saves under
    // a new name.
    SetReportDesignerRunner([&](TfReportDesigner& d) {
        geoeffnet = true;
        EXPECT_EQ(d.dokument().fileName(), file);
        EXPECT_EQ(d.dokument().layout(), laden(file));
        // The fields offered are those of the learning-group pipelines.
        EXPECT_EQ(d.feldliste->topLevelItem(0)->text(0), QStringLiteral("Lerngruppen"));
        TfReportDesigner::setSpeichernUnterDialog(
            [&](const QString&, const QString&, const QString&) { return WLQDat.ReportPath + QStringLiteral("Neu.rlg"); });
        d.actSpeichernUnter->trigger();
    });
    SetExplorerDruckRunner([&](TfWLQExplorerDruck& x) {
        ASSERT_TRUE(x.Action_ShowDesigner->isEnabled());
        x.Action_ShowDesigner->trigger();
        EXPECT_TRUE(geoeffnet);
        // The explorer takes over the name the designer saved under.
        EXPECT_EQ(x.afneLDReportDatei->text(), WLQDat.ReportPath + QStringLiteral("Neu.rLG"));
        // A damaged file is reported, a value named by the caption the property list shows
        // for it, and the designer stays shut.
        struct Kaputt {
            const char* name;
            QByteArray text;
            const char* meldung;
        } kaputte[] = {
            {"Kaputt.rLG", "WLQ-Report 1\nreport\n  band kind=nirgends height=1\n",
             "Reportdatei 'Kaputt.rLG' kann nicht gelesen werden: Zeile 3: ungültiger Wert „nirgends“ für „kind“."},
            {"Breit.rLG", "WLQ-Report 1\nreport\n  band kind=detail height=10\n    text x=1 w=2000\n  end\nend\n",
             "Reportdatei 'Breit.rLG' kann nicht gelesen werden: Zeile 4: ungültiger Wert „2000“ für „Breite (mm)“."},
        };
        for (const Kaputt& k : kaputte) {
            geoeffnet = false;
            dialogs.clearShown();
            const QString kaputt = WLQDat.ReportPath + QString::fromLatin1(k.name);
            QFile f(kaputt);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(k.text);
            f.close();
            // The damaged file is set in the explorer's field before the designer is asked to open
            // it.
            x.afneLDReportDatei->setText(kaputt);
            dialogs.answer(mrOK);
            x.Action_ShowDesigner->trigger();
            // No designer is opened for a damaged file; only the single message is shown.
            EXPECT_FALSE(geoeffnet);
            ASSERT_EQ(dialogs.shown().size(), 1);
            EXPECT_EQ(dialogs.last().instruction, QString::fromUtf8(k.meldung));
        }
    });
    // Shows the explorer, which runs the explorer runner above.
    ShowExplorerDruck(false);
    // The stored file name is the last one set in the field, Breit.rLG, even though that file
    // could not be opened.
    EXPECT_EQ(WLQDat.LDReportDateiFN, WLQDat.ReportPath + QStringLiteral("Breit.rLG"));
}

TEST_F(ReportDesigner, ItsSettingsFileKeepsGridZoomAndPlace)
{
    const QString ini = WLQDat.IniPath + QStringLiteral("WLQ_RB.INI");
    // The designer's settings file is WLQ_RB.INI in the ini folder.
    EXPECT_EQ(DesignerEinstellungenDatei(), ini);
    const QString file = vorlage(QStringLiteral("Liste.rLG"), kLDVorlage);
    {
        TfReportDesigner w(laden(file), file, *daten);
        w.show();
        // Defaults of a first start: zoom 100 % and a 2.5 mm grid.
        EXPECT_EQ(w.flaeche->zoom(), 100);
        EXPECT_EQ(w.flaeche->raster(), 2.5);
        w.zoomBox->setCurrentIndex(w.zoomBox->findData(150));
        // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's
        // choice would.
        emit w.zoomBox->activated(w.zoomBox->currentIndex());
        w.rasterBox->setCurrentIndex(w.rasterBox->findData(5.0));
        emit w.rasterBox->activated(w.rasterBox->currentIndex());
        // Hiding the grid only changes its display. Snapping to the grid stays on, as the check of
        // amRasterAusrichten below shows.
        w.actRaster->setChecked(false);
        w.resize(900, 640);
        w.teiler->setSizes({200, 500, 200});
        w.close();
    }
    // The settings are read straight from the file, independent of any open window.
    const DesignerEinstellungen e = LeseDesignerEinstellungen(ini);
    EXPECT_EQ(e.zoom, 150);
    EXPECT_EQ(e.raster, 5.0);
    EXPECT_FALSE(e.rasterAnzeigen);
    EXPECT_TRUE(e.amRasterAusrichten);
    EXPECT_EQ(e.fenster.W, 900);
    EXPECT_EQ(e.fenster.H, 640);
    EXPECT_EQ(e.fenster.Aufteilung[1], 200);

    // A new window on the same file starts with the stored zoom, grid, window size and splitter
    // sizes.
    TfReportDesigner w(laden(file), file, *daten);
    w.show();
    EXPECT_EQ(w.flaeche->zoom(), 150);
    EXPECT_EQ(w.zoomBox->currentText(), QStringLiteral("150 %"));
    EXPECT_EQ(w.flaeche->raster(), 5.0);
    EXPECT_FALSE(w.actRaster->isChecked());
    EXPECT_EQ(w.size(), QSize(900, 640));
    EXPECT_EQ(w.teiler->sizes().value(0), 200);
    w.close();
}
