// The grade tab on a grade file made by tools/wlq-sample: opened through the data module,
// a grade typed into the grid, the file closed (encrypted again), a decrypted copy read
// back with mdb-export.
#include "ui/gradetab/leistungsdaten.h"

#include "core/data/datamodule.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"
#include "support/kleinesdateisystem.h"
#include "support/png.h"
#include "support/process.h"
#include "ui/dialogs/auswahl.h"
#include "ui/gradetab/gradegridfixture.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/gradetab/ldspalten.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Test-Passphrase-1");

// One CSV line of mdb-export split at commas outside quotes, quotes removed.
QStringList csvFields(const QString& line)
{
    QStringList out;
    QString cur;
    bool q = false;
    for (QChar c : line) {
        if (c == u'"')
            q = !q;
        else if (c == u',' && !q) {
            out << cur;
            cur.clear();
        } else
            cur += c;
    }
    // The last field has no comma after it, so it is appended once the loop ends. An empty line
    // therefore gives one empty field rather than none.
    out << cur;
    return out;
}

// Each test gets a fresh directory with a sample tree made by wlq-sample, the global WLQDat reset
// and configured for it, a data module and a shown grade widget. Everything a test leaves open is
// closed again in TearDown.
struct GradeFileFixture : ::testing::Test {
    // dir is the per-test output directory. rzt is the encrypted grade file that the export
    // helpers close and decrypt, and the refused-write test points it at a small file system.
    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    std::unique_ptr<LeistungsdatenWidget> w;

    void SetUp() override
    {
        // WLQDat is global state that the widget and the data module both read, so it is reset
        // here and again in TearDown. No setting from another test reaches this one.
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The directory is named after the running test, so every test works on its own freshly
        // generated files.
        dir = wlqtest::freshDir(QStringLiteral("gradegrid_file_") + QString::fromLatin1(info->name()));
        int code = -1;
        // Generates the sample tree under dir, encrypted with kPassphrase. code receives the exit
        // status, and the tool's output is printed if it fails.
        const QString out = wlqtest::runProgram(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
                                {"--out", dir, "--passphrase", kPassphrase}, &code);
        ASSERT_EQ(code, 0) << qPrintable(out);
        // These paths point into the generated tree. KeyPath and NotenPath end in a slash because
        // file names are appended to them directly, as for rzt below.
        WLQDat.LProtFN = dir + "/LProt.Dat";
        WLQDat.KeyPath = dir + "/Key/";
        WLQDat.NotenPath = dir + "/Noten/";
        // The abbreviation, year and section match the file name mue_2025_1.rzt that rzt is built
        // from. The passphrase is the one the sample was encrypted with.
        WLQDat.Lehrer.Kuerzel = "MUE";
        WLQDat.Lehrer.PGPPassphrase = kPassphrase;
        WLQDat.LAPara.SchulJahr = 2025;
        WLQDat.LAPara.Abschnitt = 1;
        // Turns every optional column and the learning-group and chart displays on. The
        // hidden-columns test switches three of them off again before it opens the file.
        WLQDat.PunktSpalteAnzeigen = WLQDat.FSSpaltenAnzeigen = WLQDat.MSpalteAnzeigen = true;
        WLQDat.KursSpalteAnzeigen = WLQDat.KursArtSpalteAnzeigen = WLQDat.ZuwSpalteAnzeigen = true;
        WLQDat.TLSpaltenAnzeigen = WLQDat.TLBemSpaltenAnzeigen = true;
        WLQDat.ZeigeLerngruppen = WLQDat.ZeigeNotenDiagramm = true;
        WLQDat.NotenHGFarbe = 0x00E0FFFF;
        WLQDat.TLSperrFarbe = 0x00C8C8C8;
        rzt = WLQDat.NotenPath + "mue_2025_1.rzt";
        ASSERT_TRUE(QFile::exists(rzt));
        dm = std::make_unique<TdmWLQ>();
        w = std::make_unique<LeistungsdatenWidget>();
        // The beep is silenced for all tests. The invalid-grade test replaces it with a counter to
        // check that a refused entry beeps once.
        w->umgebung().beep = [] {};
        // The widget is sized and shown so the grid has real geometry. The pick-list placement
        // check needs visualRect and mapToGlobal, and the saved pictures need it as well.
        w->resize(1400, 700);
        w->show();
    }
    void TearDown() override
    {
        // The widget goes first, then the data module it was opened with. A file a test left open
        // is closed with NotenCheck cleared, as every close in this file does.
        w.reset();
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dm.reset();
        WLQDat = TWLQDat();
    }
    // Every helper reaches the grade grid through this accessor.
    Grid* g() const { return w->asgLeistungsdaten; }
    // The first shown lower-level row whose part-grade cell (grade and remark) can be
    // edited, with that grade column; -1, -1 when there is none.
    std::pair<int, int> sekITeilnote() const
    {
        // Walks the shown rows top down and maps each to its real row, so the result names a model
        // row whatever the sort or filter. Only lower-level rows are considered, and the first
        // column from kLDFesteSpalten on that is a part-grade column whose own cell and next cell
        // can both be edited wins. The next column is the remark (see IsTLBemSpalte in the remark
        // test).
        for (int i = 0; i < g()->shownRowCount(); ++i) {
            const int r = g()->realRow(i);
            tLeistung l;
            if (!w->GetLeistung(r, l) || !w->umgebung().isSekI(l.ASDJahrgang))
                continue;
            for (int c = kLDFesteSpalten; c < g()->columnCount(); ++c)
                if (IsTLNotenSpalte(c) && w->CanEditCell(r, c) && w->CanEditCell(r, c + 1))
                    return {r, c};
        }
        return {-1, -1};
    }
    // Both helpers pass the grade grid to the shared gradegrid helpers, so tests address cells by
    // real row and logical column.
    QLineEdit* startEdit(int row, int col) { return gradegrid::startEdit(*g(), row, col); }
    void type(int row, int col, const QString& text) { gradegrid::type(*g(), row, col, text); }
    // Closes the grade file (encrypting it again) once, decrypts a copy and returns the rows
    // of `table` from mdb-export, each by column name.
    QList<QHash<QString, QString>> exportTable(const QString& table)
    {
        // The decrypted copy is made only while the file is still open. A later call, or one after
        // the test closed the file itself, reads the copy as it was, so every export in a test
        // shows the state of the first close.
        const QString copy = dir + "/copy.mdb";
        if (dm->IsOpen()) {
            // Order matters: the widget lets go of the file first, then NotenCheck is cleared and
            // the data module closes and encrypts it again. Only then is a plain copy decrypted
            // for mdb-export.
            w->SchliesseNotendatei();
            WLQDat.NotenCheck = false;
            EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
            EXPECT_TRUE(DecryptNotendatei(rzt, copy));
        }
        int code = -1;
        const QString csv = wlqtest::runProgram("mdb-export", {copy, table}, &code);
        EXPECT_EQ(code, 0) << qPrintable(csv);
        // The first line is the header and every later line is one row, keyed by header name. A
        // row with fewer fields gets empty strings. Example: header Leistung_ID,NotenKrz and row
        // 17,"2" give {Leistung_ID: "17", NotenKrz: "2"}.
        const QStringList lines = csv.split('\n', Qt::SkipEmptyParts);
        const QStringList head = csvFields(lines.value(0));
        QList<QHash<QString, QString>> out;
        for (const QString& l : lines.mid(1)) {
            const QStringList f = csvFields(l);
            QHash<QString, QString> row;
            for (int i = 0; i < head.size(); ++i)
                row.insert(head[i], f.value(i));
            out << row;
        }
        return out;
    }
    QHash<QString, QString> exportRow(int leistungId, const QString& table = "SchuelerLeistungsDaten",
                                      const QString& idField = "Leistung_ID")
    {
        // Returns the first exported row whose idField reads as leistungId, or an empty hash,
        // which callers check with isEmpty. A value that is not a number reads as 0.
        for (const auto& row : exportTable(table))
            if (row.value(idField).toInt() == leistungId)
                return row;
        return {};
    }
    // The grade record on disk still holds the grade it was read with, not marked changed.
    void expectStoredUnchanged(const tLeistung& l)
    {
        // Compares the file against the record as it was read at opening. The grade must be the
        // same and the Modifiziert flag must be "1" or "0" exactly as it was then.
        const auto rec = exportRow(l.Leistung_ID);
        EXPECT_EQ(rec.value("NotenKrz"), l.NotenKrz);
        EXPECT_EQ(rec.value("Modifiziert"), l.Modifiziert ? "1" : "0");
    }
    // The shown rows, top down, whose record passes `pred`.
    QList<int> shownRows(const std::function<bool(int row, const tLeistung&)>& pred) const
    {
        // Rows come back in display order, so first() is the topmost shown row that passes. Rows
        // whose record cannot be read are left out.
        QList<int> out;
        for (int i = 0; i < g()->shownRowCount(); ++i) {
            const int r = g()->realRow(i);
            tLeistung l;
            if (w->GetLeistung(r, l) && pred(r, l))
                out << r;
        }
        return out;
    }
    bool editableGrade(int r, const tLeistung& l) const
    {
        // A row counts as gradable when its course kind is not AGGT, its grade cell can be edited
        // and its year is lower-level by isSekI. Typing or a key on such a row is expected to
        // reach the record.
        return l.Kursartkrz != "AGGT" && w->CanEditCell(r, WLQDat.Spalten.Noten) && w->umgebung().isSekI(l.ASDJahrgang);
    }
    QString logText() const
    {
        // The whole action log is decoded from Windows-1252. Tests take what an action added as
        // logText().mid(length before). A log that cannot be opened reads as an empty string.
        QFile f(WLQDat.LProtFN);
        return f.open(QIODevice::ReadOnly) ? decodeWindows1252(f.readAll()) : QString();
    }
    // As the action log (a Windows-1252 file) holds it: other letters read back as "?".
    static QString zeilenText(const tLeistung& l)
    {
        // Encoding and decoding again turns every character that Windows-1252 lacks into what the
        // log file holds. The ", Kurs: ..." part appears only when the record has a course short
        // name.
        return decodeWindows1252(encodeWindows1252(QString("Schüler: ") + l.Klasse + " " + l.NachVorName + ", Fach: " + l.FachBez
                                                   + (l.KurzBez.isEmpty() ? QString() : ", Kurs: " + l.KurzBez) + ": "));
    }
    // Insert, Enter or Delete in a cell, as the main window hands them to the key table.
    bool key(int row, int col, int k)
    {
        // Fills the key-table cell the way the main window does. It takes the cell text, the KF
        // column reading "J" and whether the cell may be edited. The return value tells whether
        // the key table consumed the key. Pending events are processed before returning, so the
        // caller sees the grid already updated.
        GridKeyZelle z;
        z.zeile = row;
        z.spalte = col;
        z.text = g()->cell(row, col);
        z.kfJ = g()->cell(row, WLQDat.Spalten.KF) == "J";
        z.editierbar = w->CanEditCell(row, col);
        const bool consumed = GridKeyDown(z, k, Qt::NoModifier);
        QApplication::processEvents();
        return consumed;
    }
    // The count is case-sensitive, so part-grade lines ("Teilleistungsdaten ändern: ") do not
    // count here. Only changes to the grade record itself count.
    static int changeLines(const QString& log) { return log.count("Leistungsdaten ändern: "); }
    // The learning-group grid's cell of the group a grade row belongs to.
    QString lgCell(const tLeistung& l, int col) const
    {
        // Course grades are matched by Kurs_ID in column 5. Class grades, whose Kurs_ID is -1, are
        // matched by subject in column 2 and by the class appearing in column 1's comma-separated
        // list. The first matching row's cell in col is returned, or "?" when no group matches.
        Grid* lg = w->asgLerngruppen;
        for (int r = 0; r < lg->rowCount(); ++r) {
            const bool kurs = l.Kurs_ID != -1 && lg->cell(r, 5) == QString::number(l.Kurs_ID);
            const bool klasse = l.Kurs_ID == -1 && lg->cell(r, 2) == l.FachBez && lg->cell(r, 1).split(',').contains(l.Klasse);
            if (kurs || klasse)
                return lg->cell(r, col);
        }
        return "?";
    }
};

} // namespace

