#include "widgets/formstate.h"

#include "core/config/settings.h"
#include "widgets/rollbereich.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QSizeGrip>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace wlq {

namespace {

// The first descendant (in creation order) that implements the pager interface.
ToolbarPagerState* findPager(const QWidget* form)
{
    for (QWidget* w : form->findChildren<QWidget*>())
        if (auto* p = dynamic_cast<ToolbarPagerState*>(w))
            return p;
    return nullptr;
}

QSlider* findSlider(const QWidget* form)
{
    return form->findChild<QSlider*>();
}

} // namespace

void GetFormBounds(tFormular& formular, const QWidget* form)
{
    if (!form)
        return;
    // pos() is the frame's position for a top-level window, which move() sets again.
    const QPoint p = form->pos();
    formular.L = p.x();
    formular.T = p.y();
    formular.W = form->width();
    formular.H = form->height();
}

void SaveFormState(const QWidget* form, tFormular& formular)
{
    if (!form)
        return;
    GetFormBounds(formular, form);
    if (const ToolbarPagerState* pager = findPager(form)) {
        formular.MenueAnzeige = pager->isExpanded();
        formular.MenueSeite = pager->activePage();
    }
    if (const QSlider* slider = findSlider(form))
        formular.ZoomFaktor = slider->value();
}

void RestoreFormState(QWidget* form, const tFormular& formular)
{
    if (!form)
        return;
    form->move(formular.L, formular.T);
    form->resize(formular.W, formular.H);
    if (ToolbarPagerState* pager = findPager(form)) {
        pager->setActivePage(formular.MenueSeite);
        pager->setExpanded(formular.MenueAnzeige);
    }
    if (QSlider* slider = findSlider(form))
        slider->setValue(formular.ZoomFaktor);
}

bool HatFensterGroesse(const tFormular& f)
{
    if (f.W <= 100 || f.H <= 100)
        return false;
    // A record read without its section holds the section's defaults (the windows'
    // designed places and sizes): nothing of the teacher's.
    for (const FormularSection& s : kFormularSections)
        if (f.L == s.L && f.T == s.T && f.W == s.W && f.H == s.H)
            return false;
    return true;
}

QRect FensterRechteck(const QRect& gespeichert, const QSize& wunsch, const QSize& minimum, const QRect& besitzer,
                      const QRect& frei)
{
    // A stored place came from the window itself and keeps its place where it lies on the
    // screen but for a thin frame; a first place leaves room for a whole frame and title.
    const QSize rahmen = gespeichert.isValid() ? kGespeicherterRahmen : kFensterRahmen;
    const QSize platz = (frei.size() - rahmen).expandedTo(QSize(1, 1));
    QRect r;
    if (gespeichert.isValid()) {
        r = QRect(gespeichert.topLeft(), gespeichert.size().boundedTo(platz));
    } else {
        r = QRect(QPoint(0, 0), wunsch.expandedTo(minimum).boundedTo(platz));
        const QPoint mitte = besitzer.isValid() ? besitzer.center() : frei.center();
        r.moveTopLeft(mitte - QPoint((r.width() + rahmen.width()) / 2, (r.height() + rahmen.height()) / 2));
    }
    // The frame with its room lies within the free area.
    const int rechts = frei.left() + frei.width() - r.width() - rahmen.width();
    const int unten = frei.top() + frei.height() - r.height() - rahmen.height();
    r.moveTopLeft(QPoint(std::max(frei.left(), std::min(r.left(), rechts)), std::max(frei.top(), std::min(r.top(), unten))));
    return r;
}

namespace {

QScreen* bildschirmMitGroesstemTeil(const QRect& r)
{
    QScreen* best = nullptr;
    qint64 flaeche = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect teil = s->geometry().intersected(r);
        const qint64 f = qint64(teil.width()) * teil.height();
        if (!teil.isEmpty() && f > flaeche) {
            flaeche = f;
            best = s;
        }
    }
    return best;
}

} // namespace

