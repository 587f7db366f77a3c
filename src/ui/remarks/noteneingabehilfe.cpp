/*
 * Keeps a single grade-button tool window, held in instanz() as a QPointer. ShowNotenEingabeHilfe
 * creates it on the first call and then restyles and retitles it, reloads the grade sets and
 * refreshes the buttons. The palette does not reach the grade grid itself: it works through the
 * NotenPaletteZiel callbacks set with SetNotenPaletteZiel, and NotenPaletteZielFuer builds such a
 * target over a LeistungsdatenWidget. A click turns the button label into a value, writes it to
 * the current row when it differs and the row may be edited, moves on, and refreshes which buttons
 * are active. Closing stores the bounds, clears WLQDat.NotenEingabeHilfe and the instance, and the
 * window deletes itself.
 */
#include "ui/remarks/noteneingabehilfe.h"

#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/styling.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>

namespace wlq {

namespace {

QPointer<TfNotenEingabeHilfe>& instanz()
{
    // The QPointer becomes null by itself when the window deletes itself on close
    // (WA_DeleteOnClose).
    static QPointer<TfNotenEingabeHilfe> p;
    return p;
}

NotenPaletteZiel& ziel()
{
    // While a callback of the target is unset, the palette finds no row, or writes or moves
    // nothing.
    static NotenPaletteZiel z;
    return z;
}

// Design size of the palette, used while its record holds none.
constexpr int kBreite = 200;
constexpr int kHoehe = 200;

} // namespace

NotenPaletteZiel SetNotenPaletteZiel(NotenPaletteZiel z)
{
    // The previous target is handed back to the caller.
    NotenPaletteZiel vorher = std::move(ziel());
    ziel() = std::move(z);
    return vorher;
}

NotenPaletteZiel NotenPaletteZielFuer(LeistungsdatenWidget& ld)
{
    // Through the QPointer, callbacks that outlive the widget return no row, refuse edits and do
    // nothing, instead of touching a deleted widget.
    QPointer<LeistungsdatenWidget> p(&ld);
    NotenPaletteZiel z;
    z.aktuelleZeile = [p]() -> std::optional<NotenPaletteZeile> {
        if (!p)
            return std::nullopt;
        Grid* g = p->asgLeistungsdaten;
        const int zeile = g->currentRealRow();
        // GetLeistungSchueler fills the global AktuellerSchueler. A row without a current cell or
        // without a pupil gives no row.
        if (zeile < 0 || !GetLeistungSchueler(p->GetLeistungIndex(zeile), AktuellerSchueler))
            return std::nullopt;
        const tSpalten& sp = WLQDat.Spalten;
        return NotenPaletteZeile{zeile, g->cell(zeile, sp.Art), AktuellerSchueler.ASDJahrgang, g->cell(zeile, sp.Noten)};
    };
    z.darfBearbeiten = [p](int zeile) { return p && p->CanEditCell(zeile, WLQDat.Spalten.Noten); };
    z.eintragen = [p](int zeile, QString& wert) { return p && p->ValidateCell(zeile, WLQDat.Spalten.Noten, wert); };
    z.weiter = [p](int zeile) {
        if (!p)
            return;
        // The row is resized at its shown position (the grid may be sorted); then the cursor moves
        // to the next cell.
        p->asgLeistungsdaten->view()->resizeRowToContents(p->asgLeistungsdaten->shownRow(zeile));
        p->ZelleWeiter(1);
    };
    return z;
}

TfNotenEingabeHilfe::TfNotenEingabeHilfe(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("fNotenEingabeHilfe"));
    setWindowTitle(QStringLiteral("Noten - Eingabehilfe"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kBreite, kHoehe);
    asgNoten = new QWidget(this);
    asgNoten->setObjectName(QStringLiteral("asgNoten"));
    // knoepfe_[i] belongs to NotenKnoepfe()[i]. Knopf, SetupAsgNoten, SetPktModus and
    // UpdateNotenButtons all rely on that shared index.
    for (const NotenKnopf& k : NotenKnoepfe()) {
        auto* b = new QPushButton(k.code, asgNoten);
        b->setObjectName(QStringLiteral("btn_") + k.code);
        b->setToolTip(k.hinweis);
        b->setFocusPolicy(Qt::NoFocus); // the grade grid keeps the focus
        connect(b, &QPushButton::clicked, this, [this, b] { Klick(b); });
        knoepfe_ << b;
    }
    pmNoten = new QMenu(this);
    miNoten = pmNoten->addAction(QStringLiteral("Noten"));
    miNoten->setToolTip(QStringLiteral("Notendarstelung"));
    miPunkte = pmNoten->addAction(QStringLiteral("Punkte"));
    miPunkte->setToolTip(QStringLiteral("Punkt-Darstellung"));
    connect(miNoten, &QAction::triggered, this, [this] { SetPktModus(false); });
    connect(miPunkte, &QAction::triggered, this, [this] { SetPktModus(true); });
    asgNoten->setContextMenuPolicy(Qt::CustomContextMenu);
    for (QPushButton* b : knoepfe_)
        b->setContextMenuPolicy(Qt::NoContextMenu); // the grid's menu over the buttons too
    connect(asgNoten, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmNoten->popup(asgNoten->mapToGlobal(p)); });
}

