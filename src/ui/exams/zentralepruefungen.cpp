/*
 * Runs the editable central-exam dialog. Vorbereiten takes the rows of the chosen exam's year
 * group from the program's dictionary, fills the grid and installs the per-cell edit permission,
 * validation and tooltips. Each edit passes through pruefe: grades are checked against the grade
 * list, with a pick list for invalid input. The value is then written through schreibe to the data
 * module, and for ZP 10 with Berechnen ticked the final grade and flags are recomputed. ZPDelegate
 * paints row stripes and watches typing, so EditChange can split a quick two-grade entry and
 * schnellWeiter carries the second grade to the next row. Geaendert reports whether anything was
 * written.
 */
#include "ui/exams/zentralepruefungen.h"

#include "core/data/datamodule.h"
#include "core/data/notendatei.h"
#include "core/data/zpleistungen.h"
#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/dialogs/auswahl.h"
#include "ui/remarks/fensterteile.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QSlider>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

ZPRunner& runnerSlot()
{
    static ZPRunner r;
    return r;
}

// The title Drucken passes to the print preview.
const QString kDruckTitel = QStringLiteral("Ergebnisse der zentralen Prüfungen");

} // namespace

// Row colours of the window's grid and the editor that reports every change (quick entry).
class ZPDelegate : public QStyledItemDelegate {
public:
    // Parented to the dialog, so the delegate is deleted with it.
    explicit ZPDelegate(TFZP* w) : QStyledItemDelegate(w), w_(w) {}
    // QPointer becomes null once Qt deletes that editor, which lets schnellWeiter test it before
    // use.
    QPointer<QLineEdit> lastEditor;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Only cells without their own background get the stripe. index.row() is the view row
        // here, so stripes follow the shown order.
        if (option->backgroundBrush.style() == Qt::NoBrush)
            option->backgroundBrush = colorFromWin(GetZeilenFarbe(index.row() + 1, false, 0xFFFFFF));
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* ed = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* le = qobject_cast<QLineEdit*>(ed)) {
            // The editor is created for a view index; the source row and column are mapped once
            // and captured, so the lambda works in model coordinates.
            const QModelIndex src = w_->asgZP->proxy()->mapToSource(index);
            const int row = src.row(), col = src.column();
            // createEditor is const, which is why the cast is needed to record the editor.
            const_cast<ZPDelegate*>(this)->lastEditor = le;
            // Every keystroke reaches EditChange; if that recognised a quick entry for this row,
            // the editor text is cut back to the first grade, v1.
            QObject::connect(le, &QLineEdit::textEdited, w_, [w = w_, le, row, col](const QString& text) {
                w->EditChange(row, col, text);
                if (w->nse_ && w->nse_->zeile == row)
                    le->setText(w->nse_->v1);
            });
        }
        return ed;
    }

private:
    TFZP* w_;
};

ZPRunner SetZPRunner(ZPRunner runner) { return TauscheRunner(runnerSlot(), std::move(runner)); }

