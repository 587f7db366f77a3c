#pragma once
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace wlq {

// The width of the widest of many texts in one font, without asking the text engine about
// each: every text is first estimated from the advances of its characters (measured once
// per character); only texts whose estimate comes near the widest so far are measured,
// each distinct text once, the 32 highest estimates at most (a column of numbers has
// thousands of equal estimates; beyond the first few they add nothing). Kerning and shaping
// change a text's width by far less than the margin left for them.
class WidestText {
public:
    explicit WidestText(const QFontMetrics& fm) : fm_(fm), genau_(fm) {}
    void add(const QString& text);
    // The width of the widest text added since the last call, at least `atLeast`: its exact
    // advance rounded up to whole pixels (a cell draws its text to a fraction of a pixel and
    // cuts it with "…" where it is wider by any fraction).
    int take(int atLeast = 0);

private:
    int estimate(const QString& text);
    const QFontMetrics& fm_;
    const QFontMetricsF genau_;
    std::array<int, 256> latin1_{}; // advance + 1 of each Latin-1 character seen (0: not yet)
    QHash<char16_t, int> chars_;    // the others
    std::vector<std::pair<int, QString>> candidates_;
    int highest_ = 0;
};

} // namespace wlq
