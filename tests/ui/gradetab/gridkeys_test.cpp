// The grade grid's key commands: which command a key means in which column, and how the
// commands and picks use the grade-grid operations (recorded by fakes here).
#include "ui/gradetab/gridkeys.h"

#include "core/state/wlqdat.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace wlq;
using B = GridKeyBefehl;

// Column numbers only need to be distinct and to leave gaps. Two part-grade columns (25, 26) and
// two part-grade remark columns (30, 31) are marked in their bitsets.
tSpalten spalten()
{
    tSpalten sp;
    sp.Klasse = 1;
    sp.VNName = 2;
    sp.Fach = 3;
    sp.Noten = 7;
    sp.Punkte = 8;
    sp.FS = 9;
    sp.uFS = 10;
    sp.M = 11;
    sp.Zuw = 12;
    sp.FB = 20;
    sp.KF = 21;
    sp.Komp = 22;
    sp.TLNs.set(25);
    sp.TLNs.set(26);
    sp.TLBs.set(30);
    sp.TLBs.set(31);
    return sp;
}

// Each case gives a column, a key and modifiers, whether the competence column is shown (komp) and
// whether the row has competences (kfJ), then the expected command and whether the key is
// consumed. Picks report unconsumed, while edits and deletes report consumed. Shift or Control
// remove a command but the keypad modifier does not. Column 20 keeps its remark commands only
// while competences are not both shown and present; in that case columns 21 and 22 take them.
TEST(GridKeys, CommandOfEveryColumnAndKey)
{
    const Qt::KeyboardModifiers ohne = Qt::NoModifier;
    struct Case {
        int spalte;
        int key;
        Qt::KeyboardModifiers mods;
        bool komp, kfJ;
        GridKeyZiel ziel;
    };
    const Case cases[] = {
        {20, Qt::Key_Insert, ohne, false, false, {B::FachBemerkungEdit, true}},
        {20, Qt::Key_Return, ohne, false, false, {B::FachBemerkungEdit, true}},
        {20, Qt::Key_Delete, ohne, false, false, {B::FachBemerkungDelete, true}},
        {20, Qt::Key_Insert, ohne, true, true, {}}, // with the competence column shown
        {21, Qt::Key_Insert, ohne, true, true, {B::FachKompetenzenEdit, true}},
        {22, Qt::Key_Enter, ohne, true, true, {B::FachKompetenzenEdit, true}},
        {22, Qt::Key_Delete, ohne, true, true, {B::FachKompetenzenDelete, true}},
        {21, Qt::Key_Insert, ohne, true, false, {}}, // the row has no competences
        {21, Qt::Key_Insert, ohne, false, true, {}}, // competence column hidden
        {31, Qt::Key_Return, ohne, false, false, {B::TLBemerkungEdit, true}},
        {30, Qt::Key_Delete, ohne, false, false, {B::TLBemerkungDelete, true}},
        {7, Qt::Key_Insert, ohne, false, false, {B::NoteWaehlen, false}},
        {7, Qt::Key_Return, ohne, false, false, {}}, // Enter belongs to the grid here
        {7, Qt::Key_Delete, ohne, false, false, {B::NoteDelete, true}},
        {7, Qt::Key_Delete, Qt::ShiftModifier, false, false, {}},
        {7, Qt::Key_Insert, Qt::ControlModifier, false, false, {}},
        {7, Qt::Key_Delete, Qt::KeypadModifier, false, false, {B::NoteDelete, true}},
        {8, Qt::Key_Insert, ohne, false, false, {B::PunkteWaehlen, false}},
        {8, Qt::Key_Delete, ohne, false, false, {B::NoteDelete, true}},
        {12, Qt::Key_Insert, ohne, false, false, {B::ZuweisungWaehlen, false}},
        {12, Qt::Key_Delete, ohne, false, false, {B::ZuweisungDelete, true}},
        {26, Qt::Key_Insert, ohne, false, false, {B::TLNoteWaehlen, false}},
        {25, Qt::Key_Delete, ohne, false, false, {B::TLNoteDelete, true}},
        {9, Qt::Key_Delete, ohne, false, false, {B::FehlstundenDelete, true}},
        {9, Qt::Key_Insert, ohne, false, false, {}},
        {10, Qt::Key_Delete, ohne, false, false, {B::uFehlstundenDelete, true}},
        {11, Qt::Key_Insert, ohne, false, false, {B::MahnungSet, true}},
        {11, Qt::Key_Delete, ohne, false, false, {B::MahnungDelete, true}},
        {1, Qt::Key_Delete, ohne, false, false, {}}, // the class column has no commands
        {7, Qt::Key_A, ohne, false, false, {}},
    };
    const tSpalten sp = spalten();
    for (const Case& c : cases) {
        const GridKeyZiel z = GridKeyBefehlFuer(sp, c.spalte, c.key, c.mods, c.komp, c.kfJ);
        // The command is compared as an int so a failure prints a number; the key is printed in
        // hex to match Qt's key codes.
        EXPECT_EQ(int(z.befehl), int(c.ziel.befehl)) << "column " << c.spalte << " key " << std::hex << c.key;
        EXPECT_EQ(z.verbraucht, c.ziel.verbraucht) << "column " << c.spalte << " key " << std::hex << c.key;
    }
}

