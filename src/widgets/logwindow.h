#pragma once
#include "core/log/logsink.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QTreeWidget;
class QSplitter;
class QMenu;
class QAction;

namespace wlq {

class SvgImageList;

// Lines about the connection test's scratch file stay out of the window.
bool LogZeileAnzeigen(const QString& text);
// Image of a server line: 3 for a command we sent (">>>"), 2 for what came back.
int ServerLogBild(const QString& text);

// The log window "Aktionen": actions above, messages to and from the grade server below.
class TFLogFenster : public QWidget {
    Q_OBJECT
public:
    explicit TFLogFenster(QWidget* parent = nullptr);

    void Log(const QString& text, bool error);
    void ServerLog(const QString& text);

    QTreeWidget* lvLog() const { return lvLog_; }
    QTreeWidget* lvServerLog() const { return lvServerLog_; }
    QMenu* popupMenu() const { return apm_; }
    QAction* apmi_NachrichtenLoeschen() const { return clearLog_; }
    QAction* apmi_ServerMitteilungenLoeschen() const { return clearServer_; }
    SvgImageList* imgLog() const { return img_; }

protected:
    // First showing: place from the window record LogFenster of WLQDat.
    void showEvent(QShowEvent* e) override;
    // Closing stores the place into LogFenster and hides the window.
    void closeEvent(QCloseEvent* e) override;

private:
    void addRow(QTreeWidget* list, const QString& text, int image);

    QTreeWidget* lvLog_;
    QTreeWidget* lvServerLog_;
    QSplitter* ahsLog_;
    QMenu* apm_;
    QAction* clearLog_;
    QAction* clearServer_;
    SvgImageList* img_;
    bool fensterAusgerichtet_ = false;
};

// Opens the log window (a new one when none is open), connected to the sink, not modal.
TFLogFenster* ShowLogFenster();
// The log window open now; null when none.
TFLogFenster* CurrentLogFenster();

} // namespace wlq
