#include "ui/gradetab/leistungsdaten.h"

#include "core/config/sortsettings.h"
#include "core/data/datamodule.h"
#include "core/data/gradetables.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/dialogs/auswahl.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/gradetab/ldschreiben.h"
#include "ui/gradetab/ldspalten.h"
#include "ui/gradetab/lerngruppen.h"
#include "widgets/formstate.h"
#include "widgets/grid/gridexport.h"
#include "widgets/styling.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace wlq {

std::optional<int> LDWeiterSchritt(int key, Qt::KeyboardModifiers mods, bool enterGleichTab)
{
    mods &= ~Qt::KeypadModifier;
    if (key == Qt::Key_Tab && mods == Qt::NoModifier)
        return 1;
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && mods == Qt::ShiftModifier))
        return -1;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier)
        return enterGleichTab ? 1 : 0;
    return std::nullopt;
}

// Cells without a colour of their own alternate by shown row: white, then the settings'
// ZeilenwechselFarbe (0 is the value of settings never read: plain white then).
class ZeilenFarbeDelegate : public GridDelegate {
public:
    using GridDelegate::GridDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        GridDelegate::initStyleOption(option, index);
        if (option->backgroundBrush.style() == Qt::NoBrush && WLQDat.ZeilenwechselFarbe != 0)
            option->backgroundBrush = colorFromWin(GetZeilenFarbe(index.row() + 1, false, 0xFFFFFF));
    }
};

// Display text of the grade grid's cells and the editor that reports every change (quick
// entry). The stored text stays as it is; only what is painted changes.
class LDDelegate : public ZeilenFarbeDelegate {
public:
    explicit LDDelegate(LeistungsdatenWidget* w) : ZeilenFarbeDelegate(w), w_(w) {}
    QPointer<QLineEdit> lastEditor;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        ZeilenFarbeDelegate::initStyleOption(option, index);
        const QModelIndex src = source(index);
        if (!src.isValid())
            return;
        const tSpalten& sp = WLQDat.Spalten;
        const bool punkte = GetLDSpaltenArt(sp, src.column()) == LDSpaltenArt::TLNote
            && w_->tlPunkteEingabe(src.row());
        option->text = LDAnzeigeText(sp, src.column(), option->text, punkte, w_->env_.punkteZuNote);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* ed = ZeilenFarbeDelegate::createEditor(parent, option, index);
        if (auto* le = qobject_cast<QLineEdit*>(ed)) {
            const QModelIndex src = source(index);
            const int row = src.row(), col = src.column();
            auto* self = const_cast<LDDelegate*>(this);
            self->lastEditor = le;
            QObject::connect(le, &QLineEdit::textEdited, w_, [w = w_, le, row, col](const QString& text) {
                w->EditChange(row, col, text);
                if (w->schnellEingabe().aktiv && w->schnellEingabe().zeile == row)
                    le->setText(w->schnellEingabe().v1);
            });
        }
        return ed;
    }

    // Tab, Shift+Tab and Enter end the edit here, in one go: the value is checked and written
    // once, then the cell below (above) becomes current. Qt's own Enter handling would commit
    // a second time from a queued call after the grid had already moved on.
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        auto* ed = qobject_cast<QWidget*>(obj);
        // The pick list of a refused value takes the focus from the editor while the value
        // is being checked; that focus change must not end the edit a second time.
        if (ed && ev->type() == QEvent::FocusOut && w_->pruefungAktiv_)
            return true;
        if (ed && ev->type() == QEvent::KeyPress) {
            const auto* ke = static_cast<QKeyEvent*>(ev);
            if (const auto schritt = LDWeiterSchritt(ke->key(), ke->modifiers(), WLQDat.EnterGleichTab)) {
                emit commitData(ed);
                emit closeEditor(ed, QAbstractItemDelegate::NoHint);
                if (*schritt != 0)
                    w_->ZelleWeiter(*schritt);
                return true;
            }
        }
        return ZeilenFarbeDelegate::eventFilter(obj, ev);
    }

private:
    QModelIndex source(const QModelIndex& index) const
    {
        if (index.model() == w_->asgLeistungsdaten->proxy())
            return w_->asgLeistungsdaten->proxy()->mapToSource(index);
        return index;
    }
    LeistungsdatenWidget* w_;
};

