// The report designer's document: every change one step that undo and redo take back and
// forth, refused changes that leave the layout alone, moves kept inside the bands, alignment,
// drawing order, bands, groups and sub-reports on detail pipelines, saving; and both
// templates re-created through the designer's changes alone print the same text as the
// templates themselves (pdftotext).
#include "core/report/designdokument.h"

#include "core/report/druckauswahl.h"
#include "core/report/druckdaten.h"
#include "core/report/engine.h"
#include "core/report/layoutfile.h"
#include "core/report/vorlagen.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/listenzeile.h"
#include "support/png.h"
#include "support/process.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;
using namespace wlq::report;

namespace {

// Place of the main section's detail band; -1 marks a band that is not a group band, while group
// bands below carry their group's index.
const BandOrt kDetail{BandKind::Detail, -1};

// Pipelines as the learning-group forms offer them.
QList<PipelineInfo> formPipelines()
{
    // Sets up the learning-group data in Leistungsdaten mode only to hand their pipelines to the
    // document, which checks fields and sub-report pipelines against them.
    DruckDaten d;
    d.PipeLineSetup(dmLeistungsdaten);
    return pipelineInfos(d.pipelines());
}

ReportLayout vorlage(const QString& name)
{
    ReportLayout l;
    QString error;
    // A parse failure is recorded as a test failure with the reader's message, and the default
    // layout is returned.
    EXPECT_TRUE(parseLayout(ReportVorlage(name), &l, &error)) << error.toStdString();
    return l;
}

// A layout with a detail band of 20 mm holding a field and a text.
ReportLayout klein()
{
    ReportLayout l;
    l.main.pipeline = QStringLiteral("Lerngruppen");
    // The 20 mm height and the boxes at y 2..7 and 10..15 are what the clamping, alignment and
    // band-height cases below count against.
    l.main.detail.height = 20;
    Element f = makeElement(ElementKind::Field);
    f.field = QStringLiteral("Lerngruppen.FachKrz");
    f.x = 10;
    f.y = 2;
    f.w = 40;
    f.h = 5;
    Element t = makeElement(ElementKind::Text);
    t.text = QStringLiteral("Fach:");
    t.x = 60;
    t.y = 10;
    t.w = 20;
    t.h = 5;
    l.main.detail.elements = {f, t};
    return l;
}

} // namespace

TEST(DesignDokumentTest, EveryChangeIsOneStepThatUndoAndRedoTakeBackAndForth)
{
    DesignDokument doc(klein(), QStringLiteral("x.rLG"), formPipelines());
    const ReportLayout start = doc.layout();
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(doc.canUndo());

    // states[i] is the layout after i steps; undoing from the last must pass through every earlier
    // entry, and redoing through every later one.
    QList<ReportLayout> states{start};
    // Moves both by (5, 2.5): the field goes from (10, 2) to (15, 4.5), as checked below.
    ASSERT_EQ(doc.moveElements({}, {{kDetail, 0}, {kDetail, 1}}, 5, 2.5), QString());
    states << doc.layout();
    ASSERT_EQ(doc.setAttribute({}, {{kDetail, 0}}, QStringLiteral("font"), QStringLiteral("DejaVu Serif")), QString());
    states << doc.layout();
    ASSERT_EQ(doc.setGeometry({}, {kDetail, 1}, QRectF(0, 0, 12.346, 3)), QString());
    states << doc.layout();
    ASSERT_EQ(doc.addBand({}, BandKind::Summary), QString());
    states << doc.layout();
    // A change that changes nothing is no step.
    ASSERT_EQ(doc.setAttribute({}, {{kDetail, 0}}, QStringLiteral("font"), QStringLiteral("DejaVu Serif")), QString());

    EXPECT_EQ(doc.layout().main.detail.elements[0].x, 15);
    EXPECT_EQ(doc.layout().main.detail.elements[0].y, 4.5);
    EXPECT_EQ(doc.layout().main.detail.elements[1].w, 12.35) << "hundredths of a millimetre, as the file keeps them";
    EXPECT_EQ(doc.undoText(), QStringLiteral("Band hinzufügen"));
    EXPECT_TRUE(doc.isModified());
    // Starts at size - 2 because the current layout is the last entry; four undos reach states[0],
    // the file's layout.
    for (int i = int(states.size()) - 2; i >= 0; --i) {
        ASSERT_TRUE(doc.canUndo());
        doc.undo();
        EXPECT_EQ(doc.layout(), states[i]) << "after undoing down to state " << i;
    }
    EXPECT_FALSE(doc.canUndo());
    EXPECT_FALSE(doc.isModified()) << "undone to the file's layout";
    for (int i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(doc.canRedo());
        doc.redo();
        EXPECT_EQ(doc.layout(), states[i]) << "after redoing up to state " << i;
    }
    EXPECT_FALSE(doc.canRedo());
    // A new change after an undo drops what could have been redone.
    doc.undo();
    // After one undo the summary band is gone and one step could be redone; removing the text
    // discards that step and leaves only the field.
    ASSERT_EQ(doc.removeElements({}, {{kDetail, 1}}), QString());
    EXPECT_FALSE(doc.canRedo());
    EXPECT_EQ(doc.layout().main.detail.elements.size(), 1);
}

