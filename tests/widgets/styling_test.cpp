#include "core/config/icondb.h"
#include "core/data/datamodule.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/wincolor.h"
#include "support/kontrast.h"
#include "support/png.h"
#include "support/testdir.h"
#include "widgets/grid/grid.h"
#include "widgets/logindialog.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>
#include <QHBoxLayout>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace wlq;

namespace {

// Stored design numbers and what they must keep selecting.
const struct {
    int design;
    const char* entry;
    TmsStyle style;
} kDesigns[] = {
    {0, "Windows XP", TmsStyle::WindowsXP},
    {4, "Windows 10", TmsStyle::Windows10},
    {5, "Office 2003 Blau", TmsStyle::Office2003Blue},
    {8, "Office 2003 Silber", TmsStyle::Office2003Silver},
    {9, "Office 2007 Luna", TmsStyle::Office2010Blue},
    {10, "Office 2007 Obsidian", TmsStyle::Office2007Luna},
    {11, "Office 2007 Silber", TmsStyle::Office2007Obsidian},
    {12, "Office 2010 Blau", TmsStyle::Office2007Silver},
    {13, "Office 2010 Silber", TmsStyle::Office2010Silver},
    {17, "Office 2013 Weiss", TmsStyle::Office2013White},
    {18, "Office 2016 Schwarz", TmsStyle::Office2016Black},
    {23, "Office 2019 Weiss", TmsStyle::Office2019White},
    {24, "Standard", TmsStyle::Terminal},
};

TEST(Designs, IndexTableKeepsItsMeaning)
{
    const QStringList names = DesignNames();
    ASSERT_EQ(names.size(), 25);
    for (const auto& d : kDesigns) {
        EXPECT_EQ(names[d.design], QString::fromUtf8(d.entry)) << d.design;
        EXPECT_EQ(DesignStyle(d.design), d.style) << d.design;
    }
    for (int other : {-1, 25, 99, -7})
        EXPECT_EQ(DesignStyle(other), TmsStyle::Terminal) << other;
    QStringList filled{QStringLiteral("alt")};
    FillDesignList(filled);
    EXPECT_EQ(filled, names);
    EXPECT_EQ(names.last(), QStringLiteral("Standard"));
}

TEST(Designs, EveryStyleHasItsOwnLookAndStandardIsFusionsOwn)
{
    QList<QRgb> seen;
    for (int i = 0; i < 24; ++i) {
        const QPalette p = DesignPalette(DesignStyle(i));
        const QRgb key = p.color(QPalette::Window).rgb() ^ (p.color(QPalette::Highlight).rgb() << 1)
            ^ (p.color(QPalette::Base).rgb() << 2);
        EXPECT_FALSE(seen.contains(key)) << "design " << i << " looks like another";
        seen.append(key);
        EXPECT_FALSE(DesignStyleSheet(DesignStyle(i)).isEmpty());
        // Text must stay readable on its background.
        EXPECT_GT(std::abs(p.color(QPalette::Text).lightness() - p.color(QPalette::Base).lightness()), 100) << i;
    }
    // "Standard" is Fusion's own look; only the text buttons' frame is added.
    EXPECT_FALSE(DesignStyleSheet(TmsStyle::Terminal).contains(QStringLiteral("QHeaderView")));

    ApplyDesignStyle(18);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(QStringLiteral("#262626")));
    ApplyDesignStyle(-1);
    EXPECT_EQ(CurrentDesign(), -1);
    EXPECT_EQ(qApp->styleSheet(), DesignStyleSheet(TmsStyle::Terminal));
}

const char* kGreen = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#00ff00"/></svg>)";

void press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent ev(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &ev);
}