TEST_F(GradeFileFixture, TypedGradeReachesTheFileWithCounterpartAndLog)
{
    // A local copy of the name is passed, so rzt stays as it was whatever OpenNotendatei does with
    // its argument.
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    ASSERT_GT(g()->rowCount(), 10);
    // The column indices are taken once after opening and used for every cell access below.
    const tSpalten sp = WLQDat.Spalten;
    // A lower-level row without grade, not AGGT, after sorting by the grid.
    int row = -1;
    tLeistung l;
    // The loop stops at the first hit, so l still holds that row's record when it ends. The
    // condition requires an empty grade, not AGGT, an editable grade cell and a Fix cell other
    // than "x". The FindInList check does not depend on the row: it only requires "2" in slNoten2.
    for (int i = 0; i < g()->shownRowCount() && row < 0; ++i) {
        const int r = g()->realRow(i);
        if (w->GetLeistung(r, l) && l.NotenKrz.isEmpty() && l.Kursartkrz != "AGGT" && w->CanEditCell(r, sp.Noten)
            && FindInList("2", WLQDat.slNoten2, 1, false) >= 0 && g()->cell(r, sp.Fix) != "x")
            row = r;
    }
    ASSERT_GE(row, 0) << "no empty grade in the sample";
    // The chart title and the graded count are taken before typing, so the effect of the single
    // entry can be checked.
    const QString titelVorher = w->ChartLDVerteilung->chart()->title();
    const int gradedBefore = WLQDat.NotenVerteilung.NAnzahl;
    wlqtest::savePng(w.get(), "gradegrid_file");

    ScriptedDialogResponder dialogs;
    type(row, sp.Noten, "2");
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(g()->cell(row, sp.Noten), "2");
    // The expected points are field 4 of the slNoten line for grade "2", trimmed. Typing a grade
    // is expected to fill the points cell with this counterpart.
    const QString punkte = GetField(4, kFeldTrenner, WLQDat.slNoten.value(FindInList("2", WLQDat.slNoten, 1, false))).trimmed();
    EXPECT_EQ(g()->cell(row, sp.Punkte), punkte);
    // The row had no grade before, so the graded count rises by exactly one.
    EXPECT_EQ(WLQDat.NotenVerteilung.NAnzahl, gradedBefore + 1);
    EXPECT_NE(w->ChartLDVerteilung->chart()->title(), QString()) << titelVorher.toStdString();

    QFile logFile(WLQDat.LProtFN);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString log = decodeWindows1252(logFile.readAll());
    // An empty old value appears as "x" in the log line, hence "x -> 2".
    const QString expected = "<m>Schüler: " + l.Klasse + " " + l.NachVorName + ", Fach: " + l.FachBez
        + (l.KurzBez.isEmpty() ? QString() : ", Kurs: " + l.KurzBez) + ": Leistungsdaten ändern: NotenKrz: x -> 2</m>";
    EXPECT_TRUE(log.contains(expected)) << qPrintable(log.right(400)) << "\nexpected " << qPrintable(expected);

    w->SchliesseNotendatei();
    // Grade, points and the modified flag must all be in the file after it is closed and encrypted
    // again.
    const auto rec = exportRow(l.Leistung_ID);
    ASSERT_FALSE(rec.isEmpty());
    EXPECT_EQ(rec.value("NotenKrz"), "2");
    EXPECT_EQ(rec.value("Punkte"), punkte);
    EXPECT_EQ(rec.value("Modifiziert"), "1");
}

