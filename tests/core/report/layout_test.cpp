// The layout model and our layout file format: what is written is read back unchanged,
// damaged and foreign files are refused with the line at fault, saving never leaves half a file.
#include "core/report/layoutfile.h"
#include "support/png.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq::report;

namespace {

// Every element kind, a group, a repeating sub-report inside a sub-report, odd texts.
const char* kFull = R"(WLQ-Report 1
# a comment line
report name="Alles drin" paper=A4 orientation=landscape margins=10,6.35,10,12.5 pipeline=Lerngruppen
  band kind=title height=12
    text name=Titel x=0 y=0 w=120 h=8 text="Notenliste \"Deutsch\"\nzweite Zeile\ttab \\ Ende" size=14 bold=1 align=center
    image x=150 y=0 w=20 h=10 aspect=0 data=iVBORw0KGgo=
  end
  band kind=pageheader height=8
    system x=0 y=0 w=60 h=5 value=pageofpages align=right
    line x=0 y=7 w=190 h=0 linewidth=0.5 color=#336699
  end
  group field=Lerngruppen.Klassen newpage=1
    band kind=groupheader height=6 keep=0
      field x=0 y=0 w=40 h=5 field=Lerngruppen.Klassen italic=1
    end
    band kind=groupfooter height=6 printif=Lerngruppen.ZeigeFehlstunden
      field x=0 y=0 w=40 h=5 field=Lerngruppen.NV_Schnitt format=0.00 border=ltrb fill=#eeeeee padding=0.5
    end
  end
  band kind=detail height=30 keep=0 newpage=1
    subreport name=Schueler x=5 y=10 w=180 h=10 pipeline=LerngruppenSchueler
      band kind=title height=5 repeat=1
        rect x=0 y=0 w=180 h=5 fill=#dddddd border=tb
      end
      band kind=detail height=5
        memo x=0 y=0 w=80 h=5 field=SchuelerLeistungen.Fachbemerkung valign=middle
        check x=90 y=0 w=30 h=5 field=SchuelerLeistungen.Warnung text=Warnung
        line x=85 y=0 w=0 h=5 vertical=1 tobottom=1
        subreport name=TL x=125 y=0 w=50 h=5 pipeline=LeistungenTeilLeistungen
          band kind=detail height=4
            field x=0 y=0 w=50 h=4 field=LeistungenTeilLeistungen.NotenKrz size=8 underline=1 printif=LeistungenTeilLeistungen.Geaendert
          end
        end
      end
      band kind=summary height=4
        system x=0 y=0 w=30 h=4 value=date
      end
    end
  end
  band kind=summary height=5
  end
  band kind=pagefooter height=6
    system x=0 y=0 w=40 h=5 value=time
  end
end
)";

// A parse error fails the test, but the layout is still returned, so later checks report what was
// read.
ReportLayout parsed(const QByteArray& text)
{
    ReportLayout l;
    QString error;
    EXPECT_TRUE(parseLayout(text, &l, &error)) << error.toStdString();
    return l;
}

} // namespace