void PlaceFormular(QWidget* form, const tFormular& formular, ErsteGroesse erste, QSize wunsch)
{
    if (!form)
        return;
    QWidget* besitzer = form->parentWidget() ? form->parentWidget()->window() : QApplication::activeWindow();
    if (besitzer == form || (besitzer && !besitzer->isVisible()))
        besitzer = nullptr;
    const bool gespeichert = HatFensterGroesse(formular);
    const QRect alt(formular.L, formular.T, formular.W, formular.H);
    QScreen* screen = gespeichert ? bildschirmMitGroesstemTeil(alt) : nullptr;
    if (!screen && besitzer)
        screen = besitzer->screen();
    if (!screen)
        screen = form->screen(); // the screen the window was put on, else the primary one
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frei = screen->availableGeometry();
    QSize minimum = form->minimumSizeHint().expandedTo(form->minimumSize());
    // A window whose contents need more than the screen's free area (a low laptop screen)
    // opens within it and scrolls its contents.
    const QSize platz = frei.size() - (gespeichert ? kGespeicherterRahmen : kFensterRahmen);
    if (form->isWindow() && !form->inherits("QMainWindow")
        && (minimum.width() > platz.width() || minimum.height() > platz.height())) {
        MacheRollbar(form);
        if (form->layout())
            form->layout()->activate();
        minimum = form->minimumSizeHint().expandedTo(form->minimumSize());
    }
    // Contents that scroll (made so here, or as the window was shown): as large as they are
    // within the free area, with room for a scroll bar only in the direction that is cut.
    if (const auto* bereich = form->findChild<Rollbereich*>(QString(), Qt::FindDirectChildrenOnly);
        bereich && erste == ErsteGroesse::Inhalt) {
        const QSize ohneLeisten = form->sizeHint() - bereich->sizeHint() + bereich->inhaltsGroesse();
        wunsch = MitRollleisten(form, (wunsch.isValid() ? wunsch : ohneLeisten).expandedTo(ohneLeisten), platz);
    }
    if (erste == ErsteGroesse::Bildschirm)
        wunsch = QSize(frei.width() * 9 / 10, frei.height() * 9 / 10);
    else if (!wunsch.isValid())
        wunsch = form->sizeHint();
    // The status bar's texts (a file's path, its date and time) whole at first size, as far
    // as the screen allows.
    if (erste == ErsteGroesse::Inhalt)
        if (auto* leiste = form->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly); leiste && !leiste->isHidden()) {
            // Measured as shown: polished by the style, its inner row laid out anew (it keeps
            // its measure from before the texts until then).
            leiste->ensurePolished();
            if (leiste->layout())
                leiste->layout()->activate();
            int breite = leiste->sizeHint().width();
            // The size grip shows itself only with its window; the bar then adds it with a
            // pixel and its layout's spacing before it.
            if (const auto* griff = leiste->findChild<QSizeGrip*>(); griff && leiste->isSizeGripEnabled() && griff->isHidden())
                breite += griff->sizeHint().width() + 1 + std::max(0, leiste->layout() ? leiste->layout()->spacing() : 0);
            // And the margins of the window's layout beside the bar.
            if (const QLayout* l = form->layout(); l && l->indexOf(leiste) >= 0)
                breite += l->contentsMargins().left() + l->contentsMargins().right();
            wunsch.setWidth(std::max(wunsch.width(), breite));
        }
    const QRect r = FensterRechteck(gespeichert ? alt : QRect(), wunsch, minimum,
                                    besitzer ? besitzer->frameGeometry() : QRect(), frei);
    if (form->isWindow() && form->screen() != screen)
        form->setScreen(screen);
    form->move(r.topLeft());
    form->resize(r.size());
}

namespace {

void passeInBildschirm(QWidget* form, QSize wunsch)
{
    if (!form->isWindow() || !form->screen())
        return;
    if (form->layout())
        form->layout()->activate();
    const QRect frei = form->screen()->availableGeometry();
    const QSize rahmen = form->frameGeometry().size() - form->size();
    const QSize minimum = form->minimumSizeHint().expandedTo(form->minimumSize());
    const QSize groesse = wunsch.boundedTo(frei.size() - rahmen).expandedTo(minimum);
    if (groesse != form->size())
        form->resize(groesse);
    const QRect r = form->frameGeometry();
    const int x = std::max(frei.left(), std::min(r.left(), frei.right() + 1 - r.width()));
    const int y = std::max(frei.top(), std::min(r.top(), frei.bottom() + 1 - r.height()));
    if (QPoint(x, y) != r.topLeft())
        form->move(x, y);
}

} // namespace

