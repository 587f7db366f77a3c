// The main window's ribbon on a protected grade file made by tools/wlq-sample: pictures of
// every page with the grades shown, and "Entschlüsseln" on the file page, whose button writes
// a plain copy (read back with mdb-tables and mdb-export) while the grade file is open again
// afterwards and protected again when closed; the grade page's actions on that file.
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/data/gradetables.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "ui/remarks/kaltormemo.h"
#include "ui/remarks/kompetenzen.h"
#include "ui/remarks/noteneingabehilfe.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"

#include "support/png.h"
#include "support/process.h"
#include "support/sampledata.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

const QString kPassphrase = QStringLiteral("Probe#Passphrase-7");

class RibbonDatei : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("ribbon/datei_") + QString::fromLatin1(info->name()));
        // The settings' defaults (colours, fonts) as a first start reads them.
        WLQDat.IniPath = dir + QStringLiteral("/leer/");
        bool neu = false;
        ReadEinstellungen(WLQDat, neu);
        QString fehler;
        rzt = wlqtest::makeSampleData(dir, kPassphrase, {}, &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
        WLQDat.TempPath = dir + QStringLiteral("/Temp/");
        // The grade page as a teacher usually has it: groups, chart, points and absences.
        WLQDat.ZeigeLerngruppen = WLQDat.ZeigeNotenDiagramm = WLQDat.ZeigeSuchdialoge = true;
        WLQDat.PunktSpalteAnzeigen = WLQDat.FSSpaltenAnzeigen = true;
        ASSERT_TRUE(QFile::exists(rzt));
        ASSERT_TRUE(IsPGPDatei(rzt));
        dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        w = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*w);
        w->atpSteuerung->show();
        w->pcWLQ->show();
        w->SetActionsEnabled(true);
        w->show();
        w->notendatei.open(rzt, false);
        ASSERT_TRUE(WLQDat.IsOpenDBRZT);
        ASSERT_FALSE(IsPGPDatei(rzt)) << "plain while open";
    }
    void TearDown() override
    {
        w.reset();
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dmWLQ = nullptr;
        dm.reset();
        startupErweiterungen() = StartupErweiterungen{};
        WLQDat = TWLQDat();
    }
    QToolButton* knopf() const
    {
        return w->atpSteuerung->page(0)->findChild<QToolButton*>(QStringLiteral("btn_Action_NotendateiDecrypt"));
    }
    void schliessen()
    {
        WLQDat.NotenCheck = false;
        ASSERT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    }

    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<TFWLQ> w;
    ScriptedDialogResponder dialogs;
};

TEST_F(RibbonDatei, ButtonWritesPlainCopyAndReopensTheGradeFile)
{
    ASSERT_NE(knopf(), nullptr);
    ASSERT_TRUE(knopf()->isEnabled());
    const int zeilenVorher = w->Leistungsdaten->asgLeistungsdaten->rowCount();
    ASSERT_GT(zeilenVorher, 0);
    int gefragt = 0;
    w->entschluesselnZiel = [&] {
        ++gefragt;
        return dir + QStringLiteral("/Kopie"); // the grade-file extension is added
    };
    knopf()->click();
    EXPECT_EQ(gefragt, 1);
    EXPECT_TRUE(dialogs.shown().isEmpty()) << "no message on success";
    const QString kopie = dir + QStringLiteral("/Kopie.rzt");
    ASSERT_TRUE(QFile::exists(kopie));
    EXPECT_FALSE(IsPGPDatei(kopie));
    int code = -1;
    const QString tabellen = wlqtest::runProgram(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), kopie}, &code);
    ASSERT_EQ(code, 0) << qPrintable(tabellen);
    EXPECT_TRUE(tabellen.split(QLatin1Char('\n')).contains(QStringLiteral("SchuelerLeistungsDaten")))
        << qPrintable(tabellen);
    const QString zeilen = wlqtest::runProgram(QStringLiteral("mdb-export"), {kopie, QStringLiteral("SchuelerLeistungsDaten")}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_GT(zeilen.count(QLatin1Char('\n')), 1) << "the copy holds the grades";

    // The grade file is open again (plain, in place) and protected once it is closed.
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_FALSE(IsPGPDatei(rzt));
    EXPECT_EQ(w->Leistungsdaten->asgLeistungsdaten->rowCount(), zeilenVorher) << "the grids show the file again";
    schliessen();
    EXPECT_TRUE(IsPGPDatei(rzt));
    EXPECT_EQ(QFileInfo(kopie).lastModified().toSecsSinceEpoch(), QFileInfo(rzt).lastModified().toSecsSinceEpoch())
        << "the copy carries the grade file's date";
}

