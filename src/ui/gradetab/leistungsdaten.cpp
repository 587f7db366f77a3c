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
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QFileInfo>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>
#include <QValueAxis>

namespace wlq {

namespace {

// Columns of the learning-group grid.
enum LGSpalte { lgNr = 0, lgKlassen, lgFach, lgArt, lgKurs, lgKursNr, lgSort, lg6, lg5, lg4, lg3, lg2, lg1, lgDS, lgAnz, lgSum };
const QStringList kLGTitel = {"#", "Klasse(n)", "Fach", "Art", "Kurs", "Nr.", "Sort.", "6", "5",
                              "4", "3", "2", "1", "DS.", "Anz.", "Sum."};

QColor winColor(TColor c) { return colorFromWin(c); }

} // namespace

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
            option->backgroundBrush = winColor(GetZeilenFarbe(index.row() + 1, false, 0xFFFFFF));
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

namespace {
// The widget whose operations the key table holds (one grade tab per program).
LeistungsdatenWidget* keyOpsEigner = nullptr;
} // namespace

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
    if (keyOps_ && keyOpsEigner == this) {
        GridKeyOps& o = *keyOps_;
        o.selectNote = o.selectPunkte = nullptr;
        o.saveLeistungsdatenFeld = nullptr;
        o.saveTeilLeistungFeld = nullptr;
        o.isQPhaseZeile = nullptr;
        o.setCell = nullptr;
        o.removeBalloon = nullptr;
        o.deleteNote = o.deleteZuweisung = o.deleteFehlstunden = o.deleteuFehlstunden = nullptr;
        o.setMahnung = o.deleteMahnung = nullptr;
        o.deleteTLNote = nullptr;
        o.editFachBemerkung = o.editFachKompetenzen = nullptr;
        o.editTLBemerkung = nullptr;
        o.deleteFachBemerkung = o.deleteFachKompetenzen = nullptr;
        o.deleteTLBemerkung = nullptr;
        keyOpsEigner = nullptr;
    }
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

// ---- Rows ------------------------------------------------------------------------------

int LeistungsdatenWidget::GetLeistungIndex(int zeile) const
{
    if (WLQDat.Spalten.ID < 0)
        return -1;
    bool ok = false;
    const int i = zelle(zeile, WLQDat.Spalten.ID).toInt(&ok);
    return ok ? i : -1;
}

bool LeistungsdatenWidget::GetLeistung(int zeile, tLeistung& out) const
{
    out = tLeistung();
    const int i = GetLeistungIndex(zeile);
    if (i < 0 || i >= WLQDat.lstLeistungen.size())
        return false;
    out = WLQDat.lstLeistungen[i];
    return true;
}

bool LeistungsdatenWidget::isQPhaseZeile(int zeile) const
{
    tLeistung l;
    return GetLeistung(zeile, l) && env_.isQPhase && env_.isQPhase(l.ASDJahrgang);
}

bool LeistungsdatenWidget::tlPunkteEingabe(int zeile) const
{
    return WLQDat.TLS2PunkteModus && isQPhaseZeile(zeile);
}

NotenKontext LeistungsdatenWidget::notenKontext(int zeile) const
{
    NotenKontext k;
    tLeistung l;
    k.schuelerGefunden = GetLeistung(zeile, l);
    k.aggt = zelle(zeile, WLQDat.Spalten.Art) == kAGGT;
    k.sekI = env_.isSekI && env_.isSekI(l.ASDJahrgang);
    k.oberstufe = env_.isOberstufe && env_.isOberstufe(l.ASDJahrgang);
    k.katalog = WaehleNotenKatalog(k.sekI, WLQDat.RZTUserDat.ZeigeErwNotenSI, WLQDat.slNoten, WLQDat.slNoten2);
    k.punkte = WLQDat.slPunkte;
    return k;
}

namespace {

qint64 tlSchluessel(int leistungId, int artId) { return (qint64(leistungId) << 32) | quint32(artId); }

// What the learning groups and the distribution read of one grade row.
LGZeile lgZeile(const tSpalten& sp, const QList<GridModel::Cell>& zeile)
{
    const auto t = [&](int c) { return c >= 0 && c < zeile.size() ? TrimText(zeile[c].text) : QString(); };
    return {t(sp.Klasse), t(sp.Fach), t(sp.Art), t(sp.Kurs), t(sp.KursID), t(sp.JG), t(sp.Sort), t(sp.Noten)};
}

} // namespace

void LeistungsdatenWidget::FillTLZellen(int zeile, const tLeistung& l, const QHash<qint64, int>& teilLeistungen,
                                        const QList<int>& arten)
{
    // A part-grade cell without a part-grade record of the row shows "x".
    const tSpalten& sp = WLQDat.Spalten;
    for (int c = kLDFixierteSpalten; c < titel_.size(); ++c) {
        const int art = arten[c];
        if (art < 0)
            continue;
        QString& text = asgLeistungsdaten->model()->cell(zeile, c).text;
        const auto it = teilLeistungen.constFind(tlSchluessel(l.Leistung_ID, art));
        if (it == teilLeistungen.cend()) {
            text = QStringLiteral("x");
            continue;
        }
        const tTeilLeistung& tl = WLQDat.lstTeilLeistungen[*it];
        text = c <= 255 && sp.TLNs.test(std::size_t(c)) ? tl.NotenKrz : tl.Bemerkung;
    }
}

void LeistungsdatenWidget::FillLDGrid()
{
    InitLDGrid();
    const bool busy = VerarbeitungAktiv;
    VerarbeitungAktiv = true;
    Grid* g = asgLeistungsdaten;
    const tSpalten sp = WLQDat.Spalten;
    g->setEditable(true);
    // The remark cells of part grades store what is typed: no more than the file's column holds.
    const int bemerkungLaenge = zugriff_ ? zugriff_->textLaenge(tbl::Teilleistungen, QStringLiteral("Bemerkung")) : 0;
    for (int c = kLDFixierteSpalten; c < titel_.size() && c <= 255; ++c)
        if (sp.TLBs.test(std::size_t(c)))
            g->setColumnMaxLength(c, bemerkungLaenge);
    const auto& lst = WLQDat.lstLeistungen;
    g->setRowCount(int(lst.size()));
    // Bulk fill straight into the store; one change notice at the end keeps a large file fast.
    GridModel* m = g->model();
    const auto set = [&](int r, int c, const QString& t) {
        if (c >= 0)
            m->cell(r, c).text = t;
    };
    const bool tl = !WLQDat.slTLArten.isEmpty() && WLQDat.TLSpaltenAnzeigen;
    // The part grades by grade row and kind, the first record of each (as GetTeilLeistung
    // finds it): one look-up per cell instead of a pass over all part grades.
    QHash<qint64, int> teilLeistungen;
    QList<int> tlArten(titel_.size(), -1); // the kind of part grade of each column (-1: none)
    if (tl) {
        for (int c = kLDFixierteSpalten; c < titel_.size(); ++c)
            tlArten[c] = GetTLArtID(titel_[c]);
        const auto& tls = WLQDat.lstTeilLeistungen;
        teilLeistungen.reserve(tls.size());
        for (int k = int(tls.size()) - 1; k >= 0; --k)
            teilLeistungen.insert(tlSchluessel(tls[k].Leistung_ID, tls[k].Art_ID), k);
    }
    // The looks and what the groups read are taken from each row right after it is filled,
    // while its cells are at hand (a pass of its own over all rows afterwards costs more than
    // the work itself); neither depends on the order the sort gives later.
    const QList<int> looksCols = looksSpalten();
    const QFont bold = fettSchrift();
    QHash<QString, QString> noten; // the few distinct points: each looked up in the grade list once
    const std::function<QString(const QString&)> zuPunkte = [&](const QString& punkte) {
        auto it = noten.constFind(punkte);
        if (it == noten.cend())
            it = noten.insert(punkte, env_.noteZuPunkte ? env_.noteZuPunkte(punkte) : QString());
        return *it;
    };
    QList<LGZeile> alle;
    alle.reserve(lst.size());
    // Row i's "#" is the key of row i + 1; a course's number repeats in all its rows.
    QString nummer = QString::number(0);
    int kursId = 0;
    QString kursNummer = QString::number(kursId);
    for (int i = 0; i < lst.size(); ++i) {
        const tLeistung& l = lst[i];
        const QString schluessel = nummer;
        nummer = QString::number(i + 1);
        if (l.Kurs_ID != kursId) {
            kursId = l.Kurs_ID;
            kursNummer = QString::number(kursId);
        }
        set(i, ldNr, nummer);
        set(i, sp.Klasse, l.Klasse);
        set(i, sp.VNName, l.NachVorName);
        set(i, sp.Fach, l.FachBez);
        set(i, sp.Sort, l.Sortierung);
        set(i, sp.Kurs, l.KurzBez);
        set(i, sp.Art, l.Kursartkrz);
        set(i, sp.Noten, l.NotenKrz);
        set(i, sp.Punkte, l.Punkte);
        set(i, sp.FS, l.FehlStd);
        set(i, sp.uFS, l.uFehlStd);
        set(i, sp.M, l.Warnung);
        set(i, sp.Zuw, l.Zuweisung);
        set(i, sp.FB, l.Lernentw);
        set(i, sp.ID, schluessel);
        set(i, sp.JG, l.ASDJahrgang);
        set(i, sp.AOSF, l.AOSF ? QStringLiteral("x") : QString());
        set(i, sp.ZdL, l.ZDL ? QStringLiteral("x") : QString());
        set(i, sp.Fix, env_.fixMarke ? env_.fixMarke(l) : QString());
        bool jgOk = false;
        const int jg = l.ASDJahrgang.toInt(&jgOk);
        set(i, sp.KF,
            env_.hasFachKompetenzen && env_.hasFachKompetenzen(jgOk ? jg : 0, l.FachBez) ? QStringLiteral("J")
                                                                                          : QString());
        set(i, sp.Komp, l.Lernentw);
        set(i, sp.KursID, kursNummer);
        if (tl)
            FillTLZellen(i, l, teilLeistungen, tlArten);
        applyLooksStill(i, looksCols, bold, &zuPunkte);
        alle << lgZeile(sp, m->row(i));
    }
    if (m->rowCount() > 0)
        emit m->dataChanged(m->index(0, 0), m->index(m->rowCount() - 1, m->columnCount() - 1));
    if (sp.Fix >= 0 && WLQDat.FixierteNichtAnzeigen)
        for (int r = g->rowCount() - 1; r >= 0; --r)
            if (g->cell(r, sp.Fix) == QLatin1String("x")) {
                g->removeRow(r);
                alle.removeAt(r);
            }

    // Column visibility by the settings (the creation index is the real index here).
    for (int c = 0; c < kLDFesteSpalten; ++c)
        g->setColumnHidden(c, !LDSpalteSichtbar(c, WLQDat));
    ZeigeKompetenzen(WLQDat.KompSpalteAnzeigen);
    for (int c = kLDFesteSpalten; c < titel_.size(); ++c) {
        const bool bem = c <= 255 && sp.TLBs.test(std::size_t(c));
        const bool zeigen = WLQDat.TLSpaltenAnzeigen && (!bem || WLQDat.TLBemSpaltenAnzeigen);
        g->setColumnHidden(c, !zeigen);
    }
    // The key and the two internal columns are never shown (hidden before the fit: not measured).
    for (int c : {sp.ID, sp.JG, sp.KursID})
        if (c >= 0)
            g->setColumnHidden(c, true);

    // The teacher's sort when the same file is read again, else the saved sort, else
    // "Sort." then "Name".
    QList<SortKey> keys = ansichtSortierung();
    if (const auto saved = ParseSortSettings(sortInit_); keys.isEmpty() && saved)
        for (const SortKey& k : *saved)
            if (k.column < g->columnCount())
                keys << k;
    if (keys.isEmpty()) {
        sortInit_.clear();
        keys = {SortKey{sp.Sort, Qt::AscendingOrder}, SortKey{sp.VNName, Qt::AscendingOrder}};
    }
    g->sortBy(keys);

    VerarbeitungAktiv = busy;
    // The groups and the distribution read the same rows: read once, above.
    FillLerngruppen(&alle);
    gelesen_ = true;
    UpdateNotenverteilung(true, &alle);
    SetSichtbareLDSpalten();
    HideLeereTLSpalten(); // applies the teacher's column choice, when that rule is on
    klickBehandlung();
    stelleAnsichtWiederHer();
}

void LeistungsdatenWidget::ClearLDGrid()
{
    merkeAnsicht();
    filterZuruecksetzen();
    asgLeistungsdaten->setRowCount(0);
    nse_.clear();
    gelesen_ = false;
    FillLerngruppen();
    UpdateNotenverteilung();
}

QString LeistungsdatenWidget::GetZeilenText(int zeile, bool mitFach, bool mitKurs) const
{
    const tSpalten& sp = WLQDat.Spalten;
    return wlq::GetZeilenText(zelle(zeile, sp.Klasse), zelle(zeile, sp.VNName), zelle(zeile, sp.Fach),
                              zelle(zeile, sp.Kurs), mitFach, mitKurs);
}

bool LeistungsdatenWidget::GetTeilLeistung(int spalte, int zeile, tTeilLeistung& out) const
{
    out = tTeilLeistung();
    tLeistung l;
    if (spalte < 0 || spalte >= titel_.size() || !GetLeistung(zeile, l))
        return false;
    const int art = GetTLArtID(titel_[spalte]);
    if (art < 0)
        return false;
    for (const tTeilLeistung& tl : WLQDat.lstTeilLeistungen)
        if (tl.Leistung_ID == l.Leistung_ID && tl.Art_ID == art) {
            out = tl;
            return true;
        }
    return false;
}

void LeistungsdatenWidget::setDatenzugriff(LDDatensatzZugriff* zugriff)
{
    zugriff_ = zugriff;
    const auto kontext = [this, zugriff](int zeile) {
        LDSchreibKontext k;
        k.zugriff = zugriff;
        k.zeilenText = GetZeilenText(zeile, true, true);
        k.punkteZuNote = env_.punkteZuNote;
        k.noteZuPunkte = env_.noteZuPunkte;
        return k;
    };
    env_.speichereLD = [this, kontext](const QString& feld, const QString& wert, int zeile, QString& gegen) {
        tLeistung l;
        if (!GetLeistung(zeile, l))
            return false;
        return SaveLeistungsdatenFeld(kontext(zeile), feld, wert, l.Leistung_ID, &gegen);
    };
    env_.speichereTL = [this, kontext](const QString& feld, const QString& wert, int zeile, int spalte) {
        tTeilLeistung tl;
        if (!GetTeilLeistung(spalte, zeile, tl))
            return false;
        return SaveTeilLeistungFeld(kontext(zeile), feld, wert, tl.ID, WLQDat.Lehrer.ID);
    };
}

// ---- Looks -----------------------------------------------------------------------------

void LeistungsdatenWidget::applyLooks(int zeile)
{
    applyLooksStill(zeile, looksSpalten(), fettSchrift());
    GridModel* m = asgLeistungsdaten->model();
    if (zeile >= 0 && zeile < m->rowCount())
        emit m->dataChanged(m->index(zeile, 0), m->index(zeile, m->columnCount() - 1));
}

QList<int> LeistungsdatenWidget::looksSpalten() const
{
    // Grade, points, warning and the part-grade columns carry colours and bold type.
    const tSpalten& sp = WLQDat.Spalten;
    QList<int> cols;
    for (int c : {sp.Noten, sp.Punkte, sp.M})
        if (c >= 0)
            cols << c;
    for (int c = kLDFesteSpalten; c < titel_.size(); ++c)
        cols << c;
    return cols;
}

QFont LeistungsdatenWidget::fettSchrift() const
{
    QFont bold = asgLeistungsdaten->view()->font();
    bold.setBold(true);
    return bold;
}

void LeistungsdatenWidget::applyLooksStill(int zeile, const QList<int>& cols, const QFont& bold,
                                           const std::function<QString(const QString&)>* zuPunkte)
{
    GridModel* m = asgLeistungsdaten->model();
    if (zeile < 0 || zeile >= m->rowCount())
        return;
    const tSpalten& sp = WLQDat.Spalten;
    for (int c : cols) {
        if (c >= m->columnCount())
            continue;
        GridModel::Cell& cell = m->cell(zeile, c);
        const LDZellAussehen a = GetLDZellAussehen(sp, c, cell.text, WLQDat.NotenHGFarbe, WLQDat.TLSperrFarbe,
                                                   zuPunkte ? *zuPunkte : env_.noteZuPunkte);
        cell.background = a.hintergrund ? winColor(*a.hintergrund) : QColor();
        cell.foreground = a.schrift ? winColor(*a.schrift) : QColor();
        cell.font = a.fett ? std::optional<QFont>(bold) : std::nullopt;
    }
}

// ---- Editing ---------------------------------------------------------------------------

bool LeistungsdatenWidget::CanEditCell(int zeile, int spalte) const
{
    const tSpalten& sp = WLQDat.Spalten;
    LDEditFakten f;
    f.ldGelesen = gelesen_;
    f.noEdit = WLQDat.LAPara.NoEdit;
    f.wlqModus = WLQDat.WLQModus;
    f.zelle = zelle(zeile, spalte);
    f.fixZelle = zelle(zeile, sp.Fix);
    const QString jg = zelle(zeile, sp.JG);
    f.fehlstundenFachbezogen = env_.fehlstundenFachbezogen && env_.fehlstundenFachbezogen(jg);
    const LDSpaltenArt art = GetLDSpaltenArt(sp, spalte);
    f.qPhase = art == LDSpaltenArt::Punkte && isQPhaseZeile(zeile);
    return wlq::CanEditCell(sp, spalte, f);
}

bool LeistungsdatenWidget::validator(int zeile, int spalte, QString& value)
{
    letztePruefung_ = {};
    if (!gelesen_)
        return true;
    const bool warAktiv = pruefungAktiv_;
    pruefungAktiv_ = true;
    const bool ok = pruefe(zeile, spalte, value);
    pruefungAktiv_ = warAktiv;
    return ok;
}

bool LeistungsdatenWidget::pruefe(int zeile, int spalte, QString& value)
{
    const tSpalten& sp = WLQDat.Spalten;
    LDValidierung v;
    v.col = spalte;
    v.alt = zelle(zeile, spalte);
    v.wert = value;
    if (nse_.aktiv && nse_.zeile == zeile)
        v.schnellV1 = nse_.v1;
    v.noten = notenKontext(zeile);
    v.punkteModus = tlPunkteEingabe(zeile);
    v.fsZelle = zelle(zeile, sp.FS);
    v.ufsZelle = zelle(zeile, sp.uFS);
    v.punkteZuNote = env_.punkteZuNote;
    v.noteZuPunkte = env_.noteZuPunkte;
    v.auswahl = env_.auswahl;
    v.beep = env_.beep;
    QString gegenwert;
    bool gegen = false;
    v.speichereLD = [&](const QString& feld, const QString& wert) {
        gegen = env_.speichereLD && env_.speichereLD(feld, wert, zeile, gegenwert);
        return gegen;
    };
    v.speichereTL = [&](const QString& feld, const QString& wert) {
        return env_.speichereTL && env_.speichereTL(feld, wert, zeile, spalte);
    };
    auswahlZelle_ = {zeile, spalte};
    const LDValidierungsErgebnis e = ValidiereLDZelle(sp, v);
    letzteGueltig_ = e.valid;
    letztePruefung_ = {!e.valid, e.ballon ? e.ballonTitel : QString(), e.ballon ? e.ballonText : QString()};
    letzteVerteilung_ = e.verteilungNeu;
    if (e.schnellVerbraucht)
        nse_.clear();
    if (!e.geprueft) {
        value = e.wert;
        return true;
    }
    if (e.ballonEntfernen)
        asgLeistungsdaten->hideBalloon();
    if (e.ballon)
        asgLeistungsdaten->showBalloon(zeile, spalte, Grid::BalloonIcon::Error, e.ballonTitel, e.ballonText);
    // A write the file refused keeps what was typed in the open editor (the cell keeps the
    // stored value): the teacher may shorten it, try again or leave with Esc.
    if (e.schreibenAbgelehnt)
        return false;
    if (gegen) {
        const LDSpaltenArt art = GetLDSpaltenArt(sp, spalte);
        if (art == LDSpaltenArt::Note)
            zeigeGegenwert(zeile, QStringLiteral("NotenKrz"), gegenwert);
        else if (art == LDSpaltenArt::Punkte)
            zeigeGegenwert(zeile, QStringLiteral("Punkte"), gegenwert);
    }
    value = e.wert;
    // The cell takes the value after this returns: refresh looks and counts afterwards.
    const bool verteilung = e.verteilungNeu;
    QTimer::singleShot(0, this, [this, zeile, spalte, verteilung] { nachAenderung(zeile, spalte, verteilung); });
    return true;
}

bool LeistungsdatenWidget::ValidateCell(int zeile, int spalte, QString& value)
{
    letzteGueltig_ = true;
    letzteVerteilung_ = false;
    if (validator(zeile, spalte, value))
        asgLeistungsdaten->setCell(zeile, spalte, value);
    nachAenderung(zeile, spalte, letzteVerteilung_);
    return letzteGueltig_;
}

void LeistungsdatenWidget::EditChange(int zeile, int spalte, const QString& text)
{
    if (!gelesen_ || !WLQDat.NotenSchnellEingeben)
        return;
    nse_.clear();
    const LDSpaltenArt art = GetLDSpaltenArt(WLQDat.Spalten, spalte);
    const bool punkteEingabe = tlPunkteEingabe(zeile);
    if (!(art == LDSpaltenArt::Note || (art == LDSpaltenArt::TLNote && !punkteEingabe)))
        return;
    const auto p = ParseSchnellEingabe(text);
    if (!p)
        return;
    nse_.aktiv = true;
    nse_.v1 = p->v1;
    nse_.v2 = p->v2;
    nse_.zeile = zeile;
    // Move after the editor's signal has returned: the move closes (and deletes) the editor.
    QTimer::singleShot(0, this, [this, zeile, spalte] { moveQuickEntry(zeile, spalte); });
}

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

void LeistungsdatenWidget::nachAenderung(int zeile, int spalte, bool verteilung)
{
    if (zeile >= asgLeistungsdaten->rowCount())
        return;
    applyLooks(zeile);
    // Widen the edited column (and the counterpart) when the new text needs more room.
    const QFontMetrics fm(asgLeistungsdaten->view()->font());
    for (int c : {spalte, WLQDat.Spalten.Noten, WLQDat.Spalten.Punkte}) {
        if (c < 0)
            continue;
        // What the cell shows: a remark's first line, a part grade as points.
        const LDSpaltenArt art = GetLDSpaltenArt(WLQDat.Spalten, c);
        const QString text = LDAnzeigeText(WLQDat.Spalten, c, asgLeistungsdaten->cell(zeile, c),
                                           art == LDSpaltenArt::TLNote && tlPunkteEingabe(zeile), env_.punkteZuNote);
        const int need = fm.horizontalAdvance(text) + 12;
        if (need > asgLeistungsdaten->columnWidth(c))
            asgLeistungsdaten->setColumnWidth(c, need);
    }
    if (verteilung)
        NoteGeaendert(zeile, false);
}

// ---- Key operations --------------------------------------------------------------------

bool LeistungsdatenWidget::schreibeLD(int zeile, const QString& feld, const QString& wert)
{
    QString gegen;
    if (!gelesen_ || !env_.speichereLD || !env_.speichereLD(feld, wert, zeile, gegen))
        return false;
    zeigeGegenwert(zeile, feld, gegen);
    return true;
}

void LeistungsdatenWidget::zeigeGegenwert(int zeile, const QString& feld, const QString& gegen)
{
    // Grade and points are kept consistent: a written grade shows its points and vice versa.
    const tSpalten& sp = WLQDat.Spalten;
    if (feld.compare(QLatin1String("NotenKrz"), Qt::CaseInsensitive) == 0 && sp.Punkte >= 0)
        asgLeistungsdaten->setCell(zeile, sp.Punkte, gegen);
    else if (feld.compare(QLatin1String("Punkte"), Qt::CaseInsensitive) == 0 && sp.Noten >= 0)
        asgLeistungsdaten->setCell(zeile, sp.Noten, gegen);
}

void LeistungsdatenWidget::zeigeWert(int zeile, int spalte, const QString& text)
{
    if (zeile < 0 || zeile >= asgLeistungsdaten->rowCount() || spalte < 0)
        return;
    asgLeistungsdaten->setCell(zeile, spalte, text);
    const LDSpaltenArt art = GetLDSpaltenArt(WLQDat.Spalten, spalte);
    nachAenderung(zeile, spalte, art == LDSpaltenArt::Note || art == LDSpaltenArt::Punkte);
}

bool LeistungsdatenWidget::loescheLDWert(int zeile, int spalte, const QString& bleibt, const QString& frage,
                                         const QString& feld, const QString& wert)
{
    if (spalte < 0 || TrimText(zelle(zeile, spalte)) == bleibt)
        return false;
    if (!frage.isEmpty() && !ConfirmLoeschen(frage))
        return false;
    if (!schreibeLD(zeile, feld, wert))
        return false;
    zeigeWert(zeile, spalte, wert);
    return true;
}

void LeistungsdatenWidget::InstallGridKeyOps(GridKeyOps& o)
{
    keyOps_ = &o;
    keyOpsEigner = this;
    o.selectNote = [this](int zeile, const QString& text) {
        auswahlZelle_ = {zeile, asgLeistungsdaten->currentRealColumn()};
        const auto liste = NotenAuswahl(notenKontext(zeile));
        return liste && env_.auswahl ? env_.auswahl(*liste, text) : QString();
    };
    o.selectPunkte = [this](int zeile, const QString& text) {
        auswahlZelle_ = {zeile, asgLeistungsdaten->currentRealColumn()};
        const auto liste = PunkteAuswahl(notenKontext(zeile));
        return liste && env_.auswahl ? env_.auswahl(*liste, text) : QString();
    };
    o.saveLeistungsdatenFeld = [this](const QString& feld, const QString& wert, int zeile) {
        return schreibeLD(zeile, feld, wert);
    };
    o.saveTeilLeistungFeld = [this](const QString& feld, const QString& wert, int zeile, int spalte) {
        return gelesen_ && env_.speichereTL && env_.speichereTL(feld, wert, zeile, spalte);
    };
    o.isQPhaseZeile = [this](int zeile) { return isQPhaseZeile(zeile); };
    o.setCell = [this](int zeile, int spalte, const QString& text) { zeigeWert(zeile, spalte, text); };
    o.removeBalloon = [this](int, int) { asgLeistungsdaten->hideBalloon(); };

    const auto q = [](const char* s) { return QString::fromUtf8(s); };
    // Del in "Pkte." deletes the grade as well: the points follow it as its counterpart.
    o.deleteNote = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.Noten, QString(), q("Eingabe löschen?"), q("NotenKrz"), QString());
    };
    // A deleted assignment is stored as "-", not empty, like a deleted warning (typing never
    // produces it); a cell showing "-" has nothing left to delete.
    o.deleteZuweisung = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.Zuw, q("-"), q("Zuweisung löschen?"), q("Zuweisung"), q("-"));
    };
    // All absences go, and the unexcused ones with them. The unexcused hours go first: when
    // the second write fails, the file never holds more unexcused hours than hours.
    o.deleteFehlstunden = [this, q](int zeile) {
        const tSpalten& sp = WLQDat.Spalten;
        if (sp.FS < 0 || TrimText(zelle(zeile, sp.FS)) == q("0") || !ConfirmLoeschen(q("Fehlstunden löschen?")))
            return;
        if (!schreibeLD(zeile, q("uFehlstd"), q("0")))
            return;
        zeigeWert(zeile, sp.uFS, q("0"));
        if (schreibeLD(zeile, q("Fehlstd"), q("0")))
            zeigeWert(zeile, sp.FS, q("0"));
    };
    o.deleteuFehlstunden = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.uFS, q("0"), q("Fehlstunden (unentschuldigt) löschen?"), q("uFehlstd"),
                      q("0"));
    };
    o.setMahnung = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.M, q("+"), QString(), q("Warnung"), q("+"));
    };
    o.deleteMahnung = [this, q](int zeile) {
        loescheLDWert(zeile, WLQDat.Spalten.M, q("-"), q("Warnung löschen?"), q("Warnung"), q("-"));
    };
    // Remarks and competences: the editors only where their windows are there.
    o.editFachBemerkung = [this](int zeile) {
        if (!env_.editKaltorMemo)
            return false;
        EditFachBemerkung(zeile);
        return true;
    };
    o.editTLBemerkung = [this](int zeile, int spalte) {
        if (!env_.editKaltorMemo)
            return false;
        EditTLBemerkung(spalte, zeile);
        return true;
    };
    o.editFachKompetenzen = [this](int zeile) {
        if (!env_.showKompetenzen)
            return false;
        EditFachKompetenzen(zeile);
        return true;
    };
    o.deleteFachBemerkung = [this](int zeile) { DeleteFachBemerkung(zeile); };
    o.deleteFachKompetenzen = [this](int zeile) { DeleteFachKompetenzen(zeile); };
    o.deleteTLBemerkung = [this](int zeile, int spalte) { DeleteTLBemerkung(spalte, zeile); };
    // An empty part grade has nothing to delete: no question, no write.
    o.deleteTLNote = [this, q](int zeile, int spalte) {
        if (TrimText(zelle(zeile, spalte)).isEmpty() || !ConfirmLoeschen(q("Teilleistung: Note löschen?")))
            return;
        if (gelesen_ && env_.speichereTL && env_.speichereTL(q("NotenKrz"), QString(), zeile, spalte))
            zeigeWert(zeile, spalte, QString());
    };
}