TEST_F(GradeFileFixture, MissingAndEmptyFilesAreReported)
{
    ScriptedDialogResponder dialogs;
    // One OK is queued for each of the two reports expected below.
    dialogs.answer(mrOK).answer(mrOK);
    QString missing = WLQDat.NotenPath + "MUE_2025_1_fehlt.rzt";
    EXPECT_FALSE(w->OpenNotendatei(*dm, missing));
    const QString empty = WLQDat.NotenPath + "Mue_2025_1_Leer.rzt";
    // Opening for writing creates a zero-length file under the grade path.
    QFile(empty).open(QIODevice::WriteOnly);
    QString e = empty;
    EXPECT_FALSE(w->OpenNotendatei(*dm, e));
    ASSERT_EQ(dialogs.shown().size(), 2);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Notendatei '" + missing + "' nicht gefunden!");
    EXPECT_EQ(dialogs.shown()[1].instruction, "Notendatei '" + empty + "' enthält keine Daten!");
    // The failed open removes the empty file and leaves the data module closed.
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_FALSE(dm->IsOpen());
}

TEST_F(GradeFileFixture, PointsOfAQualificationPupilWriteGradeAndCountsToo)
{
    bool klassenLeitung = false, foerdern = false, zp = true;
    int knopfAufrufe = 0;
    // Records how often the button callback runs and what it receives. zp starts true and the two
    // others false, so the later checks depend on the call itself.
    w->umgebung().knoepfeZeigen = [&](bool k, bool f, bool z) {
        ++knopfAufrufe;
        klassenLeitung = k;
        foerdern = f;
        zp = z;
    };
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    // The sample has head grades, support measures and central-exam grades.
    EXPECT_EQ(knopfAufrufe, 1);
    EXPECT_TRUE(klassenLeitung);
    EXPECT_TRUE(foerdern);
    EXPECT_TRUE(zp);

    const tSpalten sp = WLQDat.Spalten;
    // Picks rows with no grade yet whose points cell can be edited and whose Fix cell is not "x".
    const QList<int> rows = shownRows([&](int r, const tLeistung& l) {
        return l.NotenKrz.isEmpty() && w->CanEditCell(r, sp.Punkte) && g()->cell(r, sp.Fix) != "x";
    });
    ASSERT_FALSE(rows.isEmpty()) << "no ungraded qualification-phase row in the sample";
    const int row = rows.first();
    tLeistung l;
    ASSERT_TRUE(w->GetLeistung(row, l));
    // The first entry of the points list, trimmed, and the grade that noteZuPunkte gives for it.
    // Typing the points is expected to write this grade as well.
    const QString punkte = TrimText(ListLineField1(WLQDat.slPunkte.value(0)));
    const QString note = w->umgebung().noteZuPunkte(punkte);
    ASSERT_FALSE(note.isEmpty());
    const int graded = WLQDat.NotenVerteilung.NAnzahl;
    // The distribution bucket is the first character of the grade read as a number, so a grade
    // "3-" counts in bucket 3.
    const int gradeValue = note.left(1).toInt();
    const int ofValue = WLQDat.NotenVerteilung.Verteilung[gradeValue];
    // The learning-group cell in column 14 is read before and after, and it must rise by one.
    const QString anzVorher = lgCell(l, 14);

    ScriptedDialogResponder dialogs;
    type(row, sp.Punkte, punkte);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(g()->cell(row, sp.Punkte), punkte);
    EXPECT_EQ(g()->cell(row, sp.Noten), note); // the counterpart as the record now holds it
    EXPECT_EQ(WLQDat.NotenVerteilung.NAnzahl, graded + 1);
    EXPECT_EQ(WLQDat.NotenVerteilung.Verteilung[gradeValue], ofValue + 1);
    EXPECT_EQ(lgCell(l, 14), QString::number(anzVorher.toInt() + 1));
    EXPECT_TRUE(w->ChartLDVerteilung->chart()->title().startsWith("Notenverteilung (Schnitt: "));
    EXPECT_TRUE(logText().contains("<m>" + zeilenText(l) + "Leistungsdaten ändern: Punkte: "
                                   + (l.Punkte.trimmed().isEmpty() ? QString("x") : l.Punkte) + " -> " + punkte + "</m>"))
        << qPrintable(logText().right(400));

    const auto rec = exportRow(l.Leistung_ID);
    ASSERT_FALSE(rec.isEmpty());
    EXPECT_EQ(rec.value("Punkte"), punkte);
    EXPECT_EQ(rec.value("NotenKrz"), note);
    EXPECT_EQ(rec.value("Modifiziert"), "1");
}

