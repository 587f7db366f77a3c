#include "widgets/grid/delegate.h"

#include "widgets/styling.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace wlq {

// GridDelegate

namespace {

// Text the plain paint draws exactly as the style's text layout does: one line of Latin-1
// characters without controls (every font the grids use has them: a character taken from
// another font could make the style's line higher), no trailing blank (a layout leaves
// trailing blanks out when it aligns a line).
bool plainText(const QString& text) {
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0xFF)
            return false;
    }
    return text.isEmpty() || !text.back().isSpace();
}

// A text advance in the 1/64 pixel steps the text engine computes with.
int inSixtyFourths(qreal v) {
    return qRound(v * 64);
}

} // namespace

struct GridDelegate::Texte {
    struct Text {
        QStaticText statisch;
        int breite64 = 0; // advance in 1/64 pixels
    };
    QFont font;
    QFontMetricsF fm;
    QHash<QString, Text> texte;
    explicit Texte(const QFont& f) : font(f), fm(f) {}
    const Text& text(const QString& t) {
        auto it = texte.constFind(t);
        if (it == texte.cend()) {
            if (texte.size() >= 4096) // a bound for a grid scrolled through many names
                texte.clear();
            Text neu{QStaticText(t), inSixtyFourths(fm.horizontalAdvance(t))};
            neu.statisch.setTextFormat(Qt::PlainText);
            it = texte.insert(t, neu);
        }
        return *it;
    }
};

GridDelegate::GridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
GridDelegate::~GridDelegate() = default;

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    MacheZelleLesbar(&opt);
    if (paintPlainCell(painter, opt))
        return;
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

bool GridDelegate::paintPlainCell(QPainter* p, const QStyleOptionViewItem& opt) const {
    constexpr QStyleOptionViewItem::ViewItemFeatures eigene =
        QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
    // The focused cell (one per view) keeps the style's frame and text rects as they are.
    if ((opt.features & eigene) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) ||
        opt.direction != Qt::LeftToRight || !plainText(opt.text))
        return false;
    const QWidget* w = opt.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    p->save();
    p->setClipRect(opt.rect, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        p->setPen(opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        // The painter would complete a font from its device's font where the font leaves a
        // property open; the style's text layout takes the cell's font as it is.
        QFont schrift = opt.font;
        schrift.setResolveMask(QFont::AllPropertiesResolved);
        p->setFont(schrift);
        auto it = std::find_if(texte_.begin(), texte_.end(), [&](const auto& t) { return t->font == schrift; });
        if (it == texte_.end()) {
            if (texte_.size() >= 8)
                texte_.erase(texte_.begin());
            it = texte_.insert(texte_.end(), std::make_unique<Texte>(schrift));
        }
        Texte& t = **it;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        const QRect r = opt.rect.adjusted(margin, 0, -margin, 0);
        const Texte::Text* text = &t.text(opt.text);
        if (text->breite64 > r.width() * 64) {
            const QString gekuerzt = QFontMetrics(schrift).elidedText(opt.text, opt.textElideMode, r.width());
            text = &t.text(gekuerzt);
        }
        // As the style places the line: aligned in the text rect's width in 1/64 pixels (the
        // text engine's unit), its height (rounded up to whole pixels) aligned in whole pixels
        // as QStyle::alignedRect aligns (halves each rounded down on their own).
        const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        int x64 = 0;
        if (align & Qt::AlignRight)
            x64 = r.width() * 64 - text->breite64;
        else if (align & Qt::AlignHCenter)
            x64 = (r.width() * 64 - text->breite64) / 2;
        const int zeile = int(std::ceil(t.fm.ascent() + t.fm.descent()));
        int y = r.top();
        if (align & Qt::AlignBottom)
            y += r.height() - zeile;
        else if (!(align & Qt::AlignTop))
            y += r.height() / 2 - zeile / 2;
        p->drawStaticText(QPointF(r.left() + x64 / 64.0, y), text->statisch);
    }
    p->restore();
    return true;
}

} // namespace wlq
