/*
 * Shows the pupils of the class teacher's classes in an editable grid with absence hours,
 * learning-area grades and markers for three kinds of remark, and shows the current pupil's
 * remarks in read-only memo panes. FillGrid loads the pupils through the data module into
 * WLQDat.dicKSchueler and then into the grid. Cell edits go through KLDelegate and are checked and
 * written in pruefe, which copies each stored value back into the dictionary record. Remarks are
 * edited in a separate memo editor and stored by SaveKLBemerkung. Geaendert is set only when a
 * write reached the file, and ShowKlassenLeitung returns it; printing and export work from the
 * hidden copy grid asgKL2.
 */
#include "ui/classteacher/klassenleitung.h"

#include "core/data/datamodule.h"
#include "core/data/kopfnoten.h"
#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/dialogs/auswahl.h"
#include "ui/remarks/fensterteile.h"
#include "ui/remarks/kaltormemo.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"
#include "widgets/imagenames.h"
#include "widgets/statustext.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShowEvent>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// A function-local static that holds the optional runner; SetKlassenLeitungRunner replaces it, and
// ShowKlassenLeitung hands it to LaufeGridFenster only when it is set.
KlassenLeitungRunner& runnerSlot()
{
    static KlassenLeitungRunner r;
    return r;
}

// Relies on klASV, klAuE and klZB being adjacent column indices. Double-clicks, keys and hints use
// this test to route a column to the remark editor.
bool istBemerkung(int spalte) { return spalte >= klASV && spalte <= klZB; }

// Returns a reference into the record, so callers can write through it. Any column other than
// klASV and klAuE maps to ZB, which is why callers check the column with istBemerkung or
// KLBemerkung first.
QString& bemerkungsText(TKSchueler& s, int spalte)
{
    return spalte == klASV ? s.ASV : spalte == klAuE ? s.AuE : s.ZB;
}

// The per-user limit from the user data; as in bemerkungsText, every column other than klASV and
// klAuE falls to MaxZB.
int maxZeichen(int spalte)
{
    const TRZTUserDat& u = WLQDat.RZTUserDat;
    return spalte == klASV ? u.MaxASV : spalte == klAuE ? u.MaxLELS_AUE : u.MaxZB;
}

// Zero shows as an empty cell: 0 hours gives "", 12 gives "12".
QString zahlOderLeer(int n) { return n == 0 ? QString() : QString::number(n); }

} // namespace

// The cell of a remark column holds only this marker when the remark is not empty; the text itself
// stays in the pupil record and the memo panes.
QString KLBemerkungsMarke() { return QStringLiteral("✔"); }

// Rows alternate in the settings' colour by shown row; the editor reports every change of
// its text (two-digit quick entry).
class KLDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the window and keeps it to reach the grid and the quick-entry
    // state nse.
    explicit KLDelegate(TFKL* w) : QStyledItemDelegate(w), w_(w) {}
    // A QPointer, so it reads null once its editor is deleted. moveQuickEntry reads it right after
    // editCell to put the second digit into the new editor.
    QPointer<QLineEdit> lastEditor;

protected:
    // Only cells without a background of their own get the alternating colour, and a
    // ZeilenwechselFarbe of 0 turns it off. index is the view's index, so the colour follows the
    // sorted order: for example, shown row 0 passes 1.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->backgroundBrush.style() == Qt::NoBrush && WLQDat.ZeilenwechselFarbe != 0)
            option->backgroundBrush = colorFromWin(GetZeilenFarbe(index.row() + 1, false, 0xFFFFFF));
        MacheZelleLesbar(option);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* ed = QStyledItemDelegate::createEditor(parent, option, index);
        // A new edit starts without a quick entry of an earlier one.
        w_->nse.Reset();
        if (auto* le = qobject_cast<QLineEdit*>(ed)) {
            // The view's index belongs to the sort proxy; mapping it to the source gives the real
            // row that EditChange and nse work with.
            const QModelIndex src = w_->asgKL->proxy()->mapToSource(index);
            const int row = src.row(), col = src.column();
            // createEditor is const, yet the latest editor has to be recorded for moveQuickEntry.
            const_cast<KLDelegate*>(this)->lastEditor = le;
            // textEdited fires only on user input, so the setText below does not call this lambda
            // again.
            QObject::connect(le, &QLineEdit::textEdited, w_, [w = w_, le, row, col](const QString& text) {
                w->EditChange(row, col, text);
                // While a quick entry is running on this row, the editor is put back to the stored
                // first value, and the rest goes to the next row through moveQuickEntry.
                if (w->nse.aktiv && w->nse.zeile == row)
                    le->setText(w->nse.v1);
            });
        }
        return ed;
    }
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        // The pick list of a refused grade takes the focus while the value is checked; that
        // must not end the edit a second time.
        if (ev->type() == QEvent::FocusOut && w_->pruefungAktiv_)
            return true;
        return QStyledItemDelegate::eventFilter(obj, ev);
    }

