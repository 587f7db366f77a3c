#pragma once
#include <QObject>
#include <QString>

namespace wlq {

// The one way into the log window: whoever logs (the connection object, the start-up)
// talks to the sink, and the sink reaches the log window that is open now. Lines logged
// while no window is open are dropped, as the window would have been empty anyway.
class LogSink : public QObject {
    Q_OBJECT
public:
    static LogSink& instance();
    void log(const QString& text, bool error = false) { emit action(text, error); }
    void serverLog(const QString& text) { emit serverMessage(text); }
signals:
    void action(const QString& text, bool error);
    void serverMessage(const QString& text);
};

} // namespace wlq
