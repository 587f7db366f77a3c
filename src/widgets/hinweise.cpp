#include "widgets/hinweise.h"

#include <QWidget>

namespace wlq {

QString ErweiterterHinweisText(const ErweiterterHinweis& h)
{
    QStringList teile;
    if (!h.Titel.isEmpty())
        teile << QStringLiteral("<b>") + h.Titel.toHtmlEscaped() + QStringLiteral("</b>");
    for (const QString& z : h.Zeilen)
        teile << z.toHtmlEscaped();
    // <qt> makes Qt take it as rich text even when no tag is left (no title).
    return QStringLiteral("<qt><p style=\"white-space:pre\">") + teile.join(QStringLiteral("<br>"))
        + QStringLiteral("</p></qt>");
}

void SetzeHinweis(QWidget* w, const QString& hinweis, const ErweiterterHinweis& erweitert)
{
    if (!w)
        return;
    w->setToolTip(erweitert.Zeilen.isEmpty() ? hinweis : ErweiterterHinweisText(erweitert));
    w->setStatusTip(hinweis);
}

QString FensterTitelMitHinweis(const QString& titel, const QString& hinweis)
{
    return hinweis.isEmpty() ? titel : titel + QStringLiteral(": ") + hinweis;
}

} // namespace wlq