TEST(DesignDokumentTest, RefusedChangesLeaveTheLayoutAndTheStepsAlone)
{
    ReportLayout l = klein();
    Element sub = makeElement(ElementKind::SubReport);
    sub.sub->pipeline = QStringLiteral("LerngruppenSchueler");
    l.main.detail.elements << sub;
    l.main.title.height = 5;
    // The sub-report at detail index 2 and the 5 mm title band give the cases a sub-report to
    // change and a band that is already there.
    DesignDokument doc(l, {}, formPipelines());
    Element ohneFeld = makeElement(ElementKind::Memo);
    struct Case {
        const char* what;
        std::function<QString()> change;
        const char* message;
    };
    const QList<Case> cases = {
        {"a field element without its field",
         [&] { return doc.setAttribute({}, {{kDetail, 0}}, QStringLiteral("field"), QString()); },
         "Ein Datenfeld braucht ein Feld einer Datenpipeline."},
        {"a field the pipelines do not have",
         [&] { return doc.setAttribute({}, {{kDetail, 0}}, QStringLiteral("field"), QStringLiteral("Lerngruppen.Gibtsnicht")); },
         "Das Feld „Lerngruppen.Gibtsnicht“ gibt es in keiner Datenpipeline."},
        {"one of several refuses: none changes",
         [&] { return doc.setAttribute({}, {{kDetail, 1}, {kDetail, 0}}, QStringLiteral("text"), QStringLiteral("x")); },
         "Unbekanntes Attribut „text“."},
        {"a number the file cannot hold",
         [&] { return doc.setAttribute({}, {{kDetail, 0}}, QStringLiteral("size"), QStringLiteral("0")); },
         "Ungültiger Wert „0“ für „Schriftgröße (pt)“."},
        {"a memo added without a field", [&] { return doc.addElement({}, kDetail, ohneFeld); },
         "Ein Memofeld braucht ein Feld einer Datenpipeline."},
        {"a sub-report on a pipeline that does not follow the section's",
         [&] { return doc.addSubReport({}, kDetail, QStringLiteral("Lerngruppen"), 0, 0); },
         "Ein Unterbericht braucht eine Datenpipeline, die der Pipeline „Lerngruppen“ folgt."},
        {"a sub-report's pipeline changed to one that does not follow",
         [&] { return doc.setAttribute({}, {{kDetail, 2}}, QStringLiteral("pipeline"), QStringLiteral("Lerngruppen")); },
         "Ein Unterbericht braucht eine Datenpipeline, die der Pipeline „Lerngruppen“ folgt."},
        {"a sub-report in the page header",
         [&] { return doc.addSubReport({}, {BandKind::PageHeader, -1}, QStringLiteral("LerngruppenSchueler"), 0, 0); },
         "Ein Unterbericht ist im Seitenkopf und im Seitenfuß nicht erlaubt."},
        {"a page header inside a sub-report",
         [&] { return doc.addBand({{kDetail, 2}}, BandKind::PageHeader); },
         "Seitenkopf und Seitenfuß gibt es nur im Bericht selbst, nicht in einem Unterbericht."},
        {"margins that fill the page",
         [&] { return doc.setReportAttribute(QStringLiteral("margins"), QStringLiteral("100,5,100,5")); },
         "Die Ränder lassen keinen Platz auf der Seite."},
        {"the detail band removed", [&] { return doc.removeBand({}, kDetail); },
         "Das Detailband lässt sich nicht entfernen."},
        {"a band that is there already", [&] { return doc.addBand({}, BandKind::Title); },
         "Das Band „Titel“ ist schon vorhanden."},
        {"a group on a field the pipelines do not have",
         [&] { return doc.addGroup({}, QStringLiteral("Nirgends.Feld")); },
         "Das Feld „Nirgends.Feld“ gibt es in keiner Datenpipeline."},
        {"an element that is gone", [&] { return doc.moveElements({}, {{kDetail, 7}}, 1, 1); },
         "Das Element ist nicht mehr vorhanden."},
        {"aligning one element", [&] { return doc.align({}, {{kDetail, 0}}, Ausrichtung::Links); },
         "Zum Ausrichten mindestens zwei Elemente markieren."},
    };
    // Each refused change must return its message and leave both the layout and the undo
    // availability as they were before the call.
    for (const Case& c : cases) {
        const ReportLayout before = doc.layout();
        const int steps = doc.canUndo() ? 1 : 0;
        EXPECT_EQ(c.change(), QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(doc.layout(), before) << c.what;
        EXPECT_EQ(doc.canUndo() ? 1 : 0, steps) << c.what;
    }
    // The sub-report's own section: its pipeline's details are offered there.
    EXPECT_EQ(doc.addSubReport({{kDetail, 2}}, kDetail, QStringLiteral("LeistungenTeilLeistungen"), 120, 0), QString());
    // Three sections: the main one, the first sub-report and the one just added inside it, titled
    // with its name and pipeline.
    EXPECT_EQ(sectionList(doc.layout()).size(), 3);
    EXPECT_EQ(sectionList(doc.layout())[2].titel, QStringLiteral("Unterbericht1: LeistungenTeilLeistungen"));
}

TEST(DesignDokumentTest, MovesStayInsideTheBandsAndAlignmentFollowsTheFirstElement)
{
    // Body width 197.3 mm; the field at x 10..50, y 2..7, the text at x 60..80, y 10..15 in 20 mm.
    struct Move {
        double dx, dy;
        QPointF applied;
    };
    // Both elements move together, so the shift is held to the tighter limit of the two. Left and
    // top stop at the field (x 10, y 2), right and bottom at the text (197.3 - 80 = 117.3, 20 - 15
    // = 5), and shifts are rounded to hundredths.
    const QList<Move> moves = {
        {-50, 0, {-10, 0}},        // the field stops at the left edge
        {0, -5, {0, -2}},          // and at the top
        {500, 0, {117.3, 0}},      // the text stops at the right edge
        {0, 30, {0, 5}},           // and at the band's bottom
        {1.234, 0.006, {1.23, 0.01}},
    };
    for (const Move& m : moves) {
        DesignDokument doc(klein(), {}, {});
        QPointF applied;
        ASSERT_EQ(doc.moveElements({}, {{kDetail, 0}, {kDetail, 1}}, m.dx, m.dy, &applied), QString());
        EXPECT_EQ(applied, m.applied) << m.dx << "," << m.dy;
        // moveLimit gives the same clamped shift from the layout alone, with no document.
        EXPECT_EQ(moveLimit(klein(), {}, {{kDetail, 0}, {kDetail, 1}}, m.dx, m.dy), m.applied);
    }

    struct Align {
        Ausrichtung how;
        QRectF second; // the text afterwards
    };
    // The field (10, 2, 40 × 5) is the reference. Rechts puts the text's right edge at 50 (x 30)
    // and HorizontalMitte centres it on 30 (x 20). Since both are 5 mm tall, Oben, Unten and
    // VertikalMitte all give y 2, and GleicheHoehe changes nothing.
    const QList<Align> aligns = {
        {Ausrichtung::Links, {10, 10, 20, 5}},          {Ausrichtung::Rechts, {30, 10, 20, 5}},
        {Ausrichtung::Oben, {60, 2, 20, 5}},            {Ausrichtung::Unten, {60, 2, 20, 5}},
        {Ausrichtung::HorizontalMitte, {20, 10, 20, 5}}, {Ausrichtung::VertikalMitte, {60, 2, 20, 5}},
        {Ausrichtung::GleicheBreite, {60, 10, 40, 5}},   {Ausrichtung::GleicheHoehe, {60, 10, 20, 5}},
    };
    for (const Align& a : aligns) {
        DesignDokument doc(klein(), {}, {});
        ASSERT_EQ(doc.align({}, {{kDetail, 0}, {kDetail, 1}}, a.how), QString());
        const Element& t = doc.layout().main.detail.elements[1];
        EXPECT_EQ(QRectF(t.x, t.y, t.w, t.h), a.second) << int(a.how);
        EXPECT_EQ(doc.layout().main.detail.elements[0], klein().main.detail.elements[0]) << "the first stays";
    }

    // Drawing order: the marked ones to the end (drawn last) or the start, in their order.
    ReportLayout l = klein();
    // Three elements: field, text, rect. Bringing the first two forward keeps their order after
    // the rect, and after receives their new places 1 and 2.
    l.main.detail.elements << makeElement(ElementKind::Rect);
    DesignDokument doc(l, {}, {});
    QList<ElementOrt> after;
    ASSERT_EQ(doc.toFront({}, {{kDetail, 0}, {kDetail, 1}}, true, &after), QString());
    EXPECT_EQ(doc.layout().main.detail.elements[0].kind, ElementKind::Rect);
    EXPECT_EQ(doc.layout().main.detail.elements[1].kind, ElementKind::Field);
    EXPECT_EQ(after, (QList<ElementOrt>{{kDetail, 1}, {kDetail, 2}}));
    // Index 0 is now the rect, so sending it back leaves the order rect, field, text.
    ASSERT_EQ(doc.toFront({}, {{kDetail, 0}}, false, &after), QString());
    EXPECT_EQ(doc.layout().main.detail.elements[0].kind, ElementKind::Rect) << "already at the back";
}

// No band is made shorter than its lowest element (it would cut it off on every page): a
// smaller height is raised to that element with a note; a taller one is taken as it is.
TEST(DesignDokumentTest, ABandIsNeverShorterThanItsElements)
{
    struct Fall {
        const char* hoehe;
        double danach;
        const char* hinweis;
    } faelle[] = {
        {"5", 15, "Die Höhe (mm) des Bandes „Detail“ ist auf 15,00 mm gesetzt: so tief reicht sein unterstes Element."},
        {"0", 15, "Die Höhe (mm) des Bandes „Detail“ ist auf 15,00 mm gesetzt: so tief reicht sein unterstes Element."},
        {"14.99", 15, "Die Höhe (mm) des Bandes „Detail“ ist auf 15,00 mm gesetzt: so tief reicht sein unterstes Element."},
        {"15", 15, ""},
        {"30.5", 30.5, ""},
    };
    // The lowest element is the text, reaching 10 + 5 = 15 mm, which is why 5, 0 and 14.99 all
    // become 15. hinweis starts as "alt", so an empty result shows the note is cleared when the
    // height is taken as it is.
    for (const Fall& f : faelle) {
        DesignDokument doc(klein(), {}, formPipelines());
        QString hinweis = QStringLiteral("alt");
        ASSERT_EQ(doc.setBandAttribute({}, kDetail, QStringLiteral("height"), QString::fromUtf8(f.hoehe), &hinweis),
                  QString());
        EXPECT_EQ(doc.layout().main.detail.height, f.danach) << f.hoehe;
        EXPECT_EQ(hinweis, QString::fromUtf8(f.hinweis)) << f.hoehe;
    }
    // The same in a sub-report's band and in a group footer.
    ReportLayout l = klein();
    Element sub = makeElement(ElementKind::SubReport);
    sub.sub->pipeline = QStringLiteral("LerngruppenSchueler");
    sub.x = 0;
    sub.y = 0;
    sub.w = 100;
    Element name = makeElement(ElementKind::Field);
    name.field = QStringLiteral("LerngruppenSchueler.NachVorName");
    name.y = 1;
    name.h = 4;
    // The sub-report's own detail band is 6 mm with a field reaching 1 + 4 = 5 mm, so typing 2
    // gives 5.
    sub.sub->detail.height = 6;
    sub.sub->detail.elements = {name};
    l.main.detail.elements << sub;
    DesignDokument doc(l, {}, formPipelines());
    QString hinweis;
    ASSERT_EQ(doc.setBandAttribute({{kDetail, 2}}, kDetail, QStringLiteral("height"), QStringLiteral("2"), &hinweis),
              QString());
    EXPECT_EQ(doc.layout().main.detail.elements[2].sub->detail.height, 5);
    EXPECT_EQ(hinweis,
              QStringLiteral("Die Höhe (mm) des Bandes „Detail“ ist auf 5,00 mm gesetzt: so tief reicht sein unterstes Element."));
    ASSERT_EQ(doc.addGroup({}, QStringLiteral("Lerngruppen.Klassen")), QString());
    // The footer is raised to 8 mm first so the text at y 2 can be added; the later result of 7 is
    // that y plus the text's height from makeElement.
    ASSERT_EQ(doc.setBandAttribute({}, {BandKind::GroupFooter, 0}, QStringLiteral("height"), QStringLiteral("8")), QString());
    Element t = makeElement(ElementKind::Text);
    t.y = 2;
    ASSERT_EQ(doc.addElement({}, {BandKind::GroupFooter, 0}, t), QString());
    ASSERT_EQ(doc.setBandAttribute({}, {BandKind::GroupFooter, 0}, QStringLiteral("height"), QStringLiteral("1"), &hinweis),
              QString());
    EXPECT_EQ(doc.layout().main.groups[0].footer.height, 7);
    EXPECT_TRUE(hinweis.contains(QStringLiteral("„Gruppenfuß: Lerngruppen.Klassen“ ist auf 7,00 mm"))) << hinweis.toStdString();
}

// Elements stay inside their band and the width of their section when they are resized,
// given a size or a place, or made as wide as another; the page body keeps room for them.
TEST(DesignDokumentTest, ElementsStayInsideTheirBandAndSection)
{
    // Body width 197.3 mm; the field at x 10..50, y 2..7, the text at x 60..80, y 10..15 in 20 mm.
    struct Fall {
        const char* was;
        std::function<QString(DesignDokument&)> aenderung;
        QRectF text; // the text afterwards
    };
    // Each case overshoots the 197.3 mm body or the 20 mm band. A width shrinks to 197.3 - 60 =
    // 137.3, an x moves back to 197.3 - 20 = 177.3, a height shrinks to 20 - 10 = 10, and a y
    // moves back to 20 - 5 = 15.
    const QList<Fall> faelle = {
        {"a typed width of 1000 mm",
         [](DesignDokument& d) { return d.setAttribute({}, {{kDetail, 1}}, QStringLiteral("w"), QStringLiteral("1000")); },
         {60, 10, 137.3, 5}},
        {"a place past the right edge",
         [](DesignDokument& d) { return d.setAttribute({}, {{kDetail, 1}}, QStringLiteral("x"), QStringLiteral("190")); },
         {177.3, 10, 20, 5}},
        {"a height past the band's bottom",
         [](DesignDokument& d) { return d.setAttribute({}, {{kDetail, 1}}, QStringLiteral("h"), QStringLiteral("50")); },
         {60, 10, 20, 10}},
        {"a place below the band's bottom",
         [](DesignDokument& d) { return d.setAttribute({}, {{kDetail, 1}}, QStringLiteral("y"), QStringLiteral("19")); },
         {60, 15, 20, 5}},
        {"resized by 500 mm each way",
         [](DesignDokument& d) { return d.resizeElements({}, {{kDetail, 1}}, 500, 500); },
         {60, 10, 137.3, 10}},
        {"a new box larger than the band",
         [](DesignDokument& d) { return d.setGeometry({}, {kDetail, 1}, QRectF(5, 5, 500, 500)); },
         {5, 5, 192.3, 15}},
        {"as wide as a wide first element",
         [](DesignDokument& d) {
             // The field at x 10 with 180 mm reaches 190, inside the body; the text made as wide
             // would reach 240, so it is cut to 137.3.
             if (QString e = d.setAttribute({}, {{kDetail, 0}}, QStringLiteral("w"), QStringLiteral("180")); !e.isEmpty())
                 return e;
             return d.align({}, {{kDetail, 0}, {kDetail, 1}}, Ausrichtung::GleicheBreite);
         },
         {60, 10, 137.3, 5}},
        {"aligned right to a wide first element",
         [](DesignDokument& d) {
             if (QString e = d.setAttribute({}, {{kDetail, 0}}, QStringLiteral("w"), QStringLiteral("180")); !e.isEmpty())
                 return e;
             // The text comes first here and is the reference, so the 180 mm field would need x =
             // 80 - 180 = -100 to line up; the text keeps its box.
             return d.align({}, {{kDetail, 1}, {kDetail, 0}}, Ausrichtung::Rechts);
         },
         {60, 10, 20, 5}},
    };
    for (const Fall& f : faelle) {
        DesignDokument doc(klein(), {}, formPipelines());
        ASSERT_EQ(f.aenderung(doc), QString()) << f.was;
        const Element& t = doc.layout().main.detail.elements[1];
        EXPECT_EQ(QRectF(t.x, t.y, t.w, t.h), f.text) << f.was;
        // Whatever the case, no detail element may end past the body width or the band height;
        // 1e-9 absorbs floating-point rounding.
        for (const Element& e : doc.layout().main.detail.elements) {
            EXPECT_LE(e.x + e.w, 197.3 + 1e-9) << f.was;
            EXPECT_LE(e.y + e.h, 20 + 1e-9) << f.was;
        }
    }

    // Inside a sub-report: its width is the limit, and it stays as wide as its elements.
    ReportLayout l = klein();
    Element sub = makeElement(ElementKind::SubReport);
    sub.sub->pipeline = QStringLiteral("LerngruppenSchueler");
    sub.y = 0;
    sub.w = 100;
    sub.h = 10;
    Element name = makeElement(ElementKind::Field);
    name.field = QStringLiteral("LerngruppenSchueler.NachVorName");
    name.x = 10;
    name.w = 50;
    sub.sub->detail.elements = {name};
    l.main.detail.elements << sub;
    DesignDokument doc(l, {}, formPipelines());
    // The path addresses the sub-report at detail index 2; its 100 mm width minus the field's x 10
    // caps the field at 90.
    const SectionPfad innen{{kDetail, 2}};
    ASSERT_EQ(doc.setAttribute(innen, {{kDetail, 0}}, QStringLiteral("w"), QStringLiteral("1000")), QString());
    EXPECT_EQ(doc.layout().main.detail.elements[2].sub->detail.elements[0].w, 90);
    // The call succeeds and the sub-report keeps 100 mm, because its field reaches 10 + 90 = 100.
    ASSERT_EQ(doc.setAttribute({}, {{kDetail, 2}}, QStringLiteral("w"), QStringLiteral("30")), QString());
    EXPECT_EQ(doc.layout().main.detail.elements[2].w, 100) << "its elements reach to 100 mm";

    // Margins that leave the body narrower than the elements reach are refused.
    DesignDokument rand(klein(), {}, formPipelines());
    // With 80 mm on each side the message gives 50 mm of body, while the text reaches x 80; the
    // layout stays unchanged, and 10 mm margins then pass.
    EXPECT_EQ(rand.setReportAttribute(QStringLiteral("margins"), QStringLiteral("80,5,80,5")),
              QStringLiteral("Die Seite ließe nur 50,00 mm Breite zwischen den Rändern, die Elemente des Berichts reichen "
                             "aber bis 80,00 mm."));
    EXPECT_EQ(rand.layout(), klein());
    EXPECT_EQ(rand.setReportAttribute(QStringLiteral("margins"), QStringLiteral("10,5,10,5")), QString());
}

// Refused values are named as the property editor names them, lengths with a decimal comma.
TEST(DesignDokumentTest, RefusedValuesNameThePropertyAsTheTeacherSeesIt)
{
    DesignDokument doc(klein(), {}, formPipelines());
    // The typed value is echoed in the message with a decimal comma: "1000.5" comes back as
    // "1000,5", while "-5" and "2000" appear unchanged.
    struct Fall {
        std::function<QString()> aenderung;
        const char* meldung;
    } faelle[] = {
        {[&] { return doc.setAttribute({}, {{kDetail, 1}}, QStringLiteral("color"), QStringLiteral("rot")); },
         "Ungültiger Wert „rot“ für „Farbe“."},
        {[&] { return doc.setAttribute({}, {{kDetail, 1}}, QStringLiteral("fill"), QStringLiteral("#12")); },
         "Ungültiger Wert „#12“ für „Hintergrund“."},
        {[&] { return doc.setAttribute({}, {{kDetail, 1}}, QStringLiteral("w"), QStringLiteral("2000")); },
         "Ungültiger Wert „2000“ für „Breite (mm)“."},
        {[&] { return doc.setAttribute({}, {{kDetail, 1}}, QStringLiteral("padding"), QStringLiteral("1000.5")); },
         "Ungültiger Wert „1000,5“ für „Innenabstand (mm)“."},
        {[&] { return doc.setBandAttribute({}, kDetail, QStringLiteral("height"), QStringLiteral("-5")); },
         "Ungültiger Wert „-5“ für „Höhe (mm)“."},
        {[&] { return doc.setReportAttribute(QStringLiteral("paper"), QStringLiteral("A9")); },
         "Ungültiger Wert „A9“ für „Papier“."},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(f.aenderung(), QString::fromUtf8(f.meldung));
    // None of the six refusals may have touched the layout.
    EXPECT_EQ(doc.layout(), klein());
}

// A sub-report on the pipeline its band runs over (or a master of it) would print every
// record inside every record: refused before printing; detail pipelines and pipelines the
// data do not know pass.
TEST(DesignDokumentTest, ASubReportOnItsOwnBandsPipelineIsRefused)
{
    // Builds klein() with a sub-report named Unterbericht1 in the detail band and, when innen is
    // given, a nested Unterbericht2 inside it, so the check is tried one and two levels deep.
    const auto mitUnterbericht = [](const char* pipeline, const char* innen = nullptr) {
        ReportLayout l = klein();
        Element sub = makeElement(ElementKind::SubReport);
        sub.name = QStringLiteral("Unterbericht1");
        sub.sub->pipeline = QString::fromUtf8(pipeline);
        if (innen) {
            Element tief = makeElement(ElementKind::SubReport);
            tief.name = QStringLiteral("Unterbericht2");
            tief.sub->pipeline = QString::fromUtf8(innen);
            sub.sub->detail.elements << tief;
        }
        l.main.detail.elements << sub;
        return l;
    };
    struct Fall {
        ReportLayout layout;
        const char* fehler;
    } faelle[] = {
        {mitUnterbericht("LerngruppenSchueler"), ""},
        {mitUnterbericht("Gibtsnicht"), ""},
        {mitUnterbericht("LerngruppenSchueler", "SchuelerLeistungen"), ""},
        {mitUnterbericht("Lerngruppen"),
         "Der Unterbericht „Unterbericht1: Lerngruppen“ im Band „Detail“ läuft auf der Pipeline „Lerngruppen“, über "
         "die sein Band schon läuft. Ein Unterbericht braucht eine Datenpipeline, die der Pipeline „Lerngruppen“ folgt."},
        {mitUnterbericht("lerngruppen"), "Der Unterbericht „Unterbericht1: lerngruppen“"},
        {mitUnterbericht("LerngruppenSchueler", "Lerngruppen"),
         "Der Unterbericht „Unterbericht2: Lerngruppen“ im Band „Detail“ läuft auf der Pipeline „Lerngruppen“"},
        {mitUnterbericht("LerngruppenSchueler", "LerngruppenSchueler"),
         "Der Unterbericht „Unterbericht2: LerngruppenSchueler“"},
    };
    // An empty expectation means no error. Otherwise only the start of the message is compared,
    // which names the offending sub-report as "name: pipeline". "lerngruppen" in lower case is
    // caught as well, and an unknown pipeline passes.
    for (const Fall& f : faelle) {
        const QString fehler = subReportPipelineError(f.layout, formPipelines());
        if (*f.fehler == 0) {
            EXPECT_EQ(fehler, QString());
        } else {
            EXPECT_TRUE(fehler.startsWith(QString::fromUtf8(f.fehler))) << fehler.toStdString();
        }
    }
}

TEST(DesignDokumentTest, BandsGroupsAndTheSectionsADesignerShows)
{
    DesignDokument doc(klein(), {}, formPipelines());
    ASSERT_EQ(doc.addBand({}, BandKind::PageFooter), QString());
    ASSERT_EQ(doc.addGroup({}, QStringLiteral("Lerngruppen.Klassen")), QString());
    ASSERT_EQ(doc.setGroupAttribute({}, 0, QStringLiteral("newpage"), QStringLiteral("1")), QString());
    ASSERT_EQ(doc.setBandAttribute({}, {BandKind::GroupFooter, 0}, QStringLiteral("height"), QStringLiteral("4.5")), QString());
    const Section& s = doc.layout().main;
    QStringList titles;
    // For the main section only bands in use are listed, in print order: the new group's header
    // and footer around the detail band, then the page footer; title, page header and summary are
    // absent.
    for (const BandOrt& b : shownBands(s, true))
        titles << bandTitel(s, b);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Gruppenkopf: Lerngruppen.Klassen"), QStringLiteral("Detail"),
                                   QStringLiteral("Gruppenfuß: Lerngruppen.Klassen"), QStringLiteral("Seitenfuß")}));
    EXPECT_TRUE(s.groups[0].newPage);
    // A band removed loses its elements and height and is no longer shown; so is a group.
    Element t = makeElement(ElementKind::Text);
    ASSERT_EQ(doc.addElement({}, {BandKind::PageFooter, -1}, t), QString());
    ASSERT_EQ(doc.removeBand({}, {BandKind::PageFooter, -1}), QString());
    ASSERT_EQ(doc.removeGroup({}, 0), QString());
    EXPECT_EQ(shownBands(doc.layout().main, true), (QList<BandOrt>{kDetail}));
    // The pipelines that follow one, directly or through others.
    EXPECT_EQ(detailPipelines(doc.pipelines(), QStringLiteral("Lerngruppen")),
              (QStringList{QStringLiteral("LerngruppenSchueler"), QStringLiteral("SchuelerLeistungen"),
                           QStringLiteral("LeistungenTeilLeistungen")}));
    EXPECT_EQ(detailPipelines(doc.pipelines(), QStringLiteral("LeistungenTeilLeistungen")), QStringList());
}

