// The report engine: bands that stretch, pages that break between lines and bands (never
// through them), sub-reports over detail pipelines, groups, page headers and footers, the
// display formats, and the PDF a peer (pdftotext, pdfinfo) reads back.
#include "core/report/engine.h"
#include "core/report/layoutfile.h"
#include "shared/clock.h"
#include "support/png.h"
#include "support/process.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <map>

using namespace wlq::report;

namespace {

// Two pipelines: "Gruppen" (fields Name, Text, Zahl) and its detail "Zeilen" (Name, Note),
// whose record count follows the group, as a form's pipelines do.
struct Daten {
    // Holds both pipelines; gruppen and zeilen point at what set.add returned and are read inside
    // the lambdas below.
    PipelineSet set;
    DataPipeline* gruppen;
    DataPipeline* zeilen;
    QList<QStringList> g;          // per group: Name, Text, Zahl
    QList<QList<QStringList>> z;   // per group: rows of Name, Note
    int recordChanges = 0;

    // The lambdas capture this, so a Daten must stay where it was built. A copy or move would
    // leave the pipelines calling into the old object, which is why each test builds one in place.
    Daten()
    {
        // Each field gives a name, an optional second name, a type and a number. Zahl's second
        // name Nummer is what the layouts below use as Gruppen.Nummer, and it prints Zahl's value.
        gruppen = set.add(QStringLiteral("Gruppen"), {{QStringLiteral("Name"), {}, FieldType::String, 20},
                                                      {QStringLiteral("Text"), {}, FieldType::Memo, 0},
                                                      {QStringLiteral("Zahl"), QStringLiteral("Nummer"), FieldType::Integer, 3}});
        zeilen = set.add(QStringLiteral("Zeilen"), {{QStringLiteral("Name"), {}, FieldType::String, 20},
                                                    {QStringLiteral("Note"), {}, FieldType::String, 2}});
        // Makes Zeilen the detail of Gruppen. Its record count is not fixed here but set by the
        // record function below each time the group moves.
        zeilen->setMaster(gruppen);
        // Records are counted from 1, so record r reads g[r - 1]. Zahl is stored as text and
        // handed out as an int, so number formats apply to it.
        gruppen->setValueFunction([this](int r, const QString& f) -> QVariant {
            const QStringList& row = g[r - 1];
            return f == QLatin1String("Name") ? row[0] : f == QLatin1String("Text") ? row[1] : QVariant(row[2].toInt());
        });
        // Runs whenever the engine moves Gruppen to record r. It resizes Zeilen to that group's
        // rows, so a sub-report over Zeilen sees only the current group's lines; a group with no
        // list in z gets zero rows.
        gruppen->setRecordFunction([this](int r) {
            ++recordChanges;
            zeilen->setRecordCount(r <= z.size() ? int(z[r - 1].size()) : 0);
        });
        zeilen->setValueFunction([this](int r, const QString& f) -> QVariant {
            // Reads from the group Gruppen currently stands on, so Zeilen values mean something
            // only after Gruppen has been positioned.
            const QStringList& row = z[gruppen->record() - 1][r - 1];
            return f == QLatin1String("Name") ? row[0] : row[1];
        });
    }
    // Appends one group whose rows are named like "A-Schüler 1" with notes 1 + i % 6, so i = 1
    // gives "2" and i = 6 gives "1". The record count is set again after each add, so the pipeline
    // sees every group so far.
    void addGroup(const QString& name, const QString& text, int rows, int zahl = 0)
    {
        g << QStringList{name, text, QString::number(zahl)};
        QList<QStringList> list;
        for (int i = 1; i <= rows; ++i)
            list << QStringList{QStringLiteral("%1-Schüler %2").arg(name).arg(i), QString::number(1 + i % 6)};
        z << list;
        gruppen->setRecordCount(int(g.size()));
    }
};

// Wraps a band body in the format line, a report line over Gruppen and the closing end, so each
// body must end with its own newline. A parse error fails the test, but the layout is still
// returned as it stands.
ReportLayout layoutOf(const QByteArray& body)
{
    ReportLayout l;
    QString error;
    EXPECT_TRUE(parseLayout("WLQ-Report 1\nreport pipeline=Gruppen\n" + body + "end\n", &l, &error))
        << error.toStdString();
    return l;
}

// One printed text: page counts from 0, and box is in millimetres on that page.
struct Placed {
    int page;
    QRectF box;
    QString text;
};

// The text lines of a document in page order, with their pages.
QList<Placed> texts(const Document& doc)
{
    QList<Placed> out;
    // Texts come out page by page in item order. System values are resolved here with the 1-based
    // page number and the final page count, so "Seite 1 von 3" reads as on paper.
    for (int p = 0; p < doc.pages.size(); ++p)
        for (const DrawItem& i : doc.pages[p].items)
            if (i.kind == ItemKind::Text)
                out << Placed{p, i.box,
                              i.system >= 0 ? systemText(SystemValue(i.system), p + 1, int(doc.pages.size()), doc.printed)
                                            : i.text};
    return out;
}

// A prefix match: "G" picks every padded group name, and "1" also matches "10" or "12,0". Tests
// that search for digits allow for this.
QList<Placed> find(const Document& doc, const QString& prefix)
{
    QList<Placed> out;
    for (const Placed& t : texts(doc))
        if (t.text.startsWith(prefix))
            out << t;
    return out;
}

// Numbered, distinct words "Wort1 Wort2 …", so counting them after wrapping and page breaks shows
// whether one was lost or doubled.
QString longText(int words)
{
    QStringList w;
    for (int i = 1; i <= words; ++i)
        w << QStringLiteral("Wort%1").arg(i);
    return w.join(QLatin1Char(' '));
}

// The body of an A4 page with the default margins and no header or footer.
constexpr double kTop = 6.35;
// The A4 height in millimetres less the bottom margin.
constexpr double kBottom = 297 - 6.35;

} // namespace

