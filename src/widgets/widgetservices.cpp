#include "widgets/widgetservices.h"

#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/services/sitzungsende.h"
#include "core/services/windowhooks.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/logindialog.h"
#include "widgets/passwortdialog.h"
#include "widgets/styling.h"
#include "widgets/taskdialogwidget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace wlq {

namespace {

// Escape acts once per press of the key. A key held down repeats its press: the balloon, pick
// list or preview that took the first press is gone by then, and the repeats would reach the
// window beneath, which closes (or asks to save) on Escape too. Repeated presses are dropped
// as they enter the program - the window gets a key event before any of its widgets, filters
// or shortcuts do - and a repeat never triggers an Escape shortcut. A repeat is a press marked
// as one, or a press with the time stamp of the release just before it: X sends each repeat
// as such a pair, and the pair that reaches another window than the one before is not always
// marked. The release does nothing anywhere.
class EscapeEinmal : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        const QEvent::Type typ = ev->type();
        if (typ != QEvent::KeyPress && typ != QEvent::ShortcutOverride && typ != QEvent::KeyRelease)
            return QObject::eventFilter(obj, ev);
        auto* ke = static_cast<QKeyEvent*>(ev);
        if (ke->key() != Qt::Key_Escape)
            return QObject::eventFilter(obj, ev);
        if (typ == QEvent::KeyRelease) {
            loslassZeit_ = ke->timestamp();
            return QObject::eventFilter(obj, ev);
        }
        const bool wiederholt = ke->isAutoRepeat() || (ke->timestamp() != 0 && ke->timestamp() == loslassZeit_);
        if (!wiederholt)
            return QObject::eventFilter(obj, ev);
        // An accepted override keeps the shortcut map out; the press that follows is then
        // dropped here.
        ke->accept();
        return true;
    }

private:
    quint64 loslassZeit_ = 0; // of the last Escape release; 0: none (or synthetic events)
};

// At an end the system asks for, nobody answers a window that waits for an answer: a modal
// dialog that opens then is closed as Escape closes it, once its loop runs (closed while it
// is being shown, its loop would start after and wait). done() and not reject(): a window's
// own reject may ask first.
class StillesEndeFenster : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::Show || !StillesEnde())
            return QObject::eventFilter(obj, ev);
        auto* d = qobject_cast<QDialog*>(obj);
        if (d && d->isWindow() && d->windowModality() != Qt::NonModal)
            QTimer::singleShot(0, d, [d] {
                if (d->isVisible())
                    d->done(QDialog::Rejected);
            });
        return QObject::eventFilter(obj, ev);
    }
};

} // namespace

void InstallWidgetServices()
{
    static QPointer<EscapeEinmal> escape; // one for the program
    if (qApp && !escape) {
        escape = new EscapeEinmal(qApp);
        qApp->installEventFilter(escape);
    }
    static QPointer<StillesEndeFenster> still;
    if (qApp && !still) {
        still = new StillesEndeFenster(qApp);
        qApp->installEventFilter(still);
    }
    static WidgetDialogService dialogs;
    setStandardDialogService(&dialogs);
    WindowHooks hooks;
    hooks.login = ShowLogin;
    hooks.passwort = ShowPasswortEdit;
    hooks.design = ApplyDesignStyle;
    SetWindowHooks(std::move(hooks));
    // The grids sit above the styling: a new style sheet reaches their zoom through its hook.
    SetNachNeuemStilblatt(ReapplyGridZooms);
    InstallWindowStyling();
    InstallFensterImBildschirm();
}

void SchliesseOffeneMeldungen()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TaskDialogWidget*>(w); d && d->isVisible())
            d->reject();
}

// ---- message panel -------------------------------------------------------------------------

QLabel* CreateMessagePanel(QWidget* form)
{
    auto* panel = new QLabel(form);
    panel->setObjectName(QStringLiteral("messagePanel"));
    panel->setTextFormat(Qt::PlainText);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    QFont font = panel->font();
    font.setBold(true);
    panel->setFont(font);
    panel->hide();
    return panel;
}

void ShowMessagePanel(QWidget* form, QLabel* panel, const QString& text)
{
    if (!form || !panel)
        return;
    // Measured with the panel's own font, so the text always fits inside it.
    const int height = 75;
    const int width = QFontMetrics(panel->font()).horizontalAdvance(text) + 50;
    const int left = width < form->width() ? (form->width() - width) / 2 : 0;
    const int top = height < form->height() ? (form->height() - height) / 2 : 0;
    panel->setGeometry(left, top, width, height);
    panel->show();
    panel->raise();
    panel->setText(text);
    QCoreApplication::processEvents();
}

void HideMessagePanel(QLabel* panel)
{
    if (panel)
        panel->hide();
    QCoreApplication::processEvents();
}

// ---- search bars ---------------------------------------------------------------------------------

const SearchFooterTexts& GermanSearchFooterTexts()
{
    static const SearchFooterTexts texts = [] {
        SearchFooterTexts t;
        t.next = QString::fromUtf8("&nächster");
        t.previous = QStringLiteral("&vorheriger");
        t.highlight = QStringLiteral("markieren");
        t.closeHint = QString::fromUtf8("schließen");
        t.nextHint = QString::fromUtf8("finde nächsten");
        t.previousHint = QStringLiteral("finde vorherigen");
        t.highlightHint = QString::fromUtf8("markiere Übereinstimmungen");
        t.matchCase = QStringLiteral("groß / klein");
        t.resultFormat = QStringLiteral("(%d von %d)");
        return t;
    }();
    return texts;
}

void LocalizeSearchFooter(Grid* grid)
{
    if (grid)
        grid->setSearchFooterTexts(GermanSearchFooterTexts());
}

// ---- exceptions that escape an event handler ------------------------------------------------

bool NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event)
{
    try {
        return app.QApplication::notify(receiver, event);
    } catch (...) {
        ReportEscapedException(std::current_exception());
        return false;
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return NotifyGuarded(*this, receiver, event);
}

int Application::run()
{
    if (StopRequested())
        return kStoppedExitCode;
    return QApplication::exec();
}

} // namespace wlq