TEST(ReportLayoutFile, ReadsEveryPartAndWritesItBackUnchanged)
{
    // kFull's report line sets name, paper, orientation, margins and pipeline. The checks pick
    // values from each part of the file.
    const ReportLayout l = parsed(kFull);
    EXPECT_EQ(l.name, QStringLiteral("Alles drin"));
    EXPECT_TRUE(l.page.landscape);
    // Landscape turns A4 so its width is the 297 mm side.
    EXPECT_DOUBLE_EQ(l.page.width(), 297);
    // In margins=10,6.35,10,12.5 the fourth value is the bottom margin.
    EXPECT_DOUBLE_EQ(l.page.marginBottom, 12.5);
    EXPECT_EQ(l.main.pipeline, QStringLiteral("Lerngruppen"));
    ASSERT_EQ(l.main.title.elements.size(), 2);
    EXPECT_EQ(l.main.title.elements[0].text, QStringLiteral("Notenliste \"Deutsch\"\nzweite Zeile\ttab \\ Ende"));
    EXPECT_TRUE(l.main.title.elements[0].font.bold);
    EXPECT_EQ(l.main.title.elements[0].align, HAlign::Center);
    // Element 1 of the page header is the line with color=#336699.
    EXPECT_EQ(l.main.pageHeader.elements[1].color, QStringLiteral("#336699"));
    ASSERT_EQ(l.main.groups.size(), 1);
    EXPECT_TRUE(l.main.groups[0].newPage);
    // keep=0 on the group header turns keeping together off.
    EXPECT_FALSE(l.main.groups[0].header.keep);
    EXPECT_EQ(l.main.groups[0].footer.printIf, QStringLiteral("Lerngruppen.ZeigeFehlstunden"));
    EXPECT_TRUE(l.main.detail.newPage);
    const Element& sub = l.main.detail.elements[0];
    ASSERT_EQ(sub.kind, ElementKind::SubReport);
    // A sub-report describes itself as its name, a colon and its pipeline.
    EXPECT_EQ(sub.description(), QStringLiteral("Schueler: LerngruppenSchueler"));
    EXPECT_TRUE(sub.sub->title.repeat);
    ASSERT_EQ(sub.sub->detail.elements.size(), 4);
    EXPECT_TRUE(sub.sub->detail.elements[0].wrap) << "a memo wraps by default";
    EXPECT_TRUE(sub.sub->detail.elements[2].toBottom);
    // subReports also finds nested sub-reports: Schueler and then TL inside its detail.
    const QList<const Element*> subs = subReports(l.main);
    ASSERT_EQ(subs.size(), 2);
    EXPECT_EQ(subs[1]->description(), QStringLiteral("TL: LeistungenTeilLeistungen"));

    // What we write reads back as the same layout, and writing that again gives the same text.
    const QByteArray written = writeLayout(l);
    const ReportLayout again = parsed(written);
    EXPECT_TRUE(again == l);
    // Writing the read-back layout must give the same bytes, not only an equal layout.
    EXPECT_EQ(writeLayout(again), written);
}