TEST(DesignDokumentTest, SavingWritesAWholeFileOrLeavesTheOldOne)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("designdokument-save"));
    const QString file = dir + QStringLiteral("/Liste.rLG");
    DesignDokument doc(klein(), {}, formPipelines());
    // The quotes in the text check that a value with quote characters is written and read back
    // unchanged.
    ASSERT_EQ(doc.setAttribute({}, {{kDetail, 1}}, QStringLiteral("text"), QStringLiteral("Fach \"neu\"")), QString());
    ASSERT_EQ(doc.save(file), QString());
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.fileName(), file);
    ReportLayout back;
    QString error;
    ASSERT_TRUE(loadLayoutFile(file, &back, &error)) << error.toStdString();
    EXPECT_EQ(back, doc.layout());

    // A folder that is not there: the error, the document still changed and still that file's.
    ASSERT_EQ(doc.moveElements({}, {{kDetail, 1}}, 1, 0), QString());
    // The target's parent folder was never created, so the write fails; the folder listing shows
    // that no second or partial file was left next to Liste.rLG.
    const QString fehler = doc.save(dir + QStringLiteral("/fehlt/Liste.rLG"));
    EXPECT_TRUE(fehler.startsWith(QStringLiteral("Reportdatei 'Liste.rLG' kann nicht gespeichert werden: "))) << fehler.toStdString();
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.fileName(), file);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("Liste.rLG")}) << "no half-written file left";
}