TfNotenEingabeHilfe::~TfNotenEingabeHilfe() = default;

// The height is split into eight button rows with a one-pixel gap; for example, 200 pixels give
// 200 / 8 - 1 = 24.
int TfNotenEingabeHilfe::zeilenHoehe() const { return asgNoten->height() / 8 - 1; }

void TfNotenEingabeHilfe::InitNotenAuswahl() { sets_ = wlq::InitNotenAuswahl(WLQDat.slNoten2, WLQDat.slNoten); }

void TfNotenEingabeHilfe::SetupAsgNoten()
{
    asgNoten->setGeometry(rect());
    // There are three button columns. At a width of 200, each button is 65 wide and column 2
    // starts at 2 * 66 = 132.
    const int breite = asgNoten->width() / 3 - 1;
    const int hoehe = zeilenHoehe();
    for (int i = 0; i < knoepfe_.size(); ++i) {
        const NotenKnopf& k = NotenKnoepfe()[i];
        knoepfe_[i]->setGeometry(k.spalte * (breite + 1), k.zeile * (hoehe + 1), breite, hoehe);
    }
}

void TfNotenEingabeHilfe::SetPktModus(bool on)
{
    pktModus_ = on;
    for (int i = 0; i < knoepfe_.size(); ++i)
        knoepfe_[i]->setText(NotenKnopfBeschriftung(NotenKnoepfe()[i].code, on));
    // The enabled buttons follow the new labels at once.
    UpdateNotenButtons(true);
}

QPushButton* TfNotenEingabeHilfe::Knopf(const QString& code) const
{
    for (int i = 0; i < knoepfe_.size(); ++i)
        if (NotenKnoepfe()[i].code == code)
            return knoepfe_[i];
    return nullptr;
}

void TfNotenEingabeHilfe::UpdateNotenButtons(bool erzwingen)
{
    // Without a target or a current row, ErlaubteNoten gets nullopt and the year-level check gives
    // false.
    const std::optional<NotenPaletteZeile> zeile = ziel().aktuelleZeile ? ziel().aktuelleZeile() : std::nullopt;
    const QString erlaubt = ErlaubteNoten(sets_, zeile, zeile && IsSekI(zeile->jahrgang), WLQDat.RZTUserDat.ZeigeErwNotenSI);
    // auswahlNoten_ caches the last allowed set; the buttons are restyled only when it changes or
    // erzwingen is true.
    if (erlaubt == auswahlNoten_ && !erzwingen)
        return;
    auswahlNoten_ = erlaubt;
    asgNoten->show();
    const int hoehe = zeilenHoehe();
    for (int i = 0; i < knoepfe_.size(); ++i) {
        QPushButton* b = knoepfe_[i];
        // The code is taken back from the label in the current mode, so point labels are judged as
        // their grades.
        const QString code = NotenKnopfCode(b->text(), pktModus_);
        const NotenKnopfAussehen a = NotenKnopfStil(code, NotenKnoepfe()[i].zeile, erlaubt, hoehe);
        b->setEnabled(a.aktiv);
        QFont f = b->font();
        f.setBold(a.aktiv);
        f.setPointSize(std::max(a.schriftgroesse, 1));
        b->setFont(f);
        // Each button starts from the container's palette, so a button with no valid colour goes
        // back to the default text colour.
        QPalette pal = asgNoten->palette();
        if (a.farbe.isValid()) {
            pal.setColor(QPalette::Active, QPalette::ButtonText, a.farbe);
            pal.setColor(QPalette::Inactive, QPalette::ButtonText, a.farbe);
        }
        b->setPalette(pal);
    }
}