void HalteImBildschirm(QWidget* form, QSize wunsch)
{
    if (!form)
        return;
    passeInBildschirm(form, wunsch);
    // Panels that wrap their rows (search bars) settle their height only once laid out at
    // their widths: the window's minimum may fall then, and the size asked for holds again
    // (unless the window was given another size meanwhile).
    QTimer::singleShot(0, form, [form, wunsch, jetzt = form->size()] {
        if (form->size() == jetzt)
            passeInBildschirm(form, wunsch);
    });
}

namespace {

// Every window as it is shown: one that needs more than its screen's free area (its frame's
// room kept) gets its contents in a scroll area where they are what does not fit, and is
// made to fit and moved into the area. Windows that fit are left as they are.
class FensterImBildschirm : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() != QEvent::Show || !obj->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(obj);
        const Qt::WindowType art = w->windowType();
        if (!w->isWindow() || (art != Qt::Window && art != Qt::Dialog && art != Qt::Tool) || w->inherits("QMainWindow")
            || w->isMaximized() || w->isFullScreen())
            return false;
        // A dialog not placed by the program is centred on its owner as it is shown (after
        // this): it stands on the owner's screen then.
        const QWidget* besitzer = w->parentWidget() ? w->parentWidget()->window() : nullptr;
        const bool mittig = besitzer && besitzer->isVisible() && !w->testAttribute(Qt::WA_Moved);
        QScreen* screen = mittig ? besitzer->screen() : QGuiApplication::screenAt(w->geometry().center());
        if (!screen)
            screen = w->screen();
        if (!screen)
            return false;
        const QRect frei = screen->availableGeometry();
        // The room a frame and title take: as a first place keeps it (before the window
        // manager framed the window, its frame is not known), or the frame it has if larger.
        const QSize rahmen = (w->frameGeometry().size() - w->size()).expandedTo(kFensterRahmen);
        const QSize platz = frei.size() - rahmen;
        if (w->width() <= platz.width() && w->height() <= platz.height())
            return false;
        if (w->layout())
            w->layout()->activate();
        QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
        if (minimum.width() > platz.width() || minimum.height() > platz.height()) {
            MacheRollbar(w);
            if (w->layout())
                w->layout()->activate();
            minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
        }
        w->resize(MitRollleisten(w, w->size(), platz).expandedTo(minimum));
        const QPoint ort = mittig ? besitzer->frameGeometry().center()
                - QPoint((w->width() + rahmen.width()) / 2, (w->height() + rahmen.height()) / 2)
                                  : w->pos();
        const int x = std::max(frei.left(), std::min(ort.x(), frei.left() + frei.width() - w->width() - rahmen.width()));
        const int y = std::max(frei.top(), std::min(ort.y(), frei.top() + frei.height() - w->height() - rahmen.height()));
        w->move(x, y);
        return false;
    }
};

} // namespace

void InstallFensterImBildschirm()
{
    static QPointer<FensterImBildschirm> filter; // one for the program
    if (qApp && !filter) {
        filter = new FensterImBildschirm(qApp);
        qApp->installEventFilter(filter);
    }
}

namespace {

// Keeps a window's minimum width at its tool bar's full width whenever the bar's contents
// change size (shown, polished, a button's text or style changed).
class GanzeLeiste : public QObject {
public:
    GanzeLeiste(QWidget* form, QToolBar* leiste)
        : QObject(leiste), form_(form), leiste_(leiste), stil_(leiste->toolButtonStyle()), symbole_(leiste->iconSize())
    {
    }