private:
    TFKL* w_;
};

KlassenLeitungRunner SetKlassenLeitungRunner(KlassenLeitungRunner runner)
{
    // Stores the runner in the static slot that ShowKlassenLeitung reads.
    return TauscheRunner(runnerSlot(), std::move(runner));
}

TFKL::TFKL(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FKL"));
    setWindowTitle(QStringLiteral("Klassenleitung"));
    // The designed size; Vorbereiten passes the same 732×620 to PlaceFormular when no size is
    // stored.
    resize(732, 620);

    auto* leiste = new QWidget(this);
    auto* ll = new QHBoxLayout(leiste);
    ll->setContentsMargins(4, 2, 4, 2);
    agb_Edit = TextKnopf(leiste, QStringLiteral("Bearbeiten"), QStringLiteral("Leistungsdaten bearbeiten"), "agb_Edit");
    agb_Abort = TextKnopf(leiste, QStringLiteral("Schließen"), QStringLiteral("Dialog schließen"), "agb_Abort");
    agb_Print = TextKnopf(leiste, QStringLiteral("Drucken"),
                          QStringLiteral("Druckausgabe - Angaben zu Fehlzeiten, Lernbereichsnoten und den Bemerkungen drucken"),
                          "agb_Print");
    agb_Export = TextKnopf(leiste, QStringLiteral("Export"),
                           QStringLiteral("Export der Leistungsdaten in verschiedene Dateiformate"), "agb_Export");
    ll->addWidget(agb_Edit);
    ll->addWidget(agb_Abort);
    ll->addSpacing(12);
    ll->addWidget(agb_Print);
    ll->addWidget(agb_Export);
    ll->addStretch(1);

    asgKL = new Grid(this);
    asgKL->setObjectName(QStringLiteral("asgKL"));
    // moveQuickEntry static_casts the view's delegate to KLDelegate, so the delegate must stay of
    // this type.
    asgKL->view()->setItemDelegate(new KLDelegate(this));
    asgKL->view()->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing or the edit key opens a cell editor, but a double-click does not, so a double-click
    // on a remark column can open the memo editor instead.
    asgKL->view()->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // QAbstractItemView::entered fires only with mouse tracking on; the hover hint depends on it.
    asgKL->view()->setMouseTracking(true);
    // A right-click on the header sets the column widths to fit again instead of opening a menu.
    asgKL->view()->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A hidden grid that holds the print and export copy, so that output never changes the working
    // grid.
    asgKL2 = new Grid(this);
    asgKL2->setObjectName(QStringLiteral("asgKL2"));
    asgKL2->hide();

    const auto memo = [this](QGroupBox*& box, QPlainTextEdit*& m, const QString& titel, const QString& hinweis,
                             const char* name) {
        box = new QGroupBox(titel, this);
        m = new QPlainTextEdit(box);
        m->setObjectName(QString::fromLatin1(name));
        m->setReadOnly(true);
        m->setToolTip(hinweis);
        // Mouse events of a QPlainTextEdit arrive at its viewport, so the double-click filter has
        // to sit there.
        m->viewport()->installEventFilter(this);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(4, 2, 4, 4);
        l->addWidget(m);
    };
    memo(gbASV, mASV, QStringLiteral("Arbeits- und Sozialverhalten"),
         QStringLiteral("Bemerkungen zum Arbeits- und Sozialverhalten - Zum Bearbeiten doppelklicken"), "mASV");
    memo(gbAuE, mAuE, QStringLiteral("Außerunterrichtliches Engagement"),
         QStringLiteral("Bemerkungen zum Außerunterrichtlichen Engagement - Zum Bearbeiten doppelklicken"), "mAuE");
    memo(gbZB, mZB, QStringLiteral("Zeugnisbemerkungen"), QStringLiteral("Zeugnisbemerkungen - Zum Bearbeiten doppelklicken"),
         "mZB");
    auto* memos = new QWidget(this);
    auto* ml = new QHBoxLayout(memos);
    ml->setContentsMargins(2, 2, 2, 2);
    ml->addWidget(gbASV, 1);
    ml->addWidget(gbAuE, 1);
    ml->addWidget(gbZB, 1);
    auto* teiler = new QSplitter(Qt::Vertical, this);
    teiler->addWidget(asgKL);
    teiler->addWidget(memos);
    teiler->setStretchFactor(0, 3);
    teiler->setStretchFactor(1, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(true);
    sbPanel0 = new QLabel(StatusBar);
    sbPanel1 = new StatusText(StatusBar);
    atb_Zoom = new QSlider(Qt::Horizontal, StatusBar);
    atb_Zoom->setObjectName(QStringLiteral("atb_Zoom"));
    // The zoom steps run from -5 to 5; Zoomen keeps keyboard steps inside this range.
    atb_Zoom->setRange(-5, 5);
    atb_Zoom->setPageStep(1);
    atb_Zoom->setFixedWidth(120);
    atb_Zoom->setToolTip(QStringLiteral("Tabellendaten vergrößern / verkleinern (Strg + Numpad \"+\" /  \"- \")"));
    // The file's path with its date and time: whole at first size where the screen has room
    // (PlaceFormular), its path shortened in the middle where not.
    StatusBar->addWidget(sbPanel0);
    StatusBar->addWidget(sbPanel1, 1);
    StatusBar->addPermanentWidget(atb_Zoom);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(leiste);
    lay->addWidget(teiler, 1);
    lay->addWidget(StatusBar);

    SvgImageList* bilder = CreateWindowImages(this, QStringLiteral("TFKL"));
    bilder->bind(agb_Edit, QStringLiteral("Bearbeiten"));
    bilder->bind(agb_Abort, QStringLiteral("Beenden"));
    bilder->bind(agb_Print, QStringLiteral("Drucken"));
    bilder->bind(agb_Export, QStringLiteral("Export"));

    connect(agb_Edit, &QToolButton::clicked, this, &TFKL::Bearbeiten);
    // "Schließen" accepts the dialog; all writes have already happened cell by cell.
    connect(agb_Abort, &QToolButton::clicked, this, &QDialog::accept);
    connect(agb_Print, &QToolButton::clicked, this, &TFKL::Drucken);
    connect(agb_Export, &QToolButton::clicked, this, &TFKL::Exportieren);
    connect(atb_Zoom, &QSlider::valueChanged, this, &TFKL::zoomAnwenden);
    // Each change of the current row shows that pupil's remarks in the three memo panes.
    connect(asgKL, &Grid::currentRowChanged, this, [this] { ZeigeMemos(); });
    connect(asgKL, &Grid::cellClicked, this, [this](int r, int c) { zeigeHinweis(zellHinweis(r, c)); });
    connect(asgKL, &Grid::cellDoubleClicked, this, [this](int r, int c) {
        if (istBemerkung(c))
            EditKLBemerkung(c, r);
    });
    // entered passes a proxy index, which is mapped to the real row before the hint is built.
    connect(asgKL->view(), &QTableView::entered, this, [this](const QModelIndex& i) {
        const QModelIndex s = asgKL->proxy()->mapToSource(i);
        zeigeHinweis(zellHinweis(s.row(), s.column()));
    });
    connect(asgKL->view()->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this] { asgKL->autoSizeColumns(); });
    // A filter on the whole application, so key presses in any child reach eventFilter. The
    // destructor removes it, so the filter never calls into a destroyed window.
    qApp->installEventFilter(this);
}