LeistungsdatenWidget::LeistungsdatenWidget(QWidget* parent) : QWidget(parent)
{
    asgLeistungsdaten = new Grid(this);
    asgLeistungsdaten->setObjectName(QStringLiteral("asgLeistungsdaten"));
    asgLerngruppen = new Grid(this);
    asgLerngruppen->setObjectName(QStringLiteral("asgLerngruppen"));
    asgLerngruppen->setRowSelection(true, false);
    // Hidden columns (most part-grade and extra columns) are fitted only once shown.
    asgLeistungsdaten->setColumnFitter([this](int c) { FitLDSpalten(c); });
    asgLerngruppen->setColumnFitter([this](int c) { FitSpalten(asgLerngruppen, {}, {}, c); });

    auto* delegate = new LDDelegate(this);
    asgLeistungsdaten->view()->setItemDelegate(delegate);
    asgLerngruppen->view()->setItemDelegate(new ZeilenFarbeDelegate(this));
    asgLeistungsdaten->view()->setTabKeyNavigation(true);
    asgLeistungsdaten->view()->installEventFilter(this);

    chart_ = new QChart;
    chart_->legend()->setVisible(false);
    Series1 = new QPieSeries(chart_);
    Series2 = new QStackedBarSeries(chart_);
    chart_->addSeries(Series2);
    chart_->addSeries(Series1);
    ChartLDVerteilung = new QChartView(chart_, this);
    ChartLDVerteilung->setRenderHint(QPainter::Antialiasing);
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->setBackgroundRoundness(0);
    ChartLDVerteilung->viewport()->installEventFilter(this);
    // The count axis is thinned to the plot area's height, which the chart lays out later than
    // the view's resize (and anew when a filter changes the labels): fit it once the new plot
    // area stands. Settled after one round: the axis only changes when its ticks or range do.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { passeAchseAn(); }, Qt::QueuedConnection);
    ChartLDVerteilung->setToolTip(QStringLiteral("Doppelklick: Notenverteilung neu berechnen"));

    baueBereiche();
    asgFachKompetenzen->view()->setItemDelegate(new ZeilenFarbeDelegate(this));
    asgASVBem->view()->setItemDelegate(new ZeilenFarbeDelegate(this));

    // The program's own services; tests replace single entries.
    env_.punkteZuNote = [](const QString& n) { return GetPunkteZuNote(n); };
    env_.noteZuPunkte = [](const QString& p) { return GetNoteZuPunkte(p); };
    env_.isSekI = [](const QString& jg) { return IsSekI(jg); };
    env_.isOberstufe = [](const QString& jg) { return IsOberstufe(jg); };
    env_.isQPhase = [](const QString& jg) { return IsQPhase(jg); };
    env_.fehlstundenFachbezogen = [](const QString& jg) { return IsFehlstundenFachbezogen(jg); };
    env_.fixMarke = [](const tLeistung& l) {
        return CheckLAParaFilter(l.ASDJahrgang, l.Klasse, l.FachBez, l.KurzBez, WLQDat.LAPara);
    };
    env_.hasFachKompetenzen = [](int jg, const QString& fach) { return HasFachKompetenzen(jg, fach); };
    env_.fachBezeichnung = [](const QString& fach) {
        const QString name = GetFachBezeichnung(fach);
        return name.isEmpty() ? fach : name;
    };
    env_.beep = [] { QApplication::beep(); };
    env_.auswahl = [this](const AuswahlListe& l, const QString& vorgabe) {
        // Beside the cell the value is picked for, not over the pupil's name.
        const QRect zelle = zellRechteck(auswahlZelle_.first, auswahlZelle_.second);
        if (!zelle.isNull())
            SetAuswahlNeben(zelle);
        QString choice = vorgabe;
        QStringList list;
        if (!ShowAuswahlListe(l.zeilen, l.titel, choice, l.spalten, false, 0, {}, {}, {}, {}, 0, 0, false, 1, list,
                              QStringLiteral(";")))
            return QString();
        return choice;
    };

    asgLeistungsdaten->setValidator([this](int r, int c, QString& v) { return validator(r, c, v); });
    // The subject-remark and competence cells count as editable for their editors and keys,
    // but are never typed into: nothing would store what was typed there.
    asgLeistungsdaten->setEditPermission([this](int r, int c) {
        return c != WLQDat.Spalten.FB && c != WLQDat.Spalten.Komp && CanEditCell(r, c);
    });
    asgLeistungsdaten->setToolTips(
        [this](int r, int c) {
            if (c < 0 || c >= titel_.size())
                return QString();
            const QString fach = zelle(r, WLQDat.Spalten.Fach);
            const QString name = env_.fachBezeichnung ? env_.fachBezeichnung(fach) : fach;
            return LDHinweis(WLQDat.Spalten, c, titel_[c], zelle(r, c), name);
        },
        QString());
    asgLerngruppen->setToolTips(
        [](int, int) { return QStringLiteral("Lerngruppen - Doppelklick filtert auf Lerngruppe"); },
        QStringLiteral("Rechtsklick: Alle Filter löschen"));
    connect(asgLeistungsdaten, &Grid::columnMoved, this, [this](int, int, int) {
        if (VerarbeitungAktiv)
            return;
        SetLDSpalten();
        columnMoved_ = true;
    });
    connect(asgLeistungsdaten, &Grid::filterChanged, this, [this] {
        if (gelesen_ && !filterWechsel_)
            UpdateNotenverteilung();
    });
    // The competence grid and the grade palette follow the current row.
    connect(asgLeistungsdaten, &Grid::cellClicked, this, [this](int, int) { klickBehandlung(); });
    connect(asgLeistungsdaten, &Grid::currentRowChanged, this, [this](int zeile) {
        ShowFachKompetenzen();
        UpdateNotenEingabeHilfe(zeile);
    });
    // A double click on a cell opens its pick list or editor instead of the cell editor.
    asgLeistungsdaten->view()->viewport()->installEventFilter(this);
    // A right click on the top-left cell of either grid removes every filter.
    asgLeistungsdaten->view()->horizontalHeader()->viewport()->installEventFilter(this);
    asgLerngruppen->view()->horizontalHeader()->viewport()->installEventFilter(this);
    connect(asgLerngruppen, &Grid::cellDoubleClicked, this,
            [this](int, int) { Action_LDFilterLerngruppeExecute(true); });

    InitLDGrid();
    InitLGGrid();
    ShowNotenverteilung();
    verbindeBereiche();
}

