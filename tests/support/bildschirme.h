#pragma once
// The screens of the window suites. The offscreen platform shows five screens side by side:
// "1024x768" at (0, 0), the primary screen every window opens on unless told otherwise,
// "1600x1000" at (1024, 0), "1093x614" at (2624, 0), the lowest laptop screen: a 1366x768
// one at 125 % (and about what a 1920x1080 screen at 150 % leaves below a panel),
// "800x600" at (3717, 0), the smallest screen every window must fit, and "1400x900" at
// (4517, 0), a middle one.
// Set up by the test main (offscreenMitBildschirmen) before the application exists.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace wlqtest {

inline const QRect kKleinerBildschirm(0, 0, 1024, 768);
inline const QRect kGrosserBildschirm(1024, 0, 1600, 1000);
inline const QRect kNiedrigerBildschirm(2624, 0, 1093, 614);
inline const QRect kKleinsterBildschirm(3717, 0, 800, 600);
inline const QRect kMittlererBildschirm(4517, 0, 1400, 900);

// The screens a table of window cases runs on, by the names their pictures carry.
struct Bildschirm {
    const char* name;
    QSize groesse;
};
inline const Bildschirm kBildschirme[] = {
    {"klein", kKleinerBildschirm.size()}, {"gross", kGrosserBildschirm.size()}, {"niedrig", kNiedrigerBildschirm.size()},
    {"kleinst", kKleinsterBildschirm.size()}};

// Writes the platform's screen description and returns the platform text that reads it
// (empty when it cannot be written: the platform's one default screen then).
inline QByteArray offscreenMitBildschirmen(const QString& datei)
{
    QFile f(datei);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    // The platform orders its screens by name: "1024x768" comes first and is primary.
    f.write(R"({"screens": [)"
            R"({"name": "1024x768", "x": 0, "y": 0, "width": 1024, "height": 768},)"
            R"({"name": "1600x1000", "x": 1024, "y": 0, "width": 1600, "height": 1000},)"
            R"({"name": "1093x614", "x": 2624, "y": 0, "width": 1093, "height": 614},)"
            R"({"name": "800x600", "x": 3717, "y": 0, "width": 800, "height": 600},)"
            R"({"name": "1400x900", "x": 4517, "y": 0, "width": 1400, "height": 900}]})");
    f.close();
    return "offscreen:configfile=" + QFile::encodeName(datei);
}

// The screen of that size; null when the platform has none (the suite was started on
// another platform).
inline QScreen* bildschirm(const QSize& groesse)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().size() == groesse)
            return s;
    return nullptr;
}

// Puts a top-level window onto the screen with its frame at the screen's top-left corner.
inline void aufBildschirm(QWidget* fenster, QScreen* screen)
{
    fenster->setScreen(screen);
    fenster->move(screen->availableGeometry().topLeft());
}

// Shows `owner` (600x400) in the middle of the screen's free area, events handled: the
// window a dialog under test is centred on.
inline void besitzerInDerMitte(QWidget* owner, QScreen* screen)
{
    const QRect frei = screen->availableGeometry();
    owner->setScreen(screen);
    owner->setGeometry(QRect(frei.center() - QPoint(300, 200), QSize(600, 400)));
    owner->show();
    QCoreApplication::processEvents();
}

} // namespace wlqtest
