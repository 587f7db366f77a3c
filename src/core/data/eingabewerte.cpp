/*
 * Decides which field of a grade row may change, and checks or normalizes the values typed for it.
 * IsLDFeldEditierbar weighs facts the caller has gathered beforehand. The grade and points checks
 * read a NotenKontext whose catalogue the caller first picks with WaehleNotenKatalog. Assignment
 * text must go through MapZuweisung before IsZuweisungGueltig, since only the mapped long forms
 * pass.
 */
#include "core/data/eingabewerte.h"

#include "shared/textutils.h"

namespace wlq {

// ---- Edit permission ---------------------------------------------------------------------

bool IsLDFeldEditierbar(LDFeld feld, const LDEditFakten& f)
{
    // Without data, or under the read-only lock in WLQ mode, every field is closed before any
    // per-field rule is looked at.
    if (!f.ldGelesen || (f.noEdit.RO && f.wlqModus))
        return false;
    // A row fixed by the section's filter lists is never editable, whatever the field.
    if (f.fixZelle == QLatin1String("x"))
        return false;
    switch (feld) {
    case LDFeld::Note:
    case LDFeld::FB: return true;
    case LDFeld::FS:
    // Absences need both: no absence lock, and absences kept per subject for the row's year group.
    case LDFeld::uFS: return !f.noEdit.FZ && f.fehlstundenFachbezogen;
    case LDFeld::M: return !f.noEdit.M;
    case LDFeld::Zuw: return !f.noEdit.ZW;
    case LDFeld::TLNote:
    // A cell reading "x" means the pupil has no such part grade; the part-grade lock only counts
    // in WLQ mode.
    case LDFeld::TLBem: return f.zelle != QLatin1String("x") && !(f.noEdit.TL && f.wlqModus);
    // The section's competence lock holds for the competence lines (deleting them too).
    case LDFeld::Komp: return !f.noEdit.FK;
    case LDFeld::Punkte: return f.qPhase;
    }
    // Reached only for a value outside the enum, such as one cast from an integer.
    return false;
}

// ---- Grades and points -------------------------------------------------------------------

const QStringList& AGGTNoten()
{
    static const QStringList codes = {"E1", "E2", "E3", "NT", "NB", "NE", "AM", "LM", "AT"};
    return codes;
}

QStringList WaehleNotenKatalog(bool sekI, bool zeigeErwNotenSI, const QStringList& slNoten,
                               const QStringList& slNoten2)
{
    // Example: sekI true and zeigeErwNotenSI false gives slNoten2; every other combination gives
    // slNoten.
    return sekI && !zeigeErwNotenSI ? slNoten2 : slNoten;
}

bool IsNoteGueltig(QString& note, const NotenKontext& k)
{
    if (note.isEmpty())
        return true;
    if (!k.schuelerGefunden)
        return false;
    if (k.aggt)
        return AGGTNoten().contains(note);
    QString code = note;
    // Works on a copy, so `note` is replaced only when the check succeeds.
    if (!CheckListValue(code, k.katalog, false, true))
        return false;
    note = code;
    return true;
}

bool IsPunkteGueltig(const QString& punkte, const NotenKontext& k)
{
    if (punkte.isEmpty())
        return true;
    if (!k.schuelerGefunden)
        return false;
    if (k.aggt)
        return AGGTNoten().contains(punkte);
    QString p = punkte;
    // The copy takes whatever form the check settles on and is then dropped, so the caller's
    // `punkte` stays as typed.
    return CheckListValue(p, k.punkte, false, true);
}

// ---- Other fields ------------------------------------------------------------------------

QString MapZuweisung(const QString& value)
{
    // Trimmed and upper-cased first: " fa " becomes "FA" and maps to "FFU"; an unlisted " e "
    // comes back as "E" for IsZuweisungGueltig.
    const QString v = UpperCaseText(TrimText(value));
    if (v == QLatin1String("F") || v == QLatin1String("FA") || v == QLatin1String("FAU"))
        return QStringLiteral("FFU");
    if (v == QLatin1String("FU") || v == QLatin1String("FUA"))
        return QStringLiteral("FUF");
    return v;
}

bool IsZuweisungGueltig(const QString& mapped)
{
    return mapped.isEmpty() || mapped == QLatin1String("E") || mapped == QLatin1String("G")
        || mapped == QLatin1String("FFU") || mapped == QLatin1String("FUF");
}

bool IsWarnungGueltig(const QString& value)
{
    return value.isEmpty() || value == QLatin1String("+") || value == QLatin1String("-");
}

bool IsFehlstundenWert(const QString& value, QString& stored)
{
    const QString v = TrimText(value);
    if (v.isEmpty()) {
        // Empty or blank input counts as zero absences.
        stored = QStringLiteral("0");
        return true;
    }
    // Digits only: signs, spaces and decimal points are refused here, before toInt, which would
    // accept a leading sign.
    for (QChar c : v)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        return false; // too large for the database's integer column
    // Formatting the number again drops leading zeros: "007" is stored as "7".
    stored = QString::number(n);
    return true;
}

} // namespace wlq