QRgb centre(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

// A window with an image list, a bound button and action, and a grid.
struct Window {
    QWidget form;
    SvgImageList* img = new SvgImageList(&form);
    QToolButton* button = new QToolButton(&form);
    QAction* action = new QAction(&form);
    QTableWidget* grid = new QTableWidget(3, 3, &form);
    Window()
    {
        img->addBuiltin({QStringLiteral("Speichern"), QStringLiteral("Hilfe")});
        img->bind(button, QStringLiteral("Speichern"));
        img->bind(action, QStringLiteral("Hilfe"));
        auto* lay = new QVBoxLayout(&form);
        lay->addWidget(button);
        lay->addWidget(grid);
    }
};

class StyleFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        db = dir + QStringLiteral("/Icons.db3");
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {db});
        ASSERT_TRUE(p.waitForStarted()) << "sqlite3 program needed";
        p.write(QStringLiteral("CREATE TABLE tbl_Icons (ID INTEGER PRIMARY KEY, Bildname TEXT, Data TEXT, Collection INTEGER);"
                               "INSERT INTO tbl_Icons (Bildname, Data, Collection) VALUES ('speichern', '%1', 1);"
                               "INSERT INTO tbl_Icons (Bildname, Data, Collection) VALUES ('Speichern', '%1', 0);\n")
                    .arg(QString::fromLatin1(kGreen))
                    .toUtf8());
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished());
        ASSERT_EQ(p.exitCode(), 0);
        ClearIconCollection();
        IconDat.DBFN = db;
        IconDat.DBExist = true;
        WLQDat = TWLQDat{};
    }
    void TearDown() override
    {
        ClearIconCollection();
        IconDat = tIconDat{};
        WLQDat = TWLQDat{};
    }
    QString dir, db;
};

TEST_F(StyleFormTest, IconSetReplacesNamedImagesAndIsReadOnce)
{
    Window a;
    const QRgb designed = centre(a.button->icon());
    WLQDat.IconSet = 1;
    WLQDat.BildschirmFont = QStringLiteral("DejaVu Sans");
    StyleForm(&a.form, false);
    EXPECT_EQ(centre(a.button->icon()), qRgb(0, 255, 0)); // looked up without regard to case
    EXPECT_EQ(a.action->icon().isNull(), false);          // no "Hilfe" in set 1: designed icon stays
    EXPECT_EQ(IconDat.ColID, 1);
    EXPECT_EQ(a.form.font().family(), QStringLiteral("DejaVu Sans"));

    // A second window with the same set: served from memory, the database is not read.
    ASSERT_TRUE(QFile::rename(db, db + QStringLiteral(".weg")));
    Window b;
    StyleForm(&b.form, false);
    EXPECT_EQ(centre(b.button->icon()), qRgb(0, 255, 0));
    // Forced: goes to the database, which is gone now, so the icons stay as they are.
    Window c;
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    StyleForm(&c.form, true);
    EXPECT_EQ(centre(c.button->icon()), designed);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Datenbank Icons.db3 NICHT gefunden!"));
    EXPECT_EQ(IconDat.ColID, -1);
}

TEST_F(StyleFormTest, SetZeroKeepsDesignedIconsUnlessForced)
{
    Window a;
    const QRgb designed = centre(a.button->icon());
    WLQDat.IconSet = 0;
    StyleForm(&a.form, false);
    EXPECT_EQ(centre(a.button->icon()), designed);
    StyleForm(&a.form, true);
    EXPECT_EQ(centre(a.button->icon()), qRgb(0, 255, 0));

    // Without an icon database nothing changes and nothing breaks.
    IconDat.DBExist = false;
    Window b;
    WLQDat.IconSet = 1;
    StyleForm(&b.form, true);
    EXPECT_EQ(centre(b.button->icon()), designed);
}

