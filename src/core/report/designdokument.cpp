/*
 * Keeps an editable report layout with undo and redo, together with helpers that find sections,
 * bands and elements in it and that check pipelines. A section path is a list of element places;
 * each step names a sub-report element whose inner section is the next level, and findSection
 * walks the path down from the main section. Each editing method of DesignDokument first checks
 * what it can against the current layout and pipeline list. It then calls change, which edits a
 * copy and, only when the copy differs, pushes the old layout onto the undo list and clears redo.
 * Pipeline helpers follow master links by case-insensitive name to decide which pipelines a
 * sub-report may run on.
 */
#include "core/report/designdokument.h"

#include "core/report/layoutfile.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace wlq::report {

namespace {

constexpr double kMaxMm = 1000;   // no length of a layout is larger
// addSubReport compares the path length plus one against this, so a path of 7 steps still allows
// one more level and a path of 8 does not.
constexpr int kMaxDepth = 8;      // sub-reports inside sub-reports, as the reader allows
// Checked in addGroup before a group is appended, inside the change so the copy is the one
// counted.
constexpr int kMaxGroups = 20;    // per section, as the reader allows

// The file keeps hundredths of a millimetre.
double r2(double v)
{
    // Example: 12.345 becomes 1234.5, std::round takes halves away from zero to give 1235, so the
    // result is 12.35; -0.004 rounds to -0.
    const double r = std::round(v * 100) / 100;
    return r == 0 ? 0 : r; // no "-0"
}

// Rounds first and then clamps, so -3.2 gives 0 and 1234.567 gives 1000; most coordinates and
// sizes written by the editing methods below pass through here.
double clampMm(double v) { return std::clamp(r2(v), 0.0, kMaxMm); }

// Kinds that must carry a field reference; fieldMissing rejects these when their field is empty.
bool needsField(ElementKind k)
{
    return k == ElementKind::Field || k == ElementKind::Memo || k == ElementKind::CheckBox;
}

// One template serves const and non-const sections, so both findBand overloads share the mapping.
// Group bands need a group index inside the range and yield null otherwise; the final return
// covers a kind value outside the listed cases.
template <class S, class B>
B* bandIn(S& s, const BandOrt& ort)
{
    switch (ort.kind) {
    case BandKind::Title: return &s.title;
    case BandKind::PageHeader: return &s.pageHeader;
    case BandKind::Detail: return &s.detail;
    case BandKind::Summary: return &s.summary;
    case BandKind::PageFooter: return &s.pageFooter;
    case BandKind::GroupHeader:
    case BandKind::GroupFooter:
        if (ort.group < 0 || ort.group >= s.groups.size())
            return nullptr;
        return ort.kind == BandKind::GroupHeader ? &s.groups[ort.group].header : &s.groups[ort.group].footer;
    }
    return nullptr;
}

// A band with no height and no elements counts as absent: shownBands hides such optional bands,
// and addBand only fills a band that is absent in this sense.
bool isEmptyBand(const Band& b) { return b.height <= 0 && b.elements.isEmpty(); }


// The elements given, each once, grouped by band in the order given.
QList<ElementOrt> unique(const QList<ElementOrt>& in)
{
    // Each place is checked against the whole output list, so duplicates are dropped and the first
    // appearance keeps its position; the cost grows with the square of the list length.
    QList<ElementOrt> out;
    for (const ElementOrt& o : in)
        if (!out.contains(o))
            out << o;
    return out;
}

// Depth first: a sub-report's entry is appended before the entries of the sub-reports nested in
// it, so the list follows the order in which bands are shown. An empty path marks the main
// section, whose page bands are also visited.
void collectSections(const Section& s, const SectionPfad& pfad, QList<SectionEintrag>& out)
{
    for (const BandOrt& b : shownBands(s, pfad.isEmpty())) {
        // Never null here, since shownBands only yields group indexes inside the range.
        const Band* band = findBand(s, b);
        for (int i = 0; i < band->elements.size(); ++i) {
            const Element& e = band->elements[i];
            if (e.kind != ElementKind::SubReport)
                continue;
            SectionPfad sub = pfad;
            sub << ElementOrt{b, i};
            out.append({sub, e.description()});
            collectSections(*e.sub, sub, out);
        }
    }
}

// '' or why an element cannot be as it is: a field, memo or check box without its field.
QString fieldMissing(const Element& e)
{
    // Empty for kinds that need no field and for elements whose field is set.
    if (!needsField(e.kind) || !e.field.isEmpty())
        return {};
    return QStringLiteral("Ein %1 braucht ein Feld einer Datenpipeline.")
        .arg(e.kind == ElementKind::Memo ? QStringLiteral("Memofeld")
             : e.kind == ElementKind::CheckBox ? QStringLiteral("Kontrollkästchen") : QStringLiteral("Datenfeld"));
}

// The model's reasons ("ungültiger Wert …") as a sentence for a message.
QString satz(const QString& reason) { return reason.left(1).toUpper() + reason.mid(1) + QLatin1Char('.'); }

// How far right the elements of a section reach, sub-reports inside it included.
double innenBreite(const Section& s)
{
    // Starts at 0, so a section without elements reaches 0. Example: an element at x 20 with w 30
    // reaches 50.
    double rechts = 0;
    const auto band = [&](const Band& b) {
        for (const Element& e : b.elements)
            rechts = std::max(rechts, e.x + e.w);
    };
    // Group header and footer bands are scanned in the loop below, so each band of the section
    // counts.
    for (const Band* b : {&s.title, &s.pageHeader, &s.detail, &s.summary, &s.pageFooter})
        band(*b);
    for (const Group& g : s.groups) {
        band(g.header);
        band(g.footer);
    }
    return rechts;
}

// Keeps an element inside its band and the width its section gives. A changed place moves
// the element back inside (`verschieben`); a changed size is cut at the edges, the place kept.
void einpassen(Element& e, double breite, double bandHoehe, bool verschieben)
{
    // Negative widths or heights, for example from a page with too large margins, are treated as
    // 0.
    breite = std::max(0.0, r2(breite));
    bandHoehe = std::max(0.0, r2(bandHoehe));
    // Move mode: the size is cut first so the clamp range below can never be negative; then the
    // place is pushed back inside. Example: breite 100, w 30, x 85 gives x 70.
    if (verschieben) {
        e.w = std::min(e.w, breite);
        e.x = std::clamp(e.x, 0.0, r2(breite - e.w));
        e.h = std::min(e.h, bandHoehe);
        e.y = std::clamp(e.y, 0.0, r2(bandHoehe - e.h));
    } else {
        // Size mode: the place is capped at the edge, then the size is cut to what remains.
        // Example: breite 100, x 90, w 30 gives w 10, x kept.
        e.x = std::min(e.x, breite);
        e.w = std::min(e.w, r2(breite - e.x));
        e.y = std::min(e.y, bandHoehe);
        e.h = std::min(e.h, r2(bandHoehe - e.y));
    }
    // A sub-report stays as wide as the elements inside it reach.
    if (e.kind == ElementKind::SubReport && e.w < innenBreite(*e.sub)) {
        e.w = std::min(breite, r2(innenBreite(*e.sub)));
        e.x = std::clamp(e.x, 0.0, r2(breite - e.w));
    }
}

// The pipeline and the masters above it, as the master links give them.
QStringList mitMastern(const QList<PipelineInfo>& pipelines, const QString& pipeline)
{
    // The list starts with the pipeline itself; a master name with no matching entry is still
    // added and then ends the chain.
    QStringList out;
    QString p = pipeline;
    // The step bound allows at most one more name than there are pipelines, so a cycle in the
    // master links cannot loop forever.
    for (int steps = 0; !p.isEmpty() && steps <= pipelines.size(); ++steps) {
        out << p;
        const auto it = std::find_if(pipelines.begin(), pipelines.end(), [&](const PipelineInfo& q) {
            return q.name.compare(p, Qt::CaseInsensitive) == 0;
        });
        p = it == pipelines.end() ? QString() : it->master;
    }
    return out;
}

// Recursive over nested sub-reports; once *fehler is set, the inner loop condition stops all
// further elements, in this band and in the bands still to come.
void unterberichtFehler(const ReportLayout& layout, const Section& s, const SectionPfad& pfad,
                        const QList<PipelineInfo>& pipelines, QString* fehler)
{
    // The section's own pipeline and its masters; a sub-report on any of them would run on data
    // its band already iterates.
    const QStringList oben = mitMastern(pipelines, sectionPipeline(layout, pfad, pipelines));
    for (const BandOrt& b : shownBands(s, pfad.isEmpty())) {
        const Band* band = findBand(s, b);
        for (int i = 0; i < band->elements.size() && fehler->isEmpty(); ++i) {
            const Element& e = band->elements[i];
            if (e.kind != ElementKind::SubReport)
                continue;
            if (oben.contains(e.sub->pipeline, Qt::CaseInsensitive)) {
                *fehler = QStringLiteral("Der Unterbericht „%1“ im Band „%2“ läuft auf der Pipeline „%3“, über die "
                                         "sein Band schon läuft. Ein Unterbericht braucht eine Datenpipeline, die der "
                                         "Pipeline „%4“ folgt.")
                              .arg(e.description(), bandTitel(s, b), e.sub->pipeline, oben.first());
                return;
            }
            // The nested section is checked against its own pipeline chain, which sectionPipeline
            // takes from the sub-report's stored pipeline.
            SectionPfad sub = pfad;
            sub << ElementOrt{b, i};
            unterberichtFehler(layout, *e.sub, sub, pipelines, fehler);
        }
    }
}

} // namespace