TFKL::~TFKL() { qApp->removeEventFilter(this); }

// Returns false when the pupils could not be read, and ShowKlassenLeitung then shows no window.
// The zoom is set with its signal blocked and is only applied after the grid is filled.
bool TFKL::Vorbereiten(const tFormular& fenster)
{
    StyleForm(this, false);
    Geaendert = false;
    statusZeile(); // the first size makes room for the status texts
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(732, 620));
    {
        const QSignalBlocker b(atb_Zoom);
        atb_Zoom->setValue(fenster.ZoomFaktor);
    }
    // If FillGrid fails, the zoom is never applied and the status text is not refreshed.
    if (!FillGrid())
        return false;
    zoomAnwenden(atb_Zoom->value());
    statusZeile();
    return true;
}

void TFKL::statusZeile()
{
    sbPanel0->setText(GetLernabschnittText());
    sbPanel1->setText(GetNotendateiInfo());
}

bool TFKL::FillGrid()
{
    Grid* g = asgKL;
    nse.Reset();
    // A reader failure (shown by the reader) leaves nothing to fill.
    const bool gelesen = dmWLQ && dmWLQ->GetdicKSchueler(WLQDat.dicKSchueler);
    if (!gelesen)
        WLQDat.dicKSchueler.Clear();
    const auto& dic = WLQDat.dicKSchueler;
    g->clear(int(dic.Count()), klSpaltenZahl);
    g->setTitles(KLSpaltenTitel());
    g->setKeyColumn(klID);
    g->setFixedColumns(1);
    for (int c = 0; c < klSpaltenZahl; ++c) {
        // The row number and the columns from klFS to klNW sort as numbers, so "10" comes after
        // "9"; all other columns sort as text.
        const bool zahl = c == klNr || (c >= klFS && c <= klNW);
        g->setSortStyle(c, zahl ? SortStyle::Number : SortStyle::Text);
        Qt::Alignment a = Qt::AlignLeft;
        if (c == klNr || c == klFS || c == klUFS)
            a = Qt::AlignRight;
        else if (c >= klAL && c <= klZB)
            a = Qt::AlignHCenter;
        g->setColumnAlignment(c, a | Qt::AlignVCenter);
        g->setColumnHidden(c, false);
    }
    int r = 0;
    // Rows are filled in dictionary order and are only ordered by class and then name at the
    // sortBy below.
    for (const auto& eintrag : dic) {
        const TKSchueler& s = eintrag.second;
        g->setRowTexts(r, {QString::number(r + 1), s.Klasse, s.NachVorName, zahlOderLeer(s.SumFehlstd),
                           zahlOderLeer(s.SumFehlstdU), zahlOderLeer(s.Gesamtnote_GS), zahlOderLeer(s.Gesamtnote_NW),
                           s.ASV.isEmpty() ? QString() : KLBemerkungsMarke(), s.AuE.isEmpty() ? QString() : KLBemerkungsMarke(),
                           s.ZB.isEmpty() ? QString() : KLBemerkungsMarke(), s.ASDJahrgang, s.S_GUID});
        zeileAussehen(r);
        ++r;
    }
    g->setEditable(true);
    // Whether a cell may be edited depends on its column and on the pupil's year, read from the
    // hidden klJg column.
    g->setEditPermission([this](int zeile, int spalte) { return KLDarfBearbeiten(spalte, asgKL->cell(zeile, klJg)); });
    g->setValidator([this](int zeile, int spalte, QString& wert) { return pruefe(zeile, spalte, wert); });
    g->setToolTips([this](int zeile, int spalte) { return zellHinweis(zeile, spalte); },
                   QStringLiteral("Angabe zu Fehlstunden, Lernbereichsnoten, Bemerkungen"));
    g->sortBy({SortKey{klKlasse, Qt::AscendingOrder}, SortKey{klName, Qt::AscendingOrder}});
    const bool lb = WLQDat.LBNotenAnzeigen;
    g->setColumnHidden(klAL, !lb);
    g->setColumnHidden(klNW, !lb);
    // Jg and ID stay as hidden data. ID is the key column that realRowOfKey and GuidVonZeile read.
    g->setColumnHidden(klJg, true);
    g->setColumnHidden(klID, true);
    // Numbers the rows after sorting, so the number column counts 1, 2, 3 down the shown order.
    NumberGridRows(*g, klNr);
    // The first shown row becomes current in the absence-hours column; an empty grid has no
    // current cell.
    if (g->shownRowCount() > 0)
        g->setCurrent(g->realRow(0), klFS);
    g->autoSizeColumns();
    ZeigeMemos();
    // Reports whether the read succeeded, not whether any rows exist, so a class read with no
    // pupils still returns true.
    return gelesen;
}

