/*
 * Shows connection security details in two modal tool windows. TfX509CertDetails lays out a
 * certificate's details, issuer and subject in three read-only two-column grids. The grids share
 * one label width and grow to fit their rows, and a delegate wraps long values anywhere.
 * TfSFTPCertDetails lists the SFTP connection's algorithms and fingerprints as small HTML items.
 * Action_ZertifikatsdetailsZeigenExecute connects, picks the view by the configured protocol and
 * disconnects. A replaceable runner takes the place of the modal exec so that tests can drive the
 * dialogs.
 */
#include "ui/certificates/zertifikatsfenster.h"

#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "exchange/serverfenster.h"
#include "shared/wincolor.h"
#include "widgets/grid/grid.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

namespace {

constexpr int kBezeichnungBreite = 160;
constexpr int kWertBreite = 450;

// Empty means the dialogs run with exec; SetZertifikatsFensterRunner fills the slot.
ZertifikatsFensterRunner& runnerSlot()
{
    static ZertifikatsFensterRunner r;
    return r;
}

int zeigeModal(QDialog& dlg)
{
    return runnerSlot() ? runnerSlot()(dlg) : dlg.exec();
}

// The window's frame: the picture at the left of what the caller adds to the returned row.
QHBoxLayout* bildLinks(QDialog* dlg, QVBoxLayout* root, SvgImageList* images)
{
    // The root layout has no outer margins, so the toolbar added later reaches the window edges;
    // the middle row carries its own margins.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* mitte = new QHBoxLayout;
    mitte->setContentsMargins(10, 10, 10, 6);
    mitte->setSpacing(10);
    auto* bild = new QLabel(dlg);
    bild->setObjectName(QStringLiteral("imgZertifikat"));
    bild->setPixmap(images->pixmap(QStringLiteral("Zertifikat"), QSize(48, 48)));
    bild->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mitte->addWidget(bild);
    return mitte;
}

// The toolbar with "Schließen" at the right, as the program's dialogs have it.
QToolButton* schliessenLeiste(QDialog* dlg, QVBoxLayout* root, SvgImageList* images)
{
    auto* bar = new QToolBar(dlg);
    bar->setObjectName(QStringLiteral("atbDetails"));
    bar->setIconSize(QSize(32, 32));
    // An expanding empty widget pushes the button to the right end of the toolbar.
    auto* links = new QWidget(bar);
    links->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(links);
    auto* b = new QToolButton(dlg);
    b->setObjectName(QStringLiteral("agb_Abbrechen"));
    b->setText(QStringLiteral("Schließen"));
    b->setToolTip(QStringLiteral("Dialog schließen"));
    b->setStatusTip(QStringLiteral("Dialog schließen"));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setMinimumWidth(72);
    images->bind(b, QStringLiteral("Abbrechen"));
    bar->addWidget(b);
    root->addWidget(bar);
    QObject::connect(b, &QToolButton::clicked, dlg, &QDialog::reject);
    return b;
}

// Values such as a SHA-512 fingerprint have no blank to wrap at: this column wraps them
// anywhere, and its rows grow to fit.
class UmbruchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override
    {
        // The option is copied because initStyleOption fills it from the index, and paint must not
        // change the caller's option.
        QStyleOptionViewItem o = opt;
        initStyleOption(&o, idx);
        const QString text = o.text;
        // The style draws the background, focus and selection with the text cleared. The text is
        // then drawn by hand, so it can wrap anywhere.
        o.text.clear();
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        p->save();
        p->setFont(o.font);
        // Selected rows use the highlighted text colour so they stay readable.
        p->setPen(o.palette.color(o.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(o.rect.adjusted(kRand, 1, -kRand, -1), kUmbruch, text);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const override
    {
        QStyleOptionViewItem o = opt;
        initStyleOption(&o, idx);
        const QFontMetrics fm(o.font);
        // Measured at the column's fixed width minus both side margins, in a very tall box so the
        // height is not limited. The row is at least one line high, plus 4 pixels.
        const QRect r = fm.boundingRect(QRect(0, 0, kWertBreite - 2 * kRand, 100000), kUmbruch, o.text);
        return QSize(kWertBreite, std::max(r.height(), fm.height()) + 4);
    }

private:
    static constexpr int kRand = 3;
    static constexpr int kUmbruch = Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignVCenter;
};

// A two-column grid without titles, read only.
Grid* zweiSpalten(QWidget* parent, const QString& name)
{
    auto* g = new Grid(parent);
    g->setObjectName(name);
    // Starts with zero rows and two columns; fuelle sets the row count later.
    g->clear(0, 2);
    g->view()->horizontalHeader()->hide();
    g->setEditable(false);
    g->setColumnWidth(0, kBezeichnungBreite);
    g->setColumnWidth(1, kWertBreite);
    // Only the value column wraps; the labels stay on one line.
    g->view()->setItemDelegateForColumn(1, new UmbruchDelegate(g->view()));
    return g;
}

// Fills the grid; returns the label column's width.
int fuelle(Grid* g, const QList<TZertifikatsZeile>& zeilen)
{
    g->clear(int(zeilen.size()), 2);
    for (int r = 0; r < zeilen.size(); ++r) {
        g->setCell(r, 0, zeilen[r].Bezeichnung);
        g->setCell(r, 1, zeilen[r].Wert);
        g->setRowColors(r, colorFromWin(GetZeilenFarbe(r, false, 0xFFFFFF)));
    }
    // The labels in full, also where the screen font is wider than the designed one.
    int bezeichnung = kBezeichnungBreite;
    const QFontMetrics fm(g->view()->font());
    for (const TZertifikatsZeile& z : zeilen)
        bezeichnung = std::max(bezeichnung, fm.horizontalAdvance(z.Bezeichnung) + 12);
    g->setColumnWidth(0, bezeichnung);
    g->setColumnWidth(1, kWertBreite);
    g->view()->setSelectionMode(QAbstractItemView::NoSelection);
    // With no current cell, no focus frame appears in the read-only grid.
    g->view()->setCurrentIndex(QModelIndex());
    g->view()->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The row heights are summed just below, so they are settled here first.
    g->fitRowHeights();
    // The grid as high as its rows: nothing to scroll.
    int hoehe = 2 * g->view()->frameWidth();
    for (int r = 0; r < zeilen.size(); ++r)
        hoehe += g->view()->rowHeight(r);
    // Scroll bars stay off, because the fixed height already shows every row.
    g->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setFixedHeight(hoehe + 2);
    return bezeichnung;
}

QGroupBox* gruppe(QWidget* parent, const QString& titel, Grid* grid)
{
    auto* box = new QGroupBox(titel, parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(6, 6, 6, 6);
    // Moves the grid into the box, which then owns it.
    grid->setParent(box);
    l->addWidget(grid);
    return box;
}

// List items holding a small piece of HTML (bold, bullet lists).
class HtmlDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override
    {
        QStyleOptionViewItem o = opt;
        initStyleOption(&o, idx);
        // The item text is parsed as HTML on every paint and size request.
        QTextDocument doc;
        doc.setDefaultFont(o.font);
        doc.setHtml(o.text);
        o.text.clear();
        // The style draws the background and selection with the text cleared, so the HTML is not
        // also drawn as plain text.
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        p->save();
        p->translate(o.rect.topLeft());
        doc.drawContents(p, QRectF(0, 0, o.rect.width(), o.rect.height()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& opt, const QModelIndex& idx) const override
    {
        QStyleOptionViewItem o = opt;
        initStyleOption(&o, idx);
        QTextDocument doc;
        doc.setDefaultFont(o.font);
        // Empty items, which serve as spacer lines, still measure one line's height through a
        // non-breaking space.
        doc.setHtml(o.text.isEmpty() ? QStringLiteral("&nbsp;") : o.text);
        return QSize(int(doc.idealWidth()), int(doc.size().height()));
    }
};

bool istF1(QKeyEvent* e)
{
    // F1 from the keypad counts as well; any other modifier passes the key on.
    return e->key() == Qt::Key_F1 && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

ZertifikatsFensterRunner SetZertifikatsFensterRunner(ZertifikatsFensterRunner runner)
{
    // Returns the previous runner, so a caller can restore it.
    ZertifikatsFensterRunner old = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return old;
}

// ---- TfX509CertDetails -------------------------------------------------------------------

TfX509CertDetails::TfX509CertDetails(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TfX509CertDetails"));
    setWindowTitle(QStringLiteral("Zertifikatsdetails"));
    setModal(true);
    images_ = CreateWindowImages(this, QStringLiteral("TfX509CertDetails"), QSize(48, 48));

    auto* root = new QVBoxLayout(this);
    QHBoxLayout* mitte = bildLinks(this, root, images_);
    auto* gruppen = new QVBoxLayout;
    asgDetails = zweiSpalten(this, QStringLiteral("asgDetails"));
    asgHerausgeber = zweiSpalten(this, QStringLiteral("asgHerausgeber"));
    asgBetreffDesZertifikats = zweiSpalten(this, QStringLiteral("asgBetreffDesZertifikats"));
    gruppen->addWidget(gruppe(this, QStringLiteral("&Details"), asgDetails));
    gruppen->addWidget(gruppe(this, QStringLiteral("&Herausgeber des Zertifikats"), asgHerausgeber));
    gruppen->addWidget(gruppe(this, QStringLiteral("&Betreff des Zertifikats"), asgBetreffDesZertifikats));
    gruppen->addStretch(1);
    mitte->addLayout(gruppen, 1);
    root->addLayout(mitte, 1);
    agb_Abbrechen = schliessenLeiste(this, root, images_);
    // Fills the grids once, so the window has its layout even before a certificate is set.
    asgDetailsSetup();
}

void TfX509CertDetails::setZertifikat(const TX509Zertifikat& cert)
{
    X509Cert = cert;
    asgDetailsSetup();
}

void TfX509CertDetails::asgDetailsSetup()
{
    // Fills all three grids, each of which returns its label width; the widest one wins.
    const int breite = std::max({fuelle(asgDetails, GetCertDetailZeilen(X509Cert)),
                                 fuelle(asgHerausgeber, GetCertNamensZeilen(X509Cert.Issuer())),
                                 fuelle(asgBetreffDesZertifikats, GetCertNamensZeilen(X509Cert.Subject()))});
    // The three grids line up: one label width for all.
    for (Grid* g : {asgDetails, asgHerausgeber, asgBetreffDesZertifikats}) {
        g->setColumnWidth(0, breite);
        // Each grid's width is the label column plus the fixed value column, both frames and two
        // pixels. With a one-pixel frame: 160 + 450 + 2 + 2 = 614.
        g->setFixedWidth(breite + kWertBreite + 2 * g->view()->frameWidth() + 2);
    }
    // The window follows the grids' new fixed sizes.
    adjustSize();
}

void TfX509CertDetails::keyPressEvent(QKeyEvent* event)
{
    if (istF1(event)) {
        OpenHelp(QStringLiteral("Sicherheit"));
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- TfSFTPCertDetails -------------------------------------------------------------------

QStringList SFTPCertDetailEintraege(const tFTPConnection& con)
{
    // Values are escaped and made bold, while the labels are fixed text. The empty entries are
    // spacer lines.
    auto fett = [](const QString& s) { return QStringLiteral("<B>") + s.toHtmlEscaped() + QStringLiteral("</B>"); };
    return {
        QStringLiteral("Protokoll / Sicherheit: ") + fett(con.GetProtVersion()),
        QString(),
        QStringLiteral("Algorithmus Schlüsselaustausch: ") + fett(con.GetSFTPKexAlg()),
        QString(),
        QStringLiteral("Algorithmus öffentlicher Schlüssel: ") + fett(con.GetSFTPPublicKeyAlg()),
        QString(),
        QStringLiteral("Fingerprints:"),
        QStringLiteral("<UL><LI>SHA 1: ") + fett(con.GetSHA1Fingerprint()) + QStringLiteral("</LI><LI>MD 5 : ")
            + fett(con.GetMD5Fingerprint()) + QStringLiteral("</LI></UL>"),
        QString(),
        QStringLiteral("Verschlüsselung:"),
        QStringLiteral("<UL><LI>Client -> Server MAC: ") + fett(con.GetSFTPMacAlgC2S())
            + QStringLiteral("</LI><LI>Server -> Client MAC: ") + fett(con.GetSFTPMacAlgS2C())
            + QStringLiteral("</LI></UL>"),
    };
}

TfSFTPCertDetails::TfSFTPCertDetails(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TfSFTPCertDetails"));
    setWindowTitle(QStringLiteral("SFTP - Sicherheitsdetails"));
    setModal(true);
    setSizeGripEnabled(true);
    images_ = CreateWindowImages(this, QStringLiteral("TfSFTPCertDetails"), QSize(48, 48));
    auto* root = new QVBoxLayout(this);
    QHBoxLayout* mitte = bildLinks(this, root, images_);
    hlbCertDetails = new QListWidget(this);
    hlbCertDetails->setObjectName(QStringLiteral("hlbCertDetails"));
    hlbCertDetails->setItemDelegate(new HtmlDelegate(hlbCertDetails));
    hlbCertDetails->setSelectionMode(QAbstractItemView::NoSelection);
    hlbCertDetails->setFocusPolicy(Qt::NoFocus);
    mitte->addWidget(hlbCertDetails, 1);
    root->addLayout(mitte, 1);
    agb_Abbrechen = schliessenLeiste(this, root, images_);
    resize(720, 470);
}

void TfSFTPCertDetails::setVerbindung(const tFTPConnection& con)
{
    // Only the address is kept, so con must outlive the dialog, as it does in ShowSFTPCertDetails.
    FTPCon = &con;
    amDetailsSetup();
}

void TfSFTPCertDetails::amDetailsSetup()
{
    // The list is cleared first, so a second call replaces the entries; without a connection it
    // stays empty.
    hlbCertDetails->clear();
    if (FTPCon)
        hlbCertDetails->addItems(SFTPCertDetailEintraege(*FTPCon));
}

void TfSFTPCertDetails::keyPressEvent(QKeyEvent* event)
{
    if (istF1(event)) {
        OpenHelp(QStringLiteral("Sicherheit"));
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- showing them ------------------------------------------------------------------------

void ShowX509CertDetails(const TX509Zertifikat& cert)
{
    // Parented to the active window, so the dialog opens over it.
    TfX509CertDetails dlg(QApplication::activeWindow());
    StyleForm(&dlg, false);
    dlg.setZertifikat(cert);
    zeigeModal(dlg);
}

void ShowSFTPCertDetails(const tFTPConnection& con)
{
    TfSFTPCertDetails dlg(QApplication::activeWindow());
    StyleForm(&dlg, false);
    dlg.setVerbindung(con);
    zeigeModal(dlg);
}

void Action_ZertifikatsdetailsZeigenExecute(tFTPConnection& con, const ServerFenster& f)
{
    // Both hooks are optional. The message covers the wait while the connection is made.
    if (f.meldungZeigen)
        f.meldungZeigen(QStringLiteral("Die Zertifikatsanzeige wird gestartet - Bitte warten ..."));
    const bool verbunden = con.RConnect(true);
    if (f.meldungVerbergen)
        f.meldungVerbergen();
    // On failure there is no connection to close, so the function returns before RDisConnect.
    if (!verbunden) {
        ShowMessageDlg(QStringLiteral("Es kann keine Verbindung zum Notenserver hergestellt werden."), mtError, mbOK);
        return;
    }
    if (WLQDat.FTPVD.Prot == 0) {
        // Plain FTP made no TLS handshake, so there is no certificate.
        if (con.GetFTPCert().isEmpty())
            ShowMessageDlg(QStringLiteral("Unverschlüsseltes FTP - kein Zertifikat vorhanden!"), mtInformation, mbOK);
        else
            ShowX509CertDetails(con.GetFTPCert());
    } else if (WLQDat.FTPVD.Prot == 1) {
        ShowSFTPCertDetails(con);
    }
    // Reached in every connected case, including protocol values other than 0 and 1, which show
    // nothing.
    con.RDisConnect(false);
}

} // namespace wlq
