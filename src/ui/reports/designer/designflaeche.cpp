/*
 * Draws one section of a report layout as paper bands stacked on a grey desk, with millimetre
 * rulers above and to the left, and turns mouse, key and drop input into marking and editing.
 * layoutBands turns the section's bands into pixel strips in bands_; painting, hit tests and the
 * rulers all read those strips, so anything that changes zoom, section or band heights must run
 * aktualisieren or layoutBands first. A press picks one of four drag kinds (move, resize, band
 * height, rubber band). Moves show a live preview through vorschau, and the document is changed
 * only on release, through DesignDokument. Marking changes are reported by auswahlGeaendert, edits
 * by geaendert or fehler.
 */
#include "ui/reports/designer/designflaeche.h"

#include "core/report/engine.h"
#include "shared/clock.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace wlq {

using namespace report;

namespace {

constexpr int kLinealOben = 22;   // pixels of the top ruler
constexpr int kLinealLinks = 30;  // pixels of the left ruler
constexpr double kRand = 16;      // pixels of desk around the paper
constexpr double kLeiste = 16;    // pixels of a band's bar
constexpr double kGriff = 6;      // pixels of a handle's side
constexpr int kZiehen = 3;        // pixels the mouse moves before a press becomes a drag
constexpr double kDpi = 96;       // the canvas's own resolution at 100 %

const QColor kAuswahlFarbe(31, 95, 191);

} // namespace

// A ruler in millimetres beside the canvas; it follows the canvas's scrolling.
class DesignLineal : public QWidget {
public:
    // Both rulers are children of the scroll area itself, not of the viewport, so they can sit in
    // the viewport margins. They read the canvas's private band layout and scroll values.
    DesignLineal(DesignFlaeche* flaeche, Qt::Orientation o) : QWidget(flaeche), f_(flaeche), o_(o) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(240, 240, 240));
        p.setPen(QColor(150, 150, 150));
        QFont font = p.font();
        font.setPixelSize(9);
        p.setFont(font);
        const double k = f_->pxPerMm();
        // Ticks every millimetre where they are far enough apart, longer every 5, numbered
        // every 10.
        const int step = k >= 3 ? 1 : k >= 1 ? 5 : 10;
        // Draws ticks from fromMm to toMm, measured from a pixel origin. The tick length is 10 px
        // at multiples of 10 mm, 6 px at multiples of 5 mm and 3 px elsewhere.
        const auto ticks = [&](double origin, double fromMm, double toMm, bool horizontal) {
            // The first tick is rounded down to a multiple of step so that ticks line up with the
            // numbering. Negative millimetres are skipped.
            for (int mm = int(std::floor(fromMm / step)) * step; mm <= toMm; mm += step) {
                if (mm < 0)
                    continue;
                const double at = origin + mm * k;
                const int len = mm % 10 == 0 ? 10 : mm % 5 == 0 ? 6 : 3;
                if (horizontal) {
                    p.drawLine(QPointF(at, height() - len), QPointF(at, height()));
                    // Labels appear every 20 mm, and every 10 mm only when 10 mm spans at least 30
                    // px. At 50 % (k ≈ 1.89), 10 mm is about 19 px, so only 0, 20, 40 … are
                    // numbered.
                    if (mm % 10 == 0 && (mm % 20 == 0 || k * 10 >= 30))
                        p.drawText(QPointF(at + 2, 10), QString::number(mm));
                } else {
                    p.drawLine(QPointF(width() - len, at), QPointF(width(), at));
                    if (mm % 10 == 0 && mm > 0)
                        p.drawText(QPointF(2, at + 4), QString::number(mm));
                }
            }
        };
        if (o_ == Qt::Horizontal) {
            // The ruler starts at the scroll area's left edge, but the viewport starts
            // kLinealLinks further right, so the paper's left edge is that offset plus the desk
            // margin, minus the scroll value.
            const double origin = kLinealLinks + kRand - f_->horizontalScrollBar()->value();
            const double width = f_->doc_ ? sectionWidth(f_->doc_->layout(), f_->pfad_) : 0;
            p.fillRect(QRectF(origin, 0, width * k, height()), Qt::white);
            ticks(origin, 0, width, true);
            p.drawLine(0, height() - 1, this->width(), height() - 1);
        } else {
            const double offset = -f_->verticalScrollBar()->value();
            // The vertical ruler starts again at 0 mm at the top of each band. Clipping to the
            // band keeps its ticks out of the grey bar below it.
            for (const DesignFlaeche::BandLage& b : f_->bands_) {
                const double top = b.top + offset;
                p.fillRect(QRectF(0, top, width(), b.height), Qt::white);
                p.save();
                p.setClipRect(QRectF(0, top, width(), b.height + 1));
                ticks(top, 0, b.height / k, false);
                p.restore();
            }
            p.drawLine(width() - 1, 0, width() - 1, height());
        }
    }

