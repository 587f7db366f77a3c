/*
 * Shows the two log lists of the "Aktionen" window and keeps exactly one window reachable through
 * current(). ShowLogFenster creates a window when none is current and connects the LogSink signals
 * to Log and ServerLog. Both go through addRow, which stamps the time and stores the image number
 * with the row. The first showEvent places the window from WLQDat.LogFenster. closeEvent stores
 * the place back, cuts the sink and clears current(), so the next ShowLogFenster builds a new
 * window, while a closed one lingers hidden until the application quits.
 */
#include "widgets/logwindow.h"

#include "core/config/icondb.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "widgets/formstate.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace wlq {

namespace {

// Cleared by closeEvent, and by QPointer when the window is destroyed.
QPointer<TFLogFenster>& current()
{
    static QPointer<TFLogFenster> w;
    return w;
}

// Both lists share this setup. The custom context menu policy lets the window open its own shared
// menu on a right-click.
QTreeWidget* makeList(const QString& first, const QString& second, QWidget* parent)
{
    auto* l = new QTreeWidget(parent);
    l->setColumnCount(2);
    l->setHeaderLabels({first, second});
    l->setRootIsDecorated(false);
    l->setSelectionBehavior(QAbstractItemView::SelectRows);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->setUniformRowHeights(true);
    // The time column is 100 pixels wide and the message column takes the rest.
    l->setColumnWidth(0, 100);
    l->header()->setStretchLastSection(true);
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    return l;
}

} // namespace

bool LogZeileAnzeigen(const QString& text)
{
    // The match ignores case.
    return !text.contains(QStringLiteral("/test.dat"), Qt::CaseInsensitive);
}

int ServerLogBild(const QString& text)
{
    return text.contains(QStringLiteral(">>>")) ? 3 : 2;
}

TFLogFenster::TFLogFenster(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Aktionen"));
    setObjectName(QStringLiteral("FLogFenster"));
    MarkStyleMitIcons(this);
    resize(635, 355);
    img_ = new SvgImageList(this);
    img_->setObjectName(QStringLiteral("imgLog"));
    // Image numbers are indexes into this list: 0 action, 1 error, 2 and 3 server lines.
    img_->addBuiltin(ImagesOf(QStringLiteral("TFLogFenster"))); // numbered 0.. as logged

    lvLog_ = makeList(QStringLiteral("Zeit"), QStringLiteral("Aktion"), this);
    lvLog_->setObjectName(QStringLiteral("lvLog"));
    lvServerLog_ = makeList(QStringLiteral("Datum/Zeit"), QStringLiteral("Nachricht"), this);
    lvServerLog_->setObjectName(QStringLiteral("lvServerLog"));
    lvServerLog_->setToolTip(QStringLiteral("Nachrichten vom / an den Server"));

    ahsLog_ = new QSplitter(Qt::Vertical, this);
    ahsLog_->setObjectName(QStringLiteral("ahsLog"));
    ahsLog_->addWidget(lvLog_);
    ahsLog_->addWidget(lvServerLog_);
    // On a resize the extra height goes to the upper list. The start split is 280 over 75 of the
    // designed 355.
    ahsLog_->setStretchFactor(0, 1);
    ahsLog_->setStretchFactor(1, 0);
    ahsLog_->setSizes({355 - 75, 75});
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(ahsLog_);

    apm_ = new QMenu(this);
    clearLog_ = apm_->addAction(QStringLiteral("Aktionen löschen"));
    clearLog_->setToolTip(QStringLiteral("Aktionen löschen (oberes Fenster)"));
    clearLog_->setStatusTip(clearLog_->toolTip());
    clearServer_ = apm_->addAction(QStringLiteral("Servermitteilungen löschen"));
    clearServer_->setToolTip(QStringLiteral("Mitteilungen vom / an den Server löschen (unteres Fenster)"));
    clearServer_->setStatusTip(clearServer_->toolTip());
    apm_->setToolTipsVisible(true);
    img_->bind(clearLog_, QStringLiteral("Loeschen"));
    img_->bind(clearServer_, QStringLiteral("Loeschen"));
    // Each action clears only its own list. The loop below opens the same menu for either list at
    // the click point, mapped from that list's viewport.
    connect(clearLog_, &QAction::triggered, lvLog_, &QTreeWidget::clear);
    connect(clearServer_, &QAction::triggered, lvServerLog_, &QTreeWidget::clear);
    for (QTreeWidget* l : {lvLog_, lvServerLog_})
        connect(l, &QWidget::customContextMenuRequested, this,
                [this, l](const QPoint& p) { apm_->popup(l->viewport()->mapToGlobal(p)); });

    // Row images follow the icon set: re-render the decoration of every row.
    connect(img_, &SvgImageList::imagesChanged, this, [this] {
        // Every row keeps its image number in UserRole, so its icon can be rebuilt from the new
        // set.
        for (QTreeWidget* l : {lvLog_, lvServerLog_})
            for (int i = 0; i < l->topLevelItemCount(); ++i) {
                QTreeWidgetItem* it = l->topLevelItem(i);
                it->setIcon(0, img_->icon(it->data(0, Qt::UserRole).toInt()));
            }
    });
}