TFZP::TFZP(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FZP"));
    setWindowTitle(QStringLiteral("Zentrale Prüfungen"));
    resize(732, 620);

    auto* leiste = new QWidget(this);
    auto* ll = new QHBoxLayout(leiste);
    ll->setContentsMargins(4, 2, 4, 2);
    agb_Edit = TextKnopf(leiste, QStringLiteral("Bearbeiten"), QStringLiteral("Leistungsdaten bearbeiten"), "agb_Edit");
    agb_Summen = TextKnopf(leiste, QStringLiteral("Summen"), QStringLiteral("ZP 10: Anzeige von Summendaten"), "agb_Summen");
    agb_Print = TextKnopf(leiste, QStringLiteral("Drucken"), QStringLiteral("Druckausgabe"), "agb_Print");
    agb_Export = TextKnopf(leiste, QStringLiteral("Export"),
                           QStringLiteral("Export der Leistungsdaten in verschiedene Dateiformate"), "agb_Export");
    agb_Close = TextKnopf(leiste, QStringLiteral("Schließen"), QStringLiteral("Dialog schließen"), "agb_Close");
    cbBerechnen = new QCheckBox(QStringLiteral("Berechnen"), leiste);
    cbBerechnen->setObjectName(QStringLiteral("cbBerechnen"));
    cbBerechnen->setToolTip(QStringLiteral("Leistungsdaten berechnen (sofern möglich)"));
    cbBerechnen->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(agb_Edit), static_cast<QWidget*>(agb_Summen)})
        ll->addWidget(w);
    ll->addSpacing(12);
    ll->addWidget(agb_Print);
    ll->addWidget(agb_Export);
    ll->addSpacing(12);
    ll->addWidget(agb_Close);
    ll->addSpacing(12);
    ll->addWidget(cbBerechnen);
    ll->addStretch(1);

    asgZP = new Grid(this);
    asgZP->setObjectName(QStringLiteral("asgZP"));
    asgZP->view()->setItemDelegate(new ZPDelegate(this));
    // Editing starts on any key press as well as on the platform edit key or a double click.
    asgZP->view()->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                   | QAbstractItemView::DoubleClicked);
    asgZP->view()->setSelectionBehavior(QAbstractItemView::SelectItems);
    asgZP->view()->setMouseTracking(true);
    // Printed pages: title on top, the date at the bottom left, the time at the bottom right.
    GridPrintLayout druck;
    druck.dateTimeBottom = true;
    // The rows' colours as the delegate paints them on screen.
    druck.rowBackground = [](int zeile) { return colorFromWin(GetZeilenFarbe(zeile + 1, false, 0xFFFFFF)); };
    asgZP->setPrintLayout(druck);

    StatusBar = GridStatusleiste(this, sbPanel0, sbPanel1, atb_Zoom);

    GridFensterLayout(this, leiste, asgZP, StatusBar);

    SvgImageList* bilder = CreateWindowImages(this, QStringLiteral("TFZP"));
    bilder->bind(agb_Edit, QStringLiteral("Bearbeiten"));
    bilder->bind(agb_Summen, QStringLiteral("Information"));
    bilder->bind(agb_Print, QStringLiteral("Drucken"));
    bilder->bind(agb_Export, QStringLiteral("Export"));
    bilder->bind(agb_Close, QStringLiteral("Beenden"));

    connect(agb_Edit, &QToolButton::clicked, this, &TFZP::Bearbeiten);
    connect(agb_Summen, &QToolButton::clicked, this, &TFZP::Summen);
    connect(agb_Print, &QToolButton::clicked, this, &TFZP::Drucken);
    connect(agb_Export, &QToolButton::clicked, this, &TFZP::Exportieren);
    connect(agb_Close, &QToolButton::clicked, this, &QDialog::reject);
    connect(atb_Zoom, &QSlider::valueChanged, this, &TFZP::zoomAnwenden);
    // Ticks in the two flag columns are written at once by haekchen.
    connect(asgZP, &Grid::checkToggled, this, &TFZP::haekchen);
    // After any edit, the grade colours of that row are refreshed.
    connect(asgZP, &Grid::cellEdited, this, [this](int r, int, const QString&, const QString&) { faerbe(r); });
    // The title shows the hint of the hovered cell in model coordinates; a cell without a hint
    // shows only the exam title.
    connect(asgZP->view(), &QTableView::entered, this, [this](const QModelIndex& i) {
        const QModelIndex s = asgZP->proxy()->mapToSource(i);
        const QString h = zellHinweis(s.row(), s.column());
        setWindowTitle(h.isEmpty() ? FensterTitel : FensterTitel + QStringLiteral(": ") + h);
    });
    qApp->installEventFilter(this);
}

TFZP::~TFZP() { qApp->removeEventFilter(this); }

// Columns without an entry map to Keine, which pruefe accepts without writing anything.
ZPSpalte TFZP::SpalteVon(int col)
{
    switch (col) {
    case VNSpalte: return ZPSpalte::Vornote;
    case NSSpalte: return ZPSpalte::NoteSchriftlich;
    case MPSpalte: return ZPSpalte::MdlPruefung;
    case MFPSpalte: return ZPSpalte::MdlPruefungFW;
    case NMSpalte: return ZPSpalte::NoteMuendlich;
    case ANSpalte: return ZPSpalte::NoteAbschluss;
    default: return ZPSpalte::Keine;
    }
}

bool TFZP::nurLesen() const { return WLQDat.LAPara.NoEdit.RO; }

