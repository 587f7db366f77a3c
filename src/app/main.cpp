// Program entry. The main window is still being built; until it exists the program shows
// a placeholder window that says so.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("WLQ-Zensurwerker"));
    QLabel label(QStringLiteral("WLQ-Zensurwerker\n\nDas Hauptfenster ist noch im Aufbau."));
    label.setAlignment(Qt::AlignCenter);
    label.setWindowTitle(QStringLiteral("WLQ-Zensurwerker"));
    label.resize(480, 200);
    label.show();
    return app.exec();
}
