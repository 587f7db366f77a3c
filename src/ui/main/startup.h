#pragma once
// The program's start-up, run once the (still empty) main window is on screen: mode flags,
// command line, folders, settings, program lists, the main window record, the sign-on and
// the grade file. A stop ends the program at once through StopProgram: no close query runs
// and the settings file is not written.
//
// Work of later program parts slots in through the hooks of StartupErweiterungen at its
// place in the order; an empty hook is skipped.
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

class TFWLQ;

struct StartupErweiterungen {
    std::function<void()> formDesign;        // layout of the grade page by the display settings
    std::function<void()> listenLaden;       // filter record, competence and remark lists
    std::function<void()> gridInit;          // grade-grid columns
    // After the sign-on: learning section, server connection, key check. False stops.
    std::function<bool()> nachAnmeldung;
    // After the connection object is made: the key check. False stops.
    std::function<bool()> schluesselPruefung;
    std::function<void()> nachOeffnen;       // class overview button, zoom, search bars, palette
};
StartupErweiterungen& startupErweiterungen();

class ProgrammStart {
public:
    explicit ProgrammStart(TFWLQ& window) : w(window) {}
    // Runs every step in order; false when the program was stopped.
    bool run(const QStringList& arguments, const QString& currentDir);

    // The six assignment lines: code + FeldTrenner + text.
    static QStringList ZuweisungsListe();

private:
    // A yield to the event loop; false when a close was asked for meanwhile (the start-up
    // then stops the program without writing anything).
    bool yield();
    TFWLQ& w;
};

} // namespace wlq