void TFZP::Vorbereiten(tZPArt art, const TDictionary<int, tZPLeistung>& rows, const tFormular& fenster, TdmWLQ* dm)
{
    // dm_ may be null, in which case schreibe refuses every write.
    dm_ = dm;
    ZPArt = art;
    // Reset so that Geaendert reflects only this round.
    Geaendert = false;
    StyleForm(this, false);
    // The first size makes room for the status texts.
    sbPanel0->setText(GetLernabschnittText());
    sbPanel1->setText(GetNotendateiInfo());
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(732, 620));
    FensterTitel = ZPArtTitel(art);
    setWindowTitle(FensterTitel);
    const bool zp10 = art == zaZP10;
    // The Berechnen box and the totals button exist only for ZP 10.
    cbBerechnen->setVisible(zp10);
    agb_Summen->setVisible(zp10);

    Grid* g = asgZP;
    const QString jg = ZPJahrgang(art);
    QList<const tZPLeistung*> auswahl;
    // Only rows whose ASDJG equals the year group of the exam kind are taken, in the dictionary's
    // order. Pointers into rows are kept, so rows must stay unchanged while the grid is filled.
    for (const auto& [id, z] : rows)
        if (z.ASDJG == jg)
            auswahl << &z;
    g->clear(int(auswahl.size()), SpaltenAnzahl);
    g->setTitles({QStringLiteral("#"), QStringLiteral("Klasse"), QStringLiteral("Name"), QStringLiteral("Fach"),
                  QStringLiteral("Lehr-\nkraft"), QStringLiteral("Vor-\nnote"), QStringLiteral("Note\nschr. Prüf."),
                  QStringLiteral("Mdl.\nPrüf."), QStringLiteral("Mdl.\nfreiw. Prüf."), QStringLiteral("Note\nmdl. Prüf."),
                  QStringLiteral("Abschluss-\nnote"), QStringLiteral("JG"), QStringLiteral("ID")});
    // The two flag columns show check boxes instead of text.
    g->setCheckBoxColumn(MPSpalte);
    g->setCheckBoxColumn(MFPSpalte);
    for (int r = 0; r < auswahl.size(); ++r) {
        const tZPLeistung& z = *auswahl[r];
        // The flag columns get empty text and their state is set just below; the ID goes into the
        // hidden key column.
        g->setRowTexts(r, {QString(), z.Klasse, z.Name, z.FachKrz, z.Fachlehrer, z.Vornote, z.NoteSchriftlich, QString(),
                           QString(), z.NoteMuendlich, z.NoteAbschluss, z.ASDJG, QString::number(z.ID)});
        g->setChecked(r, MPSpalte, z.MdlPruefung);
        g->setChecked(r, MFPSpalte, z.MdlPruefungFW);
        faerbe(r);
    }
    g->setKeyColumn(IDSpalte);
    for (int c = 0; c < SpaltenAnzahl; ++c) {
        const bool note = IstZPNotenSpalte(zaZP10, SpalteVon(c));
        g->setSortStyle(c, c == NrSpalte || note ? SortStyle::Number : SortStyle::Text);
        // Numbers and grade columns align right, the two flag columns are centred, and everything
        // else aligns left.
        const Qt::Alignment a = c == NrSpalte || note                 ? Qt::AlignRight
                                : c == MPSpalte || c == MFPSpalte ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft;
        g->setColumnAlignment(c, a | Qt::AlignVCenter);
    }
    // Sorted by class, then name, then subject.
    g->sortBy({SortKey{KLSpalte, Qt::AscendingOrder}, SortKey{NSpalte, Qt::AscendingOrder},
               SortKey{FKSpalte, Qt::AscendingOrder}});
    // ZKEF hides the pre-grade, the oral columns and the final grade, leaving the written grade.
    if (art == zaZKEF)
        for (int c : {VNSpalte, MPSpalte, MFPSpalte, NMSpalte, ANSpalte})
            g->setColumnHidden(c, true);
    g->setColumnHidden(JGSpalte, true);
    g->setColumnHidden(IDSpalte, true);
    // Numbering comes after the sort, so the numbers follow the shown order.
    NumberGridRows(*g, NrSpalte);
    g->setEditable(true);
    // Evaluated on every edit request with the row's current values, the Berechnen box and the
    // read-only flag, so toggling Berechnen takes effect at once.
    g->setEditPermission([this](int r, int c) {
        return ZPZelleEditierbar(ZPArt, SpalteVon(c), Zeile(r), cbBerechnen->isChecked(), nurLesen());
    });
    // The validator may replace v, for example with the grade picked from the list.
    g->setValidator([this](int r, int c, QString& v) { return pruefe(r, c, v); });
    g->setToolTips([this](int r, int c) { return zellHinweis(r, c); }, QString());

    {
        const QSignalBlocker b(atb_Zoom);
        // The stored zoom is clamped to -5..5 while the slider's signal is blocked, then applied
        // once explicitly.
        atb_Zoom->setValue(std::clamp(fenster.ZoomFaktor, -5, 5));
    }
    zoomAnwenden(atb_Zoom->value());
}

