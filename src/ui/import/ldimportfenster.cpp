#include "ui/import/ldimportfenster.h"

#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/import/csvtabelle.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/import/szfenster.h"
#include "widgets/formstate.h"
#include "widgets/grid.h"
#include "widgets/gridexport.h"
#include "widgets/hinweise.h"
#include "widgets/styling.h"
#include "widgets/suchenersetzen.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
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
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace wlq {

namespace {

// Fixed columns of the grid; part-grade columns follow "FB", then "Hinweis" and "ID".
enum Spalte { spCheck, spKlasse, spName, spFach, spArt, spKurs, spNote, spPkte, spFS, spuFS, spZuw, spM, spFB, spTL };
constexpr int kWertSpalte[lifAnzahl] = {spNote, spPkte, spFS, spuFS, spZuw, spM, spFB};
const QStringList kFesteTitel = {QString(), "Klasse", "Name", "Fach", "Art", "Kurs", "Note", "Pkte.", "FS", "uFS",
                                 "Zuw.", "M.", "FB"};
constexpr int kAsPad = 10;
const QString kFensterTitel = QStringLiteral("Leistungsdatenimport");

QString titelZuSchluessel(const QString& key)
{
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
    connect(waehlen, &QToolButton::clicked, this, [this] {
        QFileDialog dlg(this, QStringLiteral("Importdatei"), QFileInfo(afneLDImportFN->text()).absolutePath(),
                        QStringLiteral("Leistungsdaten (*.csv)"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(QStringLiteral("csv"));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            afneLDImportFN->setText(dlg.selectedFiles().first());
    });
    oben->addWidget(formatLabel);
    oben->addWidget(acbLDImportFormat);
    oben->addSpacing(12);
    oben->addWidget(dateiLabel);
    oben->addWidget(afneLDImportFN, 1);
    oben->addWidget(waehlen);
    const auto dateiSichtbar = [this, dateiLabel, waehlen](int format) {
        dateiLabel->setVisible(format == 0);
        afneLDImportFN->setVisible(format == 0);
        waehlen->setVisible(format == 0);
    };
    connect(acbLDImportFormat, &QComboBox::currentIndexChanged, this, dateiSichtbar);
    haupt->addLayout(oben);

    auto* knoepfe = new QHBoxLayout;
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
    zoomBar->setRange(-5, 5);
    zoomBar->setFixedWidth(120);
    SetzeHinweis(zoomBar, QStringLiteral("Tabellendaten vergrößern / verkleinern (Strg + Numpad \"+\" /  \"- \")"));
    knoepfe->addWidget(zoomLabel);
    knoepfe->addWidget(zoomBar);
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
    asgLD->view()->installEventFilter(this);
    connect(asgLD->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { kontextMenue(p); });
    connect(asgLD, &Grid::columnMoved, this, [this] {
        if (!beschaeftigt_)
            columnMoved_ = true;
    });
    connect(asgLD, &Grid::cellEdited, this, [this](int r, int c, const QString&, const QString&) {
        if (beschaeftigt_ || c == spCheck)
            return;
        PruefeZeile(r);
        asgLD->autoSizeColumns(kAsPad);
    });
    connect(zoomBar, &QSlider::valueChanged, this, [this](int z) { ApplyGridFontSize(asgLD, z); });

    gbProtokoll = new QGroupBox(QStringLiteral("Protokoll"), splitter);
    auto* pl = new QVBoxLayout(gbProtokoll);
    memProtokoll = new QPlainTextEdit(gbProtokoll);
    memProtokoll->setReadOnly(true);
    memProtokoll->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pl->addWidget(memProtokoll);
    splitter->addWidget(asgLD);
    splitter->addWidget(gbProtokoll);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    haupt->addWidget(splitter, 1);

    statusText = new QLabel(this);
    haupt->addWidget(statusText);
    resize(1100, 700);
    dateiSichtbar(0);
}

void TfLDImport::Vorbereiten(const QStringList& zeilen, const TLDImportPara& para, const tFormular& fenster)
{
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(1100, 700));
    StyleForm(this, false);
    if (fenster.Aufteilung[1] > 0)
        splitter->setSizes({std::max(100, height() - fenster.Aufteilung[1]), fenster.Aufteilung[1]});
    sColStates_ = fenster.asgSettings[1];
    slLD = zeilen;
    LDImportPara = para;
    acbLDImportFormat->setCurrentIndex(std::clamp(para.Art, 0, 2));
    afneLDImportFN->setText(para.FN);
    EsWurdeGespeichert = false;
    if (WLQDat.TLBemSpaltenAnzeigen)
        ShowMessageDlg(QStringLiteral("Import von Leistungsdaten:\r\n\r\nBemerkungen zu den einzelnen Teilleistungen "
                                      "können nicht importiert werden."),
                       mtInformation, mbOK);
    SetupAsgLD();
    zoomBar->setValue(std::clamp(fenster.ZoomFaktor, -5, 5));
    ApplyGridFontSize(asgLD, zoomBar->value());
    statusText->setText(GetLernabschnittText() + QStringLiteral("   ") + GetNotendateiInfo());
}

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

void TfLDImport::SetupAsgLD()
{
    beschaeftigt_ = true;
    if (columnMoved_) {
        sColStates_ = asgLD->columnStates(true);
        columnMoved_ = false;
    }
    TLModus = !WLQDat.slTLArten.isEmpty() && WLQDat.TLSpaltenAnzeigen;
    titel_ = kFesteTitel;
    tlSpalten_.clear();
    if (TLModus)
        for (const QString& zeile : WLQDat.slTLArten) {
            const QString titel = TrimText(GetField(2, FeldTrenner, zeile)) + QStringLiteral("~TLN:")
                + TrimText(GetField(1, FeldTrenner, zeile));
            tlSpalten_ << TLSpalte{int(titel_.size()), titel};
            titel_ << titel;
        }
    titel_ << QStringLiteral("Hinweis") << QStringLiteral("ID");
    asgLD->clearFilters();
    asgLD->clearSort();
    asgLD->clear(1, int(titel_.size()));
    QStringList sichtbar;
    for (const QString& t : titel_)
        sichtbar << TLAnzeigeTitel(t);
    asgLD->setTitles(sichtbar);
    asgLD->setFixedColumns(1);
    asgLD->setCheckBoxColumn(spCheck);
    asgLD->setColumnReadOnly(spCheck, false);
    asgLD->setColumnReadOnly(GetColIndex(QStringLiteral("H")), true);
    asgLD->setKeyColumn(GetColIndex(QStringLiteral("ID")));
    for (int c = 0; c < asgLD->columnCount(); ++c) {
        const bool rechts = c == spKlasse || c == spPkte || c == spFS || c == spuFS;
        asgLD->setColumnAlignment(c, (c == spCheck ? Qt::AlignHCenter : rechts ? Qt::AlignRight : Qt::AlignLeft)
                                         | Qt::AlignVCenter);
        asgLD->setSortStyle(c, c == spFS || c == spuFS ? SortStyle::Number : SortStyle::Text);
    }
    if (!sColStates_.isEmpty())
        asgLD->applyColumnStates(sColStates_);
    asgLD->setColumnHidden(GetColIndex(QStringLiteral("ID")), true);
    asgLD->autoSizeColumns(kAsPad);
    beschaeftigt_ = false;
}

int TfLDImport::GetColIndex(const QString& key) const
{
    return int(titel_.indexOf(titelZuSchluessel(key)));
}

LDImportKontext TfLDImport::kontext() const
{
    LDImportKontext k;
    k.TLSpalten = tlSpalten_;
    k.TLModus = TLModus;
    k.Zugriff = zugriff;
    return k;
}

void TfLDImport::protokoll(const QStringList& zeilen)
{
    for (const QString& z : zeilen)
        memProtokoll->appendPlainText(z);
    memProtokoll->verticalScrollBar()->setValue(memProtokoll->verticalScrollBar()->maximum());
}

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
    const int id = asgLD->cell(r, GetColIndex(QStringLiteral("ID"))).toInt(&ok);
    d.ID = ok ? id : -1;
    d.Hinweis = asgLD->cell(r, GetColIndex(QStringLiteral("H")));
    d.Markiert = asgLD->isChecked(r, spCheck);
    return d;
}

void TfLDImport::ZeigeDatensatz(int r, const LDImportDatensatz& d)
{
    const bool warBeschaeftigt = beschaeftigt_;
    beschaeftigt_ = true;
    GridModel* m = asgLD->model();
    const auto zeige = [&](int c, const LDImportWert& w) {
        asgLD->setCell(r, c, w.Anzeige());
        if (w.Verglichen)
            m->cell(r, c).editText = w.Import;
    };
    asgLD->setCell(r, spKlasse, d.Klasse);
    asgLD->setCell(r, spName, d.Name);
    asgLD->setCell(r, spFach, d.Fach);
    asgLD->setCell(r, spKurs, d.Kurs);
    asgLD->setCell(r, spArt, d.Art);
    for (int f = 0; f < lifAnzahl; ++f)
        zeige(kWertSpalte[f], d.Werte[f]);
    for (int i = 0; i < tlSpalten_.size() && i < d.TL.size(); ++i)
        zeige(tlSpalten_[i].GridColumn, d.TL[i]);
    asgLD->setCell(r, GetColIndex(QStringLiteral("ID")), d.ID < 0 ? QString() : QString::number(d.ID));
    asgLD->setCell(r, GetColIndex(QStringLiteral("H")), d.Hinweis);
    asgLD->setChecked(r, spCheck, d.Markiert);
    faerbeZeile(r, d);
    beschaeftigt_ = warBeschaeftigt;
}

void TfLDImport::faerbeZeile(int r, const LDImportDatensatz& d)
{
    const QColor grund = colorFromWin(GetZeilenFarbe(r + 1, false, 0x00FFFFFF));
    QFont fett = asgLD->view()->font();
    fett.setBold(true);
    const int hinweis = GetColIndex(QStringLiteral("H"));
    for (int c = 0; c < asgLD->columnCount(); ++c) {
        asgLD->setCellColors(r, c, grund);
        asgLD->model()->cell(r, c).font.reset();
    }
    if (d.ID >= 0)
        asgLD->setCellColors(r, spCheck, QColor(0, 255, 0));
    if (!d.Hinweis.isEmpty()) {
        // "Gespeichert!" and "gespeichert" alike count as stored.
        if (d.Hinweis.startsWith(QLatin1String("Fehler")))
            asgLD->setCellColors(r, hinweis, QColor(255, 255, 0), QColor(255, 0, 0));
        else if (d.Hinweis.contains(QLatin1String("gespeichert"), Qt::CaseInsensitive)
                 || d.Hinweis.startsWith(QLatin1String("Gefunden")))
            asgLD->setCellColors(r, hinweis, QColor(0, 255, 0));
        else if (d.Hinweis.startsWith(QLatin1String("Nicht gefunden")))
            asgLD->setCellColors(r, hinweis, QColor(255, 255, 255));
        else
            asgLD->setCellColors(r, hinweis, QColor(255, 255, 0));
    }
    const auto hebe = [&](int c, const LDImportWert& w) {
        if (!w.Hervorheben())
            return;
        asgLD->setCellColors(r, c, QColor(255, 255, 0));
        asgLD->setCellFont(r, c, fett);
    };
    for (int f = 0; f < lifAnzahl; ++f)
        hebe(kWertSpalte[f], d.Werte[f]);
    for (int i = 0; i < tlSpalten_.size() && i < d.TL.size(); ++i)
        hebe(tlSpalten_[i].GridColumn, d.TL[i]);
}

void TfLDImport::PruefeZeile(int r)
{
    LDImportDatensatz d = Datensatz(r);
    QStringList prot;
    wlq::PruefeZeile(d, kontext(), prot);
    ZeigeDatensatz(r, d);
    protokoll(prot);
}

void TfLDImport::zeigeZeilen(const QList<ImportZeile>& zeilen)
{
    beschaeftigt_ = true;
    asgLD->setRowCount(std::max(1, int(zeilen.size())));
    for (int r = 0; r < zeilen.size(); ++r)
        ZeigeDatensatz(r, LDImportDatensatzAus(zeilen[r], tlSpalten_));
    beschaeftigt_ = false;
}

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
        if (!fn.isEmpty() && QFileInfo::exists(fn) && !QFileInfo(fn).isDir())
            SetupAsgLD();
        LDImportPara.Art = 0;
        TLDImportPara para = LDImportPara;
        const CsvImport ergebnis = LeseCsvImport(fn, para, tlSpalten_, WLQDat.TLBemSpaltenAnzeigen);
        protokoll(ergebnis.Protokoll);
        if (ergebnis.Status == CsvImport::KeinDateiname || ergebnis.Status == CsvImport::DateiFehlt
            || ergebnis.Status == CsvImport::Unlesbar) {
            ShowMessageDlg(ergebnis.Fehler, mtError, mbOK);
            return;
        }
        LDImportPara.FN = fn;
        if (ergebnis.Status == CsvImport::FelderFehlen)
            ShowMessageDlg(ergebnis.Fehler, mtError, mbOK);
        zeigeZeilen(ergebnis.Zeilen);
    }
    abschlussEinlesen(format);
}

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
        std::stable_sort(reihe.begin(), reihe.end(), [&](int a, int b) {
            const auto key = [&](const LDImportDatensatz& d) {
                return QStringList{d.Klasse.toUpper(), d.Fach.toUpper(), d.Name.toUpper()};
            };
            return key(alle[a]) < key(alle[b]);
        });
        for (int r = 0; r < reihe.size(); ++r)
            ZeigeDatensatz(r, alle[reihe[r]]);
    }
    const bool daten = asgLD->rowCount() > 1 || !Datensatz(0).Klasse.isEmpty() || !Datensatz(0).Name.isEmpty();
    for (int r = 0; r < asgLD->rowCount(); ++r)
        asgLD->setChecked(r, spCheck, false);
    asgLD->autoSizeColumns(kAsPad);
    beschaeftigt_ = false;
    // The check is offered only for rows that were read: a failed read leaves nothing to check.
    if (format != 2 && daten
        && ShowMessageDlg(QStringLiteral("Einlesen der Daten abgeschlossen - Daten überprüfen?"), mtConfirmation,
                          mbYes | mbNo | mbCancel)
            == mrYes)
        Pruefen();
}

