/*
 * Builds and runs the column-assignment dialog. One grid lists the import fields with the CSV
 * column each takes. A second grid shows the import file as read by ReadCsvFile, and dragging one
 * of its column headers onto a field row assigns that column. Vorbereiten fills both grids from
 * the import parameters and sizes the window, and GetLDImportPara turns the typed or dropped
 * numbers back into the profile text, which can also be saved to or read from .szp files.
 * geaendert_ records user changes and decides whether closing asks to save, while beschaeftigt_
 * marks filling done in code, so that those writes count as no change.
 */
#include "ui/import/szfenster.h"

#include "core/data/notendatei.h"
#include "core/import/csvtabelle.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/wincolor.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/styling.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

namespace {

// Column indices of asgSZ: running number, field name, assigned CSV column and remark. SetupAsgSZ
// creates exactly these four.
enum { szNr, szFeld, szSpalte, szBemerkung };
// MIME format that carries the dragged column number as decimal text. The drop target accepts only
// this format, so other drags are refused.
const QString kMime = QStringLiteral("application/x-wlq-csv-spalte");
const QColor kHellgruen(0xC0, 0xDC, 0xC0);

// Runs the non-native file dialog for .szp profiles, starting in WLQDat.IniPath. In save mode any
// name is allowed and the suffix is added; in open mode only an existing file can be chosen.
// Returns an empty string on cancel, which the callers treat as nothing to do.
QString profilDialog(QWidget* parent, bool speichern)
{
    QFileDialog dlg(parent, speichern ? QStringLiteral("Spaltenzuordnungen speichern")
                                      : QStringLiteral("Spaltenzuordnungen einlesen"),
                    WLQDat.IniPath, QStringLiteral("Profildaten (*.szp)"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(speichern ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(speichern ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("szp"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

} // namespace

TfSZ::TfSZ(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fSZ"));
    setWindowTitle(QStringLiteral("Leistungsdatenimport: Spaltenzuordnungen"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* haupt = new QVBoxLayout(this);
    auto* leiste = new QHBoxLayout;
    // Creates a bar button with its tooltip, connects its click to fn and adds it to the row.
    // autoDefault is off so that none of the buttons becomes the default button that Enter would
    // press.
    const auto knopf = [&](const QString& text, const QString& hint, auto fn) {
        auto* b = new QPushButton(text, this);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        leiste->addWidget(b);
        return b;
    };
    // Closes with Accepted even when nothing changed; ShowSpaltenZuordnung then copies the grid
    // into the parameters.
    knopf(QStringLiteral("Wählen"), QStringLiteral("Dialog schließen - Spaltenzuordnungen ÜBERNEHMEN"), [this] { done(QDialog::Accepted); });
    // Goes through close(), so closeEvent asks about unsaved changes instead of closing at once.
    knopf(QStringLiteral("Abbrechen"), QStringLiteral("Dialog schließen"), [this] { close(); });
    knopf(QStringLiteral("Speichern"), QStringLiteral("Spaltenzuordnungen in eine Datei speichern."), [this] {
        const QString fn = profilDialog(this, true);
        if (!fn.isEmpty())
            SaveProfildaten(fn);
    });
    knopf(QStringLiteral("Einlesen"), QStringLiteral("Spaltenzuordnungen aus Datei einlesen."), [this] {
        const QString fn = profilDialog(this, false);
        if (!fn.isEmpty())
            LoadProfildaten(fn);
    });
    leiste->addStretch(1);
    zoomBar = new QSlider(Qt::Horizontal, this);
    // Zoom runs from -5 to 5, the same range Vorbereiten clamps the stored factor to.
    zoomBar->setRange(-5, 5);
    zoomBar->setFixedWidth(100);
    leiste->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    leiste->addWidget(zoomBar);
    haupt->addLayout(leiste);

    splitter = new QSplitter(Qt::Vertical, this);
    asgSZ = new Grid(splitter);
    asgSZ->setObjectName(QStringLiteral("asgSZ"));
    asgSZ->setToolTip(QStringLiteral(
        "Ordnen Sie den Feldern einen Spaltenwert aus der Importdatei zu.\n\"-1\" bedeutet: Diesem Feld ist keine "
        "Spalte zugeordnet.\n\nZum Identifizieren eines Schülers müssen mindestens die Felder \"Klasse\", \"Name\" "
        "(oder \"Nachname\" und \"Vorname\") sowie \"Fach\" einen zugeordneten Spaltenwert haben."));
    asgSZ->setEditable(true);
    // Every typed value is normalised by SZSpaltenWert and then always accepted, so an edit of the
    // Spalte cell is never refused.
    asgSZ->setValidator([](int, int, QString& v) {
        v = SZSpaltenWert(v);
        return true;
    });
    // Only user edits count: while code fills the grid, beschaeftigt_ is set and the edit is
    // ignored. The number goes through SpalteZuordnen so that the row's colour and font follow.
    // geaendert_ is set here because SpalteZuordnen finds the cell already holding the new value.
    connect(asgSZ, &Grid::cellEdited, this, [this](int r, int, const QString&, const QString&) {
        if (beschaeftigt_)
            return;
        geaendert_ = true;
        SpalteZuordnen(r, asgSZ->cell(r, szSpalte).toInt());
    });
    // The viewport takes drops from the preview header, and the view itself is filtered for the
    // Delete key (see eventFilter).
    asgSZ->view()->viewport()->setAcceptDrops(true);
    asgSZ->view()->viewport()->installEventFilter(this);
    asgSZ->view()->installEventFilter(this);

    gbImportDatei = new QGroupBox(QStringLiteral("Importdatei"), splitter);
    auto* gl = new QVBoxLayout(gbImportDatei);
    asgImportDaten = new Grid(gbImportDatei);
    asgImportDaten->setObjectName(QStringLiteral("asgImportDaten"));
    asgImportDaten->setToolTip(QStringLiteral("Ziehen Sie einen Spaltenkopf auf die Tabelle mit den Spaltenzuordnungen "
                                              "(Drag&Drop), um eine Spalte einem Feld zuzuordnen"));
    // A press on a preview header starts a column drag in eventFilter, so a click on a title does
    // not sort the preview.
    asgImportDaten->setSortOnTitleClick(false);
    asgImportDaten->view()->horizontalHeader()->viewport()->installEventFilter(this);
    gl->addWidget(asgImportDaten);
    splitter->addWidget(asgSZ);
    splitter->addWidget(gbImportDatei);
    haupt->addWidget(splitter, 1);

    cbUseSZ = new QCheckBox(QStringLiteral("Spaltenzuordnungen verwenden"), this);
    cbUseSZ->setToolTip(QStringLiteral("Beim Import von Leistungsdaten die Spaltenzuordnungen verwenden und nicht den CSV-Header"));
    // Only user clicks mark a change; setChecked in code does not emit clicked.
    connect(cbUseSZ, &QCheckBox::clicked, this, [this] { geaendert_ = true; });
    haupt->addWidget(cbUseSZ);
    statusText = new QLabel(this);
    haupt->addWidget(statusText);
    connect(zoomBar, &QSlider::valueChanged, this, [this](int z) {
        ApplyGridFontSize(asgSZ, z);
        SpaltenAnpassen();
    });
}

// tlModus_ must be set before SetupAsgSZ, which picks the field list by it. geaendert_ is reset
// first, and setChecked emits no clicked, so filling leaves the window unchanged.
void TfSZ::Vorbereiten(const TLDImportPara& para, bool tlModus, const tFormular& fenster)
{
    StyleForm(this, false);
    tlModus_ = tlModus;
    geaendert_ = false;
    cbUseSZ->setChecked(para.UseSZ);
    SetupAsgImportDaten(para.FN);
    SetupAsgSZ(para.SZ);
    statusText->setText(GetLernabschnittText() + QStringLiteral("   ") + GetNotendateiInfo());
    zoomBar->setValue(std::clamp(fenster.ZoomFaktor, -5, 5));
    ApplyGridFontSize(asgSZ, zoomBar->value());
    SpaltenAnpassen();
    // Without a stored size the window shows every assignment row above a preview of the
    // file, centred on its owner and within the screen.
    const QTableView* v = asgSZ->view();
    // Height the assignment table needs to show every row: header hint, plus the summed row
    // heights, plus both frames, plus 4 spare pixels.
    const int tabelle = v->horizontalHeader()->sizeHint().height() + v->verticalHeader()->length() + 2 * v->frameWidth() + 4;
    constexpr int kVorschau = 160;
    // The window height is its size hint minus what the splitter asks for, plus the table, the
    // 160-pixel preview and the splitter handle; the width is at least 640. Example: hint 500,
    // splitter hint 300, table 250, handle 5 gives 500 - 300 + 250 + 160 + 5 = 615.
    const QSize erste(std::max(sizeHint().width(), 640),
                      sizeHint().height() - splitter->sizeHint().height() + tabelle + kVorschau + splitter->handleWidth());
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, erste);
    // Aufteilung[1] is the preview height stored by Abschliessen; the table gets the rest but at
    // least 100. Example: window 600 and stored 200 give sizes 400 and 200.
    if (fenster.Aufteilung[1] > 0)
        splitter->setSizes({std::max(100, height() - fenster.Aufteilung[1]), fenster.Aufteilung[1]});
    else
        splitter->setSizes({tabelle, kVorschau});
}

void TfSZ::SpaltenAnpassen()
{
    // A padding of 4 beside the widest text, on top of the margins the cells draw it in.
    asgSZ->autoSizeColumns(4 + asgSZ->textMargins());
    // The "Spalte" cells holding a column are drawn larger and bold: measured in that font.
    QFont fett = asgSZ->view()->font();
    fett.setBold(true);
    fett.setPointSize(12);
    const QFontMetrics fm(fett);
    int breit = 0;
    // autoSizeColumns measured in the view font; the larger bold font of assigned cells can need
    // more room.
    for (int r = 0; r < asgSZ->rowCount(); ++r)
        breit = std::max(breit, fm.horizontalAdvance(asgSZ->cell(r, szSpalte)));
    // Only widens the column, so a width already larger (from the title or another cell) is kept.
    if (breit + 4 + asgSZ->textMargins() > asgSZ->columnWidth(szSpalte))
        asgSZ->setColumnWidth(szSpalte, breit + 4 + asgSZ->textMargins());
    asgImportDaten->autoSizeColumns(4 + asgImportDaten->textMargins());
}

void TfSZ::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Styling (screen font, design) is done when the window is first shown: the widths
    // are fitted in the fonts the cells are drawn in.
    SpaltenAnpassen();
}

// Stores the height of the preview group, not of the table, which is what Vorbereiten gives back
// to the lower splitter part.
void TfSZ::Abschliessen(tFormular& fenster) const
{
    GetFormBounds(fenster, this);
    fenster.Aufteilung[1] = gbImportDatei->height();
    fenster.ZoomFaktor = zoomBar->value();
}

// Rebuilds the assignment grid from a profile text. SZFelder gives the fields (with
// WLQDat.slTLArten in TL mode, an empty list otherwise), and SZSpalten gives the numbers indexed
// by field row. Each row is then passed through SpalteZuordnen for its colours and font.
// beschaeftigt_ stays set for the whole rebuild, so none of it counts as a change.
void TfSZ::SetupAsgSZ(const QString& sz)
{
    beschaeftigt_ = true;
    felder_ = SZFelder(tlModus_ ? WLQDat.slTLArten : QStringList());
    const QList<int> spalten = SZSpalten(sz, felder_);
    asgSZ->clear(int(felder_.size()), 4);
    asgSZ->setTitles({QStringLiteral("#"), QStringLiteral("Feld"), QStringLiteral("Spalte"), QStringLiteral("Bemerkung")});
    asgSZ->setFixedColumns(2);
    // Leaves Spalte as the only editable column.
    for (int c : {szNr, szFeld, szBemerkung})
        asgSZ->setColumnReadOnly(c, true);
    for (int c : {szNr, szSpalte}) {
        asgSZ->setColumnAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // Number sort style for the running number and the column number.
        asgSZ->setSortStyle(c, SortStyle::Number);
    }
    for (int r = 0; r < felder_.size(); ++r)
        asgSZ->setRowTexts(r, {QString::number(r + 1), felder_[r].Feld, QString::number(spalten[r]), felder_[r].Bemerkung});
    for (int r = 0; r < felder_.size(); ++r)
        SpalteZuordnen(r, spalten[r]);
    SpaltenAnpassen();
    beschaeftigt_ = false;
}

// Writes the number, resets all four cells to the row's base colour, and marks an assigned column
// (greater than 0) in bold 12 point on the light green. Zero and -1 get the plain view font back.
// beschaeftigt_ is held set around the writes so that the cellEdited handler ignores them.
// Restoring the earlier value keeps it set for calls from SetupAsgSZ.
void TfSZ::SpalteZuordnen(int r, int spalte)
{
    if (r < 0 || r >= asgSZ->rowCount())
        return;
    const bool warBeschaeftigt = beschaeftigt_;
    beschaeftigt_ = true;
    // A change counts only when the number differs and the call is not part of filling in code.
    if (asgSZ->cell(r, szSpalte) != QString::number(spalte) && !warBeschaeftigt)
        geaendert_ = true;
    asgSZ->setCell(r, szSpalte, QString::number(spalte));
    // The base colour is chosen by the row's number as shown in the # column.
    const QColor grund = colorFromWin(GetZeilenFarbe(r + 1, false, 0x00FFFFFF));
    for (int c = 0; c < 4; ++c)
        asgSZ->setCellColors(r, c, grund);
    // Starts from the view font, so a row that loses its column also loses an earlier bold mark.
    QFont f = asgSZ->view()->font();
    if (spalte > 0) {
        f.setBold(true);
        f.setPointSize(12);
        asgSZ->setCellColors(r, szSpalte, kHellgruen);
    }
    asgSZ->setCellFont(r, szSpalte, f);
    beschaeftigt_ = warBeschaeftigt;
}

// A missing name or one that is no file leaves the preview and its title as they were. The column
// count is that of the longest CSV row, so shorter rows leave trailing cells empty. Column 0 holds
// the line number.
void TfSZ::SetupAsgImportDaten(const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    gbImportDatei->setTitle(QStringLiteral("Importdatei: ") + fileName);
    const CsvTabelle t = ReadCsvFile(fileName);
    int spalten = 0;
    for (const QStringList& z : t.Zeilen)
        spalten = std::max(spalten, int(z.size()));
    asgImportDaten->clear(int(t.Zeilen.size()), spalten + 1);
    QStringList titel{QStringLiteral("#")};
    // The header of logical column c reads c, so the logical index a drag carries is the number
    // the user sees. Example: dragging header "3" assigns 3.
    for (int c = 1; c <= spalten; ++c)
        titel << QString::number(c);
    asgImportDaten->setTitles(titel);
    asgImportDaten->setFixedColumns(1);
    for (int r = 0; r < t.Zeilen.size(); ++r)
        asgImportDaten->setRowTexts(r, QStringList{QString::number(r + 1)} + t.Zeilen[r]);
    QFont fett = asgImportDaten->view()->font();
    fett.setBold(true);
    for (int r = 0; r < t.Zeilen.size(); ++r) {
        asgImportDaten->setCellColors(r, 0, kHellgruen);
        asgImportDaten->setCellFont(r, 0, fett);
    }
    SpaltenAnpassen();
}

void TfSZ::GetLDImportPara(TLDImportPara& para) const
{
    para.UseSZ = cbUseSZ->isChecked();
    QList<int> spalten;
    for (int r = 0; r < felder_.size(); ++r) {
        bool ok = false;
        const int n = asgSZ->cell(r, szSpalte).toInt(&ok);
        // A cell that does not parse as an integer is stored as -1, the value for no column.
        spalten << (ok ? n : -1);
    }
    para.SZ = SZText(felder_, spalten);
}

// Reads from the grid and checkbox as they stand, so edits not yet taken are saved too. A write
// error shows a message and returns false.
bool TfSZ::SaveProfildaten(const QString& fileName)
{
    TLDImportPara p;
    GetLDImportPara(p);
    if (SaveSZProfil(fileName, p.SZ, p.UseSZ))
        return true;
    ShowMessageDlg(QStringLiteral("Fehler beim Zugriff ") + fileName, mtError, mbOK);
    return false;
}

bool TfSZ::LoadProfildaten(const QString& fileName)
{
    QString sz;
    bool useSZ = false;
    // On a read error the grid and checkbox keep their state.
    if (!LoadSZProfil(fileName, sz, useSZ)) {
        ShowMessageDlg(QStringLiteral("Fehler beim Zugriff ") + fileName, mtError, mbOK);
        return false;
    }
    // Reading a profile is no change by itself.
    const bool war = geaendert_;
    cbUseSZ->setChecked(useSZ);
    SetupAsgSZ(sz);
    geaendert_ = war;
    return true;
}

bool TfSZ::frageUndSchliesse()
{
    const int a = ShowMessageDlg(QStringLiteral("Daten wurden geändert - Speichern?"), mtConfirmation, mbYes | mbNo | mbCancel);
    if (a == mrYes)
        done(QDialog::Accepted);
    else if (a == mrNo)
        done(QDialog::Rejected);
    return a == mrYes || a == mrNo;
}

void TfSZ::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F11) {
        // F11 closes at once without asking: Accepted when anything changed, so the changes are
        // taken, otherwise Rejected.
        done(geaendert_ ? QDialog::Accepted : QDialog::Rejected);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Nothing changed: Escape does nothing; otherwise the question, asked once.
        if (geaendert_)
            frageUndSchliesse();
        return;
    }
    // Ctrl with keypad plus or minus steps the zoom. The slider stops at its range, and its
    // valueChanged applies the font.
    if (e->modifiers() & Qt::ControlModifier && e->modifiers() & Qt::KeypadModifier
        && (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Minus)) {
        zoomBar->setValue(zoomBar->value() + (e->key() == Qt::Key_Plus ? 1 : -1));
        return;
    }
    QDialog::keyPressEvent(e);
}

// Unchanged: closes as Rejected. Changed: the close is refused and the question decides; its
// done() closes the window on Yes or No.
void TfSZ::closeEvent(QCloseEvent* e)
{
    if (!geaendert_) {
        setResult(QDialog::Rejected);
        QDialog::closeEvent(e);
        return;
    }
    e->ignore();
    frageUndSchliesse();
}

// Handles three things: starting a drag from a preview header, a drop on an assignment row, and
// Delete in the assignment view.
bool TfSZ::eventFilter(QObject* o, QEvent* e)
{
    if (!asgSZ || !asgImportDaten) // events while the window is being built
        return QDialog::eventFilter(o, e);
    QWidget* kopf = asgImportDaten->view()->horizontalHeader()->viewport();
    if (o == kopf) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            const int c = asgImportDaten->view()->horizontalHeader()->logicalIndexAt(m->position().toPoint());
            // A press on column 0 (line numbers) or outside any header (-1) arms no drag.
            dragSpalte_ = c > 0 ? c : -1;
            dragStart_ = m->position().toPoint();
        } else if (e->type() == QEvent::MouseMove && dragSpalte_ > 0) {
            auto* m = static_cast<QMouseEvent*>(e);
            // The drag starts only after the mouse has moved the platform's drag distance from the
            // press, so a plain click assigns nothing.
            if ((m->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
                auto* mime = new QMimeData;
                mime->setData(kMime, QByteArray::number(dragSpalte_));
                auto* drag = new QDrag(kopf);
                drag->setMimeData(mime);
                // Cleared before exec, which runs until the drop, so that moves arriving
                // afterwards do not start a second drag.
                dragSpalte_ = -1;
                drag->exec(Qt::CopyAction);
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            dragSpalte_ = -1;
        }
    } else if (o == asgSZ->view()->viewport()) {
        // Only our format is accepted while hovering, so the cursor shows other drags as refused.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto* d = static_cast<QDropEvent*>(e);
            if (d->mimeData()->hasFormat(kMime)) {
                d->acceptProposedAction();
                return true;
            }
        } else if (e->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(e);
            if (!d->mimeData()->hasFormat(kMime))
                return false;
            // The view position is mapped through the proxy to the source row, so a sorted grid
            // still hands the right field to SpalteZuordnen.
            const QModelIndex i = asgSZ->proxy()->mapToSource(asgSZ->view()->indexAt(d->position().toPoint()));
            if (i.isValid()) {
                SpalteZuordnen(i.row(), d->mimeData()->data(kMime).toInt());
                d->acceptProposedAction();
            }
            // A drop in our format is consumed even when it lands on no row.
            return true;
        }
    } else if (o == asgSZ->view() && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Delete sets the current row to -1 (no column), but not while a cell editor is open,
        // where Delete edits text.
        if (k->key() == Qt::Key_Delete && !asgSZ->isEditing() && asgSZ->currentRealRow() >= 0) {
            SpalteZuordnen(asgSZ->currentRealRow(), -1);
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

bool ShowSpaltenZuordnung(TLDImportPara& para, bool tlModus, tFormular& fenster, QWidget* parent)
{
    TfSZ f(parent);
    f.Vorbereiten(para, tlModus, fenster);
    const bool ok = f.exec() == QDialog::Accepted;
    if (ok)
        f.GetLDImportPara(para);
    // Runs on every close, so place, split and zoom are kept even after cancelling.
    f.Abschliessen(fenster);
    return ok;
}

} // namespace wlq