    // `neuMessen`: the bar's layout is told to measure again first. Not when the bar's own
    // layout request is being handled: the layout measures anew there anyway, and telling it
    // again would post the next request and keep the event loop busy for good.
    void anpassen(bool neuMessen = true)
    {
        // The window's screen: on another one (moved there, or placed there as it opens)
        // the bar tries its texts and icons again.
        QScreen* bildschirm = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
        if (bildschirm != gemessenAuf_) {
            gemessenAuf_ = bildschirm;
            if (stufe_ > 0) {
                setzeStufe(0);
                neuMessen = true;
            }
        }
        const int frei =
            bildschirm ? bildschirm->availableGeometry().width() - kFensterRahmen.width() : QWIDGETSIZE_MAX;
        const int breite = [&] {
            if (neuMessen && leiste_->layout())
                leiste_->layout()->invalidate();
            return leiste_->sizeHint().width() + rand();
        }();
        if (breite > frei && stufe_ < 2) {
            setzeStufe(stufe_ + 1);
            anpassen(neuMessen);
            return;
        }
        const int minimum = std::min(breite, frei);
        if (form_->minimumWidth() != minimum)
            form_->setMinimumWidth(minimum);
        // A window that grew to its bar stays on its screen.
        if (form_->isWindow() && form_->screen()) {
            const QRect bildschirm = form_->screen()->availableGeometry();
            const int ueber = form_->frameGeometry().right() - bildschirm.right();
            if (ueber > 0)
                form_->move(std::max(bildschirm.left(), form_->x() - ueber), form_->y());
        }
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (obj == leiste_ && form_->isVisible() && (ev->type() == QEvent::Show || ev->type() == QEvent::LayoutRequest
                               || ev->type() == QEvent::Polish || ev->type() == QEvent::FontChange
                               || ev->type() == QEvent::StyleChange || ev->type() == QEvent::ScreenChangeInternal))
            anpassen(ev->type() != QEvent::LayoutRequest);
        return false;
    }

private:
    // 0: the bar as built; 1: its buttons without their texts (also those given a style of
    // their own); 2: and with smaller icons (a screen of 800 pixels).
    void setzeStufe(int stufe)
    {
        stufe_ = stufe;
        leiste_->setToolButtonStyle(stufe > 0 ? Qt::ToolButtonIconOnly : stil_);
        leiste_->setIconSize(stufe > 1 ? kKleineSymbole : symbole_);
        for (QToolButton* b : leiste_->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (stufe > 0 && !eigeneStile_.contains(b))
                eigeneStile_.insert(b, b->toolButtonStyle());
            b->setToolButtonStyle(stufe > 0 ? Qt::ToolButtonIconOnly : eigeneStile_.value(b, stil_));
        }
        if (stufe == 0)
            eigeneStile_.clear();
    }
    // The room beside the bar: as laid out once the window is, else the margins of the
    // layouts between bar and window.
    int rand() const
    {
        if (form_->isVisible() && leiste_->isVisible())
            return std::max(0, form_->width() - leiste_->width());
        int r = 0;
        for (QWidget* w = leiste_->parentWidget(); w; w = w->parentWidget()) {
            if (const QLayout* l = w->layout())
                r += l->contentsMargins().left() + l->contentsMargins().right();
            if (w == form_)
                break;
        }
        return r;
    }
    QWidget* form_;
    QToolBar* leiste_;
    static constexpr QSize kKleineSymbole{16, 16};
    const Qt::ToolButtonStyle stil_; // the bar's own style and icons
    const QSize symbole_;
    int stufe_ = 0;
    QHash<const QToolButton*, Qt::ToolButtonStyle> eigeneStile_; // the buttons' styles at step 0
    QPointer<QScreen> gemessenAuf_;
};

} // namespace

void GanzeWerkzeugleiste(QWidget* form, QToolBar* leiste)
{
    if (!form || !leiste)
        return;
    auto* halter = new GanzeLeiste(form, leiste);
    leiste->installEventFilter(halter);
    // Measured once shown: the style sheet and the window's own setup (a preview sizes its
    // page box to the page count) settle the buttons' widths only then.
    if (form->isVisible())
        halter->anpassen();
}

} // namespace wlq