namespace {

// Builds a section of `src` into the document with the designer's changes alone.
void nachbauen(DesignDokument& doc, const SectionPfad& pfad, const Section& src)
{
    // Sets each band attribute that differs from the document's band, then adds the elements in
    // source order. A new element's index is the band's size before adding; it gets the source box
    // and then every differing attribute, and a sub-report is rebuilt recursively under the path
    // extended by its place.
    const auto band = [&](const BandOrt& ort, const Band& b) {
        for (const QString& k : bandAttributeNames())
            if (k != QLatin1String("kind") && attribute(b, k) != attribute(*findBand(*findSection(doc.layout(), pfad), ort), k)) {
                ASSERT_EQ(doc.setBandAttribute(pfad, ort, k, attribute(b, k)), QString()) << k.toStdString();
            }
        for (const Element& e : b.elements) {
            const int index = int(findBand(*findSection(doc.layout(), pfad), ort)->elements.size());
            if (e.kind == ElementKind::SubReport) {
                // A sub-report is made from its pipeline and position only; its size and inner
                // section come from the steps that follow.
                ASSERT_EQ(doc.addSubReport(pfad, ort, e.sub->pipeline, e.x, e.y), QString());
            } else {
                // Only the kind and the field are carried over, since a field or memo element is
                // refused without its field; everything else is set attribute by attribute.
                Element neu = makeElement(e.kind);
                neu.field = e.field;
                ASSERT_EQ(doc.addElement(pfad, ort, neu), QString());
            }
            ASSERT_EQ(doc.setGeometry(pfad, {ort, index}, QRectF(e.x, e.y, e.w, e.h)), QString());
            const Element& made = findBand(*findSection(doc.layout(), pfad), ort)->elements[index];
            for (const QString& k : attributeNames(e.kind))
                if (attribute(e, k) != attribute(made, k)) {
                    ASSERT_EQ(doc.setAttribute(pfad, {{ort, index}}, k, attribute(e, k)), QString()) << k.toStdString();
                }
            if (e.kind == ElementKind::SubReport)
                nachbauen(doc, pfad + SectionPfad{{ort, index}}, *e.sub);
        }
    };
    const bool top = pfad.isEmpty();
    for (const auto& [kind, b] : {std::pair{BandKind::Title, &src.title}, std::pair{BandKind::PageHeader, &src.pageHeader},
                                  std::pair{BandKind::Summary, &src.summary}, std::pair{BandKind::PageFooter, &src.pageFooter}})
        if ((top || (kind != BandKind::PageHeader && kind != BandKind::PageFooter)) && !(*b == Band(kind, 0))) {
            ASSERT_EQ(doc.addBand(pfad, kind), QString());
        }
    // Groups are added in source order, so group g of the document matches group g of the source
    // when its attributes are copied.
    for (int g = 0; g < src.groups.size(); ++g) {
        ASSERT_EQ(doc.addGroup(pfad, src.groups[g].field), QString());
        for (const QString& k : groupAttributeNames())
            if (attribute(src.groups[g], k) != attribute(findSection(doc.layout(), pfad)->groups[g], k)) {
                ASSERT_EQ(doc.setGroupAttribute(pfad, g, k, attribute(src.groups[g], k)), QString());
            }
    }
    // Bands are filled only after all bands and groups exist, in the order shownBands gives for
    // this level.
    for (const BandOrt& o : shownBands(src, top))
        band(o, *findBand(src, o));
}

QString pdfText(const ReportLayout& layout, DruckDaten& daten, const QString& pdf)
{
    // Registers the pipelines the layout uses, renders it to a PDF and returns what pdftotext
    // extracts. With -layout the text keeps its column positions, so a comparison also sees where
    // text stands on a line; a nonzero exit code fails the test.
    daten.DataPipeLinesUsage(layout);
    EXPECT_EQ(writePdf(buildDocument(layout, daten.pipelines(), daten.mainPipeline()), pdf), QString());
    int code = -1;
    const QString text = wlqtest::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &code);
    EXPECT_EQ(code, 0) << text.toStdString();
    return text;
}

} // namespace