private:
    DesignFlaeche* f_;
    Qt::Orientation o_;
};

DesignFlaeche::DesignFlaeche(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("DesignFlaeche"));
    // These margins keep room for the two rulers; updateScrollBars places them there.
    setViewportMargins(kLinealLinks, kLinealOben, 0, 0);
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Focus passes to the scroll area, so arrow keys and Escape reach keyPressEvent.
    viewport()->setFocusProxy(this);
    linealOben_ = new DesignLineal(this, Qt::Horizontal);
    linealLinks_ = new DesignLineal(this, Qt::Vertical);
    // One moment is taken once and passed to every repaint, so the drawn items do not change from
    // one paint to the next.
    jetzt_ = Clock::now();
}

QString DesignFlaeche::feldMimeTyp() { return QStringLiteral("application/x-wlq-datenfeld"); }

// Resets to the top-level section with nothing marked. aktualisieren finds nothing changed here,
// so this does not emit auswahlGeaendert.
void DesignFlaeche::setDokument(DesignDokument* doc)
{
    doc_ = doc;
    pfad_.clear();
    auswahl_.clear();
    band_.reset();
    aktualisieren();
}

void DesignFlaeche::setSection(const SectionPfad& pfad)
{
    // Choosing the section already shown keeps the marking and emits nothing.
    if (pfad == pfad_)
        return;
    pfad_ = pfad;
    auswahl_.clear();
    band_.reset();
    aktualisieren();
    emit auswahlGeaendert();
}

void DesignFlaeche::setRaster(double mm, bool anzeigen, bool ausrichten)
{
    // The grid step is clamped to 0.5–20 mm.
    raster_ = std::clamp(mm, 0.5, 20.0);
    rasterAnzeigen_ = anzeigen;
    rasterAusrichten_ = ausrichten;
    viewport()->update();
}

void DesignFlaeche::setZoom(int percent)
{
    // Band heights in pixels depend on the zoom, so the layout is rebuilt.
    zoom_ = std::clamp(percent, 25, 400);
    aktualisieren();
}

// At 100 % this is 96 / 25.4 ≈ 3.78 px per mm; at 200 % it is about 7.56.
double DesignFlaeche::pxPerMm() const { return zoom_ / 100.0 * kDpi / 25.4; }

const Section* DesignFlaeche::abschnitt() const { return doc_ ? findSection(doc_->layout(), pfad_) : nullptr; }

// Only places that exist in the current section are kept, each only once. A non-empty marking
// drops the marked band, while an empty one leaves it.
void DesignFlaeche::setAuswahl(const QList<ElementOrt>& elemente)
{
    auswahl_.clear();
    const Section* s = abschnitt();
    for (const ElementOrt& o : elemente)
        if (s && findElement(*s, o) && !auswahl_.contains(o))
            auswahl_ << o;
    if (!auswahl_.isEmpty())
        band_.reset();
    // The first marked element scrolls into view (a click marks what is seen anyway).
    if (!auswahl_.isEmpty()) {
        // s is non-null here, because an element was kept only if the section existed. The
        // rectangle is in content pixels, the same unit as the scroll values, padded by 8 px.
        const QRectF r = elementRect(auswahl_.first(), *findElement(*s, auswahl_.first())).adjusted(-8, -8, 8, 8);
        QScrollBar* h = horizontalScrollBar();
        QScrollBar* v = verticalScrollBar();
        const QSize vp = viewport()->size();
        // The right and bottom edges are checked first, so an element larger than the view ends up
        // showing its left and top edge.
        if (r.right() > h->value() + vp.width())
            h->setValue(int(std::ceil(r.right())) - vp.width());
        if (r.left() < h->value())
            h->setValue(int(std::floor(r.left())));
        if (r.bottom() > v->value() + vp.height())
            v->setValue(int(std::ceil(r.bottom())) - vp.height());
        if (r.top() < v->value())
            v->setValue(int(std::floor(r.top())));
    }
    viewport()->update();
    emit auswahlGeaendert();
}

void DesignFlaeche::setMarkiertesBand(const std::optional<BandOrt>& band)
{
    // Marking a band clears the elements, but clearing the band leaves the elements marked.
    band_ = band;
    if (band_)
        auswahl_.clear();
    viewport()->update();
    emit auswahlGeaendert();
}

