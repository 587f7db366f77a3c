#pragma once
// What the server workflows (section download, upload, initialisation, downloads) need of
// the main window: its action switch, closing and opening the grade file, the status bar,
// the please-wait panel, the step window, the trust check and the local backup. The main
// window fills it (ui/transfer); tests fill it with plain functions. Every entry may stay
// empty: the workflow then skips that part (no panel, no step window, nothing to reopen).
#include <QString>

#include <functional>

namespace wlq {

class tFTPConnection;

struct ServerFenster {
    // Whether the actions are on now (the main window's ControlsDisabled is clear), and the
    // switch for all of them.
    std::function<bool()> aktionenAn;
    std::function<void(bool)> setActionsEnabled;

    // Closes the open grade file through the data module, which protects it again; with
    // fehlendeNotenPruefen the missing-grades question runs first. False: the teacher
    // declined, the file stays open.
    std::function<bool(bool fehlendeNotenPruefen)> notendateiSchliessen;
    // Opens the grade file again after the work; true when it is open.
    std::function<bool(const QString& datei)> notendateiOeffnenDb;
    // Opens a grade file into the grade grids (closing the open one first).
    std::function<void(const QString& datei)> notendateiOeffnen;
    // The main window's "Schließen" of the grade file (missing-grades check, grids emptied).
    std::function<void()> notendateiSchliessenAktion;
    std::function<void()> updateStatusBar;

    // The please-wait panel ("… - Bitte warten ...").
    std::function<void(const QString& text)> meldungZeigen;
    std::function<void()> meldungVerbergen;

    // The step window: opened with the number of steps and its title, each step reported
    // first as running (0) and then with its outcome (1 done, 2 failed, 3 warning).
    std::function<void(int maxSchritte, const QString& titel)> schritteZeigen;
    std::function<void(int n, const QString& text, int status)> schritt;
    std::function<void()> schritteSchliessen;

    // The trust check right after a connection made without the fingerprint check; true
    // when the server is trusted. Empty: the stored fingerprint must equal the server's.
    std::function<bool(tFTPConnection& con)> zertifikatPruefen;
    // A silent local backup of the grade file before a download replaces it; true when made.
    std::function<bool(const QString& datei)> notendateiSichern;
    // Shows or hides the ribbon button of the class overviews.
    std::function<void(bool sichtbar)> klassenUebersichtZeigen;

    // Fields of the main window the workflows read and set (null: not kept).
    bool* NDAufServerGesichert = nullptr; // the last upload delivered the grade file
    bool* NeuInst = nullptr;              // first exchange after installing
    bool* SchluesselPaarErzeugt = nullptr; // a key pair was made at this start, not yet on the server
};

// The step window of a ServerFenster, each entry optional.
struct ServerSchritte {
    const ServerFenster& f;
    void zeigen(int max, const QString& titel) const
    {
        if (f.schritteZeigen)
            f.schritteZeigen(max, titel);
    }
    void operator()(int n, const QString& text, int status) const
    {
        if (f.schritt)
            f.schritt(n, text, status);
    }
    void schliessen() const
    {
        if (f.schritteSchliessen)
            f.schritteSchliessen();
    }
};

} // namespace wlq
