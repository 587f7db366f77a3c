// Questions whose "Ja" deletes, overwrites or replaces: each has "Nein" (or "Abbrechen")
// as its default button, so Enter pressed without reading leaves everything as it was.
// Each row runs the real code that asks, with Enter queued as the answer, and checks the
// default button the dialog named and that nothing was touched.
#include "core/data/lookups.h"
#include "core/services/dialogs.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "ui/gradetab/gradegridfixture.h"
#include "ui/settings/dateiaktionen.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace wlq;
using namespace gradegrid;

namespace {

// Returns "(fehlt)" when the file cannot be opened, so a deleted file never compares equal to
// content that was expected to remain.
QByteArray lies(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(fehlt)");
}

// The ASSERT returns only from this helper, not from the calling test.
void schreibe(const QString& fn, const QByteArray& inhalt)
{
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// Each test gets its own folder named after the test. The grid is filled and events processed
// before any question is asked.
struct DestruktiveFragen : GradeGridFixture {
    QString dir;
    void SetUp() override
    {
        GradeGridFixture::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("destruktivefragen/") + QString::fromLatin1(info->name()));
        w->FillLDGrid();
        QApplication::processEvents();
    }
    // Snapshots the grade abbreviation of each stored pupil by id, so the grades can be compared
    // before and after a question.
    QHash<int, QString> noten() const
    {
        QHash<int, QString> out;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            out.insert(it.key(), it.value().NotenKrz);
        return out;
    }
    // Makes the grade cell of the pupil with this id the grid's current cell, focuses the view,
    // then runs the copy action that asks the question.
    void kopiereVon(int id)
    {
        g()->setCurrent(rowOf(id), WLQDat.Spalten.Noten);
        g()->view()->setFocus();
        w->Action_NoteCopyExecute();
    }
    // A grade file and a backup of it (or of another file) in the archive folder.
    void sicherungBereit(const QString& basisDerSicherung)
    {
        // The grade file's base name is mue_2025_1. The backup is named base + "_S_" + a timestamp
        // + ".wlqs", so passing "mue_2025_1" yields a backup of this very file, and any other base
        // yields a backup of another file.
        WLQDat.NotenDateiFN = dir + "/mue_2025_1.rzt";
        WLQDat.ArchivPath = dir + "/Archiv/";
        QDir().mkpath(WLQDat.ArchivPath);
        schreibe(WLQDat.NotenDateiFN, "die Noten von heute");
        schreibe(WLQDat.ArchivPath + basisDerSicherung + "_S_2022_01_31-14_05_09.wlqs", "alte Sicherung");
    }
};

// Each row lists the answers given before the question under test, the code that asks, the start
// of the expected question, its default button, and the check that nothing changed.
TEST_F(DestruktiveFragen, EnterNeverDeletesOverwritesOrReplaces)
{
    struct Frage {
        const char* name;
        QList<int> vorher;              // answers to questions before the one under test
        std::function<void()> fragen;   // runs the code that asks
        QString instruction;            // the question under test (its start)
        int standard;                   // its default button
        std::function<void()> unberuehrt; // checks that nothing was touched
    };
    const QHash<int, QString> notenVorher = noten();
    const auto notenGleich = [&] { EXPECT_EQ(noten(), notenVorher); };
    const QString protokoll = dir + "/LProt.Dat";
    const QString export_ = dir + "/Export.rtf";
    // Pupil 101 holds the grade '2' and pupil 102 an empty grade. The third row answers Yes to the
    // copy question so that the overwrite question comes next.
    const Frage fragen[] = {
        {"copy of an empty grade deletes every grade", {}, [&] { kopiereVon(102); },
         "Alle Leistungsdaten LÖSCHEN?", mrNo, notenGleich},
        {"copy of a grade onto every pupil", {}, [&] { kopiereVon(101); },
         "Note '2' auf alle Schüler übertragen?", mrNo, notenGleich},
        {"copy over the grades already entered", {mrYes}, [&] { kopiereVon(101); },
         "Eingegebene Noten überschreiben?", mrNo,
         [&] {
             for (int id : {103, 104, 105})
                 EXPECT_EQ(stored[id].NotenKrz, notenVorher[id]) << id << " keeps its grade";
         }},
        {"deleting a value of the grid", {}, [] {
             WLQDat.LoeschenBestaetigen = true;
             // With confirmation switched on, an answer of No makes ConfirmLoeschen return false.
             EXPECT_FALSE(ConfirmLoeschen(QStringLiteral("Fehlstunden löschen?")));
         },
         "Fehlstunden löschen?", mrNo, [] {}},
        {"deleting the action log", {}, [&] {
             WLQDat.LProtFN = protokoll;
             schreibe(protokoll, "<m>erste Zeile</m>");
             Action_ProtFileDelExecute();
         },
         "Protokolldatei löschen?", mrNo, [&] { EXPECT_EQ(lies(protokoll), QByteArray("<m>erste Zeile</m>")); }},
        {"export over an existing file", {}, [&] {
             schreibe(export_, "bisher");
             EXPECT_FALSE(ExportTable(GridTable::fromTexts({{"Name"}, {"Adler, Anna"}}), u'R', export_));
         },
         "Exportdatei Export.rtf bereits vorhanden - Überschreiben?", mrNo,
         [&] { EXPECT_EQ(lies(export_), QByteArray("bisher")); }},
        {"a backup replaces the grade file", {}, [&] {
             sicherungBereit("mue_2025_1");
             // The chooser passed in returns 0. The row for another grade file answers Yes to one
             // earlier question before its own question comes.
             EXPECT_FALSE(NotendateiSicherungEinlesen({[](const QStringList&) { return 0; }, {}, {}, {}}));
         },
         "Soll die Notendatei", mrNo, [&] { EXPECT_EQ(lies(WLQDat.NotenDateiFN), QByteArray("die Noten von heute")); }},
        {"a backup of another grade file", {mrYes}, [&] {
             sicherungBereit("abc_2024_2");
             EXPECT_FALSE(NotendateiSicherungEinlesen({[](const QStringList&) { return 0; }, {}, {}, {}}));
         },
         "Die Sicherungsdatei", mrNo, [&] { EXPECT_EQ(lies(WLQDat.NotenDateiFN), QByteArray("die Noten von heute")); }},
    };
    for (const Frage& f : fragen) {
        SCOPED_TRACE(f.name);
        ScriptedDialogResponder dialogs;
        for (int a : f.vorher)
            dialogs.answer(a);
        // Enter is queued after the scripted answers, so it answers only the question under test.
        dialogs.enter();
        f.fragen();
        // Requiring exactly one more dialog than the scripted answers also catches a further
        // question that the code might ask after the one under test.
        ASSERT_EQ(dialogs.shown().size(), f.vorher.size() + 1);
        const auto& d = dialogs.last();
        EXPECT_TRUE(d.instruction.startsWith(f.instruction)) << d.instruction.toStdString();
        EXPECT_EQ(d.defaultResult, f.standard);
        // The recorded result must equal the default button, which shows that Enter was taken as
        // that button and not as "Ja".
        EXPECT_EQ(d.result, f.standard) << "Enter answered with the default button";
        f.unberuehrt();
    }
}

} // namespace