QString TFKL::GuidVonZeile(int zeile) const
{
    // A row outside the grid gives an empty GUID, which schuelerVon turns into nullptr.
    if (zeile < 0 || zeile >= asgKL->rowCount())
        return {};
    return asgKL->cell(zeile, klID);
}

int TFKL::ZeileVon(const QString& sGuid) const { return asgKL->realRowOfKey(sGuid); }

TKSchueler* TFKL::schuelerVon(int zeile)
{
    const QString guid = GuidVonZeile(zeile);
    return guid.isEmpty() ? nullptr : WLQDat.dicKSchueler.Find(guid);
}

void TFKL::zeileAussehen(int zeile)
{
    // The two learning-area grade columns are bold and coloured by the cell's integer value; an
    // empty cell reads as 0.
    QFont fett = asgKL->view()->font();
    fett.setBold(true);
    for (int c : {klAL, klNW}) {
        asgKL->setCellFont(zeile, c, fett);
        asgKL->setCellColors(zeile, c, QColor(), GetNotenFarbe(asgKL->cell(zeile, c).toInt()));
    }
}

void TFKL::ZeigeMemos()
{
    // With no current row, or no record for it, all three panes are emptied.
    const TKSchueler* s = schuelerVon(asgKL->currentRealRow());
    mASV->setPlainText(s ? s->ASV : QString());
    mAuE->setPlainText(s ? s->AuE : QString());
    mZB->setPlainText(s ? s->ZB : QString());
}

