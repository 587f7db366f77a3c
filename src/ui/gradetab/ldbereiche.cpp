// The panels of the grade tab: where the grids, the chart and the filter box sit, their
// splitters, the splits the window record keeps, and the competence grid's column rules.
#include "ui/gradetab/leistungsdaten.h"

#include "core/state/wlqdat.h"
#include "widgets/kompetenzgrid.h"
#include "widgets/rollbereich.h"

#include <QChartView>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

namespace {

// Hands the events of the widgets it watches to a function (returns whether it took one).
class Ereignisse : public QObject {
public:
    Ereignisse(QObject* parent, std::function<bool(QObject*, QEvent*)> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject* obj, QEvent* ev) override { return fn_(obj, ev); }

private:
    std::function<bool(QObject*, QEvent*)> fn_;
};

// Design sizes of the panels before anything is stored.
constexpr int kChartHoehe = 220;
constexpr int kFilterHoehe = 150; // room for all six filter lines at the default font
constexpr int kKompetenzHoehe = 150;

// Index of each split in the splitters (0 is always the part that takes the rest).
struct Teilung {
    int aufteilung;   // number of the Aufteilung entry
    int index;        // the panel's index in its splitter
};
constexpr Teilung kLerngruppen{1, 1}, kChart{2, 1}, kFilter{3, 2}, kKompetenzen{4, 1};

int groesse(const QSplitter* sp, int index)
{
    return sp->sizes().value(index);
}

// The size a panel keeps while its window is laid out and resized: the stored split once
// applied, then what the teacher drags it to. Kept on its splitter (0: none).
QByteArray haltName(const Teilung& t)
{
    return QByteArrayLiteral("wlqGehalten_") + QByteArray::number(t.aufteilung);
}

// The splitter's room for its panels along its direction.
int platz(const QSplitter* sp)
{
    int handles = 0;
    for (int i = 1; i < sp->count(); ++i)
        if (!sp->widget(i)->isHidden())
            handles += sp->handleWidth();
    return (sp->orientation() == Qt::Horizontal ? sp->width() : sp->height()) - handles;
}

} // namespace

