#pragma once
// The report designer ("Report-Designer"): edits a report layout of the explorer's current
// page. At the left the data fields of the pipelines (drag one onto a band, or double-click
// it), in the middle the page canvas of one section (tabs: the report and each sub-report),
// at the right the properties of what is marked. Menus and tool bars add elements, bands,
// groups and sub-reports, align, undo and redo, preview with the current data, and save
// ("Speichern", "Speichern unter …") in our layout format. A changed layout asks before the
// window closes. Its own settings (grid, zoom, place) live in the designer's INI file.
#include "core/report/designdokument.h"
#include "core/report/designereinstellungen.h"

#include <QDialog>

#include <functional>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTabBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace wlq {

namespace report {
class DruckDaten;
}
class DesignEigenschaften;
class DesignFlaeche;

class TfReportDesigner : public QDialog {
    Q_OBJECT
public:
    // `daten` are set up for the mode of the layout (the explorer prepared them); the
    // designer offers their fields and previews with them.
    TfReportDesigner(report::ReportLayout layout, const QString& fileName, report::DruckDaten& daten,
                     QWidget* parent = nullptr);
    ~TfReportDesigner() override;

    report::DesignDokument& dokument() { return doc_; }
    const report::SectionPfad& section() const;

    // "Speichern" (without a file name "Speichern unter"); false when nothing was saved.
    bool Speichern();
    bool SpeichernUnter();
    // "Vorschau": the layout as it is now, over the current data, in the print preview.
    void Vorschau();
    // A data field ("Pipeline.Field") as a new element in a band of the section shown.
    void FeldEinfuegen(const QString& feld, const report::BandOrt& band, const QPointF& mm);
    void Rueckgaengig();
    void Wiederholen();

    // The file choice of "Speichern unter"; tests replace it. Gets title, folder and filter,
    // answers the chosen name ('' cancels).
    using DateiDialog = std::function<QString(const QString& title, const QString& folder, const QString& filter)>;
    static void setSpeichernUnterDialog(DateiDialog dialog);

    QMenuBar* menue;
    QToolBar* werkzeuge;
    QToolBar* elementLeiste;
    QSplitter* teiler;
    QTreeWidget* feldliste;
    QTabBar* abschnitte;
    DesignFlaeche* flaeche;
    DesignEigenschaften* eigenschaften;
    QStatusBar* statusLeiste;
    QLabel* positionText;
    QComboBox* zoomBox;
    QComboBox* rasterBox;

    QAction* actSpeichern;
    QAction* actSpeichernUnter;
    QAction* actVorschau;
    QAction* actSchliessen;
    QAction* actRueckgaengig;
    QAction* actWiederholen;
    QAction* actAusschneiden;
    QAction* actKopieren;
    QAction* actEinfuegen;
    QAction* actLoeschen;
    QAction* actAlles;
    QActionGroup* werkzeugGruppe;
    QAction* actAuswaehlen;
    QAction* actText;
    QAction* actFeld;
    QAction* actMemo;
    QAction* actCheck;
    QAction* actLinie;
    QAction* actRechteck;
    QAction* actBild;
    QAction* actSystem;
    QAction* actUnterbericht;
    QList<QAction*> ausrichten; // in the order of report::Ausrichtung
    QAction* actVordergrund;
    QAction* actHintergrund;
    QAction* actTitel;
    QAction* actSeitenkopf;
    QAction* actZusammenfassung;
    QAction* actSeitenfuss;
    QAction* actGruppeNeu;
    QAction* actGruppeWeg;
    QAction* actRaster;
    QAction* actAmRaster;

protected:
    bool event(QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;
    void reject() override;

private:
    void bauen();
    void feldlisteFuellen();
    // After every change: canvas, tabs, properties, actions and caption follow the document.
    void nachAenderung();
    void auswahlGeaendert();
    void fehler(const QString& text);
    void einfuegenBei(const report::BandOrt& band, const QPointF& mm);
    void bandUmschalten(report::BandKind kind, bool an);
    void kopieren(bool ausschneiden);
    void einfuegen();
    void einstellungenSpeichern();
    // Asks before a changed layout is left; true when the window may close.
    bool darfSchliessen();
    QString feldFuer(report::ElementKind kind) const;

    report::DruckDaten& daten_;
    report::DesignDokument doc_;
    report::DesignerEinstellungen einstellungen_;
    QList<report::Element> ablage_;
    QStringList tabTitel_;
    bool platziert_ = false;
    bool geschlossen_ = false;
};

// Opens the designer modally; answers the file the layout belongs to afterwards (another
// one when it was saved under another name).
QString ShowReportDesigner(const report::ReportLayout& layout, const QString& fileName, report::DruckDaten& daten,
                           QWidget* parent = nullptr);
// Tests drive the window through a runner instead of its modal loop.
using ReportDesignerRunner = std::function<void(TfReportDesigner& window)>;
void SetReportDesignerRunner(ReportDesignerRunner runner);

} // namespace wlq
