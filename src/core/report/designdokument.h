#pragma once
// The report designer's document: one layout being edited, with the place of each band and
// element, every change the designer makes as one step that can be undone and redone, and
// whether the layout differs from the file it was loaded from or last saved to.
//
// Every change is checked before it is made: a change that is refused (a value the layout
// file could not hold, an element that needs a field without one, a sub-report on a
// pipeline that is no detail of its section's pipeline) leaves the layout as it was and
// answers a German reason. Positions and sizes are kept to a hundredth of a millimetre, as
// the layout file holds them.
#include "core/report/layout.h"
#include "core/report/pipeline.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace wlq::report {

// ---- places ---------------------------------------------------------------------------

// A band of a section: its kind, and for group bands the group's index (outermost 0).
struct BandOrt {
    BandKind kind = BandKind::Detail;
    int group = -1;
    bool operator==(const BandOrt&) const = default;
};

// An element: its band and its index among the band's elements (drawing order).
struct ElementOrt {
    BandOrt band;
    int index = 0;
    bool operator==(const ElementOrt&) const = default;
};

// A section: the report's own (empty path) or a sub-report's, reached through the
// sub-report elements from the report's section down.
using SectionPfad = QList<ElementOrt>;

Section* findSection(ReportLayout& layout, const SectionPfad& pfad);
const Section* findSection(const ReportLayout& layout, const SectionPfad& pfad);
Band* findBand(Section& section, const BandOrt& ort);
const Band* findBand(const Section& section, const BandOrt& ort);
const Element* findElement(const Section& section, const ElementOrt& ort);
Element* findElement(Section& section, const ElementOrt& ort);

// The bands a designer shows for a section, in the order they print: title, page header
// (report only), group headers (outermost first), detail, group footers (innermost first),
// summary, page footer (report only). Title, page header, summary and page footer only
// when there (a band of height 0 without elements is none); detail and group bands always.
QList<BandOrt> shownBands(const Section& section, bool top);
// "Titel", "Seitenkopf", "Gruppenkopf: Lerngruppen.Klassen", "Detail", ...
QString bandTitel(const Section& section, const BandOrt& ort);

// Every section of a layout, the report's first, then the sub-reports depth first.
struct SectionEintrag {
    SectionPfad pfad;
    QString titel; // "Bericht", or the sub-report's description ("Schueler: LerngruppenSchueler")
};
QList<SectionEintrag> sectionList(const ReportLayout& layout);

// The width elements of a section are placed in: the page's body for the report's own
// section, the sub-report's width for a sub-report's.
double sectionWidth(const ReportLayout& layout, const SectionPfad& pfad);

// How far elements move as one block for a wanted offset (dx, dy) in millimetres: none over
// the left or top edge, none over the section's right edge or its band's bottom that lay
// inside before; rounded to hundredths.
QPointF moveLimit(const ReportLayout& layout, const SectionPfad& pfad, const QList<ElementOrt>& elements, double dx,
                  double dy);

// ---- data pipelines as the designer offers them ------------------------------------------

struct PipelineInfo {
    QString name;
    QString master; // "" for a top pipeline
    QList<FieldDef> fields;
};

// The visible pipelines of a set, in the set's order, with their masters.
QList<PipelineInfo> pipelineInfos(const PipelineSet& set);
// The pipelines that follow `master`, directly or through others, in list order.
QStringList detailPipelines(const QList<PipelineInfo>& pipelines, const QString& master);
// The pipeline a section runs over: a sub-report's own; for the report's section the one
// the layout names, or, when the data know no such pipeline, their first top pipeline.
QString sectionPipeline(const ReportLayout& layout, const SectionPfad& pfad, const QList<PipelineInfo>& pipelines);

// The field of a "Pipeline.Field" reference (names in any case); nullptr when unknown.
const FieldDef* findField(const QList<PipelineInfo>& pipelines, const QString& ref);
// The element kind that shows a field: memo for memo fields, check box for Boolean ones,
// else a field.
ElementKind elementKindFor(FieldType type);

// '' or, for the first sub-report that runs on the pipeline of its own section or on a
// master of it (it would print every record of that pipeline inside each of them), a
// German message. Pipelines the data do not know are left to the engine (they print nothing).
QString subReportPipelineError(const ReportLayout& layout, const QList<PipelineInfo>& pipelines);

// ---- the document -----------------------------------------------------------------------

enum class Ausrichtung { Links, Rechts, Oben, Unten, HorizontalMitte, VertikalMitte, GleicheBreite, GleicheHoehe };