void DesignFlaeche::alleMarkieren()
{
    // Only bands laid out in bands_ are covered, and setAuswahl does the scrolling and the signal.
    QList<ElementOrt> all;
    if (const Section* s = abschnitt())
        for (const BandLage& b : bands_)
            for (int i = 0; i < findBand(*s, b.ort)->elements.size(); ++i)
                all << ElementOrt{b.ort, i};
    setAuswahl(all);
}

// New elements go to the marked band, else to the band of the first marked element, else to a
// Detail place with index -1.
BandOrt DesignFlaeche::zielBand() const
{
    if (band_)
        return *band_;
    if (!auswahl_.isEmpty())
        return auswahl_.first().band;
    return BandOrt{BandKind::Detail, -1};
}

void DesignFlaeche::setEinfuegemodus(bool on)
{
    einfuegen_ = on;
    viewport()->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
}

void DesignFlaeche::aktualisieren()
{
    // If the shown section no longer exists after an edit, the view falls back to the empty path.
    if (doc_ && !findSection(doc_->layout(), pfad_))
        pfad_.clear();
    const Section* s = abschnitt();
    QList<ElementOrt> keep;
    for (const ElementOrt& o : std::as_const(auswahl_))
        if (s && findElement(*s, o))
            keep << o;
    // The change is worked out before auswahl_ and band_ are overwritten, so the signal fires only
    // when a mark actually disappeared.
    const bool changed = keep != auswahl_ || (band_ && (!s || !findBand(*s, *band_)));
    auswahl_ = keep;
    if (band_ && (!s || !findBand(*s, *band_)))
        band_.reset();
    layoutBands();
    viewport()->update();
    linealOben_->update();
    linealLinks_->update();
    if (changed)
        emit auswahlGeaendert();
}

// Bands are stacked from kRand downwards, each followed by its kLeiste bar. Example at 100 %: a 20
// mm band gets top 16 and height 75.6, and the next band starts at 16 + 75.6 + 16 = 107.6.
void DesignFlaeche::layoutBands()
{
    bands_.clear();
    const Section* s = abschnitt();
    const double k = pxPerMm();
    double y = kRand;
    if (s) {
        for (const BandOrt& o : shownBands(*s, pfad_.isEmpty())) {
            const Band* b = findBand(*s, o);
            BandLage l;
            l.ort = o;
            l.top = y;
            // A band whose bar is being dragged shows the height it gets.
            const bool gezogen = ziehen_ == Ziehen::Bandhoehe && gezogen_ && o == ziehBand_;
            l.height = (gezogen ? bandHoehe_ : b->height) * k;
            bands_ << l;
            y += l.height + kLeiste;
        }
    }
    // The content width is the section width in pixels plus the desk on both sides. The height is
    // the last band's bar end plus the bottom desk.
    contentWidth_ = 2 * kRand + (doc_ ? sectionWidth(doc_->layout(), pfad_) : 0) * k;
    contentHeight_ = y + kRand;
    updateScrollBars();
}

void DesignFlaeche::updateScrollBars()
{
    const QSize vp = viewport()->size();
    // The scroll range is content size minus viewport size, never below 0, so a scroll value is
    // the content pixel at the view's left or top edge.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth_)) - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight_)) - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    const QRect vr = viewport()->geometry();
    linealOben_->setGeometry(0, vr.top() - kLinealOben, vr.right() + 1, kLinealOben);
    linealLinks_->setGeometry(vr.left() - kLinealLinks, vr.top(), kLinealLinks, vr.height());
}

void DesignFlaeche::resizeEvent(QResizeEvent* ev)
{
    QAbstractScrollArea::resizeEvent(ev);
    updateScrollBars();
}

// The deltas are ignored, because painting translates by the current scroll values. The whole view
// and both rulers are repainted instead.
void DesignFlaeche::scrollContentsBy(int, int)
{
    viewport()->update();
    linealOben_->update();
    linealLinks_->update();
}

QPointF DesignFlaeche::content(const QPoint& viewPos) const
{
    return QPointF(viewPos.x() + horizontalScrollBar()->value(), viewPos.y() + verticalScrollBar()->value());
}

QRectF DesignFlaeche::bandRect(const BandLage& b) const
{
    // The paper area of a band runs from kRand to kRand plus the section width in pixels. It does
    // not include the bar.
    return QRectF(kRand, b.top, contentWidth_ - 2 * kRand, b.height);
}

QRectF DesignFlaeche::leisteRect(const BandLage& b) const
{
    // The bar spans the full content width, desk included, directly under the band.
    return QRectF(0, b.top + b.height, contentWidth_, kLeiste);
}

const DesignFlaeche::BandLage* DesignFlaeche::lage(const BandOrt& ort) const
{
    for (const BandLage& b : bands_)
        if (b.ort == ort)
            return &b;
    return nullptr;
}