ZPZeile TFZP::Zeile(int r) const
{
    const Grid* g = asgZP;
    // Rows out of range give an empty ZPZeile; the two flags come from the check boxes, not from
    // text.
    if (r < 0 || r >= g->rowCount())
        return {};
    return {g->cell(r, VNSpalte), g->cell(r, NSSpalte), g->cell(r, NMSpalte), g->cell(r, ANSpalte),
            g->isChecked(r, MPSpalte), g->isChecked(r, MFPSpalte)};
}

// Grade cells bold, coloured by their whole-number value.
void TFZP::faerbe(int r)
{
    QFont f = asgZP->view()->font();
    f.setBold(true);
    for (int c : {VNSpalte, NSSpalte, NMSpalte, ANSpalte}) {
        // Columns that are not grade columns for this exam kind keep their normal font and colour.
        if (!IstZPNotenSpalte(ZPArt, SpalteVon(c)))
            continue;
        asgZP->setCellColors(r, c, QColor(), GetNotenFarbe(ZPWert(asgZP->cell(r, c))));
        asgZP->setCellFont(r, c, f);
    }
}

bool TFZP::schreibe(int r, const QString& feld, const QString& wert)
{
    // Without a data module nothing is written and the edit is refused.
    if (!dm_)
        return false;
    const ZPSchreibKontext k{asgZP->cell(r, KLSpalte), asgZP->cell(r, NSpalte), ZPArtTitel(ZPArt),
                             ZPAenderungsText(ZPArt)};
    // The row's ID selects the record, and class, name and exam texts go along as context for
    // SaveZPFeld.
    const ZPSchreibErgebnis e = SaveZPFeld(*dm_, k, asgZP->cell(r, IDSpalte).toInt(), feld, wert);
    // Geaendert, the reload and the status texts happen only for Geschrieben, while the return
    // value is ZPGespeichert's verdict on the outcome.
    if (e == ZPSchreibErgebnis::Geschrieben) {
        Geaendert = true;
        // The program state holds the rows as the file has them now.
        LadeZPLeistungsdaten(*dm_, WLQDat.dicZPLeistungen);
        sbPanel0->setText(GetLernabschnittText());
        sbPanel1->setText(GetNotendateiInfo());
    }
    return ZPGespeichert(e);
}

bool TFZP::pruefe(int r, int c, QString& wert)
{
    // While the pick list is open the editor loses the focus, which would check the same
    // value again: that second check waits for the first.
    if (auswahlOffen_)
        return false;
    const QString alt = asgZP->cell(r, c);
    const ZPSpalte s = SpalteVon(c);
    // The value is trimmed before any check or write.
    wert = TrimText(wert);
    if (IstZPNotenSpalte(ZPArt, s)) {
        // A pending quick entry for this row replaces the typed text with its first grade.
        if (nse_ && nse_->zeile == r)
            wert = nse_->v1;
        const QString getippt = wert;
        // A grade not found in slNoten2 beeps and opens the grade pick list, pre-filled with what
        // was typed.
        if (!CheckListValue(wert, WLQDat.slNoten2, false, true)) {
            QApplication::beep();
            QString gewaehlt;
            auswahlOffen_ = true;
            // The list is placed beside the cell only while the view is visible.
            if (QTableView* v = asgZP->view(); v->isVisible()) {
                const QRect zelle = v->visualRect(asgZP->viewIndex(r, c));
                SetAuswahlNeben(QRect(v->viewport()->mapToGlobal(zelle.topLeft()), zelle.size()));
            }
            ShowAuswahl(WLQDat.slNoten2, QStringLiteral("Noten"), getippt, QStringLiteral("Krz.;Bezeichnung;Zeugnisbez."),
                        false, -3, {}, {}, {}, {}, 0, 0, false, gewaehlt);
            auswahlOffen_ = false;
            // An empty pick means the list was cancelled: a balloon names the rejected input and
            // the edit is refused.
            if (gewaehlt.isEmpty()) {
                asgZP->showBalloon(r, c, Grid::BalloonIcon::Error,
                                   QStringLiteral("Ungültige Eingabe: '") + getippt + QLatin1Char('\''),
                                   QStringLiteral("Note wurde nicht gespeichert"));
                return false;
            }
            LetzteAuswahl = gewaehlt;
            // The first field of the chosen line becomes the grade.
            wert = TrimText(ListLineField1(gewaehlt));
        }
    }
    // Any quick entry is consumed at this point, whatever the column.
    nse_.reset();
    if (s == ZPSpalte::Keine)
        return true;
    // A refused write refuses the edit: the cell keeps the stored value and nothing is
    // derived from the value that was not stored.
    if (!schreibe(r, ZPFeldName(s), wert)) {
        wert = alt;
        asgZP->hideBalloon();
        return true;
    }
    // Only ZP 10 with Berechnen ticked derives the rest, and never when the final grade itself was
    // edited.
    if (ZPArt == zaZP10 && cbBerechnen->isChecked() && s != ZPSpalte::NoteAbschluss) {
        // The cells still hold the old values, so the edited field is patched into the row before
        // the rule runs.
        ZPZeile z = Zeile(r);
        if (s == ZPSpalte::Vornote)
            z.vornote = wert;
        else if (s == ZPSpalte::NoteSchriftlich)
            z.schriftlich = wert;
        else if (s == ZPSpalte::NoteMuendlich)
            z.muendlich = wert;
        // Each derived field the rule sets is written through schreibe for the same row.
        CalcAbschlussnote(z, [this, r](const QString& feld, const QString& w) { return schreibe(r, feld, w); });
        // The rule changes only the final grade and the flags; the edited cell takes its
        // value when this returns.
        asgZP->setCell(r, ANSpalte, z.abschluss);
        asgZP->setChecked(r, MPSpalte, z.mdl);
        asgZP->setChecked(r, MFPSpalte, z.mdlFW);
        faerbe(r);
    }
    asgZP->hideBalloon();
    return true;
}