class DesignDokument {
public:
    // `pipelines` are the data a layout of this document may use: the field choice of
    // elements and the detail pipelines of sub-reports are checked against them.
    DesignDokument(ReportLayout layout, QString fileName, QList<PipelineInfo> pipelines);

    const ReportLayout& layout() const { return layout_; }
    const QString& fileName() const { return fileName_; }
    const QList<PipelineInfo>& pipelines() const { return pipelines_; }
    // The layout differs from the one last loaded or saved.
    bool isModified() const { return layout_ != saved_; }

    // ---- elements (every call one undo step; '' or a German reason, nothing changed) ----

    // Adds an element to a band; *index gets its place.
    QString addElement(const SectionPfad& pfad, const BandOrt& band, Element element, int* index = nullptr);
    // Adds a sub-report on a detail pipeline of the section's pipeline: 10 mm high, up to
    // the section's right edge, a detail band of 5 mm, a fresh name "Unterbericht<n>".
    QString addSubReport(const SectionPfad& pfad, const BandOrt& band, const QString& pipeline, double x, double y,
                         int* index = nullptr);
    // Copies of elements into a band (pasting), each moved by (dx, dy).
    QString pasteElements(const SectionPfad& pfad, const BandOrt& band, const QList<Element>& elements, double dx,
                          double dy, QList<ElementOrt>* added = nullptr);
    QString removeElements(const SectionPfad& pfad, const QList<ElementOrt>& elements);
    // Moves elements by (dx, dy) millimetres as one block, as far as moveLimit allows.
    // *moved gets the offset applied.
    QString moveElements(const SectionPfad& pfad, const QList<ElementOrt>& elements, double dx, double dy,
                         QPointF* moved = nullptr);
    // Every element grows (or shrinks) by dw and dh millimetres, not below 0. Here and in
    // setGeometry, setAttribute and align an element stays inside its band and the width of
    // its section (page body or sub-report).
    QString resizeElements(const SectionPfad& pfad, const QList<ElementOrt>& elements, double dw, double dh);
    // A new place and size (millimetres, not below 0).
    QString setGeometry(const SectionPfad& pfad, const ElementOrt& element, const QRectF& box);
    // One attribute on every element given (all of them or none).
    QString setAttribute(const SectionPfad& pfad, const QList<ElementOrt>& elements, const QString& key,
                         const QString& value);
    // Lines the elements up at the first one.
    QString align(const SectionPfad& pfad, const QList<ElementOrt>& elements, Ausrichtung how);
    // Drawing order inside each band: to the top (drawn last) or to the bottom (drawn first).
    // *after gets the elements' places afterwards.
    QString toFront(const SectionPfad& pfad, const QList<ElementOrt>& elements, bool front,
                    QList<ElementOrt>* after = nullptr);

    // ---- bands, groups, the report ----

    // Title, page header, summary or page footer (10 mm high); page header and footer only
    // in the report's own section.
    QString addBand(const SectionPfad& pfad, BandKind kind);
    // Title, page header, summary, page footer or a group's header or footer lose their
    // height and elements; the detail band stays.
    QString removeBand(const SectionPfad& pfad, const BandOrt& band);
    // A height below the band's lowest element is raised to it; *hinweis (when given) then
    // gets a German note saying so, else it is emptied.
    QString setBandAttribute(const SectionPfad& pfad, const BandOrt& band, const QString& key, const QString& value,
                             QString* hinweis = nullptr);
    // A new innermost group on a field, with a header of 6 mm.
    QString addGroup(const SectionPfad& pfad, const QString& field);
    QString removeGroup(const SectionPfad& pfad, int group);
    QString setGroupAttribute(const SectionPfad& pfad, int group, const QString& key, const QString& value);
    QString setReportAttribute(const QString& key, const QString& value);

    // ---- undo, redo, saving ----

    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }
    QString undoText() const { return undo_.isEmpty() ? QString() : undo_.last().text; }
    QString redoText() const { return redo_.isEmpty() ? QString() : redo_.last().text; }
    void undo();
    void redo();

    // Writes the layout (checked, in one step); afterwards the document belongs to that
    // file and counts as unchanged. '' or the German error.
    QString save(const QString& fileName);

    static constexpr int kMaxUndo = 200;

private:
    struct Schritt {
        QString text;
        ReportLayout layout;
    };
    ReportLayout layout_;
    ReportLayout saved_;
    QString fileName_;
    QList<PipelineInfo> pipelines_;
    QList<Schritt> undo_;
    QList<Schritt> redo_;

    // Runs a change on a copy; keeps it as one undo step when it succeeds and changes
    // something.
    template <class F>
    QString change(const QString& text, F&& f);
};

} // namespace wlq::report