TEST(ReportLayoutFile, RefusesDamagedAndForeignFilesNamingTheLine)
{
    // An open report line; each case appends its bands and the closing ends itself.
    const QByteArray head = "WLQ-Report 1\nreport\n";
    struct Case {
        const char* what;
        QByteArray text;
        const char* error; // part of the message
    };
    // Messages are German and matched by fragment. Lines count from the file's start, so the first
    // line appended to head is Zeile 3. Lengths print with a decimal comma: text y=10 h=5.4
    // reaches 15,40 mm in a 0 mm band, and a sub-report h=10 at y 0 reaches 10,00 mm in a 5 mm
    // band.
    const QList<Case> cases = {
        {"empty file", "", "nicht das Format"},
        {"another program's text form", "object ppReport: TppReport\n  Units = utMillimeters\nend\n", "älteren Reportprogramm"},
        {"another program's form stream", QByteArray("TPF0\x09TppReport\x00\x01", 16), "älteren Reportprogramm"},
        {"newer version", "WLQ-Report 2\nreport\nend\n", "Formatversion „2“"},
        {"no report", "WLQ-Report 1\n# nothing\n", "„report“ fehlt"},
        {"missing end", head + "  band kind=detail height=5\n", "Zeile 3: „end“ für „band“ fehlt"},
        {"unknown element", head + "band kind=detail height=5\nknopf x=1\nend\nend\n", "Zeile 4: unbekanntes Element „knopf“"},
        {"unknown attribute", head + "band kind=detail height=5\ntext x=1 farbe=1\nend\nend\n", "Zeile 4: unbekanntes Attribut „farbe“"},
        {"bad number", head + "band kind=detail height=5\ntext x=1e9\nend\nend\n", "Zeile 4: ungültiger Wert „1e9“ für „Links (mm)“"},
        {"width past a metre", head + "band kind=detail height=5\ntext w=2000\nend\nend\n", "Zeile 4: ungültiger Wert „2000“ für „Breite (mm)“"},
        {"a length finer than a hundredth", head + "band kind=detail height=5.125\nend\nend\n", "Zeile 3: ungültiger Wert „5,125“ für „Höhe (mm)“"},
        {"a group's flag", head + "group field=A.B newpage=ja\nend\nend\n", "Zeile 3: ungültiger Wert „ja“ für „Jede Gruppe auf neuer Seite“"},
        {"negative size", head + "band kind=detail height=-5\nend\nend\n", "Zeile 3: ungültiger Wert"},
        {"bad colour", head + "band kind=detail\nline color=red\nend\nend\n", "Zeile 4: ungültiger Wert „red“"},
        {"doubled attribute", head + "band kind=detail kind=title\nend\nend\n", "Zeile 3: Attribut „kind“ doppelt"},
        {"unclosed quote", head + "band kind=detail\ntext text=\"offen\nend\nend\n", "Zeile 4: Anführungszeichen nicht geschlossen"},
        {"bad escape", head + "band kind=detail\ntext text=\"a\\qb\"\nend\nend\n", "Zeile 4: unbekannte Ersatzdarstellung"},
        {"quote inside bare value", head + "band kind=detail\ntext text=a\"b\nend\nend\n", "Zeile 4: Wert mit Sonderzeichen"},
        {"doubled band", head + "band kind=detail\nend\nband kind=detail\nend\nend\n", "Zeile 5: Band „detail“ doppelt"},
        {"band without kind", head + "band height=4\nend\nend\n", "Zeile 3: „band“ ohne „kind“"},
        {"page header in a sub-report", head + "band kind=detail\nsubreport pipeline=P\nband kind=pageheader\nend\nend\nend\nend\n",
         "Zeile 5: Band „pageheader“ ist hier nicht erlaubt"},
        {"group band outside a group", head + "band kind=groupheader\nend\nend\n", "Zeile 3: Band „groupheader“ ist hier nicht erlaubt"},
        {"detail band inside a group", head + "group field=A.B\nband kind=detail\nend\nend\nend\n", "in einer Gruppe nicht erlaubt"},
        {"group without field", head + "group\nend\nend\n", "Zeile 3: „group“ ohne „field“"},
        {"field without reference", head + "band kind=detail\nfield x=1\nend\nend\n", "Zeile 4: „field“ ohne „field“"},
        {"reference without pipeline", head + "band kind=detail\nfield field=Note\nend\nend\n", "ungültiger Wert „Note“"},
        {"sub-report without pipeline", head + "band kind=detail\nsubreport x=1\nend\nend\nend\n", "„subreport“ ohne „pipeline“"},
        {"sub-report in the page footer", head + "band kind=pagefooter\nsubreport pipeline=P\nend\nend\nend\n", "im Seitenkopf und Seitenfuß"},
        {"text after the end", head + "end\nreport\nend\n", "Zeile 4: Text nach dem Ende"},
        {"margins fill the page", "WLQ-Report 1\nreport margins=100,5,100,5\nend\n", "Zeile 2: die Ränder lassen keinen Platz"},
        {"not UTF-8", head + "band kind=detail\ntext text=\"\xC4rger\"\nend\nend\n", "kein gültiger UTF-8-Text"},
        {"unknown paper", "WLQ-Report 1\nreport paper=A9\nend\n", "ungültiger Wert „A9“ für „Papier“"},
        {"image not Base64", head + "band kind=detail\nimage data=abc!\nend\nend\n", "ungültiger Wert „abc!“ für „Bild“"},
        {"a band shorter than its elements", head + "band kind=detail height=0\ntext y=10 h=5.4\nend\nend\n",
         "Zeile 3: das Band „Detail“ ist 0,00 mm hoch, seine Elemente reichen aber bis 15,40 mm."},
        {"a sub-report's band shorter than its elements",
         head + "band kind=detail height=20\nsubreport pipeline=P h=10\nband kind=title height=2\nline y=3\nend\nend\nend\nend\n",
         "Zeile 5: das Band „Titel“ ist 2,00 mm hoch, seine Elemente reichen aber bis 3,00 mm."},
        {"a sub-report taller than its band", head + "band kind=detail height=5\nsubreport pipeline=P h=10\nend\nend\nend\n",
         "Zeile 3: das Band „Detail“ ist 5,00 mm hoch, seine Elemente reichen aber bis 10,00 mm."},
    };
    // Each parse goes into a layout with a known name, so the check below can see that a refused
    // file changed nothing.
    for (const Case& c : cases) {
        ReportLayout l;
        l.name = QStringLiteral("unverändert");
        QString error;
        EXPECT_FALSE(parseLayout(c.text, &l, &error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.what << ": " << error.toStdString();
        EXPECT_EQ(l.name, QStringLiteral("unverändert")) << c.what << ": a refused file leaves the layout alone";
    }

    // Sub-reports nest eight deep at most.
    QByteArray deep = head + "band kind=detail\n";
    // Nine levels, one more than allowed. The text has no closing lines, so the nesting error must
    // be reported rather than the missing end.
    for (int i = 0; i < 9; ++i)
        deep += "subreport pipeline=P\nband kind=detail\n";
    ReportLayout l;
    QString error;
    EXPECT_FALSE(parseLayout(deep, &l, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("zu tief verschachtelt"))) << error.toStdString();
}

TEST(ReportLayoutFile, AcceptsWindowsLineEndsAByteOrderMarkAndBlankLines)
{
    // A UTF-8 byte order mark, CRLF line ends, an empty line and a line of spaces must all be
    // accepted.
    const QByteArray text = "\xEF\xBB\xBFWLQ-Report 1\r\n\r\nreport name=x\r\n   \r\n  band kind=detail height=7\r\n  end\r\nend\r\n";
    const ReportLayout l = parsed(text);
    EXPECT_EQ(l.name, QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(l.main.detail.height, 7);
}

TEST(ReportLayoutFile, LoadErrorsNameTheFileForTheTeacher)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("report-layout-load"));
    // The name has a space; the error must quote it whole.
    const QString alt = dir + QStringLiteral("/Notenliste 2019.rLG");
    {
        QFile f(alt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("object ppReport: TppReport\nend\n");
    }
    ReportLayout l;
    QString error;
    EXPECT_FALSE(loadLayoutFile(alt, &l, &error));
    // The message starts with the bare file name, without its folder, followed by the reader's
    // reason.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Reportdatei 'Notenliste 2019.rLG' kann nicht gelesen werden: die Datei stammt aus einem älteren Reportprogramm")))
        << error.toStdString();
    // A missing file also names the file and says it cannot be opened.
    EXPECT_FALSE(loadLayoutFile(dir + QStringLiteral("/fehlt.rLG"), &l, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("'fehlt.rLG'")) && error.contains(QStringLiteral("nicht öffnen")))
        << error.toStdString();
}

TEST(ReportLayoutFile, SavingWritesWholeFilesAndKeepsTheOldOneOnFailure)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("report-layout-save"));
    const QString file = dir + QStringLiteral("/liste.rLG");
    ReportLayout l = parsed(kFull);
    QString error;
    // Saving and loading again must give back an equal layout.
    ASSERT_TRUE(saveLayoutFile(l, file, &error)) << error.toStdString();
    ReportLayout back;
    ASSERT_TRUE(loadLayoutFile(file, &back, &error)) << error.toStdString();
    EXPECT_TRUE(back == l);

    // Lengths are kept to a hundredth of a millimetre.
    ReportLayout third = l;
    // 10/3 = 3.333… is stored rounded to 3.33 and reads back as exactly that.
    third.page.marginLeft = 10.0 / 3;
    ASSERT_TRUE(saveLayoutFile(third, file, &error)) << error.toStdString();
    ASSERT_TRUE(loadLayoutFile(file, &back, &error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(back.page.marginLeft, 3.33);
    // Writes the normal file again; its bytes are the state the next part expects to survive.
    ASSERT_TRUE(saveLayoutFile(l, file, &error)) << error.toStdString();

    // A text the reader would refuse (a NUL character) is not saved; the old file stays.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    ReportLayout broken = l;
    // A NUL inside a title text: saving must refuse it and leave the file's bytes as they were.
    broken.main.title.elements[0].text = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    EXPECT_FALSE(saveLayoutFile(broken, file, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Reportdatei 'liste.rLG' kann nicht gespeichert werden")))
        << error.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    // A folder that does not exist: an error, no file.
    EXPECT_FALSE(saveLayoutFile(l, dir + QStringLiteral("/fehlt/x.rLG"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("liste.rLG")});
}

// What a property editor relies on: every attribute round-trips through its text, and a
// refused value changes nothing.
TEST(ReportLayoutModel, AttributesAcceptWhatTheFileCanHoldAndRefuseTheRest)
{
    struct Case {
        ElementKind kind;
        const char* key;
        const char* value;
        bool ok;
    };
    // Lengths take a dot and at most two decimals, so "12,25" and "12.255" are refused, and so are
    // a width of 1001, font size 0.5, "ja" as a flag, doubled or unknown border letters and
    // "justify". A reference needs both parts, so ".B" and "A." fail while "A.B.C" passes. An
    // attribute the kind lacks, like field on Text or size on SubReport, is refused.
    const QList<Case> cases = {
        {ElementKind::Text, "x", "12.25", true},     {ElementKind::Text, "x", "12,25", false},
        {ElementKind::Text, "x", "12.255", false},
        {ElementKind::Text, "w", "1001", false},     {ElementKind::Text, "size", "0.5", false},
        {ElementKind::Text, "size", "7.5", true},    {ElementKind::Text, "bold", "ja", false},
        {ElementKind::Text, "border", "lrtb", true}, {ElementKind::Text, "border", "ll", false},
        {ElementKind::Text, "border", "x", false},   {ElementKind::Text, "align", "justify", false},
        {ElementKind::Text, "fill", "", true},       {ElementKind::Text, "color", "#12AB9f", true},
        {ElementKind::Text, "field", "A.B", false},  {ElementKind::Field, "field", "A.B.C", true},
        {ElementKind::Field, "field", ".B", false},  {ElementKind::Field, "printif", "A.", false},
        {ElementKind::Line, "text", "x", false},     {ElementKind::Line, "vertical", "1", true},
        {ElementKind::System, "value", "pageofpages", true}, {ElementKind::System, "value", "seite", false},
        {ElementKind::SubReport, "pipeline", "A.B", false},  {ElementKind::SubReport, "size", "10", false},
        {ElementKind::Rect, "linewidth", "11", false}, {ElementKind::Rect, "fill", "#ffffff", true},
    };
    for (const Case& c : cases) {
        Element e = makeElement(c.kind);
        const Element before = e;
        const QString error = setAttribute(e, QString::fromUtf8(c.key), QString::fromUtf8(c.value));
        // The error text is empty exactly when the value is accepted.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.key << "=" << c.value << ": " << error.toStdString();
        if (c.ok)
            EXPECT_EQ(attribute(e, QString::fromUtf8(c.key)).toLower(), QString::fromUtf8(c.value).toLower()) << c.key;
        else
            EXPECT_TRUE(e == before) << c.key << "=" << c.value;
    }
    // Every attribute of every kind reads back what it was set from.
    for (ElementKind k : {ElementKind::Text, ElementKind::Field, ElementKind::Memo, ElementKind::CheckBox,
                          ElementKind::Line, ElementKind::Rect, ElementKind::Image, ElementKind::System,
                          ElementKind::SubReport}) {
        // A fresh element of each kind holds its defaults. Each default is read out and set again
        // on a copy.
        const Element e = makeElement(k);
        for (const QString& key : attributeNames(k)) {
            Element copy = e;
            const QString value = attribute(e, key);
            // Only these keys are skipped, and only while empty. Every other attribute's default,
            // empty or not, must be accepted as it reads.
            if (value.isEmpty() && (key == QLatin1String("field") || key == QLatin1String("printif")
                                    || key == QLatin1String("pipeline") || key == QLatin1String("data")
                                    || key == QLatin1String("name") || key == QLatin1String("text")
                                    || key == QLatin1String("format") || key == QLatin1String("border")
                                    || key == QLatin1String("fill")))
                continue;
            // Setting the value just read must succeed and change nothing.
            EXPECT_EQ(setAttribute(copy, key, value), QString()) << kindName(k).toStdString() << "." << key.toStdString();
            EXPECT_TRUE(copy == e) << kindName(k).toStdString() << "." << key.toStdString();
        }
    }
}