// ---- places ---------------------------------------------------------------------------

Band* findBand(Section& section, const BandOrt& ort) { return bandIn<Section, Band>(section, ort); }
// Delegates to the same template with const types, so both overloads apply the same group range
// check.
const Band* findBand(const Section& section, const BandOrt& ort) { return bandIn<const Section, const Band>(section, ort); }

const Element* findElement(const Section& section, const ElementOrt& ort)
{
    const Band* b = findBand(section, ort.band);
    // A missing band or an index outside the band's element list yields null rather than an
    // out-of-range access.
    return b && ort.index >= 0 && ort.index < b->elements.size() ? &b->elements[ort.index] : nullptr;
}

Element* findElement(Section& section, const ElementOrt& ort)
{
    // Reached through the lists' non-const access, so a list shared with an undo copy is
    // detached before the element is changed.
    Band* b = findBand(section, ort.band);
    return b && ort.index >= 0 && ort.index < b->elements.size() ? &b->elements[ort.index] : nullptr;
}

// An empty path returns the main section. Each step must name an existing sub-report element,
// otherwise the walk returns null.
Section* findSection(ReportLayout& layout, const SectionPfad& pfad)
{
    Section* s = &layout.main;
    for (const ElementOrt& step : pfad) {
        Element* e = findElement(*s, step);
        if (!e || e->kind != ElementKind::SubReport)
            return nullptr;
        s = &*e->sub;
    }
    return s;
}

