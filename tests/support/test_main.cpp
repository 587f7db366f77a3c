// Test main for every suite that touches Qt: widgets run headless on the offscreen platform.
// Built twice: the suites of the widget and window layers install the program's widget
// services first, as the program does at start. After every case the program state is put
// back as it was before the first (support/programstate.h).
#include "support/programstate.h"

#include <QApplication>
#include <gtest/gtest.h>

#ifdef WLQ_TEST_WIDGET_SERVICES
#include "support/bildschirme.h"
#include "widgets/grid/gridexport.h"
#include "widgets/logindialog.h"
#include "widgets/passwortdialog.h"
#include "widgets/widgetservices.h"

#include <QPalette>
#include <QStyle>

namespace {

// What the widget layer keeps program-wide: the dialog runners of the tests, the export
// format chooser, and the application's style (designs change it for every window).
void addWidgetSteps()
{
    using namespace wlq;
    wlqtest::AddProgramStateStep([] {
        LoginDialogRunner login = SetLoginDialogRunner({});
        SetLoginDialogRunner(login);
        PasswortDialogRunner passwort = SetPasswortDialogRunner({});
        SetPasswortDialogRunner(passwort);
        ExportFormatChooser chooser = SetExportFormatChooser({});
        SetExportFormatChooser(chooser);
        return std::function<void()>([login, passwort, chooser] {
            SetLoginDialogRunner(login);
            SetPasswortDialogRunner(passwort);
            SetExportFormatChooser(chooser);
        });
    });
    wlqtest::AddProgramStateStep([] {
        const QString sheet = qApp->styleSheet();
        const QString style = QApplication::style()->name();
        const QPalette palette = QApplication::palette();
        return std::function<void()>([sheet, style, palette] {
            if (qApp->styleSheet() != sheet)
                qApp->setStyleSheet(sheet);
            if (QApplication::style()->name() != style)
                QApplication::setStyle(style);
            if (QApplication::palette() != palette)
                QApplication::setPalette(palette);
        });
    });
}

} // namespace
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef WLQ_TEST_WIDGET_SERVICES
    // Windows are tried on two screens, a small and a large one (support/bildschirme.h).
    // Programs the cases start get the plain platform back: the description is gone then.
    const QByteArray plattform = qgetenv("QT_QPA_PLATFORM");
    const QString beschreibung =
        QDir::tempPath() + QStringLiteral("/wlq-bildschirme-%1.json").arg(QCoreApplication::applicationPid());
    if (plattform == "offscreen") {
        const QByteArray mitBildschirmen = wlqtest::offscreenMitBildschirmen(beschreibung);
        if (!mitBildschirmen.isEmpty())
            qputenv("QT_QPA_PLATFORM", mitBildschirmen);
    }
#endif
    QApplication app(argc, argv);
#ifdef WLQ_TEST_WIDGET_SERVICES
    qputenv("QT_QPA_PLATFORM", plattform);
    QFile::remove(beschreibung);
    wlq::InstallWidgetServices();
    addWidgetSteps();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    wlqtest::InstallProgramStateReset();
    return RUN_ALL_TESTS();
}
