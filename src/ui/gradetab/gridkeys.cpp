/*
 * Turns Insert, Enter and Delete on the grade grid into commands and runs them. GridKeyBefehlFuer
 * reads only the column map and the flags it is given. GridKeyDown and GridDoppelklick take the
 * column map and competence flag from WLQDat and call the operations of a GridKeyOps, by default
 * the shared one whose initial value sets only the assignment picker. Picks save the chosen value,
 * keep it in LetzteAuswahl and return false so the key reaches the grid; editors and deletes
 * report whether the key was consumed.
 */
#include "ui/gradetab/gridkeys.h"

#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "ui/dialogs/auswahl.h"

#include <type_traits>

namespace wlq {

namespace {

// A negative column or one past the set's size is simply not a member, so the bitset is never
// tested out of range.
bool inSet(const tSetOfByte& set, int spalte) { return spalte >= 0 && spalte < int(set.size()) && set.test(size_t(spalte)); }

} // namespace

GridKeyZiel GridKeyBefehlFuer(const tSpalten& sp, int spalte, int key, Qt::KeyboardModifiers mods, bool kompAnzeigen,
                              bool kfJ)
{
    using B = GridKeyBefehl;
    // Any modifier besides the keypad flag rules out a command: Shift+Delete is none, while keypad
    // Enter counts.
    if ((mods & ~Qt::KeypadModifier) != Qt::NoModifier)
        return {};
    const bool ins = key == Qt::Key_Insert;
    const bool del = key == Qt::Key_Delete;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;

    struct Zeile {
        bool spalte;
        B insEnter, ins, del; // Keiner where the key is no command
    };
    // Each line holds whether the column matches, then the command for Insert or Enter, for Insert
    // alone, and for Delete. The remark line applies only while competences are hidden, the
    // competence line only while they are shown and the row's KF is "J".
    const Zeile tabelle[] = {
        {spalte == sp.FB && !kompAnzeigen, B::FachBemerkungEdit, B::Keiner, B::FachBemerkungDelete},
        {(spalte == sp.KF || spalte == sp.Komp) && kfJ && kompAnzeigen, B::FachKompetenzenEdit, B::Keiner,
         B::FachKompetenzenDelete},
        {inSet(sp.TLBs, spalte), B::TLBemerkungEdit, B::Keiner, B::TLBemerkungDelete},
        {spalte == sp.Noten, B::Keiner, B::NoteWaehlen, B::NoteDelete},
        {spalte == sp.Punkte, B::Keiner, B::PunkteWaehlen, B::NoteDelete},
        {spalte == sp.Zuw, B::Keiner, B::ZuweisungWaehlen, B::ZuweisungDelete},
        {inSet(sp.TLNs, spalte), B::Keiner, B::TLNoteWaehlen, B::TLNoteDelete},
        {spalte == sp.FS, B::Keiner, B::Keiner, B::FehlstundenDelete},
        {spalte == sp.uFS, B::Keiner, B::Keiner, B::uFehlstundenDelete},
        {spalte == sp.M, B::Keiner, B::MahnungSet, B::MahnungDelete},
    };
    // A matching line with no command for this key does not end the search. Enter in the grade
    // column therefore yields Keiner, while Insert there yields NoteWaehlen, not consumed.
    for (const Zeile& z : tabelle) {
        if (!z.spalte)
            continue;
        if ((ins || enter) && z.insEnter != B::Keiner)
            return {z.insEnter, true};
        if (ins && z.ins != B::Keiner) {
            // A pick lets the key go on; setting the warning does not.
            return {z.ins, z.ins == B::MahnungSet};
        }
        // The points column's Delete is the same NoteDelete command as the grade column's.
        if (del && z.del != B::Keiner)
            return {z.del, true};
    }
    return {};
}

GridKeyOps& gridKeyOps()
{
    // Built once on first use and returned by reference, so operations assigned through it are
    // seen by every later call using the default ops.
    static GridKeyOps ops = [] {
        GridKeyOps o;
        o.selectZuweisung = [](const QString& text) {
            QString result;
            // The cell's text is the preset; an empty result means nothing was chosen.
            ShowAuswahl(WLQDat.slZuw, QStringLiteral("Zuweisung"), text, QStringLiteral("Krz.;Bezeichnung"), false, 0,
                        {}, {}, {}, {}, 0, 0, false, result);
            return result;
        };
        return o;
    }();
    return ops;
}

namespace {

// Calls op(args...) when it is there; false when it is not (the key then stays with the grid)
// or when an editor answers that it has no window to open.
template <typename F, typename... A>
bool rufe(const F& op, A&&... args)
{
    if (!op)
        return false;
    // An operation returning bool answers for itself, as an editor with nothing to open says
    // false; a void operation counts as done once called.
    if constexpr (std::is_same_v<decltype(op(std::forward<A>(args)...)), bool>)
        return op(std::forward<A>(args)...);
    else {
        op(std::forward<A>(args)...);
        return true;
    }
}

// A picked grade or point value: saved into the row's field, shown when saved.
bool waehleWert(const GridKeyZelle& z, const GridKeyOps& ops, const std::function<QString(int, const QString&)>& picker,
                const QString& feld)
{
    if (!picker || !ops.saveLeistungsdatenFeld || !ops.setCell)
        return false;
    LetzteAuswahl = picker(z.zeile, z.text);
    if (LetzteAuswahl.isEmpty())
        return false;
    // The cell changes only when the save succeeded, but the balloon is removed either way.
    if (ops.saveLeistungsdatenFeld(feld, LetzteAuswahl, z.zeile))
        ops.setCell(z.zeile, z.spalte, LetzteAuswahl);
    if (ops.removeBalloon)
        ops.removeBalloon(z.zeile, z.spalte);
    // Always false: a pick lets the key go on to the grid.
    return false;
}

} // namespace

bool GridKeyDown(const GridKeyZelle& z, int key, Qt::KeyboardModifiers mods, const GridKeyOps& ops)
{
    // A cell that may not be edited, or no current cell, has no commands.
    if (!z.editierbar || z.zeile < 0 || z.spalte < 0)
        return false;
    const GridKeyZiel ziel =
        GridKeyBefehlFuer(WLQDat.Spalten, z.spalte, key, mods, WLQDat.KompSpalteAnzeigen, z.kfJ);
    bool da = false;
    using B = GridKeyBefehl;
    switch (ziel.befehl) {
    case B::Keiner:
        return false;
    case B::FachBemerkungEdit: da = rufe(ops.editFachBemerkung, z.zeile); break;
    case B::FachBemerkungDelete: da = rufe(ops.deleteFachBemerkung, z.zeile); break;
    case B::FachKompetenzenEdit: da = rufe(ops.editFachKompetenzen, z.zeile); break;
    case B::FachKompetenzenDelete: da = rufe(ops.deleteFachKompetenzen, z.zeile); break;
    case B::TLBemerkungEdit: da = rufe(ops.editTLBemerkung, z.zeile, z.spalte); break;
    case B::TLBemerkungDelete: da = rufe(ops.deleteTLBemerkung, z.zeile, z.spalte); break;
    case B::NoteDelete: da = rufe(ops.deleteNote, z.zeile); break;
    case B::ZuweisungDelete: da = rufe(ops.deleteZuweisung, z.zeile); break;
    case B::TLNoteDelete: da = rufe(ops.deleteTLNote, z.zeile, z.spalte); break;
    case B::FehlstundenDelete: da = rufe(ops.deleteFehlstunden, z.zeile); break;
    case B::uFehlstundenDelete: da = rufe(ops.deleteuFehlstunden, z.zeile); break;
    case B::MahnungSet: da = rufe(ops.setMahnung, z.zeile); break;
    case B::MahnungDelete: da = rufe(ops.deleteMahnung, z.zeile); break;
    case B::NoteWaehlen:
        return waehleWert(z, ops, ops.selectNote, QStringLiteral("NotenKrz"));
    case B::PunkteWaehlen:
        return waehleWert(z, ops, ops.selectPunkte, QStringLiteral("Punkte"));
    case B::ZuweisungWaehlen: {
        if (!ops.selectZuweisung || !ops.saveLeistungsdatenFeld || !ops.setCell)
            return false;
        LetzteAuswahl = ops.selectZuweisung(z.text);
        if (LetzteAuswahl.isEmpty())
            return false;
        // Only the code before FeldTrenner is written; a chosen line with no code writes nothing.
        LetzteAuswahl = CopyTextBefore(FeldTrenner, LetzteAuswahl, true);
        if (LetzteAuswahl.isEmpty()) // no code: nothing to write
            return false;
        if (ops.saveLeistungsdatenFeld(QStringLiteral("Zuweisung"), LetzteAuswahl, z.zeile))
            ops.setCell(z.zeile, WLQDat.Spalten.Zuw, LetzteAuswahl);
        if (ops.removeBalloon)
            ops.removeBalloon(z.zeile, z.spalte);
        return false;
    }
    case B::TLNoteWaehlen: {
        if (!ops.saveTeilLeistungFeld || !ops.setCell)
            return false;
        // Points are picked only when TLS2PunkteModus is set and the row is a Q-phase row; without
        // isQPhaseZeile the grade picker is used. Picked points go through GetNoteZuPunkte before
        // saving.
        const bool punkte = WLQDat.TLS2PunkteModus && ops.isQPhaseZeile && ops.isQPhaseZeile(z.zeile);
        if (punkte ? !ops.selectPunkte : !ops.selectNote)
            return false;
        LetzteAuswahl = punkte ? GetNoteZuPunkte(ops.selectPunkte(z.zeile, z.text)) : ops.selectNote(z.zeile, z.text);
        if (LetzteAuswahl.isEmpty())
            return false;
        if (ops.saveTeilLeistungFeld(QStringLiteral("NotenKrz"), LetzteAuswahl, z.zeile, z.spalte))
            ops.setCell(z.zeile, z.spalte, LetzteAuswahl);
        if (ops.removeBalloon)
            ops.removeBalloon(z.zeile, z.spalte);
        return false;
    }
    }
    // Delete in the FS column with deleteFehlstunden set gives true; an editor answering false, or
    // a missing operation, leaves the key to the grid.
    return da && ziel.verbraucht;
}

bool GridDoppelklick(const GridKeyZelle& z, const GridKeyOps& ops)
{
    // The warning column is excluded because its Insert sets the warning instead of opening a list
    // or editor.
    if (!z.editierbar || z.zeile < 0 || z.spalte < 0 || z.spalte == WLQDat.Spalten.M)
        return false;
    const GridKeyZiel ziel =
        GridKeyBefehlFuer(WLQDat.Spalten, z.spalte, Qt::Key_Insert, Qt::NoModifier, WLQDat.KompSpalteAnzeigen, z.kfJ);
    if (ziel.befehl == GridKeyBefehl::Keiner)
        return false;
    // Its result is ignored: once the cell has an Insert command, the click counts as handled, so
    // no cell editor opens even if the pick is cancelled.
    GridKeyDown(z, Qt::Key_Insert, Qt::NoModifier, ops);
    return true;
}

} // namespace wlq
