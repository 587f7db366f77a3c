/*
 * Builds the colour picker button: a menu with one action per basic colour, each with a swatch
 * icon, plus an entry that opens the colour dialog. Both paths go through setFarbe, which stores
 * the colour and repaints the button's icon, and then emit farbeGewaehlt. Calling setFarbe
 * directly emits nothing, so a colour set from code is silent.
 */
#include "ui/settings/farbwahl.h"

#include "shared/wincolor.h"

#include <QColorDialog>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace wlq {

namespace {

QIcon farbFeld(TColor farbe)
{
    // Draws a black-framed square filled with the colour, inset by one pixel on a transparent
    // 16×16 pixmap so the frame stays inside the icon.
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(Qt::black);
    g.setBrush(colorFromWin(farbe));
    g.drawRect(1, 1, 13, 13);
    return QIcon(p);
}

} // namespace

const std::array<Grundfarbe, 16>& Grundfarben()
{
    // $00BBGGRR
    static const std::array<Grundfarbe, 16> farben = {{
        {0x000000, u"Schwarz"}, {0x000080, u"Kastanienbraun"}, {0x008000, u"Grün"}, {0x008080, u"Oliv"},
        {0x800000, u"Marineblau"}, {0x800080, u"Violett"}, {0x808000, u"Petrol"}, {0x808080, u"Grau"},
        {0xC0C0C0, u"Silber"}, {0x0000FF, u"Rot"}, {0x00FF00, u"Hellgrün"}, {0x00FFFF, u"Gelb"},
        {0xFF0000, u"Blau"}, {0xFF00FF, u"Fuchsie"}, {0xFFFF00, u"Aquamarin"}, {0xFFFFFF, u"Weiß"},
    }};
    return farben;
}

FarbWahl::FarbWahl(const QString& caption, const QString& hint, QWidget* parent) : QToolButton(parent)
{
    setText(caption);
    setToolTip(hint);
    setStatusTip(hint);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(this);
    for (const Grundfarbe& g : Grundfarben()) {
        const TColor f = g.farbe;
        // f is captured by value on each pass, so every action keeps its own colour after the loop
        // has ended.
        menu->addAction(farbFeld(f), QString::fromUtf16(g.name), this, [this, f] {
            setFarbe(f);
            emit farbeGewaehlt(f);
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Weitere Farben ..."), this, &FarbWahl::weitere);
    setMenu(menu);
    setFarbe(0);
}

void FarbWahl::setFarbe(TColor farbe)
{
    farbe_ = farbe;
    setIcon(farbFeld(farbe));
}

void FarbWahl::weitere()
{
    const QColor c = QColorDialog::getColor(colorFromWin(farbe_), window(), text());
    // A cancelled dialog returns an invalid colour: the stored colour and the icon stay unchanged
    // and no signal is sent.
    if (!c.isValid())
        return;
    setFarbe(winFromColor(c));
    emit farbeGewaehlt(farbe_);
}

} // namespace wlq
