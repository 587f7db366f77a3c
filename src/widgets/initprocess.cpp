/*
 * Shows a step-progress window and keeps it up to date while the caller's work runs on the same
 * thread. ShowInitProcess builds the window, records it as the current one, sizes the grid to the
 * step count, places the window and shows it. Each DoSchritt call then fills one row, and
 * StatusDelegate paints the status number stored in that row's third cell. autoSize and
 * SetFensterGroesse refit the window after every change. Two fields, abbrechen_ and beendet_,
 * decide between two cases: the button, Escape and the close box either run the cancel callback
 * or, once beenden has run, let the window close.
 */
#include "widgets/initprocess.h"

#include "core/config/icondb.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace wlq {

namespace {

// Item data role that holds a row's status number. A cell without it gets no image, and status()
// reports -1 for it.
constexpr int kStatusRole = Qt::UserRole + 1;
// Extra pixels added to each column width by autoSize, and the unit for the cancel bar's margins.
constexpr int kMargin = 4;
// Room of a title bar beside its text: the window's icon and the three buttons.
constexpr int kTitelleiste = 130;

// The status images by status number: 0 running, 1 done, 2 failed, 3 warning.
const QStringList& bilder()
{
    // Built once on first use and shared by every window. Its size is the bound DoSchritt checks
    // status numbers against.
    static const QStringList names = ImagesOf(QStringLiteral("TFInitProcess"));
    return names;
}

// Holds the window opened last. QPointer turns to null when that window is destroyed, so
// CurrentInitProcess never hands out a freed window.
QPointer<TFInitProcess>& current()
{
    static QPointer<TFInitProcess> w;
    return w;
}

// Draws the status image of column 2 centred in its cell.
class StatusDelegate : public QStyledItemDelegate {
public:
    // The image list is not owned here. It is a child of the step window.
    StatusDelegate(SvgImageList* img, QObject* parent) : QStyledItemDelegate(parent), img_(img) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override
    {
        // The standard painting comes first, so background and selection lie under the status
        // image.
        QStyledItemDelegate::paint(p, opt, idx);
        const QVariant v = idx.data(kStatusRole);
        // Number and text cells, the header row and steps without a valid status get only the
        // standard painting.
        if (!v.isValid())
            return;
        const QSize sz = img_->imageSize();
        // The status number is an index into the list's image names. DoSchritt stores only numbers
        // within bilder()'s range.
        const QPixmap pm = img_->pixmap(img_->names().value(v.toInt()), sz);
        // Centres the image and shifts it by one pixel. Example: a cell at (0,0) sized 40x20 with
        // 16x16 images has centre (19,9), so the image goes to (12,2).
        const QRect r(opt.rect.center().x() - sz.width() / 2 + 1, opt.rect.center().y() - sz.height() / 2 + 1,
                      sz.width(), sz.height());
        p->drawPixmap(r, pm);
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(opt, idx);
        // Two pixels larger than the image, so the one-pixel shift in paint stays inside the cell.
        if (idx.data(kStatusRole).isValid())
            s = s.expandedTo(img_->imageSize() + QSize(2, 2));
        return s;
    }

private:
    SvgImageList* img_;
};

} // namespace