TEST(ReportEngine, StretchingMemoPushesWhatIsBelowItAndTheBandGrows)
{
    // Group A's sixty-word memo wraps over many lines in 40 mm. Group B's "kurz" fits the designed
    // 5 mm and must move nothing.
    Daten d;
    d.addGroup(QStringLiteral("A"), longText(60), 0);
    d.addGroup(QStringLiteral("B"), QStringLiteral("kurz"), 0);
    // "darunter" lies below the memo's span (x 40 to 80), so it must be pushed down. "daneben"
    // starts at x 100, beside the memo, and stays. Both lines are tied to the band's bottom.
    const ReportLayout l = layoutOf(R"(band kind=detail height=12
  field x=0 y=0 w=30 h=5 field=Gruppen.Name
  memo x=40 y=0 w=40 h=5 field=Gruppen.Text
  text x=40 y=6 w=40 h=5 text=darunter
  text x=100 y=6 w=40 h=5 text=daneben
  line x=0 y=11.5 w=150 h=0 tobottom=1
  line x=35 y=0 w=0 h=12 vertical=1 tobottom=1
end
)");
    const Document doc = buildDocument(l, d.set);
    ASSERT_EQ(doc.pages.size(), 1);
    const QList<Placed> memo = find(doc, QStringLiteral("Wort"));
    ASSERT_GT(memo.size(), 4) << "sixty words in 40 mm make several lines";
    double memoBottom = 0;
    for (const Placed& m : memo) {
        EXPECT_LE(m.box.width(), 40.01);
        memoBottom = std::max(memoBottom, m.box.bottom());
    }
    const QList<Placed> below = find(doc, QStringLiteral("darunter"));
    ASSERT_EQ(below.size(), 2);
    // 1 mm below the memo's last line, as in the design (memo 0..5, text from 6).
    EXPECT_NEAR(below[0].box.top(), memoBottom + 1, 0.02);
    // What stands below but beside the memo keeps its place.
    EXPECT_NEAR(find(doc, QStringLiteral("daneben"))[0].box.top(), kTop + 6, 0.02);
    // The band grew by as much: the next record starts 1 mm (12 - 11) below the moved text.
    const QList<Placed> b = find(doc, QStringLiteral("B"));
    ASSERT_EQ(b.size(), 1);
    // B's band starts after the moved text's 5 mm height plus the 1 mm left between its design
    // bottom (11) and the band's 12.
    EXPECT_NEAR(b[0].box.top(), below[0].box.top() + 5 + 1, 0.02);
    // The short memo does not grow: the second record keeps the design.
    EXPECT_NEAR(below[1].box.top(), b[0].box.top() + 6, 0.02);

    // Lines tied to the band's bottom follow it (the horizontal one moves, the vertical one
    // stretches) without making the band taller.
    QList<QRectF> lines;
    for (const DrawItem& i : doc.pages[0].items)
        if (i.kind == ItemKind::Line)
            lines << i.box;
    // Two lines per record, in drawing order: A's horizontal, A's vertical, B's horizontal, B's
    // vertical.
    ASSERT_EQ(lines.size(), 4);
    // A's horizontal line keeps its 0.5 mm gap to the grown band's bottom, which is where B
    // starts. A's vertical line runs from the body top down to that bottom.
    EXPECT_NEAR(lines[0].top(), b[0].box.top() - 0.5, 0.02);
    EXPECT_NEAR(lines[1].top(), kTop, 0.02);
    EXPECT_NEAR(lines[1].bottom(), b[0].box.top(), 0.02);
    // B's band did not grow, so its lines keep the designed 11.5 mm position and 12 mm length.
    EXPECT_NEAR(lines[2].top(), b[0].box.top() + 11.5, 0.02);
    EXPECT_NEAR(lines[3].height(), 12, 0.02);
}