TEST_F(StyleFormTest, GridsGetSelectionColourAndEnterAsTab)
{
    Window w;
    WLQDat.MarkierungsbalkenFarbe = winFromColor(QColor(QStringLiteral("#ffcc00")));
    WLQDat.EnterGleichTab = true;
    StyleForm(&w.form, false);
    EXPECT_EQ(w.grid->palette().color(QPalette::Highlight), QColor(QStringLiteral("#ffcc00")));
    EXPECT_TRUE(w.grid->tabKeyNavigation());

    w.form.show();
    w.grid->setCurrentCell(0, 2);
    w.grid->setFocus();
    press(w.grid, Qt::Key_Return);
    EXPECT_EQ(w.grid->currentRow(), 1);
    EXPECT_EQ(w.grid->currentColumn(), 0);
    press(w.grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.grid->currentColumn(), 1);

    // Switched off: Enter no longer moves sideways.
    WLQDat.EnterGleichTab = false;
    StyleForm(&w.form, false);
    press(w.grid, Qt::Key_Return);
    EXPECT_EQ(w.grid->currentColumn(), 1);
    EXPECT_EQ(w.grid->currentRow(), 1);
}

} // namespace

// The data module applies the settings' design through the design hook the program
// installs (as the widget suites' main does).
TEST(DataModuleTest, InitDesignStylesTheWholeApplication)
{
    TdmWLQ dm;
    struct Case {
        int design;
        TmsStyle style;
    };
    // "Office 2007 Luna" (9) keeps the style stored settings have always meant by it.
    const Case cases[] = {{9, TmsStyle::Office2010Blue}, {18, TmsStyle::Office2016Black}, {-1, TmsStyle::Terminal},
                          {30, TmsStyle::Terminal}, {0, TmsStyle::WindowsXP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        dm.InitDesign(c.design);
        EXPECT_EQ(CurrentDesign(), c.design);
        EXPECT_EQ(qApp->styleSheet(), DesignStyleSheet(c.style));
        // A window opened afterwards takes the design on.
        QLineEdit edit;
        const QPalette want = DesignPalette(c.style);
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Highlight, QPalette::Text})
            EXPECT_EQ(edit.palette().color(role), want.color(role)) << int(role);
    }
}

