#include "widgets/widgetservices.h"

#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/services/windowhooks.h"
#include "widgets/grid.h"
#include "widgets/logindialog.h"
#include "widgets/passwortdialog.h"
#include "widgets/styling.h"
#include "widgets/taskdialogwidget.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>

namespace wlq {

void InstallWidgetServices()
{
    static WidgetDialogService dialogs;
    setStandardDialogService(&dialogs);
    WindowHooks hooks;
    hooks.login = ShowLogin;
    hooks.passwort = ShowPasswortEdit;
    hooks.design = ApplyDesignStyle;
    SetWindowHooks(std::move(hooks));
    InstallWindowStyling();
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