const Section* findSection(const ReportLayout& layout, const SectionPfad& pfad)
{
    // Reuses the non-const walk; the caller only receives a const pointer.
    return findSection(const_cast<ReportLayout&>(layout), pfad);
}

// Order: title, page header, group headers from outer to inner, detail, group footers from inner
// to outer, summary, page footer. Group bands and the detail band are always listed, empty or not;
// page bands only when top is true.
QList<BandOrt> shownBands(const Section& s, bool top)
{
    QList<BandOrt> out;
    const auto optional = [&](BandKind k, const Band& b) {
        if (!isEmptyBand(b))
            out << BandOrt{k, -1};
    };
    optional(BandKind::Title, s.title);
    if (top)
        optional(BandKind::PageHeader, s.pageHeader);
    for (int g = 0; g < s.groups.size(); ++g)
        out << BandOrt{BandKind::GroupHeader, g};
    out << BandOrt{BandKind::Detail, -1};
    for (int g = int(s.groups.size()) - 1; g >= 0; --g)
        out << BandOrt{BandKind::GroupFooter, g};
    optional(BandKind::Summary, s.summary);
    if (top)
        optional(BandKind::PageFooter, s.pageFooter);
    return out;
}

QString bandTitel(const Section& s, const BandOrt& ort)
{
    QString t = bandKindTitel(ort.kind);
    // For group bands in range, the group's field is appended after ": "; other kinds get only the
    // kind title.
    if ((ort.kind == BandKind::GroupHeader || ort.kind == BandKind::GroupFooter) && ort.group >= 0
        && ort.group < s.groups.size())
        t += QStringLiteral(": ") + s.groups[ort.group].field;
    return t;
}

QList<SectionEintrag> sectionList(const ReportLayout& layout)
{
    // The first entry is the main section, with an empty path and the label "Bericht".
    QList<SectionEintrag> out{{{}, QStringLiteral("Bericht")}};
    collectSections(layout.main, {}, out);
    return out;
}

// A sub-report's section is as wide as its element; the page body width is used for the main
// section and when the path no longer resolves.
double sectionWidth(const ReportLayout& layout, const SectionPfad& pfad)
{
    if (pfad.isEmpty())
        return layout.page.bodyWidth();
    const Section* parent = findSection(layout, pfad.mid(0, pfad.size() - 1));
    const Element* e = parent ? findElement(*parent, pfad.last()) : nullptr;
    return e ? e->w : layout.page.bodyWidth();
}

// For each element, the allowed dx range is from -x to width - x - w (and the same for dy with the
// band height); the ranges are intersected, so the selection moves as a block. Example: width 100,
// elements at x 10 w 20 and x 60 w 30 give dx from -10 to 10, so a dx of 25 becomes 10.
QPointF moveLimit(const ReportLayout& layout, const SectionPfad& pfad, const QList<ElementOrt>& elements, double dx,
                  double dy)
{
    const Section* s = findSection(layout, pfad);
    if (!s)
        return {};
    const double width = sectionWidth(layout, pfad);
    double dxMin = -kMaxMm, dxMax = kMaxMm, dyMin = -kMaxMm, dyMax = kMaxMm;
    bool any = false;
    for (const ElementOrt& o : elements) {
        const Element* e = findElement(*s, o);
        if (!e)
            continue;
        any = true;
        // Not null here, since findElement just found the element in this band.
        const double bandHeight = findBand(*s, o.band)->height;
        dxMin = std::max(dxMin, -e->x);
        dyMin = std::max(dyMin, -e->y);
        // The max with 0 keeps an element that already sticks out from forcing a negative upper
        // bound, which would push the others backwards.
        dxMax = std::min(dxMax, std::max(0.0, width - e->x - e->w));
        dyMax = std::min(dyMax, std::max(0.0, bandHeight - e->y - e->h));
    }
    if (!any)
        return {};
    // The min with 0 keeps the lower bound at or below zero even when an element has a negative
    // place; the result is rounded like every stored length.
    return QPointF(r2(std::clamp(dx, std::min(0.0, dxMin), dxMax)), r2(std::clamp(dy, std::min(0.0, dyMin), dyMax)));
}

// ---- pipelines --------------------------------------------------------------------------

QList<PipelineInfo> pipelineInfos(const PipelineSet& set)
{
    // Only visible pipelines are listed; a master is named only if it is visible itself, otherwise
    // the pipeline counts as one without a master.
    QList<PipelineInfo> out;
    for (const DataPipeline* p : set.all())
        if (p->visible())
            out.append({p->name(), p->master() && p->master()->visible() ? p->master()->name() : QString(), p->fields()});
    return out;
}

