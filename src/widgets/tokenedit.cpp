/*
 * A list editor: the values sit as chips in a wrapping list above an edit line whose completer
 * matches anywhere in the look-up texts, ignoring case. Typed or completed text goes through
 * takeTyped into addValue, which cleans it, appends and colours a chip, then emits valueAdded and
 * valuesChanged. removeValue emits valueRemoved and then valuesChanged. One event filter on the
 * list, its viewport and the edit line turns Backspace, Delete and double clicks into removals or
 * editorDoubleClicked. The free functions move values between a separator-terminated string and
 * the chips, and fill the completion texts from FeldTrenner lines.
 */
#include "widgets/tokenedit.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStringListModel>
#include <QVBoxLayout>

namespace wlq {

namespace {

// Draws a value as a rounded chip in its own background (the selection colour while
// selected), so each value can carry a colour of its own.
class ChipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        const QVariant bg = index.data(Qt::BackgroundRole);
        // A selected chip always takes the highlight colour. Otherwise it takes the background
        // that colorChip set on the item, and the alternate base only when the item has none.
        const QColor fill = selected ? pal.color(QPalette::Highlight)
            : bg.canConvert<QBrush>() ? bg.value<QBrush>().color()
                                      : pal.color(QPalette::AlternateBase);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(pal.color(QPalette::Mid));
        p->setBrush(fill);
        // The rectangle shrinks by half a pixel on each side so the one-pixel outline falls inside
        // option.rect. A radius of half the height makes the chip's ends semicircles.
        const QRectF r = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p->setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
        p->setFont(option.font);
        p->drawText(option.rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics fm(option.font);
        // The text width plus 16 pixels of padding, and the line height plus 4; for example, text
        // 40 pixels wide gives a chip 56 wide.
        return {fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 16, fm.height() + 4};
    }
};

} // namespace

TokenEdit::TokenEdit(QWidget* parent, QChar separator) : QWidget(parent), sep_(separator)
{
    chips_ = new QListWidget(this);
    chips_->setObjectName(QStringLiteral("chips"));
    chips_->setFlow(QListView::LeftToRight);
    chips_->setWrapping(true);
    chips_->setResizeMode(QListView::Adjust);
    chips_->setSpacing(3);
    chips_->setSelectionMode(QAbstractItemView::SingleSelection);
    chips_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    chips_->setItemDelegate(new ChipDelegate(chips_));
    // Key presses reach the list itself, but mouse events reach its viewport, so the filter is
    // installed on both.
    chips_->installEventFilter(this);
    chips_->viewport()->installEventFilter(this);
    chips_->setToolTip(QStringLiteral("Entf oder Doppelklick entfernt den Eintrag"));

    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(QStringLiteral("Eintrag hinzufügen ..."));
    edit_->installEventFilter(this);
    completionModel_ = new QStringListModel(this);
    completer_ = new QCompleter(completionModel_, this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    edit_->setCompleter(completer_);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    lay->addWidget(chips_, 1);
    lay->addWidget(edit_);

    connect(edit_, &QLineEdit::returnPressed, this, &TokenEdit::takeTyped);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& text) {
        edit_->setText(text);
        takeTyped();
    });
    connect(chips_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* it) { removeValue(chips_->row(it)); });
}

QStringList TokenEdit::values() const
{
    QStringList out;
    for (int i = 0; i < chips_->count(); ++i)
        out << chips_->item(i)->text();
    return out;
}

void TokenEdit::clearValues()
{
    chips_->clear();
    emit valuesChanged();
}

void TokenEdit::addValue(const QString& text)
{
    // A value holding the separator would split into two on the next read.
    QString t = text;
    // Example: " a;b " becomes "ab" and then stays "ab" after trimming. Text that is empty after
    // this adds no chip and emits nothing.
    t.remove(sep_);
    t = t.trimmed();
    if (t.isEmpty())
        return;
    chips_->addItem(t);
    // The chip is coloured before the signals, so handlers already see its final background.
    colorChip(chips_->count() - 1);
    emit valueAdded(t);
    emit valuesChanged();
}

void TokenEdit::removeValue(int index)
{
    if (index < 0 || index >= chips_->count())
        return;
    // takeItem hands the item over to this code; the text is read before the item is deleted, for
    // valueRemoved.
    QListWidgetItem* item = chips_->takeItem(index);
    const QString text = item->text();
    delete item;
    emit valueRemoved(text);
    emit valuesChanged();
}

void TokenEdit::setValueColor(std::function<QColor(const QString&)> fn)
{
    valueColor_ = std::move(fn);
    for (int i = 0; i < chips_->count(); ++i)
        colorChip(i);
}

void TokenEdit::colorChip(int index)
{
    QListWidgetItem* item = chips_->item(index);
    // When there is no colour function, or it returns an invalid colour, the chip falls back to
    // the palette's alternate base.
    const QColor c = valueColor_ ? valueColor_(item->text()) : QColor();
    item->setBackground(c.isValid() ? c : chips_->palette().color(QPalette::AlternateBase));
}

void TokenEdit::clearLookup()
{
    lookup_.clear();
    // Only the texts feed the completer; the values of the pairs are kept in lookup_ alone.
    completionModel_->setStringList({});
}

void TokenEdit::addLookup(const QString& text, const QString& value)
{
    lookup_.append({text, value});
    // The model's whole list is copied, extended and set again, so the completer sees the new
    // text.
    QStringList texts = completionModel_->stringList();
    texts << text;
    completionModel_->setStringList(texts);
}

void TokenEdit::takeTyped()
{
    const QString typed = edit_->text();
    // The edit line is cleared before addValue, so handlers of its signals already find the edit
    // line empty.
    edit_->clear();
    addValue(typed);
}

bool TokenEdit::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::MouseButtonDblClick) {
        // A double click on a chip removes it (the list's own signal); beside the chips and
        // in the edit line it is the editor's.
        const bool besideChips =
            obj == chips_->viewport() && !chips_->itemAt(static_cast<QMouseEvent*>(ev)->position().toPoint());
        if (besideChips || obj == edit_) {
            emit editorDoubleClicked();
            return true;
        }
    }
    if (ev->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(ev);
        // Backspace removes the last chip only while nothing is typed, and returning true keeps it
        // from reaching the edit line.
        if (obj == edit_ && ke->key() == Qt::Key_Backspace && edit_->text().isEmpty() && chips_->count() > 0) {
            removeValue(chips_->count() - 1);
            return true;
        }
        if (obj == chips_ && ke->key() == Qt::Key_Delete && chips_->currentRow() >= 0) {
            removeValue(chips_->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

void SetListEditorValues(const QString& s, TokenEdit& editor)
{
    editor.clearValues();
    const QString sep(editor.separator());
    // The editor is already cleared, so an empty string leaves it without values.
    if (s.isEmpty())
        return;
    // Fields are counted from 1. Any empty field that GetField returns is dropped by addValue.
    const int n = CountFields(sep, s);
    for (int i = 1; i <= n; ++i)
        editor.addValue(GetField(i, sep, s));
}

void SetListEditorLookup(const QStringList& list, TokenEdit& editor)
{
    editor.clearLookup();
    for (const QString& line : list) {
        // Field 1 is the whole line when it holds no separator.
        const QString first = line.contains(FeldTrenner) ? GetField(1, FeldTrenner, line) : line;
        editor.addLookup(first, GetField(2, FeldTrenner, line));
    }
}

QString GetListEditorValues(const TokenEdit& editor)
{
    QString out;
    for (const QString& v : editor.values())
        out += v + editor.separator();
    return out;
}

} // namespace wlq