QString TFKL::zellHinweis(int zeile, int spalte) const
{
    // Positions outside the data rows, such as -1, still get a hint without pupil data. Remark
    // text comes from the record because the cell holds only the marker.
    const bool daten = zeile >= 0 && zeile < asgKL->rowCount();
    QString bemerkung;
    if (daten && istBemerkung(spalte))
        if (const TKSchueler* s = WLQDat.dicKSchueler.Find(GuidVonZeile(zeile)))
            bemerkung = spalte == klASV ? s->ASV : spalte == klAuE ? s->AuE : s->ZB;
    return KLHinweis(spalte, daten, daten ? asgKL->cell(zeile, klName) : QString(),
                     daten ? asgKL->cell(zeile, spalte) : QString(), bemerkung);
}

void TFKL::zeigeHinweis(const QString& hinweis)
{
    // A caption has one line.
    QString h = hinweis;
    h.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // simplified also folds runs of spaces into one, and the hint follows FensterTitel in the
    // caption.
    setWindowTitle(FensterTitel + h.simplified());
}

void TFKL::EditChange(int zeile, int spalte, const QString& text)
{
    // Only the two grade columns take a quick entry; any edit in another column drops a quick
    // entry that is under way.
    if (spalte != klAL && spalte != klNW) {
        nse.Reset();
        return;
    }
    // The move to the next row is scheduled only when nse.Aenderung returns true for this text.
    if (!nse.Aenderung(zeile, text))
        return;
    // Move once the editor's signal has returned: the move closes (and deletes) the editor.
    QTimer::singleShot(0, this, [this, zeile, spalte] { moveQuickEntry(zeile, spalte); });
}

void TFKL::moveQuickEntry(int zeile, int spalte)
{
    // The timer fires later, so the state is checked again: the editor's check or a new editor may
    // already have reset it.
    if (!nse.aktiv || nse.zeile != zeile)
        return;
    Grid* g = asgKL;
    // The next row in shown order, mapped back to a real row. For example, shown row 3 leads to
    // the real row of shown row 4.
    const int shown = g->shownRow(zeile);
    const int naechste = shown >= 0 ? g->realRow(shown + 1) : -1;
    if (naechste < 0)
        return; // the last row: the editor holds the first digit; leaving it uses and ends the state
    // Copied before Reset, which would clear it.
    const QString v2 = nse.v2;
    g->setCurrent(naechste, spalte); // closes the editor: its check takes the first digit
    // Reset only after setCurrent, because the check of the closing editor still works with the
    // state.
    nse.Reset();
    g->view()->setFocus();
    g->editCell(naechste, spalte);
    auto* d = static_cast<KLDelegate*>(g->view()->itemDelegate());
    // lastEditor is now the editor that editCell just created. The second value goes in with no
    // selection and the cursor at the end, so the next key press adds to it.
    if (QLineEdit* le = d->lastEditor) {
        le->setText(v2);
        le->deselect();
        le->end(false);
    }
}

