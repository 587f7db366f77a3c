#pragma once
// The main window's keyboard commands on the grade grid: Insert, Enter and Delete in a cell
// act by the cell's column (subject remark, competences, part-grade remark, grade, points,
// assignment, part grade, absences, warning). GridKeyBefehlFuer decides from the column map
// alone; GridKeyDown runs the command through the operations of gridKeyOps(), which the
// grade-grid parts provide. A command whose operation is not there leaves the key to the grid.
#include "core/state/records.h"

#include <QString>
#include <Qt>

#include <functional>

namespace wlq {

enum class GridKeyBefehl {
    Keiner,
    FachBemerkungEdit,
    FachBemerkungDelete,
    FachKompetenzenEdit,
    FachKompetenzenDelete,
    TLBemerkungEdit,
    TLBemerkungDelete,
    NoteWaehlen,
    NoteDelete,
    PunkteWaehlen,
    ZuweisungWaehlen,
    ZuweisungDelete,
    TLNoteWaehlen,
    TLNoteDelete,
    FehlstundenDelete,
    uFehlstundenDelete,
    MahnungSet,
    MahnungDelete,
};

struct GridKeyZiel {
    GridKeyBefehl befehl = GridKeyBefehl::Keiner;
    // The key goes no further (a pick lets it on to the grid, as the grid ignores it there).
    bool verbraucht = false;
    bool operator==(const GridKeyZiel&) const = default;
};

// The command of a key in real column `spalte`. Only a key without modifiers is a command
// (the keypad's own flag does not count: its Insert, Delete and Enter are the same keys).
// kompAnzeigen: the competence column is shown (KompSpalteAnzeigen); kfJ: the row's KF cell
// is "J". The first matching line of the table wins.
GridKeyZiel GridKeyBefehlFuer(const tSpalten& sp, int spalte, int key, Qt::KeyboardModifiers mods, bool kompAnzeigen,
                              bool kfJ);

// The operations the commands use (rows and columns are real indices).
struct GridKeyOps {
    // The editors of remarks and competences: false when no editor is there to open (the
    // key then stays with the grid).
    std::function<bool(int zeile)> editFachBemerkung, editFachKompetenzen;
    std::function<bool(int zeile, int spalte)> editTLBemerkung;
    std::function<void(int zeile)> deleteFachBemerkung, deleteFachKompetenzen, deleteNote, deleteZuweisung,
        deleteFehlstunden, deleteuFehlstunden, setMahnung, deleteMahnung;
    std::function<void(int zeile, int spalte)> deleteTLBemerkung, deleteTLNote;
    // Pickers: offered the row and the cell's text; '' = nothing picked.
    std::function<QString(int zeile, const QString& text)> selectNote, selectPunkte;
    // The assignment list (code + FeldTrenner + text lines) with the cell's text preset; the
    // chosen line or ''. Default: the selection window over WLQDat.slZuw.
    std::function<QString(const QString& text)> selectZuweisung;
    std::function<bool(const QString& feld, const QString& wert, int zeile)> saveLeistungsdatenFeld;
    std::function<bool(const QString& feld, const QString& wert, int zeile, int spalte)> saveTeilLeistungFeld;
    std::function<bool(int zeile)> isQPhaseZeile;
    std::function<void(int zeile, int spalte, const QString& text)> setCell;
    std::function<void(int zeile, int spalte)> removeBalloon;
};
GridKeyOps& gridKeyOps();

// The current cell of the grade grid when the key arrives.
struct GridKeyZelle {
    int zeile = -1;
    int spalte = -1;
    QString text;            // what the cell shows
    bool kfJ = false;        // the row's KF cell is "J"
    bool editierbar = false; // CanEditCell for the cell
};

// Runs the key's command on the cell; true when the key was consumed. A cell that may not be
// edited has no commands.
bool GridKeyDown(const GridKeyZelle& zelle, int key, Qt::KeyboardModifiers mods, const GridKeyOps& ops = gridKeyOps());

// A double click on the cell: what Insert does there (a pick list or an editor), except in
// the warning column, whose Insert sets the warning. True when the cell has such a command
// (so the click opens no cell editor), whether or not anything was chosen.
bool GridDoppelklick(const GridKeyZelle& zelle, const GridKeyOps& ops = gridKeyOps());

} // namespace wlq