QStringList detailPipelines(const QList<PipelineInfo>& pipelines, const QString& master)
{
    // Walks the master links upwards from each pipeline; a cycle ends the walk.
    QStringList out;
    for (const PipelineInfo& p : pipelines) {
        QString m = p.master;
        // Only the masters are compared, never the pipeline itself. Example: with A master of B
        // and B master of C, detailPipelines for A returns B and C.
        for (int steps = 0; !m.isEmpty() && steps <= pipelines.size(); ++steps) {
            if (m.compare(master, Qt::CaseInsensitive) == 0) {
                out << p.name;
                break;
            }
            const auto it = std::find_if(pipelines.begin(), pipelines.end(), [&](const PipelineInfo& q) {
                return q.name.compare(m, Qt::CaseInsensitive) == 0;
            });
            m = it == pipelines.end() ? QString() : it->master;
        }
    }
    return out;
}

// The reference is split by splitFieldRef into pipeline and field. A field matches by name or by a
// non-empty alias, both case-insensitive, and the first hit wins. The pointer points into the
// given list and is valid only while that list lives.
const FieldDef* findField(const QList<PipelineInfo>& pipelines, const QString& ref)
{
    QString pipe, field;
    if (!splitFieldRef(ref, &pipe, &field))
        return nullptr;
    for (const PipelineInfo& p : pipelines)
        if (p.name.compare(pipe, Qt::CaseInsensitive) == 0)
            for (const FieldDef& f : p.fields)
                if (f.name.compare(field, Qt::CaseInsensitive) == 0
                    || (!f.alias.isEmpty() && f.alias.compare(field, Qt::CaseInsensitive) == 0))
                    return &f;
    return nullptr;
}

ElementKind elementKindFor(FieldType type)
{
    // Memo fields give a memo element, boolean fields a check box, every other type a plain field
    // element.
    return type == FieldType::Memo ? ElementKind::Memo
        : type == FieldType::Boolean ? ElementKind::CheckBox : ElementKind::Field;
}

// A sub-report's section answers with its stored pipeline. The main section answers with the known
// spelling of its stored name, else the first pipeline without a master, else the stored name as
// it is. An unresolved path gives an empty string.
QString sectionPipeline(const ReportLayout& layout, const SectionPfad& pfad, const QList<PipelineInfo>& pipes)
{
    const Section* s = findSection(layout, pfad);
    if (!s)
        return {};
    if (!pfad.isEmpty())
        return s->pipeline;
    for (const PipelineInfo& p : pipes)
        if (p.name.compare(s->pipeline, Qt::CaseInsensitive) == 0)
            return p.name;
    for (const PipelineInfo& p : pipes)
        if (p.master.isEmpty())
            return p.name;
    return s->pipeline;
}

QString subReportPipelineError(const ReportLayout& layout, const QList<PipelineInfo>& pipelines)
{
    QString fehler;
    // Starts at the main section with an empty path; the first error found is the result, and an
    // empty string means no conflict.
    unterberichtFehler(layout, layout.main, {}, pipelines, &fehler);
    return fehler;
}

// ---- the document -----------------------------------------------------------------------

DesignDokument::DesignDokument(ReportLayout layout, QString fileName, QList<PipelineInfo> pipelines)
    : layout_(std::move(layout)), fileName_(std::move(fileName)), pipelines_(std::move(pipelines))
{
    // Starts equal to the loaded layout; save sets it again after each successful write.
    saved_ = layout_;
}

template <class F>
QString DesignDokument::change(const QString& text, F&& f)
{
    // The edit works on a copy, so an error returned halfway leaves layout_ as it was, even if the
    // lambda had already changed parts of the copy.
    ReportLayout copy = layout_;
    if (QString error = f(copy); !error.isEmpty())
        return error;
    // An edit without effect, such as a move whose delta was limited to zero, adds no undo step
    // and keeps the redo list.
    if (copy == layout_)
        return {};
    undo_.append({text, std::move(layout_)});
    // The oldest step is dropped once the list exceeds kMaxUndo.
    if (undo_.size() > kMaxUndo)
        undo_.removeFirst();
    // Any new edit discards the redo history.
    redo_.clear();
    layout_ = std::move(copy);
    return {};
}

namespace {

// Returned when a section path no longer resolves, for example after the sub-report holding it was
// deleted.
const QString kKeinAbschnitt = QStringLiteral("Der Abschnitt des Berichts ist nicht mehr vorhanden.");
const QString kKeinBand = QStringLiteral("Das Band ist nicht vorhanden.");
const QString kKeinElement = QStringLiteral("Das Element ist nicht mehr vorhanden.");

} // namespace