TEST(ReportEngine, PagesBreakBetweenBandsAndLinesNeverThroughThem)
{
    struct Case {
        const char* what;
        const char* band;
        int groups;
        int words;
    };
    // Case 1: sixty bands of 13 mm (780 mm) need about three bodies of 284.3 mm. Cases 2 and 3: a
    // 500-word memo in 30 mm is longer than a page, so even a band that keeps together has to
    // continue on the next one.
    const QList<Case> cases = {
        {"bands that keep together", "band kind=detail height=13\n field x=0 y=0 w=30 h=5 field=Gruppen.Name\n field x=0 y=7 w=30 h=5 field=Gruppen.Nummer\nend\n", 60, 0},
        {"a memo longer than a page in a band that may break",
         "band kind=detail height=6 keep=0\n field x=0 y=0 w=30 h=5 field=Gruppen.Name\n memo x=40 y=0 w=30 h=5 field=Gruppen.Text border=ltrb\nend\n", 3, 500},
        {"a memo longer than a page in a band that keeps together",
         "band kind=detail height=6\n field x=0 y=0 w=30 h=5 field=Gruppen.Name\n memo x=40 y=0 w=30 h=5 field=Gruppen.Text\nend\n", 3, 500},
    };
    for (const Case& c : cases) {
        Daten d;
        for (int i = 1; i <= c.groups; ++i)
            d.addGroup(QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), longText(c.words), 0, i);
        const Document doc = buildDocument(layoutOf(c.band), d.set);
        EXPECT_GT(doc.pages.size(), 1) << c.what;
        QList<Placed> all = texts(doc);
        // Nothing may reach into the margins; 0.01 mm allows for rounding.
        for (const Placed& t : all) {
            EXPECT_GE(t.box.top(), kTop - 0.01) << c.what << ": " << t.text.toStdString();
            EXPECT_LE(t.box.bottom(), kBottom + 0.01) << c.what << ": " << t.text.toStdString();
        }
        // Every value printed once, in order, nothing lost at a page end.
        const QList<Placed> names = find(doc, QStringLiteral("G"));
        ASSERT_EQ(names.size(), c.groups) << c.what;
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i].text, QStringLiteral("G%1").arg(i + 1, 3, 10, QLatin1Char('0'))) << c.what;
        if (c.words > 0) {
            QStringList words;
            for (const Placed& t : find(doc, QStringLiteral("Wort")))
                words << t.text.split(QLatin1Char(' '));
            // Each group's words are split back out of the wrapped lines, so 3 groups of 500 must
            // give 1500.
            EXPECT_EQ(words.size(), c.groups * c.words) << c.what;
        } else {
            // A band that keeps together has both its lines on one page.
            for (int i = 1; i <= c.groups; ++i) {
                const QList<Placed> n = find(doc, QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')));
                // The number is found by prefix, so several texts may match. One of them must be
                // on the name's page exactly 7 mm below it, the design's y=7.
                const QList<Placed> z = find(doc, QString::number(i));
                bool same = false;
                for (const Placed& x : z)
                    same = same || (x.page == n[0].page && std::abs(x.box.top() - n[0].box.top() - 7) < 0.02);
                EXPECT_TRUE(same) << "record " << i;
            }
        }
    }
}

