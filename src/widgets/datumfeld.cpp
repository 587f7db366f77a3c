#include "widgets/datumfeld.h"

#include "shared/windate.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QToolButton>

namespace wlq {

namespace {
// The editor's lowest date stands for "no date" and shows as an empty field.
const QDate kLeer(1752, 9, 14);
} // namespace

DatumFeld::DatumFeld(QWidget* parent) : QWidget(parent)
{
    edit_ = new QDateEdit(this);
    edit_->setCalendarPopup(true);
    edit_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit_->setMinimumDate(kLeer);
    edit_->setSpecialValueText(QStringLiteral(" "));
    edit_->setDate(kLeer);
    leeren_ = new QToolButton(this);
    leeren_->setText(QStringLiteral("✕"));
    leeren_->setToolTip(QStringLiteral("Datum löschen"));
    leeren_->setAutoRaise(true);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(1);
    l->addWidget(edit_, 1);
    l->addWidget(leeren_);
    connect(leeren_, &QToolButton::clicked, this, [this] {
        if (!readOnly_)
            setDatum(0);
    });
    connect(edit_, &QDateEdit::dateChanged, this, [this] { emit geaendert(); });
    // An empty field opens its calendar on today, not on the stand-in date.
    connect(edit_->calendarWidget(), &QCalendarWidget::currentPageChanged, this, [this] {
        if (leer() && edit_->calendarWidget()->yearShown() == kLeer.year())
            edit_->calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    });
}

double DatumFeld::datum() const { return leer() ? 0 : toWinDate(edit_->date()); }

void DatumFeld::setDatum(double datum)
{
    const QDate d = datum == 0 ? QDate() : dateFromWinDate(datum);
    edit_->setDate(d.isValid() && d > kLeer ? d : kLeer);
}

bool DatumFeld::leer() const { return edit_->date() <= kLeer; }

void DatumFeld::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    edit_->setReadOnly(readOnly);
    edit_->setButtonSymbols(readOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    leeren_->setEnabled(!readOnly);
}

} // namespace wlq
