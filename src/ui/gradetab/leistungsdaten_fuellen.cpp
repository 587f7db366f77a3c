// The grade tab's rows: reading them, filling the grade grid from the grade file, the rows
// the learning groups read, and the looks of the grade cells.
#include "ui/gradetab/leistungsdaten.h"

#include "core/data/datamodule.h"
#include "core/data/gradetables.h"
#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/gradetab/ldschreiben.h"
#include "ui/gradetab/ldspalten.h"
#include "ui/gradetab/lerngruppen.h"

#include <QHash>
#include <QTableView>

namespace wlq {

namespace {

qint64 tlSchluessel(int leistungId, int artId) { return (qint64(leistungId) << 32) | quint32(artId); }

// What the learning groups and the distribution read of one grade row.
LGZeile lgZeile(const tSpalten& sp, const QList<GridModel::Cell>& zeile)
{
    const auto t = [&](int c) { return c >= 0 && c < zeile.size() ? TrimText(zeile[c].text) : QString(); };
    return {t(sp.Klasse), t(sp.Fach), t(sp.Art), t(sp.Kurs), t(sp.KursID), t(sp.JG), t(sp.Sort), t(sp.Noten)};
}

} // namespace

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
        cell.background = a.hintergrund ? colorFromWin(*a.hintergrund) : QColor();
        cell.foreground = a.schrift ? colorFromWin(*a.schrift) : QColor();
        cell.font = a.fett ? std::optional<QFont>(bold) : std::nullopt;
    }
}

// ---- Rows the learning groups read -------------------------------------------------------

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

} // namespace wlq