// ---- Learning groups and distribution --------------------------------------------------

QList<LGZeile> LeistungsdatenWidget::lgZeilen(bool nurGezeigte, QList<int>* zeilen) const
{
    const tSpalten& sp = WLQDat.Spalten;
    QList<LGZeile> out;
    const Grid* g = asgLeistungsdaten;
    const int n = nurGezeigte ? g->shownRowCount() : g->rowCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const int r = nurGezeigte ? g->realRow(i) : i;
        out << lgZeile(sp, g->model()->row(r));
        if (zeilen)
            *zeilen << r;
    }
    return out;
}

void LeistungsdatenWidget::InitLGGrid()
{
    Grid* g = asgLerngruppen;
    g->clear(0, int(kLGTitel.size()));
    g->setTitles(kLGTitel);
    for (int c = 0; c < kLGTitel.size(); ++c) {
        g->setColumnHidden(c, false);
        const bool rechts = c == lgNr || c >= lgKursNr;
        g->setColumnAlignment(c, (rechts ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        g->setSortStyle(c, c == lgNr || c > lgKurs ? SortStyle::Number : SortStyle::Text);
    }
    g->setColumnHidden(lgKursNr, true);
    g->setFixedColumns(1);
    FitSpalten(g, {});
}

void LeistungsdatenWidget::FillLerngruppen(const QList<LGZeile>* alle)
{
    // The grade grid is only read here; reactions to its signals wait (busy flag).
    const bool busy = VerarbeitungAktiv;
    VerarbeitungAktiv = true;
    WLQDat.slLerngruppen = gelesen_ || asgLeistungsdaten->rowCount() > 0
                               ? BuildLerngruppen(alle ? *alle : lgZeilen(false))
                               : QStringList();
    InitLGGrid();
    Grid* g = asgLerngruppen;
    g->setRowCount(int(WLQDat.slLerngruppen.size()));
    for (int i = 0; i < WLQDat.slLerngruppen.size(); ++i) {
        const LGFelder f = LerngruppenFelder(WLQDat.slLerngruppen[i]);
        g->setRowTexts(i, {QString::number(i + 1), f.klassen, f.fach, f.art, f.kurs, f.nr, f.sort});
    }
    FitSpalten(g, {});
    if (agb_LDFilterDo)
        agb_LDFilterDo->setEnabled(!WLQDat.slLerngruppen.isEmpty());
    VerarbeitungAktiv = busy;
}

void LeistungsdatenWidget::UpdateNotenverteilung(bool autoSize, const QList<LGZeile>* alle)
{
    QList<int> zeilen;
    if (alle) {
        const Grid* g = asgLeistungsdaten;
        zeilen.reserve(g->shownRowCount());
        for (int i = 0; i < g->shownRowCount(); ++i)
            zeilen << g->realRow(i);
        zaehlung_.zaehleZeilen(WLQDat.slLerngruppen, *alle, zeilen);
    } else {
        const QList<LGZeile> gezeigt = lgZeilen(true, &zeilen);
        zaehlung_.zaehle(WLQDat.slLerngruppen, gezeigt, zeilen);
    }
    gezaehltBei_ = {asgLeistungsdaten->rowCount(), asgLeistungsdaten->shownRowCount()};
    zeigeVerteilung(-1, autoSize);
}

void LeistungsdatenWidget::NoteGeaendert(int zeile, bool autoSize)
{
    const Grid* g = asgLeistungsdaten;
    if (gezaehltBei_ != std::pair{g->rowCount(), g->shownRowCount()} || WLQDat.Spalten.Noten < 0) {
        UpdateNotenverteilung(autoSize);
        return;
    }
    const int gruppe = zaehlung_.aendere(zeile, TrimText(zelle(zeile, WLQDat.Spalten.Noten)));
    if (gruppe >= 0)
        zeigeVerteilung(gruppe, autoSize);
    else if (autoSize)
        FitLDSpalten();
}

void LeistungsdatenWidget::zeigeVerteilung(int nurGruppe, bool autoSize)
{
    const NotenverteilungErgebnis& r = zaehlung_.ergebnis();
    WLQDat.NotenVerteilung = r.gesamt;
    ShowNotenverteilung();

    // The learning-group grid, row by row through its "#" cell (the user may sort it).
    Grid* g = asgLerngruppen;
    const auto leer0 = [](int n) { return n == 0 ? QString() : QString::number(n); };
    int einzeln = -1; // the one row refreshed after a grade write
    for (int row = 0; row < g->rowCount(); ++row) {
        const int i = g->cell(row, lgNr).toInt() - 1;
        if (i < 0 || i >= r.gruppen.size() || (nurGruppe >= 0 && i != nurGruppe))
            continue;
        if (nurGruppe >= 0)
            einzeln = row;
        const tNotenverteilung& v = r.gruppen[i];
        for (int n = 1; n <= 6; ++n)
            g->setCell(row, lg1 - (n - 1), leer0(v.Verteilung[n]));
        g->setCell(row, lgDS, v.Schnitt == 0 ? QString() : SchnittText(v.Schnitt));
        g->setCell(row, lgAnz, leer0(v.NAnzahl));
        g->setCell(row, lgSum, leer0(v.GAnzahl));
        const bool fertig = v.GAnzahl > 0 && v.NAnzahl == v.GAnzahl;
        g->setCellColors(row, lgNr, fertig ? winColor(0x008000) : QColor(), fertig ? QColor(Qt::white) : QColor());
    }
    if (autoSize)
        FitLDSpalten();
    if (einzeln >= 0)
        WeiteSpalten(g, einzeln);
    else
        FitSpalten(g, {});
    emit verteilungChanged();
}

namespace {

// The largest count the chart shows, kept on the chart for the count axis.
const char* const kGroessteAnzahl = "wlqGroessteAnzahl";

// The count axis for the largest count and the chart's height: whole numbers, as many
// labelled ticks as the height holds.
void setzeZaehlAchse(QChart* chart, QChartView* view, QValueAxis* achse)
{
    if (!achse)
        return;
    // The plot area's height once the chart is laid out, before that the view's less the
    // room of title and grade names.
    const qreal hoehe = chart->plotArea().height() > 0 ? chart->plotArea().height() : std::max(0, view->height() - 80);
    const VerteilungsAchse a = VerteilungsAchseFuer(chart->property(kGroessteAnzahl).toInt(),
                                                    StricheFuerHoehe(hoehe, QFontMetrics(achse->labelsFont()).height()));
    if (achse->tickCount() != a.ticks)
        achse->setTickCount(a.ticks);
    if (achse->min() != 0 || achse->max() != a.max)
        achse->setRange(0, a.max);
}

// The chart's own title font, kept on the chart before the title is first made smaller.
const char* const kTitelSchrift = "wlqTitelSchrift";

// The title's font scaled by `anteil` (the theme may give it in points or in pixels).
QFont skalierteSchrift(const QFont& basis, double anteil)
{
    QFont f = basis;
    if (basis.pointSizeF() > 0)
        f.setPointSizeF(basis.pointSizeF() * anteil);
    else if (basis.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(basis.pixelSize() * anteil))));
    return f;
}

// The title whole in one line: the chart's font while it fits the chart's width, else a
// smaller one down to four fifths of it; below that the view keeps the width the title
// needs at that size (the panel gives way instead of the title).
void passeTitelAn(QChart* chart, QChartView* view)
{
    if (!chart->property(kTitelSchrift).isValid())
        chart->setProperty(kTitelSchrift, chart->titleFont());
    const QFont basis = chart->property(kTitelSchrift).value<QFont>();
    // What the chart takes off its width before the title: its layout's margins and its own.
    qreal l = 0, t = 0, r = 0, b = 0;
    if (chart->layout())
        chart->layout()->getContentsMargins(&l, &t, &r, &b);
    const qreal rand = l + r + chart->margins().left() + chart->margins().right();
    // The title's text with the margin its text item keeps on each side, and a pixel of room.
    const auto noetig = [&](const QFont& f) {
        return QFontMetricsF(f).horizontalAdvance(chart->title()) + 2 * 2 + 2;
    };
    constexpr int kKleinsterAnteil = 80; // percent of the chart's font
    constexpr double kKleinster = kKleinsterAnteil / 100.0;
    const qreal platz = chart->size().width() - rand;
    QFont schrift = skalierteSchrift(basis, kKleinster);
    for (int prozent = 100; prozent > kKleinsterAnteil; prozent -= 5)
        if (noetig(skalierteSchrift(basis, prozent / 100.0)) <= platz) {
            schrift = skalierteSchrift(basis, prozent / 100.0);
            break;
        }
    if (chart->titleFont() != schrift)
        chart->setTitleFont(schrift);
    const int mindestens = int(std::ceil(noetig(skalierteSchrift(basis, kKleinster)) + rand)) + 2 * view->frameWidth();
    if (view->minimumWidth() != mindestens)
        view->setMinimumWidth(mindestens);
}

} // namespace

