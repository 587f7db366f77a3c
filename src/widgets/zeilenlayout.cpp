#include "widgets/zeilenlayout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace wlq {

ZeilenLayout::ZeilenLayout(QWidget* parent) : QLayout(parent) {}

ZeilenLayout::~ZeilenLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ZeilenLayout::addItem(QLayoutItem* item) { items_.append(item); }

int ZeilenLayout::count() const { return int(items_.size()); }

QLayoutItem* ZeilenLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* ZeilenLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

Qt::Orientations ZeilenLayout::expandingDirections() const { return Qt::Horizontal; }

bool ZeilenLayout::hasHeightForWidth() const { return true; }

int ZeilenLayout::heightForWidth(int width) const { return anordnen(QRect(0, 0, width, 0), false); }

int ZeilenLayout::abstand() const
{
    if (spacing() >= 0)
        return spacing();
    const QWidget* w = parentWidget();
    return w ? w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, w) : 6;
}

QSize ZeilenLayout::minimumSize() const
{
    // The widest widget alone on its line: no narrower, or it would be cut (the height its
    // lines need at the current width is set on the widget, see setGeometry).
    QSize s;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ZeilenLayout::sizeHint() const
{
    // All on one line.
    int breite = 0, hoehe = 0, n = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize h = item->sizeHint();
        breite += h.width();
        hoehe = std::max(hoehe, h.height());
        ++n;
    }
    const QMargins m = contentsMargins();
    return QSize(breite + std::max(0, n - 1) * abstand() + m.left() + m.right(), hoehe + m.top() + m.bottom());
}

void ZeilenLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int hoehe = anordnen(rect, true);
    // The lines this width needs become the bar's minimum height, so the layouts and
    // splitters around it give the bar its lines (the bar's width does not depend on its
    // height: this settles after one round).
    if (QWidget* w = parentWidget(); w && w->layout() == this && w->minimumHeight() != hoehe)
        w->setMinimumHeight(hoehe);
}

QList<int> ZeilenLayout::zeilenBei(int width) const
{
    QList<int> zeilen;
    anordnen(QRect(0, 0, width, 0), false, &zeilen);
    return zeilen;
}

int ZeilenLayout::anordnen(const QRect& rect, bool setzen, QList<int>* zeilen) const
{
    const QMargins m = contentsMargins();
    const QRect innen = rect.marginsRemoved(m);
    const int platz = std::max(0, innen.width());
    const int luecke = abstand();

    struct Teil {
        QLayoutItem* item;
        int breite;
        int hoehe;
        bool waechst;
    };
    QList<QList<Teil>> linien;
    QList<Teil> linie;
    int belegt = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize h = item->sizeHint();
        const int mindest = item->minimumSize().width();
        // Alone on a narrow line a widget gives way down to its minimum width.
        const int breite = std::max(mindest, std::min(h.width(), platz));
        const int noetig = linie.isEmpty() ? breite : belegt + luecke + breite;
        if (!linie.isEmpty() && noetig > platz) {
            linien << linie;
            linie.clear();
            belegt = 0;
        }
        belegt = linie.isEmpty() ? breite : belegt + luecke + breite;
        linie << Teil{item, breite, h.height(), bool(item->expandingDirections() & Qt::Horizontal)};
    }
    if (!linie.isEmpty())
        linien << linie;

    int y = innen.top();
    for (int z = 0; z < linien.size(); ++z) {
        const QList<Teil>& l = linien[z];
        int summe = 0, wachsende = 0, hoehe = 0;
        for (const Teil& t : l) {
            summe += t.breite;
            wachsende += t.waechst ? 1 : 0;
            hoehe = std::max(hoehe, t.hoehe);
        }
        summe += luecke * int(l.size() - 1);
        // What the line has left goes to the widgets that grow, shared evenly.
        int rest = std::max(0, platz - summe);
        int x = innen.left();
        for (const Teil& t : l) {
            int breite = t.breite;
            if (t.waechst && wachsende > 0) {
                const int dazu = rest / wachsende;
                breite += dazu;
                rest -= dazu;
                --wachsende;
            }
            if (setzen) {
                const int h = std::min(hoehe, std::max(t.hoehe, t.item->minimumSize().height()));
                t.item->setGeometry(QRect(x, y + (hoehe - h) / 2, breite, h));
            }
            if (zeilen)
                *zeilen << z;
            x += breite + luecke;
        }
        y += hoehe + (z + 1 < linien.size() ? luecke : 0);
    }
    return y - innen.top() + m.top() + m.bottom();
}

} // namespace wlq