TEST_F(GradeFileFixture, InvalidGradeCancelledInThePickListKeepsCellAndFile)
{
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    const tSpalten sp = WLQDat.Spalten;
    const QList<int> rows = shownRows([&](int r, const tLeistung& l) { return !l.NotenKrz.isEmpty() && editableGrade(r, l); });
    ASSERT_FALSE(rows.isEmpty());
    const int row = rows.first();
    tLeistung l;
    ASSERT_TRUE(w->GetLeistung(row, l));
    const QString logVorher = logText();

    // The program's own pick list comes up; the teacher closes it without a choice.
    QStringList gezeigt;
    QPoint ort, erwartet;
    QTimer watcher;
    watcher.setInterval(10);
    // The pick list runs modally inside type(), so the test can only reach it from a timer firing
    // in that dialog's event loop. Each tick looks for a modal dialog and records its title. It
    // computes where NebenZelle would place it beside the edited cell in global coordinates on
    // that screen, and closes it with reject.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            gezeigt << dlg->windowTitle();
            // Beside the edited cell, not at a fixed place over the pupil's name.
            QTableView* v = g()->view();
            const QRect r = v->visualRect(g()->viewIndex(row, sp.Noten));
            const QRect zelle(v->viewport()->mapToGlobal(r.topLeft()), r.size());
            ort = dlg->pos();
            erwartet = NebenZelle(zelle, dlg->frameGeometry().size(),
                                  QGuiApplication::screenAt(zelle.center())->availableGeometry());
            dlg->reject();
        }
    });
    watcher.start();
    int beeps = 0;
    w->umgebung().beep = [&] { ++beeps; };
    // "2x" is an entry the grade check turns down, which brings up the pick list that the timer
    // then closes.
    type(row, sp.Noten, "2x");
    watcher.stop();
    // The refused entry beeps once, shows the pick list once at the computed place, leaves the old
    // grade in the cell, shows the balloon and writes nothing to the log or the file.
    EXPECT_EQ(beeps, 1);
    ASSERT_EQ(gezeigt.size(), 1);
    EXPECT_TRUE(gezeigt[0].contains("Noten")) << qPrintable(gezeigt[0]);
    EXPECT_EQ(ort, erwartet);
    EXPECT_EQ(g()->cell(row, sp.Noten), l.NotenKrz);
    EXPECT_TRUE(g()->balloonVisible());
    EXPECT_EQ(g()->balloonText(), "Note wurde nicht gespeichert");
    wlqtest::savePngWithPopups(w.get(), "gradegrid_file_balloon");
    EXPECT_EQ(logText(), logVorher);

    expectStoredUnchanged(l);
}

