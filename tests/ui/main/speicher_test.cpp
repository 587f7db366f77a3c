// Memory over a long session on a grade file of 20,000 rows: a window opened and closed many
// times holds nothing once closed, and the quick print ("Schnelldruck") gives back what its
// preview took, to the program's heap and to the machine.
#include "core/state/wlqdat.h"
#include "ui/classteacher/foerdermassnahmen.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/exams/zentralepruefungen.h"
#include "ui/main/actions.h"
#include "ui/settings/lapara.h"

#include "../remarks/remarkstest.h"
#include "support/demolauf.h"
#include "support/speicher.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

constexpr double kMB = 1024.0 * 1024.0;

class Speicher : public wlqtest::DemoLauf {
protected:
    void SetUp() override
    {
        legeDemoAn(QStringLiteral("speicher/"), {}, {QStringLiteral("--rows"), QStringLiteral("20000")});
    }
    void TearDown() override
    {
        SetKlassenLeitungRunner({});
        SetZPRunner({});
        SetFoerderMassnahmenRunner({});
        SetLAParaRunner({});
        DemoLauf::TearDown();
    }
    void ausfuehren(const char* aktion, int frage = -1)
    {
        if (frage >= 0)
            dialogs.answer(frage);
        window->actions()->get(QString::fromLatin1(aktion))->trigger();
    }
    // Lets the event loop finish what closing a window left to it (deferred deletes, posted
    // events).
    static void ausklingen()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    // The heap in use once the last round has settled: a window's short timers (a second
    // placement pass after layout, say) still hold their small state for a moment, longer on
    // a loaded machine, so the least of a few looks over half a second counts.
    static std::size_t belegtNachAusklang()
    {
        std::size_t wenigstens = wlqtest::belegterSpeicher();
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 50)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            ausklingen();
            wenigstens = std::min(wenigstens, wlqtest::belegterSpeicher());
        }
        return wenigstens;
    }
};

// A window of the main window, opened by its action and closed at once once shown.
struct Fenster {
    const char* name;
    const char* aktion;
    std::function<void(int& geoeffnet)> runnerSetzen;
    int frage = -1; // the answer to the question the action asks first (-1: none)
};

template <class T>
std::function<void(T&)> zeigenUndSchliessen(int& geoeffnet)
{
    return [&geoeffnet](T& d) {
        d.show();
        QApplication::processEvents();
        ++geoeffnet;
        d.close();
    };
}

const Fenster kFenster[] = {
    {"Klassenleitung", "Action_KlassenArbeitenEdit",
     [](int& n) { SetKlassenLeitungRunner(zeigenUndSchliessen<TFKL>(n)); }},
    {"Zentrale Prüfungen", "Action_ZentralePruefungen", [](int& n) { SetZPRunner(zeigenUndSchliessen<TFZP>(n)); },
     mrCustomBase}, // the year-10 exams
    {"Fördermaßnahmen", "Action_FoerdermassnahmenEdit",
     [](int& n) { SetFoerderMassnahmenRunner(zeigenUndSchliessen<TfFM>(n)); }},
    {"Lernabschnittswerte", "Action_AbschnittsangabenShow",
     [](int& n) { SetLAParaRunner(zeigenUndSchliessen<TfLAPara>(n)); }},
};

TEST_F(Speicher, AWindowOpenedAndClosedManyTimesKeepsNothing)
{
    if (!wlqtest::speicherMessbar())
        GTEST_SKIP() << "the sanitizer's allocator keeps its own books; measured in the normal build";
    ASSERT_TRUE(start());
    // "Fördermaßnahmen" opens for the grade grid's current row.
    grid()->setCurrent(grid()->realRow(0), WLQDat.Spalten.Noten);
    constexpr int kVorlauf = 5, kRunden = 20;
    // Allowed growth of the heap per round: far below what a window leaves behind when
    // something of it is kept (its drawings in the style's cache were 50 to 130 KB a round),
    // above what the allocator's own bookkeeping varies by (0 to 3.3 KB a round measured with
    // eight runs side by side; a fully loaded machine has shown more).
    constexpr std::size_t kJeRunde = 8 * 1024;
    for (const Fenster& f : kFenster) {
        SCOPED_TRACE(f.name);
        int geoeffnet = 0;
        f.runnerSetzen(geoeffnet);
        // The first rounds fill what is made once and kept for good (fonts, icons, styles).
        for (int i = 0; i < kVorlauf; ++i) {
            ausfuehren(f.aktion, f.frage);
            ausklingen();
        }
        ASSERT_EQ(geoeffnet, kVorlauf) << "the window opens from its action";
        const std::size_t vorher = belegtNachAusklang();
        const std::size_t rssVorher = wlqtest::residenterSpeicher();
        for (int i = 0; i < kRunden; ++i) {
            ausfuehren(f.aktion, f.frage);
            ausklingen();
        }
        ASSERT_EQ(geoeffnet, kVorlauf + kRunden);
        const std::size_t nachher = belegtNachAusklang();
        const std::size_t rssNachher = wlqtest::residenterSpeicher();
        const double jeRunde = (double(nachher) - double(vorher)) / kRunden;
        std::printf("%s: %d rounds, heap in use %.1f -> %.1f MB (%.1f KB per round), resident %.1f -> %.1f MB\n", f.name,
                    kRunden, vorher / kMB, nachher / kMB, jeRunde / 1024.0, rssVorher / kMB, rssNachher / kMB);
        EXPECT_LE(jeRunde, double(kJeRunde)) << "heap in use grows by " << jeRunde / 1024.0 << " KB per round";
    }
    window->close();
}