void TfNotenEingabeHilfe::Klick(QPushButton* knopf)
{
    // A label with no value does nothing.
    const std::optional<QString> wert = NotenKlickWert(knopf->text(), pktModus_);
    if (!wert)
        return;
    const NotenPaletteZiel& z = ziel();
    const std::optional<NotenPaletteZeile> zeile = z.aktuelleZeile ? z.aktuelleZeile() : std::nullopt;
    if (!zeile)
        return;
    // If the row already has this grade, nothing is written, but the cursor still moves on.
    if (*wert != zeile->note && z.darfBearbeiten && z.darfBearbeiten(zeile->zeile) && z.eintragen) {
        // eintragen takes the value by reference, so it gets a copy.
        QString w = *wert;
        z.eintragen(zeile->zeile, w);
    }
    if (z.weiter)
        z.weiter(zeile->zeile);
    UpdateNotenButtons(false);
}

void TfNotenEingabeHilfe::resizeEvent(QResizeEvent* ev)
{
    QWidget::resizeEvent(ev);
    // The buttons are laid out for the new size, and their font sizes follow the new row height.
    SetupAsgNoten();
    UpdateNotenButtons(true);
}

bool TfNotenEingabeHilfe::event(QEvent* ev)
{
    if (ev->type() == QEvent::WindowActivate && !ausgerichtet_) {
        // The place was set before the first showing (ShowNotenEingabeHilfe).
        SetupAsgNoten();
        ausgerichtet_ = true;
    }
    return QWidget::event(ev);
}

void TfNotenEingabeHilfe::closeEvent(QCloseEvent* ev)
{
    // geschlossen_ makes the bookkeeping run once, even if close arrives twice. The instance is
    // cleared only if it still points to this window.
    if (!geschlossen_) {
        geschlossen_ = true;
        GetFormBounds(WLQDat.NotenEingabeHilfeFenster, this);
        WLQDat.NotenEingabeHilfe = false;
        if (instanz() == this)
            instanz() = nullptr;
    }
    ev->accept();
}

void ShowNotenEingabeHilfe(const QString& name, const QString& note, bool punkte)
{
    TfNotenEingabeHilfe* p = instanz();
    if (!p) {
        p = new TfNotenEingabeHilfe(nullptr);
        instanz() = p;
        // A new window is set up in this order: grade sets, button geometry, label mode, then its
        // place and showing. Later calls do not change the label mode.
        p->InitNotenAuswahl();
        p->SetupAsgNoten();
        p->SetPktModus(punkte);
        // Without a stored size: the designed one, centred on the window it serves (the
        // active one), within the screen; a stored one is pulled onto its screen.
        PlaceFormular(p, WLQDat.NotenEingabeHilfeFenster, ErsteGroesse::Inhalt, QSize(kBreite, kHoehe));
        p->show();
    }
    StyleForm(p, false);
    p->setWindowTitle(name + QStringLiteral(": ") + note);
    // The grade sets are read again on every call, and the buttons are restyled only if the
    // allowed set changed.
    p->InitNotenAuswahl();
    p->UpdateNotenButtons(false);
}

void CloseNotenEingabeHilfe()
{
    // close() runs closeEvent, and WA_DeleteOnClose then deletes the window.
    if (TfNotenEingabeHilfe* p = instanz())
        p->close();
}

// Returns null while no palette is open.
TfNotenEingabeHilfe* NotenEingabeHilfe() { return instanz(); }

} // namespace wlq
