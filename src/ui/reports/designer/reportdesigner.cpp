/*
 * Builds and runs the report designer window around a DesignDokument: menus, tool bars, the field
 * list, section tabs, the canvas (DesignFlaeche) and the property editor. Every command, whether
 * from an action, the canvas or the property editor, makes one document call, passes the returned
 * error text to fehler and then calls nachAenderung. nachAenderung refreshes the canvas, the tabs,
 * the band toggles, undo/redo and the title from the document. The canvas owns the shown section
 * and the selection, and the dialog reads both from it. Grid, zoom, splitter and window settings
 * are read in the constructor and written once on close. ShowReportDesigner runs the window either
 * modally or through a runner that can be swapped in, and a save-as dialog can be swapped in the
 * same way.
 */
#include "ui/reports/designer/reportdesigner.h"

#include "core/log/actionlog.h"
#include "core/report/druckauswahl.h"
#include "core/report/druckdaten.h"
#include "core/report/engine.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/reports/designer/designeigenschaften.h"
#include "ui/reports/designer/designflaeche.h"
#include "ui/reports/reportvorschau.h"
#include "widgets/formstate.h"
#include "widgets/styling.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace wlq {

using namespace report;

namespace {

const QString kTitel = QStringLiteral("Report-Designer");

// Holds the save-as dialog set with setSpeichernUnterDialog for every later designer; while it is
// empty (tests false), SpeichernUnter builds its own QFileDialog.
TfReportDesigner::DateiDialog& speichernUnterDialog()
{
    static TfReportDesigner::DateiDialog d;
    return d;
}
// When a runner is set, ShowReportDesigner shows the window without exec and hands it to the
// runner instead.
ReportDesignerRunner& designerRunner()
{
    static ReportDesignerRunner r;
    return r;
}

// kRefRolle holds "Pipeline.Field" on field rows only; pipeline rows leave it empty, and every
// caller uses that empty value to tell the two apart. kTypRolle holds the field's FieldType as an
// int.
constexpr int kRefRolle = Qt::UserRole;
constexpr int kTypRolle = Qt::UserRole + 1;

// Text for the type column; a value outside the switch gets an empty string.
QString typText(FieldType t)
{
    switch (t) {
    case FieldType::String: return QStringLiteral("Text");
    case FieldType::Integer: return QStringLiteral("Zahl");
    case FieldType::Double: return QStringLiteral("Dezimalzahl");
    case FieldType::Boolean: return QStringLiteral("Ja/Nein");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Date: return QStringLiteral("Datum");
    }
    return {};
}

// The field list: pipelines with their fields; a field is dragged as "Pipeline.Field".
class Feldliste : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Offers only the canvas's field type, so drops elsewhere in the window are not accepted.
    QStringList mimeTypes() const override { return {DesignFlaeche::feldMimeTyp()}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // Only the first dragged row counts. A pipeline row has no reference, and returning
        // nullptr starts no drag at all.
        if (items.isEmpty() || items.first()->data(0, kRefRolle).toString().isEmpty())
            return nullptr;
        auto* m = new QMimeData;
        m->setData(DesignFlaeche::feldMimeTyp(), items.first()->data(0, kRefRolle).toString().toUtf8());
        // The same reference is also set as plain text, for targets that take text only.
        m->setText(items.first()->data(0, kRefRolle).toString());
        return m;
    }
};

// dmLeistungsdaten gets the *.rLG filter and every other print mode gets *.rKL.
QString dateiFilter(tDruckModus modus)
{
    return modus == dmLeistungsdaten ? QStringLiteral("Lerngruppen-Reportdatei (*.rLG)")
                                     : QStringLiteral("Klassenleitung-Reportdatei (*.rKL)");
}

} // namespace

void TfReportDesigner::setSpeichernUnterDialog(DateiDialog dialog) { speichernUnterDialog() = std::move(dialog); }
void SetReportDesignerRunner(ReportDesignerRunner runner) { designerRunner() = std::move(runner); }

// The document is built from the layout, the file name and the pipeline descriptions of the print
// data. Settings are read before bauen, because bauen sets check marks and combo boxes from them.
// Grid and zoom go to the canvas before it gets the document. The closing nachAenderung fills the
// tabs and enables the actions for the first time.
TfReportDesigner::TfReportDesigner(ReportLayout layout, const QString& fileName, DruckDaten& daten, QWidget* parent)
    : QDialog(parent), daten_(daten), doc_(std::move(layout), fileName, pipelineInfos(daten.pipelines()))
{
    setObjectName(QStringLiteral("TfReportDesigner"));
    setSizeGripEnabled(true);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    einstellungen_ = LeseDesignerEinstellungen(DesignerEinstellungenDatei());
    bauen();
    feldlisteFuellen();
    flaeche->setRaster(einstellungen_.raster, einstellungen_.rasterAnzeigen, einstellungen_.amRasterAusrichten);
    flaeche->setZoom(einstellungen_.zoom);
    flaeche->setDokument(&doc_);
    resize(1300, 800);
    StyleForm(this, false);
    nachAenderung();
}

TfReportDesigner::~TfReportDesigner() = default;

// The canvas owns the path of the shown section, so tabs and sub-report double-clicks both change
// it there.
const SectionPfad& TfReportDesigner::section() const { return flaeche->section(); }

