/*
 * Shows a grade row's competences in a grid with one column per step and lets the teacher set one
 * step per row, by typing (checked by pruefe, then nachEingabe) or by a double click (Umschalten);
 * a non-empty step clears the row's other steps and sets geaendert_. Every way out goes through
 * beenden, which records ergebnis_ before done(). Abbrechen, Escape and the close box ask first
 * through schliessFrage, but only when something changed. ShowKompetenzen runs the dialog through
 * an installed runner or exec(), writes bounds, column width and zoom back to the window record
 * after every end, and replaces the lines only on OK. An application-wide event filter handles
 * F11, Escape and the zoom keys while the dialog is open.
 */
#include "ui/remarks/kompetenzen.h"

#include "core/data/notendatei.h"
#include "core/remarks/kompetenzen.h"
#include "core/services/dialogs.h"
#include "core/services/sitzungsende.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/dialogs/auswahl.h"
#include "ui/remarks/fensterteile.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"
#include "widgets/imagenames.h"
#include "widgets/svgimagelist.h"
#include "widgets/kompetenzgrid.h"
#include "widgets/styling.h"

#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// A function-local static holds the installed runner; while it is empty, ShowKompetenzen falls
// back to exec().
KompetenzenRunner& runnerSlot()
{
    static KompetenzenRunner r;
    return r;
}

// The competence text column is the only one the teacher can resize, and its width is remembered
// in KompSpaltenBreite.
constexpr int kSpalteKompetenz = 2;
constexpr int kErsteStufe = 3; // columns 3..6 are the steps 1..4
constexpr int kLetzteStufe = 6;
// This is the background of every step cell, set for all four step columns of each row in
// Vorbereiten.
const QColor kStufenFarbe(255, 254, 210);

// A step column maps to its step number as spalte - 2, so column 5 is step 3 in zellHinweis.
bool istStufe(int spalte) { return spalte >= kErsteStufe && spalte <= kLetzteStufe; }

} // namespace

KompetenzenRunner SetKompetenzenRunner(KompetenzenRunner runner)
{
    return TauscheRunner(runnerSlot(), std::move(runner));
}

