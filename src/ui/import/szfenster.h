#pragma once
// The column-assignment window "Leistungsdatenimport: Spaltenzuordnungen": which CSV
// column holds which import field, typed as a number or dragged from the preview of the
// import file (read by the import's own CSV reader, so a dragged number always names the
// column the import takes), kept as the profile text SZ, saved to and read from "*.szp".
#include "core/import/szprofil.h"
#include "core/state/records.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;
class QSplitter;

namespace wlq {

class Grid;

class TfSZ : public QDialog {
    Q_OBJECT
public:
    explicit TfSZ(QWidget* parent = nullptr);

    void Vorbereiten(const TLDImportPara& para, bool tlModus, const tFormular& fenster);
    void Abschliessen(tFormular& fenster) const;
    void SetupAsgSZ(const QString& sz);
    void SetupAsgImportDaten(const QString& fileName);
    void GetLDImportPara(TLDImportPara& para) const;
    bool SaveProfildaten(const QString& fileName);
    bool LoadProfildaten(const QString& fileName);
    // The column of the import file dropped on a field row (what a drag does).
    void SpalteZuordnen(int feldZeile, int spalte);
    // Fits the columns of both grids to their widest texts in the fonts they are drawn in.
    void SpaltenAnpassen();

    bool Geaendert() const { return geaendert_; }

    Grid* asgSZ = nullptr;
    Grid* asgImportDaten = nullptr;
    QGroupBox* gbImportDatei = nullptr;
    QCheckBox* cbUseSZ = nullptr;
    QSlider* zoomBar = nullptr;
    QSplitter* splitter = nullptr;
    QLabel* statusText = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // "Daten wurden geändert - Speichern?": Yes closes taking the assignments, No closes
    // without; Cancel keeps the window open. False when it stays open.
    bool frageUndSchliesse();
    QList<SZFeld> felder_;
    bool tlModus_ = false;
    bool geaendert_ = false;
    bool beschaeftigt_ = false;
    int dragSpalte_ = -1;
    QPoint dragStart_;
};

// Opens the window modally; True when closed with OK (then SZ and UseSZ are replaced).
bool ShowSpaltenZuordnung(TLDImportPara& para, bool tlModus, tFormular& fenster, QWidget* parent = nullptr);

} // namespace wlq