// Creates all actions, menus, tool bars and panes, then wires the signals. It finishes by
// selecting the stored zoom and grid in their boxes.
void TfReportDesigner::bauen()
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // The tooltip adds the key in the platform's text, for example "Reportdatei speichern
    // (Ctrl+S)", while the status tip stays the plain hint for the status bar. Adding the action
    // to the dialog makes a WindowShortcut work wherever the focus is in the window.
    const auto action = [&](const QString& text, const QString& hint, const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        const QString tip = key.isEmpty() ? hint : hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
        a->setToolTip(tip);
        a->setStatusTip(hint);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        return a;
    };
    actSpeichern = action(QStringLiteral("Speichern"), QStringLiteral("Reportdatei speichern"), QKeySequence(Qt::CTRL | Qt::Key_S));
    actSpeichernUnter = action(QStringLiteral("Speichern unter …"), QStringLiteral("Reportdatei unter einem anderen Namen speichern"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    actVorschau = action(QStringLiteral("Vorschau"), QStringLiteral("Den Report mit den aktuellen Daten in der Vorschau zeigen"),
                         QKeySequence(Qt::CTRL | Qt::Key_P));
    actSchliessen = action(QStringLiteral("Schließen"), QStringLiteral("Report-Designer schließen"));
    actRueckgaengig = action(QStringLiteral("Rückgängig"), QStringLiteral("Letzte Änderung zurücknehmen"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    actWiederholen = action(QStringLiteral("Wiederholen"), QStringLiteral("Zurückgenommene Änderung wiederholen"), QKeySequence(Qt::CTRL | Qt::Key_Y));
    // Editing keys belong to the canvas, so they do not take keys from the property editors.
    const auto flaechenAction = [&](const QString& text, const QString& hint, const QKeySequence& key) {
        QAction* a = action(text, hint, key);
        // Undoes the addAction done in action; the canvas gets these actions later in bauen, so
        // their keys only fire while the canvas or its children have focus.
        removeAction(a);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        return a;
    };
    actAusschneiden = flaechenAction(QStringLiteral("Ausschneiden"), QStringLiteral("Markierte Elemente ausschneiden"), QKeySequence(Qt::CTRL | Qt::Key_X));
    actKopieren = flaechenAction(QStringLiteral("Kopieren"), QStringLiteral("Markierte Elemente kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C));
    actEinfuegen = flaechenAction(QStringLiteral("Einfügen"), QStringLiteral("Kopierte Elemente in das markierte Band einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V));
    actLoeschen = flaechenAction(QStringLiteral("Löschen"), QStringLiteral("Markierte Elemente löschen"), QKeySequence(Qt::Key_Delete));
    actAlles = flaechenAction(QStringLiteral("Alles markieren"), QStringLiteral("Alle Elemente des Abschnitts markieren"), QKeySequence(Qt::CTRL | Qt::Key_A));

    // The group is exclusive, so exactly one tool is checked at a time.
    werkzeugGruppe = new QActionGroup(this);
    const auto werkzeug = [&](const QString& text, const QString& hint) {
        QAction* a = action(text, hint);
        a->setCheckable(true);
        werkzeugGruppe->addAction(a);
        return a;
    };
    actAuswaehlen = werkzeug(QStringLiteral("Auswählen"), QStringLiteral("Elemente markieren, verschieben und in der Größe ändern"));
    actText = werkzeug(QStringLiteral("Text"), QStringLiteral("Einen festen Text einfügen: in ein Band klicken"));
    actFeld = werkzeug(QStringLiteral("Datenfeld"), QStringLiteral("Ein Datenfeld einfügen (das in der Feldliste markierte): in ein Band klicken"));
    actMemo = werkzeug(QStringLiteral("Memofeld"), QStringLiteral("Ein mehrzeiliges Datenfeld einfügen: in ein Band klicken"));
    actCheck = werkzeug(QStringLiteral("Kontrollkästchen"), QStringLiteral("Ein Kästchen für ein Ja/Nein-Feld einfügen: in ein Band klicken"));
    actLinie = werkzeug(QStringLiteral("Linie"), QStringLiteral("Eine Linie einfügen: in ein Band klicken"));
    actRechteck = werkzeug(QStringLiteral("Rechteck"), QStringLiteral("Ein Rechteck einfügen: in ein Band klicken"));
    actBild = werkzeug(QStringLiteral("Bild"), QStringLiteral("Ein Bild einfügen: in ein Band klicken"));
    actSystem = werkzeug(QStringLiteral("Systemwert"), QStringLiteral("Seitenzahl, Datum oder Uhrzeit einfügen: in ein Band klicken"));
    actUnterbericht = werkzeug(QStringLiteral("Unterbericht"), QStringLiteral("Einen Unterbericht auf einer Detail-Pipeline einfügen: in ein Band klicken"));
    // Starts on the select tool, which matches the canvas starting outside insert mode.
    actAuswaehlen->setChecked(true);

    // Each entry's index becomes Ausrichtung(i), so this order must follow the enum's order;
    // reordering the list swaps what the actions do.
    const QList<std::pair<QString, QString>> richtungen = {
        {QStringLiteral("Links ausrichten"), QStringLiteral("Am linken Rand des ersten markierten Elements ausrichten")},
        {QStringLiteral("Rechts ausrichten"), QStringLiteral("Am rechten Rand des ersten markierten Elements ausrichten")},
        {QStringLiteral("Oben ausrichten"), QStringLiteral("Am oberen Rand des ersten markierten Elements ausrichten")},
        {QStringLiteral("Unten ausrichten"), QStringLiteral("Am unteren Rand des ersten markierten Elements ausrichten")},
        {QStringLiteral("Waagerecht zentrieren"), QStringLiteral("Auf die waagerechte Mitte des ersten markierten Elements ausrichten")},
        {QStringLiteral("Senkrecht zentrieren"), QStringLiteral("Auf die senkrechte Mitte des ersten markierten Elements ausrichten")},
        {QStringLiteral("Gleiche Breite"), QStringLiteral("Die Breite des ersten markierten Elements übernehmen")},
        {QStringLiteral("Gleiche Höhe"), QStringLiteral("Die Höhe des ersten markierten Elements übernehmen")},
    };
    for (int i = 0; i < richtungen.size(); ++i) {
        QAction* a = action(richtungen[i].first, richtungen[i].second);
        // i is captured by value so each action keeps its own alignment after the loop.
        connect(a, &QAction::triggered, this, [this, i] {
            fehler(doc_.align(section(), flaeche->auswahl(), Ausrichtung(i)));
            nachAenderung();
        });
        ausrichten << a;
    }
    actVordergrund = action(QStringLiteral("In den Vordergrund"), QStringLiteral("Markierte Elemente zuletzt zeichnen"));
    actHintergrund = action(QStringLiteral("In den Hintergrund"), QStringLiteral("Markierte Elemente zuerst zeichnen"));
    actTitel = action(QStringLiteral("Titel"), QStringLiteral("Band am Anfang des Abschnitts"));
    actSeitenkopf = action(QStringLiteral("Seitenkopf"), QStringLiteral("Band oben auf jeder Seite"));
    actZusammenfassung = action(QStringLiteral("Zusammenfassung"), QStringLiteral("Band am Ende des Abschnitts"));
    actSeitenfuss = action(QStringLiteral("Seitenfuß"), QStringLiteral("Band unten auf jeder Seite"));
    // These four only show whether the band exists. nachAenderung sets their check from the
    // layout, and triggered passes the new state to bandUmschalten.
    for (QAction* a : {actTitel, actSeitenkopf, actZusammenfassung, actSeitenfuss})
        a->setCheckable(true);
    actGruppeNeu = action(QStringLiteral("Gruppe hinzufügen"), QStringLiteral("Nach dem in der Feldliste markierten Feld gruppieren"));
    actGruppeWeg = action(QStringLiteral("Gruppe entfernen"), QStringLiteral("Die Gruppe des markierten Gruppenbands entfernen"));
    actRaster = action(QStringLiteral("Raster anzeigen"), QStringLiteral("Rasterpunkte auf den Bändern zeigen"));
    actAmRaster = action(QStringLiteral("Am Raster ausrichten"), QStringLiteral("Elemente beim Verschieben und in der Größe am Raster ausrichten"));
    actRaster->setCheckable(true);
    actAmRaster->setCheckable(true);
    actRaster->setChecked(einstellungen_.rasterAnzeigen);
    actAmRaster->setChecked(einstellungen_.amRasterAusrichten);

    menue = new QMenuBar(this);
    // Keeps the menu inside the dialog instead of moving it to the platform's global menu bar.
    menue->setNativeMenuBar(false);
    QMenu* datei = menue->addMenu(QStringLiteral("&Datei"));
    datei->addActions({actSpeichern, actSpeichernUnter});
    datei->addSeparator();
    datei->addAction(actVorschau);
    datei->addSeparator();
    datei->addAction(actSchliessen);
    QMenu* bearbeiten = menue->addMenu(QStringLiteral("&Bearbeiten"));
    bearbeiten->addActions({actRueckgaengig, actWiederholen});
    bearbeiten->addSeparator();
    bearbeiten->addActions({actAusschneiden, actKopieren, actEinfuegen, actLoeschen});
    bearbeiten->addSeparator();
    bearbeiten->addAction(actAlles);
    QMenu* einfuegenMenue = menue->addMenu(QStringLiteral("&Einfügen"));
    einfuegenMenue->addActions(werkzeugGruppe->actions());
    QMenu* ausrichtenMenue = menue->addMenu(QStringLiteral("&Ausrichten"));
    ausrichtenMenue->addActions(ausrichten);
    ausrichtenMenue->addSeparator();
    ausrichtenMenue->addActions({actVordergrund, actHintergrund});
    QMenu* baender = menue->addMenu(QStringLiteral("Bä&nder"));
    baender->addActions({actTitel, actSeitenkopf, actZusammenfassung, actSeitenfuss});
    baender->addSeparator();
    baender->addActions({actGruppeNeu, actGruppeWeg});
    QMenu* ansicht = menue->addMenu(QStringLiteral("A&nsicht"));
    ansicht->addActions({actRaster, actAmRaster});
    lay->addWidget(menue);

    werkzeuge = new QToolBar(this);
    werkzeuge->setToolButtonStyle(Qt::ToolButtonTextOnly);
    werkzeuge->addActions({actSpeichern, actVorschau});
    werkzeuge->addSeparator();
    werkzeuge->addActions({actRueckgaengig, actWiederholen, actLoeschen});
    werkzeuge->addSeparator();
    zoomBox = new QComboBox(this);
    // Preset zoom steps; a stored zoom outside this list is appended at the end of bauen.
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        zoomBox->addItem(QStringLiteral("%1 %").arg(z), z);
    zoomBox->setToolTip(QStringLiteral("Größe der Anzeige"));
    zoomBox->setStatusTip(zoomBox->toolTip());
    werkzeuge->addWidget(zoomBox);
    rasterBox = new QComboBox(this);
    for (double r : {1.0, 2.0, 2.5, 5.0, 10.0})
        rasterBox->addItem(QStringLiteral("Raster %1 mm").arg(QString::number(r).replace(QLatin1Char('.'), QLatin1Char(','))), r);
    rasterBox->setToolTip(QStringLiteral("Abstand der Rasterpunkte"));
    rasterBox->setStatusTip(rasterBox->toolTip());
    werkzeuge->addWidget(rasterBox);
    lay->addWidget(werkzeuge);
    elementLeiste = new QToolBar(this);
    elementLeiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    elementLeiste->addActions(werkzeugGruppe->actions());
    lay->addWidget(elementLeiste);

    // Three panes: field list, tabs over canvas, property editor. The middle pane's stretch factor
    // gives it any width the window gains.
    teiler = new QSplitter(Qt::Horizontal, this);
    auto* links = new QWidget(teiler);
    auto* lv = new QVBoxLayout(links);
    lv->setContentsMargins(4, 4, 0, 4);
    auto* feldTitel = new QLabel(QStringLiteral("Datenfelder"), links);
    lv->addWidget(feldTitel);
    feldliste = new Feldliste(links);
    feldliste->setObjectName(QStringLiteral("feldliste"));
    feldliste->setHeaderLabels({QStringLiteral("Feld"), QStringLiteral("Typ")});
    feldliste->setDragEnabled(true);
    // The field list is only a drag source and never takes drops.
    feldliste->setDragDropMode(QAbstractItemView::DragOnly);
    feldliste->setRootIsDecorated(true);
    feldliste->header()->setStretchLastSection(false);
    feldliste->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    feldliste->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    const QString feldHint = QStringLiteral("Ein Feld auf ein Band ziehen oder doppelklicken, um es einzufügen");
    feldliste->setToolTip(feldHint);
    feldliste->setStatusTip(feldHint);
    lv->addWidget(feldliste, 1);
    auto* mitte = new QWidget(teiler);
    auto* mv = new QVBoxLayout(mitte);
    mv->setContentsMargins(0, 4, 0, 0);
    mv->setSpacing(0);
    abschnitte = new QTabBar(mitte);
    abschnitte->setObjectName(QStringLiteral("abschnitte"));
    abschnitte->setExpanding(false);
    abschnitte->setDocumentMode(true);
    abschnitte->setToolTip(QStringLiteral("Bericht und Unterberichte"));
    mv->addWidget(abschnitte);
    flaeche = new DesignFlaeche(mitte);
    // This is where the canvas-only editing actions get attached, so their shortcuts are tied to
    // the canvas.
    flaeche->addActions({actAusschneiden, actKopieren, actEinfuegen, actLoeschen, actAlles});
    mv->addWidget(flaeche, 1);
    eigenschaften = new DesignEigenschaften(teiler);
    teiler->addWidget(links);
    teiler->addWidget(mitte);
    teiler->addWidget(eigenschaften);
    teiler->setStretchFactor(1, 1);
    teiler->setSizes({230, 720, 350});
    lay->addWidget(teiler, 1);

    statusLeiste = new QStatusBar(this);
    positionText = new QLabel(statusLeiste);
    statusLeiste->addPermanentWidget(positionText);
    lay->addWidget(statusLeiste);

    // Wiring.
    connect(actSpeichern, &QAction::triggered, this, [this] { Speichern(); });
    // Wrapped in lambdas so the bool result of the save methods is dropped.
    connect(actSpeichernUnter, &QAction::triggered, this, [this] { SpeichernUnter(); });
    connect(actVorschau, &QAction::triggered, this, &TfReportDesigner::Vorschau);
    connect(actSchliessen, &QAction::triggered, this, &QDialog::close);
    connect(actRueckgaengig, &QAction::triggered, this, &TfReportDesigner::Rueckgaengig);
    connect(actWiederholen, &QAction::triggered, this, &TfReportDesigner::Wiederholen);
    connect(actAusschneiden, &QAction::triggered, this, [this] { kopieren(true); });
    connect(actKopieren, &QAction::triggered, this, [this] { kopieren(false); });
    connect(actEinfuegen, &QAction::triggered, this, &TfReportDesigner::einfuegen);
    connect(actLoeschen, &QAction::triggered, this, [this] {
        // A copy is needed because auswahl returns the canvas's own list, which setAuswahl({})
        // empties. Clearing first leaves the canvas holding no element places that the removal
        // shifts or drops.
        const QList<ElementOrt> weg = flaeche->auswahl();
        if (weg.isEmpty())
            return;
        flaeche->setAuswahl({});
        fehler(doc_.removeElements(section(), weg));
        nachAenderung();
    });
    connect(actAlles, &QAction::triggered, flaeche, &DesignFlaeche::alleMarkieren);
    // Any tool other than Auswählen turns insert mode on; the next click in a band comes back
    // through the einfuegen signal to einfuegenBei.
    connect(werkzeugGruppe, &QActionGroup::triggered, this,
            [this](QAction* a) { flaeche->setEinfuegemodus(a != actAuswaehlen); });
    connect(actVordergrund, &QAction::triggered, this, [this] {
        QList<ElementOrt> neu;
        // Reordering changes the elements' indices, so the document returns their new places in
        // neu and the selection follows them.
        fehler(doc_.toFront(section(), flaeche->auswahl(), true, &neu));
        flaeche->setAuswahl(neu);
        nachAenderung();
    });
    connect(actHintergrund, &QAction::triggered, this, [this] {
        QList<ElementOrt> neu;
        fehler(doc_.toFront(section(), flaeche->auswahl(), false, &neu));
        flaeche->setAuswahl(neu);
        nachAenderung();
    });
    connect(actTitel, &QAction::triggered, this, [this](bool on) { bandUmschalten(BandKind::Title, on); });
    connect(actSeitenkopf, &QAction::triggered, this, [this](bool on) { bandUmschalten(BandKind::PageHeader, on); });
    connect(actZusammenfassung, &QAction::triggered, this, [this](bool on) { bandUmschalten(BandKind::Summary, on); });
    connect(actSeitenfuss, &QAction::triggered, this, [this](bool on) { bandUmschalten(BandKind::PageFooter, on); });
    connect(actGruppeNeu, &QAction::triggered, this, [this] {
        const QTreeWidgetItem* item = feldliste->currentItem();
        const QString feld = item ? item->data(0, kRefRolle).toString() : QString();
        // A pipeline row or no current row gives an empty reference, so the user is told to mark a
        // field instead.
        if (feld.isEmpty()) {
            ShowMessageDlg(QStringLiteral("Markieren Sie in der Feldliste das Feld, nach dem gruppiert werden soll."),
                           mtInformation, mbOK);
            return;
        }
        fehler(doc_.addGroup(section(), feld));
        nachAenderung();
    });
    connect(actGruppeWeg, &QAction::triggered, this, [this] {
        const std::optional<BandOrt> b = flaeche->markiertesBand();
        // A band with group below zero is not a group band, so there is nothing to remove.
        if (!b || b->group < 0)
            return;
        flaeche->setMarkiertesBand(std::nullopt);
        fehler(doc_.removeGroup(section(), b->group));
        nachAenderung();
    });
    // Each of the three controls sends the full set, read from all of them, to both the settings
    // and the canvas.
    const auto raster = [this] {
        einstellungen_.rasterAnzeigen = actRaster->isChecked();
        einstellungen_.amRasterAusrichten = actAmRaster->isChecked();
        einstellungen_.raster = rasterBox->currentData().toDouble();
        flaeche->setRaster(einstellungen_.raster, einstellungen_.rasterAnzeigen, einstellungen_.amRasterAusrichten);
    };
    connect(actRaster, &QAction::toggled, this, raster);
    connect(actAmRaster, &QAction::toggled, this, raster);
    // activated fires only on a user's choice, so setCurrentIndex at the end of bauen does not run
    // this.
    connect(rasterBox, &QComboBox::activated, this, raster);
    connect(zoomBox, &QComboBox::activated, this, [this] {
        einstellungen_.zoom = zoomBox->currentData().toInt();
        flaeche->setZoom(einstellungen_.zoom);
    });
    connect(abschnitte, &QTabBar::tabBarClicked, this, [this](int i) {
        // The tabs were built from the same sectionList order, so i maps to the same entry. A
        // click outside any tab gives -1, and then the window is only refreshed.
        const QList<SectionEintrag> list = sectionList(doc_.layout());
        if (i >= 0 && i < list.size())
            flaeche->setSection(list[i].pfad);
        nachAenderung();
    });
    connect(flaeche, &DesignFlaeche::auswahlGeaendert, this, &TfReportDesigner::auswahlGeaendert);
    connect(flaeche, &DesignFlaeche::geaendert, this, &TfReportDesigner::nachAenderung);
    connect(flaeche, &DesignFlaeche::fehler, this, [this](const QString& t) {
        // A refused canvas change is shown, then the refresh makes the canvas redraw without it.
        fehler(t);
        nachAenderung();
    });
    connect(flaeche, &DesignFlaeche::einfuegen, this, &TfReportDesigner::einfuegenBei);
    connect(flaeche, &DesignFlaeche::feldAbgelegt, this,
            [this](const BandOrt& b, const QPointF& mm, const QString& feld) { FeldEinfuegen(feld, b, mm); });
    connect(flaeche, &DesignFlaeche::unterberichtOeffnen, this, [this](const SectionPfad& p) {
        flaeche->setSection(p);
        nachAenderung();
    });
    connect(flaeche, &DesignFlaeche::position, positionText, &QLabel::setText);
    connect(feldliste, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double-click on a field row puts the field at 0,0 mm of the canvas's target band;
        // pipeline rows do nothing.
        const QString feld = item->data(0, kRefRolle).toString();
        if (!feld.isEmpty())
            FeldEinfuegen(feld, flaeche->zielBand(), QPointF(0, 0));
    });
    connect(eigenschaften, &DesignEigenschaften::elementAendern, this, [this](const QString& k, const QString& v) {
        // Every property edit applies to all selected elements at once, as one document call.
        fehler(doc_.setAttribute(section(), flaeche->auswahl(), k, v));
        nachAenderung();
    });
    connect(eigenschaften, &DesignEigenschaften::bandAendern, this, [this](const QString& k, const QString& v) {
        if (const std::optional<BandOrt> b = flaeche->markiertesBand()) {
            QString hinweis;
            // hinweis carries an informative note apart from the error, shown as information
            // rather than as an error.
            fehler(doc_.setBandAttribute(section(), *b, k, v, &hinweis));
            if (!hinweis.isEmpty())
                ShowMessageDlg(hinweis, mtInformation, mbOK);
        }
        nachAenderung();
    });
    connect(eigenschaften, &DesignEigenschaften::gruppeAendern, this, [this](const QString& k, const QString& v) {
        if (const std::optional<BandOrt> b = flaeche->markiertesBand())
            fehler(doc_.setGroupAttribute(section(), b->group, k, v));
        nachAenderung();
    });
    connect(eigenschaften, &DesignEigenschaften::berichtAendern, this, [this](const QString& k, const QString& v) {
        fehler(doc_.setReportAttribute(k, v));
        nachAenderung();
    });

    // A stored zoom that is not a preset, for example 90, is appended as "90 %" and chosen. The
    // grid box is handled the same way.
    const int zi = zoomBox->findData(einstellungen_.zoom);
    if (zi < 0)
        zoomBox->addItem(QStringLiteral("%1 %").arg(einstellungen_.zoom), einstellungen_.zoom);
    zoomBox->setCurrentIndex(zi < 0 ? zoomBox->count() - 1 : zi);
    int ri = rasterBox->findData(einstellungen_.raster);
    if (ri < 0) {
        rasterBox->addItem(QStringLiteral("Raster %1 mm").arg(QString::number(einstellungen_.raster).replace(QLatin1Char('.'), QLatin1Char(','))),
                           einstellungen_.raster);
        ri = rasterBox->count() - 1;
    }
    rasterBox->setCurrentIndex(ri);
}

// Pipeline rows are only enabled, so they cannot be selected or dragged. Field rows carry the
// reference and the type that drags, inserts and feldFuer read.
void TfReportDesigner::feldlisteFuellen()
{
    feldliste->clear();
    for (const PipelineInfo& p : doc_.pipelines()) {
        auto* top = new QTreeWidgetItem(feldliste, {p.name});
        top->setFlags(Qt::ItemIsEnabled);
        // A pipeline with no master is a main pipeline; otherwise the tooltip names the pipeline
        // it follows.
        top->setToolTip(0, p.master.isEmpty() ? QStringLiteral("Hauptpipeline")
                                              : QStringLiteral("Folgt der Pipeline „%1“").arg(p.master));
        for (const FieldDef& f : p.fields) {
            auto* item = new QTreeWidgetItem(top, {f.name, typText(f.type)});
            item->setData(0, kRefRolle, p.name + QLatin1Char('.') + f.name);
            item->setData(0, kTypRolle, int(f.type));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    }
    feldliste->expandAll();
}

// An empty text means the call succeeded, so every document result can be passed here without a
// check.
void TfReportDesigner::fehler(const QString& text)
{
    if (!text.isEmpty())
        ShowMessageDlg(text, mtError, mbOK);
}

// The one refresh after any change or section switch: canvas, tabs, properties, band toggles,
// undo/redo hints and title.
void TfReportDesigner::nachAenderung()
{
    flaeche->aktualisieren();
    const QList<SectionEintrag> list = sectionList(doc_.layout());
    QStringList titel;
    // current stays 0 when no entry matches the shown path.
    int current = 0;
    for (int i = 0; i < list.size(); ++i) {
        titel << list[i].titel;
        if (list[i].pfad == section())
            current = i;
    }
    // Tabs are rebuilt only when the titles change; signals stay blocked so rebuilding and
    // selecting raise no tab signals.
    if (titel != tabTitel_) {
        const QSignalBlocker block(abschnitte);
        while (abschnitte->count() > 0)
            abschnitte->removeTab(0);
        for (const QString& t : titel)
            abschnitte->addTab(t);
        tabTitel_ = titel;
    }
    {
        const QSignalBlocker block(abschnitte);
        abschnitte->setCurrentIndex(current);
    }
    // The property editor is refreshed even when the selection is unchanged, since the values
    // shown may have changed.
    auswahlGeaendert();
    // An empty path is the main report; page header and footer exist only there, so for a
    // sub-report they show unchecked and disabled.
    const bool top = section().isEmpty();
    const Section* s = findSection(doc_.layout(), section());
    // A band counts as present when it has a height or elements; a band of height 0 with no
    // elements leaves its toggle unchecked.
    const auto da = [](const Band& b) { return b.height > 0 || !b.elements.isEmpty(); };
    actTitel->setChecked(s && da(s->title));
    actSeitenkopf->setChecked(s && top && da(s->pageHeader));
    actZusammenfassung->setChecked(s && da(s->summary));
    actSeitenfuss->setChecked(s && top && da(s->pageFooter));
    actSeitenkopf->setEnabled(top);
    actSeitenfuss->setEnabled(top);
    actRueckgaengig->setEnabled(doc_.canUndo());
    actWiederholen->setEnabled(doc_.canRedo());
    // What undo and redo take back or bring again, in their hints.
    actRueckgaengig->setToolTip(doc_.canUndo() ? QStringLiteral("Rückgängig: ") + doc_.undoText() + QStringLiteral(" (Strg+Z)")
                                               : QStringLiteral("Rückgängig (Strg+Z)"));
    actWiederholen->setToolTip(doc_.canRedo() ? QStringLiteral("Wiederholen: ") + doc_.redoText() + QStringLiteral(" (Strg+Y)")
                                              : QStringLiteral("Wiederholen (Strg+Y)"));
    const QString name = doc_.fileName().isEmpty() ? QStringLiteral("(neu)") : QFileInfo(doc_.fileName()).fileName();
    // For example "Report-Designer - liste.rLG *" while there are unsaved changes, or "(neu)" in
    // place of a name that was never saved.
    setWindowTitle(kTitel + QStringLiteral(" - ") + name + (doc_.isModified() ? QStringLiteral(" *") : QString()));
}

void TfReportDesigner::auswahlGeaendert()
{
    const QList<ElementOrt>& a = flaeche->auswahl();
    eigenschaften->zeige(doc_, section(), a, flaeche->markiertesBand());
    // Aligning needs at least two elements, because the first marked one is the reference.
    for (QAction* act : ausrichten)
        act->setEnabled(a.size() >= 2);
    for (QAction* act : {actLoeschen, actAusschneiden, actKopieren, actVordergrund, actHintergrund})
        act->setEnabled(!a.isEmpty());
    // Paste depends on the internal clipboard, not on the selection.
    actEinfuegen->setEnabled(!ablage_.isEmpty());
    const std::optional<BandOrt> b = flaeche->markiertesBand();
    actGruppeWeg->setEnabled(b && b->group >= 0);
    // When insert mode has ended but a tool is still checked, the check goes back to Auswählen so
    // the tool bar matches the canvas.
    if (!flaeche->einfuegemodus() && !actAuswaehlen->isChecked())
        actAuswaehlen->setChecked(true);
}

void TfReportDesigner::FeldEinfuegen(const QString& feld, const BandOrt& band, const QPointF& mm)
{
    // feld is "Pipeline.Field"; a name found in no pipeline is reported and nothing is added.
    const FieldDef* f = findField(doc_.pipelines(), feld);
    if (!f) {
        fehler(QStringLiteral("Das Feld „%1“ gibt es in keiner Datenpipeline.").arg(feld));
        return;
    }
    // The element kind follows the field type through elementKindFor.
    Element e = makeElement(elementKindFor(f->type));
    e.field = feld;
    e.x = mm.x();
    e.y = mm.y();
    if (e.kind == ElementKind::Field)
        e.w = std::clamp(f->length * 1.8, 10.0, 60.0); // about the width its values take
    int index = -1;
    const QString error = doc_.addElement(section(), band, e, &index);
    fehler(error);
    if (error.isEmpty()) {
        // The new element's index comes back from addElement; it is selected and the canvas takes
        // focus so arrows and Del act on it.
        flaeche->setAuswahl({ElementOrt{band, index}});
        flaeche->setFocus();
    }
    nachAenderung();
}

QString TfReportDesigner::feldFuer(ElementKind kind) const
{
    // The field marked in the list when it suits the kind, else the first that suits among
    // the pipelines of the section shown and those that follow it.
    const auto passt = [kind](FieldType t) { return elementKindFor(t) == kind; };
    // The marked row's type comes from kTypRolle. Pipeline names are compared without case, and
    // the returned reference keeps the pipeline's own spelling. An empty result means no field
    // suits.
    if (const QTreeWidgetItem* item = feldliste->currentItem())
        if (!item->data(0, kRefRolle).toString().isEmpty() && passt(FieldType(item->data(0, kTypRolle).toInt())))
            return item->data(0, kRefRolle).toString();
    const QString pipe = sectionPipeline(doc_.layout(), section(), doc_.pipelines());
    const QStringList namen = QStringList{pipe} + detailPipelines(doc_.pipelines(), pipe);
    for (const QString& n : namen)
        for (const PipelineInfo& p : doc_.pipelines())
            if (p.name.compare(n, Qt::CaseInsensitive) == 0)
                for (const FieldDef& f : p.fields)
                    if (passt(f.type))
                        return p.name + QLatin1Char('.') + f.name;
    return {};
}

void TfReportDesigner::einfuegenBei(const BandOrt& band, const QPointF& mm)
{
    // The tool is read before the check goes back to Auswählen, so each tool inserts one element
    // per click.
    QAction* tool = werkzeugGruppe->checkedAction();
    actAuswaehlen->setChecked(true);
    flaeche->setEinfuegemodus(false);
    if (!tool || tool == actAuswaehlen)
        return;
    if (tool == actUnterbericht) {
        // A sub-report goes on the first detail pipeline of the shown section's pipeline; with
        // none, value(0) passes an empty name and the document decides.
        const QStringList details = detailPipelines(doc_.pipelines(), sectionPipeline(doc_.layout(), section(), doc_.pipelines()));
        int index = -1;
        const QString error = doc_.addSubReport(section(), band, details.value(0), mm.x(), mm.y(), &index);
        fehler(error);
        if (error.isEmpty())
            flaeche->setAuswahl({ElementOrt{band, index}});
        nachAenderung();
        return;
    }
    // Any tool not listed falls through to System, which leaves only actSystem.
    const ElementKind kind = tool == actText ? ElementKind::Text
        : tool == actFeld ? ElementKind::Field
        : tool == actMemo ? ElementKind::Memo
        : tool == actCheck ? ElementKind::CheckBox
        : tool == actLinie ? ElementKind::Line
        : tool == actRechteck ? ElementKind::Rect
        : tool == actBild ? ElementKind::Image : ElementKind::System;
    // Kinds bound to a data field take one from feldFuer and go through FeldEinfuegen.
    if (kind == ElementKind::Field || kind == ElementKind::Memo || kind == ElementKind::CheckBox) {
        const QString feld = feldFuer(kind);
        if (feld.isEmpty()) {
            fehler(QStringLiteral("Es gibt kein Datenfeld, das sich als %1 zeigen lässt.").arg(tool->text()));
            return;
        }
        FeldEinfuegen(feld, band, mm);
        return;
    }
    Element e = makeElement(kind);
    if (kind == ElementKind::Text)
        e.text = QStringLiteral("Text");
    if (kind == ElementKind::System)
        e.system = SystemValue::PageOfPages;
    e.x = mm.x();
    e.y = mm.y();
    int index = -1;
    const QString error = doc_.addElement(section(), band, e, &index);
    fehler(error);
    if (error.isEmpty())
        flaeche->setAuswahl({ElementOrt{band, index}});
    nachAenderung();
}

// BandOrt with group -1 addresses the section's own band of that kind. Adding needs no check,
// while removing a band that has elements asks first, with No as the default. An empty band is
// removed without asking.
void TfReportDesigner::bandUmschalten(BandKind kind, bool an)
{
    if (an) {
        fehler(doc_.addBand(section(), kind));
    } else {
        const Section* s = findSection(doc_.layout(), section());
        const Band* b = s ? findBand(*s, BandOrt{kind, -1}) : nullptr;
        if (b && !b->elements.isEmpty()
            && ShowMessageDlg(QStringLiteral("Das Band „%1“ mit seinen %2 Elementen entfernen?")
                                  .arg(bandTitel(*s, BandOrt{kind, -1}))
                                  .arg(b->elements.size()),
                              mtConfirmation, mbYes | mbNo, 0, mrNo)
                != mrYes) {
            // The action has already toggled its check; the refresh sets it back from the document
            // when the user says no.
            nachAenderung();
            return;
        }
        fehler(doc_.removeBand(section(), BandOrt{kind, -1}));
    }
    nachAenderung();
}

// The clipboard is internal to the window and holds copies of the elements, so later edits do not
// change it. Places that are no longer found are skipped. Cutting removes all copied places in one
// document call, after clearing the selection.
void TfReportDesigner::kopieren(bool ausschneiden)
{
    const Section* s = findSection(doc_.layout(), section());
    if (!s || flaeche->auswahl().isEmpty())
        return;
    ablage_.clear();
    for (const ElementOrt& o : flaeche->auswahl())
        if (const Element* e = findElement(*s, o))
            ablage_ << *e;
    if (ausschneiden) {
        const QList<ElementOrt> weg = flaeche->auswahl();
        flaeche->setAuswahl({});
        fehler(doc_.removeElements(section(), weg));
    }
    nachAenderung();
}

void TfReportDesigner::einfuegen()
{
    if (ablage_.isEmpty())
        return;
    // Pasted one grid step below and right of the copied place, so the copy is seen.
    const double d = flaeche->raster();
    QList<ElementOrt> neu;
    // The target is the marked band, else the band of the first marked element, else the detail
    // band; the document returns the pasted places in neu.
    const QString error = doc_.pasteElements(section(), flaeche->zielBand(), ablage_, d, d, &neu);
    fehler(error);
    if (error.isEmpty())
        flaeche->setAuswahl(neu);
    nachAenderung();
}

// Undo and redo refresh whatever they changed, including the shown section's bands.
void TfReportDesigner::Rueckgaengig()
{
    doc_.undo();
    nachAenderung();
}

void TfReportDesigner::Wiederholen()
{
    doc_.redo();
    nachAenderung();
}

void TfReportDesigner::Vorschau()
{
    // The preview uses the document's current layout, saved or not. The print data are given the
    // layout before the document is built from their pipelines.
    const ReportLayout layout = doc_.layout();
    daten_.DataPipeLinesUsage(layout);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Document d = buildDocument(layout, daten_.pipelines(), daten_.mainPipeline());
    QApplication::restoreOverrideCursor();
    ShowReportVorschau(d, &WLQDat.ReportExplorerfenster, this);
}

// Without a file name this becomes save-as. The result tells darfSchliessen whether the save
// worked.
bool TfReportDesigner::Speichern()
{
    if (doc_.fileName().isEmpty())
        return SpeichernUnter();
    const QString error = doc_.save(doc_.fileName());
    fehler(error);
    nachAenderung();
    return error.isEmpty();
}

bool TfReportDesigner::SpeichernUnter()
{
    const tDruckModus modus = daten_.ReportModus;
    const QString title = QStringLiteral("Reportdatei speichern unter ...");
    const QFileInfo current(doc_.fileName());
    // Starts in the folder of the current file if it still exists, else in the program's report
    // folder.
    const QString folder = !doc_.fileName().isEmpty() && current.absoluteDir().exists() ? current.absolutePath()
                                                                                       : WLQDat.ReportPath;
    QString chosen;
    if (speichernUnterDialog()) {
        chosen = speichernUnterDialog()(title, folder, dateiFilter(modus));
    } else {
        QFileDialog dlg(this, title, folder, dateiFilter(modus));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // Asked below, once the extension is settled, through the program's own dialog.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!doc_.fileName().isEmpty())
            dlg.selectFile(current.fileName());
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().first();
    }
    // An empty choice is a cancel, which counts as not saved.
    if (chosen.isEmpty())
        return false;
    // The extension is settled for the print mode before the existence check, so the question
    // concerns the file that will actually be written. The current file itself is overwritten
    // without asking.
    const QString target = ReportdateiMitEndung(chosen, modus);
    if (QFileInfo::exists(target) && QFileInfo(target) != current
        && ShowMessageDlg(QStringLiteral("Die Datei „%1“ gibt es schon. Soll sie ersetzt werden?").arg(QDir::toNativeSeparators(target)),
                          mtConfirmation, mbYes | mbNo, 0, mrNo)
            != mrYes)
        return false;
    const QString error = doc_.save(target);
    fehler(error);
    nachAenderung();
    return error.isEmpty();
}

// Yes closes only if the save worked, so a cancelled save-as keeps the window open. No closes
// without saving, and Cancel keeps it open.
bool TfReportDesigner::darfSchliessen()
{
    if (!doc_.isModified())
        return true;
    const QString name = doc_.fileName().isEmpty() ? QStringLiteral("(neu)") : QFileInfo(doc_.fileName()).fileName();
    const int answer = ShowMessageDlg(
        QStringLiteral("Die Reportdatei „%1“ wurde geändert. Sollen die Änderungen gespeichert werden?").arg(name),
        mtConfirmation, mbYes | mbNo | mbCancel);
    if (answer == mrYes)
        return Speichern();
    return answer == mrNo;
}

void TfReportDesigner::einstellungenSpeichern()
{
    einstellungen_.zoom = flaeche->zoom();
    GetFormBounds(einstellungen_.fenster, this);
    const QList<int> sizes = teiler->sizes();
    // Aufteilung[1] and [2] keep the widths of the field list and the property editor; the middle
    // width is worked out again in showEvent.
    einstellungen_.fenster.Aufteilung[1] = sizes.value(0);
    einstellungen_.fenster.Aufteilung[2] = sizes.value(2);
    // The designer's own settings are no data of the teacher: a file that cannot be written
    // is noted in the action log and the window closes all the same.
    if (const QString error = SchreibeDesignerEinstellungen(einstellungen_, DesignerEinstellungenDatei()); !error.isEmpty())
        WriteProtokoll(error);
}

bool TfReportDesigner::event(QEvent* ev)
{
    // Status tips from actions and boxes rise to the dialog and go to its own status bar;
    // returning true stops them there.
    if (ev->type() == QEvent::StatusTip) {
        statusLeiste->showMessage(static_cast<QStatusTipEvent*>(ev)->tip());
        return true;
    }
    return QDialog::event(ev);
}

void TfReportDesigner::showEvent(QShowEvent* ev)
{
    QDialog::showEvent(ev);
    // Placement and splitter sizes are set on the first show only, so hiding and showing again
    // keeps the user's layout.
    if (platziert_)
        return;
    platziert_ = true;
    const tFormular& f = einstellungen_.fenster;
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, f, ErsteGroesse::Inhalt, QSize(1300, 800));
    if (f.Aufteilung[1] > 0 && f.Aufteilung[2] > 0) {
        // The middle pane gets what is left, at least 200: a splitter 1300 wide with 230 and 350
        // stored gives 720, while one 700 wide would give 120, raised to 200.
        const int rest = std::max(200, teiler->width() - f.Aufteilung[1] - f.Aufteilung[2]);
        teiler->setSizes({f.Aufteilung[1], rest, f.Aufteilung[2]});
    }
}

// Both Esc and closing the window end here; refusing in darfSchliessen keeps the dialog open.
// geschlossen_ makes sure the settings are written only once, even if reject runs again.
void TfReportDesigner::reject()
{
    if (!darfSchliessen())
        return;
    if (!geschlossen_) {
        geschlossen_ = true;
        einstellungenSpeichern();
    }
    QDialog::reject();
}

QString ShowReportDesigner(const ReportLayout& layout, const QString& fileName, DruckDaten& daten, QWidget* parent)
{
    // With a runner the window is shown without exec and the runner drives it. If it is still
    // visible afterwards, close runs reject, which may ask about saving.
    TfReportDesigner w(layout, fileName, daten, parent);
    if (designerRunner()) {
        w.show();
        designerRunner()(w);
        if (w.isVisible())
            w.close();
    } else {
        w.exec();
    }
    // Returns the document's file name at the end, which is the new name after a save-as and empty
    // if the report was never saved.
    return w.dokument().fileName();
}

} // namespace wlq