TFKompetenzen::TFKompetenzen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FKompetenzen"));
    setWindowTitle(QStringLiteral("Kompetenzen"));
    setSizeGripEnabled(false);
    resize(800, 579);

    auto* leiste = new QWidget(this);
    auto* ll = new QHBoxLayout(leiste);
    ll->setContentsMargins(4, 2, 4, 2);
    agb_Save = TextKnopf(leiste, QStringLiteral("Speichern"), QStringLiteral("Dialog schließen - Kompetenzen speichern"),
                         "agb_Save");
    agb_Abort = TextKnopf(leiste, QStringLiteral("Abbrechen"),
                          QStringLiteral("Dialog schließen - Kompetenzen NICHT speichern"), "agb_Abort");
    agb_Print = TextKnopf(leiste, QStringLiteral("Drucken"), QStringLiteral("Druckausgabe"), "agb_Print");
    agb_Export = TextKnopf(leiste, QStringLiteral("Export"),
                           QStringLiteral("Export der Leistungsdaten in verschiedene Dateiformate"), "agb_Export");
    ll->addWidget(agb_Save);
    ll->addWidget(agb_Abort);
    ll->addSpacing(12);
    ll->addWidget(agb_Print);
    ll->addWidget(agb_Export);
    ll->addStretch(1);

    asgKompetenzen = new Grid(this);
    asgKompetenzen->setObjectName(QStringLiteral("asgKompetenzen"));
    // A double click toggles a step; typing (or F2) edits it.
    asgKompetenzen->view()->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    asgKompetenzen->view()->setSelectionBehavior(QAbstractItemView::SelectItems);
    asgKompetenzen->view()->setMouseTracking(true);

    StatusBar = GridStatusleiste(this, sbPanel0, sbPanel1, atb_Zoom);
    StatusBar->setSizeGripEnabled(true);

    GridFensterLayout(this, leiste, asgKompetenzen, StatusBar);

    slKErlaubt = KompetenzWerte();

    SvgImageList* bilder = CreateWindowImages(this, QStringLiteral("TFKompetenzen"));
    bilder->bind(agb_Save, QStringLiteral("Speichern"));
    bilder->bind(agb_Abort, QStringLiteral("Abbrechen"));
    bilder->bind(agb_Print, QStringLiteral("Drucken"));
    bilder->bind(agb_Export, QStringLiteral("Export"));

    connect(agb_Save, &QToolButton::clicked, this, &TFKompetenzen::Speichern);
    connect(agb_Abort, &QToolButton::clicked, this, &TFKompetenzen::Abbrechen);
    connect(agb_Print, &QToolButton::clicked, this, &TFKompetenzen::Drucken);
    connect(agb_Export, &QToolButton::clicked, this, &TFKompetenzen::Exportieren);
    connect(atb_Zoom, &QSlider::valueChanged, this, &TFKompetenzen::zoomAnwenden);
    connect(asgKompetenzen, &Grid::cellDoubleClicked, this, &TFKompetenzen::Umschalten);
    connect(asgKompetenzen, &Grid::cellEdited, this, &TFKompetenzen::nachEingabe);
    connect(asgKompetenzen, &Grid::cellClicked, this,
            [this](int r, int c) { setWindowTitle(FensterTitel + zellHinweis(r, c)); });
    // entered reports a proxy index, so it is mapped back to the source because the grid may be
    // sorted, and the hint must describe the real row.
    connect(asgKompetenzen->view(), &QTableView::entered, this, [this](const QModelIndex& i) {
        const QModelIndex s = asgKompetenzen->proxy()->mapToSource(i);
        zeigeHinweis(zellHinweis(s.row(), s.column()));
    });
    connect(asgKompetenzen->view()->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int spalte, int, int breite) {
                // Only a drag by the teacher is kept: while Vorbereiten or zoomAnwenden size the
                // columns, programmBreite_ is true and those resizes are ignored.
                if (spalte == kSpalteKompetenz && !programmBreite_)
                    KompSpaltenBreite = breite;
            });
    // The filter sits on qApp, so keys sent to any widget, including an open cell editor, pass
    // through eventFilter; it is removed again in the destructor.
    qApp->installEventFilter(this);
}

TFKompetenzen::~TFKompetenzen() { qApp->removeEventFilter(this); }

