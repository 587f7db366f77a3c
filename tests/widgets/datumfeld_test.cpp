// The date field that may be empty, driven by the keyboard and the calendar as a teacher
// uses it: what is typed is the day, Tab leaves for the next field, the calendar of an
// empty field opens on today, and no stand-in day ever shows or comes back.
#include "shared/clock.h"
#include "shared/windate.h"
#include "support/png.h"
#include "widgets/datumfeld.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace wlq;

namespace {

// A window with the date field between two other fields.
struct DatumFenster {
    DatumFenster()
    {
        w = std::make_unique<QWidget>();
        auto* l = new QVBoxLayout(w.get());
        vorher = new QLineEdit(w.get());
        feld = new DatumFeld(w.get());
        danach = new QLineEdit(w.get());
        l->addWidget(vorher);
        l->addWidget(feld);
        l->addWidget(danach);
        w->show();
        QApplication::setActiveWindow(w.get());
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
    // Focus into the field the way Tab brings it there.
    void hinein()
    {
        vorher->setFocus();
        QTest::keyClick(vorher, Qt::Key_Tab);
        QApplication::processEvents();
    }
    std::unique_ptr<QWidget> w;
    QLineEdit* vorher;
    DatumFeld* feld;
    QLineEdit* danach;
};

struct DatumFeldTest : ::testing::Test {
    void SetUp() override { Clock::setFixed(QDateTime(QDate(2026, 3, 17), QTime(9, 0))); }
    void TearDown() override { Clock::reset(); }
};

TEST_F(DatumFeldTest, TypedDaysAreTakenAndTabLeavesTheField)
{
    struct Fall {
        const char* name;
        QDate vorher;      // the day the field holds (null: empty)
        bool home;         // Home before typing
        const char* tippen;
        QDate danach;      // the day it holds after Tab (null: empty)
    };
    const Fall faelle[] = {
        {"dotted into an empty field", QDate(), false, "01.02.2026", QDate(2026, 2, 1)},
        {"digits only into an empty field", QDate(), false, "01022026", QDate(2026, 2, 1)},
        {"Home, then typed over a day", QDate(2026, 2, 15), true, "01.02.2026", QDate(2026, 2, 1)},
        {"Home, then digits over a day", QDate(2026, 2, 15), true, "24122025", QDate(2025, 12, 24)},
        {"no real day keeps the day held", QDate(2026, 2, 15), true, "31.02.2026", QDate(2026, 2, 15)},
        {"no real day in an empty field keeps it empty", QDate(), false, "99.99.2026", QDate()},
        {"a year before 1900 is no day here", QDate(), false, "14.09.1752", QDate()},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        DatumFenster d;
        d.feld->setDatum(f.vorher.isValid() ? toWinDate(f.vorher) : 0);
        d.hinein();
        ASSERT_TRUE(d.feld->editor()->hasFocus());
        if (f.home)
            QTest::keyClick(d.feld->editor(), Qt::Key_Home);
        QTest::keyClicks(d.feld->editor(), QString::fromLatin1(f.tippen));
        QTest::keyClick(d.feld->editor(), Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_TRUE(d.danach->hasFocus()) << "Tab moves to the next field";
        EXPECT_EQ(d.feld->leer(), !f.danach.isValid());
        EXPECT_EQ(d.feld->datum(), f.danach.isValid() ? toWinDate(f.danach) : 0);
        if (f.danach.isValid())
            EXPECT_EQ(d.feld->editor()->text(), f.danach.toString(QStringLiteral("dd.MM.yyyy")));
        else
            EXPECT_FALSE(d.feld->editor()->text().contains(QRegularExpression(QStringLiteral("[0-9]"))))
                << qPrintable(d.feld->editor()->text());
    }
}

TEST_F(DatumFeldTest, ADayTypedInFullCountsBeforeTheFieldIsLeft)
{
    DatumFenster d;
    QSignalSpy geaendert(d.feld, &DatumFeld::geaendert);
    d.hinein();
    QTest::keyClicks(d.feld->editor(), QStringLiteral("0102202"));
    EXPECT_TRUE(d.feld->leer()) << "a part of a day is no day yet";
    QTest::keyClicks(d.feld->editor(), QStringLiteral("6"));
    EXPECT_EQ(d.feld->datum(), toWinDate(QDate(2026, 2, 1)));
    EXPECT_EQ(geaendert.count(), 1);
}

TEST_F(DatumFeldTest, TheCalendarOpensOnTodayAndNeverOffersTheStandInDay)
{
    DatumFenster d;
    d.feld->setDatum(toWinDate(QDate(1752, 9, 14))); // the old editor's stand-in for "no date"
    EXPECT_TRUE(d.feld->leer());
    EXPECT_FALSE(d.feld->editor()->text().contains(QStringLiteral("1752")));
    d.hinein();
    QTest::keyClick(d.feld->editor(), Qt::Key_Down, Qt::AltModifier);
    QApplication::processEvents();
    QCalendarWidget* k = d.feld->kalender();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->selectedDate(), QDate(2026, 3, 17));
    EXPECT_EQ(k->yearShown(), 2026);
    EXPECT_EQ(k->monthShown(), 3);
    EXPECT_GE(k->minimumDate(), QDate(1900, 1, 1));
    wlqtest::savePng(k->parentWidget(), QStringLiteral("datumfeld_kalender"));
    emit k->clicked(QDate(2026, 3, 20));
    QApplication::processEvents();
    EXPECT_EQ(d.feld->kalender(), nullptr);
    EXPECT_EQ(d.feld->datum(), toWinDate(QDate(2026, 3, 20)));
    EXPECT_EQ(d.feld->editor()->text(), QStringLiteral("20.03.2026"));

    // With a day, the calendar opens on it; the clear button empties the field.
    d.feld->kalenderKnopf()->click();
    ASSERT_NE(d.feld->kalender(), nullptr);
    EXPECT_EQ(d.feld->kalender()->selectedDate(), QDate(2026, 3, 20));
    d.feld->kalender()->parentWidget()->hide();
    d.feld->leeren()->click();
    EXPECT_TRUE(d.feld->leer());
    EXPECT_EQ(d.feld->datum(), 0);

    // Read-only: no calendar, no clearing, no typing.
    d.feld->setDatum(toWinDate(QDate(2026, 1, 5)));
    d.feld->setReadOnly(true);
    d.feld->kalenderOeffnen();
    EXPECT_EQ(d.feld->kalender(), nullptr);
    d.feld->leeren()->click();
    EXPECT_EQ(d.feld->datum(), toWinDate(QDate(2026, 1, 5)));
}

} // namespace
