/*
 * Converts a header's section widths, visibility and visual order to and from the string that
 * FormatColumnStates and ParseColumnStates handle. The QTableView overloads pass on the horizontal
 * header.
 */
#include "widgets/headerstates.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>

namespace wlq {

QString GetColumnStates(const QHeaderView* header, bool allVisible)
{
    ColumnStates cs;
    const int n = header->count();
    // A hidden section reports size 0; its width before hiding is only readable by showing
    // it for a moment (signals blocked, so nobody sees the flicker).
    auto* h = const_cast<QHeaderView*>(header);
    // The blocker restores signal delivery when the function returns.
    const QSignalBlocker block(h);
    for (int logical = 0; logical < n; ++logical) {
        const bool hidden = h->isSectionHidden(logical);
        if (hidden)
            h->setSectionHidden(logical, false);
        cs.widths.append(h->sectionSize(logical));
        if (hidden)
            h->setSectionHidden(logical, true);
        // widths and visible are indexed by logical section, while order lists the logical section
        // found at each visual position.
        cs.visible.append(allVisible || !hidden);
    }
    for (int visual = 0; visual < n; ++visual)
        cs.order.append(h->logicalIndex(visual));
    return FormatColumnStates(cs);
}

QString GetColumnStates(const QTableView* view, bool allVisible)
{
    return GetColumnStates(view->horizontalHeader(), allVisible);
}

bool ApplyColumnStates(QHeaderView* header, const QString& states)
{
    const auto cs = ParseColumnStates(states);
    // Both checks come before any change, so a refused string leaves the header untouched.
    if (!cs || cs->count() != header->count())
        return false;
    const int n = cs->count();
    // Positions are filled from left to right, and earlier positions stay fixed. With order
    // [2,0,1], the first step moves logical 2 from visual 2 to 0, which leaves 0 at visual 1 and 1
    // at visual 2, so no more moves are needed.
    for (int visual = 0; visual < n; ++visual) {
        const int logical = cs->order[visual];
        const int from = header->visualIndex(logical);
        if (from != visual)
            header->moveSection(from, visual);
    }
    for (int logical = 0; logical < n; ++logical) {
        // As in GetColumnStates, the section is shown before it is resized. A stored width of 0
        // keeps the current width.
        header->setSectionHidden(logical, false);
        if (cs->widths[logical] > 0)
            header->resizeSection(logical, cs->widths[logical]);
        header->setSectionHidden(logical, !cs->visible[logical]);
    }
    return true;
}

bool ApplyColumnStates(QTableView* view, const QString& states)
{
    return ApplyColumnStates(view->horizontalHeader(), states);
}

} // namespace wlq