void LeistungsdatenWidget::ShowNotenverteilung()
{
    const tNotenverteilung& v = WLQDat.NotenVerteilung;
    const int art = WLQDat.NotenDiagrammArt;
    // The pie belongs to the chart only while it is shown: each slice's new value lays out
    // every slice and its label again, which a hidden pie in the chart would pay at every
    // opening. Out of the chart its slices still take the values at once.
    const bool torteZeigen = art == 1 || (art != 0 && Series1->isVisible());
    if (!torteZeigen && Series1->chart())
        chart_->removeSeries(Series1);
    const QString titel = NotenverteilungTitel(v);
    if (chart_->title() != titel)
        chart_->setTitle(titel);
    // One bar set per grade with its value only in its own category: each bar its colour.
    // Built once; a new distribution changes the values in place (a grade write comes here,
    // and new sets would rebuild the legend and every bar item).
    bool gebaut = Series2->count() == 6 && Series1->count() == 6;
    for (int n = 6; n >= 1 && gebaut; --n)
        gebaut = Series2->barSets().at(6 - n)->label() == GetNotenTextKurz(n)
            && Series1->slices().at(6 - n)->label() == GetNotenTextKurz(n);
    if (!gebaut) {
        Series1->clear();
        Series2->clear();
        QList<QBarSet*> sets;
        QList<QPieSlice*> slices;
        for (int n = 6; n >= 1; --n) {
            auto* set = new QBarSet(GetNotenTextKurz(n));
            for (int k = 6; k >= 1; --k)
                *set << (k == n ? v.Verteilung[n] : 0);
            set->setColor(GetNotenFarbe(n));
            sets << set;
            auto* slice = new QPieSlice(GetNotenTextKurz(n), v.Verteilung[n]);
            slice->setColor(GetNotenFarbe(n));
            slices << slice;
        }
        Series2->append(sets);
        Series1->append(slices);
    }
    int max = 0;
    for (int n = 6; n >= 1; --n) {
        const int wert = v.Verteilung[n];
        max = std::max(max, wert);
        QBarSet* set = Series2->barSets().at(6 - n);
        if (set->at(6 - n) != wert)
            set->replace(6 - n, wert);
        if (set->color() != GetNotenFarbe(n))
            set->setColor(GetNotenFarbe(n));
        QPieSlice* slice = Series1->slices().at(6 - n);
        if (slice->value() != wert)
            slice->setValue(wert);
        if (slice->color() != GetNotenFarbe(n))
            slice->setColor(GetNotenFarbe(n));
        slice->setLabelVisible(wert > 0);
    }
    if (!achseX_) {
        achseX_ = new QBarCategoryAxis(chart_);
        QStringList kategorien;
        for (int n = 6; n >= 1; --n)
            kategorien << GetNotenTextKurz(n);
        achseX_->append(kategorien);
        // Small labels, so "sehr gut" fits under a bar in a narrow panel.
        QFont klein = achseX_->labelsFont();
        klein.setPointSizeF(std::max(6.0, klein.pointSizeF() - 2));
        achseX_->setLabelsFont(klein);
        achseX_->setTruncateLabels(false);
        achseY_ = new QValueAxis(chart_);
        achseY_->setLabelFormat(QStringLiteral("%d"));
        // Counts are short; their ticks are thinned to the height instead (below).
        achseY_->setTruncateLabels(false);
        chart_->addAxis(achseX_, Qt::AlignBottom);
        chart_->addAxis(achseY_, Qt::AlignLeft);
        Series2->attachAxis(achseX_);
        Series2->attachAxis(achseY_);
    }
    // Whole numbers only, set once (Qt lays the chart out again on every range change and
    // leaves an unchanged range alone).
    chart_->setProperty(kGroessteAnzahl, max);
    passeAchseAn();
    QBarCategoryAxis* x = achseX_;
    QValueAxis* y = achseY_;
    if (art == 0 || art == 1) {
        Series2->setVisible(art == 0);
        Series1->setVisible(art == 1);
        x->setVisible(art == 0);
        y->setVisible(art == 0);
    }
    if (torteZeigen && !Series1->chart())
        chart_->addSeries(Series1);
}