namespace {

int abstand(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The buttons of dialogs (the sign-on's "Anmelden" and "Abbrechen" in its tool bar) show a
// frame in every design, also without a window manager's theme.
TEST(Designs, DialogButtonsHaveAVisibleFrameInEveryDesign)
{
    for (int design = 0; design < 25; ++design) {
        SCOPED_TRACE(design);
        ApplyDesignStyle(design);
        TfLoginDlg dlg(nullptr);
        dlg.show();
        QApplication::processEvents();
        const QImage bild = dlg.grab().toImage();
        for (QToolButton* knopf : {dlg.btnAnmelden, dlg.btnAbbrechen}) {
            const QRect k(knopf->mapTo(&dlg, QPoint(0, 0)), knopf->size());
            const QColor hintergrund = bild.pixelColor(k.left() - 2, k.center().y());
            // Somewhere on the button's left edge the frame stands out from the window.
            int rand = 0;
            for (int x = k.left(); x < k.left() + 3; ++x)
                rand = std::max(rand, abstand(bild.pixelColor(x, k.center().y()), hintergrund));
            EXPECT_GT(rand, 40) << knopf->text().toStdString();
        }
        if (design == 18 || design == 24)
            wlqtest::savePng(&dlg, QStringLiteral("knopfrahmen_design_%1").arg(design));
    }
    ApplyDesignStyle(-1);
}

} // namespace


TEST(Designs, ContrastOfTwoColours)
{
    EXPECT_NEAR(Kontrast(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(Kontrast(Qt::white, Qt::white), 1.0, 0.001);
    EXPECT_NEAR(Kontrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    EXPECT_EQ(LesbareSchrift(QColor(0xf0, 0xf0, 0xf0), QColor(0xfa, 0xfa, 0xfa)), QColor(Qt::black));
    EXPECT_EQ(LesbareSchrift(QColor(0x20, 0x20, 0x20), QColor(0x1f, 0x1f, 0x1f)), QColor(Qt::white));
    EXPECT_EQ(LesbareSchrift(QColor(0x15, 0x42, 0x8b), Qt::white), QColor(0x15, 0x42, 0x8b)) << "a readable colour stays";
    // A coloured text that does not read keeps its hue: darkened on light grounds, lightened
    // on dark ones, just as far as reading needs; never black or white.
    struct Fall {
        const char* was;
        QColor text, grund;
        const char* ton;
    } faelle[] = {
        {"red grade on white", QColor(0xFF, 0, 0), Qt::white, "rot"},
        {"red grade on a pale yellow grade background", QColor(0xFF, 0, 0), QColor(0xFF, 0xFF, 0xC0), "rot"},
        {"green grade on the alternating row colour", QColor(0, 0x80, 0), QColor(0xE0, 0xE0, 0xE0), "grün"},
        {"red grade on a dark design", QColor(0xFF, 0, 0), QColor(0x1F, 0x1F, 0x1F), "rot"},
        {"green grade on a dark design", QColor(0, 0x80, 0), QColor(0x2B, 0x2B, 0x2B), "grün"},
        {"green grade on black", QColor(0, 0x80, 0), Qt::black, "grün"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const QColor c = LesbareSchrift(f.text, f.grund);
        EXPECT_GE(Kontrast(c, f.grund), kLesbarerKontrast) << c.name().toStdString();
        EXPECT_EQ(wlqtest::farbton(c).toStdString(), f.ton) << c.name().toStdString();
        EXPECT_EQ(c.hsvHue(), f.text.hsvHue()) << c.name().toStdString();
        EXPECT_LT(Kontrast(c, f.grund), kLesbarerKontrast + 0.25) << "no further than needed: " << c.name().toStdString();
    }
}

// In every design a grid's text reads on its cells: plain cells, cells with the light
// backgrounds the program gives rows and grades, fixed cells, a cell with its own colours,
// and the selected row.
TEST(Designs, GridTextReadsOnEveryCellInEveryDesign)
{
    const TWLQDat vorher = WLQDat;
    WLQDat.MarkierungsbalkenFarbe = 0xABFEFA; // the settings' selection-bar colour
    const QStringList namen = DesignNames();
    for (int design = 0; design < namen.size(); ++design) {
        SCOPED_TRACE(namen[design].toStdString());
        ApplyDesignStyle(design);
        QWidget fenster;
        auto* lay = new QVBoxLayout(&fenster);
        auto* g = new Grid(&fenster);
        lay->addWidget(g);
        g->clear(5, 3);
        g->setFixedColumns(1);
        g->setRowSelection(true, false);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                g->setCell(r, c, QStringLiteral("Mustermann"));
        for (int c = 1; c < 3; ++c) {
            g->setCellColors(1, c, QColor(0xfa, 0xfa, 0xfa)); // alternating row colour
            g->setCellColors(2, c, QColor(0xff, 0xff, 0xc0)); // a grade's background
        }
        g->setCellColors(3, 2, QColor(0, 0x80, 0), Qt::white); // own colours
        g->setCellColors(3, 1, QColor(), QColor(0xFF, 0, 0));   // a red grade on the grid's own ground
        g->setCellColors(0, 2, QColor(), QColor(0, 0x80, 0));   // a green one
        g->setCellColors(2, 1, QColor(0xff, 0xff, 0xc0), QColor(0xFF, 0, 0)); // red on a grade's background
        fenster.resize(500, 260);
        fenster.show();
        StyleForm(&fenster, false);
        g->autoSizeColumns(8);
        g->setCurrent(4, 1);
        QApplication::processEvents();
        const QImage bild = g->view()->viewport()->grab().toImage();
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c) {
                const QRect zelle = g->view()->visualRect(g->viewIndex(r, c));
                const wlqtest::GezeichneteZelle z = wlqtest::gezeichneteZelle(bild, zelle);
                EXPECT_GE(z.kontrast, kLesbarerKontrast) << "row " << r << ", column " << c;
                // A coloured text keeps its colour.
                const QString ton = wlqtest::farbton(g->viewIndex(r, c).data(Qt::ForegroundRole).value<QColor>());
                if (!ton.isEmpty()) {
                    EXPECT_EQ(wlqtest::farbton(z.schrift).toStdString(), ton.toStdString())
                        << "row " << r << ", column " << c << " drawn in " << z.schrift.name().toStdString();
                }
            }
        if (namen[design] == QStringLiteral("Office 2019 Schwarz") || namen[design] == QStringLiteral("Office 2003 Blau"))
            wlqtest::savePng(&fenster, QStringLiteral("kontrast_") + QString(namen[design]).replace(u' ', u'_'));
    }
    ApplyDesignStyle(-1);
    WLQDat = vorher;
}

// Qt's own file dialog, as every window styled when shown: dates in the program's form
// (never the locale's English month) and the type and date columns as wide as their texts.
TEST(Designs, FileDialogShowsGermanDatesAndWholeColumns)
{
    const QString ordner = wlqtest::caseDir();
    QDir(ordner).mkdir(QStringLiteral("Unterordner"));
    QFile datei(ordner + QStringLiteral("/noten.csv"));
    ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
    datei.write("a;b\n");
    datei.close();
    QFileDialog dlg(nullptr, QStringLiteral("Importdatei"), ordner);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setViewMode(QFileDialog::Detail);
    dlg.resize(700, 450);
    dlg.show();
    QTreeView* liste = nullptr;
    for (QTreeView* v : dlg.findChildren<QTreeView*>())
        if (v->isVisible())
            liste = v;
    ASSERT_NE(liste, nullptr);
    const auto zeile = [&](const QString& name) {
        const QModelIndex wurzel = liste->rootIndex();
        for (int r = 0; r < liste->model()->rowCount(wurzel); ++r)
            if (liste->model()->index(r, 0, wurzel).data().toString() == name)
                return r;
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return zeile(QStringLiteral("noten.csv")) >= 0 && zeile(QStringLiteral("Unterordner")) >= 0; }, 5000));
    QApplication::processEvents();
    const QModelIndex wurzel = liste->rootIndex();
    for (const QString& name : {QStringLiteral("noten.csv"), QStringLiteral("Unterordner")}) {
        SCOPED_TRACE(name.toStdString());
        const int r = zeile(name);
        const QString datum = liste->model()->index(r, 3, wurzel).data().toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(datum).hasMatch())
            << datum.toStdString();
        for (int c = 1; c <= 3; ++c) {
            const QString text = liste->model()->index(r, c, wurzel).data().toString();
            EXPECT_GE(liste->columnWidth(c), liste->fontMetrics().horizontalAdvance(text)) << c << " " << text.toStdString();
        }
    }
    wlqtest::savePng(&dlg, QStringLiteral("dateidialog"));
}

namespace {

// Pixels of a picture within a small distance of a colour.
int pixelsNear(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

// The tool buttons of dialogs show which one has the focus in every design: a frame in the
// highlight colour, with nothing moving.
TEST(Styling, FocusedDialogToolButtonIsFramedInEveryDesign)
{
    for (int design = -1; design < 24; ++design) {
        SCOPED_TRACE(design);
        ApplyDesignStyle(design);
        QDialog dlg;
        auto* row = new QHBoxLayout(&dlg);
        auto* speichern = new QToolButton(&dlg);
        speichern->setText(QStringLiteral("Speichern"));
        auto* abbrechen = new QToolButton(&dlg);
        abbrechen->setText(QStringLiteral("Abbrechen"));
        row->addWidget(speichern);
        row->addWidget(abbrechen);
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        abbrechen->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QRect ohneFokus = speichern->geometry();
        const QImage ohne = speichern->grab().toImage();
        speichern->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(speichern->hasFocus());
        const QImage mit = speichern->grab().toImage();
        EXPECT_EQ(speichern->geometry(), ohneFokus) << "the frame moves nothing";
        const QColor hervor = speichern->palette().color(QPalette::Highlight);
        EXPECT_GT(pixelsNear(mit, hervor), pixelsNear(ohne, hervor) + 2 * mit.width());
    }
    ApplyDesignStyle(-1);
}

} // namespace
