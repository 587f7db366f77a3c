// Test main for every suite that touches Qt: widgets run headless on the offscreen platform.
// Built twice: the suites of the widget and window layers install the program's widget
// services first, as the program does at start.
#include <QApplication>
#include <gtest/gtest.h>

#ifdef WLQ_TEST_WIDGET_SERVICES
#include "widgets/widgetservices.h"
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#ifdef WLQ_TEST_WIDGET_SERVICES
    wlq::InstallWidgetServices();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