struct DesignVorlagen : ::testing::Test {
    void SetUp() override
    {
        // A fixed clock keeps printed dates equal across both PDFs, and the global data is reset
        // before and after each test.
        Clock::setFixed(QDateTime(QDate(2025, 11, 3), QTime(8, 15)));
        WLQDat = TWLQDat();
    }
    void TearDown() override
    {
        WLQDat = TWLQDat();
        Clock::reset();
    }
};

TEST_F(DesignVorlagen, BothTemplatesReCreatedWithTheDesignerPrintTheSameText)
{
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.LAPara.SchulJahr = 2025;
    WLQDat.LAPara.Abschnitt = 1;
    WLQDat.slTLArten = {wlqtest::listenZeile({"3", "Klassenarbeit"})};
    tLeistung a;
    a.NachVorName = QStringLiteral("Hoffmann, Eva");
    a.Klasse = QStringLiteral("5a");
    a.FachBez = QStringLiteral("Deutsch");
    a.NotenKrz = QStringLiteral("2+");
    a.Kurs_ID = -1;
    a.Leistung_ID = 1;
    a.FehlStd = QStringLiteral("3");
    a.Lernentw = QStringLiteral("Liest sehr gern vor.");
    tLeistung b = a;
    b.NachVorName = QStringLiteral("Berg, Ole");
    b.NotenKrz = QStringLiteral("4");
    b.Leistung_ID = 2;
    b.Lernentw.clear();
    WLQDat.lstLeistungen = {a, b};
    WLQDat.lstTeilLeistungen = {tTeilLeistung{1, 0, 0, 3, QStringLiteral("Diktat"), 1, QStringLiteral("1"), false}};
    TKSchueler s;
    s.Klasse = QStringLiteral("7a");
    s.NachVorName = QStringLiteral("Cem, Ali");
    s.SumFehlstd = 6;
    s.Gesamtnote_GS = 2;
    s.ASV = QStringLiteral("Hilfsbereit.");

    const QString dir = wlqtest::freshDir(QStringLiteral("designdokument-vorlagen"));
    // For each template: an empty layout with only its pipeline and a 0 mm detail band, its report
    // attributes copied where they differ, and its main section rebuilt and saved. The file read
    // back must equal the template and print the same text.
    for (const auto& [name, modus] : {std::pair{kLDVorlage, dmLeistungsdaten}, std::pair{kKLVorlage, dmKlassenLeitung}}) {
        SCOPED_TRACE(name.toStdString());
        DruckDaten daten;
        daten.slLDLerngruppenAuswahl = {wlqtest::listenZeile({"5a", "Deutsch", "PUK", "", "-1", "0010"})};
        // The class-leadership entry gives the KL template a pupil to print.
        daten.dicKLSchuelerLeistung.Add(1, s);
        daten.PipeLineSetup(modus);
        const ReportLayout original = vorlage(name);

        ReportLayout leer;
        leer.main.pipeline = original.main.pipeline;
        leer.main.detail.height = 0;
        DesignDokument doc(leer, {}, pipelineInfos(daten.pipelines()));
        for (const QString& k : reportAttributeNames())
            if (attribute(original, k) != attribute(doc.layout(), k)) {
                ASSERT_EQ(doc.setReportAttribute(k, attribute(original, k)), QString()) << k.toStdString();
            }
        nachbauen(doc, {}, original.main);
        const QString file = dir + QLatin1Char('/') + name + ReportEndung(modus);
        ASSERT_EQ(doc.save(file), QString());

        ReportLayout back;
        QString error;
        ASSERT_TRUE(loadLayoutFile(file, &back, &error)) << error.toStdString();
        EXPECT_EQ(back, original);
        // Both PDFs come from the same data, so any difference comes from the layouts; the name
        // check guards against both printing nothing.
        const QString expected = pdfText(original, daten, dir + QStringLiteral("/vorher.pdf"));
        EXPECT_EQ(pdfText(back, daten, dir + QStringLiteral("/nachher.pdf")), expected);
        EXPECT_TRUE(expected.contains(modus == dmLeistungsdaten ? QStringLiteral("Hoffmann, Eva") : QStringLiteral("Cem, Ali")))
            << expected.toStdString();
    }
}