TEST(ReportEngine, SubReportRunsOverTheDetailPipelineAndRepeatsItsTitleOnEveryPage)
{
    Daten d;
    // Seventy rows of 5 mm (350 mm) overflow the first page, so the sub-report continues on page
    // 2.
    d.addGroup(QStringLiteral("Kurs A"), {}, 70);
    d.addGroup(QStringLiteral("Kurs B"), {}, 0); // no rows: the sub-report takes no room
    d.addGroup(QStringLiteral("Kurs C"), {}, 2);
    // The detail band may break (keep=0). Its sub-report lies at y 7 to 17, and "Ende" at y 18
    // follows it.
    const ReportLayout l = layoutOf(R"(band kind=detail height=22 keep=0
  field x=0 y=0 w=50 h=6 field=Gruppen.Name size=12 bold=1
  subreport name=Liste x=0 y=7 w=120 h=10 pipeline=Zeilen
    band kind=title height=6 repeat=1
      text x=0 y=0 w=60 h=5 text=Spaltentitel
    end
    band kind=detail height=5
      field x=0 y=0 w=60 h=5 field=Zeilen.Name
      field x=70 y=0 w=10 h=5 field=Zeilen.Note
    end
  end
  text x=0 y=18 w=50 h=4 text=Ende
end
)");
    const Document doc = buildDocument(l, d.set);
    ASSERT_EQ(doc.pages.size(), 2);
    const QList<Placed> a = find(doc, QStringLiteral("Kurs A-Schüler"));
    ASSERT_EQ(a.size(), 70);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(a[i].text, QStringLiteral("Kurs A-Schüler %1").arg(i + 1));
    // The title at the group's start and again on top of the second page; not for "Kurs C".
    const QList<Placed> titles = find(doc, QStringLiteral("Spaltentitel"));
    // Three titles: at Kurs A's start, repeated at the top of page 2 because of repeat=1, and at
    // Kurs C's start. Kurs B has none.
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[1].page, 1);
    EXPECT_NEAR(titles[1].box.top(), kTop, 0.01);
    const Placed firstOnPage2 = *std::find_if(a.begin(), a.end(), [](const Placed& p) { return p.page == 1; });
    // The continued rows start right below the repeated 6 mm title.
    EXPECT_NEAR(firstOnPage2.box.top(), kTop + 6, 0.01);
    // Kurs B prints no rows and no title, and its "Ende" moves up to where the sub-report was.
    const QList<Placed> b = find(doc, QStringLiteral("Kurs B"));
    const QList<Placed> ende = find(doc, QStringLiteral("Ende"));
    ASSERT_EQ(b.size(), 1);
    ASSERT_EQ(ende.size(), 3);
    // Kurs B's empty sub-report gives back its 10 mm design height, so "Ende" sits 18 - 10 = 8 mm
    // below the name.
    EXPECT_NEAR(ende[1].box.top(), b[0].box.top() + 18 - 10, 0.02);
    EXPECT_EQ(find(doc, QStringLiteral("Kurs C-Schüler")).size(), 2);
    // Kurs C follows the rest of A on page 2.
    EXPECT_EQ(titles[2].page, 1);
}

TEST(ReportEngine, GroupsPrintHeadersAndFootersAtValueChangesAndMayStartNewPages)
{
    Daten d;
    // Zahl is each record's position, 1 to 6, read before the append. The names form three runs:
    // three 5a, one 6b and two 7c.
    for (const char* n : {"5a", "5a", "5a", "6b", "7c", "7c"})
        d.addGroup(QString::fromUtf8(n), {}, 0, int(d.g.size()) + 1);
    // Grouping on Name with newpage=1 puts each run on its own page. Format "x" leaves the string
    // as it is, "#" prints the nonzero integers, and "0.0" gives one decimal with a comma.
    const ReportLayout l = layoutOf(R"(group field=Gruppen.Name newpage=1
  band kind=groupheader height=6
    field x=0 y=0 w=40 h=5 field=Gruppen.Name format=x
  end
  band kind=groupfooter height=6
    field x=0 y=0 w=40 h=5 field=Gruppen.Zahl format=0.0
  end
end
band kind=detail height=5
  field x=10 y=0 w=20 h=5 field=Gruppen.Zahl format=#
end
)");
    const Document doc = buildDocument(l, d.set);
    ASSERT_EQ(doc.pages.size(), 3);
    // Sized for the three pages the assertion above requires.
    QStringList perPage[3];
    for (const Placed& t : texts(doc))
        perPage[t.page] << t.text;
    // The footer shows the group's last record (3,0 for 5a), each group on a page of its own.
    EXPECT_EQ(perPage[0], (QStringList{"5a", "1", "2", "3", "3,0"}));
    EXPECT_EQ(perPage[1], (QStringList{"6b", "4", "4,0"}));
    EXPECT_EQ(perPage[2], (QStringList{"7c", "5", "6", "6,0"}));
}