void LeistungsdatenWidget::passeAchseAn()
{
    passeTitelAn(chart_, ChartLDVerteilung);
    setzeZaehlAchse(chart_, ChartLDVerteilung, achseY_);
    // The grade names stand upright while each fits under its bar; in a narrow panel they
    // stand on end (turned less, the outer ones would reach past the chart and be left out).
    if (!achseX_)
        return;
    const QFontMetrics fm(achseX_->labelsFont());
    int breit = 0;
    for (const QString& k : achseX_->categories())
        breit = std::max(breit, fm.horizontalAdvance(k));
    const qreal proKategorie = chart_->plotArea().width() / std::max<qsizetype>(1, achseX_->count());
    achseX_->setLabelsAngle(breit + 6 > proKategorie ? -90 : 0);
}

void LeistungsdatenWidget::SetFormDesign()
{
    // The design first: a new style sheet would put back fonts set before it.
    if (dmWLQ)
        dmWLQ->InitDesign(WLQDat.Design);
    // Every window takes the settings' font, colours and keys again (the main window with
    // its icons reloaded).
    RestyleWindows();
    gbLDVerteilung->setVisible(WLQDat.ZeigeNotenDiagramm);
    asgLeistungsdaten->setSearchFooterVisible(WLQDat.ZeigeSuchdialoge);
    asgLerngruppen->setSearchFooterVisible(WLQDat.ZeigeSuchdialoge);
    gbLerngruppen->setVisible(WLQDat.ZeigeLerngruppen);
    ZeigeKompetenzen(WLQDat.KompSpalteAnzeigen);
    ApplyZoom(zoom_); // the font size of the settings may have changed
}