void LeistungsdatenWidget::richteKompetenzSpaltenEin()
{
    Grid* k = asgFachKompetenzen;
    QHeaderView* h = k->view()->horizontalHeader();
    for (int c = 0; c < k->columnCount(); ++c) {
        k->setColumnAlignment(c, (c == 0 ? Qt::AlignRight : c >= 3 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        // Only the competence text's width is the teacher's.
        h->setSectionResizeMode(c, c == 2 ? QHeaderView::Interactive : QHeaderView::Fixed);
    }
}

void LeistungsdatenWidget::baueBereiche()
{
    // Left: the grade grid over the competence grid of the current row.
    gbLeistungsdaten = new QWidget(this);
    gbLeistungsdaten->setObjectName(QStringLiteral("gbLeistungsdaten"));
    SplitterZusatzInfo = new QSplitter(Qt::Vertical, gbLeistungsdaten);
    SplitterZusatzInfo->setObjectName(QStringLiteral("SplitterZusatzInfo"));
    SplitterZusatzInfo->setChildrenCollapsible(false);
    SplitterZusatzInfo->addWidget(asgLeistungsdaten);
    asgFachKompetenzen = new Grid(SplitterZusatzInfo);
    asgFachKompetenzen->setObjectName(QStringLiteral("asgFachKompetenzen"));
    asgFachKompetenzen->setTitles(KompetenzGridTitel());
    asgFachKompetenzen->setFixedColumns(2);
    asgFachKompetenzen->setRowSelection(true, false);
    asgFachKompetenzen->setSortOnTitleClick(false);
    asgFachKompetenzen->setToolTips([](int, int) { return QStringLiteral("Zum Bearbeiten: Doppelklicken"); },
                                    QStringLiteral("Kompetenzen - Anzeige der Kompetenzen, die dem Fach zugeordnet sind."));
    richteKompetenzSpaltenEin();
    // The width the teacher drags the competence text column to is kept (fitting and zoom
    // resize it too, but those are not the teacher's).
    QHeaderView* kh = asgFachKompetenzen->view()->horizontalHeader();
    auto* ziehen = new Ereignisse(this, [this](QObject*, QEvent* ev) {
        if (ev->type() == QEvent::MouseButtonPress)
            kompSpalteZiehen_ = true;
        else if (ev->type() == QEvent::MouseButtonRelease)
            kompSpalteZiehen_ = false;
        return false;
    });
    kh->viewport()->installEventFilter(ziehen);
    connect(kh, &QHeaderView::sectionResized, this, [this](int c, int, int neu) {
        if (c == 2 && kompSpalteZiehen_)
            KompSpaltenBreite = neu;
    });
    SplitterZusatzInfo->addWidget(asgFachKompetenzen);
    SplitterZusatzInfo->setStretchFactor(0, 1);
    SplitterZusatzInfo->setStretchFactor(1, 0);
    asgFachKompetenzen->hide();

    asgASVBem = new Grid(gbLeistungsdaten);
    asgASVBem->setObjectName(QStringLiteral("asgASVBem"));
    asgASVBem->hide();
    auto* links = new QVBoxLayout(gbLeistungsdaten);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    links->addWidget(SplitterZusatzInfo, 1);
    links->addWidget(asgASVBem);

    // Right: learning groups, chart and filter box one above the other.
    gbLDVerteilung = new QGroupBox(QStringLiteral("Notenverteilung"), this);
    gbLDVerteilung->setObjectName(QStringLiteral("gbLDVerteilung"));
    auto* lv = new QVBoxLayout(gbLDVerteilung);
    lv->setContentsMargins(2, 2, 2, 2);
    lv->addWidget(ChartLDVerteilung);
    ChartLDVerteilung->setMinimumHeight(120);

    gbLerngruppenFilter = new QGroupBox(QStringLiteral("Filter"), this);
    gbLerngruppenFilter->setObjectName(QStringLiteral("gbLerngruppenFilter"));
    gbLerngruppenFilter->setToolTip(QStringLiteral("Doppelklick: Alle Filter löschen"));
    mLDFilter = new QPlainTextEdit(gbLerngruppenFilter);
    mLDFilter->setObjectName(QStringLiteral("mLDFilter"));
    mLDFilter->setReadOnly(true);
    mLDFilter->setPlainText(QStringLiteral("\n\n-- kein Filter gesetzt --"));
    mLDFilter->setToolTip(gbLerngruppenFilter->toolTip());
    // On a low screen (a laptop at 125 %: 614 pixels) the filter text gives way first: it
    // keeps one line and scrolls.
    mLDFilter->setMinimumHeight(28);
    agb_LDFilterDo = new QPushButton(gbLerngruppenFilter);
    agb_LDFilterDo->setObjectName(QStringLiteral("agb_LDFilterDo"));
    agb_LDFilterDo->setText(QStringLiteral("Lerngruppe"));
    agb_LDFilterDo->setToolTip(QStringLiteral("Auf eine bestimmte Lerngruppe filtern"));
    agb_LDFilterDo->setEnabled(false);
    agb_LDFilterDel2 = new QPushButton(gbLerngruppenFilter);
    agb_LDFilterDel2->setObjectName(QStringLiteral("agb_LDFilterDel2"));
    agb_LDFilterDel2->setText(QStringLiteral("Löschen"));
    agb_LDFilterDel2->setToolTip(QStringLiteral("Löschen des gesamten Filters - Anzeige aller Daten - Taste: Strg + F12"));
    agb_LDFilterDel2->hide();
    auto* fl = new QVBoxLayout(gbLerngruppenFilter);
    fl->setContentsMargins(2, 2, 2, 2);
    fl->setSpacing(2);
    fl->addWidget(mLDFilter, 1);
    auto* knoepfe = new QHBoxLayout;
    knoepfe->setContentsMargins(0, 0, 0, 0);
    knoepfe->addWidget(agb_LDFilterDo);
    knoepfe->addWidget(agb_LDFilterDel2);
    knoepfe->addStretch(1);
    fl->addLayout(knoepfe);

    gbLerngruppen = new QGroupBox(QStringLiteral("Lerngruppen"), this);
    gbLerngruppen->setObjectName(QStringLiteral("gbLerngruppen"));
    SplitterLerngruppenChart = new QSplitter(Qt::Vertical, gbLerngruppen);
    SplitterLerngruppenChart->setObjectName(QStringLiteral("SplitterLerngruppenChart"));
    SplitterLerngruppenChart->setChildrenCollapsible(false);
    SplitterLerngruppenChart->addWidget(asgLerngruppen);
    SplitterLerngruppenChart->addWidget(gbLDVerteilung);
    SplitterLerngruppenChart->addWidget(gbLerngruppenFilter);
    SplitterLerngruppenChart->setStretchFactor(0, 1);
    SplitterLerngruppenChart->setStretchFactor(1, 0);
    SplitterLerngruppenChart->setStretchFactor(2, 0);
    SplitterLerngruppenChart->setSizes({300, kChartHoehe, kFilterHoehe});
    auto* lg = new QVBoxLayout(gbLerngruppen);
    lg->setContentsMargins(2, 2, 2, 2);
    // A screen too low for the three panels (800x600, a laptop at 125 %) scrolls them; the
    // window and its status bar stay on the screen.
    lg->addWidget(new Rollbereich(SplitterLerngruppenChart, Qt::Vertical, gbLerngruppen));

    SplittergbLerngruppen = new QSplitter(Qt::Horizontal, this);
    SplittergbLerngruppen->setObjectName(QStringLiteral("SplittergbLerngruppen"));
    SplittergbLerngruppen->setChildrenCollapsible(false);
    SplittergbLerngruppen->addWidget(gbLeistungsdaten);
    SplittergbLerngruppen->addWidget(gbLerngruppen);
    SplittergbLerngruppen->setStretchFactor(0, 3);
    SplittergbLerngruppen->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SplittergbLerngruppen);

    // The stored splits need the panels' real sizes, which exist once the window is laid out.
    auto* waechter = new Ereignisse(this, [this](QObject*, QEvent* ev) {
        if (ev->type() == QEvent::Resize || ev->type() == QEvent::Show)
            wendeAufteilungAn();
        return false;
    });
    for (QSplitter* sp : {SplittergbLerngruppen, SplitterLerngruppenChart, SplitterZusatzInfo}) {
        sp->installEventFilter(waechter);
        // A drag is the teacher's new size of the panels of that splitter.
        connect(sp, &QSplitter::splitterMoved, this, [sp] {
            for (const Teilung& t : {kLerngruppen, kChart, kFilter, kKompetenzen})
                if (t.index < sp->count() && !sp->widget(t.index)->isHidden())
                    sp->setProperty(haltName(t), groesse(sp, t.index));
        });
    }
    for (QWidget* w : {static_cast<QWidget*>(gbLerngruppen), static_cast<QWidget*>(gbLDVerteilung),
                       static_cast<QWidget*>(asgFachKompetenzen)})
        w->installEventFilter(waechter);
}

void LeistungsdatenWidget::ZeigeKompetenzen(bool zeigen)
{
    asgFachKompetenzen->setVisible(zeigen);
    if (zeigen && SplitterZusatzInfo->sizes().value(1) <= 0 && aufteilungOffen_[kKompetenzen.aufteilung] <= 0)
        aufteilungOffen_[kKompetenzen.aufteilung] = kKompetenzHoehe;
    wendeAufteilungAn();
}

void LeistungsdatenWidget::ApplyAufteilung(const tFormular& f)
{
    for (int i = 1; i <= 4; ++i)
        aufteilungOffen_[i] = f.Aufteilung[i] > 0 ? f.Aufteilung[i] : -1;
    KompSpaltenBreite = f.SB1 > 0 ? f.SB1 : 0;
    if (KompSpaltenBreite > 0)
        asgFachKompetenzen->setColumnWidth(2, KompSpaltenBreite);
    wendeAufteilungAn();
}

void LeistungsdatenWidget::wendeAufteilungAn()
{
    // A split is applied once its panel is shown and its splitter has room for it with
    // some left for the part that takes the rest; until then it waits. Applied, the panel
    // keeps that size as the window is laid out and resized (a splitter shown before its
    // window's layout reached it gets its real size only afterwards, and would otherwise
    // hand the difference out by its stretch factors).
    // The resizes the new sizes cause come back here; they are the splits' own.
    if (aufteilungLaeuft_)
        return;
    const QScopedValueRollback<bool> laeuft(aufteilungLaeuft_, true);
    const auto mindestens = [](const QSplitter* sp, int index) {
        const QWidget* w = sp->widget(index);
        const QSize m = w->minimumSizeHint().expandedTo(w->minimumSize());
        return sp->orientation() == Qt::Horizontal ? m.width() : m.height();
    };
    const auto anwenden = [this, &mindestens](QSplitter* sp, const Teilung& t) {
        int& offen = aufteilungOffen_[t.aufteilung];
        QWidget* panel = sp->widget(t.index);
        const int gehalten = sp->property(haltName(t)).toInt();
        // Never below what the panel needs (the splitter would not keep it anyway).
        const int ziel = std::max(offen > 0 ? offen : gehalten, gehalten > 0 || offen > 0 ? mindestens(sp, t.index) : 0);
        if (ziel <= 0 || panel->isHidden() || !sp->isVisible())
            return;
        if (offen <= 0 && groesse(sp, t.index) == gehalten)
            return;
        const int frei = platz(sp);
        if (frei <= ziel + 40)
            return;
        QList<int> sizes = sp->sizes();
        sizes[t.index] = ziel;
        int rest = frei;
        for (int i = 1; i < sizes.size(); ++i)
            if (!sp->widget(i)->isHidden())
                rest -= sizes[i];
        // The part that takes the rest keeps at least what it needs.
        if (rest < std::max(40, mindestens(sp, 0)))
            return;
        sizes[0] = rest;
        sp->setSizes(sizes);
        sp->setProperty(haltName(t), ziel);
        offen = -1;
    };
    anwenden(SplittergbLerngruppen, kLerngruppen);
    anwenden(SplitterLerngruppenChart, kChart);
    anwenden(SplitterLerngruppenChart, kFilter);
    anwenden(SplitterZusatzInfo, kKompetenzen);
}

void LeistungsdatenWidget::StoreAufteilung(tFormular& f) const
{
    const auto merken = [this, &f](const QSplitter* sp, const Teilung& t) {
        const int offen = aufteilungOffen_[t.aufteilung];
        const int jetzt = groesse(sp, t.index);
        if (offen > 0)
            f.Aufteilung[t.aufteilung] = offen; // never laid out: the stored size stays
        else if (!sp->widget(t.index)->isHidden() && sp->isVisible() && jetzt > 0)
            f.Aufteilung[t.aufteilung] = jetzt;
    };
    merken(SplittergbLerngruppen, kLerngruppen);
    merken(SplitterLerngruppenChart, kChart);
    merken(SplitterLerngruppenChart, kFilter);
    merken(SplitterZusatzInfo, kKompetenzen);
    f.SB1 = KompSpaltenBreite > 0 ? KompSpaltenBreite : -1;
}

} // namespace wlq