// The quick print of all 20,000 rows: its preview holds every page while it is open; once
// closed, the heap is back where it was and the machine has the memory back.
TEST_F(Speicher, QuickPrintGivesItsMemoryBackOnceClosed)
{
    if (!wlqtest::speicherMessbar())
        GTEST_SKIP() << "the sanitizer's allocator keeps its own books; measured in the normal build";
    ASSERT_TRUE(start());
    int seiten = 0;
    const auto drucke = [&] {
        auto vorschau = wlqtest::onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
            QApplication::processEvents();
            seiten = d.findChild<QPrintPreviewWidget*>() ? d.findChild<QPrintPreviewWidget*>()->pageCount() : 0;
            d.close();
        });
        ausfuehren("Action_LDPrint");
        ausklingen();
        return vorschau->runs;
    };
    const std::size_t vorher = wlqtest::belegterSpeicher();
    const std::size_t rssVorher = wlqtest::residenterSpeicher();
    ASSERT_EQ(drucke(), 1);
    ASSERT_GT(seiten, 100) << "the preview holds every row's page";
    const std::size_t nachErstem = wlqtest::belegterSpeicher();
    const std::size_t rssNachErstem = wlqtest::residenterSpeicher();
    ASSERT_EQ(drucke(), 1);
    const std::size_t nachZweitem = wlqtest::belegterSpeicher();
    std::printf("Schnelldruck (%d pages): heap in use %.1f -> %.1f -> %.1f MB, resident %.1f -> %.1f MB\n", seiten,
                vorher / kMB, nachErstem / kMB, nachZweitem / kMB, rssVorher / kMB, rssNachErstem / kMB);
    // The first print also loads what stays for good (the page fonts, the print system).
    EXPECT_LE(double(nachErstem), double(vorher) + 4 * kMB) << "the preview's pages are freed";
    EXPECT_LE(double(nachZweitem), double(nachErstem) + 1 * kMB) << "a second print keeps nothing either";
    EXPECT_LE(double(rssNachErstem), double(rssVorher) + 24 * kMB) << "what the pages took is given back to the machine";
    window->close();
}

// The quick print of all 20,000 rows opened and closed many times: a closed preview keeps
// nothing, on the heap nor in what the machine gives the process.
TEST_F(Speicher, QuickPrintOpenedAndClosedManyTimesKeepsNothing)
{
    if (!wlqtest::speicherMessbar())
        GTEST_SKIP() << "the sanitizer's allocator keeps its own books; measured in the normal build";
    ASSERT_TRUE(start());
    int geoeffnet = 0;
    const auto drucke = [&] {
        auto vorschau = wlqtest::onModal<QPrintPreviewDialog>([&](QPrintPreviewDialog& d) {
            QApplication::processEvents();
            // Opened again and again, the preview's bar keeps its icons.
            if (++geoeffnet == 2)
                wlqtest::savePng(&d, QStringLiteral("schnelldruck_zweite_vorschau"));
            d.close();
        });
        ausfuehren("Action_LDPrint");
        ausklingen();
    };
    constexpr int kVorlauf = 3, kRunden = 15;
    for (int i = 0; i < kVorlauf; ++i)
        drucke();
    ASSERT_EQ(geoeffnet, kVorlauf) << "the preview opens from its action";
    const std::size_t vorher = belegtNachAusklang();
    const std::size_t rssVorher = wlqtest::residenterSpeicher();
    for (int i = 0; i < kRunden; ++i)
        drucke();
    ASSERT_EQ(geoeffnet, kVorlauf + kRunden);
    const std::size_t nachher = belegtNachAusklang();
    const std::size_t rssNachher = wlqtest::residenterSpeicher();
    const double jeRunde = (double(nachher) - double(vorher)) / kRunden;
    const double rssJeRunde = (double(rssNachher) - double(rssVorher)) / kRunden;
    std::printf("Schnelldruck: %d rounds, heap in use %.1f -> %.1f MB (%.1f KB per round), resident %.1f -> %.1f MB "
                "(%.1f KB per round)\n",
                kRunden, vorher / kMB, nachher / kMB, jeRunde / 1024.0, rssVorher / kMB, rssNachher / kMB,
                rssJeRunde / 1024.0);
    EXPECT_LE(jeRunde, 8.0 * 1024) << "heap in use grows by " << jeRunde / 1024.0 << " KB per round";
    EXPECT_LE(rssJeRunde, 32.0 * 1024) << "resident memory grows by " << rssJeRunde / 1024.0 << " KB per round";
    window->close();
}

} // namespace
