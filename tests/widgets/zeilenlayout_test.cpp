// The bar layout that wraps its widgets onto further lines: which line each widget takes at
// a width, the height those lines need (kept as the bar's minimum height inside a column),
// and the growing widget taking what its line has left.
#include "support/png.h"
#include "widgets/zeilenlayout.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace wlq;

namespace {

// Three buttons of 50×20 with 4 pixels between them and no margins.
struct Leiste {
    Leiste()
    {
        w = std::make_unique<QWidget>();
        layout = new ZeilenLayout(w.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        for (const char* text : {"eins", "zwei", "drei"}) {
            auto* b = new QPushButton(QString::fromLatin1(text), w.get());
            b->setFixedSize(50, 20);
            layout->addWidget(b);
            knoepfe << b;
        }
    }
    std::unique_ptr<QWidget> w;
    ZeilenLayout* layout;
    QList<QPushButton*> knoepfe;
};

TEST(ZeilenLayout, LinesAndHeightForAWidth)
{
    struct Fall {
        int breite;
        QList<int> zeilen;
        int hoehe;
    } faelle[] = {
        {200, {0, 0, 0}, 20}, {158, {0, 0, 0}, 20}, {157, {0, 0, 1}, 44},
        {104, {0, 0, 1}, 44}, {103, {0, 1, 2}, 68}, {30, {0, 1, 2}, 68},
    };
    Leiste l;
    EXPECT_EQ(l.layout->minimumSize(), QSize(50, 20)) << "the widest widget alone";
    EXPECT_EQ(l.layout->sizeHint(), QSize(158, 20)) << "all on one line";
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.breite);
        EXPECT_EQ(l.layout->zeilenBei(f.breite), f.zeilen);
        EXPECT_EQ(l.layout->heightForWidth(f.breite), f.hoehe);
    }
    // A hidden widget takes no place.
    l.knoepfe[1]->hide();
    EXPECT_EQ(l.layout->zeilenBei(104), QList<int>({0, 0}));
}

// In a narrowing column the bar gets the lines it needs and every button stays whole, side
// by side with no overlap; the edit fills its line.
TEST(ZeilenLayout, BarInAColumnKeepsItsButtonsWhole)
{
    QWidget spalte;
    auto* v = new QVBoxLayout(&spalte);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* oben = new QWidget(&spalte);
    oben->setMinimumHeight(10);
    v->addWidget(oben, 1);
    auto* bar = new QWidget(&spalte);
    auto* layout = new ZeilenLayout(bar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto* edit = new QLineEdit(bar);
    edit->setMinimumWidth(60);
    layout->addWidget(edit);
    QList<QPushButton*> knoepfe;
    for (const char* text : {"&nächster", "&vorheriger", "markieren"}) {
        auto* b = new QPushButton(QString::fromUtf8(text), bar);
        layout->addWidget(b);
        knoepfe << b;
    }
    v->addWidget(bar);
    spalte.resize(600, 300);
    spalte.show();
    for (int breite : {600, 300, 200, 120}) {
        SCOPED_TRACE(breite);
        spalte.resize(breite, 300);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_EQ(bar->minimumHeight(), layout->heightForWidth(bar->width()));
        EXPECT_GE(bar->height(), bar->minimumHeight());
        QList<QWidget*> alle{edit};
        for (QPushButton* b : knoepfe)
            alle << b;
        for (int i = 0; i < alle.size(); ++i) {
            const QWidget* a = alle[i];
            EXPECT_TRUE(bar->rect().contains(a->geometry())) << a->objectName().toStdString() << " " << i;
            EXPECT_GE(a->width(), a->minimumSizeHint().width()) << i;
            for (int j = i + 1; j < alle.size(); ++j)
                EXPECT_FALSE(a->geometry().intersects(alle[j]->geometry())) << i << " and " << j;
        }
        // The edit takes what its line has left: its line reaches the bar's right margin.
        int rechts = 0;
        for (const QWidget* a : alle)
            if (a->geometry().intersects(QRect(0, edit->y(), bar->width(), edit->height())))
                rechts = std::max(rechts, a->geometry().right());
        EXPECT_EQ(rechts, bar->width() - 1 - 2);
        if (breite == 120)
            wlqtest::savePng(&spalte, QStringLiteral("zeilenlayout_120"));
    }
}

} // namespace
