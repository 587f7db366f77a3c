/*
 * Decides grade-grid cell editing without widgets. CanEditCell maps a column's kind to the field
 * whose lock rule applies. ValidiereLDZelle checks a left cell by that kind, offers a pick list
 * when the value is refused, and writes through the caller's callbacks. Its result tells the
 * window what the cell then shows, whether a balloon appears or goes, and whether the distribution
 * is recomputed. ParseSchnellEingabe splits a two-grade quick entry, whose first half comes back
 * later as schnellV1, and the last two functions build action-log lines.
 */
#include "ui/gradetab/celledit.h"

#include "shared/textutils.h"
#include "ui/gradetab/ldspalten.h"

namespace wlq {

// ---- Edit permission ---------------------------------------------------------------------

bool CanEditCell(const tSpalten& sp, int col, const LDEditFakten& f)
{
    // Each editable column kind asks the lock rule of its own LDFeld; any other kind may never be
    // edited.
    switch (GetLDSpaltenArt(sp, col)) {
    case LDSpaltenArt::Note: return IsLDFeldEditierbar(LDFeld::Note, f);
    case LDSpaltenArt::Punkte: return IsLDFeldEditierbar(LDFeld::Punkte, f);
    case LDSpaltenArt::FS: return IsLDFeldEditierbar(LDFeld::FS, f);
    case LDSpaltenArt::uFS: return IsLDFeldEditierbar(LDFeld::uFS, f);
    case LDSpaltenArt::M: return IsLDFeldEditierbar(LDFeld::M, f);
    case LDSpaltenArt::Zuw: return IsLDFeldEditierbar(LDFeld::Zuw, f);
    case LDSpaltenArt::FB: return IsLDFeldEditierbar(LDFeld::FB, f);
    case LDSpaltenArt::Komp: return IsLDFeldEditierbar(LDFeld::Komp, f);
    case LDSpaltenArt::TLNote: return IsLDFeldEditierbar(LDFeld::TLNote, f);
    case LDSpaltenArt::TLBem: return IsLDFeldEditierbar(LDFeld::TLBem, f);
    default: return false;
    }
}

// ---- Grades and points -------------------------------------------------------------------

std::optional<AuswahlListe> NotenAuswahl(const NotenKontext& k)
{
    if (!k.schuelerGefunden)
        return std::nullopt;
    // The participation case is tested before the levels, so such a row gets the four fixed codes
    // even when sekI or oberstufe is also set; each line is code, kFeldTrenner, description.
    if (k.aggt) {
        const QString T = kFeldTrenner;
        return AuswahlListe{QStringLiteral("Note wählen"), QStringLiteral("Note;Beschreibung"),
                            {"E1" + T + "mit besonderem Erfolg teilgenommen", "E2" + T + "mit Erfolg teilgenommen",
                             "E3" + T + "teilgenommen", "NT" + T + "nicht teilgenommen"}};
    }
    // Both levels offer the same catalogue; only the upper stage adds a points column title.
    if (k.sekI)
        return AuswahlListe{QStringLiteral("Noten"), QStringLiteral("Krz.;Bezeichnung;Zeugnisbez."), k.katalog};
    if (k.oberstufe)
        return AuswahlListe{QStringLiteral("Noten"), QStringLiteral("Krz.;Bezeichnung;Zeugnisbez.;Pkte"),
                            k.katalog};
    return std::nullopt;
}

std::optional<AuswahlListe> PunkteAuswahl(const NotenKontext& k)
{
    // Unlike NotenAuswahl, the points list depends only on the pupil being found, not on the
    // level.
    if (!k.schuelerGefunden)
        return std::nullopt;
    return AuswahlListe{QStringLiteral("Punkte"), QStringLiteral("Pkte.;Bezeichnung;Zeugnisbez.;Krz."), k.punkte};
}

// ---- Other columns -----------------------------------------------------------------------

// ---- Quick entry -------------------------------------------------------------------------

std::optional<SchnellEingabe> ParseSchnellEingabe(const QString& value)
{
    // After trimming and upper-casing, " 23" gives "2" and "3", "4-2" gives "4-" and "2", "6+3" is
    // none because a suffixed grade must be 1..5, and four or more characters are never a quick
    // entry.
    const QString v = UpperCaseText(TrimText(value));
    auto in = [](QChar c, char lo, char hi) { return c >= QLatin1Char(lo) && c <= QLatin1Char(hi); };
    if (v.size() == 2 && in(v[0], '1', '6') && in(v[1], '1', '6'))
        return SchnellEingabe{v.left(1), v.mid(1, 1)};
    if (v.size() == 3 && in(v[0], '1', '5') && (v[1] == u'+' || v[1] == u'-'))
        return SchnellEingabe{v.left(2), v.mid(2, 1)};
    return std::nullopt;
}

// ---- Validation --------------------------------------------------------------------------

namespace {

int zahlOderNull(const QString& s)
{
    bool ok = false;
    // Blank or non-numeric text counts as 0, so an empty neighbouring absence cell reads as no
    // hours.
    const int n = TrimText(s).toInt(&ok);
    return ok ? n : 0;
}

// A refused value beeps and gets the pick list as second chance. False when nothing was chosen.
bool waehleStatt(QString& wert, const LDValidierung& v, const std::optional<AuswahlListe>& liste)
{
    if (v.beep)
        v.beep();
    // The list is asked for only when both a list and the auswahl callback exist; otherwise the
    // refused value stays refused after the beep.
    const QString gewaehlt = liste && v.auswahl ? v.auswahl(*liste, wert) : QString();
    if (gewaehlt.isEmpty())
        return false;
    wert = gewaehlt;
    return true;
}

bool pruefeNote(QString& wert, const LDValidierung& v)
{
    // The pick list appears only when the typed value fails the check, and the chosen line then
    // replaces wert as it stands.
    return IsNoteGueltig(wert, v.noten) || waehleStatt(wert, v, NotenAuswahl(v.noten));
}

bool pruefePunkte(QString& wert, const LDValidierung& v)
{
    return IsPunkteGueltig(wert, v.noten) || waehleStatt(wert, v, PunkteAuswahl(v.noten));
}

} // namespace

LDValidierungsErgebnis ValidiereLDZelle(const tSpalten& sp, const LDValidierung& v)
{
    LDValidierungsErgebnis e;
    // orig keeps the text as typed for the balloon title, while wert is trimmed and may be
    // replaced by a quick entry, a pick or a conversion.
    const QString orig = v.wert;
    QString wert = TrimText(v.wert);
    // A refusal shows a balloon and prevents the write, since every write below is guarded by
    // e.valid.
    const auto ablehnen = [&](const QString& titel, const QString& text) {
        e.valid = false;
        e.ballon = true;
        e.ballonTitel = titel;
        e.ballonText = text;
    };
    // A missing write callback counts as a failed write; a failed write is flagged
    // schreibenAbgelehnt and, like a success, removes any balloon instead of showing one.
    const auto speichern = [&](const std::function<bool(const QString&, const QString&)>& fn,
                               const QString& feld) {
        e.valid = fn ? fn(feld, wert) : false;
        e.schreibenAbgelehnt = !e.valid;
        e.ballonEntfernen = true;
    };
    const QString ungueltig = QStringLiteral("Ungültige Eingabe: ");

    const LDSpaltenArt art = GetLDSpaltenArt(sp, v.col);
    switch (art) {
    case LDSpaltenArt::Note:
        e.geprueft = true;
        // A pending quick entry replaces the typed text with its first half and counts as used
        // even when that half is then refused.
        if (v.schnellV1) {
            wert = *v.schnellV1;
            e.schnellVerbraucht = true;
        }
        if (!pruefeNote(wert, v))
            ablehnen(ungueltig + QuotedStr(orig), QStringLiteral("Note wurde nicht gespeichert"));
        if (e.valid)
            speichern(v.speichereLD, QStringLiteral("NotenKrz"));
        break;
    case LDSpaltenArt::Punkte:
        e.geprueft = true;
        if (!pruefePunkte(wert, v))
            ablehnen(ungueltig + QuotedStr(orig), QStringLiteral("Punkte wurden nicht gespeichert"));
        if (e.valid)
            speichern(v.speichereLD, QStringLiteral("Punkte"));
        break;
    case LDSpaltenArt::FS:
    case LDSpaltenArt::uFS: {
        e.geprueft = true;
        const bool fs = art == LDSpaltenArt::FS;
        QString gespeichert;
        if (!IsFehlstundenWert(wert, gespeichert)) {
            ablehnen(ungueltig + QuotedStr(orig), QStringLiteral("Fehlzeiten wurden nicht gespeichert"));
            break;
        }
        wert = gespeichert;
        // Each column reads its partner from the row: FS "5" with a uFS cell of "7" is refused,
        // and so is uFS "3" while the FS cell is empty, because empty counts as 0 and 3 > 0.
        const int gesamt = fs ? wert.toInt() : zahlOderNull(v.fsZelle);
        const int unentschuldigt = fs ? zahlOderNull(v.ufsZelle) : wert.toInt();
        if (unentschuldigt > gesamt)
            ablehnen(QStringLiteral("Ungültige Eingabe (FS < uFS): ") + QuotedStr(orig),
                     QStringLiteral("Fehlzeiten wurden nicht gespeichert"));
        if (e.valid)
            speichern(v.speichereLD, fs ? QStringLiteral("Fehlstd") : QStringLiteral("uFehlstd"));
        break;
    }
    case LDSpaltenArt::M:
        e.geprueft = true;
        if (!IsWarnungGueltig(wert))
            ablehnen(ungueltig + QuotedStr(orig), QStringLiteral("Erlaubte Eingaben: \"+\", \"-\""));
        if (e.valid)
            speichern(v.speichereLD, QStringLiteral("Warnung"));
        break;
    case LDSpaltenArt::Zuw:
        // The mapped value is what gets checked and quoted in the refusal, not the typed one.
        wert = MapZuweisung(wert);
        if (wert.isEmpty() && TrimText(v.alt).isEmpty()) {
            // Clearing an empty assignment is no change at all.
            e.wert = v.alt;
            // This return skips the common tail: geprueft stays false, nothing is written and no
            // distribution update is asked for.
            return e;
        }
        e.geprueft = true;
        if (!IsZuweisungGueltig(wert))
            ablehnen(ungueltig + QuotedStr(wert),
                     QStringLiteral("Erlaubte Eingaben: \"E\", \"G\", \"FFU\", \"FUF\""));
        if (e.valid)
            speichern(v.speichereLD, QStringLiteral("Zuweisung"));
        break;
    case LDSpaltenArt::TLNote:
        e.geprueft = true;
        if (v.schnellV1) {
            wert = *v.schnellV1;
            e.schnellVerbraucht = true;
        }
        // In points mode a non-empty part grade is first checked or picked as points, then turned
        // by noteZuPunkte into a grade code that must also pass the grade check; a missing
        // converter yields an empty code.
        if (!wert.isEmpty() && v.punkteModus) {
            if (pruefePunkte(wert, v))
                wert = v.noteZuPunkte ? v.noteZuPunkte(wert) : QString();
            else
                ablehnen(ungueltig + QuotedStr(orig), QStringLiteral("Punkte wurden nicht gespeichert"));
        }
        if (e.valid && !pruefeNote(wert, v))
            ablehnen(ungueltig + QuotedStr(orig), QStringLiteral("Note wurde nicht gespeichert"));
        if (e.valid)
            speichern(v.speichereTL, QStringLiteral("NotenKrz"));
        break;
    case LDSpaltenArt::TLBem:
        e.geprueft = true;
        // A part-grade remark gets no check, so it can only fail through the write itself.
        speichern(v.speichereTL, QStringLiteral("Bemerkung"));
        break;
    default:
        // Columns outside validation keep the untrimmed text and report geprueft false.
        e.wert = v.wert;
        return e;
    }
    // A refused or failed write leaves the stored value in the cell: nothing stays pending.
    e.wert = e.valid ? wert : v.alt;
    // Only a written grade or points value asks for a new distribution; part grades and the other
    // columns never do.
    e.verteilungNeu = e.valid && (art == LDSpaltenArt::Note || art == LDSpaltenArt::Punkte);
    return e;
}

// ---- Texts of the action log -------------------------------------------------------------

QString GetZeilenText(const QString& klasse, const QString& name, const QString& fach,
                      const QString& kurs, bool mitFach, bool mitKurs)
{
    // ("5a", "N", "D", "", true, true) gives "Schüler: 5a N, Fach: D: "; an empty course is left
    // out even when mitKurs is set.
    QString t = QStringLiteral("Schüler: ") + klasse + QStringLiteral(" ") + name;
    if (mitFach)
        t += QStringLiteral(", Fach: ") + fach;
    if (mitKurs && !kurs.isEmpty())
        t += QStringLiteral(", Kurs: ") + kurs;
    return t + QStringLiteral(": ");
}

QString AenderungsText(const QString& zeilenText, const QString& aktion, const QString& feld,
                       const QString& alt, const QString& neu)
{
    // Only blank values become "x" and the others are shown untrimmed, so alt "" and neu "2" end
    // in ": x -> 2".
    const auto zeige = [](const QString& s) { return TrimText(s).isEmpty() ? QStringLiteral("x") : s; };
    return zeilenText + aktion + QStringLiteral(": ") + feld + QStringLiteral(": ") + zeige(alt)
        + QStringLiteral(" -> ") + zeige(neu);
}

} // namespace wlq