TEST_F(GradeFileFixture, QuickEntryAndEditsInASortedFilteredMovedGridReachTheRightRecords)
{
    // With quick entry on, one typed character completes a grade and the editor moves on to the
    // next shown row.
    WLQDat.NotenSchnellEingeben = true;
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    const tSpalten sp = WLQDat.Spalten;
    // Name descending, one class only, "Note" dragged next to "Name".
    tLeistung erste;
    // The first gradable row's class becomes the only class left by the filter.
    ASSERT_TRUE(w->GetLeistung(shownRows([&](int r, const tLeistung& l) { return editableGrade(r, l); }).value(0), erste));
    // Sorting, filtering and moving the grade column change only the view. The logical index in
    // WLQDat.Spalten and the header found by GetLDSpalte must stay the same.
    g()->sortBy(sp.VNName, Qt::DescendingOrder);
    g()->setColumnFilter(sp.Klasse, {erste.Klasse});
    g()->moveColumn(g()->visualColumn(sp.Noten), 3);
    QApplication::processEvents();
    EXPECT_EQ(WLQDat.Spalten.Noten, sp.Noten);
    EXPECT_EQ(g()->title(w->GetLDSpalte("No")), "Note");

    // Two shown neighbours that both take a grade.
    int a = -1, b = -1;
    // Searches for the first pair of rows that are next to each other in display order and can
    // both take a grade.
    for (int i = 0; i + 1 < g()->shownRowCount() && a < 0; ++i) {
        tLeistung la, lb;
        const int ra = g()->realRow(i), rb = g()->realRow(i + 1);
        if (w->GetLeistung(ra, la) && w->GetLeistung(rb, lb) && editableGrade(ra, la) && editableGrade(rb, lb)) {
            a = ra;
            b = rb;
        }
    }
    ASSERT_GE(a, 0) << "no two gradable neighbours in class " << qPrintable(erste.Klasse);
    tLeistung la, lb;
    w->GetLeistung(a, la);
    w->GetLeistung(b, lb);
    // Each value differs from the record's current grade, so both entries change their record and
    // each writes a log line. Example: a current grade "3" gives "4", anything else gives "3".
    const QString v1 = la.NotenKrz == "3" ? "4" : "3";
    const QString v2 = lb.NotenKrz == "5" ? "6" : "5";

    QLineEdit* ed = startEdit(a, sp.Noten);
    ASSERT_TRUE(ed);
    // Both grades are typed in one go. After the first character the editor is expected to have
    // moved on to row b, holding the second one.
    QTest::keyClicks(ed, v1 + v2);
    QApplication::processEvents();
    QApplication::processEvents();
    auto* ed2 = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(ed2);
    EXPECT_EQ(ed2->text(), v2);
    EXPECT_EQ(g()->currentRealRow(), b);
    QTest::keyClick(ed2, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(g()->cell(a, sp.Noten), v1);
    EXPECT_EQ(g()->cell(b, sp.Noten), v2);
    const QString log = logText();
    EXPECT_TRUE(log.contains(zeilenText(la) + "Leistungsdaten ändern: NotenKrz: "
                             + (la.NotenKrz.isEmpty() ? QString("x") : la.NotenKrz) + " -> " + v1));
    EXPECT_TRUE(log.contains(zeilenText(lb) + "Leistungsdaten ändern: NotenKrz: "
                             + (lb.NotenKrz.isEmpty() ? QString("x") : lb.NotenKrz) + " -> " + v2))
        << qPrintable(log.right(600));

    // Every other record is as it was.
    QHash<int, QString> vorher;
    for (const tLeistung& l : WLQDat.lstLeistungen)
        vorher.insert(l.Leistung_ID, l.NotenKrz);
    vorher[la.Leistung_ID] = v1;
    vorher[lb.Leistung_ID] = v2;
    int verglichen = 0;
    for (const auto& rec : exportTable("SchuelerLeistungsDaten")) {
        const int id = rec.value("Leistung_ID").toInt();
        if (!vorher.contains(id))
            continue; // another learning section
        ++verglichen;
        EXPECT_EQ(rec.value("NotenKrz"), vorher.value(id)) << id;
    }
    EXPECT_EQ(verglichen, vorher.size());
}

TEST_F(GradeFileFixture, PartGradeAndRemarkReachTheFileStampedWithDateAndTeacher)
{
    // The clock is fixed so the date stamp on the part grade is predictable. It is reset only
    // after the export, because the export closes and writes the file under the fixed clock.
    Clock::setFixed(QDateTime(QDate(2025, 11, 3), QTime(10, 15, 0)));
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    // A part-grade grade column whose cell holds a part grade, in a lower-level row.
    const auto [row, col] = sekITeilnote();
    ASSERT_GE(row, 0) << "no part grade in the sample";
    tLeistung l;
    tTeilLeistung tl;
    ASSERT_TRUE(w->GetLeistung(row, l));
    ASSERT_TRUE(w->GetTeilLeistung(col, row, tl));
    // Picks a grade different from the stored part grade, so the entry is a change.
    const QString note = tl.NotenKrz == "2" ? "3" : "2";
    type(row, col, note);
    type(row, col + 1, "Referat gut vorbereitet");
    EXPECT_EQ(g()->cell(row, col), note);
    EXPECT_EQ(g()->cell(row, col + 1), "Referat gut vorbereitet");
    const QString log = logText();
    EXPECT_TRUE(log.contains(zeilenText(l) + "Teilleistungsdaten ändern: NotenKrz: "
                             + (tl.NotenKrz.isEmpty() ? QString("x") : tl.NotenKrz) + " -> " + note))
        << qPrintable(log.right(400));
    EXPECT_TRUE(log.contains(zeilenText(l) + "Teilleistungsdaten ändern: Bemerkung: "
                             + (tl.Bemerkung.trimmed().isEmpty() ? QString("x") : tl.Bemerkung)
                             + " -> Referat gut vorbereitet"));

    // Part grades are looked up in Teilleistungen by their own ID column, not by Leistung_ID.
    const auto rec = exportRow(tl.ID, "Teilleistungen", "ID");
    Clock::reset();
    ASSERT_FALSE(rec.isEmpty());
    EXPECT_EQ(rec.value("NotenKrz"), note);
    EXPECT_EQ(rec.value("Bemerkung"), "Referat gut vorbereitet");
    // The stamp is expected to carry the teacher ID read with the file and the fixed time, which
    // mdb-export prints as month/day/year.
    EXPECT_EQ(rec.value("Lehrer_ID").toInt(), WLQDat.RZTUserDat.Lehrer_ID);
    EXPECT_TRUE(rec.value("Datum").startsWith("11/03/25 10:15:00")) << qPrintable(rec.value("Datum"));
    EXPECT_EQ(rec.value("Modifiziert"), "1");
}

// A long part-grade remark typed into its cell: the editor takes no more than the remark
// column of the open file holds, and that much reaches the file.
TEST_F(GradeFileFixture, APartGradeRemarkCellTakesAtMostItsColumnsSize)
{
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    const auto [row, col] = sekITeilnote();
    ASSERT_GE(row, 0) << "no part grade in the sample";
    const int bem = col + 1;
    ASSERT_TRUE(IsTLBemSpalte(bem));
    // The remark column's length as the open file defines it must lie between 1 and 299, so the
    // 300 characters typed below always overrun it.
    const int laenge = dm->TextSpaltenLaenge("Teilleistungen", "Bemerkung");
    ASSERT_GT(laenge, 0);
    ASSERT_LT(laenge, 300);
    tTeilLeistung tl;
    ASSERT_TRUE(w->GetTeilLeistung(bem, row, tl));
    QString getippt;
    // Builds "Wort0 Wort1 ..." until it reaches 300 characters, then cuts it to exactly 300.
    for (int i = 0; getippt.size() < 300; ++i)
        getippt += QString("Wort%1 ").arg(i);
    getippt.truncate(300);

    ScriptedDialogResponder dialogs;
    QLineEdit* ed = startEdit(row, bem);
    ASSERT_TRUE(ed);
    QTest::keyClicks(ed, getippt);
    // The editor keeps only the first laenge characters. If the column held 255, the editor, the
    // cell and the file would all end with the first 255 typed characters.
    ASSERT_EQ(ed->text(), getippt.left(laenge)) << "the editor takes what the column holds";
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_FALSE(g()->isEditing());
    EXPECT_EQ(g()->cell(row, bem), getippt.left(laenge));
    wlqtest::savePng(w.get(), "teilleistung_lange_bemerkung");
    EXPECT_EQ(exportRow(tl.ID, "Teilleistungen", "ID").value("Bemerkung"), getippt.left(laenge));
}

// A write the file refuses (the disk is full) keeps the typed text in the cell's editor, the
// stored value in the cell and the file unchanged; once there is room, Enter stores it. (The
// file is opened afresh for each column: its first write needs room for the journal.)
TEST_F(GradeFileFixture, ARefusedWriteKeepsTheTypedTextInTheEditor)
{
    // A 16 MiB file system under dir can be filled on demand. rzt is pointed at a copy on it, so
    // every open and the export helpers use that copy.
    wlqtest::KleinesDateisystem fs(dir + "/voll", 16 * 1024 * 1024);
    ASSERT_TRUE(fs.ok()) << qPrintable(fs.error());
    rzt = fs.path() + "/mue_2025_1.rzt";
    ASSERT_TRUE(QFile::copy(dir + "/Noten/mue_2025_1.rzt", rzt));
    enum Spalte { Bemerkung, Note };
    // Each case names a column and the text to type. An empty text is replaced at runtime by "3"
    // if the cell holds "2", else "2". The chosen text is stored back into the case and checked in
    // the file after the loop.
    struct Fall {
        const char* was;
        Spalte spalte;
        QString text;
    } faelle[] = {
        {"part-grade remark", Bemerkung, "Referat gut vorbereitet"},
        {"grade", Note, ""},
    };
    ScriptedDialogResponder dialogs;
    int row = -1, tlCol = -1;
    for (Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        QString fn = rzt;
        ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
        std::tie(row, tlCol) = sekITeilnote();
        ASSERT_GE(row, 0) << "no part grade in the sample";
        // The remark case edits the column after the part grade. The grade case edits the record's
        // grade column.
        const int spalte = f.spalte == Bemerkung ? tlCol + 1 : WLQDat.Spalten.Noten;
        if (f.text.isEmpty())
            f.text = g()->cell(row, spalte) == "2" ? "3" : "2";
        const QString vorher = g()->cell(row, spalte);
        // The disk is filled only after opening, so opening succeeds and the write on Enter is the
        // one that fails.
        ASSERT_TRUE(fs.fill());
        QLineEdit* ed = startEdit(row, spalte);
        ASSERT_TRUE(ed);
        QTest::keyClicks(ed, f.text);
        // One OK is queued for the error report that the refused write shows.
        dialogs.answer(mrOK);
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(dialogs.shown().size(), 1) << "the failed write is reported";
        EXPECT_TRUE(dialogs.last().content.startsWith("Fehlermeldung:")) << qPrintable(dialogs.last().content);
        EXPECT_TRUE(g()->isEditing()) << "the editor stays open";
        auto* offen = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_TRUE(offen);
        EXPECT_EQ(offen->text(), f.text) << "with what was typed";
        EXPECT_EQ(g()->cell(row, spalte), vorher) << "the cell keeps the stored value";
        if (f.spalte == Bemerkung)
            wlqtest::savePng(w.get(), "teilleistung_schreiben_abgelehnt");
        // Only dialogs from the second Enter are checked after this.
        dialogs.clearShown();
        // Room again: the same Enter stores what was typed.
        fs.release();
        QTest::keyClick(offen, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(dialogs.shown().isEmpty());
        EXPECT_FALSE(g()->isEditing());
        EXPECT_EQ(g()->cell(row, spalte), f.text);
        // The file is closed after each case, so the next case opens it afresh.
        w->SchliesseNotendatei();
        EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    }
    // row and tlCol come from the last case. The reopen gives the IDs needed to find both records.
    // exportRow then closes, decrypts and exports the file.
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    tTeilLeistung tl;
    ASSERT_TRUE(w->GetTeilLeistung(tlCol + 1, row, tl));
    tLeistung l;
    ASSERT_TRUE(w->GetLeistung(row, l));
    EXPECT_EQ(exportRow(tl.ID, "Teilleistungen", "ID").value("Bemerkung"), faelle[0].text);
    EXPECT_EQ(exportRow(l.Leistung_ID).value("NotenKrz"), faelle[1].text);
}

// An older grade file without a column the program reads: the reader reports it in German
// with the table's text, the opening ends, and the file is closed and protected again
// (an engine exception used to reach the teacher in English and leave the file open).
TEST_F(GradeFileFixture, UnreadableTablesEndTheOpeningAndTheFileIsProtectedAgain)
{
    struct Fall {
        const char* spalte;  // left out of the generated file
        const char* tabelle; // named in the report
        const char* name;    // the column the report names
    };
    const Fall faelle[] = {
        {"SchuelerLeistungsDaten.Zeigen", "SchuelerLeistungsDaten", "Zeigen"},
        {"Teilleistungen.Art_ID", "Teilleistungen", "Art_ID"},
        {"SchuelerBKFaecher.Vornote", "SchuelerBKFaecher", "Vornote"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.spalte);
        // Each case generates its own tree, lacking one column, under alt_<column>. KeyPath is
        // pointed at that tree's keys so the file can be decrypted.
        const QString alt = dir + "/alt_" + QString::fromLatin1(f.name);
        int code = -1;
        const QString out = wlqtest::runProgram(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
                                {"--out", alt, "--passphrase", kPassphrase, "--without-column", f.spalte}, &code);
        ASSERT_EQ(code, 0) << qPrintable(out);
        WLQDat.KeyPath = alt + "/Key/";
        QString fn = alt + "/Noten/mue_2025_1.rzt";
        // The file must be encrypted before the open, so the later check shows that it was
        // encrypted again.
        ASSERT_TRUE(IsPGPDatei(fn));
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        EXPECT_FALSE(w->OpenNotendatei(*dm, fn));
        ASSERT_EQ(dialogs.shown().size(), 1);
        // The report names the table in the instruction and the missing column and file name in
        // its content. The engine's own text appears only in the log, as the detail line checked
        // last.
        EXPECT_EQ(dialogs.last().instruction,
                  "Fehler beim Zugriff auf die Tabelle \"" + QString::fromLatin1(f.tabelle) + "\"");
        EXPECT_EQ(dialogs.last().raw.content, "Fehlermeldung:\r\rIn der Notendatei 'mue_2025_1.rzt' fehlt die Spalte '"
                                                  + QString::fromLatin1(f.name) + "'.");
        // After the failed open, the data module is closed, nothing counts as read, the grid is
        // empty, the file is encrypted and no open mark is left.
        EXPECT_FALSE(dm->IsOpen());
        EXPECT_FALSE(w->LD_Gelesen());
        EXPECT_EQ(g()->rowCount(), 0);
        EXPECT_TRUE(IsPGPDatei(fn)) << "protected again";
        EXPECT_FALSE(OffenMarkeVorhanden(fn));
        EXPECT_TRUE(logText().contains("(Detail: the result has no column named '" + QString::fromLatin1(f.name) + "')"));
    }
}

// Part grades of an older file whose table Teilleistungen has no column Modifiziert are
// written all the same; the flag goes only where the table has it.
TEST_F(GradeFileFixture, PartGradesOfFilesWithoutTheModifiedFlagAreWritten)
{
    const QString alt = dir + "/ohne_modifiziert";
    int code = -1;
    const QString out = wlqtest::runProgram(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
                            {"--out", alt, "--passphrase", kPassphrase, "--without-column", "Teilleistungen.Modifiziert"},
                            &code);
    ASSERT_EQ(code, 0) << qPrintable(out);
    WLQDat.KeyPath = alt + "/Key/";
    QString fn = alt + "/Noten/mue_2025_1.rzt";
    // No answer is queued, so any dialog at all fails the emptiness check below.
    ScriptedDialogResponder dialogs; // no error may show
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    const auto [row, col] = sekITeilnote();
    ASSERT_GE(row, 0) << "no part grade in the sample";
    tTeilLeistung tl;
    ASSERT_TRUE(w->GetTeilLeistung(col, row, tl));
    const QString note = tl.NotenKrz == "2" ? "3" : "2";
    type(row, col, note);
    type(row, col + 1, "ohne Kennzeichen");
    EXPECT_EQ(g()->cell(row, col), note);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    w->SchliesseNotendatei();
    WLQDat.NotenCheck = false;
    ASSERT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    // The file is already closed here, so exportTable would not decrypt it. The test decrypts it
    // into its own plain copy.
    const QString plain = dir + "/ohne_modifiziert_klar.rzt";
    ASSERT_TRUE(DecryptNotendatei(fn, plain));
    const QString csv = wlqtest::runProgram("mdb-export", {plain, "Teilleistungen"}, &code);
    ASSERT_EQ(code, 0);
    // The header line must not list Modifiziert, which shows that the write did not add the
    // column.
    EXPECT_FALSE(csv.section('\n', 0, 0).contains("Modifiziert"));
    bool gefunden = false;
    for (const QString& line : csv.split('\n'))
        if (csvFields(line).value(0) == QString::number(tl.ID)) {
            gefunden = true;
            EXPECT_TRUE(line.contains("\"" + note + "\"")) << qPrintable(line);
            EXPECT_TRUE(line.contains("ohne Kennzeichen")) << qPrintable(line);
        }
    EXPECT_TRUE(gefunden);
}

TEST_F(GradeFileFixture, PictureWithGradeColoursPartGradesAndLockedCells)
{
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    // The sample gives every row both part grades; drop those of every fifth record, as a
    // file without them would hold, to show the locked cells.
    QSet<int> ohne;
    // Takes the records at indices 0, 5, 10 and so on, and drops every part grade that belongs to
    // one of them. The grid is refilled from the reduced list.
    for (int i = 0; i < WLQDat.lstLeistungen.size(); i += 5)
        ohne.insert(WLQDat.lstLeistungen[i].Leistung_ID);
    WLQDat.lstTeilLeistungen.removeIf([&](const tTeilLeistung& tl) { return ohne.contains(tl.Leistung_ID); });
    w->FillLDGrid();
    const tSpalten& sp = WLQDat.Spalten;
    const int row = g()->realRow(0);
    tLeistung l;
    ASSERT_TRUE(w->GetLeistung(row, l));
    // In the first shown row, every column from kLDFesteSpalten on reads "x" exactly when its
    // record lost its part grades. If it lost them, none of those cells can be edited.
    for (int c = kLDFesteSpalten; c < g()->columnCount(); ++c) {
        EXPECT_EQ(g()->cell(row, c) == "x", ohne.contains(l.Leistung_ID)) << c;
        if (ohne.contains(l.Leistung_ID)) {
            EXPECT_FALSE(w->CanEditCell(row, c));
        }
    }
    EXPECT_FALSE(g()->isColumnHidden(sp.Noten));
    wlqtest::savePng(w.get(), "gradegrid_file_locked");
}

// Columns hidden at the opening are fitted only when shown; whichever way they come back
// (stored states read, columns shown), each has the width a fit of every column gives.
TEST_F(GradeFileFixture, HiddenColumnsGetTheWidthOfAFullFitWhenShown)
{
    // The three flags are off before opening, so the matching columns start hidden and are not
    // fitted.
    WLQDat.PunktSpalteAnzeigen = WLQDat.KursSpalteAnzeigen = WLQDat.TLBemSpaltenAnzeigen = false;
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    const tSpalten& sp = WLQDat.Spalten;
    for (int c : {sp.Punkte, sp.Kurs, sp.ID})
        EXPECT_TRUE(g()->isColumnHidden(c) && g()->isUnfitted(c)) << c;
    // The states are read with every column shown. After FitLDSpalten they must come out the same,
    // so a later fit gives the same widths as a fit of every column at once.
    const QString gelesen = w->GetColumnStates(true); // shows every column
    // A width set by hand survives hiding and showing the column again. The fit of all columns
    // then replaces it.
    g()->setColumnWidth(sp.Kurs, 30);
    g()->setColumnHidden(sp.Kurs, true); // a width set by hand stays
    g()->setColumnHidden(sp.Kurs, false);
    EXPECT_EQ(g()->columnWidth(sp.Kurs), 30);
    w->FitLDSpalten(); // every column shown: all measured at once
    EXPECT_EQ(gelesen, g()->columnStates(true));
    EXPECT_NE(g()->columnWidth(sp.Kurs), 30);
}

// Delete and Insert in the grade grid's cells: every key writes its field once through the
// same write-back as typing (log line, counterpart, modified flag), asks the teacher's
// question first, and the grid and distribution show the result at once.
TEST_F(GradeFileFixture, KeysInCellsWriteOnceThroughTheWriteBack)
{
    // With delete confirmation on, each Delete asks its question first.
    WLQDat.LoeschenBestaetigen = true;
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    // The key commands must be installed, or the key table has nothing to run.
    w->InstallGridKeyOps(gridKeyOps());
    const tSpalten sp = WLQDat.Spalten;
    QStringList picked; // caption and preset of every pick list offered
    // Every pick list offered is recorded as "title|preset" and answered with "2".
    w->umgebung().auswahl = [&](const AuswahlListe& l, const QString& vorgabe) {
        picked << l.titel + "|" + vorgabe;
        return QStringLiteral("2");
    };
    const QString punkte2 =
        GetField(4, kFeldTrenner, WLQDat.slNoten.value(FindInList("2", WLQDat.slNoten, 1, false))).trimmed();

    struct Fall {
        const char* name;
        int col;
        int taste;
        std::function<bool(int, const tLeistung&)> passt;
        QString frage;                  // '' = no question
        QHash<QString, QString> datei;  // stored fields afterwards (mdb-export names)
        QHash<int, QString> zellen;     // cells afterwards
        int zeilen;                     // change lines in the action log
        int benotet;                    // change of the graded count
        QString auswahl;                // pick list offered ('' = none)
    };
    // Absences are parsed to numbers, so a row qualifies only when it holds a positive count.
    const auto fs = [](const tLeistung& l) { return l.FehlStd.toInt(); };
    const auto ufs = [](const tLeistung& l) { return l.uFehlStd.toInt(); };
    const QList<Fall> faelle = {
        {"Del grade", sp.Noten, Qt::Key_Delete,
         [&](int r, const tLeistung& l) { return !l.NotenKrz.isEmpty() && editableGrade(r, l); }, "Eingabe löschen?",
         {{"NotenKrz", ""}, {"Punkte", ""}}, {{sp.Noten, ""}, {sp.Punkte, ""}}, 1, -1, ""},
        {"Del points", sp.Punkte, Qt::Key_Delete,
         [&](int r, const tLeistung& l) { return !l.Punkte.isEmpty() && !l.NotenKrz.isEmpty() && w->CanEditCell(r, sp.Punkte); },
         "Eingabe löschen?", {{"NotenKrz", ""}, {"Punkte", ""}}, {{sp.Noten, ""}, {sp.Punkte, ""}}, 1, -1, ""},
        {"Del absences", sp.FS, Qt::Key_Delete,
         [&](int r, const tLeistung& l) { return ufs(l) > 0 && w->CanEditCell(r, sp.FS); }, "Fehlstunden löschen?",
         {{"FehlStd", "0"}, {"uFehlStd", "0"}}, {{sp.FS, "0"}, {sp.uFS, "0"}}, 2, 0, ""},
        {"Del unexcused", sp.uFS, Qt::Key_Delete,
         [&](int r, const tLeistung& l) { return ufs(l) > 0 && fs(l) > 0 && w->CanEditCell(r, sp.uFS); },
         "Fehlstunden (unentschuldigt) löschen?", {{"uFehlStd", "0"}}, {{sp.uFS, "0"}}, 1, 0, ""},
        {"Del warning", sp.M, Qt::Key_Delete,
         [&](int r, const tLeistung& l) { return l.Warnung == "+" && w->CanEditCell(r, sp.M); }, "Warnung löschen?",
         {{"Warnung", "-"}}, {{sp.M, "-"}}, 1, 0, ""},
        {"Del assignment", sp.Zuw, Qt::Key_Delete,
         [&](int r, const tLeistung& l) { return !l.Zuweisung.isEmpty() && w->CanEditCell(r, sp.Zuw); },
         "Zuweisung löschen?", {{"Zuweisung", "-"}}, {{sp.Zuw, "-"}}, 1, 0, ""},
        {"Ins warning", sp.M, Qt::Key_Insert,
         [&](int r, const tLeistung& l) { return l.Warnung.isEmpty() && w->CanEditCell(r, sp.M); }, "",
         {{"Warnung", "+"}}, {{sp.M, "+"}}, 1, 0, ""},
        {"Ins grade", sp.Noten, Qt::Key_Insert,
         [&](int r, const tLeistung& l) { return l.NotenKrz.isEmpty() && editableGrade(r, l); }, "",
         {{"NotenKrz", "2"}, {"Punkte", punkte2}}, {{sp.Noten, "2"}, {sp.Punkte, punkte2}}, 1, +1, "Noten|"},
    };

    // used keeps each case on a row of its own. done keeps the record ID and case for the single
    // export at the end. The pointers stay valid because faelle outlives the loop.
    QSet<int> used;
    QList<QPair<int, const Fall*>> done; // record id, case
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QList<int> rows = shownRows([&](int r, const tLeistung& l) {
            // Rows whose Fix cell is "x" are skipped as well as rows an earlier case used.
            return !used.contains(r) && g()->cell(r, sp.Fix) != "x" && f.passt(r, l);
        });
        ASSERT_FALSE(rows.isEmpty()) << "no fitting row in the sample";
        const int row = rows.first();
        used.insert(row);
        tLeistung l;
        ASSERT_TRUE(w->GetLeistung(row, l));
        const QString logBefore = logText();
        const int graded = WLQDat.NotenVerteilung.NAnzahl;
        picked.clear();

        ScriptedDialogResponder dialogs;
        if (!f.frage.isEmpty())
            dialogs.answer(mrYes);
        // Example for "Del absences": one question is answered Yes. Both absence cells read "0",
        // two change lines are logged and the graded count is unchanged.
        const bool consumed = key(row, f.col, f.taste);
        // A pick lets the key go on to the grid; every other command keeps it.
        EXPECT_EQ(consumed, f.auswahl.isEmpty());
        ASSERT_EQ(dialogs.shown().size(), f.frage.isEmpty() ? 0 : 1);
        if (!f.frage.isEmpty()) {
            EXPECT_EQ(dialogs.shown()[0].instruction, f.frage);
        }
        EXPECT_EQ(picked, f.auswahl.isEmpty() ? QStringList() : QStringList{f.auswahl});
        for (auto it = f.zellen.begin(); it != f.zellen.end(); ++it)
            EXPECT_EQ(g()->cell(row, it.key()), it.value()) << "column " << it.key();
        const QString added = logText().mid(logBefore.size());
        EXPECT_EQ(changeLines(added), f.zeilen) << qPrintable(added);
        EXPECT_TRUE(added.contains("<m>" + zeilenText(l))) << qPrintable(added);
        EXPECT_EQ(WLQDat.NotenVerteilung.NAnzahl, graded + f.benotet);

        // The same key again finds nothing to change (a pick writes the same value again).
        const QString logAgain = logText();
        ScriptedDialogResponder still;
        // Delete keys and the warning column are pressed a second time and must change nothing.
        // Insert on a grade would run the pick again, so it is not repeated.
        if (f.taste == Qt::Key_Delete || f.col == sp.M)
            key(row, f.col, f.taste);
        EXPECT_TRUE(still.shown().isEmpty());
        EXPECT_EQ(changeLines(logText().mid(logAgain.size())), 0);
        done << qMakePair(l.Leistung_ID, &f);
    }

    // One export after all cases holds every record. Each must carry its expected fields and the
    // modified flag.
    const auto table = exportTable("SchuelerLeistungsDaten");
    for (const auto& [id, f] : done) {
        SCOPED_TRACE(f->name);
        QHash<QString, QString> rec;
        for (const auto& r : table)
            if (r.value("Leistung_ID").toInt() == id)
                rec = r;
        ASSERT_FALSE(rec.isEmpty());
        for (auto it = f->datei.begin(); it != f->datei.end(); ++it)
            EXPECT_EQ(rec.value(it.key()), it.value()) << qPrintable(it.key());
        EXPECT_EQ(rec.value("Modifiziert"), "1");
    }
}

// A declined question, an empty grade and a refused cell leave grid, log and file alone.
TEST_F(GradeFileFixture, KeysThatFindNothingOrAreDeclinedChangeNothing)
{
    // Delete confirmation is on, so the first Delete asks and the No queued below declines it.
    WLQDat.LoeschenBestaetigen = true;
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    w->InstallGridKeyOps(gridKeyOps());
    const tSpalten sp = WLQDat.Spalten;
    const QList<int> graded = shownRows([&](int r, const tLeistung& l) {
        return !l.NotenKrz.isEmpty() && editableGrade(r, l) && g()->cell(r, sp.Fix) != "x";
    });
    const QList<int> empty = shownRows([&](int r, const tLeistung& l) {
        return l.NotenKrz.isEmpty() && editableGrade(r, l) && g()->cell(r, sp.Fix) != "x";
    });
    ASSERT_FALSE(graded.isEmpty());
    ASSERT_FALSE(empty.isEmpty());
    tLeistung l;
    ASSERT_TRUE(w->GetLeistung(graded.first(), l));
    const QString logBefore = logText();

    ScriptedDialogResponder dialogs;
    dialogs.answer(mrNo);
    // A declined question still consumes the key, but the cell keeps its grade.
    EXPECT_TRUE(key(graded.first(), sp.Noten, Qt::Key_Delete));
    EXPECT_EQ(g()->cell(graded.first(), sp.Noten), l.NotenKrz);
    // An empty grade has nothing to delete, so no second question appears and the dialog count
    // stays at one.
    key(empty.first(), sp.Noten, Qt::Key_Delete); // nothing to delete: no question
    EXPECT_EQ(dialogs.shown().size(), 1);
    // A cell that may not be edited has no commands: the key stays with the grid.
    EXPECT_FALSE(key(graded.first(), sp.Klasse, Qt::Key_Delete));
    // None of the three keys may write a log line or change the stored record.
    EXPECT_EQ(logText(), logBefore);

    expectStoredUnchanged(l);
}

// Insert in a part-grade cell offers the grade list and writes the choice into the part
// grade; Delete then asks and empties it again. Both reach the file's part-grade record.
TEST_F(GradeFileFixture, PartGradeKeysPickAndDeleteThePartGrade)
{
    WLQDat.LoeschenBestaetigen = true;
    QString fn = rzt;
    ASSERT_TRUE(w->OpenNotendatei(*dm, fn));
    w->InstallGridKeyOps(gridKeyOps());
    int row = -1, col = -1;
    // Unlike sekITeilnote, this search needs only the part-grade cell to be editable, not the
    // remark beside it. It also skips AGGT rows.
    for (int i = 0; i < g()->shownRowCount() && row < 0; ++i) {
        const int r = g()->realRow(i);
        tLeistung l;
        if (!w->GetLeistung(r, l) || !w->umgebung().isSekI(l.ASDJahrgang) || l.Kursartkrz == "AGGT")
            continue;
        for (int c = kLDFesteSpalten; c < g()->columnCount() && row < 0; ++c)
            if (IsTLNotenSpalte(c) && w->CanEditCell(r, c)) {
                row = r;
                col = c;
            }
    }
    ASSERT_GE(row, 0) << "no part grade in the sample";
    tLeistung l;
    tTeilLeistung tl;
    ASSERT_TRUE(w->GetLeistung(row, l));
    ASSERT_TRUE(w->GetTeilLeistung(col, row, tl));
    const QString note = tl.NotenKrz == "2" ? "3" : "2";
    QStringList picked;
    // The pick list is offered with the current part grade as its preset and is answered with the
    // new grade.
    w->umgebung().auswahl = [&](const AuswahlListe& liste, const QString& vorgabe) {
        picked << liste.titel + "|" + vorgabe;
        return note;
    };
    const QString logBefore = logText();

    ScriptedDialogResponder dialogs;
    // A pick returns false, so the key goes on to the grid. The part grade is written without any
    // question.
    EXPECT_FALSE(key(row, col, Qt::Key_Insert)); // a pick lets the key go on
    EXPECT_EQ(picked, QStringList{"Noten|" + tl.NotenKrz});
    EXPECT_EQ(g()->cell(row, col), note);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    dialogs.answer(mrYes);
    // Delete asks the part-grade question, answered Yes, and empties the cell. A second Delete on
    // the empty cell asks nothing and writes nothing.
    EXPECT_TRUE(key(row, col, Qt::Key_Delete));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Teilleistung: Note löschen?");
    EXPECT_EQ(g()->cell(row, col), "");
    key(row, col, Qt::Key_Delete); // empty now: no question, no write
    EXPECT_EQ(dialogs.shown().size(), 1);

    const QString added = logText().mid(logBefore.size());
    const QString vorher = tl.NotenKrz.isEmpty() ? QString("x") : tl.NotenKrz;
    // Exactly two part-grade change lines are expected: old value to the new grade, then the new
    // grade to "x" for empty.
    EXPECT_EQ(added.count("Teilleistungsdaten ändern: NotenKrz: "), 2) << qPrintable(added);
    EXPECT_TRUE(added.contains(zeilenText(l) + "Teilleistungsdaten ändern: NotenKrz: " + vorher + " -> " + note));
    EXPECT_TRUE(added.contains(zeilenText(l) + "Teilleistungsdaten ändern: NotenKrz: " + note + " -> x"));

    // The file must hold the emptied part grade with its modified flag set.
    const auto rec = exportRow(tl.ID, "Teilleistungen", "ID");
    ASSERT_FALSE(rec.isEmpty());
    EXPECT_EQ(rec.value("NotenKrz"), "");
    EXPECT_EQ(rec.value("Modifiziert"), "1");
}