LeistungsdatenWidget::~LeistungsdatenWidget()
{
    GibGridKeyOpsFrei();
    // An editor still open is closed by the teardown of the view: nothing may be checked or
    // written any more then (whoever closes the window commits an open edit first). The
    // grids and the chart go here, while this object is still whole: their last events
    // (focus, hide) reach the delegates and filters that point back to it.
    gelesen_ = false;
    env_ = LDUmgebung();
    asgLeistungsdaten->setValidator({});
    asgLeistungsdaten->setEditPermission({});
    ChartLDVerteilung->viewport()->removeEventFilter(this);
    asgLeistungsdaten->view()->removeEventFilter(this);
    asgLeistungsdaten->view()->viewport()->removeEventFilter(this);
    asgLeistungsdaten->view()->horizontalHeader()->viewport()->removeEventFilter(this);
    asgLerngruppen->view()->horizontalHeader()->viewport()->removeEventFilter(this);
    if (mLDFilter)
        mLDFilter->viewport()->removeEventFilter(this);
    if (gbLerngruppenFilter)
        gbLerngruppenFilter->removeEventFilter(this);
    delete SplittergbLerngruppen;
}

bool LeistungsdatenWidget::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == ChartLDVerteilung->viewport() && ev->type() == QEvent::MouseButtonDblClick) {
        UpdateNotenverteilung();
        return true;
    }
    if (obj == ChartLDVerteilung->viewport() && ev->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { passeAchseAn(); });
    if (filterEreignis(obj, ev))
        return true;
    // Outside an edit: Tab (and Enter with EnterGleichTab) move down the column.
    if (obj == asgLeistungsdaten->view() && ev->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(ev);
        const auto schritt = LDWeiterSchritt(ke->key(), ke->modifiers(), WLQDat.EnterGleichTab);
        if (schritt && *schritt != 0 && !asgLeistungsdaten->isEditing()) {
            ZelleWeiter(*schritt);
            return true;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

void LeistungsdatenWidget::ZelleWeiter(int schritt)
{
    Grid* g = asgLeistungsdaten;
    const int row = g->currentRealRow();
    const int col = g->currentRealColumn();
    if (row < 0 || col < 0)
        return;
    const int next = g->realRow(g->shownRow(row) + schritt);
    if (next >= 0)
        g->setCurrent(next, col);
}

QRect LeistungsdatenWidget::zellRechteck(int zeile, int spalte) const
{
    QTableView* v = asgLeistungsdaten->view();
    const QModelIndex i = asgLeistungsdaten->viewIndex(zeile, spalte);
    if (!i.isValid() || !v->isVisible())
        return {};
    const QRect r = v->visualRect(i);
    return r.isEmpty() ? QRect() : QRect(v->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QString LeistungsdatenWidget::zelle(int zeile, int spalte) const
{
    if (zeile < 0 || spalte < 0 || zeile >= asgLeistungsdaten->rowCount() || spalte >= asgLeistungsdaten->columnCount())
        return {};
    return asgLeistungsdaten->cell(zeile, spalte);
}

// ---- Columns ---------------------------------------------------------------------------

void LeistungsdatenWidget::InitLDGrid()
{
    Grid* g = asgLeistungsdaten;
    filterZuruecksetzen();
    if (columnMoved_)
        colStates_ = GetColumnStates(true);
    titel_ = LDSpaltenTitel(WLQDat.slTLArten);
    g->clear(0, int(titel_.size()));
    for (int c = 0; c < titel_.size(); ++c) {
        g->setColumnHidden(c, false);
        g->setTitle(c, LDTitelAnzeige(titel_[c]));
        if (c < kLDFesteSpalten) {
            const LDSpaltenDef& d = LDFesteSpalten()[c];
            g->setColumnAlignment(c, d.align);
            g->setSortStyle(c, d.sort);
        } else if ((c - kLDFesteSpalten) % 2 == 0) {
            g->setColumnAlignment(c, Qt::AlignHCenter | Qt::AlignVCenter);
            g->setSortStyle(c, SortStyle::Number);
        } else {
            g->setColumnAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
            g->setSortStyle(c, SortStyle::Text);
        }
    }
    g->setFixedColumns(kLDFixierteSpalten);
    g->setColumnsMovable(true);
    SetColumnStates(colStates_);
    gelesen_ = false;
    SetLDSpalten();
    g->setKeyColumn(WLQDat.Spalten.ID);
}

QStringList LeistungsdatenWidget::gridTitel() const
{
    // The grid's own captions by real column. A part-grade column shows only the kind's
    // name; its full caption (marker and id) is the one it was built with, as long as the
    // grid still shows that name there.
    const Grid* g = asgLeistungsdaten;
    QStringList out;
    out.reserve(g->columnCount());
    for (int c = 0; c < g->columnCount(); ++c) {
        const QString shown = g->title(c);
        out << (c < titel_.size() && LDTitelAnzeige(titel_[c]) == shown ? titel_[c] : shown);
    }
    return out;
}

void LeistungsdatenWidget::SetLDSpalten()
{
    WLQDat.Spalten = wlq::SetLDSpalten(gridTitel());
}

int LeistungsdatenWidget::GetLDSpalte(const QString& key) const
{
    return wlq::GetLDSpalte(gridTitel(), key);
}

QString LeistungsdatenWidget::GetColumnStates(bool unhideFirst)
{
    if (unhideFirst)
        for (int c = 0; c < asgLeistungsdaten->columnCount(); ++c)
            asgLeistungsdaten->setColumnHidden(c, false);
    columnMoved_ = false;
    return asgLeistungsdaten->columnStates(true);
}

void LeistungsdatenWidget::SetColumnStates(const QString& states)
{
    const bool busy = VerarbeitungAktiv;
    VerarbeitungAktiv = true;
    colStates_ = states;
    asgLeistungsdaten->applyColumnStates(states); // ignored unless one entry per column
    VerarbeitungAktiv = busy;
}

QString LeistungsdatenWidget::sortSettings() const { return asgLeistungsdaten->sortSettings(); }

void LeistungsdatenWidget::setSortSettings(const QString& text) { sortInit_ = text; }

// ---- Quick entry -------------------------------------------------------------------------

void LeistungsdatenWidget::moveQuickEntry(int zeile, int spalte)
{
    if (!nse_.aktiv || nse_.zeile != zeile)
        return;
    Grid* g = asgLeistungsdaten;
    const int shown = g->shownRow(zeile);
    const int nextReal = shown >= 0 ? g->realRow(shown + 1) : -1;
    if (nextReal < 0 || g->cell(nextReal, spalte) == QLatin1String("x")) {
        // No move: the editor already holds the first grade; nothing stays pending.
        nse_.clear();
        return;
    }
    const QString v2 = nse_.v2;
    g->setCurrent(nextReal, spalte); // closes the editor: the validation takes the first grade
    nse_.clear();
    g->view()->resizeRowToContents(g->shownRow(nextReal));
    g->view()->setFocus();
    g->editCell(nextReal, spalte);
    auto* d = static_cast<LDDelegate*>(g->view()->itemDelegate());
    if (QLineEdit* le = d->lastEditor) {
        le->setText(v2);
        le->deselect();
        le->end(false);
    }
}

// ---- Opening -----------------------------------------------------------------------------

bool LeistungsdatenWidget::LadeNotendatei(TdmWLQ& dm)
{
    if (!dm.IsOpen())
        return false;
    if (!dm.GetRZTUserDat(WLQDat.RZTUserDat))
        return false;
    WLQDat.Lehrer.Kuerzel = GetLehrkraftkennung(dm.OffeneDatei());
    WLQDat.Lehrer.ID = WLQDat.RZTUserDat.Lehrer_ID;
    dm.GetRZTslFaecher(WLQDat.slFaecher);
    dm.GetslFloskeln(WLQDat.slFloskelgruppen, WLQDat.slFloskeln);
    dm.GetslNoten(true, WLQDat.slNoten);
    dm.GetslNoten(false, WLQDat.slNoten2);
    dm.GetslNotenPunkte(WLQDat.slPunkte);
    dm.GetslTeilleistungsarten(WLQDat.slTLArten);
    // A table that cannot be read (reported) ends the opening: the file is closed and
    // protected again by the caller.
    if (!dm.GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen) || !dm.GetlstLeistungsdaten(WLQDat.lstLeistungen)
        || !dm.GetdicZPLeistungsdaten(WLQDat.dicZPLeistungen))
        return false;
    if (env_.knoepfeZeigen)
        env_.knoepfeZeigen(dm.HatKopfnoten(),
                           HasTabelle(QStringLiteral("Foerdermassnahmen")), !WLQDat.dicZPLeistungen.isEmpty());
    setDatenzugriff(&dm.Datensatzzugriff());
    merkeAnsicht(); // the rows of a file read again give way to its new rows
    datei_ = dm.OffeneDatei();
    FillLDGrid();
    return true;
}

bool LeistungsdatenWidget::OpenNotendatei(TdmWLQ& dm, QString& fn)
{
    if (!dm.IsOpen()) {
        if (fn.isEmpty()) {
            if (HasNotendateien(true) && !SelectNotendatei(fn, true)) {
                fn.clear();
                return false;
            }
            if (fn.isEmpty())
                return false;
        }
        const QFileInfo fi(fn); // the name as found: Linux file names are case-sensitive
        if (!fi.exists()) {
            ShowMessageDlg(QStringLiteral("Notendatei ") + QuotedStr(fn) + QStringLiteral(" nicht gefunden!"), mtError,
                           mbOK);
            return false;
        }
        if (fi.size() == 0) {
            ShowMessageDlg(QStringLiteral("Notendatei ") + QuotedStr(fn) + QStringLiteral(" enthält keine Daten!"),
                           mtError, mbOK);
            QFile::remove(fn);
            return false;
        }
        // The decrypted file goes to disk while the grids are filled; joined below.
        WLQDat.IsOpenDBRZT = dm.OpenDBRZT(fn, false);
    }
    if (dm.IsOpen()) {
        if (LadeNotendatei(dm) && dm.OeffnenAbschliessen())
            return true;
        ClearLDGrid();
        dm.CloseDBRZT(false);
        WLQDat.IsOpenDBRZT = false;
        return false;
    }
    if (QFileInfo(fn).suffix().toUpper() == QLatin1String("MDB")) {
        WriteProtokoll(QStringLiteral("Fehler: Datenbankzugriff nicht möglich: ") + fn);
        if (ShowMessageDlg(QStringLiteral("Soll versucht werden, die Notendatei zu reparieren?"), mtConfirmation,
                           mbYes | mbNo | mbCancel)
            == mrYes) {
            if (dm.RepariereDatei(fn))
                ShowMessageDlg(QStringLiteral("Notendatei wurde erfolgreich repariert!"), mtInformation, mbOK);
            else
                ShowMessageDlg(QStringLiteral("Notendatei konnte NICHT repariert werden!"), mtError, mbOK);
        }
    }
    return false;
}

QList<QWidget*> LeistungsdatenWidget::Bereiche() const
{
    QList<QWidget*> out = {asgLeistungsdaten->view(), asgLerngruppen->view()};
    if (asgFachKompetenzen)
        out << asgFachKompetenzen->view();
    if (mLDFilter)
        out << mLDFilter;
    return out;
}

void LeistungsdatenWidget::SchliesseNotendatei()
{
    setDatenzugriff(nullptr);
    ClearLDGrid();
}

} // namespace wlq
