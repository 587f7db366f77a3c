/*
 * Implements search and replace over a grid's cells. The helpers list the shown, editable cells in
 * display order, test a value against the options and work out its replacement. ErsetzeAlle and
 * the dialog's buttons run over that list. Cells are read and written through the model's edit
 * role, and a cell counts as changed only when the new value differs and the model accepts it. The
 * dialog reads its options afresh from its fields on every button press, so edits between presses
 * take effect at once.
 */
#include "widgets/suchenersetzen.h"

#include "widgets/grid/grid.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// Both the comparison and the replacement use this one mapping, so they always agree on letter
// case.
Qt::CaseSensitivity fall(const SuchenErsetzenOptionen& o) { return o.grossKlein ? Qt::CaseSensitive : Qt::CaseInsensitive; }

QString wertVon(const Grid& g, int r, int c)
{
    return g.model()->data(g.model()->index(r, c), Qt::EditRole).toString();
}

// Cells in the order shown: shown rows top down, visible columns left to right.
QList<QPair<int, int>> zellen(const Grid& g)
{
    QList<QPair<int, int>> out;
    // Shown positions are mapped to model rows and columns, so the pairs hold real coordinates,
    // the same kind currentRealRow and currentRealColumn return. Hidden columns and read-only
    // cells are left out.
    for (int i = 0; i < g.shownRowCount(); ++i) {
        const int r = g.realRow(i);
        for (int v = 0; v < g.columnCount(); ++v) {
            const int c = g.realColumn(v);
            if (!g.isColumnHidden(c) && g.isCellEditable(r, c))
                out << qMakePair(r, c);
        }
    }
    return out;
}

bool schreibe(Grid& g, int r, int c, const SuchenErsetzenOptionen& o)
{
    const QString alt = wertVon(g, r, c);
    // True only when the value matches, actually changes and the model accepts it. A replacement
    // that yields the same text, such as "ab" by "ab", writes nothing and fires no edit signal.
    if (!PasstZelle(alt, o))
        return false;
    const QString neu = ErsetzeInWert(alt, o);
    if (neu == alt)
        return false;
    return g.model()->setData(g.model()->index(r, c), neu, Qt::EditRole);
}

} // namespace

bool PasstZelle(const QString& wert, const SuchenErsetzenOptionen& o)
{
    if (o.suche.isEmpty())
        return false;
    // With ganzeZelle and case ignored, "Abc" equals the search "abc"; otherwise a substring is
    // enough.
    return o.ganzeZelle ? wert.compare(o.suche, fall(o)) == 0 : wert.contains(o.suche, fall(o));
}

QString ErsetzeInWert(const QString& wert, const SuchenErsetzenOptionen& o)
{
    if (!PasstZelle(wert, o))
        return wert;
    if (o.ganzeZelle)
        return o.ersatz;
    QString t = wert;
    // Replaces every non-overlapping occurrence from the left, e.g. "aaa" with "aa" replaced by
    // "b" gives "ba".
    return t.replace(o.suche, o.ersatz, fall(o));
}

int ErsetzeAlle(Grid& grid, const SuchenErsetzenOptionen& o)
{
    // Counts changed cells, not occurrences: a cell with three matches counts once.
    int n = 0;
    for (const auto& [r, c] : zellen(grid))
        if (schreibe(grid, r, c, o))
            ++n;
    return n;
}

