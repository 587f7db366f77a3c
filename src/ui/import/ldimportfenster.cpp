/*
 * Lets a user bring pupils' grade data into an editable grid, then check the rows against the
 * stored grade records and transfer the ticked ones. The rows come from a CSV file read on a
 * worker thread, from clipboard text, or from the caller's list of lessons, into which grades can
 * then be pasted. ShowLDImport builds the dialog and calls Vorbereiten before exec and
 * Abschliessen after it, so settings go in and come back out. Each check or transfer takes a row
 * out of the grid with Datensatz, runs wlq::PruefeZeile on it, writes it back with
 * schreibeDatensatz and repaints it with meldeZeilen. The flag beschaeftigt_ marks writes made by
 * the code itself, so these neither trigger a re-check nor count as column moves. Long steps run
 * in slices of scheibeMs milliseconds under a progress dialog, which reject cancels instead of
 * closing the window.
 */
#include "ui/import/ldimportfenster.h"

#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/import/csvtabelle.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "shared/speicher.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/import/szfenster.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"
#include "widgets/hinweise.h"
#include "widgets/styling.h"
#include "widgets/suchenersetzen.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <utility>

namespace wlq {

namespace {

// Fixed columns of the grid; part-grade columns follow "FB", then "Hinweis" and "ID".
enum Spalte { spCheck, spKlasse, spName, spFach, spArt, spKurs, spNote, spPkte, spFS, spuFS, spZuw, spM, spFB, spTL };
// Maps value field f of LDImportDatensatz::Werte to its grid column. Datensatz, schreibeDatensatz
// and faerbeZeile all go through it, so its entries must stay in the order of the value fields.
constexpr int kWertSpalte[lifAnzahl] = {spNote, spPkte, spFS, spuFS, spZuw, spM, spFB};
// Index i holds the title of Spalte value i, so the part-grade columns that SetupAsgLD appends
// start at index 13 (spTL).
const QStringList kFesteTitel = {QString(), "Klasse", "Name", "Fach", "Art", "Kurs", "Note", "Pkte.", "FS", "uFS",
                                 "Zuw.", "M.", "FB"};
// Extra width handed to every autoSizeColumns call in this dialog.
constexpr int kAsPad = 10;
// Milliseconds of work between two paints of a long step.
int scheibeMs = 40;
// The plain caption; event and kontextMenue set it back after a hint has been shown in it.
const QString kFensterTitel = QStringLiteral("Leistungsdatenimport");

// Maps a short key to the grid title it stands for; a key found in no entry comes back unchanged.
// Examples: "H" gives "Hinweis", "Ku" gives "Kurs", and "ID" gives "ID".
QString titelZuSchluessel(const QString& key)
{
    // Searched from the top, and the first entry whose key list holds the key exactly
    // (case-sensitive) wins.
    static const QList<QPair<QStringList, QString>> tabelle = {
        {{"K", "Kl"}, "Klasse"}, {{"N", "Na"}, "Name"},   {{"F", "Fa"}, "Fach"}, {{"Ku"}, "Kurs"},
        {{"KA", "A"}, "Art"},    {{"No"}, "Note"},        {{"P", "Pk"}, "Pkte."}, {{"uF"}, "uFS"},
        {{"M", "W"}, "M."},      {{"Z", "Zuw"}, "Zuw."}, {{"Kom", "Ko"}, "Komp."}, {{"FB", "B"}, "FB"},
        {{"H"}, "Hinweis"},
    };
    for (const auto& [keys, titel] : tabelle)
        if (keys.contains(key))
            return titel;
    return key;
}

} // namespace

// Builds three parts from top to bottom: a row with the format choice and the file field, a row of
// action buttons with the zoom slider, and a vertical splitter holding the grid and the protocol
// box, with a status label below. Loading data is left to Vorbereiten.
TfLDImport::TfLDImport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fLDImport"));
    setWindowTitle(kFensterTitel);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* haupt = new QVBoxLayout(this);