QPointF DesignFlaeche::mmIn(const BandLage& b, const QPointF& c) const
{
    const double k = pxPerMm();
    // Converts content pixels to millimetres relative to the band's top-left paper corner. The
    // value is negative over the desk.
    return QPointF((c.x() - kRand) / k, (c.y() - b.top) / k);
}

double DesignFlaeche::snap(double mm) const
{
    // Without the grid, values are rounded to 0.01 mm. With a 2.5 mm grid, 7.4 becomes round(2.96)
    // · 2.5 = 7.5.
    if (!rasterAusrichten_)
        return std::round(mm * 100) / 100;
    return std::round(mm / raster_) * raster_;
}

QRectF DesignFlaeche::elementRect(const ElementOrt& ort, const Element& e) const
{
    const BandLage* b = lage(ort.band);
    // An empty rectangle is returned for a band not laid out, so callers get no hit and no
    // scrolling.
    if (!b)
        return {};
    const double k = pxPerMm();
    const QRectF box = designBox(e);
    return QRectF(kRand + box.x() * k, b->top + box.y() * k, box.width() * k, box.height() * k);
}

Element DesignFlaeche::vorschau(const ElementOrt& ort, const Element& e) const
{
    Element v = e;
    // Moved elements stop at 0 mm on each axis. A resized element takes groesse_ whole, and the
    // other elements are unchanged.
    if (ziehen_ == Ziehen::Verschieben && gezogen_ && auswahl_.contains(ort)) {
        v.x = std::max(0.0, e.x + verschiebung_.x());
        v.y = std::max(0.0, e.y + verschiebung_.y());
    } else if (ziehen_ == Ziehen::Groesse && gezogen_ && ort == griffElement_) {
        v.x = groesse_.x();
        v.y = groesse_.y();
        v.w = groesse_.width();
        v.h = groesse_.height();
    }
    return v;
}

std::optional<ElementOrt> DesignFlaeche::elementBei(const QPointF& c) const
{
    const Section* s = abschnitt();
    if (!s)
        return std::nullopt;
    // The element drawn last lies on top.
    for (int bi = int(bands_.size()) - 1; bi >= 0; --bi) {
        const BandLage& b = bands_[bi];
        if (!bandRect(b).adjusted(-2, -2, 2, 2).contains(c))
            continue;
        const Band* band = findBand(*s, b.ort);
        for (int i = int(band->elements.size()) - 1; i >= 0; --i) {
            QRectF r = elementRect({b.ort, i}, band->elements[i]);
            // Lines and empty boxes get a few pixels to be caught by.
            if (r.width() < 6)
                r.adjust(-3, 0, 3, 0);
            if (r.height() < 6)
                r.adjust(0, -3, 0, 3);
            if (r.contains(c))
                return ElementOrt{b.ort, i};
        }
    }
    return std::nullopt;
}