QString DesignDokument::addElement(const SectionPfad& pfad, const BandOrt& band, Element element, int* index)
{
    // A sub-report is built afresh by addSubReport from only the pipeline, x and y of the given
    // element.
    if (element.kind == ElementKind::SubReport)
        return addSubReport(pfad, band, element.sub->pipeline, element.x, element.y, index);
    if (QString e = fieldMissing(element); !e.isEmpty())
        return e;
    // The field check is skipped while no pipelines are known, so layouts can be edited without
    // data.
    if (!pipelines_.isEmpty() && !element.field.isEmpty() && !findField(pipelines_, element.field))
        return QStringLiteral("Das Feld „%1“ gibt es in keiner Datenpipeline.").arg(element.field);
    return change(QStringLiteral("Element einfügen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        Band* b = findBand(*s, band);
        if (!b)
            return kKeinBand;
        // Each length is rounded and limited to 0 to 1000 mm.
        for (double* v : {&element.x, &element.y, &element.w, &element.h})
            *v = clampMm(*v);
        b->elements.append(element);
        // The new element is the last in its band, so its index is the band size minus one.
        if (index)
            *index = int(b->elements.size()) - 1;
        return QString();
    });
}

QString DesignDokument::addSubReport(const SectionPfad& pfad, const BandOrt& band, const QString& pipeline, double x,
                                     double y, int* index)
{
    // Sub-reports are rejected in the page header and page footer.
    if (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter)
        return QStringLiteral("Ein Unterbericht ist im Seitenkopf und im Seitenfuß nicht erlaubt.");
    // Example: with kMaxDepth 8, a path of 7 steps gives a sub-report at level 8, which passes.
    if (pfad.size() + 1 > kMaxDepth)
        return QStringLiteral("Unterberichte lassen sich höchstens %1 Ebenen tief verschachteln.").arg(kMaxDepth);
    const QString master = sectionPipeline(layout_, pfad, pipelines_);
    // The pipeline must be a detail of the section's pipeline; with no known pipelines only a
    // non-empty name is required.
    if (pipeline.isEmpty() || (!pipelines_.isEmpty() && !detailPipelines(pipelines_, master).contains(pipeline, Qt::CaseInsensitive)))
        return QStringLiteral("Ein Unterbericht braucht eine Datenpipeline, die der Pipeline „%1“ folgt.").arg(master);
    // A fresh name: the lowest number no sub-report of the layout uses.
    QStringList names;
    // Example: with Unterbericht1 and Unterbericht3 in use, the loop stops at 2; the comparison
    // ignores case.
    for (const Element* e : subReports(layout_.main))
        names << e->name;
    int n = 1;
    while (names.contains(QStringLiteral("Unterbericht%1").arg(n), Qt::CaseInsensitive))
        ++n;
    // Read from the current layout before the change; the new element fills the section from x to
    // its right edge.
    const double width = sectionWidth(layout_, pfad);
    return change(QStringLiteral("Unterbericht einfügen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        Band* b = findBand(*s, band);
        if (!b)
            return kKeinBand;
        Element e = makeElement(ElementKind::SubReport);
        e.name = QStringLiteral("Unterbericht%1").arg(n);
        e.x = clampMm(x);
        e.y = clampMm(y);
        // Example: width 180 and x 20 give w 160; x 175 gives 10, the minimum width.
        e.w = clampMm(std::max(10.0, width - e.x));
        // A new sub-report is 10 mm high, and its own detail band 5 mm, so the inner section is
        // not empty.
        e.h = 10;
        e.sub->pipeline = pipeline;
        e.sub->detail.height = 5;
        b->elements.append(e);
        if (index)
            *index = int(b->elements.size()) - 1;
        return QString();
    });
}

QString DesignDokument::pasteElements(const SectionPfad& pfad, const BandOrt& band, const QList<Element>& elements,
                                      double dx, double dy, QList<ElementOrt>* added)
{
    const QString master = sectionPipeline(layout_, pfad, pipelines_);
    // Only sub-reports are checked before pasting, against the band kind and the pipeline of the
    // target section.
    for (const Element& e : elements)
        if (e.kind == ElementKind::SubReport) {
            if (band.kind == BandKind::PageHeader || band.kind == BandKind::PageFooter)
                return QStringLiteral("Ein Unterbericht ist im Seitenkopf und im Seitenfuß nicht erlaubt.");
            if (!pipelines_.isEmpty() && !detailPipelines(pipelines_, master).contains(e.sub->pipeline, Qt::CaseInsensitive))
                return QStringLiteral("Der Unterbericht „%1“ läuft auf einer Pipeline, die hier nicht der Pipeline „%2“ folgt.")
                    .arg(e.description(), master);
        }
    QList<ElementOrt> places;
    const QString error = change(QStringLiteral("Einfügen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        Band* b = findBand(*s, band);
        if (!b)
            return kKeinBand;
        // Each copy is shifted by dx and dy and clamped; appending in order makes the new places
        // consecutive at the end of the band.
        for (Element e : elements) {
            e.x = clampMm(e.x + dx);
            e.y = clampMm(e.y + dy);
            b->elements.append(e);
            places << ElementOrt{band, int(b->elements.size()) - 1};
        }
        return QString();
    });
    // The new places are reported only when the change succeeded.
    if (error.isEmpty() && added)
        *added = places;
    return error;
}

QString DesignDokument::removeElements(const SectionPfad& pfad, const QList<ElementOrt>& elements)
{
    return change(QStringLiteral("Löschen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        QList<ElementOrt> list = unique(elements);
        // Highest index first, so the places of the others stay right.
        std::sort(list.begin(), list.end(), [](const ElementOrt& a, const ElementOrt& b) { return a.index > b.index; });
        for (const ElementOrt& o : list) {
            // One missing place aborts the whole deletion; the copy is discarded and nothing is
            // removed.
            if (!findElement(*s, o))
                return kKeinElement;
            findBand(*s, o.band)->elements.removeAt(o.index);
        }
        return QString();
    });
}