// The grid's validator. It always returns true except during a check already under way, and wert
// leaves with the text the cell is to show: the stored value on refusal or failure, the written
// value on success.
bool TFKL::pruefe(int zeile, int spalte, QString& wert)
{
    if (pruefungAktiv_)
        return false; // the focus left for the pick list: the check under way decides
    const QString alt = asgKL->cell(zeile, spalte);
    const QString feld = KLKopfnotenFeld(spalte);
    // A column without a data field, or one the user may not edit, keeps its old value without any
    // check.
    if (feld.isEmpty() || !KLDarfBearbeiten(spalte, asgKL->cell(zeile, klJg))) {
        nse.Reset();
        wert = alt;
        return true;
    }
    KLPruefung p;
    // Absence hours are checked together with both cells, the total and the unexcused hours.
    if (spalte == klFS || spalte == klUFS) {
        p = PruefeFehlstunden(spalte, wert, asgKL->cell(zeile, klFS), asgKL->cell(zeile, klUFS));
    } else {
        QString w = wert;
        nse.Nimm(zeile, w);
        // Set for the whole grade check, so the pick list's focus change neither calls pruefe
        // again nor ends the edit through the delegate's filter.
        pruefungAktiv_ = true;
        const QStringList noten = KLBereichsnotenListe(WLQDat.slNoten2);
        // Called when the grade is refused. It beeps, opens the grade pick list beside the cell
        // and returns true only when the user chose an entry.
        p = PruefeBereichsnote(w, noten, [this, zeile, spalte, &noten](const QString& vorgabe, QString& gewaehlt) {
            QApplication::beep();
            const QRect rect = asgKL->view()->visualRect(asgKL->viewIndex(zeile, spalte));
            SetAuswahlNeben(QRect(asgKL->view()->viewport()->mapToGlobal(rect.topLeft()), rect.size()));
            ShowAuswahl(noten, QStringLiteral("Noten"), vorgabe, QStringLiteral("Krz.;Bezeichnung;Zeugnisbez."),
                        false, -3, {}, {}, {}, {}, 0, 0, false, gewaehlt);
            return !gewaehlt.isEmpty();
        });
        pruefungAktiv_ = false;
    }
    wert = alt; // refused or failed: the cell keeps the stored value
    if (!p.ok) {
        // Shown once the editor has closed (closing it would take the balloon away).
        QTimer::singleShot(0, this, [this, zeile, spalte, p] {
            asgKL->showBalloon(zeile, spalte, Grid::BalloonIcon::Error, p.titel, p.text);
        });
        return true;
    }
    // The pupil's GUID, class and name identify the row for the write.
    const TKLZeile z{GuidVonZeile(zeile), asgKL->cell(zeile, klKlasse), asgKL->cell(zeile, klName)};
    bool geschrieben = false;
    // A failed write leaves the stored value in the cell. Only a write reported through
    // geschrieben sets Geaendert.
    if (!SaveKopfnote(z, feld, p.wert, &geschrieben))
        return true;
    wert = p.wert;
    if (TKSchueler* s = schuelerVon(zeile)) {
        // Keeps the dictionary record in step with the cell; an empty value reads as 0 through
        // toInt.
        int& n = spalte == klFS ? s->SumFehlstd : spalte == klUFS ? s->SumFehlstdU : spalte == klAL ? s->Gesamtnote_GS
                                                                                                      : s->Gesamtnote_NW;
        n = p.wert.toInt();
    }
    if (geschrieben) {
        Geaendert = true;
        statusZeile();
    }
    asgKL->hideBalloon();
    // Deferred until the editor has put the new text into the cell. The row bound is checked again
    // because the grid may have changed by then.
    QTimer::singleShot(0, this, [this, zeile] {
        if (zeile < asgKL->rowCount())
            zeileAussehen(zeile);
        asgKL->autoSizeColumns();
    });
    return true;
}

void TFKL::setzeMarke(int zeile, int spalte, const QString& text)
{
    asgKL->setCell(zeile, spalte, text.isEmpty() ? QString() : KLBemerkungsMarke());
}

void TFKL::EditKLBemerkung(int spalte, int zeile)
{
    // A negative row means the current row; the key and memo paths call it that way.
    if (zeile < 0)
        zeile = asgKL->currentRealRow();
    const KLBemerkungSpalte* b = KLBemerkung(spalte);
    TKSchueler* s = schuelerVon(zeile);
    // No editing without a remark column, without a pupil, or while the file is read-only.
    if (!b || !s || WLQDat.LAPara.NoEdit.RO)
        return;
    // Works on a copy, so a cancelled editor leaves the dictionary record untouched.
    TKSchueler neu = *s;
    QString text = bemerkungsText(neu, spalte);
    GetKSchueler(neu.S_GUID, AktuellerSchueler);
    const QString caption = neu.NachVorName + QStringLiteral(": ") + b->label;
    // The user row's maximum, but never more than the remark column of the file holds.
    const int maximum = dmWLQ ? dmWLQ->EditorMaximum(QStringLiteral("SchuelerLD_PSFachBem"), b->feld, maxZeichen(spalte))
                              : maxZeichen(spalte);
    bool geschrieben = false;
    // Stored while the editor is open: a refused write (no remark row for the pupil, a text
    // the column cannot hold) keeps the typed text in the editor.
    const auto speichern = [&](const QString& t) {
        return SaveKLBemerkung(neu.Abschnitt_ID, b->feld, t, caption, &geschrieben);
    };
    // Returns true when the editor was accepted; text then holds the final remark.
    if (ShowEditKaltorMemo(caption, text, WLQDat.slFloskelgruppen, WLQDat.slFloskeln, AktuellerSchueler, b->gruppe,
                           tLGInfo{}, maximum, -1, speichern)) {
        bemerkungsText(neu, spalte) = text;
        // The editor may have run a nested loop: find the record again.
        if (TKSchueler* jetzt = WLQDat.dicKSchueler.Find(neu.S_GUID))
            *jetzt = neu;
        // The cell shows the marker only when the new text is not empty.
        setzeMarke(zeile, spalte, text);
        if (geschrieben) {
            Geaendert = true;
            statusZeile();
        }
    }
    ZeigeMemos();
}

