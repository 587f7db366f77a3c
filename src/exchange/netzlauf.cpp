#include "exchange/netzlauf.h"

#include "core/services/services.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcNetzlauf, "wlq.exchange")

// Set on the worker thread while its work runs: the waiting loop (in the caller's thread),
// through which callbacks go back.
thread_local QObject* tlAufrufer = nullptr;
// On the caller's thread: a wait is in progress.
thread_local bool tlWartet = false;

bool istEingabe(QEvent::Type t)
{
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod: return true;
    default: return false;
    }
}

bool istMaus(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: return true;
    default: return false;
    }
}

SchliessenWaehrendNetzarbeit& schliessenHook()
{
    static SchliessenWaehrendNetzarbeit hook;
    return hook;
}

// Holds the teacher's input back from the windows while the work runs; Escape and a close
// box (a close the window system asks for) cancel. A close the program asks for itself
// (a balloon's timer, a dialog's end) passes.
class Eingabesperre : public QObject {
public:
    explicit Eingabesperre(std::function<void()> abbrechen) : abbrechen_(std::move(abbrechen)) {}

    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() == QEvent::Close && e->spontaneous()) {
            e->ignore();
            abbrechen();
            if (const SchliessenWaehrendNetzarbeit hook = schliessenHook())
                hook(obj);
            return true;
        }
        if (!istEingabe(e->type()))
            return QObject::eventFilter(obj, e);
        if (istMaus(e->type()) && obj->property(kDurchEingabesperre).toBool())
            return QObject::eventFilter(obj, e);
        if (e->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape && !k->isAutoRepeat())
                abbrechen();
        }
        return true;
    }

    void abbrechen()
    {
        if (abbrechen_)
            abbrechen_();
    }

private:
    std::function<void()> abbrechen_;
};

// Runs `beiFrist` on a thread of its own once `fristMs` passed, unless it is dropped first.
class Wache {
public:
    Wache(int fristMs, std::function<void()> beiFrist)
    {
        faden_ = std::thread([this, fristMs, fn = std::move(beiFrist)] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!bedingung_.wait_for(lock, std::chrono::milliseconds(fristMs), [this] { return fertig_; }) && fn)
                fn();
        });
    }
    ~Wache()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            fertig_ = true;
        }
        bedingung_.notify_all();
        faden_.join();
    }
    Wache(const Wache&) = delete;
    Wache& operator=(const Wache&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable bedingung_;
    bool fertig_ = false;
    std::thread faden_;
};

} // namespace

void NetzImHintergrund(const std::function<void()>& arbeit, const std::function<void()>& abbrechen, int fristMs,
                       const std::function<void()>& beiFrist)
{
    const Wache wache(fristMs, beiFrist);
    NetzImHintergrund(arbeit, abbrechen);
}

void NetzImHintergrund(const std::function<void()>& arbeit, const std::function<void()>& abbrechen)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || tlWartet) {
        arbeit();
        return;
    }
    tlWartet = true;
    QEventLoop schleife;
    std::atomic<bool> fertig{false};
    QThread* faden = QThread::create([&] {
        tlAufrufer = &schleife;
        arbeit();
        tlAufrufer = nullptr;
        fertig = true;
    });
    // Queued: finished comes from the worker; a quit posted before exec() still ends it.
    QObject::connect(faden, &QThread::finished, &schleife, &QEventLoop::quit);
    Eingabesperre sperre(abbrechen);
    app->installEventFilter(&sperre);
    faden->start();
    const int code = schleife.exec();
    if (!fertig) {
        // The loop ended early: the application quits. The work is cancelled, and its
        // callbacks are still served until it ends - for kEndeWartezeitMs at most. Work
        // that no cancel reaches (a host-name look-up that never returns) cannot be left
        // behind, as it uses what the caller's frame holds: the process ends without it,
        // with the exit code the application was given. At this point the windows are
        // closed, and with them the grade file (protected; else its marker stays for the
        // next start).
        sperre.abbrechen();
        const QDeadlineTimer frist(kEndeWartezeitMs);
        while (!faden->wait(10)) {
            if (frist.hasExpired()) {
                qCWarning(lcNetzlauf) << "network work did not end within" << kEndeWartezeitMs
                                      << "ms of the program's end: the process ends without it";
                std::fflush(nullptr);
                ::_exit(code);
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    faden->wait();
    app->removeEventFilter(&sperre);
    delete faden;
    tlWartet = false;
}

void ImAufruferFaden(const std::function<void()>& fn)
{
    if (QObject* ziel = tlAufrufer) {
        QMetaObject::invokeMethod(ziel, fn, Qt::BlockingQueuedConnection);
        return;
    }
    fn();
}

bool NetzWartet()
{
    return tlWartet;
}

SchliessenWaehrendNetzarbeit SetSchliessenWaehrendNetzarbeit(SchliessenWaehrendNetzarbeit hook)
{
    std::swap(schliessenHook(), hook);
    return hook;
}

} // namespace wlq