QString DesignDokument::moveElements(const SectionPfad& pfad, const QList<ElementOrt>& elements, double dx, double dy,
                                     QPointF* moved)
{
    // The places are checked against the current layout before the change, so the lambda below
    // indexes without further checks.
    const Section* s = findSection(layout_, pfad);
    if (!s)
        return kKeinAbschnitt;
    const QList<ElementOrt> list = unique(elements);
    for (const ElementOrt& o : list)
        if (!findElement(*s, o))
            return kKeinElement;
    // The delta is limited so every element stays inside; moved receives the delta actually used,
    // such as 10 when 25 was asked.
    const QPointF d = moveLimit(layout_, pfad, list, dx, dy);
    if (moved)
        *moved = d;
    return change(QStringLiteral("Verschieben"), [&](ReportLayout& l) {
        Section* ls = findSection(l, pfad);
        for (const ElementOrt& o : list) {
            Element& e = findBand(*ls, o.band)->elements[o.index];
            e.x = clampMm(e.x + d.x());
            e.y = clampMm(e.y + d.y());
        }
        return QString();
    });
}

QString DesignDokument::resizeElements(const SectionPfad& pfad, const QList<ElementOrt>& elements, double dw,
                                       double dh)
{
    const QList<ElementOrt> list = unique(elements);
    return change(QStringLiteral("Größe ändern"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        for (const ElementOrt& o : list) {
            Element* e = findElement(*s, o);
            if (!e)
                return kKeinElement;
            // The delta is added and clamped, then einpassen cuts the size at the edges and keeps
            // the place. Example: width 100, x 80, w 15, dw 10 gives w 25, cut to 20.
            e->w = clampMm(e->w + dw);
            e->h = clampMm(e->h + dh);
            einpassen(*e, sectionWidth(l, pfad), findBand(*s, o.band)->height, false);
        }
        return QString();
    });
}

QString DesignDokument::setGeometry(const SectionPfad& pfad, const ElementOrt& element, const QRectF& box)
{
    // Normalizing turns a box dragged up or left, with negative width or height, into one with
    // positive sizes.
    const QRectF r = box.normalized();
    return change(QStringLiteral("Größe ändern"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        Element* e = findElement(*s, element);
        if (!e)
            return kKeinElement;
        e->x = clampMm(r.x());
        e->y = clampMm(r.y());
        e->w = clampMm(r.width());
        e->h = clampMm(r.height());
        einpassen(*e, sectionWidth(l, pfad), findBand(*s, element.band)->height, false);
        return QString();
    });
}

QString DesignDokument::setAttribute(const SectionPfad& pfad, const QList<ElementOrt>& elements, const QString& key,
                                     const QString& value)
{
    const QList<ElementOrt> list = unique(elements);
    // Field and print condition references are checked against the known pipelines before any
    // change; an empty value clears them.
    if ((key == QLatin1String("field") || key == QLatin1String("printif")) && !value.isEmpty() && !pipelines_.isEmpty()
        && !findField(pipelines_, value))
        return QStringLiteral("Das Feld „%1“ gibt es in keiner Datenpipeline.").arg(value);
    // A new pipeline must be a detail of the section's pipeline, the same rule addSubReport uses.
    if (key == QLatin1String("pipeline") && !pipelines_.isEmpty()) {
        const QString master = sectionPipeline(layout_, pfad, pipelines_);
        if (!detailPipelines(pipelines_, master).contains(value, Qt::CaseInsensitive))
            return QStringLiteral("Ein Unterbericht braucht eine Datenpipeline, die der Pipeline „%1“ folgt.").arg(master);
    }
    return change(QStringLiteral("Eigenschaft ändern"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        for (const ElementOrt& o : list) {
            Element* e = findElement(*s, o);
            if (!e)
                return kKeinElement;
            // The generic setter parses and stores the value; its reason is turned into a sentence
            // for the message.
            if (QString error = report::setAttribute(*e, key, value); !error.isEmpty())
                return satz(error);
            // Checked after the change, so clearing the field of a field, memo or check box
            // element is rejected.
            if (QString error = fieldMissing(*e); !error.isEmpty())
                return error;
            // Geometry keys refit the element: a new x or y moves it back inside, a new w or h is
            // cut at the edges.
            if (key == QLatin1String("x") || key == QLatin1String("y") || key == QLatin1String("w")
                || key == QLatin1String("h"))
                einpassen(*e, sectionWidth(l, pfad), findBand(*s, o.band)->height,
                          key == QLatin1String("x") || key == QLatin1String("y"));
        }
        return QString();
    });
}