void TFKL::DeleteKLBemerkung(int spalte, int zeile)
{
    if (zeile < 0)
        zeile = asgKL->currentRealRow();
    const KLBemerkungSpalte* b = KLBemerkung(spalte);
    // Checked before asking, so no confirmation appears for a row or column that cannot be
    // deleted.
    if (!b || !schuelerVon(zeile) || WLQDat.LAPara.NoEdit.RO)
        return;
    if (!ConfirmLoeschen(QStringLiteral("Bemerkung löschen?")))
        return;
    // The record is fetched again after the confirmation; if it is gone, nothing is deleted.
    TKSchueler* s = schuelerVon(zeile);
    if (!s)
        return;
    const QString logText = s->NachVorName + QStringLiteral(": Löschen: ") + b->loeschLabel;
    bool geschrieben = false;
    // Stores an empty text. The record and the marker are cleared only when the store succeeds.
    if (SaveKLBemerkung(s->Abschnitt_ID, b->feld, QString(), logText, &geschrieben)) {
        bemerkungsText(*s, spalte).clear();
        setzeMarke(zeile, spalte, QString());
        if (geschrieben) {
            Geaendert = true;
            statusZeile();
        }
    }
    ZeigeMemos();
}

void TFKL::Bearbeiten()
{
    // Absence and grade columns open the cell editor, and remark columns open the memo editor;
    // other columns and a missing current row do nothing.
    const int r = asgKL->currentRealRow();
    const int c = asgKL->currentRealColumn();
    if (r < 0)
        return;
    if (c >= klFS && c <= klNW) {
        asgKL->view()->setFocus();
        asgKL->editCell(r, c);
    } else if (istBemerkung(c)) {
        EditKLBemerkung(c, r);
    }
}

// Copies the shown rows in their shown order. The remark columns get the full text instead of the
// marker, and their widths follow the memo panes.
void TFKL::FillDruckKopie()
{
    Grid* k = asgKL2;
    const int n = asgKL->shownRowCount();
    k->clear(n, klSpaltenZahl);
    k->setTitles(KLSpaltenTitel());
    for (int i = 0; i < n; ++i) {
        const int r = asgKL->realRow(i);
        QStringList texte;
        // The copy relies on the column order Nr to NW, followed by ASV, AuE, ZB, Jg and ID,
        // matching the row layout in FillGrid.
        for (int c = klNr; c <= klNW; ++c)
            texte << asgKL->cell(r, c);
        const TKSchueler* s = WLQDat.dicKSchueler.Find(GuidVonZeile(r));
        texte << (s ? s->ASV : QString()) << (s ? s->AuE : QString()) << (s ? s->ZB : QString());
        texte << asgKL->cell(r, klJg) << asgKL->cell(r, klID);
        k->setRowTexts(i, texte);
    }
    for (int c = 0; c < klSpaltenZahl; ++c)
        k->setColumnHidden(c, false);
    k->autoSizeColumns();
    k->setColumnWidth(klASV, mASV->width());
    k->setColumnWidth(klAuE, mAuE->width());
    k->setColumnWidth(klZB, mZB->width());
    // Learning-area columns are hidden in the copy exactly when they are hidden on screen.
    k->setColumnHidden(klAL, asgKL->isColumnHidden(klAL));
    k->setColumnHidden(klNW, asgKL->isColumnHidden(klNW));
    k->setColumnHidden(klID, true);
    k->setColumnHidden(klJg, true);
    GridPrintLayout layout;
    layout.jobName = QStringLiteral("Klassenleitung");
    layout.landscape = true;
    layout.previewCaption = QStringLiteral("Vorschau");
    k->setPrintLayout(layout);
}