// Each fake operation appends its call and arguments to `log`. The pick, save and editor fakes
// answer from antwort, speichernOk and editorDa, and the Q-phase fake answers from qPhase, so a
// test sets these before pressing a key.
class GridKeysRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GridKeyDown takes the column layout from the global settings, so the same layout is
        // installed here; the global last pick is cleared too.
        WLQDat = TWLQDat();
        WLQDat.Spalten = spalten();
        LetzteAuswahl.clear();
        ops.deleteNote = [this](int r) { log << QStringLiteral("deleteNote(%1)").arg(r); };
        ops.setMahnung = [this](int r) { log << QStringLiteral("setMahnung(%1)").arg(r); };
        ops.editTLBemerkung = [this](int r, int c) {
            log << QStringLiteral("editTLBemerkung(%1,%2)").arg(r).arg(c);
            return editorDa;
        };
        ops.selectNote = [this](int r, const QString& t) {
            log << QStringLiteral("selectNote(%1,%2)").arg(r).arg(t);
            return antwort;
        };
        ops.selectPunkte = [this](int r, const QString& t) {
            log << QStringLiteral("selectPunkte(%1,%2)").arg(r).arg(t);
            return antwort;
        };
        ops.selectZuweisung = [this](const QString& t) {
            log << QStringLiteral("selectZuweisung(%1)").arg(t);
            return antwort;
        };
        ops.saveLeistungsdatenFeld = [this](const QString& f, const QString& w, int r) {
            log << QStringLiteral("save(%1,%2,%3)").arg(f, w).arg(r);
            return speichernOk;
        };
        ops.saveTeilLeistungFeld = [this](const QString& f, const QString& w, int r, int c) {
            log << QStringLiteral("saveTL(%1,%2,%3,%4)").arg(f, w).arg(r).arg(c);
            return speichernOk;
        };
        ops.isQPhaseZeile = [this](int) { return qPhase; };
        ops.setCell = [this](int r, int c, const QString& t) { log << QStringLiteral("setCell(%1,%2,%3)").arg(r).arg(c).arg(t); };
        ops.removeBalloon = [this](int r, int c) { log << QStringLiteral("balloon(%1,%2)").arg(r).arg(c); };
    }
    void TearDown() override { WLQDat = TWLQDat(); }
    // The row is always 4, which is why every logged call carries a 4.
    bool taste(int spalte, int key, const QString& text = QString(), bool editierbar = true)
    {
        GridKeyZelle z;
        z.zeile = 4;
        z.spalte = spalte;
        z.text = text;
        z.editierbar = editierbar;
        return GridKeyDown(z, key, Qt::NoModifier, ops);
    }

    GridKeyOps ops;
    QStringList log;
    QString antwort;
    bool speichernOk = true;
    bool qPhase = false;
    bool editorDa = true;
};

