#include "ui/remarks/fensterteile.h"

#include <QToolButton>

namespace wlq {

QToolButton* TextKnopf(QWidget* parent, const QString& text, const QString& hint, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

} // namespace wlq