    auto* oben = new QHBoxLayout;
    auto* formatLabel = new QLabel(QStringLiteral("Import&format"), this);
    acbLDImportFormat = new QComboBox(this);
    acbLDImportFormat->addItems({QStringLiteral("Leistungsdaten im CSV-Format"),
                                 QStringLiteral("Vollständig aus Zwischenablage (Copy & Paste)"),
                                 QStringLiteral("In Lerngruppe aus Zwischenablage (Copy & Paste)")});
    SetzeHinweis(acbLDImportFormat, QStringLiteral("Importformat für Leistungsdaten"));
    formatLabel->setBuddy(acbLDImportFormat);
    auto* dateiLabel = new QLabel(QStringLiteral("&Importdatei"), this);
    afneLDImportFN = new QLineEdit(this);
    SetzeHinweis(afneLDImportFN, QStringLiteral("Importdatei für Leistungsdaten"));
    dateiLabel->setBuddy(afneLDImportFN);
    auto* waehlen = new QToolButton(this);
    waehlen->setText(QStringLiteral("..."));
    SetzeHinweis(waehlen, QStringLiteral("Importdatei auswählen"));
    // Opens Qt's own (not the native) file dialog in the folder of the current file name;
    // ExistingFile mode allows only a file that exists.
    connect(waehlen, &QToolButton::clicked, this, [this] {
        QFileDialog dlg(this, QStringLiteral("Importdatei"), QFileInfo(afneLDImportFN->text()).absolutePath(),
                        QStringLiteral("Leistungsdaten (*.csv)"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(QStringLiteral("csv"));
        // The field changes only when the dialog is accepted with a file selected; cancelling
        // keeps the old name.
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            afneLDImportFN->setText(dlg.selectedFiles().first());
    });
    oben->addWidget(formatLabel);
    oben->addWidget(acbLDImportFormat);
    oben->addSpacing(12);
    oben->addWidget(dateiLabel);
    oben->addWidget(afneLDImportFN, 1);
    oben->addWidget(waehlen);
    // The file controls matter only for format 0 (CSV), so they are hidden for both clipboard
    // formats.
    const auto dateiSichtbar = [this, dateiLabel, waehlen](int format) {
        dateiLabel->setVisible(format == 0);
        afneLDImportFN->setVisible(format == 0);
        waehlen->setVisible(format == 0);
    };
    connect(acbLDImportFormat, &QComboBox::currentIndexChanged, this, dateiSichtbar);
    haupt->addLayout(oben);

    auto* knoepfe = new QHBoxLayout;
    // Creates a button, gives it a short and a long hint, and connects it. With autoDefault off, a
    // button does not become the dialog's default when it gets focus, so Enter typed in the grid
    // or the file field does not click it.
    const auto knopf = [&](const QString& text, const QString& hint, const ErweiterterHinweis& erweitert, auto fn) {
        auto* b = new QPushButton(text, this);
        SetzeHinweis(b, hint, erweitert);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        knoepfe->addWidget(b);
        return b;
    };
    const QString nochNicht = QStringLiteral("Leistungsdaten werden noch nicht in die Datenbank übertragen!");
    knopf(QStringLiteral("Einlesen (F5)"), QStringLiteral("Einlesen der Leistungsdaten der Schülerdaten"),
          {QStringLiteral("Schülerdaten lesen"),
           {QStringLiteral("Format: CSV:"), QStringLiteral("---------------"),
            QStringLiteral("Einlesen der Schülerdaten aus Importdatei."), nochNicht, QString(),
            QStringLiteral("Format: Windows-Zwischenablage"), QStringLiteral("(Copy & Paste)"),
            QStringLiteral("----------------"),
            QStringLiteral("Anzeige der Leistungsdaten (Klasse, Name. Fach, Kurs, Art), so dass "),
            QStringLiteral("in die Spalte Note, Punkte, Fehlzeiten aus der Zwischenablage"),
            QStringLiteral("Daten eingefügt werden können."), QString(), nochNicht}},
          [this] { Einlesen(); });
    knopf(QStringLiteral("Prüfen (F6)"), QStringLiteral("Angezeigte Importdaten prüfen"),
          {QString(),
           {QStringLiteral("Angezeigte Schülerdaten prüfen:"),
            QStringLiteral("Gibt es einen Datensatz in der Datenbank, der den Daten zugeordnet werden kann?")}},
          [this] { Pruefen(); });
    const QString uebernahme =
        QStringLiteral("Übernahme der angezeigten Leistungsdaten von markierten Datensätzen in die Datenbank");
    knopf(QStringLiteral("Übernehmen (F7)"), uebernahme, {QString(), {uebernahme}}, [this] { Uebernehmen(); });
    knopf(QStringLiteral("Spalten"), QStringLiteral("Spaltenzuordnungen festlegen"),
          {QStringLiteral("Spaltenzuordnungen"),
           {QStringLiteral("Legen Sie fest welchen Spalten der Daten in der Importdatei den Feldern der Notendatei "
                           "zugeordnet werden.")}},
          [this] { Spalten(); });
    knoepfe->addStretch(1);
    auto* zoomLabel = new QLabel(QStringLiteral("Zoom"), this);
    zoomBar = new QSlider(Qt::Horizontal, this);
    // Zoom steps range from -5 to 5; Vorbereiten clamps the stored factor to the same range.
    zoomBar->setRange(-5, 5);
    zoomBar->setFixedWidth(120);
    SetzeHinweis(zoomBar, QStringLiteral("Tabellendaten vergrößern / verkleinern (Strg + Numpad \"+\" /  \"- \")"));
    knoepfe->addWidget(zoomLabel);
    knoepfe->addWidget(zoomBar);
    // Ends exec with mrClose; ShowLDImport does not look at the result code.
    knopf(QStringLiteral("Schließen"), QStringLiteral("Dialog schließen"),
          {QString(), {QStringLiteral("Dialog Leistungsdatenimport schließen")}}, [this] { done(mrClose); });
    haupt->addLayout(knoepfe);

    splitter = new QSplitter(Qt::Vertical, this);
    asgLD = new Grid(splitter);
    asgLD->setObjectName(QStringLiteral("asgLD"));
    SetzeHinweis(asgLD, QStringLiteral("Eingelesene Leistungsdaten"));
    asgLD->setToolTips([](int, int) { return QStringLiteral("Importierte Leistungsdaten"); }, QString());
    asgLD->setEditable(true);
    // Cells, not rows, are selected: Del and paste act on the cells chosen, never on the
    // class, name and subject beside them.
    asgLD->setRowSelection(false, true);
    asgLD->setColumnsMovable(true);
    asgLD->setSortOnTitleClick(true);
    asgLD->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter lets eventFilter catch Delete and Paste in the grid view before the view handles
    // them itself.
    asgLD->view()->installEventFilter(this);
    connect(asgLD->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { kontextMenue(p); });
    // Only moves made by the user are recorded; SetupAsgLD saves the column order before it
    // rebuilds the columns, so such a move survives.
    connect(asgLD, &Grid::columnMoved, this, [this] {
        if (!beschaeftigt_)
            columnMoved_ = true;
    });
    // A typed edit re-checks its row at once. Ticking the checkbox column does not, and neither do
    // writes made while beschaeftigt_ is set.
    connect(asgLD, &Grid::cellEdited, this, [this](int r, int c, const QString&, const QString&) {
        if (beschaeftigt_ || c == spCheck)
            return;
        pruefeZeilen({r});
    });
    // The font size follows the slider, whether it is dragged or changed by the Ctrl+keypad keys
    // in keyPressEvent.
    connect(zoomBar, &QSlider::valueChanged, this, [this](int z) { ApplyGridFontSize(asgLD, z); });

    gbProtokoll = new QGroupBox(QStringLiteral("Protokoll"), splitter);
    auto* pl = new QVBoxLayout(gbProtokoll);
    memProtokoll = new QPlainTextEdit(gbProtokoll);
    memProtokoll->setReadOnly(true);
    memProtokoll->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pl->addWidget(memProtokoll);
    splitter->addWidget(asgLD);
    splitter->addWidget(gbProtokoll);
    // The grid gets three parts of the height and the protocol one part, until Vorbereiten
    // restores a stored split.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    haupt->addWidget(splitter, 1);

    statusText = new QLabel(this);
    haupt->addWidget(statusText);
    resize(1100, 700);
    // The combo box starts at index 0 and no change signal has fired yet, so the visibility is set
    // once by hand.
    dateiSichtbar(0);
}

// Must run before exec. It restores the window, takes the caller's lesson rows and import
// settings, and builds the grid columns. Aufteilung[1] is the stored protocol height; for example,
// a 700 px window with 200 stored gives {500, 200}, and the grid never gets less than 100.
void TfLDImport::Vorbereiten(const QStringList& zeilen, const TLDImportPara& para, const tFormular& fenster)
{
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(1100, 700));
    StyleForm(this, false);
    if (fenster.Aufteilung[1] > 0)
        splitter->setSizes({std::max(100, height() - fenster.Aufteilung[1]), fenster.Aufteilung[1]});
    // Taken before SetupAsgLD so that the column widths and order saved last time are applied to
    // the new columns.
    sColStates_ = fenster.asgSettings[1];
    slLD = zeilen;
    LDImportPara = para;
    // The stored format is clamped to the three entries; for example, 5 becomes 2 and -1 becomes
    // 0.
    acbLDImportFormat->setCurrentIndex(std::clamp(para.Art, 0, 2));
    afneLDImportFN->setText(para.FN);
    EsWurdeGespeichert = false;
    // Only a notice: part-grade remark columns have no place in this grid.
    if (WLQDat.TLBemSpaltenAnzeigen)
        ShowMessageDlg(QStringLiteral("Import von Leistungsdaten:\r\n\r\nBemerkungen zu den einzelnen Teilleistungen "
                                      "können nicht importiert werden."),
                       mtInformation, mbOK);
    SetupAsgLD();
    zoomBar->setValue(std::clamp(fenster.ZoomFaktor, -5, 5));
    ApplyGridFontSize(asgLD, zoomBar->value());
    statusText->setText(GetLernabschnittText() + QStringLiteral("   ") + GetNotendateiInfo());
}

// Writes the window's bounds, zoom, column states and protocol height back into fenster, and the
// import settings into para. The file name is updated only in CSV mode, so using a clipboard
// format keeps the last file.
void TfLDImport::Abschliessen(TLDImportPara& para, tFormular& fenster)
{
    GetFormBounds(fenster, this);
    fenster.ZoomFaktor = zoomBar->value();
    fenster.asgSettings[1] = asgLD->columnStates(true);
    fenster.Aufteilung[1] = gbProtokoll->height();
    LDImportPara.Art = acbLDImportFormat->currentIndex();
    if (LDImportPara.Art == 0)
        LDImportPara.FN = afneLDImportFN->text();
    para = LDImportPara;
}

// Rebuilds every column for the current part-grade settings and empties the grid. Runs with
// beschaeftigt_ set so that the rebuild counts neither as an edit nor as a column move.
void TfLDImport::SetupAsgLD()
{
    beschaeftigt_ = true;
    // Column states are saved only if the user moved a column since the last rebuild; otherwise
    // the states held before are reused.
    if (columnMoved_) {
        sColStates_ = asgLD->columnStates(true);
        columnMoved_ = false;
    }
    // Part-grade columns are added only if part-grade types exist and their columns are set to be
    // shown.
    TLModus = !WLQDat.slTLArten.isEmpty() && WLQDat.TLSpaltenAnzeigen;
    titel_ = kFesteTitel;
    tlSpalten_.clear();
    if (TLModus)
        for (const QString& zeile : WLQDat.slTLArten) {
            // The column title is field 2 of the type line, then "~TLN:", then field 1.
            // TLAnzeigeTitel later turns this into the visible title, while titel_ keeps the full
            // form.
            const QString titel = TrimText(GetField(2, FeldTrenner, zeile)) + QStringLiteral("~TLN:")
                + TrimText(GetField(1, FeldTrenner, zeile));
            // GridColumn is the index the title is about to take; the first part-grade column is
            // therefore 13.
            tlSpalten_ << TLSpalte{int(titel_.size()), titel};
            titel_ << titel;
        }
    // Hinweis and ID always come last; with two part-grade columns, for example, they land at 15
    // and 16.
    titel_ << QStringLiteral("Hinweis") << QStringLiteral("ID");
    // Cached because Datensatz and schreibeDatensatz need these two indexes for every row.
    spHinweis_ = GetColIndex(QStringLiteral("H"));
    spID_ = GetColIndex(QStringLiteral("ID"));
    asgLD->clearFilters();
    asgLD->clearSort();
    asgLD->clear(1, int(titel_.size()));
    QStringList sichtbar;
    for (const QString& t : titel_)
        sichtbar << TLAnzeigeTitel(t);
    asgLD->setTitles(sichtbar);
    asgLD->setFixedColumns(1);
    // The checkbox column stays editable; the Hinweis column is read-only because only a check or
    // a transfer writes it.
    asgLD->setCheckBoxColumn(spCheck);
    asgLD->setColumnReadOnly(spCheck, false);
    asgLD->setColumnReadOnly(GetColIndex(QStringLiteral("H")), true);
    asgLD->setKeyColumn(GetColIndex(QStringLiteral("ID")));
    for (int c = 0; c < asgLD->columnCount(); ++c) {
        // Class, points and both absence columns are right-aligned. Only FS and uFS sort as
        // numbers, so "10" sorts after "9" there.
        const bool rechts = c == spKlasse || c == spPkte || c == spFS || c == spuFS;
        asgLD->setColumnAlignment(c, (c == spCheck ? Qt::AlignHCenter : rechts ? Qt::AlignRight : Qt::AlignLeft)
                                         | Qt::AlignVCenter);
        asgLD->setSortStyle(c, c == spFS || c == spuFS ? SortStyle::Number : SortStyle::Text);
    }
    // Stored states are applied after the defaults, so the user's widths and order take precedence
    // over them.
    if (!sColStates_.isEmpty())
        asgLD->applyColumnStates(sColStates_);
    // Hidden after the stored states are applied, so a saved state can never show the ID column.
    asgLD->setColumnHidden(GetColIndex(QStringLiteral("ID")), true);
    asgLD->autoSizeColumns(kAsPad);
    beschaeftigt_ = false;
}

// Looks a key's title up in the current columns and gives -1 when the title is absent. "Kom", for
// example, maps to "Komp.", which is not a title here.
int TfLDImport::GetColIndex(const QString& key) const
{
    return int(titel_.indexOf(titelZuSchluessel(key)));
}

// Bundles the part-grade columns, the mode and the access object for wlq::PruefeZeile. Callers
// that check many rows set Index themselves.
LDImportKontext TfLDImport::kontext() const
{
    LDImportKontext k;
    k.TLSpalten = tlSpalten_;
    k.TLModus = TLModus;
    k.Zugriff = zugriff;
    return k;
}

// Appends all lines as one block and scrolls to the end; an empty list leaves the box untouched.
void TfLDImport::protokoll(const QStringList& zeilen)
{
    if (zeilen.isEmpty())
        return;
    // One block for all lines: the box lays out and scrolls once.
    memProtokoll->appendPlainText(zeilen.join(u'\n'));
    memProtokoll->verticalScrollBar()->setValue(memProtokoll->verticalScrollBar()->maximum());
}

// Reads row r back into a record. For the values it prefers a cell's editText to its text: after a
// check, schreibeDatensatz puts the comparison display in text and keeps the imported value in
// editText. A second check therefore compares the imported value again, not the display.
LDImportDatensatz TfLDImport::Datensatz(int r) const
{
    const GridModel* m = asgLD->model();
    const auto importWert = [&](int c) {
        const GridModel::Cell& cell = m->cell(r, c);
        return cell.editText.value_or(cell.text);
    };
    LDImportDatensatz d;
    d.Klasse = asgLD->cell(r, spKlasse);
    d.Name = asgLD->cell(r, spName);
    d.Fach = asgLD->cell(r, spFach);
    d.Kurs = asgLD->cell(r, spKurs);
    d.Art = asgLD->cell(r, spArt);
    for (int f = 0; f < lifAnzahl; ++f)
        d.Werte[f].Import = importWert(kWertSpalte[f]);
    for (const TLSpalte& t : tlSpalten_)
        d.TL << LDImportWert{importWert(t.GridColumn), {}, false, false};
    bool ok = false;
    // An empty or non-numeric ID cell gives -1, meaning the row has no matched record.
    const int id = asgLD->cell(r, spID_).toInt(&ok);
    d.ID = ok ? id : -1;
    d.Hinweis = asgLD->cell(r, spHinweis_);
    d.Markiert = asgLD->isChecked(r, spCheck);
    return d;
}

// Writes one row and repaints just that row.
void TfLDImport::ZeigeDatensatz(int r, const LDImportDatensatz& d)
{
    schreibeDatensatz(r, d);
    meldeZeilen(r, r);
}

// Writes the record straight into the model, so no cellEdited signal fires and no re-check
// follows. Because of that the caller must repaint with meldeZeilen. A row outside the grid is
// ignored.
void TfLDImport::schreibeDatensatz(int r, const LDImportDatensatz& d)
{
    if (r < 0 || r >= asgLD->rowCount())
        return;
    GridModel* m = asgLD->model();
    // As Grid::setCell: a new text drops the editor's own text.
    const auto setze = [&](int c, const QString& text) {
        GridModel::Cell& z = m->cell(r, c);
        z.text = text;
        z.editText.reset();
    };
    // A compared value shows its display text, while editText keeps the imported value for the
    // next Datensatz call.
    const auto zeige = [&](int c, const LDImportWert& w) {
        setze(c, w.Anzeige());
        if (w.Verglichen)
            m->cell(r, c).editText = w.Import;
    };
    setze(spKlasse, d.Klasse);
    setze(spName, d.Name);
    setze(spFach, d.Fach);
    setze(spKurs, d.Kurs);
    setze(spArt, d.Art);
    for (int f = 0; f < lifAnzahl; ++f)
        zeige(kWertSpalte[f], d.Werte[f]);
    // Bounded by both sizes, so a record with fewer part grades than columns leaves the extra
    // columns as they are.
    for (int i = 0; i < tlSpalten_.size() && i < d.TL.size(); ++i)
        zeige(tlSpalten_[i].GridColumn, d.TL[i]);
    // -1 is written as an empty cell, which Datensatz reads back as -1.
    setze(spID_, d.ID < 0 ? QString() : QString::number(d.ID));
    setze(spHinweis_, d.Hinweis);
    m->cell(r, spCheck).checked = d.Markiert;
    faerbeZeile(r, d);
}

// Clamps the range to the grid and emits a single dataChanged for it. With 5 rows, for example,
// -1..10 becomes 0..4. An empty range, such as 0..-1 after reading nothing, emits nothing.
void TfLDImport::meldeZeilen(int von, int bis)
{
    GridModel* m = asgLD->model();
    von = std::max(von, 0);
    bis = std::min(bis, m->rowCount() - 1);
    if (von <= bis)
        emit m->dataChanged(m->index(von, 0), m->index(bis, m->columnCount() - 1));
}

// Colours a row from scratch: every cell gets the row's base colour and loses any bold font, and
// then the markers for a match, the hint text and the highlighted values are laid on top.
void TfLDImport::faerbeZeile(int r, const LDImportDatensatz& d)
{
    GridModel* m = asgLD->model();
    const auto farben = [&](int c, const QColor& grund, const QColor& schrift = QColor()) {
        GridModel::Cell& z = m->cell(r, c);
        z.background = grund;
        z.foreground = schrift;
    };
    // The row colour is looked up by 1-based row number.
    const QColor grund = colorFromWin(GetZeilenFarbe(r + 1, false, 0x00FFFFFF));
    for (int c = 0; c < m->columnCount(); ++c) {
        farben(c, grund);
        m->cell(r, c).font.reset();
    }
    if (d.ID >= 0)
        farben(spCheck, QColor(0, 255, 0));
    // The branches are tested in order. "Fehler: nicht gespeichert", for example, is yellow on red
    // rather than green, because the "Fehler" test comes first. "Nicht gefunden" does not start
    // with "Gefunden" (the test is case-sensitive), so it reaches the white branch.
    if (!d.Hinweis.isEmpty()) {
        // "Gespeichert!" and "gespeichert" alike count as stored.
        if (d.Hinweis.startsWith(QLatin1String("Fehler")))
            farben(spHinweis_, QColor(255, 255, 0), QColor(255, 0, 0));
        else if (d.Hinweis.contains(QLatin1String("gespeichert"), Qt::CaseInsensitive)
                 || d.Hinweis.startsWith(QLatin1String("Gefunden")))
            farben(spHinweis_, QColor(0, 255, 0));
        else if (d.Hinweis.startsWith(QLatin1String("Nicht gefunden")))
            farben(spHinweis_, QColor(255, 255, 255));
        else
            farben(spHinweis_, QColor(255, 255, 0));
    }
    // The bold font is built only when the first value of the row needs highlighting, and then
    // reused for the rest of the row.
    std::optional<QFont> fett;
    const auto hebe = [&](int c, const LDImportWert& w) {
        if (!w.Hervorheben())
            return;
        if (!fett) {
            fett = asgLD->view()->font();
            fett->setBold(true);
        }
        farben(c, QColor(255, 255, 0));
        m->cell(r, c).font = *fett;
    };
    for (int f = 0; f < lifAnzahl; ++f)
        hebe(kWertSpalte[f], d.Werte[f]);
    for (int i = 0; i < tlSpalten_.size() && i < d.TL.size(); ++i)
        hebe(tlSpalten_[i].GridColumn, d.TL[i]);
}

// Checks one row without a shared index and shows the result with its protocol lines.
void TfLDImport::PruefeZeile(int r)
{
    LDImportDatensatz d = Datensatz(r);
    QStringList prot;
    wlq::PruefeZeile(d, kontext(), prot);
    ZeigeDatensatz(r, d);
    protokoll(prot);
}

// Re-checks the given rows in one batch. An index of the grade records is built only for more than
// 16 rows: a paste of 20 rows gets one, a single typed cell does not. The optional keeps the index
// alive through every check that points to it.
void TfLDImport::pruefeZeilen(const QList<int>& zeilen)
{
    if (zeilen.isEmpty())
        return;
    // Many rows (a paste) are matched through an index of the grade records.
    std::optional<LeistungsIndex> index;
    LDImportKontext k = kontext();
    if (zeilen.size() > 16) {
        index.emplace();
        k.Index = &*index;
    }
    QStringList prot;
    // The repaint covers the smallest to the largest row touched; rows 3 and 9, for example,
    // repaint 3..9, including the rows in between.
    int von = asgLD->rowCount(), bis = -1;
    for (int r : zeilen) {
        LDImportDatensatz d = Datensatz(r);
        wlq::PruefeZeile(d, k, prot);
        schreibeDatensatz(r, d);
        von = std::min(von, r);
        bis = std::max(bis, r);
    }
    meldeZeilen(von, bis);
    protokoll(prot);
    asgLD->autoSizeColumns(kAsPad);
}

// Fills the grid from the read rows. At least one row is kept even when nothing was read, so the
// grid still has a row to paste into.
void TfLDImport::zeigeZeilen(const QList<ImportZeile>& zeilen)
{
    beschaeftigt_ = true;
    asgLD->setRowCount(std::max(1, int(zeilen.size())));
    for (int r = 0; r < zeilen.size(); ++r)
        schreibeDatensatz(r, LDImportDatensatzAus(zeilen[r], tlSpalten_));
    meldeZeilen(0, int(zeilen.size()) - 1);
    beschaeftigt_ = false;
}

// Creates a window-modal progress dialog that appears only after 300 ms. It neither closes nor
// resets itself at its maximum, so the caller closes it. The raw pointer kept in fortschritt_ lets
// reject reach it; the caller owns the dialog.
std::unique_ptr<QProgressDialog> TfLDImport::fortschrittsDialog(const QString& titel, const QString& text, int maximum)
{
    auto p = std::make_unique<QProgressDialog>(text, QStringLiteral("Abbrechen"), 0, maximum, this);
    p->setWindowTitle(titel);
    p->setWindowModality(Qt::WindowModal);
    p->setMinimumDuration(300);
    p->setAutoClose(false);
    p->setAutoReset(false);
    // Esc rejects the dialog without cancelling it; the close box and the button do cancel.
    connect(p.get(), &QDialog::rejected, p.get(), &QProgressDialog::cancel);
    p->setValue(0);
    fortschritt_ = p.get();
    return p;
}

// Sets the slice length for every later long step and returns the old value, so it can be
// restored.
int TfLDImport::setScheibeMs(int ms) { return std::exchange(scheibeMs, ms); }

// Esc or the close box of the import window cancels a running progress dialog instead of closing
// the window.
void TfLDImport::reject()
{
    if (fortschritt_) {
        fortschritt_->cancel();
        return;
    }
    QDialog::reject();
}

// Reads the CSV file on a worker thread while a nested event loop keeps the window alive. The
// thread sees only local copies of the settings, the part-grade columns and the remark flag, never
// members or widgets.
CsvImport TfLDImport::leseCsv(const QString& fn)
{
    CsvLeseStand stand;
    CsvImport ergebnis;
    const TLDImportPara para = LDImportPara;
    const QList<TLSpalte> tl = tlSpalten_;
    const bool tlBem = WLQDat.TLBemSpaltenAnzeigen;
    // The read uses only what it is given here: no program state, no widgets.
    std::unique_ptr<QThread> leser(QThread::create([&] {
        try {
            ergebnis = LeseCsvImport(fn, para, tl, tlBem, &stand);
        } catch (const std::exception&) { // out of memory
            ergebnis = CsvImport();
            ergebnis.Status = CsvImport::Lesefehler;
            ergebnis.Fehler = QStringLiteral("Fehler: Die Importdatei konnte nicht gelesen werden: ") + fn;
            ergebnis.Protokoll = {QStringLiteral("Starte CSV-Import:"), QStringLiteral("================="),
                                  QStringLiteral("Importdatei: ") + fn, ergebnis.Fehler};
        }
    }));
    // Progress is counted in parts per thousand of the file's bytes.
    const auto fortschritt = fortschrittsDialog(QStringLiteral("Einlesen"), QStringLiteral("Importdatei wird gelesen ..."), 1000);
    QEventLoop warten;
    connect(leser.get(), &QThread::finished, &warten, &QEventLoop::quit);
    // Cancelling only sets the flag in the reading state handed to the reader; the loop keeps
    // waiting until the thread finishes.
    connect(fortschritt.get(), &QProgressDialog::canceled, &warten, [&stand] { stand.abbrechen = true; });
    QTimer uhr;
    bool zeigt = false; // a shown modal progress dialog handles events in setValue: no second call meanwhile
    // Every 50 ms the flag is also set from wasCanceled, and the bar moves. For example, 250,000
    // of 1,000,000 bytes read gives 250. An unknown size of 0 keeps the bar at 0.
    connect(&uhr, &QTimer::timeout, &warten, [&] {
        if (fortschritt->wasCanceled())
            stand.abbrechen = true;
        // exchange returns the old value: if an earlier tick is still inside setValue, this tick
        // does nothing.
        if (std::exchange(zeigt, true))
            return;
        const qint64 groesse = stand.groesse;
        fortschritt->setValue(groesse > 0 ? int(stand.gelesen * 1000 / groesse) : 0);
        zeigt = false;
    });
    QApplication::setOverrideCursor(Qt::BusyCursor);
    leser->start();
    uhr.start(50);
    // Returns when the thread's finished signal quits the loop.
    warten.exec();
    // Whatever ended the wait (also the program's end), the read ends before its data go.
    if (!leser->isFinished())
        stand.abbrechen = true;
    // Blocks until the reader returns, so the result and reading state it writes to outlive it.
    leser->wait();
    QApplication::restoreOverrideCursor();
    return ergebnis;
}

// Reads data in the chosen format. Any rows already shown are replaced only after confirmation,
// and more than one row counts as data. Format 1 pastes the clipboard from the Klasse column.
// Format 2 lists the caller's lessons for grades to be pasted in. Format 0 reads the CSV file.
void TfLDImport::Einlesen()
{
    if (asgLD->rowCount() > 1
        && ShowMessageDlg(QStringLiteral("Angezeigte Daten werden gelöscht!"), mtConfirmation, mbOK | mbCancel, 0, mrCancel) != mrOK)
        return;
    memProtokoll->clear();
    const int format = acbLDImportFormat->currentIndex();
    if (format == 1) {
        SetupAsgLD();
        LDImportPara.Art = 1;
        const QString text = QApplication::clipboard()->text();
        einfuegen(0, spKlasse, text);
    } else if (format == 2) {
        SetupAsgLD();
        LDImportPara.Art = 2;
        QList<ImportZeile> zeilen;
        // Fields 1 to 5 of each caller line give class, name, subject, course and kind.
        for (const QString& zeile : slLD) {
            ImportZeile z;
            z.Klasse = GetField(1, FeldTrenner, zeile);
            z.Name = GetField(2, FeldTrenner, zeile);
            z.Fach = GetField(3, FeldTrenner, zeile);
            z.Kurs = GetField(4, FeldTrenner, zeile);
            z.Art = GetField(5, FeldTrenner, zeile);
            zeilen << z;
        }
        SortiereImportZeilen(zeilen);
        zeigeZeilen(zeilen);
    } else {
        const QString fn = afneLDImportFN->text();
        // The grid is reset only for a name that points to an existing file, not a folder;
        // otherwise the rows shown stay as they were.
        if (!fn.isEmpty() && QFileInfo::exists(fn) && !QFileInfo(fn).isDir())
            SetupAsgLD();
        LDImportPara.Art = 0;
        const CsvImport ergebnis = leseCsv(fn);
        protokoll(ergebnis.Protokoll);
        // Only a full read and a read with missing fields give rows to show. A cancelled read
        // returns without a message; any other failure shows its error.
        if (ergebnis.Status != CsvImport::Gelesen && ergebnis.Status != CsvImport::FelderFehlen) {
            // What the read held until it stopped goes back to the system.
            ReleaseFreedMemory();
            if (ergebnis.Status != CsvImport::Abgebrochen)
                ShowMessageDlg(ergebnis.Fehler, mtError, mbOK);
            return;
        }
        // The file name is remembered only after a read that produced rows.
        LDImportPara.FN = fn;
        if (ergebnis.Status == CsvImport::FelderFehlen)
            ShowMessageDlg(ergebnis.Fehler, mtError, mbOK);
        zeigeZeilen(ergebnis.Zeilen);
    }
    abschlussEinlesen(format);
}

// Finishes a read: pasted rows are sorted, every tick is cleared, and a check is offered. Runs
// with beschaeftigt_ set because it writes cells through the model.
void TfLDImport::abschlussEinlesen(int format)
{
    beschaeftigt_ = true;
    if (format == 1) {
        // Pasted rows sort like read ones (class, subject, name).
        QList<LDImportDatensatz> alle;
        for (int r = 0; r < asgLD->rowCount(); ++r)
            alle << Datensatz(r);
        QList<int> reihe(alle.size());
        std::iota(reihe.begin(), reihe.end(), 0);
        // A stable sort on upper-cased class, subject and name, compared field by field.
        // ("5A","D","Z") comes before ("5A","E","A"), and equal keys keep their paste order.
        std::stable_sort(reihe.begin(), reihe.end(), [&](int a, int b) {
            const auto key = [&](const LDImportDatensatz& d) {
                return QStringList{d.Klasse.toUpper(), d.Fach.toUpper(), d.Name.toUpper()};
            };
            return key(alle[a]) < key(alle[b]);
        });
        for (int r = 0; r < reihe.size(); ++r)
            schreibeDatensatz(r, alle[reihe[r]]);
    }
    // Taken before the ticks are cleared. A single row counts as data only if it has a class or a
    // name.
    const bool daten = asgLD->rowCount() > 1 || !Datensatz(0).Klasse.isEmpty() || !Datensatz(0).Name.isEmpty();
    for (int r = 0; r < asgLD->rowCount(); ++r)
        asgLD->model()->cell(r, spCheck).checked = false;
    meldeZeilen(0, asgLD->rowCount() - 1);
    asgLD->autoSizeColumns(kAsPad);
    beschaeftigt_ = false;
    // The check is offered only for rows that were read: a failed read leaves nothing to check.
    if (format != 2 && daten
        && ShowMessageDlg(QStringLiteral("Einlesen der Daten abgeschlossen - Daten überprüfen?"), mtConfirmation,
                          mbYes | mbNo | mbCancel)
            == mrYes)
        Pruefen();
}

// The paste entry point used by the Paste key: pastes and then re-checks every row it touched.
void TfLDImport::Einfuegen(int realRow, int realCol, const QString& text)
{
    // As typing does, every row the paste touched is checked again: none keeps showing the
    // result of a check against values it no longer holds.
    pruefeZeilen(einfuegen(realRow, realCol, text));
}

// Splits the text into a table and writes it from the given cell down and to the right. Returns
// the touched rows so that the caller can check them in one batch.
QList<int> TfLDImport::einfuegen(int realRow, int realCol, const QString& text)
{
    const QList<QStringList> tabelle = ReadClipboardTable(text);
    if (tabelle.isEmpty())
        return {};
    // The columns in the order shown, from the start column on; "Hinweis" and "ID" take nothing.
    QList<int> spalten;
    // The columns follow the visual order, skipping the hidden, checkbox, Hinweis and ID columns.
    // In the default order, three columns pasted at Note fill Note, Pkte. and FS, and pasted
    // columns beyond the last target are dropped.
    for (int v = asgLD->visualColumn(realCol); v < asgLD->columnCount(); ++v) {
        const int c = asgLD->realColumn(v);
        if (c != spHinweis_ && c != spID_ && c != spCheck && !asgLD->isColumnHidden(c))
            spalten << c;
    }
    // Rows count in shown order; a start row that is not shown, such as one filtered out, counts
    // from the top.
    const int startShown = std::max(0, asgLD->shownRow(realRow));
    QList<int> zeilen;
    beschaeftigt_ = true;
    for (int i = 0; i < tabelle.size(); ++i) {
        // A pasted row past the last shown row gets a new row appended.
        int r = asgLD->realRow(startShown + i);
        if (r < 0)
            r = asgLD->appendRow();
        for (int j = 0; j < tabelle[i].size() && j < spalten.size(); ++j)
            asgLD->setCell(r, spalten[j], tabelle[i][j]);
        zeilen << r;
    }
    beschaeftigt_ = false;
    return zeilen;
}

// Checks every shown row against the grade records and writes the results and hints back into the
// grid. The rows, in shown order, are taken once before any cell changes.
void TfLDImport::Pruefen()
{
    protokoll(PruefungsKopf());
    // The rows shown, taken before anything changes; the grade records through one index.
    QList<int> zeilen;
    for (int i = 0; i < asgLD->shownRowCount(); ++i)
        zeilen << asgLD->realRow(i);
    // Built once and shared by every row of the check.
    const LeistungsIndex index;
    LDImportKontext k = kontext();
    k.Index = &index;
    // In slices between which the window paints and the progress dialog answers its
    // "Abbrechen"; a row is checked whole or not at all.
    const auto fortschritt = fortschrittsDialog(QStringLiteral("Überprüfung"), QStringLiteral("Daten werden geprüft ..."),
                                                int(zeilen.size()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qsizetype i = 0;
    bool abgebrochen = false;
    while (i < zeilen.size()) {
        QElapsedTimer uhr;
        uhr.start();
        QStringList prot;
        int von = asgLD->rowCount(), bis = -1;
        // A do-while, so each slice checks at least one row even when scheibeMs is 0 or already
        // used up; the bar always moves.
        do {
            const int r = zeilen[i];
            LDImportDatensatz d = Datensatz(r);
            wlq::PruefeZeile(d, k, prot);
            schreibeDatensatz(r, d);
            von = std::min(von, r);
            bis = std::max(bis, r);
        } while (++i < zeilen.size() && uhr.elapsed() < scheibeMs);
        meldeZeilen(von, bis);
        protokoll(prot);
        fortschritt->setValue(int(i));
        fortschritt->setLabelText(QStringLiteral("%1 von %2 Zeilen geprüft").arg(i).arg(zeilen.size()));
        // Lets the window paint and the progress dialog register a click on "Abbrechen" between
        // slices.
        QCoreApplication::processEvents();
        // A cancel counts only while rows remain; one that arrives after the last slice still ends
        // as a full check.
        if (i < zeilen.size() && fortschritt->wasCanceled()) {
            abgebrochen = true;
            break;
        }
    }
    fortschritt->close();
    asgLD->autoSizeColumns(kAsPad);
    if (abgebrochen)
        protokoll(QStringLiteral("Überprüfung abgebrochen: %1 von %2 Zeilen wurden geprüft.").arg(i).arg(zeilen.size()));
    protokoll(QStringLiteral("Fertig (Überprüfung)"));
    QApplication::restoreOverrideCursor();
}

// Transfers the ticked rows, after confirmation with No as default. Each finished row is checked
// again, and its hint is set to the transfer's result.
void TfLDImport::Uebernehmen()
{
    if (ShowMessageDlg(QStringLiteral("Markierte Importdaten in die Datenbank übernehmen?"), mtConfirmation,
                       mbYes | mbNo | mbCancel, 0, mrNo)
        != mrYes)
        return;
    protokoll({QStringLiteral("Starte Datenübernahme:"), QStringLiteral("=====================")});
    // Only the rows the teacher sees ticked: taken through the shown order before anything
    // changes, so a re-check that re-sorts or re-filters cannot shift them.
    QList<int> zeilen;
    for (int i = 0; i < asgLD->shownRowCount(); ++i) {
        const int r = asgLD->realRow(i);
        if (asgLD->isChecked(r, spCheck))
            zeilen << r;
    }
    // One index shared by the transfer and by the re-checks that follow it.
    const LeistungsIndex index;
    LDImportKontext k = kontext();
    k.Index = &index;
    QList<LDImportDatensatz> datensaetze;
    for (int r : zeilen)
        datensaetze << Datensatz(r);
    // The transfer works on snapshots of the rows, so changes in the grid during the transfer do
    // not reach it.
    LDImportUebertragung uebertragung(datensaetze, k);
    // The rows go in by slices between which the window paints and the progress dialog
    // answers its "Abbrechen" (also Esc and the close box); what went in stays in.
    const auto fortschritt = fortschrittsDialog(QStringLiteral("Datenübernahme"),
                                                QStringLiteral("Daten werden übernommen ..."), int(zeilen.size()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Counts the results already written to the grid, so each result is shown exactly once across
    // slices.
    qsizetype gezeigt = 0;
    const auto zeigeErgebnisse = [&] {
        QStringList prot;
        int von = asgLD->rowCount(), bis = -1;
        for (; gezeigt < uebertragung.erledigt(); ++gezeigt) {
            const LDImportUebertragung::Zeile& z = uebertragung.ergebnisse()[gezeigt];
            LDImportDatensatz d = z.Datensatz;
            prot << z.Protokoll;
            // The row checked again against what it now holds; that check's lines stay out
            // of the protocol, which reports the transfer.
            QStringList pruefung;
            wlq::PruefeZeile(d, k, pruefung);
            // The transfer's result replaces the hint that the re-check just set.
            d.Hinweis = z.Ergebnis;
            // Result i belongs to zeilen[i], because datensaetze was built in that order.
            const int r = zeilen[gezeigt];
            schreibeDatensatz(r, d);
            von = std::min(von, r);
            bis = std::max(bis, r);
        }
        meldeZeilen(von, bis);
        protokoll(prot);
    };
    bool abgebrochen = false;
    // Runs at least one slice; weiter is false once every row is done or the transfer stops.
    for (bool weiter = true; weiter;) {
        weiter = uebertragung.weiter(scheibeMs);
        zeigeErgebnisse();
        fortschritt->setValue(int(uebertragung.erledigt()));
        fortschritt->setLabelText(QStringLiteral("%1 von %2 Zeilen bearbeitet").arg(uebertragung.erledigt()).arg(zeilen.size()));
        QCoreApplication::processEvents();
        // A cancel counts only while the transfer still has rows left.
        if (weiter && fortschritt->wasCanceled()) {
            abgebrochen = true;
            break;
        }
    }
    fortschritt->close();
    QApplication::restoreOverrideCursor();
    // Once a transfer has saved something, the flag stays set for the rest of the dialog's life;
    // ShowLDImport returns it.
    EsWurdeGespeichert = EsWurdeGespeichert || uebertragung.gespeichert();
    const QString stand = QStringLiteral("%1 von %2 markierten Zeilen wurden bearbeitet.")
                              .arg(uebertragung.erledigt())
                              .arg(zeilen.size());
    // A save error is reported in place of the cancel message when both apply.
    if (!uebertragung.commitFehler().isEmpty()) {
        protokoll(QStringLiteral("Datenübernahme abgebrochen (Fehler beim Speichern): ") + stand);
        ShowTaskMessageDlg(QStringLiteral("Datenübernahme"),
                           QStringLiteral("Fehler beim Speichern - die Datenübernahme wurde abgebrochen."),
                           stand + QStringLiteral("~Fehlermeldung: ") + uebertragung.commitFehler(), mtError, mbOK);
    } else if (abgebrochen) {
        protokoll(QStringLiteral("Datenübernahme abgebrochen: ") + stand);
        ShowTaskMessageDlg(QStringLiteral("Datenübernahme"), QStringLiteral("Die Datenübernahme wurde abgebrochen."),
                           stand + QStringLiteral(" Was bis dahin übernommen wurde, bleibt gespeichert."),
                           mtInformation, mbOK);
    }
    protokoll(QStringLiteral("Fertig (Datenübernahme)"));
    asgLD->autoSizeColumns(kAsPad);
}

// The column mapping concerns CSV files only; the current file name is passed on so the mapping
// dialog can read its columns.
void TfLDImport::Spalten()
{
    if (acbLDImportFormat->currentIndex() != 0) {
        ShowMessageDlg(QStringLiteral("Der Dialog für die Spaltenzuordnungen kann nur beim Import von CSV-Daten "
                                      "angezeigt werden."),
                       mtInformation, mbOK);
        return;
    }
    LDImportPara.FN = afneLDImportFN->text();
    ShowSpaltenZuordnung(LDImportPara, TLModus, WLQDat.LDImpSZFenster, this);
}

// Sets, clears or flips the ticks of the shown rows only; rows hidden by a filter keep theirs.
// Umkehren ticks an unticked row and unticks a ticked one.
void TfLDImport::Markieren(Markierung m)
{
    for (int i = 0; i < asgLD->shownRowCount(); ++i) {
        const int r = asgLD->realRow(i);
        asgLD->setChecked(r, spCheck, m == AlleAn || (m == Umkehren && !asgLD->isChecked(r, spCheck)));
    }
}

// Turning the filter row off also removes the active filters, so no rows stay hidden without a
// visible filter.
void TfLDImport::FilterAnzeigen(bool an)
{
    if (!an)
        asgLD->clearFilters();
    asgLD->setFilterDropDowns(an);
}

// Empties the grid by rebuilding its columns, then gives the freed memory back to the system.
void TfLDImport::Loeschen()
{
    FilterAnzeigen(false);
    SetupAsgLD();
    ReleaseFreedMemory();
}

// Exports the grid with a space as the separator.
void TfLDImport::Exportieren() { ExportGrid(*asgLD, QLatin1Char(' '), QString()); }

// Empties the selected cells, except for checkbox and Hinweis cells, and re-checks the rows they
// belong to. Does nothing while a cell is being edited, so Delete stays with the editor.
void TfLDImport::AuswahlLeeren()
{
    if (asgLD->isEditing())
        return;
    QSet<int> zeilen;
    for (const QModelIndex& i : asgLD->view()->selectionModel()->selectedIndexes()) {
        // The selection holds view indexes, which are mapped through the sorting and filtering
        // proxy to model rows.
        const QModelIndex q = asgLD->proxy()->mapToSource(i);
        if (!q.isValid() || q.column() == spCheck || q.column() == spHinweis_)
            continue;
        beschaeftigt_ = true;
        asgLD->setCell(q.row(), q.column(), QString());
        beschaeftigt_ = false;
        zeilen.insert(q.row());
    }
    // Emptied cells are edits like typed ones: their rows are checked again.
    QList<int> reihe(zeilen.cbegin(), zeilen.cend());
    std::sort(reihe.begin(), reihe.end());
    pruefeZeilen(reihe);
}

// Builds the context menu of the grid and shows it at the mouse position.
void TfLDImport::kontextMenue(const QPoint& pos)
{
    QMenu menue(this);
    // An entry's hint is its tool tip and, while it is highlighted, the caption's text.
    const auto eintrag = [&](const QString& text, const QString& hinweis, auto fn) {
        QAction* a = menue.addAction(text, this, fn);
        a->setToolTip(hinweis.isEmpty() ? text : hinweis);
        a->setStatusTip(hinweis);
        return a;
    };
    eintrag(QStringLiteral("Alle markieren"), QString(), [this] { Markieren(AlleAn); });
    eintrag(QStringLiteral("Keinen markieren"), QString(), [this] { Markieren(AlleAus); });
    eintrag(QStringLiteral("Markierungen umkehren"), QString(), [this] { Markieren(Umkehren); });
    menue.addSeparator();
    eintrag(QStringLiteral("Suchen / ersetzen"), QStringLiteral("Zellinhalte suchen und ersetzen"), [this] {
        ShowSuchenErsetzen(asgLD, this);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    eintrag(QStringLiteral("Filter an"), QStringLiteral("Filteranzeige aktiv"), [this] { FilterAnzeigen(true); });
    eintrag(QStringLiteral("Filter aus"), QStringLiteral("Filteranzeige aus"), [this] { FilterAnzeigen(false); });
    menue.addSeparator();
    eintrag(QStringLiteral("Löschen"), QStringLiteral("Importdaten löschen"), [this] { Loeschen(); });
    eintrag(QStringLiteral("Export"), QStringLiteral("Daten exportieren"), [this] { Exportieren(); });
    menue.exec(asgLD->view()->viewport()->mapToGlobal(pos));
    // Status tips of the menu entries may have changed the caption, so it is set back once the
    // menu closes.
    setWindowTitle(kFensterTitel);
}

// F5 to F7 run read, check and transfer, F1 opens help, and Ctrl+H opens search and replace. Other
// keys go to QDialog, so Esc reaches reject.
void TfLDImport::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_F5: Einlesen(); return;
    case Qt::Key_F6: Pruefen(); return;
    case Qt::Key_F7: Uebernehmen(); return;
    case Qt::Key_F1: OpenHelp(QStringLiteral("Daten-Import")); return;
    default: break;
    }
    if (e->key() == Qt::Key_H && e->modifiers() == Qt::ControlModifier) {
        ShowSuchenErsetzen(asgLD, this);
        return;
    }
    // Zoom needs the keypad's plus or minus together with Ctrl; the slider's range limits it to
    // -5..5.
    if (e->modifiers() & Qt::ControlModifier && e->modifiers() & Qt::KeypadModifier) {
        if (e->key() == Qt::Key_Plus) {
            zoomBar->setValue(zoomBar->value() + 1);
            return;
        }
        if (e->key() == Qt::Key_Minus) {
            zoomBar->setValue(zoomBar->value() - 1);
            return;
        }
    }
    QDialog::keyPressEvent(e);
}

bool TfLDImport::event(QEvent* e)
{
    // The long hint of the control under the mouse in the caption; the plain caption when
    // it leaves (Qt then sends an empty tip).
    if (e->type() == QEvent::StatusTip) {
        // The status tip text is shown in the caption; the event counts as handled.
        setWindowTitle(FensterTitelMitHinweis(kFensterTitel, static_cast<QStatusTipEvent*>(e)->tip()));
        return true;
    }
    return QDialog::event(e);
}

// Catches Delete and Paste in the grid view while no cell is being edited; while editing, the
// editor handles both keys.
bool TfLDImport::eventFilter(QObject* o, QEvent* e)
{
    if (o == asgLD->view() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier && !asgLD->isEditing()) {
            AuswahlLeeren();
            return true;
        }
        // A paste is consumed even without a current cell, so the view does not paste by itself.
        if (k->matches(QKeySequence::Paste) && !asgLD->isEditing()) {
            const int r = asgLD->currentRealRow(), c = asgLD->currentRealColumn();
            if (r >= 0 && c >= 0)
                Einfuegen(r, c, QApplication::clipboard()->text());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Runs the import dialog modally. The settings go in through Vorbereiten and come back out through
// Abschliessen. Returns whether any transfer saved data.
bool ShowLDImport(const QStringList& zeilen, TLDImportPara& para, tFormular& fenster, LDDatensatzZugriff* zugriff,
                  QWidget* parent)
{
    // The dialog lives in its own block, so it and its grid are destroyed before the memory is
    // given back.
    bool gespeichert = false;
    {
        TfLDImport f(parent);
        f.zugriff = zugriff;
        f.Vorbereiten(zeilen, para, fenster);
        f.exec();
        f.Abschliessen(para, fenster);
        gespeichert = f.EsWurdeGespeichert;
    }
    // The rows the window held are gone: their memory goes back to the system.
    ReleaseFreedMemory();
    return gespeichert;
}

} // namespace wlq