TEST_F(RibbonDatei, OwnNameOnlyReopensAndCancelDoesNothing)
{
    const QStringList vorher = QDir(WLQDat.NotenPath).entryList(QDir::Files);
    // Cancelled save dialog: the file stays open, nothing is written.
    w->entschluesselnZiel = [] { return QString(); };
    knopf()->click();
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_FALSE(IsPGPDatei(rzt));

    // The grade file's own name: closed (protected) and opened again, no other file.
    w->entschluesselnZiel = [this] { return rzt; };
    knopf()->click();
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(QDir(WLQDat.NotenPath).entryList(QDir::Files), vorher);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    schliessen();
    EXPECT_TRUE(IsPGPDatei(rzt));
}

TEST_F(RibbonDatei, DeleteInAGradeCellReachesTheGridKeyCommand)
{
    Grid* g = w->Leistungsdaten->asgLeistungsdaten;
    const int note = WLQDat.Spalten.Noten;
    int zeile = -1;
    for (int r = 0; r < g->rowCount() && zeile < 0; ++r)
        if (w->Leistungsdaten->CanEditCell(r, note))
            zeile = r;
    ASSERT_GE(zeile, 0) << "the sample file has editable grades";
    QList<int> geloescht;
    gridKeyOps().deleteNote = [&](int r) { geloescht << r; };
    QApplication::setActiveWindow(w.get());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    g->setCurrent(zeile, note);
    g->view()->setFocus();
    ASSERT_TRUE(g->view()->hasFocus());
    QTest::keyClick(g->view(), Qt::Key_Delete);
    QTest::keyClick(g->view(), Qt::Key_Delete, Qt::ShiftModifier); // no command with Shift
    // Another part of the window has the focus: no grade-grid command.
    w->Leistungsdaten->asgLerngruppen->view()->setFocus();
    QTest::keyClick(w->Leistungsdaten->asgLerngruppen->view(), Qt::Key_Delete);
    gridKeyOps().deleteNote = nullptr;
    EXPECT_EQ(geloescht, QList<int>{zeile});
}

