// Test main for every suite that touches Qt: widgets run headless on the offscreen platform.
// Built twice: the suites of the widget and window layers install the program's widget
// services first, as the program does at start. After every case the program state is put
// back as it was before the first (support/programstate.h).
#include "support/programstate.h"

#include <QApplication>
#include <gtest/gtest.h>

#ifdef WLQ_TEST_WIDGET_SERVICES
#include "widgets/gridexport.h"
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
    QApplication app(argc, argv);
#ifdef WLQ_TEST_WIDGET_SERVICES
    wlq::InstallWidgetServices();
    addWidgetSteps();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    wlqtest::InstallProgramStateReset();
    return RUN_ALL_TESTS();
}
