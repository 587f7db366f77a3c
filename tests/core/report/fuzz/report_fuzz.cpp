// libFuzzer target over the layout reader: arbitrary bytes go through parseLayout; input
// starting with "RB:" is the report designer's settings file instead, whose values must come
// out within their ranges. A layout
// the reader accepts must write back to a text that reads as the same layout, and a small
// one is run through the engine (pagination and painting of one page) over pipelines made
// up from the fields it names. Any crash, sanitizer report, hang or failed check is a finding.
#include "core/report/designereinstellungen.h"
#include "core/report/engine.h"
#include "core/report/layoutfile.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <functional>

using namespace wlq::report;

namespace {

int countElements(const Section& s, int depth, int* maxDepth)
{
    *maxDepth = std::max(*maxDepth, depth);
    int n = 0;
    QList<const Band*> bands{&s.title, &s.pageHeader, &s.detail, &s.summary, &s.pageFooter};
    for (const Group& g : s.groups)
        bands << &g.header << &g.footer;
    for (const Band* b : bands)
        for (const Element& e : b->elements) {
            ++n;
            if (e.kind == ElementKind::SubReport)
                n += countElements(*e.sub, depth + 1, maxDepth);
        }
    return n;
}

void collectRefs(const Section& s, PipelineSet& set, QList<QPair<QString, QString>>& refs)
{
    const auto ref = [&](const QString& r) {
        QString p, f;
        if (splitFieldRef(r, &p, &f))
            refs.append({p, f});
    };
    refs.append({s.pipeline, QStringLiteral("Name")});
    QList<const Band*> bands{&s.title, &s.pageHeader, &s.detail, &s.summary, &s.pageFooter};
    for (const Group& g : s.groups) {
        bands << &g.header << &g.footer;
        ref(g.field);
    }
    for (const Band* b : bands) {
        ref(b->printIf);
        for (const Element& e : b->elements) {
            ref(e.field);
            ref(e.printIf);
            if (e.kind == ElementKind::SubReport)
                collectRefs(*e.sub, set, refs);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "report_fuzz";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("RB:")) {
        const DesignerEinstellungen e = ParseDesignerEinstellungen(bytes.mid(3));
        if (e.raster < 0.5 || e.raster > 20 || e.zoom < 25 || e.zoom > 400)
            std::abort();
        return 0;
    }
    ReportLayout layout;
    QString error;
    if (!parseLayout(bytes, &layout, &error)) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const QByteArray written = writeLayout(layout);
    ReportLayout again;
    if (!parseLayout(written, &again, &error) || !(again == layout) || writeLayout(again) != written)
        std::abort();

    int depth = 0;
    if (countElements(layout.main, 0, &depth) > 60 || depth > 3)
        return 0;
    // Pipelines for every name the layout uses, two records each, texts long enough to wrap.
    PipelineSet set;
    QList<QPair<QString, QString>> refs;
    collectRefs(layout.main, set, refs);
    QHash<QString, QList<FieldDef>> fields;
    for (const auto& [p, f] : refs)
        if (!p.isEmpty() && fields.size() < 20)
            fields[p.toLower()] << FieldDef{f, {}, FieldType(fields[p.toLower()].size() % 6), 0};
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        DataPipeline* d = set.add(it.key(), it.value());
        d->setRecordCount(2);
        d->setValueFunction([](int r, const QString& f) -> QVariant {
            return QString(f + QLatin1Char(' ')).repeated(r * 7);
        });
    }
    const Document doc = buildDocument(layout, set);
    if (doc.pages.isEmpty())
        std::abort();
    if (doc.pages.size() < 50)
        renderPage(doc, int(doc.pages.size()) - 1, 0.5);
    return 0;
}