void TFZP::haekchen(int r, int c, bool an)
{
    const ZPSpalte s = SpalteVon(c);
    if (s != ZPSpalte::MdlPruefung && s != ZPSpalte::MdlPruefungFW)
        return;
    // A flag is written at once; a refused write takes the tick back.
    if (!schreibe(r, ZPFeldName(s), an ? QStringLiteral("+") : QStringLiteral("-")))
        asgZP->setChecked(r, c, !an);
}

void TFZP::EditChange(int r, int c, const QString& text)
{
    // Each keystroke first drops any pending quick entry, so only the latest text counts.
    nse_.reset();
    if (!IstZPNotenSpalte(ZPArt, SpalteVon(c)))
        return;
    // Text that does not parse as a quick entry leaves nothing pending.
    const auto p = ParseZPSchnellEingabe(text);
    if (!p)
        return;
    // Stored with the source row, so pruefe and schnellWeiter act only on this row.
    nse_ = Schnell{p->first, p->second, r};
    // Move after the editor's signal has returned: the move closes (and deletes) the editor.
    QTimer::singleShot(0, this, [this, r, c] { schnellWeiter(r, c); });
}

void TFZP::schnellWeiter(int r, int c)
{
    // The entry is stale if pruefe consumed it or another row replaced it.
    if (!nse_ || nse_->zeile != r)
        return;
    Grid* g = asgZP;
    const int shown = g->shownRow(r);
    // The real row shown after r, or -1 when r is not shown.
    const int next = shown >= 0 ? g->realRow(shown + 1) : -1;
    if (next < 0) {
        nse_.reset(); // the last row keeps the first digit only
        return;
    }
    // v2 is copied before the reset below clears it.
    const QString v2 = nse_->v2;
    g->setCurrent(next, c); // closes the editor: the validation takes the first digit
    nse_.reset();
    // If the next row is not editable, the second grade is dropped.
    if (!g->isCellEditable(next, c))
        return;
    g->view()->setFocus();
    g->editCell(next, c);
    // The view's delegate is the ZPDelegate set in the constructor, and lastEditor is the editor
    // that editCell just opened.
    auto* d = static_cast<ZPDelegate*>(g->view()->itemDelegate());
    if (QLineEdit* le = d->lastEditor) {
        // The editor gets the second grade with the cursor at its end and nothing selected, so
        // typing continues after it.
        le->setText(v2);
        le->deselect();
        le->end(false);
    }
}