void LeistungsdatenWidget::ApplyZoom(int position)
{
    zoom_ = position;
    for (Grid* g : {asgLeistungsdaten, asgLerngruppen, asgASVBem, asgFachKompetenzen})
        ApplyGridFontSize(g, position);
    FitLDSpalten();
    FitSpalten(asgLerngruppen, {});
    if (KompSpaltenBreite > 0)
        asgFachKompetenzen->setColumnWidth(2, KompSpaltenBreite);
}

void LeistungsdatenWidget::FitLDSpalten(int nurSpalte)
{
    const tSpalten& sp = WLQDat.Spalten;
    // Remarks show their first line, part grades of rows with points input their points;
    // every other column shows its text as it is.
    QList<bool> eigeneAnzeige(asgLeistungsdaten->columnCount());
    for (int c = 0; c < eigeneAnzeige.size(); ++c) {
        const LDSpaltenArt art = GetLDSpaltenArt(sp, c);
        eigeneAnzeige[c] = art == LDSpaltenArt::FB || art == LDSpaltenArt::Komp || art == LDSpaltenArt::TLBem
            || (art == LDSpaltenArt::TLNote && WLQDat.TLS2PunkteModus);
    }
    FitSpalten(
        asgLeistungsdaten,
        [&](int r, int c, const QString& text) {
            const LDSpaltenArt art = GetLDSpaltenArt(sp, c);
            const bool kuerzen = art == LDSpaltenArt::FB || art == LDSpaltenArt::Komp || art == LDSpaltenArt::TLBem;
            const bool punkte = art == LDSpaltenArt::TLNote && tlPunkteEingabe(r);
            return kuerzen || punkte ? LDAnzeigeText(sp, c, text, punkte, env_.punkteZuNote) : text;
        },
        eigeneAnzeige, nurSpalte);
}