void TFLogFenster::addRow(QTreeWidget* list, const QString& text, int image)
{
    auto* it = new QTreeWidgetItem(list);
    it->setText(0, Clock::now().toString(QStringLiteral("HH:mm:ss")));
    it->setText(1, text);
    it->setData(0, Qt::UserRole, image);
    it->setIcon(0, img_->icon(image));
    // The newest row is selected and scrolled into view.
    list->setCurrentItem(it);
    list->scrollToItem(it);
    // Long server work runs on this thread: let the row show now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFLogFenster::Log(const QString& text, bool error)
{
    // Error lines get image 1 and other lines image 0.
    if (LogZeileAnzeigen(text))
        addRow(lvLog_, text, error ? 1 : 0);
}

void TFLogFenster::ServerLog(const QString& text)
{
    if (LogZeileAnzeigen(text))
        addRow(lvServerLog_, text, ServerLogBild(text));
}

void TFLogFenster::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first showing places the window. Later shows keep where the user left it.
    if (fensterAusgerichtet_)
        return;
    const tFormular& r = WLQDat.LogFenster;
    // Without a stored size: the designed one, centred on the active window, within the
    // screen; a stored one is pulled onto its screen.
    PlaceFormular(this, r, ErsteGroesse::Inhalt, QSize(635, 355));
    // Aufteilung[1] is the lower pane's stored height. Example: a total of 355 with 100 stored
    // gives 255 and 100. Before layout the splitter may be 0 high, so the window height stands in.
    const int split = r.Aufteilung[1];
    if (split > 0) {
        const int total = ahsLog_->height() > 0 ? ahsLog_->height() : height();
        ahsLog_->setSizes({std::max(0, total - split), split});
    }
    StyleForm(this, true);
    fensterAusgerichtet_ = true;
}

void TFLogFenster::closeEvent(QCloseEvent* e)
{
    // The place is stored before the window hides, so the next window opens there.
    GetFormBounds(WLQDat.LogFenster, this);
    // Closing hides the window; from now on the sink reaches the next window opened.
    LogSink::instance().disconnect(this);
    // Clears current() only when it is this window, so closing an older window leaves the newer
    // one reachable.
    if (current() == this)
        current() = nullptr;
    e->accept();
}

TFLogFenster* ShowLogFenster()
{
    if (!current()) {
        auto* w = new TFLogFenster;
        // Closing this window never ends the application.
        w->setAttribute(Qt::WA_QuitOnClose, false);
        // Owned by the application: freed with it at the end of the run.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, w, &QObject::deleteLater);
        // Only a newly created window is connected, so the sink never reaches one window twice.
        QObject::connect(&LogSink::instance(), &LogSink::action, w, &TFLogFenster::Log);
        QObject::connect(&LogSink::instance(), &LogSink::serverMessage, w, &TFLogFenster::ServerLog);
        current() = w;
    }
    TFLogFenster* w = current();
    // The screen font is applied on every call. An empty name leaves the font unchanged.
    if (!WLQDat.BildschirmFont.isEmpty()) {
        QFont f = w->font();
        f.setFamily(WLQDat.BildschirmFont);
        w->setFont(f);
    }
    w->show();
    return w;
}

TFLogFenster* CurrentLogFenster()
{
    return current();
}

} // namespace wlq
