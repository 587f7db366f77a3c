// ui/dialogs: dialogs that several windows share - the pick list and the export-format
// choice.
#pragma once
// The one pick list of the program: a modal window with the caller's lines in a grid, with a
// running number that always leads back to the caller's line, single or multiple choice,
// search, column filters, sorting and export.
#include "core/state/records.h"

#include <QDialog>
#include <QRect>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace wlq {

class Grid;

class TFAusWahl : public QDialog {
    Q_OBJECT
public:
    explicit TFAusWahl(QWidget* parent = nullptr);

    // How the window was closed.
    enum class Closed { None, OK, Abort, CloseBox };
    Closed closedBy() const { return closed_; }

    // Builds the grid from the titles (";"-separated) and the lines (fields separated by
    // FeldTrenner); applies PreSort, the check-box column and the width rule.
    void SGAuswahlSetup(const QString& titles, const QStringList& rows, bool multi);
    // Marks a preset: the first row whose selection column equals it (single choice), or
    // ticks every row whose selection column is one of its items (multiple choice).
    void MarkiereAuswahl(const QString& text);

    // What the routines read after the window closed.
    int currentIndex() const;        // caller's index of the current row; -1 none
    QList<int> tickedIndexes() const; // caller's indexes of ticked rows, as shown
    QString dataColumn(int index, int dataCol) const; // field of the caller's line
    int dataColumnCount() const { return columns_; }

    // Actions as the buttons and the popup trigger them.
    void choose();   // agbWaehlen
    void cancel();   // agbCancel
    void exportList();
    void toggleSearch();
    void filterOn();
    void filterClear();
    void tickAll(int tag); // 1 tick, 2 untick, 3 invert (rows as filtered)
    void toggleRow(int realRow);

    // Client width the width rule gives for the current column widths.
    int ruleClientWidth() const;

    QString SpaltenTitel;
    tSetOfByte CA, RA, NT, DT;
    int CBMode = 0;
    int PreSort = 0;
    int AuswahlSpalte = 1;
    bool NurAnzeige = false;
    bool MehrfachAuswahl = false;
    int MSOS = 0;

    Grid* sgAuswahl;
    QToolButton* agbWaehlen;
    QToolButton* agbCancel;
    QToolButton* agbExport;
    QToolButton* agbFilterPlus;
    QToolButton* agbFilterClear;
    QToolButton* agbSearch;
    QWidget* apAuswahl;
    QLineEdit* aeAuswahl;
    QMenu* apmMehrfachAuswahl;

protected:
    void keyPressEvent(QKeyEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    void finish(Closed how);
    void cellClicked(int row, int col, bool rightButton);
    void paintTicked(int realRow);
    int runningNumberColumn() const { return MSOS; }
    Closed closed_ = Closed::None;
    QStringList lines_;
    int columns_ = 0;
    bool activating_ = false;
    bool settingEdit_ = false;
};

// Single or multiple choice from the lines; the result as the mode says (see the source).
void ShowAuswahl(const QStringList& rows, const QString& caption, const QString& preset,
                 const QString& spaltenTitel, bool mehrfachAuswahl, int resultMode, tSetOfByte CA,
                 tSetOfByte RA, tSetOfByte NT, tSetOfByte DT, int CBMode, int PreSort, bool nurAnzeige,
                 QString& result);

// As ShowAuswahl with a chosen selection column, a result list and a separator. True when
// the user confirmed a choice in a window that is not view-only.
bool ShowAuswahlListe(const QStringList& rows, const QString& caption, QString& choice,
                      const QString& spaltenTitel, bool mehrfachAuswahl, int resultMode, tSetOfByte CA,
                      tSetOfByte RA, tSetOfByte NT, tSetOfByte DT, int CBMode, int preSort, bool nurAnzeige,
                      int selectionColumn, QStringList& resultList, const QString& separator);

// The next pick list opens beside this rectangle (global coordinates of the cell it picks
// a value for) instead of at its stored place, which then stays as it was. Used once.
void SetAuswahlNeben(const QRect& zelle);
// Where a window of `fenster` size goes beside `zelle`: to its right, else to its left,
// its top at the cell's top, and always whole inside `frei` (the screen's free area).
QPoint NebenZelle(const QRect& zelle, const QSize& fenster, const QRect& frei);

// Normalised titles: an empty text counts as ";", a ";" is added when missing; one title per
// ";" (trimmed).
QStringList AuswahlTitles(const QString& spaltenTitel);

} // namespace wlq