void LeistungsdatenWidget::FitSpalten(Grid* g, const std::function<QString(int, int, const QString&)>& anzeige,
                                      const QList<bool>& anzeigeSpalten, int nurSpalte)
{
    // Each column as wide as the widest text it shows (display text, bold cells, caption)
    // plus the view's own text margins and 4 pixels, so nothing is cut off.
    QTableView* v = g->view();
    const GridModel* m = g->model();
    const QFontMetrics fm(v->font());
    QFont fett = v->font();
    fett.setBold(true);
    const QFontMetrics ffm(fett);
    const QFontMetrics hfm(v->horizontalHeader()->font());
    QStyle* st = v->style();
    const int rand = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1) + 4;
    const int kopfRand = 2 * st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, v->horizontalHeader())
        + st->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, v->horizontalHeader()) + 4;
    WidestText normal(fm), fettBreite(ffm);
    const int bis = nurSpalte >= 0 ? std::min(nurSpalte + 1, g->columnCount()) : g->columnCount();
    for (int c = std::max(nurSpalte, 0); c < bis; ++c) {
        if (nurSpalte < 0 && g->isColumnHidden(c)) {
            g->markUnfitted(c);
            if (g->isUnfitted(c))
                continue; // fitted when shown
        }
        const bool mitAnzeige = anzeige && anzeigeSpalten.value(c, true);
        for (int r = 0; r < m->rowCount(); ++r) {
            const GridModel::Cell& cell = m->cell(r, c);
            if (cell.text.isEmpty())
                continue;
            WidestText& breite = cell.font && cell.font->bold() ? fettBreite : normal;
            if (mitAnzeige)
                breite.add(anzeige(r, c, cell.text));
            else
                breite.add(cell.text); // no copy of the text
        }
        const int w = normal.take(hfm.horizontalAdvance(g->title(c)) + kopfRand - rand);
        g->setColumnWidth(c, fettBreite.take(w) + rand);
    }
    if (nurSpalte < 0)
        g->fitRowHeights();
}

void LeistungsdatenWidget::WeiteSpalten(Grid* g, int zeile)
{
    // One row changed (a grade write): a column only grows when the row's new text needs
    // more room, as FitSpalten would measure it. A full fit measures every cell and row
    // height, which a single write need not pay for; the heights stay (same fonts).
    QTableView* v = g->view();
    const GridModel* m = g->model();
    const int rand = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1) + 4;
    const QFontMetrics fm(v->font());
    QFont fett = v->font();
    fett.setBold(true);
    const QFontMetrics ffm(fett);
    for (int c = 0; c < g->columnCount(); ++c) {
        const GridModel::Cell& cell = m->cell(zeile, c);
        if (cell.text.isEmpty())
            continue;
        const int need = (cell.font && cell.font->bold() ? ffm : fm).horizontalAdvance(cell.text) + rand;
        if (need > g->columnWidth(c))
            g->setColumnWidth(c, need);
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
