#include "widgets/formstate.h"

#include "core/state/wlqdat.h"
#include "widgets/grid.h"

#include <QSlider>
#include <QWidget>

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

constexpr int kDefaultFontSize = 9; // the settings' own default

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

void ApplyGridFontSize(Grid* grid, int zoom)
{
    if (!grid)
        return;
    // The zoom counts from the settings' font size, not from whatever size the grid has
    // now, so applying the same zoom twice (e.g. after the settings changed) gives the same
    // size.
    const int base = WLQDat.FontSize > 0 ? WLQDat.FontSize : kDefaultFontSize;
    grid->setZoom(base + zoom);
    grid->autoSizeColumns(4);
}

} // namespace wlq