TEST_F(RibbonDatei, PicturesOfEveryPageWithTheGradeFile)
{
    w->FensterTitel = QStringLiteral("WLQ-Zensurwerker");
    w->setWindowTitle(w->FensterTitel);
    w->UpdateStatusBar();
    // The online page shows only with server use; for its picture it is shown here.
    w->atpSteuerung->setPageVisible(1, true);
    const char* namen[] = {"datei", "online", "leistungsdaten", "zusaetze", "hilfe"};
    for (int p = 0; p < w->atpSteuerung->count(); ++p) {
        w->atpSteuerung->setCurrentIndex(p);
        QApplication::processEvents();
        EXPECT_EQ(w->width(), 1046) << "every page fits the design width";
        EXPECT_FALSE(
            wlqtest::savePng(w.get(), QStringLiteral("hauptfenster_notendatei_") + QString::fromLatin1(namen[p])).isEmpty());
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace

TEST_F(RibbonDatei, FileDependentButtonsFollowTheLoadedFile)
{
    const auto sichtbar = [this](const char* name) {
        auto* b = w->atpSteuerung->findChild<QToolButton*>(QString::fromLatin1(name));
        return b && b->isVisibleTo(b->parentWidget());
    };
    // The sample file has head grades, the support-measure table and central-exam grades.
    EXPECT_TRUE(sichtbar("btn_Action_KlassenArbeitenEdit"));
    EXPECT_TRUE(sichtbar("btn_Action_FoerdermassnahmenEdit"));
    EXPECT_TRUE(sichtbar("btn_Action_ZentralePruefungen"));

    // A file without the support-measure table hides only "Fördern".
    w->Leistungsdaten->SchliesseNotendatei();
    schliessen();
    QString fehler;
    const QString ohne = wlqtest::makeSampleData(dir + QStringLiteral("/ohne"), kPassphrase,
                                                 {QStringLiteral("--without-table"), QStringLiteral("Foerdermassnahmen")},
                                                 &fehler);
    ASSERT_FALSE(ohne.isEmpty()) << qPrintable(fehler);
    w->notendatei.open(ohne, false);
    ASSERT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(sichtbar("btn_Action_KlassenArbeitenEdit"));
    EXPECT_FALSE(sichtbar("btn_Action_FoerdermassnahmenEdit"));
    EXPECT_TRUE(sichtbar("btn_Action_ZentralePruefungen"));
}

namespace {

// The grade page's actions on the same file: a learning-group filter, the copy of one grade
// (read back from the file with mdb-export after the close), the export with its log line.
class RibbonLDAktionen : public RibbonDatei {
protected:
    void TearDown() override
    {
        SetExportFormatChooser({});
        RibbonDatei::TearDown();
    }
    LeistungsdatenWidget* ld() const { return w->Leistungsdaten; }
    Grid* grid() const { return ld()->asgLeistungsdaten; }
    void ausfuehren(const char* action) { w->actions()->get(QString::fromLatin1(action))->trigger(); }
    QString logText() const
    {
        QFile f(WLQDat.LProtFN);
        return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QString();
    }
    // The learning group with this course number is chosen in the pick list.
    void waehleKurs(const QString& nr)
    {
        int index = -1;
        for (int i = 0; i < WLQDat.slLerngruppen.size(); ++i)
            if (GetField(5, kFeldTrenner, WLQDat.slLerngruppen[i]).trimmed() == nr)
                index = i;
        ASSERT_GE(index, 0) << "no group " << qPrintable(nr);
        ld()->umgebung().lerngruppeWaehlen = [index](const QStringList&) { return index; };
        ausfuehren("Action_LDFilterLerngruppe");
    }
    // The records of the shown rows.
    QList<tLeistung> gezeigt() const
    {
        QList<tLeistung> out;
        for (int i = 0; i < grid()->shownRowCount(); ++i) {
            tLeistung l;
            ld()->GetLeistung(grid()->realRow(i), l);
            out << l;
        }
        return out;
    }
    // Closes the grade file (protecting it again) and reads a table of a decrypted copy.
    QList<QHash<QString, QString>> ausDerDatei(const QString& table)
    {
        WLQDat.NotenCheck = false;
        ld()->SchliesseNotendatei();
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        const QString kopie = dir + QStringLiteral("/kopie.mdb");
        EXPECT_TRUE(DecryptNotendatei(rzt, kopie));
        QString fehler;
        const auto rows = wlqtest::mdbExportRows(kopie, table, &fehler);
        EXPECT_FALSE(rows.isEmpty()) << qPrintable(fehler);
        return rows;
    }
};

TEST_F(RibbonLDAktionen, LearningGroupWithCourseNumberShowsItsRowsWhateverTheirClasses)
{
    auto* loeschen = w->findChild<QToolButton*>(QStringLiteral("btn_Action_LDFilterDelete"));
    ASSERT_NE(loeschen, nullptr);
    EXPECT_TRUE(loeschen->isHidden()) << "no filter, nothing to delete";
    int imKurs = 0;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        imKurs += l.Kurs_ID == 801 ? 1 : 0;
    ASSERT_GT(imKurs, 0);
    waehleKurs(QStringLiteral("801"));
    const QList<tLeistung> rows = gezeigt();
    EXPECT_EQ(rows.size(), imKurs);
    for (const tLeistung& l : rows)
        EXPECT_EQ(l.Kurs_ID, 801);
    EXPECT_FALSE(loeschen->isHidden());
    EXPECT_TRUE(ld()->filterAnzeige().contains(QStringLiteral("Kurs  = F-WP")));
    wlqtest::savePng(w.get(), QStringLiteral("ribbon_ld_filter_kurs"));

    ausfuehren("Action_LDFilterDelete");
    EXPECT_EQ(grid()->shownRowCount(), grid()->rowCount());
    EXPECT_TRUE(loeschen->isHidden());
    EXPECT_EQ(ld()->filterAnzeige().last(), QStringLiteral("-- kein Filter gesetzt --"));
}

// "Kopieren" (Alt+K) puts the grade of the current row into the empty grade cells of the
// shown rows; the file holds it afterwards, with points and the modified mark.
TEST_F(RibbonLDAktionen, CopyOfAGradeReachesTheFile)
{
    waehleKurs(QStringLiteral("801"));
    const tSpalten sp = WLQDat.Spalten;
    int von = -1;
    QSet<int> leer, benotet;
    for (int i = 0; i < grid()->shownRowCount(); ++i) {
        const int r = grid()->realRow(i);
        tLeistung l;
        ASSERT_TRUE(ld()->GetLeistung(r, l));
        if (l.NotenKrz.isEmpty())
            leer << l.Leistung_ID;
        else if (von < 0)
            von = r;
        else
            benotet << l.Leistung_ID;
    }
    ASSERT_GE(von, 0);
    ASSERT_FALSE(leer.isEmpty()) << "the sample's course has rows without a grade";
    const QString note = grid()->cell(von, sp.Noten);
    const QString punkte = GetPunkteZuNote(note);
    QHash<int, QString> vorher;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        vorher.insert(l.Leistung_ID, l.NotenKrz);
    const QString logVorher = logText();

    QApplication::setActiveWindow(w.get());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    grid()->setCurrent(von, sp.Noten);
    grid()->view()->setFocus();
    dialogs.answer(mrYes).answer(mrNo); // copy; do not overwrite
    QTest::keyClick(grid()->view(), Qt::Key_K, Qt::AltModifier);
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Note '") + note + QStringLiteral("' auf alle Schüler übertragen?"));

    const QString neu = logText().mid(logVorher.size());
    EXPECT_EQ(neu.count(QStringLiteral("Leistungsdaten ändern: NotenKrz: x -> ") + note), leer.size()) << qPrintable(neu);
    for (const auto& rec : ausDerDatei(QStringLiteral("SchuelerLeistungsDaten"))) {
        const int id = rec.value(QStringLiteral("Leistung_ID")).toInt();
        if (leer.contains(id)) {
            EXPECT_EQ(rec.value(QStringLiteral("NotenKrz")), note) << id;
            EXPECT_EQ(rec.value(QStringLiteral("Punkte")), punkte) << id;
            EXPECT_EQ(rec.value(QStringLiteral("Modifiziert")), QStringLiteral("1")) << id;
        } else if (vorher.contains(id)) { // rows the grid shows at all
            EXPECT_EQ(rec.value(QStringLiteral("NotenKrz")), vorher.value(id)) << id << " is not a row to fill";
        }
    }
}

TEST_F(RibbonLDAktionen, ExportWritesTheShownRowsAndLogsOnlyWhatWasWritten)
{
    waehleKurs(QStringLiteral("801"));
    const QString datei = dir + QStringLiteral("/export");
    QChar buchstabe = u'C';
    SetExportFormatChooser([&](tExportFormat& f) {
        f.Format = buchstabe;
        f.FileName = datei;
    });
    dialogs.answer(mrOK); // "Daten wurden gespeichert"
    ausfuehren("Action_LDExport");
    QFile csv(datei + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList zeilen = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(zeilen.size(), grid()->shownRowCount() + 1) << "the titles and the shown rows";
    EXPECT_TRUE(zeilen.value(0).contains(QStringLiteral("Klasse;Name;Fach")));
    EXPECT_EQ(logText().count(QStringLiteral("Datenexport: Leistungsdaten")), 1);

    buchstabe = u'~'; // the format window closed without a choice
    ausfuehren("Action_LDExport");
    EXPECT_EQ(logText().count(QStringLiteral("Datenexport: Leistungsdaten")), 1);
}

// "Bearbeiten" reads the lists again from the file and fills the grids anew, the teacher's
// filter kept; with the file closed it opens the file first.
TEST_F(RibbonLDAktionen, EditReadsTheFileAgainAndOpensItWhenClosed)
{
    waehleKurs(QStringLiteral("801"));
    const tSpalten sp = WLQDat.Spalten;
    tLeistung l;
    ASSERT_TRUE(ld()->GetLeistung(grid()->realRow(0), l));
    const QString neu = l.NotenKrz == QStringLiteral("3") ? QStringLiteral("4") : QStringLiteral("3");
    // Written behind the grid's back: the grid still shows the old grade.
    dm->SchreibeFelder(tbl::Leistungsdaten, QStringLiteral("Leistung_ID"), l.Leistung_ID,
                       {{QStringLiteral("NotenKrz"), neu}});
    const auto zeileVon = [&](int id) {
        for (int r = 0; r < grid()->rowCount(); ++r) {
            tLeistung x;
            if (ld()->GetLeistung(r, x) && x.Leistung_ID == id)
                return r;
        }
        return -1;
    };
    EXPECT_EQ(grid()->cell(zeileVon(l.Leistung_ID), sp.Noten), l.NotenKrz);
    const int gezeigt = grid()->shownRowCount();
    const QStringList anzeige = ld()->filterAnzeige();
    ASSERT_LT(gezeigt, grid()->rowCount());

    ausfuehren("Action_LDEdit");
    ASSERT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_EQ(grid()->cell(zeileVon(l.Leistung_ID), sp.Noten), neu);
    EXPECT_EQ(grid()->shownRowCount(), gezeigt) << "the new fill keeps the filter";
    EXPECT_EQ(ld()->filterAnzeige(), anzeige);

    // Closed: "Bearbeiten" opens the file it names.
    const int zeilen = grid()->rowCount();
    WLQDat.NotenCheck = false;
    w->Action_RZTDateiCloseExecute();
    ASSERT_FALSE(WLQDat.IsOpenDBRZT);
    EXPECT_EQ(grid()->rowCount(), 0);
    ausfuehren("Action_LDEdit");
    ASSERT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_EQ(grid()->rowCount(), zeilen);
    EXPECT_EQ(grid()->cell(zeileVon(l.Leistung_ID), sp.Noten), neu);
}

// The remark and competence editors open from the grade grid's keys on the sample file; what
// the teacher saves there is in the file after the close.
class RibbonLDEditoren : public RibbonLDAktionen {
protected:
    void TearDown() override
    {
        SetKaltorMemoRunner({});
        SetKompetenzenRunner({});
        CloseNotenEingabeHilfe();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        RibbonLDAktionen::TearDown();
    }
    // The first shown row whose cell in `spalte` may be edited and that `passt` accepts.
    int ersteZeile(int spalte, const std::function<bool(int)>& passt = {}) const
    {
        for (int i = 0; i < grid()->shownRowCount(); ++i) {
            const int r = grid()->realRow(i);
            if (ld()->CanEditCell(r, spalte) && (!passt || passt(r)))
                return r;
        }
        return -1;
    }
    int leistungId(int zeile) const
    {
        tLeistung l;
        EXPECT_TRUE(ld()->GetLeistung(zeile, l));
        return l.Leistung_ID;
    }
    void taste(int zeile, int spalte, int key)
    {
        QApplication::setActiveWindow(w.get());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        grid()->setCurrent(zeile, spalte);
        grid()->view()->setFocus();
        QTest::keyClick(grid()->view(), Qt::Key(key));
        QApplication::processEvents();
    }
    // Closes the grade file (protected again) and reads its tables from a decrypted copy.
    QHash<QString, QList<QHash<QString, QString>>> tabellen(const QStringList& namen)
    {
        WLQDat.NotenCheck = false;
        ld()->SchliesseNotendatei();
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        const QString kopie = dir + QStringLiteral("/kopie.mdb");
        EXPECT_TRUE(DecryptNotendatei(rzt, kopie));
        QHash<QString, QList<QHash<QString, QString>>> out;
        for (const QString& n : namen) {
            QString fehler;
            out[n] = wlqtest::mdbExportRows(kopie, n, &fehler);
            EXPECT_FALSE(out[n].isEmpty()) << qPrintable(fehler);
        }
        return out;
    }
    static QHash<QString, QString> satz(const QList<QHash<QString, QString>>& rows, const QString& feld, int id)
    {
        for (const auto& r : rows)
            if (r.value(feld).toInt() == id)
                return r;
        return {};
    }
};

TEST_F(RibbonLDEditoren, RemarkAndCompetenceEditorsStoreWhatIsSaved)
{
    const tSpalten sp = WLQDat.Spalten;
    // Subject remark: Insert in its cell; the phrase "#A1" is expanded for the row's pupil.
    WLQDat.KompSpalteAnzeigen = false;
    const int fbZeile = ersteZeile(sp.FB);
    ASSERT_GE(fbZeile, 0);
    QString caption, vorname;
    SetKaltorMemoRunner([&](TFEditKaltorMemo& d) {
        caption = d.windowTitle();
        vorname = d.Schueler.Vorname;
        d.Memo->setPlainText(QStringLiteral("#A1"));
        QTest::keyClick(d.Memo, Qt::Key_F11);
    });
    taste(fbZeile, sp.FB, Qt::Key_Insert);
    ASSERT_FALSE(vorname.isEmpty()) << "the editor opened for the row's pupil";
    EXPECT_TRUE(caption.contains(QStringLiteral("Fach: "))) << qPrintable(caption);
    const QString fbText = vorname + QStringLiteral(" arbeitet stets konzentriert und sorgfältig.");
    EXPECT_EQ(grid()->cell(fbZeile, sp.FB), fbText);

    // A part-grade remark: Enter in its cell, no phrase area; two lines stored with CR LF.
    int tlSpalte = -1, tlZeile = -1;
    for (int c = 0; c < grid()->columnCount() && tlZeile < 0; ++c) {
        if (!sp.TLBs.test(size_t(c)))
            continue;
        tlSpalte = c;
        tlZeile = ersteZeile(c, [&](int r) {
            tTeilLeistung t;
            return ld()->GetTeilLeistung(c, r, t);
        });
    }
    ASSERT_GE(tlZeile, 0) << "the sample file has part grades";
    tTeilLeistung tl;
    ASSERT_TRUE(ld()->GetTeilLeistung(tlSpalte, tlZeile, tl));
    bool phrasen = true;
    SetKaltorMemoRunner([&](TFEditKaltorMemo& d) {
        phrasen = d.agbFloskeln->isVisibleTo(&d);
        d.Memo->setPlainText(QStringLiteral("Nachschreibtermin\nwahrgenommen"));
        QTest::keyClick(d.Memo, Qt::Key_F11);
    });
    taste(tlZeile, tlSpalte, Qt::Key_Return);
    EXPECT_FALSE(phrasen);

    // Competences: Insert in the competence cell of a row whose subject has a list; the first
    // line gets "sicher". The lists are read at start, which this window did not run.
    for (int n = 5; n <= 10; ++n) {
        const QString liste = dir + QStringLiteral("/Ini/kompetenzen%1.csv").arg(n);
        ASSERT_TRUE(QFile::exists(liste)) << qPrintable(liste);
        LoadKompetenzListe(liste, n);
    }
    WLQDat.KompSpalteAnzeigen = true;
    ld()->FillLDGrid();
    // (The grade file keeps both in one column: another row than the remark's.)
    const int kZeile = ersteZeile(sp.Komp, [&](int r) {
        return r != fbZeile && leistungId(r) != leistungId(fbZeile) && grid()->cell(r, sp.KF) == QStringLiteral("J");
    });
    ASSERT_GE(kZeile, 0) << "the sample file has rows with competences";
    QStringList angeboten;
    SetKompetenzenRunner([&](TFKompetenzen& d) {
        for (int r = 0; r < d.asgKompetenzen->rowCount(); ++r)
            angeboten << d.asgKompetenzen->cell(r, 2);
        emit d.asgKompetenzen->cellDoubleClicked(0, 3);
        d.agb_Save->click();
    });
    taste(kZeile, sp.Komp, Qt::Key_Insert);
    ASSERT_FALSE(angeboten.isEmpty());
    const QString kText = grid()->cell(kZeile, sp.Komp);
    EXPECT_TRUE(kText.section(QStringLiteral("\r\n"), 0, 0).endsWith(QStringLiteral("|KN:1:X"))) << qPrintable(kText);
    EXPECT_EQ(kText.count(QStringLiteral("\r\n")), angeboten.size() - 1);

    const int fbId = leistungId(fbZeile), kId = leistungId(kZeile);
    const auto t = tabellen({QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Teilleistungen")});
    EXPECT_EQ(satz(t[QStringLiteral("SchuelerLeistungsDaten")], QStringLiteral("Leistung_ID"), fbId)
                  .value(QStringLiteral("Lernentw")),
              fbText);
    EXPECT_EQ(satz(t[QStringLiteral("SchuelerLeistungsDaten")], QStringLiteral("Leistung_ID"), kId)
                  .value(QStringLiteral("Lernentw")),
              kText);
    EXPECT_EQ(satz(t[QStringLiteral("Teilleistungen")], QStringLiteral("ID"), tl.ID).value(QStringLiteral("Bemerkung")),
              QStringLiteral("Nachschreibtermin\r\nwahrgenommen"));
}

// A part-grade remark longer than its column: the editor's maximum is the column's size in
// the file, not the larger one of the user row, and a save the file refuses leaves the editor
// open with the text, which the teacher shortens and saves.
TEST_F(RibbonLDEditoren, ARemarkTheColumnCannotHoldStaysInTheEditor)
{
    const tSpalten sp = WLQDat.Spalten;
    int tlSpalte = -1, tlZeile = -1;
    for (int c = 0; c < grid()->columnCount() && tlZeile < 0; ++c) {
        if (!sp.TLBs.test(size_t(c)))
            continue;
        tlSpalte = c;
        tlZeile = ersteZeile(c, [&](int r) {
            tTeilLeistung t;
            return ld()->GetTeilLeistung(c, r, t);
        });
    }
    ASSERT_GE(tlZeile, 0) << "the sample file has part grades";
    tTeilLeistung tl;
    ASSERT_TRUE(ld()->GetTeilLeistung(tlSpalte, tlZeile, tl));
    const QString vorher = grid()->cell(tlZeile, tlSpalte);
    WLQDat.RZTUserDat.MaxZB = 600;
    const QString lang(300, QLatin1Char('a')), kurz(250, QLatin1Char('b'));
    int maximum = 0;
    QString zaehler;
    TFEditKaltorMemo::Ergebnis nachLang = TFEditKaltorMemo::Ergebnis::OK;
    QString imEditor;
    dialogs.answer(mrOK); // the message of the refused write
    SetKaltorMemoRunner([&](TFEditKaltorMemo& d) {
        maximum = d.MaxZeichen;
        d.Memo->setPlainText(lang);
        zaehler = d.lZeichenZahl->text();
        QTest::keyClick(d.Memo, Qt::Key_F11);
        nachLang = d.ergebnis();
        imEditor = d.Memo->toPlainText();
        d.Memo->setPlainText(kurz);
        QTest::keyClick(d.Memo, Qt::Key_F11);
    });
    taste(tlZeile, tlSpalte, Qt::Key_Return);
    EXPECT_EQ(maximum, 255);
    EXPECT_EQ(zaehler, QStringLiteral("300 Zeichen (max. 255)"));
    EXPECT_EQ(nachLang, TFEditKaltorMemo::Ergebnis::Offen) << "the refused save keeps the editor open";
    EXPECT_EQ(imEditor, lang);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.shown()[0].content.contains(QStringLiteral("passt nicht"))) << qPrintable(dialogs.shown()[0].content);
    EXPECT_NE(vorher, kurz);
    EXPECT_EQ(grid()->cell(tlZeile, tlSpalte), kurz);

    const auto t = tabellen({QStringLiteral("Teilleistungen")});
    EXPECT_EQ(satz(t[QStringLiteral("Teilleistungen")], QStringLiteral("ID"), tl.ID).value(QStringLiteral("Bemerkung")), kurz);
}

// The grade palette enters into the grade grid: a grade row takes the grade and the grid moves
// on, an AG row only its own codes, a locked row nothing, the last row keeps the current row.
TEST_F(RibbonLDEditoren, GradePaletteClicksReachTheFile)
{
    const tSpalten sp = WLQDat.Spalten;
    WLQDat.NotenEingabeHilfe = true;
    WLQDat.NotenEingabeHilfePkte = false;
    const auto art = [&](int r) { return grid()->cell(r, sp.Art); };
    const int puk = ersteZeile(sp.Noten, [&](int r) { return art(r) == QStringLiteral("PUK"); });
    const int ag = ersteZeile(sp.Noten, [&](int r) { return art(r) == QStringLiteral("AGGT"); });
    ASSERT_GE(puk, 0);
    ASSERT_GE(ag, 0);
    const int letzte = grid()->realRow(grid()->shownRowCount() - 1);
    ASSERT_TRUE(ld()->CanEditCell(letzte, sp.Noten));
    const auto klick = [&](int zeile, const char* code) {
        QApplication::setActiveWindow(w.get());
        grid()->setCurrent(zeile, sp.Noten);
        QApplication::processEvents();
        TfNotenEingabeHilfe* p = NotenEingabeHilfe();
        EXPECT_NE(p, nullptr) << "the palette follows the current row";
        if (p)
            p->Knopf(QString::fromLatin1(code))->click();
        QApplication::processEvents();
    };

    klick(puk, "2-");
    EXPECT_EQ(grid()->cell(puk, sp.Noten), QStringLiteral("2-"));
    EXPECT_EQ(grid()->shownRow(grid()->currentRealRow()), grid()->shownRow(puk) + 1) << "one row down";
    const QString agVorher = grid()->cell(ag, sp.Noten);
    klick(ag, "1"); // not an AG code: disabled
    EXPECT_EQ(grid()->cell(ag, sp.Noten), agVorher);
    klick(ag, "E2");
    EXPECT_EQ(grid()->cell(ag, sp.Noten), QStringLiteral("E2"));
    const char* letzteNote = art(letzte) == QStringLiteral("AGGT") ? "E3" : "4";
    klick(letzte, letzteNote);
    EXPECT_EQ(grid()->currentRealRow(), letzte) << "nothing after the last row";
    EXPECT_EQ(grid()->cell(letzte, sp.Noten), QString::fromLatin1(letzteNote));
    const QString pukVorher = grid()->cell(puk, sp.Noten);
    WLQDat.LAPara.NoEdit.RO = true; // the section is read only: nothing is entered
    klick(puk, "5");
    EXPECT_EQ(grid()->cell(puk, sp.Noten), pukVorher);
    WLQDat.LAPara.NoEdit.RO = false;

    const QHash<int, QString> erwartet = {{leistungId(puk), QStringLiteral("2-")},
                                          {leistungId(ag), QStringLiteral("E2")},
                                          {leistungId(letzte), QString::fromLatin1(letzteNote)}};
    const auto t = tabellen({QStringLiteral("SchuelerLeistungsDaten")});
    for (auto it = erwartet.begin(); it != erwartet.end(); ++it)
        EXPECT_EQ(satz(t[QStringLiteral("SchuelerLeistungsDaten")], QStringLiteral("Leistung_ID"), it.key())
                      .value(QStringLiteral("NotenKrz")),
                  it.value())
            << it.key();
}

// The palette with points labels offers the same grades as with grade labels (the file's
// catalogue writes points below ten with a leading zero, the labels without), and a points
// button writes its grade.
TEST_F(RibbonLDEditoren, PointsLabelsOfThePaletteEnableAndWriteEveryGrade)
{
    const tSpalten sp = WLQDat.Spalten;
    const int puk = ersteZeile(sp.Noten, [&](int r) {
        return grid()->cell(r, sp.Art) == QStringLiteral("PUK") && grid()->cell(r, sp.Noten) != QStringLiteral("3+");
    });
    ASSERT_GE(puk, 0);
    const int andere = grid()->realRow(grid()->shownRow(puk) == 0 ? 1 : 0);
    const QStringList codes = {"1+", "1", "1-", "2+", "2", "2-", "3+", "3", "3-", "4+", "4", "4-", "5+", "5", "5-", "6"};
    const auto aktiv = [&](bool punkte) {
        WLQDat.NotenEingabeHilfe = true;
        WLQDat.NotenEingabeHilfePkte = punkte;
        QApplication::setActiveWindow(w.get());
        grid()->setCurrent(andere, sp.Noten);
        grid()->setCurrent(puk, sp.Noten);
        QApplication::processEvents();
        QStringList out;
        TfNotenEingabeHilfe* p = NotenEingabeHilfe();
        EXPECT_NE(p, nullptr);
        if (!p)
            return out;
        EXPECT_EQ(p->PktModus(), punkte);
        for (const QString& c : codes)
            if (p->Knopf(c)->isEnabled())
                out << (punkte ? p->Knopf(c)->text() : c);
        return out;
    };
    const QStringList noten = aktiv(false);
    ASSERT_TRUE(noten.contains(QStringLiteral("3+"))) << qPrintable(noten.join(u' '));
    CloseNotenEingabeHilfe();
    const QStringList punkte = aktiv(true);
    QStringList erwartet;
    for (const QString& c : noten)
        erwartet << PunkteBeschriftung(c);
    EXPECT_EQ(punkte, erwartet);
    TfNotenEingabeHilfe* p = NotenEingabeHilfe();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Knopf(QStringLiteral("3+"))->text(), QStringLiteral("9"));
    p->Knopf(QStringLiteral("3+"))->click();
    QApplication::processEvents();
    EXPECT_EQ(grid()->cell(puk, sp.Noten), QStringLiteral("3+"));
    const int id = leistungId(puk);
    CloseNotenEingabeHilfe();
    const auto t = tabellen({QStringLiteral("SchuelerLeistungsDaten")});
    EXPECT_EQ(satz(t[QStringLiteral("SchuelerLeistungsDaten")], QStringLiteral("Leistung_ID"), id).value(QStringLiteral("NotenKrz")),
              QStringLiteral("3+"));
}

} // namespace