void TFKompetenzen::Vorbereiten(const QString& caption, const QStringList& zeilen, QChar kDel, bool nurLesen,
                                const tFormular& fenster)
{
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(800, 579));
    // The untouched lines are what Zeilen() returns in read-only mode.
    urZeilen_ = zeilen;
    slKompetenzen = zeilen;
    StyleForm(this, false);
    FensterTitel = QStringLiteral("Kompetenzen: ") + caption;
    setWindowTitle(FensterTitel);
    NoEdit = nurLesen;
    KDel = kDel;
    // A negative SB1 in the window record is treated as 0.
    KompSpaltenBreite = std::max(fenster.SB1, 0);

    Grid* g = asgKompetenzen;
    // The guard keeps the widths that FillKompetenzGrid sets from being taken as the teacher's
    // width.
    programmBreite_ = true;
    FillKompetenzGrid(*g, slKompetenzen, KDel, KompSpaltenBreite);
    programmBreite_ = false;
    for (int c = 0; c < g->columnCount(); ++c) {
        const bool zahl = c == 0 || istStufe(c);
        g->setSortStyle(c, zahl ? SortStyle::Number : SortStyle::Text);
        g->setColumnAlignment(c, (c == 0 ? Qt::AlignRight : istStufe(c) ? Qt::AlignHCenter : Qt::AlignLeft)
                                     | Qt::AlignVCenter);
        // Only the competence text's width is the teacher's.
        g->view()->horizontalHeader()->setSectionResizeMode(
            c, c == kSpalteKompetenz ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
    // The two fixed columns keep the grid's fixed colour.
    for (int r = 0; r < g->rowCount(); ++r) {
        // Row colours are asked for 1-based rows (r + 1).
        g->setCellColors(r, kSpalteKompetenz, colorFromWin(GetZeilenFarbe(r + 1, false, 0xFFFFFF)));
        for (int c = kErsteStufe; c <= kLetzteStufe; ++c)
            g->setCellColors(r, c, kStufenFarbe);
    }
    g->setEditable(!NoEdit);
    // In read-only mode no cell opens, and otherwise only the four step columns do.
    g->setEditPermission([this](int, int spalte) { return !NoEdit && istStufe(spalte); });
    g->setValidator([this](int r, int c, QString& v) { return pruefe(r, c, v); });
    g->setToolTips([this](int r, int c) { return zellHinweis(r, c); }, QStringLiteral("Kompetenzen"));

    sbPanel0->setText(GetLernabschnittText());
    sbPanel1->setText(GetNotendateiInfo());
    {
        // The blocker keeps setValue from triggering zoomAnwenden. The explicit call below then
        // applies the zoom once, even when the stored value equals the slider's current one and
        // valueChanged would not fire.
        const QSignalBlocker b(atb_Zoom);
        atb_Zoom->setValue(fenster.ZoomFaktor);
    }
    zoomAnwenden(atb_Zoom->value());
    // This is reset after filling, so setting up the grid does not count as a change.
    geaendert_ = false;
}

QString TFKompetenzen::zellHinweis(int zeile, int spalte) const
{
    // The row is checked against slKompetenzen, the real rows. Columns 0, 1 and any unknown column
    // give no hint.
    if (zeile < 0 || zeile >= slKompetenzen.size())
        return {};
    if (spalte == kSpalteKompetenz)
        return asgKompetenzen->cell(zeile, spalte);
    // Column 3 gives the hint of step 1 and column 6 that of step 4.
    if (istStufe(spalte))
        return KompetenzStufeHinweis(spalte - kErsteStufe + 1);
    return {};
}

void TFKompetenzen::zeigeHinweis(const QString& hinweis) { setWindowTitle(FensterTitel + hinweis); }

// The zoom slider's valueChanged signal lands here, and so do Vorbereiten and showEvent.
void TFKompetenzen::zoomAnwenden(int zoom)
{
    programmBreite_ = true;
    ApplyGridFontSize(asgKompetenzen, zoom);
    // The teacher's width of the competence column outlasts the fitting.
    FitKompetenzGrid(*asgKompetenzen, KompSpaltenBreite);
    programmBreite_ = false;
}

// Only the slider changes here; its valueChanged signal applies the zoom.
void TFKompetenzen::Zoomen(int schritt) { ZoomSchritt(atb_Zoom, schritt); }

bool TFKompetenzen::pruefe(int zeile, int spalte, QString& wert)
{
    // While the pick list is open the editor loses the focus, which would check the same
    // value again: that second check waits for the first.
    if (auswahlOffen_)
        return false;
    // CellBak keeps the cell's current value, so it can be restored when the pick list is left
    // without a choice.
    CellBak = asgKompetenzen->cell(zeile, spalte);
    // A valid value is taken as typed. Any other value opens the pick list of allowed values,
    // pre-set with what was typed.
    if (KompetenzWertGueltig(wert))
        return true;
    QString gewaehlt;
    auswahlOffen_ = true;
    ShowAuswahl(slKErlaubt, QStringLiteral("Kompetenzangaben"), wert, QStringLiteral("Komp.;Bezeichnung"), false, -3,
                {}, {}, {}, {}, 0, 0, false, gewaehlt);
    auswahlOffen_ = false;
    if (gewaehlt.isEmpty()) {
        // Nothing chosen: the cell keeps what it held.
        wert = CellBak;
        return true;
    }
    LetzteAuswahl = gewaehlt;
    // The chosen line's first field, trimmed, becomes the cell value. The result is true except
    // while the pick list is already open.
    wert = TrimText(ListLineField1(gewaehlt));
    return true;
}

void TFKompetenzen::andereStufenLeeren(int zeile, int spalte)
{
    for (int c = kErsteStufe; c <= kLetzteStufe; ++c)
        if (c != spalte)
            asgKompetenzen->setCell(zeile, c, QString());
}

void TFKompetenzen::nachEingabe(int zeile, int spalte, const QString& alt, const QString& neu)
{
    // An unchanged value is not a change. An emptied step cell marks the grid changed, but it
    // clears nothing.
    if (!istStufe(spalte) || alt == neu)
        return;
    geaendert_ = true;
    if (!neu.isEmpty())
        andereStufenLeeren(zeile, spalte);
}

void TFKompetenzen::Umschalten(int zeile, int spalte)
{
    // Double clicks are ignored in read-only mode, outside the step columns and on rows outside
    // the grid.
    if (NoEdit || !istStufe(spalte) || zeile < 0 || zeile >= asgKompetenzen->rowCount())
        return;
    const bool leer = asgKompetenzen->cell(zeile, spalte).isEmpty();
    // Any non-empty value ("X", "1", "2" or "3") is cleared, and an empty cell gets "X". For
    // example, a row with "2" in column 4 that is double-clicked in column 6 ends with "X" in
    // column 6 and column 4 empty.
    asgKompetenzen->setCell(zeile, spalte, leer ? QStringLiteral("X") : QString());
    andereStufenLeeren(zeile, spalte);
    geaendert_ = true;
}

QStringList TFKompetenzen::Zeilen() const
{
    // In read-only mode the lines go back unchanged, without being rebuilt.
    if (NoEdit)
        return urZeilen_;
    // Real rows are the lines in the order handed in; sorting only changes what is shown.
    QList<KompetenzEintrag> eintraege;
    for (int r = 0; r < slKompetenzen.size(); ++r) {
        // Each entry carries its line and the four step cells in step order (columns 3 to 6);
        // KompetenzZeilenBauen joins them with KDel.
        KompetenzEintrag e{slKompetenzen[r], {}};
        for (int c = kErsteStufe; c <= kLetzteStufe; ++c)
            e.stufen << asgKompetenzen->cell(r, c);
        eintraege << e;
    }
    return KompetenzZeilenBauen(eintraege, KDel);
}

void TFKompetenzen::beenden(Ergebnis e)
{
    // ergebnis_ is set first, so eventFilter and closeEvent treat the dialog as finished. Only OK
    // maps to Accepted.
    ergebnis_ = e;
    done(e == Ergebnis::OK ? QDialog::Accepted : QDialog::Rejected);
}

void TFKompetenzen::Speichern()
{
    // Committing the open editor first puts a value that is still being typed through pruefe and
    // nachEingabe, so it is saved too.
    asgKompetenzen->commitEditor();
    beenden(Ergebnis::OK);
}

bool TFKompetenzen::schliessFrage()
{
    asgKompetenzen->commitEditor();
    // An unchanged grid closes as Abort without asking. schliessFrage only sets ergebnis_; its
    // callers call beenden.
    if (!geaendert_) {
        ergebnis_ = Ergebnis::Abort;
        return true;
    }
    const int a = ShowMessageDlg(QStringLiteral("Daten wurden geändert - Speichern?"), mtConfirmation,
                                 mbYes | mbNo | mbCancel);
    if (a == mrYes)
        ergebnis_ = Ergebnis::OK;
    else if (a == mrNo)
        ergebnis_ = Ergebnis::Abort;
    else
        return false; // Cancel: the teacher goes on editing
    return true;
}

void TFKompetenzen::Abbrechen()
{
    if (schliessFrage())
        beenden(ergebnis_);
}

void TFKompetenzen::TasteF11()
{
    asgKompetenzen->commitEditor();
    // F11 never asks: a changed grid is saved and an unchanged one is left as Abort.
    beenden(geaendert_ ? Ergebnis::OK : Ergebnis::Abort);
}

void TFKompetenzen::TasteEscape()
{
    asgKompetenzen->commitEditor();
    // With nothing changed, Escape leaves the window open.
    if (geaendert_ && schliessFrage())
        beenden(ergebnis_);
}

// The preview gets the address of WLQDat.VorschauFenster as its window record.
void TFKompetenzen::Drucken() { asgKompetenzen->printPreview(FensterTitel, this, &WLQDat.VorschauFenster); }

void TFKompetenzen::Exportieren() { ExportGrid(*asgKompetenzen, QChar(), QString()); }

bool TFKompetenzen::eventFilter(QObject* obj, QEvent* ev)
{
    // Non-key events, and every event once the dialog has ended, go to the base class.
    if (ev->type() != QEvent::KeyPress || ergebnis_ != Ergebnis::Offen)
        return QDialog::eventFilter(obj, ev);
    auto* w = qobject_cast<QWidget*>(obj);
    // Keys meant for other windows are passed on untouched.
    if (!w || w->window() != this)
        return false;
    auto* ke = static_cast<QKeyEvent*>(ev);
    // The keypad modifier is masked out, so a key counts whether it comes from the keypad or not.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    if (ke->key() == Qt::Key_F11 && mods == Qt::NoModifier) {
        TasteF11();
        return true;
    }
    if (ke->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        // In an open cell editor Escape takes the typing back first.
        if (asgKompetenzen->isEditing())
            return false;
        TasteEscape();
        return true;
    }
    // A non-zero step from ZoomTastenSchritt means a zoom key was pressed.
    if (const int schritt = ZoomTastenSchritt(ke)) {
        Zoomen(schritt);
        return true;
    }
    return false;
}