QString TFZP::zellHinweis(int zeile, int spalte) const
{
    // A negative row, meaning no cell, gives no hint; so do the hidden JG and ID columns through
    // the default case.
    if (zeile < 0)
        return {};
    switch (spalte) {
    case NrSpalte: return QStringLiteral("Laufende Nummer");
    case KLSpalte: return QStringLiteral("Klasse des Schülers, der Schülerin");
    case NSpalte: return QStringLiteral("Nachname, Vorname des Schülers, der Schülerin");
    case FKSpalte: return QStringLiteral("Unterrichtsfach");
    case LKSpalte: return QStringLiteral("Lehrkraftkürzel");
    case VNSpalte: return QStringLiteral("Erteilte Vornote");
    case NSSpalte: return QStringLiteral("Erteilte Note der schriftlichen Prüfung");
    case MPSpalte: return QStringLiteral("Wenn markiert: Mündliche Prüfung angesetzt");
    case MFPSpalte: return QStringLiteral("Wenn markiert: Freiwillige mündliche Prüfung angesetzt");
    case NMSpalte: return QStringLiteral("Erteilte Note der mündlichen Prüfung");
    case ANSpalte: return QStringLiteral("Erteilte Note der zentralen Prüfung / Abschlussnote");
    default: return {};
    }
}

void TFZP::Bearbeiten()
{
    const int r = asgZP->currentRealRow(), c = asgZP->currentRealColumn();
    // Opens an editor only on an editable grade cell at the current position.
    if (r < 0 || !IstZPNotenSpalte(ZPArt, SpalteVon(c)) || !asgZP->isCellEditable(r, c))
        return;
    asgZP->view()->setFocus();
    asgZP->editCell(r, c);
}

QStringList TFZP::SummenZeilen() const
{
    QList<std::pair<QString, ZPZeile>> zeilen;
    // Rows are collected in model order, each paired with its subject.
    for (int r = 0; r < asgZP->rowCount(); ++r)
        zeilen.append({asgZP->cell(r, FKSpalte), Zeile(r)});
    return ZPSummenZeilen(zeilen);
}

void TFZP::Summen()
{
    // Totals exist only for ZP 10; an empty list shows no window.
    if (ZPArt != zaZP10)
        return;
    const QStringList l = SummenZeilen();
    if (l.isEmpty())
        return;
    tSetOfByte rechts;
    rechts.set(3);
    QString wahl;
    QStringList liste;
    ShowAuswahlListe(l, FensterTitel + QStringLiteral(": Summen"), wahl, QStringLiteral("Fach;Summe;Wert"), false, 0,
                     {}, rechts, {}, {}, 0, 0, true, 1, liste, QString());
}

void TFZP::Drucken() { asgZP->printPreview(kDruckTitel, this, &WLQDat.VorschauFenster); }

void TFZP::Exportieren() { ExportGrid(*asgZP, QChar(), QString()); }

void TFZP::zoomAnwenden(int zoom)
{
    // Font size first, then bold grade fonts for every row, then columns and rows are sized to the
    // result.
    ApplyGridFontSize(asgZP, zoom);
    for (int r = 0; r < asgZP->rowCount(); ++r)
        faerbe(r);
    asgZP->autoSizeColumns(10);
    // The class column carries the sort arrow beside its title.
    asgZP->setColumnWidth(1, asgZP->columnWidth(1) + 14);
    asgZP->fitRowHeights();
}

void TFZP::Zoomen(int schritt) { ZoomSchritt(atb_Zoom, schritt); }

bool TFZP::eventFilter(QObject* obj, QEvent* ev)
{
    // GridFensterTaste sees each event first, and only events it leaves unhandled reach QDialog's
    // filter.
    return GridFensterTaste(this, obj, ev, QStringLiteral("Dateneingabe_Zentrale_Pruefung"), [this](int s) { Zoomen(s); })
           || QDialog::eventFilter(obj, ev);
}

void TFZP::showEvent(QShowEvent* ev)
{
    QDialog::showEvent(ev);
    // Texts are measured in the polished window's fonts.
    if (!ev->spontaneous())
        zoomAnwenden(atb_Zoom->value());
}

bool ShowZentralePruefungen()
{
    // With no exam kind chosen (zaND), no window opens and the result is false.
    const tZPArt art = SelectZPArt(WLQDat.dicZPLeistungen);
    if (art == zaND)
        return false;
    TFZP dlg(QApplication::activeWindow());
    dlg.Vorbereiten(art, WLQDat.dicZPLeistungen, WLQDat.ZentralePruefungenFenster, dmWLQ);
    // LaufeGridFenster runs the round, with the installed runner wrapped as a callback or an empty
    // function when none is set.
    LaufeGridFenster(dlg, dlg.asgZP, dlg.atb_Zoom, WLQDat.ZentralePruefungenFenster,
                     runnerSlot() ? [&dlg] { runnerSlot()(dlg); } : std::function<void()>());
    // True only if at least one field was written during this round.
    return dlg.Geaendert;
}

} // namespace wlq
