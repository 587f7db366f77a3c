/*
 * Each added text gets a cheap estimate, and only texts that might be the widest are kept. take()
 * measures the best of them exactly and resets the state for the next column.
 */
#include "widgets/grid/widesttext.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace wlq {

void WidestText::add(const QString& text) {
    if (text.isEmpty())
        return;
    const int e = estimate(text);
    // With highest_ = 100, any estimate below 100*8/10-4 = 76 is dropped.
    if (e < highest_ * 8 / 10 - 4) // far below the widest estimate: never the widest text
        return;
    highest_ = std::max(highest_, e);
    candidates_.emplace_back(e, text);
}

int WidestText::take(int atLeast) {
    // The candidates are sorted by falling estimate, so the loop can stop at the first one too far
    // below the exact width found so far.
    std::sort(candidates_.begin(), candidates_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int w = atLeast;
    QSet<QString> measured;
    constexpr qsizetype kHoechstens = 32;
    for (const auto& [e, text] : candidates_) {
        // The cut-off follows the exact width w as it grows. With w = 120, the loop stops at the
        // first estimate below 92.
        if (e < w * 8 / 10 - 4 || measured.size() >= kHoechstens)
            break;
        if (!measured.contains(text)) {
            measured.insert(text);
            w = std::max(w, int(std::ceil(genau_.horizontalAdvance(text))));
        }
    }
    candidates_.clear();
    highest_ = 0;
    return w;
}

int WidestText::estimate(const QString& text) {
    int sum = 0;
    for (const QChar ch : text) {
        if (ch.unicode() < latin1_.size()) {
            int& a = latin1_[ch.unicode()];
            // The cache stores advance + 1 so that 0 can mean "not measured yet". A character with
            // zero width stores 1 and is not measured again.
            if (a == 0)
                a = fm_.horizontalAdvance(ch) + 1;
            sum += a - 1;
            continue;
        }
        auto it = chars_.constFind(ch.unicode());
        if (it == chars_.cend())
            it = chars_.insert(ch.unicode(), ch.isSurrogate() ? fm_.maxWidth() : fm_.horizontalAdvance(ch));
        sum += *it;
    }
    return sum;
}

} // namespace wlq
