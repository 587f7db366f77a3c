#pragma once
// Search and replace in a grid's cells (Ctrl+H in grids whose cells are typed into): the
// shown rows and visible columns in the order shown, only cells the grid lets the user
// edit. Values are read and written as an editor would (the edit role), so a cell that
// shows more than its value (the import's "value/stored") is searched and changed in its
// value, and the grid's edit signal fires for every changed cell.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace wlq {

class Grid;

struct SuchenErsetzenOptionen {
    QString suche;
    QString ersatz;
    bool grossKlein = false; // letter case counts
    bool ganzeZelle = false; // the whole value must equal the search text
};

// The value matches (an empty search text matches nothing).
bool PasstZelle(const QString& wert, const SuchenErsetzenOptionen& o);
// The value with every match replaced (the whole value with ganzeZelle).
QString ErsetzeInWert(const QString& wert, const SuchenErsetzenOptionen& o);
// Replaces in every editable cell of the shown rows and visible columns; the number of
// cells changed.
int ErsetzeAlle(Grid& grid, const SuchenErsetzenOptionen& o);

class SuchenErsetzenDialog : public QDialog {
    Q_OBJECT
public:
    explicit SuchenErsetzenDialog(Grid& grid, QWidget* parent = nullptr);
    SuchenErsetzenOptionen optionen() const;
    // Moves to the next matching editable cell after the current one (wrapping round);
    // false with "nicht gefunden" in the status line when there is none.
    bool Weitersuchen();
    // Replaces in the current cell when it matches, then moves on.
    void Ersetzen();
    int AlleErsetzen();
    Grid& grid() const { return grid_; }

    QLineEdit* edSuche = nullptr;
    QLineEdit* edErsatz = nullptr;
    QCheckBox* cbGrossKlein = nullptr;
    QCheckBox* cbGanzeZelle = nullptr;
    QLabel* lbStatus = nullptr;

private:
    Grid& grid_;
};

// Opens the dialog (not modal) over the grid's window; one per grid.
void ShowSuchenErsetzen(Grid* grid, QWidget* parent);

} // namespace wlq