SuchenErsetzenDialog::SuchenErsetzenDialog(Grid& grid, QWidget* parent) : QDialog(parent), grid_(grid)
{
    setWindowTitle(QStringLiteral("Suchen / ersetzen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* haupt = new QVBoxLayout(this);
    auto* felder = new QGridLayout;
    edSuche = new QLineEdit(this);
    edErsatz = new QLineEdit(this);
    auto* l1 = new QLabel(QStringLiteral("&Suchen nach:"), this);
    auto* l2 = new QLabel(QStringLiteral("&Ersetzen durch:"), this);
    l1->setBuddy(edSuche);
    l2->setBuddy(edErsatz);
    felder->addWidget(l1, 0, 0);
    felder->addWidget(edSuche, 0, 1);
    felder->addWidget(l2, 1, 0);
    felder->addWidget(edErsatz, 1, 1);
    haupt->addLayout(felder);
    cbGrossKlein = new QCheckBox(QStringLiteral("&Groß-/Kleinschreibung beachten"), this);
    cbGanzeZelle = new QCheckBox(QStringLiteral("Nur ganze &Zellinhalte"), this);
    haupt->addWidget(cbGrossKlein);
    haupt->addWidget(cbGanzeZelle);
    lbStatus = new QLabel(this);
    haupt->addWidget(lbStatus);
    auto* knoepfe = new QHBoxLayout;
    const auto knopf = [&](const QString& text, auto fn) {
        auto* b = new QPushButton(text, this);
        // Only Weitersuchen is the default button, so Enter in either field searches on rather
        // than replacing.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        knoepfe->addWidget(b);
        return b;
    };
    knopf(QStringLiteral("&Weitersuchen"), [this] { Weitersuchen(); })->setDefault(true);
    knopf(QStringLiteral("E&rsetzen"), [this] { Ersetzen(); });
    knopf(QStringLiteral("&Alle ersetzen"), [this] { AlleErsetzen(); });
    knopf(QStringLiteral("Schließen"), [this] { close(); });
    haupt->addLayout(knoepfe);
}

SuchenErsetzenOptionen SuchenErsetzenDialog::optionen() const
{
    return {edSuche->text(), edErsatz->text(), cbGrossKlein->isChecked(), cbGanzeZelle->isChecked()};
}

bool SuchenErsetzenDialog::Weitersuchen()
{
    const SuchenErsetzenOptionen o = optionen();
    const QList<QPair<int, int>> alle = zellen(grid_);
    const QPair<int, int> jetzt{grid_.currentRealRow(), grid_.currentRealColumn()};
    // The search starts after the current cell and wraps round, so the current cell is tried last.
    // With five cells and the current one at index 3, the order is 4, 0, 1, 2, 3. An empty list
    // skips the loop, so the modulo never divides by zero.
    const int ab = int(alle.indexOf(jetzt)) + 1; // 0 when the current cell is none of them
    for (int i = 0; i < alle.size(); ++i) {
        const auto& [r, c] = alle[(ab + i) % alle.size()];
        if (PasstZelle(wertVon(grid_, r, c), o)) {
            grid_.setCurrent(r, c);
            lbStatus->clear();
            return true;
        }
    }
    lbStatus->setText(QStringLiteral("\"%1\" nicht gefunden.").arg(o.suche));
    return false;
}

void SuchenErsetzenDialog::Ersetzen()
{
    const int r = grid_.currentRealRow(), c = grid_.currentRealColumn();
    // Nothing is written when there is no current cell or it is read-only; the search moves on
    // regardless.
    if (r >= 0 && c >= 0 && grid_.isCellEditable(r, c))
        schreibe(grid_, r, c, optionen());
    Weitersuchen();
}

int SuchenErsetzenDialog::AlleErsetzen()
{
    const int n = ErsetzeAlle(grid_, optionen());
    lbStatus->setText(n == 1 ? QStringLiteral("1 Zelle ersetzt.") : QStringLiteral("%1 Zellen ersetzt.").arg(n));
    return n;
}

void ShowSuchenErsetzen(Grid* grid, QWidget* parent)
{
    if (!grid)
        return;
    QWidget* eigner = parent ? parent : grid->window();
    SuchenErsetzenDialog* d = nullptr;
    // A dialog already open for this grid under the same owner is reused and keeps its texts and
    // checkboxes; if there are several, the last one found wins.
    for (auto* vorhanden : eigner->findChildren<SuchenErsetzenDialog*>())
        if (&vorhanden->grid() == grid)
            d = vorhanden;
    if (!d)
        d = new SuchenErsetzenDialog(*grid, eigner);
    d->show();
    d->raise();
    d->activateWindow();
    d->edSuche->setFocus();
}

} // namespace wlq
