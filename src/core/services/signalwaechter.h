#pragma once
// The requests of the system to end the program (SIGTERM at logout or shutdown, SIGHUP when
// the terminal or session goes, SIGINT from Ctrl+C) as a Qt signal on the thread that made
// the guard, so the program can end as "Beenden" ends it: the grade file closed and
// protected first. The handler itself only writes the signal's number into a pipe (the one
// thing a signal handler may safely do); a socket notifier reads it in the event loop.
#include <QObject>

class QSocketNotifier;

namespace wlq {

class SignalWaechter : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of the three signals; one guard at a time.
    explicit SignalWaechter(QObject* parent = nullptr);
    // Puts the handlers back that were there before.
    ~SignalWaechter() override;
    bool aktiv() const { return m_notifier != nullptr; }

signals:
    // Emitted once per signal received, in the event loop (a nested one too: a modal
    // dialog's).
    void beendenAngefordert(int signalNummer);

private:
    void lesen();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace wlq