TEST(ReportEngine, PageHeaderAndFooterShowTheRecordWherePageBeginsAndThePageCount)
{
    Daten d;
    for (int i = 1; i <= 3; ++i)
        d.addGroup(QStringLiteral("Gruppe %1").arg(i), {}, 0);
    // A fixed clock makes date and time print known values. It is reset right after building,
    // before any assertion could end the test early.
    wlq::Clock::setFixed(QDateTime(QDate(2025, 11, 3), QTime(14, 5, 9)));
    // The detail band starts a new page for each record, so three records give three pages, each
    // naming its own record in the page header.
    const ReportLayout l = layoutOf(R"(band kind=pageheader height=8
  field x=0 y=0 w=60 h=5 field=Gruppen.Name
  system x=100 y=0 w=50 h=5 value=date
end
band kind=detail height=10 newpage=1
  field x=0 y=0 w=60 h=5 field=Gruppen.Name
end
band kind=pagefooter height=6
  system x=0 y=0 w=100 h=5 value=pageofpages
  system x=120 y=0 w=40 h=5 value=time
end
)");
    const Document doc = buildDocument(l, d.set);
    wlq::Clock::reset();
    ASSERT_EQ(doc.pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        QStringList lines;
        for (const Placed& t : texts(doc))
            if (t.page == p)
                lines << t.text;
        const QString name = QStringLiteral("Gruppe %1").arg(p + 1);
        // On each page: the header's name and date, then the footer's page count and time (seconds
        // dropped), then the detail's name.
        EXPECT_EQ(lines, (QStringList{name, QStringLiteral("03.11.2025"), QStringLiteral("Seite %1 von 3").arg(p + 1),
                                      QStringLiteral("14:05"), name}))
            << p;
    }
    // The body starts below the page header; the footer sits at the page's foot.
    const QList<Placed> seite = find(doc, QStringLiteral("Seite 1"));
    // The footer's top is the page height less the bottom margin and its 6 mm height: 297 - 6.35 -
    // 6 = 284.65.
    EXPECT_NEAR(seite[0].box.top(), 297 - 6.35 - 6, 0.01);
    // Index 1 is the detail's "Gruppe 1"; index 0 is the header's. The body begins after the
    // margin and the 8 mm header.
    EXPECT_NEAR(find(doc, QStringLiteral("Gruppe 1"))[1].box.top(), 6.35 + 8, 0.01);
}

TEST(ReportEngine, PrintsOnlyWhatItsConditionAllowsAndUnknownFieldsStayEmpty)
{
    Daten d;
    // Zahl 1 lets printif print; Zahl 0 hides the element.
    d.addGroup(QStringLiteral("mit"), {}, 0, 1);
    d.addGroup(QStringLiteral("ohne"), {}, 0, 0);
    // Fehlt is no field of Gruppen and Unbekannt is no pipeline. Both still place a text, but an
    // empty one.
    const ReportLayout l = layoutOf(R"(band kind=detail height=6
  field x=0 y=0 w=30 h=5 field=Gruppen.Name
  text x=40 y=0 w=30 h=5 text=Bedingung printif=Gruppen.Zahl
  field x=80 y=0 w=30 h=5 field=Gruppen.Fehlt
  field x=120 y=0 w=30 h=5 field=Unbekannt.Name
end
band kind=summary height=6 printif=Gruppen.Zahl
  text x=0 y=0 w=30 h=5 text=Schluss
end
)");
    const Document doc = buildDocument(l, d.set);
    QStringList all;
    for (const Placed& t : texts(doc))
        all << t.text;
    // The summary is not printed because its condition reads the last record, "ohne", whose Zahl
    // is 0.
    EXPECT_EQ(all, (QStringList{"mit", "Bedingung", "", "", "ohne", "", ""}));
}

