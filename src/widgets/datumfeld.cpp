#include "widgets/datumfeld.h"

#include "shared/clock.h"
#include "shared/windate.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {
// Two digits for day and month, four for the year: typing overwrites the places and a "."
// steps over the separator, so "01022026" and "01.02.2026" give the same day, also after
// Home in a field that holds one.
const QString kMaske = QStringLiteral("00.00.0000; ");
const QDate kErsterTag(1900, 1, 1);
} // namespace

DatumFeld::DatumFeld(QWidget* parent) : QWidget(parent)
{
    edit_ = new QLineEdit(this);
    edit_->setInputMask(kMaske);
    edit_->setToolTip(QStringLiteral("Datum (TT.MM.JJJJ)"));
    kalenderKnopf_ = new QToolButton(this);
    kalenderKnopf_->setText(QStringLiteral("▾"));
    kalenderKnopf_->setToolTip(QStringLiteral("Kalender (Alt+Pfeil nach unten)"));
    kalenderKnopf_->setAutoRaise(true);
    leeren_ = new QToolButton(this);
    leeren_->setText(QStringLiteral("✕"));
    leeren_->setToolTip(QStringLiteral("Datum löschen"));
    leeren_->setAutoRaise(true);
    // Tab goes from the date to the next field, not through the buttons.
    for (QToolButton* b : {kalenderKnopf_, leeren_})
        b->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(edit_);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    l->addWidget(edit_, 1);
    l->addWidget(kalenderKnopf_);
    l->addWidget(leeren_);
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::editingFinished, this, &DatumFeld::uebernehmeText);
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        // A whole day counts at once (a save while the caret is still in the field); a
        // part of one waits for the field to be left.
        if (edit_->displayText().contains(u' '))
            return;
        const std::optional<DatumEingabe> e = LeseDatumEingabe(edit_->text());
        if (e && !e->leer && e->datum != tag_) {
            tag_ = e->datum;
            emit geaendert();
        }
    });
    connect(kalenderKnopf_, &QToolButton::clicked, this, &DatumFeld::kalenderOeffnen);
    connect(leeren_, &QToolButton::clicked, this, [this] {
        if (!readOnly_)
            setzeTag(QDate());
    });
    zeige(QDate());
}

double DatumFeld::datum() const { return tag_.isValid() ? toWinDate(tag_) : 0; }

void DatumFeld::setDatum(double datum)
{
    const QDate d = datum == 0 ? QDate() : dateFromWinDate(datum);
    tag_ = d.isValid() && d >= kErsterTag ? d : QDate();
    zeige(tag_);
}

bool DatumFeld::leer() const { return !tag_.isValid(); }

void DatumFeld::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    edit_->setReadOnly(readOnly);
    kalenderKnopf_->setEnabled(!readOnly);
    leeren_->setEnabled(!readOnly);
}

QCalendarWidget* DatumFeld::kalender() const { return popup_ && popup_->isVisible() ? kalender_ : nullptr; }

void DatumFeld::zeige(QDate tag)
{
    edit_->setText(tag.isValid() ? tag.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    edit_->setCursorPosition(0); // typing starts at the day
}

void DatumFeld::setzeTag(QDate tag)
{
    const bool anders = tag != tag_;
    tag_ = tag;
    zeige(tag_);
    if (anders)
        emit geaendert();
}

void DatumFeld::uebernehmeText()
{
    const std::optional<DatumEingabe> e = LeseDatumEingabe(edit_->text());
    if (!e) {
        // No whole day: the field shows the day it holds again.
        QApplication::beep();
        zeige(tag_);
        return;
    }
    setzeTag(e->leer ? QDate() : e->datum);
}

void DatumFeld::kalenderOeffnen()
{
    if (readOnly_)
        return;
    uebernehmeText();
    if (!popup_) {
        popup_ = new QWidget(this, Qt::Popup);
        auto* l = new QVBoxLayout(popup_);
        l->setContentsMargins(0, 0, 0, 0);
        kalender_ = new QCalendarWidget(popup_);
        kalender_->setMinimumDate(kErsterTag);
        kalender_->setGridVisible(true);
        l->addWidget(kalender_);
        connect(kalender_, &QCalendarWidget::activated, this, [this](QDate d) {
            popup_->hide();
            setzeTag(d);
            edit_->setFocus();
        });
        connect(kalender_, &QCalendarWidget::clicked, this, [this](QDate d) {
            popup_->hide();
            setzeTag(d);
            edit_->setFocus();
        });
    }
    // An empty field opens on today.
    const QDate tag = tag_.isValid() ? tag_ : Clock::today();
    kalender_->setSelectedDate(tag);
    kalender_->setCurrentPage(tag.year(), tag.month());
    popup_->adjustSize();
    QPoint p = mapToGlobal(QPoint(0, height()));
    if (const QScreen* s = screen()) {
        const QRect r = s->availableGeometry();
        if (p.y() + popup_->height() > r.bottom())
            p.setY(mapToGlobal(QPoint(0, 0)).y() - popup_->height());
        p.setX(std::clamp(p.x(), r.left(), std::max(r.left(), r.right() - popup_->width())));
    }
    popup_->move(p);
    popup_->show();
    kalender_->setFocus();
}

bool DatumFeld::eventFilter(QObject* obj, QEvent* ev)
{
    // Typing into an empty field starts at the day, wherever the click put the caret.
    if (obj == edit_ && (ev->type() == QEvent::FocusIn || ev->type() == QEvent::MouseButtonRelease) && !tag_.isValid()
        && !edit_->isReadOnly()) {
        bool ziffern = false;
        for (QChar c : edit_->text())
            ziffern = ziffern || c.isDigit();
        if (!ziffern)
            QMetaObject::invokeMethod(edit_, [e = edit_] { e->setCursorPosition(0); }, Qt::QueuedConnection);
    }
    if (obj == edit_ && ev->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(ev);
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        if ((ke->key() == Qt::Key_Down && mods == Qt::AltModifier) || (ke->key() == Qt::Key_F4 && mods == Qt::NoModifier)) {
            kalenderOeffnen();
            return true;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

} // namespace wlq
