#pragma once
// Report engine: the layout model, our layout text format, data pipelines, pagination into
// pages of drawn items, and painting onto any paint device (screen image, PDF, printer).
//
// The layout model. A layout is a page (size and margins in millimetres) and a section: the
// bands that print around and for each record of one data pipeline. A band holds elements
// placed in millimetres relative to the band's top-left corner. A sub-report is an element
// with a section of its own, running over a detail pipeline for the record of the band it
// sits in. Everything is a plain value: copying a layout copies it whole, so a designer can
// keep copies for undo and compare them.
//
// Every property of elements, bands, groups and the report is reached by its attribute name
// in the layout file (attribute()/setAttribute()); the file reader, the file writer and a
// property editor share these, so a value the editor accepts is one the file can hold and
// the reader checks exactly what the editor checks.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace wlq::report {

struct Section;

// A deep-copying owner of one value (the recursion of sub-reports in the value model).
template <class T>
class Boxed {
public:
    Boxed() : p_(std::make_unique<T>()) {}
    Boxed(const Boxed& o) : p_(std::make_unique<T>(*o.p_)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& o)
    {
        if (this != &o)
            p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Boxed& operator=(Boxed&& o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    bool operator==(const Boxed& o) const { return *p_ == *o.p_; }

private:
    std::unique_ptr<T> p_;
};

enum class ElementKind { Text, Field, Memo, CheckBox, Line, Rect, Image, System, SubReport };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };
enum class SystemValue { PageNumber, PageCount, PageOfPages, Date, Time, DateTime };

struct FontStyle {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontStyle&) const = default;
};

// Colours are "#rrggbb" texts; fill "" means none.
struct Element {
    ElementKind kind = ElementKind::Text;
    QString name;
    double x = 0, y = 0, w = 30, h = 5; // millimetres, relative to the band
    FontStyle font;
    QString color = QStringLiteral("#000000");
    QString fill;                      // background; "" transparent
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wrap = false;                 // break text into lines at the box width
    bool stretch = false;              // grow downwards to the text (memo: default on)
    bool toBottom = false;             // keep the distance to the band's bottom when it grows
    QString border;                    // sides drawn: any of "l", "t", "r", "b"; "" none
    double lineWidth = 0.2;            // millimetres (border, line, rect)
    double padding = 0;                // millimetres between border and text
    QString text;                      // static text, check-box caption
    QString field;                     // "Pipeline.Field" of field, memo and check box
    QString format;                    // display format of a field (see formats.md)
    QString printIf;                   // "Pipeline.Field": printed only when that is true
    bool vertical = false;             // line: vertical instead of horizontal
    bool keepAspect = true;            // image
    QString imageData;                 // image: PNG bytes as Base64
    SystemValue system = SystemValue::PageNumber;
    Boxed<Section> sub;                // sub-report: its section (pipeline, bands, groups)

    // "name: pipeline", the text a sub-report is listed by.
    QString description() const;
    bool operator==(const Element&) const = default;
};

enum class BandKind { Title, PageHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct Band {
    Band() = default;
    Band(BandKind k, double h) : kind(k), height(h) {}
    BandKind kind = BandKind::Detail;
    double height = 10; // design height; elements may make a printed band taller
    bool keep = true;   // not broken across pages unless taller than a page
    bool newPage = false; // starts a new page (detail: before every record but the first)
    bool repeat = false;  // title of a sub-report: printed again on every page it continues on
    QString printIf;
    QList<Element> elements;
    bool operator==(const Band&) const = default;
};

// A group breaks the records of a section where the value of its field changes.
struct Group {
    QString field;          // "Pipeline.Field"
    bool newPage = false;   // every group but the first starts a new page
    bool keepWithDetail = true; // the header stays on the page of the group's first record
    Band header{BandKind::GroupHeader, 0};
    Band footer{BandKind::GroupFooter, 0};
    bool operator==(const Group&) const = default;
};

// The bands of one pipeline. Missing bands have height 0 and no elements; page header and
// footer belong to the report's own section only.
struct Section {
    QString pipeline;
    Band title{BandKind::Title, 0};
    Band pageHeader{BandKind::PageHeader, 0};
    QList<Group> groups; // outermost first
    Band detail{BandKind::Detail, 10};
    Band summary{BandKind::Summary, 0};
    Band pageFooter{BandKind::PageFooter, 0};
    bool operator==(const Section&) const = default;
};

struct PageSetup {
    QString paper = QStringLiteral("A4"); // A3, A4, A5, Letter, Legal
    bool landscape = false;
    double marginLeft = 6.35, marginTop = 6.35, marginRight = 6.35, marginBottom = 6.35;
    double width() const;  // millimetres, orientation applied
    double height() const;
    double bodyWidth() const { return width() - marginLeft - marginRight; }
    bool operator==(const PageSetup&) const = default;
};

// '' when the margins leave room on the paper (10 mm each way at least), else a German
// reason. The reader refuses such a page; a designer refuses to make one.
QString pageError(const PageSetup& page);

struct ReportLayout {
    QString name;
    PageSetup page;
    Section main;
    bool operator==(const ReportLayout&) const = default;
};

// ---- names and attributes -------------------------------------------------------------

QString kindName(ElementKind kind);       // "text", "field", ... as in the file
QString bandKindName(BandKind kind);     // "title", "pageheader", ...
QString systemValueName(SystemValue v);  // "page", "pages", ...

// The attribute names an element of this kind carries, in file order.
QStringList attributeNames(ElementKind kind);
QStringList bandAttributeNames();
QStringList groupAttributeNames();
QStringList reportAttributeNames();

// The value of an attribute as written in the file ("" for one the kind does not carry).
QString attribute(const Element& e, const QString& key);
QString attribute(const Band& b, const QString& key);
QString attribute(const Group& g, const QString& key);
QString attribute(const ReportLayout& r, const QString& key);

// Sets an attribute from its file text. Returns '' or a German error text (unknown
// attribute for this kind, value not allowed); on an error the object is unchanged.
QString setAttribute(Element& e, const QString& key, const QString& value);
QString setAttribute(Band& b, const QString& key, const QString& value);
QString setAttribute(Group& g, const QString& key, const QString& value);
QString setAttribute(ReportLayout& r, const QString& key, const QString& value);

// A length for a German message: millimetres with a decimal comma and two decimals ("25,40").
QString mmText(double mm);
// The caption of an attribute as the property editor shows it ("color" is "Farbe"; a
// group's attributes as "group." + key); an attribute without one is named by its key.
QString eigenschaftTitel(const QString& key);
// A band kind as the designer names it: "Titel", "Seitenkopf", "Detail", ...
QString bandKindTitel(BandKind kind);
// How deep the elements of a band reach (the lowest bottom edge, millimetres; 0 without).
double contentBottom(const Band& band);

// A fresh element of a kind with that kind's defaults (memo: wrap and stretch on, ...).
Element makeElement(ElementKind kind);

// "Pipeline.Field" split at its first dot; false when there is none or a side is empty.
bool splitFieldRef(const QString& ref, QString* pipeline, QString* field);

// Every sub-report in the section, depth first (with those inside sub-reports).
QList<const Element*> subReports(const Section& section);

} // namespace wlq::report