TEST(ReportEngine, DisplayFormats)
{
    struct Case {
        QVariant value;
        FieldType type;
        const char* format;
        const char* text;
    };
    // Decimal comma; a whole double has no decimals; "#" hides zero where "0" digits keep it; "X;"
    // shows X for true and nothing for false. %1 in a memo format is replaced at each place. An
    // empty value gives "", with no "ASV: " prefix, and a string ignores a number format.
    const QList<Case> cases = {
        {1.75, FieldType::Double, "", "1,75"},       {2.0, FieldType::Double, "", "2"},
        {1.756, FieldType::Double, "0.00", "1,76"},  {1.75, FieldType::Double, "0.0", "1,8"},
        {0.0, FieldType::Double, "#.00", ""},        {0.0, FieldType::Double, "0.00", "0,00"},
        {7, FieldType::Integer, "", "7"},            {0, FieldType::Integer, "#", ""},
        {0, FieldType::Integer, "", "0"},            {12, FieldType::Integer, "0.0", "12,0"},
        {true, FieldType::Boolean, "", "Ja"},        {false, FieldType::Boolean, "", "Nein"},
        {true, FieldType::Boolean, "X;", "X"},       {false, FieldType::Boolean, "X;", ""},
        {QDate(2025, 2, 1), FieldType::Date, "", "01.02.2025"},
        {45658.5, FieldType::Date, "dd.MM.yy HH:mm", "01.01.25 12:00"},
        {QString(), FieldType::Integer, "", ""},     {QString(), FieldType::Boolean, "", ""},
        {QStringLiteral("2-"), FieldType::String, "0.00", "2-"},
        {QStringLiteral("Liest gern."), FieldType::Memo, "ASV: %1 (%1)", "ASV: Liest gern. (Liest gern.)"},
        {QString(), FieldType::Memo, "ASV: %1", ""},
        {QVariant(), FieldType::String, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(c.value, c.type, QString::fromUtf8(c.format)), QString::fromUtf8(c.text))
            << c.value.toString().toStdString() << " / " << c.format;
}

TEST(ReportEngine, PdfHoldsThePagesTextsAtTheirPaperSize)
{
    Daten d;
    for (int i = 1; i <= 4; ++i)
        d.addGroup(QStringLiteral("Gruppe %1").arg(i), QStringLiteral("Bemerkung zu Gruppe %1 mit Umlauten: äöüß, Hoffmann").arg(i), 3);
    // newpage=1 gives one page per group, four in all. The memo carries umlauts and ß to check the
    // PDF keeps them.
    ReportLayout l = layoutOf(R"(band kind=detail height=20 newpage=1
  field x=0 y=0 w=60 h=6 field=Gruppen.Name size=14 bold=1
  memo x=0 y=8 w=120 h=5 field=Gruppen.Text
  check x=130 y=0 w=4 h=4 field=Gruppen.Zahl
  rect x=0 y=15 w=100 h=4 fill=#dddddd border=ltrb
end
band kind=pagefooter height=6
  system x=0 y=0 w=100 h=5 value=pageofpages
end
)");
    // Landscape A4, so pdfinfo must report 842 x 595 points.
    l.page.landscape = true;
    const QString dir = wlqtest::freshDir(QStringLiteral("report-engine-pdf"));
    const QString pdf = dir + QStringLiteral("/bericht.pdf");
    const Document doc = buildDocument(l, d.set);
    // An empty string means the PDF was written; otherwise it holds the error.
    ASSERT_EQ(writePdf(doc, pdf), QString());
    int code = 0;
    // Needs the pdfinfo and pdftotext programs. A non-zero exit code fails the test and shows
    // their output.
    const QString info = wlqtest::runProgram(QStringLiteral("pdfinfo"), {pdf}, &code);
    ASSERT_EQ(code, 0) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           4"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("842 x 595 pts (A4)"))) << info.toStdString();
    // The layout sets no name, yet the document title is expected to read "Report".
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Report"))) << info.toStdString();
    const QString text = wlqtest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &code);
    ASSERT_EQ(code, 0) << text.toStdString();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(text.contains(QStringLiteral("Gruppe %1").arg(i))) << i;
        EXPECT_TRUE(text.contains(QStringLiteral("Bemerkung zu Gruppe %1 mit Umlauten: äöüß, Hoffmann").arg(i))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von 4").arg(i)));
    }
    // The screen image of a page is white paper with the texts on it.
    const QImage page = renderPage(doc, 0, 4);
    EXPECT_EQ(page.size(), QSize(1188, 840));
    EXPECT_EQ(page.pixelColor(2, 2), QColor(Qt::white));
    QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
    // The page image is also saved as a PNG under WLQ_PNG_DIR.
    EXPECT_TRUE(page.save(QStringLiteral(WLQ_PNG_DIR "/report-engine-page.png")));
}