// A non-editable cell gives false and logs nothing. Enter in column 31 reaches editTLBemerkung
// with both row and column.
TEST_F(GridKeysRun, CommandsRunOnlyInEditableCellsAndWithTheirOperation)
{
    EXPECT_FALSE(taste(7, Qt::Key_Delete, QStringLiteral("3"), false));
    EXPECT_TRUE(log.isEmpty()) << "a cell that may not be edited has no commands";
    EXPECT_TRUE(taste(7, Qt::Key_Delete));
    EXPECT_TRUE(taste(11, Qt::Key_Insert));
    EXPECT_TRUE(taste(31, Qt::Key_Enter));
    EXPECT_EQ(log, (QStringList{QStringLiteral("deleteNote(4)"), QStringLiteral("setMahnung(4)"),
                                QStringLiteral("editTLBemerkung(4,31)")}));
    // Without its operation the key stays with the grid.
    ops.deleteNote = nullptr;
    log.clear();
    // Column 9 maps to FehlstundenDelete, whose operation SetUp never sets, so it falls through
    // like the removed deleteNote.
    EXPECT_FALSE(taste(7, Qt::Key_Delete));
    EXPECT_FALSE(taste(9, Qt::Key_Delete));
    EXPECT_TRUE(log.isEmpty());
}

// Insert opens a pick and the key is left unconsumed. The log shows the order: select, save,
// setCell only when the save succeeds, and the balloon whether or not it does. When nothing is
// picked, only the select is logged and the last pick becomes empty. A refused save still records
// the pick as the last one.
TEST_F(GridKeysRun, PicksSaveAndShowWhatWasChosen)
{
    struct Case {
        const char* name;
        int spalte;
        QString antwort;
        bool speichernOk, tlsPunkte, qPhase;
        QStringList log;
        QString letzte;
    };
    const QString ft = FeldTrenner;
    const Case cases[] = {
        {"grade saved", 7, QStringLiteral("2+"), true, false, false,
         {QStringLiteral("selectNote(4,3)"), QStringLiteral("save(NotenKrz,2+,4)"), QStringLiteral("setCell(4,7,2+)"),
          QStringLiteral("balloon(4,7)")},
         QStringLiteral("2+")},
        {"grade refused", 7, QStringLiteral("2+"), false, false, false,
         {QStringLiteral("selectNote(4,3)"), QStringLiteral("save(NotenKrz,2+,4)"), QStringLiteral("balloon(4,7)")},
         QStringLiteral("2+")},
        {"nothing picked", 7, QString(), true, false, false, {QStringLiteral("selectNote(4,3)")}, QString()},
        {"points", 8, QStringLiteral("11"), true, false, false,
         {QStringLiteral("selectPunkte(4,3)"), QStringLiteral("save(Punkte,11,4)"), QStringLiteral("setCell(4,8,11)"),
          QStringLiteral("balloon(4,8)")},
         QStringLiteral("11")},
        {"assignment: its code", 12, QStringLiteral("FFU") + ft + QStringLiteral("Fachbezogener Förderunterricht") + ft,
         true, false, false,
         {QStringLiteral("selectZuweisung(3)"), QStringLiteral("save(Zuweisung,FFU,4)"), QStringLiteral("setCell(4,12,FFU)"),
          QStringLiteral("balloon(4,12)")},
         QStringLiteral("FFU")},
        {"part grade", 25, QStringLiteral("4-"), true, true, false,
         {QStringLiteral("selectNote(4,3)"), QStringLiteral("saveTL(NotenKrz,4-,4,25)"),
          QStringLiteral("setCell(4,25,4-)"), QStringLiteral("balloon(4,25)")},
         QStringLiteral("4-")},
        // Points mode in the qualification phase: points are picked, the grade is stored.
        {"part grade as points", 26, QStringLiteral("11"), true, true, true,
         {QStringLiteral("selectPunkte(4,3)"), QStringLiteral("saveTL(NotenKrz,2,4,26)"), QStringLiteral("setCell(4,26,2)"),
          QStringLiteral("balloon(4,26)")},
         QStringLiteral("2")},
    };
    // One grade line, "2" with points "11", is enough for the points-to-grade case: the picked
    // "11" is saved and shown as "2".
    WLQDat.slNoten = {QStringLiteral("2") + ft + QStringLiteral("gut") + ft + QStringLiteral("2,0") + ft +
                      QStringLiteral("11")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Setting a known old value shows that each case overwrites the last pick, including with
        // an empty one.
        LetzteAuswahl = QStringLiteral("alt");
        antwort = c.antwort;
        speichernOk = c.speichernOk;
        WLQDat.TLS2PunkteModus = c.tlsPunkte;
        qPhase = c.qPhase;
        // The cell text "3" is what each select call receives as its second argument.
        EXPECT_FALSE(taste(c.spalte, Qt::Key_Insert, QStringLiteral("3"))) << "a pick lets the key go on";
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(LetzteAuswahl, c.letzte);
    }
}

} // namespace