void TFKompetenzen::showEvent(QShowEvent* ev)
{
    QDialog::showEvent(ev);
    // Texts are measured in the polished window's fonts.
    if (!ev->spontaneous())
        zoomAnwenden(atb_Zoom->value());
}

void TFKompetenzen::closeEvent(QCloseEvent* ev)
{
    // The dialog has already ended through beenden, so the close goes through without a question.
    if (ergebnis_ != Ergebnis::Offen) {
        ev->accept();
        return;
    }
    if (!schliessFrage()) {
        // On Cancel the window stays open.
        ev->ignore();
        return;
    }
    ev->accept();
    beenden(ergebnis_);
}

bool ShowKompetenzen(const QString& caption, QStringList& zeilen, QChar kDel, bool nurLesen, tFormular& fenster,
                     const std::function<bool(const QStringList& zeilen)>& speichern)
{
    TFKompetenzen dlg;
    dlg.Vorbereiten(caption, zeilen, kDel, nurLesen, fenster);
    // This copies the bounds, the competence column width (into SB1) and the zoom into the
    // caller's window record. It runs after every end and from beimEnde.
    const auto fensterdaten = [&dlg, &fenster] {
        GetFormBounds(fenster, &dlg);
        fenster.SB1 = dlg.KompSpaltenBreite;
        fenster.ZoomFaktor = dlg.atb_Zoom->value();
    };
    // An end the system asks for: changed levels are saved, as "Ja" on the question of
    // closing saves them.
    const OffeneEingabe beimEnde([&dlg, &fensterdaten, &speichern] {
        dlg.asgKompetenzen->commitEditor();
        // Changed lines go to speichern only while the dialog is still open, editable and changed,
        // and a speichern callback is set.
        if (dlg.ergebnis() == TFKompetenzen::Ergebnis::Offen && !dlg.NoEdit && dlg.Geaendert() && speichern)
            speichern(dlg.Zeilen());
        fensterdaten();
    });
    if (runnerSlot())
        runnerSlot()(dlg);
    else
        dlg.exec();
    fensterdaten();
    // Only OK replaces the caller's lines; any other end leaves them as handed in.
    if (dlg.ergebnis() != TFKompetenzen::Ergebnis::OK)
        return false;
    zeilen = dlg.Zeilen();
    return true;
}

} // namespace wlq