// The learning-group template with its detail band typed down to 20 mm: the band keeps the
// room of its elements, so every pupil and the grade distribution still print; the same
// template saved with the band at 0 mm is a file the reader refuses.
TEST_F(DesignVorlagen, AShrunkBandKeepsItsElementsOnThePrintout)
{
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.LAPara.SchulJahr = 2025;
    WLQDat.LAPara.Abschnitt = 1;
    QList<tLeistung> zeilen;
    // Two-digit numbers keep one name from being found inside another ("Schülerin 01" is not part
    // of "Schülerin 10"), and the grades cycle through 1 to 6 so the distribution has entries.
    for (int i = 0; i < 12; ++i) {
        tLeistung a;
        a.NachVorName = QStringLiteral("Schülerin %1, Eva").arg(i + 1, 2, 10, QLatin1Char('0'));
        a.Klasse = QStringLiteral("5a");
        a.FachBez = QStringLiteral("Deutsch");
        a.NotenKrz = QString::number(i % 6 + 1);
        a.Kurs_ID = -1;
        a.Leistung_ID = i + 1;
        zeilen << a;
    }
    WLQDat.lstLeistungen = zeilen;
    DruckDaten daten;
    daten.slLDLerngruppenAuswahl = {wlqtest::listenZeile({"5a", "Deutsch", "PUK", "", "-1", "0010"})};
    daten.PipeLineSetup(dmLeistungsdaten);
    const ReportLayout original = vorlage(kLDVorlage);
    const double hoehe = original.main.detail.height;
    DesignDokument doc(original, {}, pipelineInfos(daten.pipelines()));
    QString hinweis;
    // Typing 20 is raised to contentBottom of the template's detail band, which the test requires
    // to be no more than the template's own height.
    ASSERT_EQ(doc.setBandAttribute({}, kDetail, QStringLiteral("height"), QStringLiteral("20"), &hinweis), QString());
    EXPECT_EQ(doc.layout().main.detail.height, contentBottom(original.main.detail));
    EXPECT_LE(doc.layout().main.detail.height, hoehe);
    EXPECT_TRUE(hinweis.startsWith(QStringLiteral("Die Höhe (mm) des Bandes „Detail“ ist auf "))) << hinweis.toStdString();

    const QString dir = wlqtest::freshDir(QStringLiteral("designdokument-band"));
    const QString pdf = dir + QStringLiteral("/geschrumpft.pdf");
    const QString text = pdfText(doc.layout(), daten, pdf);
    // Also renders page 1 as a PNG; only a non-empty result is checked.
    EXPECT_FALSE(wlqtest::pdfPagePng(pdf, 1, QStringLiteral("designer_band_geschrumpft")).isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Notenverteilung"))) << text.toStdString();
    for (const tLeistung& l : zeilen)
        EXPECT_TRUE(text.contains(l.NachVorName)) << l.NachVorName.toStdString();

    // Saved by hand with height 0: refused with the band and the depth of its elements.
    ReportLayout kaputt = original;
    kaputt.main.detail.height = 0;
    const QString file = dir + QStringLiteral("/kaputt.rLG");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // writeLayout produces the file bytes directly, without the designer, so a layout with a 0 mm
    // band still reaches disk for the reader to refuse.
    f.write(writeLayout(kaputt));
    f.close();
    ReportLayout gelesen;
    QString error;
    EXPECT_FALSE(loadLayoutFile(file, &gelesen, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Reportdatei 'kaputt.rLG' kann nicht gelesen werden: Zeile ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("das Band „Detail“ ist 0,00 mm hoch, seine Elemente reichen aber bis ")))
        << error.toStdString();
    // Nor does the designer save such a layout.
    DesignDokument leer(kaputt, {}, {});
    EXPECT_NE(leer.save(file + QStringLiteral(".neu")), QString());
}