QString DesignDokument::align(const SectionPfad& pfad, const QList<ElementOrt>& elements, Ausrichtung how)
{
    const QList<ElementOrt> list = unique(elements);
    // At least two distinct places are needed, since the first one is the reference for the
    // others.
    if (list.size() < 2)
        return QStringLiteral("Zum Ausrichten mindestens zwei Elemente markieren.");
    return change(QStringLiteral("Ausrichten"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        QList<Element*> es;
        QList<double> hoehen;
        for (const ElementOrt& o : list) {
            Element* e = findElement(*s, o);
            if (!e)
                return kKeinElement;
            es << e;
            // Each element keeps its own band height, since the selected elements may lie in
            // different bands.
            hoehen << findBand(*s, o.band)->height;
        }
        const double breite = sectionWidth(l, pfad);
        // A copy of the first element, so the reference values stay fixed while the others change.
        const Element first = *es.first();
        for (Element* e : es.mid(1)) {
            switch (how) {
            case Ausrichtung::Links: e->x = first.x; break;
            // Right edges line up. Example: first x 10 w 50 ends at 60, so an element with w 20
            // gets x 40.
            case Ausrichtung::Rechts: e->x = clampMm(first.x + first.w - e->w); break;
            case Ausrichtung::Oben: e->y = first.y; break;
            case Ausrichtung::Unten: e->y = clampMm(first.y + first.h - e->h); break;
            // Centres line up: first x 10 w 50 has its centre at 35, so an element with w 20 gets
            // x 25.
            case Ausrichtung::HorizontalMitte: e->x = clampMm(first.x + first.w / 2 - e->w / 2); break;
            case Ausrichtung::VertikalMitte: e->y = clampMm(first.y + first.h / 2 - e->h / 2); break;
            case Ausrichtung::GleicheBreite: e->w = first.w; break;
            case Ausrichtung::GleicheHoehe: e->h = first.h; break;
            }
        }
        // Equal size modes cut the new size at the edges; position modes move the element back
        // inside.
        const bool groesse = how == Ausrichtung::GleicheBreite || how == Ausrichtung::GleicheHoehe;
        for (int i = 1; i < es.size(); ++i)
            einpassen(*es[i], breite, hoehen[i], !groesse);
        return QString();
    });
}

QString DesignDokument::toFront(const SectionPfad& pfad, const QList<ElementOrt>& elements, bool front,
                                QList<ElementOrt>* after)
{
    const QList<ElementOrt> list = unique(elements);
    QList<ElementOrt> places;
    const QString error = change(front ? QStringLiteral("In den Vordergrund") : QStringLiteral("In den Hintergrund"),
                                 [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        QList<BandOrt> bands;
        for (const ElementOrt& o : list) {
            if (!findElement(*s, o))
                return kKeinElement;
            // Each band involved is handled once, in the order of first appearance.
            if (!bands.contains(o.band))
                bands << o.band;
        }
        for (const BandOrt& bo : bands) {
            Band* b = findBand(*s, bo);
            QList<Element> chosen, rest;
            // The split keeps the relative order within both the chosen and the remaining
            // elements.
            for (int i = 0; i < b->elements.size(); ++i)
                (list.contains(ElementOrt{bo, i}) ? chosen : rest) << b->elements[i];
            // Bringing to the front puts the chosen elements at the end of the list, sending to
            // the back puts them at the start. Example: a band of 5 with 1 and 3 chosen, front,
            // becomes 0, 2, 4, 1, 3, and the places reported are 3 and 4.
            b->elements = front ? rest + chosen : chosen + rest;
            const int start = front ? int(rest.size()) : 0;
            for (int i = 0; i < chosen.size(); ++i)
                places << ElementOrt{bo, start + i};
        }
        return QString();
    });
    if (error.isEmpty() && after)
        *after = places;
    return error;
}

QString DesignDokument::addBand(const SectionPfad& pfad, BandKind kind)
{
    const bool page = kind == BandKind::PageHeader || kind == BandKind::PageFooter;
    // Page header and footer are allowed only in the main section.
    if (page && !pfad.isEmpty())
        return QStringLiteral("Seitenkopf und Seitenfuß gibt es nur im Bericht selbst, nicht in einem Unterbericht.");
    // Only title, summary and page bands can be added; group bands come with addGroup and the
    // detail band always exists.
    if (kind != BandKind::Title && kind != BandKind::Summary && !page)
        return QStringLiteral("Dieses Band lässt sich nicht hinzufügen.");
    return change(QStringLiteral("Band hinzufügen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        // Never null for these kinds, since they are not group bands.
        Band* b = findBand(*s, BandOrt{kind, -1});
        // A band that already has height or elements counts as present.
        if (!isEmptyBand(*b))
            return QStringLiteral("Das Band „%1“ ist schon vorhanden.").arg(bandKindTitel(kind));
        b->height = 10;
        return QString();
    });
}

QString DesignDokument::removeBand(const SectionPfad& pfad, const BandOrt& band)
{
    // The detail band is rejected up front because it cannot be removed.
    if (band.kind == BandKind::Detail)
        return QStringLiteral("Das Detailband lässt sich nicht entfernen.");
    return change(QStringLiteral("Band entfernen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        // For a group band, only that band is cleared; the group itself stays, with its other
        // band.
        Band* b = findBand(*s, band);
        if (!b)
            return kKeinBand;
        *b = Band(band.kind, 0);
        return QString();
    });
}

