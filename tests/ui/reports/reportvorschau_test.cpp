// The report preview's tool bar on the small and the large screen: at the first size (no
// stored place) and at the smallest size the window allows, every action ("Schließen"
// among them) stands whole in the bar, none in its overflow menu; with a font too large
// for the texts beside the icons, the buttons show their icons only.
#include "ui/reports/reportvorschau.h"

#include "core/state/records.h"
#include "support/bildschirme.h"
#include "support/png.h"
#include "support/werkzeugleiste.h"
#include "widgets/formstate.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QScreen>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

using namespace wlq;

namespace {

struct Bildschirm {
    const char* name;
    QSize groesse;
    int schrift = 0; // the program's font size in points (0: as it is)
    bool nurBilder = false; // the bar with its texts is wider than the screen
};
void PrintTo(const Bildschirm& b, std::ostream* os) { *os << b.name; }

// A report of many pages: the page box and its " von 120 " are as wide as they get in use.
report::Document vieleSeiten()
{
    report::Document doc;
    doc.title = QStringLiteral("Report");
    doc.pages.resize(120);
    return doc;
}

class ReportVorschauLeiste : public ::testing::TestWithParam<Bildschirm> {
protected:
    void SetUp() override
    {
        if (GetParam().schrift > 0) {
            QFont f = schrift;
            f.setPointSize(GetParam().schrift);
            QApplication::setFont(f);
        }
    }
    void TearDown() override { QApplication::setFont(schrift); }
    const QFont schrift = QApplication::font();
};

TEST_P(ReportVorschauLeiste, EveryActionInTheBarAtTheFirstAndTheSmallestSize)
{
    QScreen* screen = wlqtest::bildschirm(GetParam().groesse);
    ASSERT_NE(screen, nullptr) << "the test main sets up both screens";
    const QRect frei = screen->availableGeometry();
    QWidget owner;
    wlqtest::besitzerInDerMitte(&owner, screen);

    tFormular place; // a first start: nothing stored
    auto v = std::make_unique<TfReportVorschau>(vieleSeiten(), &place, &owner);
    v->show();
    QApplication::processEvents();
    EXPECT_EQ(v->screen(), screen);
    EXPECT_TRUE(frei.contains(v->frameGeometry()))
        << v->frameGeometry().width() << "x" << v->frameGeometry().height();
    EXPECT_TRUE(v->actSchliessen->isVisible());
    // Texts beside the icons as long as the bar fits the window's screen with them.
    EXPECT_EQ(v->toolbar->toolButtonStyle(),
              GetParam().schrift > 0 || GetParam().nurBilder ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(wlqtest::versteckteAktionen(*v->toolbar), QStringList()) << "first size " << v->width();
    wlqtest::savePng(v.get(), QStringLiteral("reportvorschau_erste_%1").arg(QLatin1String(GetParam().name)));

    // Once laid out, the bar rests: keeping its width must not ask for a new layout each
    // time one was made (that keeps the event loop busy while the preview is open).
    {
        struct Zaehler : QObject {
            int anfragen = 0;
            bool eventFilter(QObject*, QEvent* ev) override
            {
                anfragen += ev->type() == QEvent::LayoutRequest;
                return false;
            }
        } zaehler;
        v->toolbar->installEventFilter(&zaehler);
        QElapsedTimer uhr;
        uhr.start();
        while (uhr.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        v->toolbar->removeEventFilter(&zaehler);
        EXPECT_LE(zaehler.anfragen, 2) << "layout requests while the window rests";
    }

    // The smallest the window lets itself be made still fits the small screen (and its own)
    // and shows the whole bar.
    v->resize(1, 1);
    QApplication::processEvents();
    EXPECT_LE(v->width() + kFensterRahmen.width(), std::min(wlqtest::kKleinerBildschirm.width(), frei.width()));
    EXPECT_LE(v->width(), v->toolbar->sizeHint().width()) << "no wider than its bar needs";
    EXPECT_EQ(wlqtest::versteckteAktionen(*v->toolbar), QStringList()) << "smallest size " << v->width();
    wlqtest::savePng(v.get(), QStringLiteral("reportvorschau_kleinste_%1").arg(QLatin1String(GetParam().name)));
    v->close();
}

const Bildschirm kBildschirme[] = {
    {"klein", {1024, 768}}, {"gross", {1600, 1000}}, {"klein_grosse_schrift", {1024, 768}, 16},
    {"kleinst", {800, 600}, 0, true}};
INSTANTIATE_TEST_SUITE_P(Bildschirme, ReportVorschauLeiste, ::testing::ValuesIn(kBildschirme),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
