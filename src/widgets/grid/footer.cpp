/*
 * Builds and runs the grid's search bar, a wrapping row of a close button, the search edit, next
 * and previous buttons, a highlight toggle, a match-case box and a result label. Each change of
 * text, case or highlight calls rebuildMatches, which collects into matches_ the cells whose text
 * starts with the search text, in display order, and marks them in the model when highlighting is
 * on. findNext and findPrevious rebuild that list and step matchPos_ through it; a matchPos_ of -1
 * means no match is chosen yet, so the next step starts from the current cell.
 */
#include "widgets/grid/grid.h"

#include "widgets/grid/model.h"
#include "widgets/grid/view.h"
#include "widgets/zeilenlayout.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace wlq {

// --- search footer ---

void Grid::buildSearchFooter() {
    // Its parts wrap onto further lines where the grid is narrow, so every
    // button stays whole (the edit takes what its line has left).
    footer_ = new QWidget(this);
    auto* fl = new ZeilenLayout(footer_);
    fl->setContentsMargins(2, 2, 2, 2);
    closeButton_ = new QToolButton(footer_);
    closeButton_->setText(QStringLiteral("\u2715"));
    closeButton_->setAutoRaise(true);
    searchEdit_ = new QLineEdit(footer_);
    searchEdit_->setMinimumWidth(120);
    nextButton_ = new QPushButton(footer_);
    prevButton_ = new QPushButton(footer_);
    highlightButton_ = new QPushButton(footer_);
    highlightButton_->setCheckable(true);
    // Enter in a dialog must not press a footer button.
    for (QPushButton* b : {nextButton_, prevButton_, highlightButton_})
        b->setAutoDefault(false);
    caseBox_ = new QCheckBox(footer_);
    resultLabel_ = new QLabel(footer_);
    fl->addWidget(closeButton_);
    fl->addWidget(searchEdit_);
    fl->addWidget(nextButton_);
    fl->addWidget(prevButton_);
    fl->addWidget(highlightButton_);
    fl->addWidget(caseBox_);
    fl->addWidget(resultLabel_);
    // Comes after every part is created: it sets their texts and writes the label, so it
    // dereferences each of them.
    setSearchFooterTexts(footerTexts_);
    footer_->hide();
    connect(closeButton_, &QToolButton::clicked, this, [this] { setSearchFooterVisible(false); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { findNext(); });
    connect(prevButton_, &QPushButton::clicked, this, [this] { findPrevious(); });
    connect(highlightButton_, &QPushButton::toggled, this, [this](bool on) { setHighlightMatches(on); });
    connect(caseBox_, &QCheckBox::toggled, this, [this](bool on) { setMatchCase(on); });
    connect(searchEdit_, &QLineEdit::textChanged, this, [this] {
        // A new text drops the chosen match, so the next step starts from the current cell and the
        // label goes empty.
        matchPos_ = -1;
        rebuildMatches();
        updateSearchLabel();
    });
}

void Grid::setSearchFooterVisible(bool visible) { footer_->setVisible(visible); }
// isHidden reports the footer's own flag, so this is true for a shown footer even while the grid
// itself is not on screen.
bool Grid::searchFooterVisible() const { return !footer_->isHidden(); }
QLineEdit* Grid::searchEdit() const { return searchEdit_; }
QWidget* Grid::searchFooter() const { return footer_; }

void Grid::setSearchFooterTexts(const SearchFooterTexts& texts) {
    footerTexts_ = texts;
    nextButton_->setText(texts.next);
    prevButton_->setText(texts.previous);
    highlightButton_->setText(texts.highlight);
    caseBox_->setText(texts.matchCase);
    closeButton_->setToolTip(texts.closeHint);
    nextButton_->setToolTip(texts.nextHint);
    prevButton_->setToolTip(texts.previousHint);
    highlightButton_->setToolTip(texts.highlightHint);
    updateSearchLabel();
}

void Grid::setMatchCase(bool on) {
    matchCase_ = on;
    if (caseBox_->isChecked() != on) {
        // Without the blocker the box's toggled signal would call setMatchCase a second time.
        const QSignalBlocker block(caseBox_);
        caseBox_->setChecked(on);
    }
    matchPos_ = -1;
    rebuildMatches();
    updateSearchLabel();
}

void Grid::setHighlightMatches(bool on) {
    highlight_ = on;
    if (highlightButton_->isChecked() != on) {
        const QSignalBlocker block(highlightButton_);
        highlightButton_->setChecked(on);
    }
    // The set of matches stays the same; only the model's highlighted cells change, so the chosen
    // match is kept.
    rebuildMatches();
}

void Grid::rebuildMatches() {
    matches_.clear();
    const QString needle = searchEdit_->text();
    if (!needle.isEmpty()) {
        const Qt::CaseSensitivity cs = matchCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // Shown rows, then visual columns, in order, so matches_ runs as the grid is read; hidden
        // columns are skipped.
        for (int s = 0; s < shownRowCount(); ++s) {
            const int r = realRow(s);
            for (int v = 0; v < columnCount(); ++v) {
                const int c = realColumn(v);
                if (isColumnHidden(c))
                    continue;
                // A prefix match, not a substring one: with the text "ma", "math" matches and
                // "Sigma" does not.
                if (model_->cell(r, c).text.startsWith(needle, cs))
                    matches_ << qMakePair(r, c);
            }
        }
    }
    model_->highlighted.clear();
    if (highlight_)
        for (const auto& m : matches_)
            model_->highlighted.insert(m);
    view_->viewport()->update();
    // A position past a shorter list is dropped; a position still in range is kept, even if it now
    // names another cell.
    if (matchPos_ >= matches_.size())
        matchPos_ = -1;
}

bool Grid::stepMatch(int dir) {
    rebuildMatches();
    if (matches_.isEmpty()) {
        matchPos_ = -1;
        updateSearchLabel();
        return false;
    }
    if (matchPos_ < 0) {
        // Start from the current cell: the first match after (or before) it.
        const int curShown = shownRow(currentRealRow());
        // Without a current column curVis is -1, so every match in the current row counts as after
        // it and none as before.
        const int curVis = currentRealColumn() >= 0 ? visualColumn(currentRealColumn()) : -1;
        int pick = -1;
        const int n = int(matches_.size());
        for (int k = 0; k < n; ++k) {
            const int i = dir > 0 ? k : n - 1 - k;
            const int s = shownRow(matches_[i].first);
            const int v = visualColumn(matches_[i].second);
            const bool after = s > curShown || (s == curShown && v > curVis);
            const bool before = s < curShown || (s == curShown && v < curVis);
            if ((dir > 0 && after) || (dir < 0 && before)) {
                pick = i;
                break;
            }
        }
        // With no match beyond the current cell the search wraps round: forward to the first
        // match, backward to the last.
        matchPos_ = pick >= 0 ? pick : (dir > 0 ? 0 : n - 1);
    } else {
        // Adding the count keeps the left side non-negative: with 3 matches, position 0 and dir -1
        // give (0 - 1 + 3) % 3 = 2.
        matchPos_ = (matchPos_ + dir + int(matches_.size())) % int(matches_.size());
    }
    const auto m = matches_[matchPos_];
    const QModelIndex i = viewIndex(m.first, m.second);
    // With row selection the match's whole row is selected, otherwise only its cell.
    view_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                    (view_->selectionBehavior() == QAbstractItemView::SelectRows
                                                         ? QItemSelectionModel::Rows
                                                         : QItemSelectionModel::NoUpdate));
    view_->scrollTo(i);
    updateSearchLabel();
    return true;
}

bool Grid::findNext() { return stepMatch(+1); }
bool Grid::findPrevious() { return stepMatch(-1); }
int Grid::matchCount() const { return int(matches_.size()); }

QString Grid::searchResultText() const {
    if (matches_.isEmpty() || matchPos_ < 0)
        return {};
    // The first %d takes the 1-based position, the second the count: "%d of %d" at position 1 of 3
    // matches gives "2 of 3".
    QString s = footerTexts_.resultFormat;
    const int a = s.indexOf(QLatin1String("%d"));
    if (a >= 0)
        s.replace(a, 2, QString::number(matchPos_ + 1));
    const int b = s.indexOf(QLatin1String("%d"));
    if (b >= 0)
        s.replace(b, 2, QString::number(matches_.size()));
    return s;
}

void Grid::updateSearchLabel() { resultLabel_->setText(searchResultText()); }

} // namespace wlq