TFInitProcess::TFInitProcess(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FInitProcess"));
    setWindowTitle(QStringLiteral("Initialisierung"));
    // Only a starting size. SetFensterGroesse replaces it once the grid has rows.
    resize(635, 304);
    img_ = new SvgImageList(this);
    img_->setObjectName(QStringLiteral("imgInit"));
    img_->addBuiltin(bilder());

    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("asgSchritte"));
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setShowGrid(false);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The delegate is parented to the grid, so the grid frees it.
    grid_->setItemDelegateForColumn(2, new StatusDelegate(img_, grid_));
    // The bar with "Abbrechen", shown while a cancel is set. The mouse reaches the button
    // also while network work holds the input back (the window carries the mark too: the
    // window system's click goes to it first).
    leiste_ = new QWidget(this);
    // The bar stays hidden until setAbbrechen installs a callback, and it adds its height in
    // SetFensterGroesse.
    leiste_->setObjectName(QStringLiteral("pnlAbbrechen"));
    abbrechenKnopf_ = new QPushButton(QStringLiteral("Abbrechen"), leiste_);
    abbrechenKnopf_->setObjectName(QStringLiteral("agbAbbrechen"));
    abbrechenKnopf_->setProperty(kDurchEingabesperre, true);
    abbrechenKnopf_->setAutoDefault(false);
    auto* knoepfe = new QHBoxLayout(leiste_);
    knoepfe->setContentsMargins(kMargin * 2, kMargin, kMargin * 2, kMargin * 2);
    knoepfe->addStretch(1);
    knoepfe->addWidget(abbrechenKnopf_);
    leiste_->hide();
    // Goes through abbrechen(), so the button follows the same guard as Escape and the close box.
    connect(abbrechenKnopf_, &QPushButton::clicked, this, [this] { abbrechen(); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(grid_);
    lay->addWidget(leiste_);
    // A change of icon set only needs a repaint, because the delegate looks the images up on every
    // paint.
    connect(img_, &SvgImageList::imagesChanged, grid_->viewport(), qOverload<>(&QWidget::update));
}

void TFInitProcess::setAbbrechen(std::function<void()> abbrechen)
{
    // Re-enabling the button undoes an earlier abbrechen(). An empty function, or a call after
    // beenden, hides the bar. The size is refitted because the bar's height is counted only while
    // it is shown.
    abbrechen_ = std::move(abbrechen);
    abbrechenKnopf_->setEnabled(true);
    leiste_->setVisible(abbrechen_ && !beendet_);
    SetFensterGroesse();
}

void TFInitProcess::abbrechen()
{
    // Does nothing without a callback or after beenden. Disabling the button shows the cancel was
    // taken. The callback runs right here, inside the event handler.
    if (!abbrechen_ || beendet_)
        return;
    abbrechenKnopf_->setEnabled(false);
    abbrechen_();
}

void TFInitProcess::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The native window handle exists only once the window is shown, so the mark is set here
    // rather than in the constructor.
    if (QWindow* fenster = windowHandle())
        fenster->setProperty(kDurchEingabesperre, true);
}

void TFInitProcess::asgSchritteSetup(int maxSchritte)
{
    // clear() drops the items but keeps the counts, so a second setup starts from empty rows.
    grid_->clear();
    grid_->setColumnCount(3);
    // One row per step plus the header row 0. Example: maxSchritte 5 gives rows 0..5, with steps
    // 1..5. A negative count leaves only the header.
    grid_->setRowCount(std::max(0, maxSchritte) + 1);
    const QStringList headers = {QStringLiteral("#"), QStringLiteral("Aktion"), QStringLiteral("Ergebnis")};
    // Row 0 is the fixed header row, drawn in the window colour and never selected.
    for (int c = 0; c < 3; ++c) {
        auto* it = new QTableWidgetItem(headers[c]);
        // Enabled only: the header cells can be neither selected nor edited.
        it->setFlags(Qt::ItemIsEnabled);
        it->setBackground(palette().window());
        it->setForeground(palette().windowText());
        QFont f = it->font();
        f.setBold(true);
        it->setFont(f);
        grid_->setItem(0, c, it);
    }
    autoSize();
}