void TFKL::Drucken()
{
    // Refilled each time, so the output shows the current sort order and values.
    FillDruckKopie();
    asgKL2->printPreview(QStringLiteral("Angaben zur Klasse"), this, &WLQDat.VorschauFenster);
}

void TFKL::Exportieren()
{
    FillDruckKopie();
    ExportGrid(*asgKL2, QChar(), QString());
}

void TFKL::zoomAnwenden(int zoom)
{
    ApplyGridFontSize(asgKL, zoom);
    const QFont f = asgKL->view()->font();
    // The memo panes follow the grid's font so both zoom together.
    for (QPlainTextEdit* m : {mASV, mAuE, mZB})
        m->setFont(f);
}

void TFKL::Zoomen(int schritt)
{
    // Clamped to the slider's range: at 5, a step of +1 stays 5.
    atb_Zoom->setValue(std::clamp(atb_Zoom->value() + schritt, atb_Zoom->minimum(), atb_Zoom->maximum()));
}

// Handles double-clicks on the memo viewports and, through the application-wide filter, key
// presses anywhere while the window is visible.
bool TFKL::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::MouseButtonDblClick) {
        const int spalte = obj == mASV->viewport() ? klASV : obj == mAuE->viewport() ? klAuE
                                                          : obj == mZB->viewport()    ? klZB
                                                                                      : -1;
        if (spalte >= 0) {
            EditKLBemerkung(spalte);
            return true;
        }
        return QDialog::eventFilter(obj, ev);
    }
    if (ev->type() != QEvent::KeyPress || !isVisible())
        return QDialog::eventFilter(obj, ev);
    auto* w = qobject_cast<QWidget*>(obj);
    // Key presses meant for other windows, such as the pick list or the memo editor, pass through
    // untouched.
    if (!w || w->window() != this)
        return false;
    auto* ke = static_cast<QKeyEvent*>(ev);
    // The keypad flag is removed, so that Ctrl alone is compared, and it is tested on its own:
    // only Ctrl with numpad plus or minus zooms.
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = ke->modifiers().testFlag(Qt::KeypadModifier);
    if (keypad && mods == Qt::ControlModifier && (ke->key() == Qt::Key_Plus || ke->key() == Qt::Key_Minus)) {
        Zoomen(ke->key() == Qt::Key_Plus ? 1 : -1);
        return true;
    }
    // Escape closes an open balloon first; only the next one closes the window.
    if (ke->key() == Qt::Key_Escape && mods == Qt::NoModifier && asgKL->balloonVisible()) {
        asgKL->hideBalloon();
        return true;
    }
    const int c = asgKL->currentRealColumn();
    // Remark keys act only on the focused grid outside a cell edit, so that Delete or Enter in a
    // cell editor keeps its normal meaning.
    if (asgKL->view()->hasFocus() && !asgKL->isEditing() && istBemerkung(c) && mods == Qt::NoModifier) {
        switch (ke->key()) {
        case Qt::Key_Insert:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2: EditKLBemerkung(c); return true;
        case Qt::Key_Delete: DeleteKLBemerkung(c); return true;
        default: break;
        }
    }
    if (ke->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
        OpenHelp(QStringLiteral("Dateneingabe_Klassenlehrer"));
        return true;
    }
    return false;
}

void TFKL::showEvent(QShowEvent* ev)
{
    QDialog::showEvent(ev);
    // A non-spontaneous show comes from the program itself; the zoom is applied again so the grid
    // and memo fonts agree.
    if (!ev->spontaneous())
        zoomAnwenden(atb_Zoom->value());
}

bool ShowKlassenLeitung(bool* lesefehler)
{
    if (lesefehler)
        *lesefehler = false;
    // Without an open file there is no window, and lesefehler stays false.
    if (!dmWLQ || !dmWLQ->IsOpen())
        return false;
    TFKL dlg;
    if (!dlg.Vorbereiten(WLQDat.KlassenArbeitenFenster)) {
        // Nothing to work on: no empty window.
        if (lesefehler)
            *lesefehler = true;
        return false;
    }
    // The runner is passed only when one is set; otherwise an empty function goes to
    // LaufeGridFenster.
    LaufeGridFenster(dlg, dlg.asgKL, dlg.atb_Zoom, WLQDat.KlassenArbeitenFenster,
                     runnerSlot() ? [&dlg] { runnerSlot()(dlg); } : std::function<void()>());
    // True only when at least one write reached the file while the window was open.
    return dlg.Geaendert;
}

} // namespace wlq