void TfLDImport::Einfuegen(int realRow, int realCol, const QString& text)
{
    // As typing does, every row the paste touched is checked again: none keeps showing the
    // result of a check against values it no longer holds.
    const QList<int> zeilen = einfuegen(realRow, realCol, text);
    for (int r : zeilen)
        PruefeZeile(r);
    if (!zeilen.isEmpty())
        asgLD->autoSizeColumns(kAsPad);
}

QList<int> TfLDImport::einfuegen(int realRow, int realCol, const QString& text)
{
    const QList<QStringList> tabelle = ReadClipboardTable(text);
    if (tabelle.isEmpty())
        return {};
    const int hinweis = GetColIndex(QStringLiteral("H"));
    const int id = GetColIndex(QStringLiteral("ID"));
    // The columns in the order shown, from the start column on; "Hinweis" and "ID" take nothing.
    QList<int> spalten;
    for (int v = asgLD->visualColumn(realCol); v < asgLD->columnCount(); ++v) {
        const int c = asgLD->realColumn(v);
        if (c != hinweis && c != id && c != spCheck && !asgLD->isColumnHidden(c))
            spalten << c;
    }
    const int startShown = std::max(0, asgLD->shownRow(realRow));
    QList<int> zeilen;
    beschaeftigt_ = true;
    for (int i = 0; i < tabelle.size(); ++i) {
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

void TfLDImport::Pruefen()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    protokoll(PruefungsKopf());
    asgLD->view()->setUpdatesEnabled(false);
    for (int i = 0; i < asgLD->shownRowCount(); ++i)
        PruefeZeile(asgLD->realRow(i));
    asgLD->view()->setUpdatesEnabled(true);
    asgLD->autoSizeColumns(kAsPad);
    protokoll(QStringLiteral("Fertig (Überprüfung)"));
    QApplication::restoreOverrideCursor();
}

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
    const LDImportKontext k = kontext();
    QList<LDImportDatensatz> datensaetze;
    for (int r : zeilen)
        datensaetze << Datensatz(r);
    LDImportUebertragung uebertragung(datensaetze, k);
    // The rows go in by slices between which the window paints and the progress dialog
    // answers its "Abbrechen" (also Esc and the close box); what went in stays in.
    QProgressDialog fortschritt(QStringLiteral("Daten werden übernommen ..."), QStringLiteral("Abbrechen"), 0,
                                int(zeilen.size()), this);
    fortschritt.setWindowTitle(QStringLiteral("Datenübernahme"));
    fortschritt.setWindowModality(Qt::WindowModal);
    fortschritt.setMinimumDuration(300);
    fortschritt.setAutoClose(false);
    fortschritt.setAutoReset(false);
    // Esc rejects the dialog without cancelling it; the close box and the button do cancel.
    connect(&fortschritt, &QDialog::rejected, &fortschritt, &QProgressDialog::cancel);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qsizetype gezeigt = 0;
    const auto zeigeErgebnisse = [&] {
        for (; gezeigt < uebertragung.erledigt(); ++gezeigt) {
            const LDImportUebertragung::Zeile& z = uebertragung.ergebnisse()[gezeigt];
            LDImportDatensatz d = z.Datensatz;
            QStringList prot = z.Protokoll;
            protokoll(prot);
            wlq::PruefeZeile(d, k, prot);
            d.Hinweis = z.Ergebnis;
            ZeigeDatensatz(zeilen[gezeigt], d);
        }
    };
    bool abgebrochen = false;
    for (bool weiter = true; weiter;) {
        weiter = uebertragung.weiter(40);
        zeigeErgebnisse();
        fortschritt.setValue(int(uebertragung.erledigt()));
        fortschritt.setLabelText(QStringLiteral("%1 von %2 Zeilen bearbeitet").arg(uebertragung.erledigt()).arg(zeilen.size()));
        QCoreApplication::processEvents();
        if (weiter && fortschritt.wasCanceled()) {
            abgebrochen = true;
            break;
        }
    }
    fortschritt.close();
    QApplication::restoreOverrideCursor();
    EsWurdeGespeichert = EsWurdeGespeichert || uebertragung.gespeichert();
    const QString stand = QStringLiteral("%1 von %2 markierten Zeilen wurden bearbeitet.")
                              .arg(uebertragung.erledigt())
                              .arg(zeilen.size());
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

void TfLDImport::Markieren(Markierung m)
{
    for (int i = 0; i < asgLD->shownRowCount(); ++i) {
        const int r = asgLD->realRow(i);
        asgLD->setChecked(r, spCheck, m == AlleAn || (m == Umkehren && !asgLD->isChecked(r, spCheck)));
    }
}

void TfLDImport::FilterAnzeigen(bool an)
{
    if (!an)
        asgLD->clearFilters();
    asgLD->setFilterDropDowns(an);
}

void TfLDImport::Loeschen()
{
    FilterAnzeigen(false);
    SetupAsgLD();
}

void TfLDImport::Exportieren() { ExportGrid(*asgLD, QLatin1Char(' '), QString()); }

void TfLDImport::AuswahlLeeren()
{
    if (asgLD->isEditing())
        return;
    const int hinweis = GetColIndex(QStringLiteral("H"));
    QSet<int> zeilen;
    for (const QModelIndex& i : asgLD->view()->selectionModel()->selectedIndexes()) {
        const QModelIndex q = asgLD->proxy()->mapToSource(i);
        if (!q.isValid() || q.column() == spCheck || q.column() == hinweis)
            continue;
        beschaeftigt_ = true;
        asgLD->setCell(q.row(), q.column(), QString());
        beschaeftigt_ = false;
        zeilen.insert(q.row());
    }
    // Emptied cells are edits like typed ones: their rows are checked again.
    for (int r : zeilen)
        PruefeZeile(r);
    if (!zeilen.isEmpty())
        asgLD->autoSizeColumns(kAsPad);
}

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
    setWindowTitle(kFensterTitel);
}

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
        setWindowTitle(FensterTitelMitHinweis(kFensterTitel, static_cast<QStatusTipEvent*>(e)->tip()));
        return true;
    }
    return QDialog::event(e);
}

bool TfLDImport::eventFilter(QObject* o, QEvent* e)
{
    if (o == asgLD->view() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier && !asgLD->isEditing()) {
            AuswahlLeeren();
            return true;
        }
        if (k->matches(QKeySequence::Paste) && !asgLD->isEditing()) {
            const int r = asgLD->currentRealRow(), c = asgLD->currentRealColumn();
            if (r >= 0 && c >= 0)
                Einfuegen(r, c, QApplication::clipboard()->text());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

bool ShowLDImport(const QStringList& zeilen, TLDImportPara& para, tFormular& fenster, LDDatensatzZugriff* zugriff,
                  QWidget* parent)
{
    TfLDImport f(parent);
    f.zugriff = zugriff;
    f.Vorbereiten(zeilen, para, fenster);
    f.exec();
    f.Abschliessen(para, fenster);
    return f.EsWurdeGespeichert;
}

} // namespace wlq