namespace {
QList<QPointF> griffPunkte(const QRectF& r)
{
    // Index order: 0 top-left, 1 top middle, 2 top-right, 3 right middle, 4 bottom-right, 5 bottom
    // middle, 6 bottom-left, 7 left middle. The resize and cursor code depend on these numbers.
    return {r.topLeft(), QPointF(r.center().x(), r.top()), r.topRight(), QPointF(r.right(), r.center().y()),
            r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
}
} // namespace

// Returns the handle index and writes ort only on a hit; ort must not be null. The first marked
// element whose handle is hit wins.
int DesignFlaeche::griffBei(const QPointF& c, ElementOrt* ort) const
{
    const Section* s = abschnitt();
    if (!s)
        return -1;
    for (const ElementOrt& o : auswahl_) {
        const Element* e = findElement(*s, o);
        if (!e)
            continue;
        const QList<QPointF> pts = griffPunkte(elementRect(o, *e));
        for (int i = 0; i < pts.size(); ++i)
            if (QRectF(pts[i] - QPointF(kGriff / 2 + 2, kGriff / 2 + 2), QSizeF(kGriff + 4, kGriff + 4)).contains(c)) {
                *ort = o;
                return i;
            }
    }
    return -1;
}

QPoint DesignFlaeche::viewPunkt(const BandOrt& band, const QPointF& mm) const
{
    const BandLage* b = lage(band);
    if (!b)
        return {};
    const double k = pxPerMm();
    // Converts millimetres in a band to rounded viewport pixels; for a band not shown the result
    // is a default point.
    return QPoint(int(std::lround(kRand + mm.x() * k - horizontalScrollBar()->value())),
                  int(std::lround(b->top + mm.y() * k - verticalScrollBar()->value())));
}

std::optional<BandOrt> DesignFlaeche::bandBei(const QPoint& viewPos, QPointF* mm) const
{
    const QPointF c = content(viewPos);
    for (const BandLage& b : bands_)
        if (c.y() >= b.top && c.y() < b.top + b.height && c.x() >= 0 && c.x() <= contentWidth_) {
            if (mm)
                *mm = mmIn(b, c);
            return b.ort;
        }
    return std::nullopt;
}

QPoint DesignFlaeche::bandLeiste(const BandOrt& band) const
{
    const BandLage* b = lage(band);
    if (!b)
        return {};
    const QRectF r = leisteRect(*b);
    // Returns the centre of the band's bar in viewport pixels, or a default point when the band is
    // not shown.
    return QPoint(int(r.center().x()) - horizontalScrollBar()->value(),
                  int(r.center().y()) - verticalScrollBar()->value());
}

// ---- painting ---------------------------------------------------------------------------

void DesignFlaeche::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    // The desk is filled before the section check, so a missing section shows an empty grey view.
    p.fillRect(viewport()->rect(), QColor(160, 160, 160));
    const Section* s = abschnitt();
    if (!s)
        return;
    // From here on, drawing uses content pixels.
    p.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const double k = pxPerMm();
    QFont leistenFont = font();
    leistenFont.setPixelSize(10);
    for (const BandLage& b : bands_) {
        const QRectF paper = bandRect(b);
        p.fillRect(paper, Qt::white);
        if (rasterAnzeigen_) {
            // Grid points at every step far enough apart (at least 6 pixels).
            double step = raster_;
            // Example at 100 % with a 0.5 mm grid: 1.89 px and then 3.78 px are too close
            // together, so points are drawn every 2 mm (7.56 px).
            while (step * k < 6)
                step *= 2;
            p.setPen(QPen(QColor(190, 190, 205), 1));
            // The tolerance lets the last point on the band's edge survive rounding errors in the
            // summed steps.
            for (double y = 0; y <= b.height / k + 1e-6; y += step)
                for (double x = 0; x <= paper.width() / k + 1e-6; x += step)
                    p.drawPoint(QPointF(paper.left() + x * k, paper.top() + y * k));
        }
        const Band* band = findBand(*s, b.ort);
        const double hoehe = b.height / k;
        // The band as printed: a copy with the elements where a drag puts them.
        Band copy = *band;
        for (int i = 0; i < copy.elements.size(); ++i)
            copy.elements[i] = vorschau({b.ort, i}, band->elements[i]);
        p.save();
        p.setClipRect(paper);
        p.translate(paper.topLeft());
        paintItems(p, designItems(copy, jetzt_), k, 1, 1, jetzt_);
        // Every element's box, faint, so empty ones can be found.
        p.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        for (const Element& e : copy.elements) {
            const QRectF box = designBox(e);
            p.drawRect(QRectF(box.x() * k, box.y() * k, box.width() * k, box.height() * k));
        }
        p.restore();
        // The bar below the band (dragged, it follows the mouse).
        const QRectF bar = leisteRect(b);
        const bool markiert = band_ && *band_ == b.ort;
        p.fillRect(bar, markiert ? QColor(205, 222, 250) : QColor(226, 226, 226));
        p.setPen(QColor(140, 140, 140));
        p.drawLine(bar.topLeft(), bar.topRight());
        p.setFont(leistenFont);
        p.setPen(markiert ? kAuswahlFarbe : QColor(60, 60, 60));
        // The height is shown with a decimal comma, like the mouse position.
        const QString hoeheText = QString::number(hoehe, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
        p.drawText(bar.adjusted(kRand + 2, 0, -kRand, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("▲ %1 – %2 mm").arg(bandTitel(*s, b.ort), hoeheText));
    }
    // Marked elements: a frame and their handles.
    for (const ElementOrt& o : auswahl_) {
        const Element* e = findElement(*s, o);
        if (!e)
            continue;
        const QRectF r = elementRect(o, vorschau(o, *e));
        p.setPen(QPen(kAuswahlFarbe, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setPen(Qt::white);
        p.setBrush(kAuswahlFarbe);
        for (const QPointF& pt : griffPunkte(r))
            p.drawRect(QRectF(pt - QPointF(kGriff / 2, kGriff / 2), QSizeF(kGriff, kGriff)));
    }
    if (ziehen_ == Ziehen::Rahmen && gezogen_) {
        p.setPen(QPen(kAuswahlFarbe, 1, Qt::DashLine));
        p.setBrush(QColor(31, 95, 191, 30));
        p.drawRect(rahmen_);
    }
}

// ---- mouse --------------------------------------------------------------------------------

void DesignFlaeche::emitPosition(const QPoint& viewPos)
{
    QPointF mm;
    const std::optional<BandOrt> b = bandBei(viewPos, &mm);
    const Section* s = abschnitt();
    // Outside a band body, an empty text is emitted to clear the display.
    if (!b || !s) {
        emit position(QString());
        return;
    }
    const auto num = [](double v) { return QString::number(v, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')); };
    emit position(QStringLiteral("%1: %2 mm / %3 mm").arg(bandTitel(*s, *b), num(mm.x()), num(mm.y())));
}

void DesignFlaeche::mousePressEvent(QMouseEvent* ev)
{
    // Focus is taken on any button, before the button and document checks.
    setFocus(Qt::MouseFocusReason);
    if (ev->button() != Qt::LeftButton || !doc_)
        return;
    const QPoint pos = ev->position().toPoint();
    const QPointF c = content(pos);
    // The press point in view pixels is used for the drag threshold, and the point in content
    // pixels is the origin of every drag delta.
    druckPunkt_ = pos;
    druckContent_ = c;
    gezogen_ = false;
    ziehen_ = Ziehen::Nichts;
    // Ctrl or Shift turn a click into toggling and stop handles from starting a resize.
    const bool toggle = ev->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);

    // In insert mode a press only reports the snapped place in a band body and starts no drag.
    if (einfuegen_) {
        QPointF mm;
        if (const std::optional<BandOrt> b = bandBei(pos, &mm))
            emit einfuegen(*b, QPointF(snap(mm.x()), snap(mm.y())));
        return;
    }
    ElementOrt ort;
    // Handles are tested before elements, so a handle lying over another element resizes the
    // marked one.
    if (!toggle && (griff_ = griffBei(c, &ort)) >= 0) {
        ziehen_ = Ziehen::Groesse;
        griffElement_ = ort;
        const Element* e = findElement(*abschnitt(), ort);
        // The resize starts from the element's stored geometry, not from its design box.
        groesse_ = QRectF(e->x, e->y, e->w, e->h);
        return;
    }
    if (const std::optional<ElementOrt> e = elementBei(c)) {
        if (toggle) {
            QList<ElementOrt> a = auswahl_;
            if (a.contains(*e))
                a.removeAll(*e);
            else
                a << *e;
            setAuswahl(a);
            return;
        }
        // A press on an element that is already marked keeps the whole marking, so the group moves
        // together.
        if (!auswahl_.contains(*e))
            setAuswahl({*e});
        ziehen_ = Ziehen::Verschieben;
        griffElement_ = *e;
        verschiebung_ = QPointF();
        return;
    }
    // A press on a bar marks the band and starts a height drag from its stored height.
    for (const BandLage& b : bands_)
        if (leisteRect(b).contains(c)) {
            setMarkiertesBand(b.ort);
            ziehen_ = Ziehen::Bandhoehe;
            ziehBand_ = b.ort;
            bandHoehe_ = findBand(*abschnitt(), b.ort)->height;
            return;
        }
    // A press on empty space clears the marks unless Ctrl or Shift is held, and then starts a
    // rubber band.
    if (!toggle && (!auswahl_.isEmpty() || band_)) {
        auswahl_.clear();
        band_.reset();
        viewport()->update();
        emit auswahlGeaendert();
    }
    ziehen_ = Ziehen::Rahmen;
    rahmen_ = QRectF(c, c);
}

void DesignFlaeche::mouseMoveEvent(QMouseEvent* ev)
{
    const QPoint pos = ev->position().toPoint();
    emitPosition(pos);
    // Without a drag in progress, only the cursor is updated, following the handle index under the
    // mouse. Bars get the vertical resize cursor.
    if (ziehen_ == Ziehen::Nichts || !(ev->buttons() & Qt::LeftButton) || !doc_) {
        if (ziehen_ == Ziehen::Nichts && !einfuegen_) {
            ElementOrt o;
            const QPointF c = content(pos);
            const int g = griffBei(c, &o);
            bool leiste = false;
            for (const BandLage& b : bands_)
                leiste = leiste || leisteRect(b).contains(c);
            viewport()->setCursor(g == 0 || g == 4 ? Qt::SizeFDiagCursor
                                  : g == 2 || g == 6 ? Qt::SizeBDiagCursor
                                  : g == 1 || g == 5 || leiste ? Qt::SizeVerCursor
                                  : g == 3 || g == 7 ? Qt::SizeHorCursor
                                  : elementBei(c) ? Qt::SizeAllCursor : Qt::ArrowCursor);
        }
        return;
    }
    // A press becomes a drag only after the mouse moves 3 px (Manhattan distance). Once dragged,
    // every move counts.
    if (!gezogen_ && (pos - druckPunkt_).manhattanLength() < kZiehen)
        return;
    gezogen_ = true;
    const double k = pxPerMm();
    const QPointF c = content(pos);
    // The delta is always measured from the press, so each move recomputes the result from the
    // stored geometry instead of adding steps.
    const QPointF d((c.x() - druckContent_.x()) / k, (c.y() - druckContent_.y()) / k);
    const Section* s = abschnitt();
    switch (ziehen_) {
    case Ziehen::Verschieben: {
        // The pressed element's corner lands on the grid; the others keep their distance.
        const Element* e = findElement(*s, griffElement_);
        // Example with a 5 mm grid: x 12 and a delta of 3.3 give snap(15.3) = 15, so dx = 3.
        // moveLimit may then shorten the offset for the whole marking.
        const double dx = snap(e->x + d.x()) - e->x;
        const double dy = snap(e->y + d.y()) - e->y;
        verschiebung_ = moveLimit(doc_->layout(), pfad_, auswahl_, dx, dy);
        break;
    }
    case Ziehen::Groesse: {
        const Element* e = findElement(*s, griffElement_);
        double l = e->x, t = e->y, r = e->x + e->w, b = e->y + e->h;
        // The left and top edges stop at 0 mm and at the opposite edge, and the right and bottom
        // edges stop at the opposite edge, so the size never goes negative.
        if (griff_ == 0 || griff_ == 6 || griff_ == 7)
            l = std::min(r, std::max(0.0, snap(l + d.x())));
        if (griff_ == 2 || griff_ == 3 || griff_ == 4)
            r = std::max(l, snap(r + d.x()));
        if (griff_ == 0 || griff_ == 1 || griff_ == 2)
            t = std::min(b, std::max(0.0, snap(t + d.y())));
        if (griff_ == 4 || griff_ == 5 || griff_ == 6)
            b = std::max(t, snap(b + d.y()));
        groesse_ = QRectF(l, t, r - l, b - t);
        break;
    }
    case Ziehen::Bandhoehe: {
        // Not above the lowest element of the band.
        const Band* band = findBand(*s, ziehBand_);
        double unten = 0;
        for (const Element& e : band->elements)
            unten = std::max(unten, e.y + e.h);
        // Example: with the lowest element ending at 30 mm, dragging a 40 mm band up by 15 mm
        // stops at 30. Relayout moves the following bands.
        bandHoehe_ = std::clamp(snap(band->height + d.y()), unten, 1000.0);
        layoutBands();
        break;
    }
    case Ziehen::Rahmen:
        rahmen_ = QRectF(druckContent_, c).normalized();
        break;
    case Ziehen::Nichts:
        break;
    }
    viewport()->update();
    // Only the left ruler is updated, because only band heights change what it shows.
    linealLinks_->update();
}

void DesignFlaeche::mouseReleaseEvent(QMouseEvent* ev)
{
    if (ev->button() != Qt::LeftButton || ziehen_ == Ziehen::Nichts || !doc_)
        return;
    const Ziehen was = ziehen_;
    ziehen_ = Ziehen::Nichts;
    // A press without a drag changes nothing more; the marking set on the press stays.
    if (!gezogen_) {
        viewport()->update();
        return;
    }
    gezogen_ = false;
    QString error;
    bool changed = false;
    // The height goes to the document as file text: two decimals with a point.
    const auto num = [](double v) { return QString::number(std::round(v * 100) / 100, 'f', 2); };
    switch (was) {
    case Ziehen::Verschieben:
        // A move that ended at its start leaves the document untouched.
        if (!verschiebung_.isNull()) {
            error = doc_->moveElements(pfad_, auswahl_, verschiebung_.x(), verschiebung_.y());
            changed = true;
        }
        break;
    case Ziehen::Groesse:
        error = doc_->setGeometry(pfad_, griffElement_, groesse_);
        changed = true;
        break;
    case Ziehen::Bandhoehe:
        error = doc_->setBandAttribute(pfad_, ziehBand_, QStringLiteral("height"), num(bandHoehe_));
        changed = true;
        break;
    case Ziehen::Rahmen: {
        // With Ctrl or Shift, the rubber band adds to the marking; otherwise it replaces it.
        QList<ElementOrt> a = (ev->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) ? auswahl_ : QList<ElementOrt>();
        const Section* s = abschnitt();
        for (const BandLage& b : bands_) {
            const Band* band = findBand(*s, b.ort);
            for (int i = 0; i < band->elements.size(); ++i)
                if (rahmen_.intersects(elementRect({b.ort, i}, band->elements[i]).adjusted(0, 0, 0.5, 0.5))
                    && !a.contains(ElementOrt{b.ort, i}))
                    a << ElementOrt{b.ort, i};
        }
        setAuswahl(a);
        break;
    }
    case Ziehen::Nichts:
        break;
    }
    // A layout refresh after an edit re-checks the marks. An error wins over geaendert, and a
    // rubber band reports neither.
    aktualisieren();
    if (!error.isEmpty())
        emit fehler(error);
    else if (changed)
        emit geaendert();
}

void DesignFlaeche::mouseDoubleClickEvent(QMouseEvent* ev)
{
    const std::optional<ElementOrt> e = elementBei(content(ev->position().toPoint()));
    const Section* s = abschnitt();
    // Only a double click on a sub-report opens it, with the current path extended by the
    // element's place.
    if (e && s && findElement(*s, *e)->kind == ElementKind::SubReport) {
        SectionPfad sub = pfad_;
        sub << *e;
        emit unterberichtOeffnen(sub);
    }
}

// ---- keys -----------------------------------------------------------------------------------

void DesignFlaeche::moveByKeys(double dx, double dy)
{
    // Without marked elements the document is not touched and no signal is sent.
    if (auswahl_.isEmpty())
        return;
    // The offset is passed in millimetres as given, with no snapping.
    const QString error = doc_->moveElements(pfad_, auswahl_, dx, dy);
    aktualisieren();
    if (!error.isEmpty())
        emit fehler(error);
    else
        emit geaendert();
}

void DesignFlaeche::resizeByKeys(double dw, double dh)
{
    if (auswahl_.isEmpty())
        return;
    // The deltas are in millimetres and go to the width and height of every marked element.
    const QString error = doc_->resizeElements(pfad_, auswahl_, dw, dh);
    aktualisieren();
    if (!error.isEmpty())
        emit fehler(error);
    else
        emit geaendert();
}

void DesignFlaeche::keyPressEvent(QKeyEvent* ev)
{
    if (!doc_) {
        QAbstractScrollArea::keyPressEvent(ev);
        return;
    }
    // The keypad flag is removed, so number-pad arrows act like the other arrow keys.
    const Qt::KeyboardModifiers mods = ev->modifiers() & ~Qt::KeypadModifier;
    // Ctrl gives 0.1 mm steps. Otherwise a step is one grid step when snapping is on, else 1 mm.
    const double step = mods & Qt::ControlModifier ? 0.1 : rasterAusrichten_ ? raster_ : 1.0;
    double dx = 0, dy = 0;
    switch (ev->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    // Escape first leaves insert mode, then clears the marks, and only then passes the key on.
    case Qt::Key_Escape:
        if (einfuegen_) {
            setEinfuegemodus(false);
            emit auswahlGeaendert();
        } else if (!auswahl_.isEmpty() || band_) {
            setAuswahl({});
            setMarkiertesBand(std::nullopt);
        } else {
            ev->ignore(); // Escape on nothing reaches the window
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(ev);
        return;
    }
    // Arrows with no marked elements go to the scroll area, which scrolls the view.
    if (auswahl_.isEmpty()) {
        QAbstractScrollArea::keyPressEvent(ev); // arrows scroll
        return;
    }
    // Shift changes the size, and otherwise the marked elements move.
    if (mods & Qt::ShiftModifier)
        resizeByKeys(dx, dy);
    else
        moveByKeys(dx, dy);
}

// ---- fields dropped from the field list --------------------------------------------------------

void DesignFlaeche::dragEnterEvent(QDragEnterEvent* ev)
{
    // Entering is accepted anywhere for field data; dragMoveEvent then narrows this to band
    // bodies.
    if (ev->mimeData()->hasFormat(feldMimeTyp()))
        ev->acceptProposedAction();
}

void DesignFlaeche::dragMoveEvent(QDragMoveEvent* ev)
{
    if (ev->mimeData()->hasFormat(feldMimeTyp()) && bandBei(ev->position().toPoint()))
        ev->acceptProposedAction();
    else
        ev->ignore();
}

void DesignFlaeche::dropEvent(QDropEvent* ev)
{
    QPointF mm;
    const std::optional<BandOrt> b = bandBei(ev->position().toPoint(), &mm);
    if (!b || !ev->mimeData()->hasFormat(feldMimeTyp()))
        return;
    ev->acceptProposedAction();
    // The dropped place is snapped like an insert. The field text is the drag payload decoded as
    // UTF-8.
    emit feldAbgelegt(*b, QPointF(snap(mm.x()), snap(mm.y())),
                      QString::fromUtf8(ev->mimeData()->data(feldMimeTyp())));
}

} // namespace wlq
