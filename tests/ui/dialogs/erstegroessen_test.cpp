// Windows without a stored record open centred on their owner at a size that shows their
// contents within the free area of the owner's screen; a stored record larger than the
// screen or beyond its edge is pulled onto it. Tried on the small and the large screen.
#include "core/config/settings.h"
#include "core/state/wlqdat.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/remarks/kaltormemo.h"
#include "ui/remarks/kompetenzen.h"
#include "ui/settings/lapara.h"
#include "widgets/formstate.h"

#include "support/bildschirme.h"
#include "support/png.h"

#include <QApplication>
#include <QScreen>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

struct Bildschirm {
    const char* name;
    QSize groesse;
};
const Bildschirm kBildschirme[] = {{"klein", {1024, 768}}, {"gross", {1600, 1000}}};

// A window of the program, placed by its record as its own code places it.
struct Fenster {
    const char* name;
    tFormular TWLQDat::*record;
    std::function<QDialog*(QWidget* owner, const tFormular& f)> oeffne;
};

const Fenster kFenster[] = {
    {"Bemerkungseditor", &TWLQDat::KaltorMemoFenster,
     [](QWidget* owner, const tFormular&) {
         auto* d = new TFEditKaltorMemo(owner);
         d->Vorbereiten(QStringLiteral("Bemerkung"), QString(), {}, {}, tKaltorSchueler(), QString(), tLGInfo(), 0, -1);
         return d;
     }},
    {"Kompetenzen", &TWLQDat::KompetenzFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TFKompetenzen(owner);
         d->Vorbereiten(QStringLiteral("Deutsch"), {}, u'|', false, f);
         return d;
     }},
    {"Klassenleitung", &TWLQDat::KlassenArbeitenFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TFKL(owner);
         d->Vorbereiten(f);
         return d;
     }},
    {"Lernabschnittswerte", &TWLQDat::LAParaFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TfLAPara(owner);
         d->Vorbereiten(tLAPara(), WLQDat.IniPath, QString(), f, true);
         return d;
     }},
};

class ErsteGroessen : public ::testing::TestWithParam<Bildschirm> {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        // The records a first start reads: the settings' defaults without a settings file.
        WLQDat.IniPath = wlqtest::freshDir(QStringLiteral("erstegroessen")) + QLatin1Char('/');
        bool neu = false;
        ReadEinstellungen(WLQDat, neu);
        screen = wlqtest::bildschirm(GetParam().groesse);
        ASSERT_NE(screen, nullptr);
        owner = std::make_unique<QWidget>();
        owner->setScreen(screen);
        const QRect frei = screen->availableGeometry();
        owner->setGeometry(QRect(frei.center() - QPoint(300, 200), QSize(600, 400)));
        owner->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        owner.reset();
        WLQDat = TWLQDat();
    }
    QScreen* screen = nullptr;
    std::unique_ptr<QWidget> owner;
};

TEST_P(ErsteGroessen, WithoutARecordCentredOnTheOwnerWithinTheScreen)
{
    const QRect frei = screen->availableGeometry();
    for (const Fenster& f : kFenster) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(HatFensterGroesse(WLQDat.*f.record)) << "no stored size on a first start";
        std::unique_ptr<QDialog> d(f.oeffne(owner.get(), WLQDat.*f.record));
        d->show();
        QApplication::processEvents();
        const QRect rahmen = d->frameGeometry();
        EXPECT_TRUE(frei.contains(rahmen)) << rahmen.x() << "," << rahmen.y() << " " << rahmen.width() << "x" << rahmen.height();
        EXPECT_GE(d->width(), d->minimumSizeHint().width());
        EXPECT_GE(d->height(), d->minimumSizeHint().height());
        EXPECT_GT(d->width(), 300);
        EXPECT_GT(d->height(), 250);
        // Centred on the owner, unless the screen's edge pushed it aside.
        const QPoint versatz = rahmen.center() - owner->frameGeometry().center();
        if (rahmen.width() < frei.width() - 60 && rahmen.height() < frei.height() - 80) {
            EXPECT_LE(std::abs(versatz.x()), 20) << versatz.x();
            EXPECT_LE(std::abs(versatz.y()), 30) << versatz.y();
        }
        wlqtest::savePng(d.get(), QStringLiteral("erste_groesse_%1_%2").arg(QLatin1String(f.name), QLatin1String(GetParam().name)));
        d->close();
    }
}

TEST_P(ErsteGroessen, AStoredRecordIsPulledOntoTheScreen)
{
    const QRect frei = screen->availableGeometry();
    for (const Fenster& f : kFenster) {
        SCOPED_TRACE(f.name);
        // Mostly on this screen, larger than it and reaching past its right and lower edges.
        tFormular& r = WLQDat.*f.record;
        r.L = frei.left() + 60;
        r.T = frei.top() + 50;
        r.W = frei.width() + 100;
        r.H = frei.height() + 100;
        std::unique_ptr<QDialog> d(f.oeffne(owner.get(), r));
        d->show();
        QApplication::processEvents();
        const QRect rahmen = d->frameGeometry();
        EXPECT_TRUE(frei.contains(rahmen)) << rahmen.x() << "," << rahmen.y() << " " << rahmen.width() << "x" << rahmen.height();
        d->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Bildschirme, ErsteGroessen, ::testing::ValuesIn(kBildschirme),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