void TFInitProcess::DoSchritt(int n, const QString& bezeichnung, int status)
{
    // Row 0 is the header and rows past maxSchritte do not exist, so such calls are dropped
    // without notice.
    if (n < 1 || n >= grid_->rowCount())
        return;
    // Moving the current cell and selecting the row mark the step being worked on.
    grid_->setCurrentCell(n, 1);
    grid_->setItem(n, 0, new QTableWidgetItem(QString::number(n)));
    grid_->setItem(n, 1, new QTableWidgetItem(bezeichnung));
    auto* st = new QTableWidgetItem;
    // An out-of-range status leaves the cell without the role: no image, and status() gives -1.
    if (status >= 0 && status < bilder().size())
        st->setData(kStatusRole, status);
    grid_->setItem(n, 2, st);
    grid_->selectRow(n);
    autoSize();
    SetHourGlassCursor();
    // Lets the window repaint while the caller's work holds the thread. User input stays queued,
    // so clicks and keys cannot re-enter the caller mid-step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int TFInitProcess::status(int n) const
{
    const QTableWidgetItem* it = grid_->item(n, 2);
    // Also -1 for rows never set and for indexes outside the grid, where item() gives null.
    return it && it->data(kStatusRole).isValid() ? it->data(kStatusRole).toInt() : -1;
}

void TFInitProcess::autoSize()
{
    // Columns are fitted to their texts and then widened by kMargin each.
    grid_->resizeColumnsToContents();
    for (int c = 0; c < grid_->columnCount(); ++c)
        grid_->setColumnWidth(c, grid_->columnWidth(c) + kMargin);
    grid_->resizeRowsToContents();
    // The header row keeps at least 22 pixels even when its text is smaller.
    if (grid_->rowCount() > 0)
        grid_->setRowHeight(0, std::max(grid_->rowHeight(0), 22));
    SetFensterGroesse();
}

void TFInitProcess::SetFensterGroesse()
{
    const int rows = grid_->rowCount();
    // The first step row sets the height of every row. With only the header, row 0 is used, and
    // with no rows the height is zero.
    const int rowHeight = rows > 1 ? grid_->rowHeight(1) : (rows > 0 ? grid_->rowHeight(0) : 0);
    int width = 0;
    for (int c = 0; c < grid_->columnCount(); ++c)
        width += grid_->columnWidth(c) + 1;
    // Never narrower than the title with the title bar's icon and buttons beside it (the
    // window manager cuts a longer title in its middle): at most the screen's width.
    QFont titel = font();
    titel.setBold(true);
    const int titelBreite = QFontMetrics(titel).horizontalAdvance(windowTitle()) + kTitelleiste;
    // The screen width less 16 caps the title width, so a long title cannot push the window past
    // the screen. Example: columns of 30+200+24 give 257, and a title 180 wide gives 310, so the
    // width becomes 310.
    const int frei = screen() ? screen()->availableGeometry().width() - 16 : titelBreite;
    width = std::max(width, std::min(titelBreite, frei));
    int hoehe = (rowHeight + 1) * rows;
    // isHidden rather than isVisible, because setAbbrechen may run before the window is shown,
    // when isVisible is false for every child.
    if (!leiste_->isHidden()) {
        width = std::max(width, leiste_->sizeHint().width());
        hoehe += leiste_->sizeHint().height();
    }
    resize(width, hoehe);
}

void TFInitProcess::closeEvent(QCloseEvent* e)
{
    // While the work runs with a cancel set, the close box cancels instead of closing. The window
    // stays until beenden.
    if (abbrechen_ && !beendet_) {
        e->ignore();
        abbrechen();
        return;
    }
    // Returns the cursor from the hourglass that ShowInitProcess and DoSchritt set.
    SetDefaultCursor();
    e->accept();
}

void TFInitProcess::keyPressEvent(QKeyEvent* e)
{
    // Escape cancels only while a cancel is set and the work is not over. Otherwise the base class
    // handles it.
    if (e->key() == Qt::Key_Escape && abbrechen_ && !beendet_) {
        abbrechen();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFInitProcess::beenden()
{
    // Set before close() so closeEvent accepts, and so a later setAbbrechen keeps the bar hidden.
    beendet_ = true;
    leiste_->hide();
    close();
}

TFInitProcess* ShowInitProcess(int maxSchritte, const QString& titel, QWidget* owner)
{
    auto* w = new TFInitProcess(owner);
    // Closing this window never ends the application, even when it is the last window shown.
    w->setAttribute(Qt::WA_QuitOnClose, false);
    // Without an owner nothing would free the window, so it is deleted when the application quits.
    if (!owner)
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, w, &QObject::deleteLater);
    current() = w;
    StyleForm(w, false); // screen font, icon set, grid colours
    // Uses the owner's screen, so the placement below clamps to the screen the owner is on.
    if (owner && owner->screen())
        w->setScreen(owner->screen());
    w->setWindowTitle(titel);
    // Runs after the title is set, because SetFensterGroesse measures the title. The final size
    // must be known before placing the window.
    w->asgSchritteSetup(maxSchritte);
    const QRect frei = w->screen() ? w->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect centre = owner ? owner->frameGeometry() : frei;
    // Centres on the owner, or on the screen's free area without one. The clamps below keep the
    // window inside that area with 16 pixels spare at the right and 40 at the bottom.
    QPoint ecke = centre.center() - QPoint(w->width() / 2, w->height() / 2);
    // max is applied last, so the left edge wins when the window is wider than the free area.
    ecke.setX(std::max(frei.left(), std::min(ecke.x(), frei.left() + frei.width() - w->width() - 16)));
    ecke.setY(std::max(frei.top(), std::min(ecke.y(), frei.top() + frei.height() - w->height() - 40)));
    w->move(ecke);
    w->show();
    SetHourGlassCursor();
    // The window paints once before control returns to the caller's work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return w;
}

TFInitProcess* CurrentInitProcess()
{
    return current();
}

} // namespace wlq