QString DesignDokument::setBandAttribute(const SectionPfad& pfad, const BandOrt& band, const QString& key,
                                         const QString& value, QString* hinweis)
{
    // Cleared first, so a note from an earlier call never remains.
    if (hinweis)
        hinweis->clear();
    // The band kind is fixed: its place in the section depends on it.
    if (key == QLatin1String("kind"))
        return QStringLiteral("Die Art eines Bandes lässt sich nicht ändern.");
    if (key == QLatin1String("printif") && !value.isEmpty() && !pipelines_.isEmpty() && !findField(pipelines_, value))
        return QStringLiteral("Das Feld „%1“ gibt es in keiner Datenpipeline.").arg(value);
    return change(key == QLatin1String("height") ? QStringLiteral("Bandhöhe ändern") : QStringLiteral("Band ändern"),
                  [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        Band* b = findBand(*s, band);
        if (!b)
            return kKeinBand;
        if (QString error = report::setAttribute(*b, key, value); !error.isEmpty())
            return satz(error);
        // No band is shorter than its elements: it would cut them off on every page.
        if (const double unten = r2(contentBottom(*b)); b->height < unten) {
            b->height = unten;
            if (hinweis)
                *hinweis = QStringLiteral("Die Höhe (mm) des Bandes „%1“ ist auf %2 mm gesetzt: so tief reicht sein "
                                          "unterstes Element.")
                               .arg(bandTitel(*s, band), mmText(unten));
        }
        return QString();
    });
}

QString DesignDokument::addGroup(const SectionPfad& pfad, const QString& field)
{
    if (!pipelines_.isEmpty() && !findField(pipelines_, field))
        return QStringLiteral("Das Feld „%1“ gibt es in keiner Datenpipeline.").arg(field);
    return change(QStringLiteral("Gruppe hinzufügen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        // Counted in the copy, so the limit applies to the section being edited.
        if (s->groups.size() >= kMaxGroups)
            return QStringLiteral("Ein Abschnitt hat höchstens %1 Gruppen.").arg(kMaxGroups);
        Group g;
        // The field goes through the generic setter, so its rules apply; the new group gets a 6 mm
        // header and keeps its footer as the default.
        if (QString error = report::setAttribute(g, QStringLiteral("field"), field); !error.isEmpty())
            return satz(error);
        g.header.height = 6;
        s->groups.append(g);
        return QString();
    });
}

QString DesignDokument::removeGroup(const SectionPfad& pfad, int group)
{
    return change(QStringLiteral("Gruppe entfernen"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        if (group < 0 || group >= s->groups.size())
            return QStringLiteral("Die Gruppe ist nicht mehr vorhanden.");
        // Removes the group together with both its bands and their elements.
        s->groups.removeAt(group);
        return QString();
    });
}

QString DesignDokument::setGroupAttribute(const SectionPfad& pfad, int group, const QString& key, const QString& value)
{
    // Only a new field is checked against the pipelines; other keys go straight to the generic
    // setter.
    if (key == QLatin1String("field") && !pipelines_.isEmpty() && !findField(pipelines_, value))
        return QStringLiteral("Das Feld „%1“ gibt es in keiner Datenpipeline.").arg(value);
    return change(QStringLiteral("Gruppe ändern"), [&](ReportLayout& l) {
        Section* s = findSection(l, pfad);
        if (!s)
            return kKeinAbschnitt;
        if (group < 0 || group >= s->groups.size())
            return QStringLiteral("Die Gruppe ist nicht mehr vorhanden.");
        if (QString error = report::setAttribute(s->groups[group], key, value); !error.isEmpty())
            return satz(error);
        return QString();
    });
}

QString DesignDokument::setReportAttribute(const QString& key, const QString& value)
{
    return change(QStringLiteral("Seite ändern"), [&](ReportLayout& l) {
        if (QString error = report::setAttribute(l, key, value); !error.isEmpty())
            return satz(error);
        // The page is checked as a whole after the change, so a value that clashes with the other
        // page settings is rejected.
        if (QString error = pageError(l.page); !error.isEmpty())
            return satz(error);
        // The page body keeps room for the elements of the report's own bands.
        if (const double rechts = r2(innenBreite(l.main));
            rechts > r2(l.page.bodyWidth()) && l.page.bodyWidth() < layout_.page.bodyWidth())
            return QStringLiteral("Die Seite ließe nur %1 mm Breite zwischen den Rändern, die Elemente des Berichts "
                                  "reichen aber bis %2 mm.")
                .arg(mmText(l.page.bodyWidth()), mmText(rechts));
        return QString();
    });
}

void DesignDokument::undo()
{
    if (undo_.isEmpty())
        return;
    // The current layout goes to redo under the step's text, so redo can restore it.
    Schritt s = undo_.takeLast();
    redo_.append({s.text, std::move(layout_)});
    layout_ = std::move(s.layout);
}

void DesignDokument::redo()
{
    if (redo_.isEmpty())
        return;
    // Mirrors undo: the current layout goes back onto the undo list.
    Schritt s = redo_.takeLast();
    undo_.append({s.text, std::move(layout_)});
    layout_ = std::move(s.layout);
}

QString DesignDokument::save(const QString& fileName)
{
    QString error;
    // On a failed write, saved_ and fileName_ stay as they were and the error is returned.
    if (!saveLayoutFile(layout_, fileName, &error))
        return error;
    saved_ = layout_;
    fileName_ = fileName;
    return {};
}

} // namespace wlq::report
