/*
 * Builds the support-measure window's context from a grade row, creates new measure records and
 * compares or copies the form's edited fields into a stored measure. FMMetaAusLeistung and
 * EchteSchuelerID read the global WLQDat; the others work only on their arguments. The anonymous
 * `texte` helper ties the thirteen edited fields into one tuple, so the change check and the copy
 * always cover the same field list. Adding a form field means adding it to that tuple.
 */
#include "ui/classteacher/fmregeln.h"

#include "core/state/wlqdat.h"

#include <QUuid>

#include <tuple>

namespace wlq {

tFMMeta FMMetaAusLeistung(const tLeistung& l, int index, bool klassenLehrer)
{
    tFMMeta m;
    m.SchulnrEigner = -1;
    m.Schueler_ID = index;
    m.S_GUID = l.S_GUID;
    m.SName = l.NachVorName;
    m.Klasse = l.Klasse;
    m.Jahr = WLQDat.LAPara.SchulJahr;
    m.Abschnitt = WLQDat.LAPara.Abschnitt;
    m.Fach = l.FachBez;
    m.Kurs = l.KurzBez;
    m.LName = WLQDat.Lehrer.Name;
    m.KLName = WLQDat.Lehrer.Name;
    m.Fach_ID = l.Fach_ID;
    m.Kurs_ID = -1;
    m.Lehrer_ID = WLQDat.Lehrer.ID;
    // A KLehrer_ID of -1 marks a context without class-teacher rights; TfFM::Anlegen then skips
    // the general/subject question and always makes a subject-related measure.
    m.KLehrer_ID = klassenLehrer ? WLQDat.Lehrer.ID : -1;
    m.CanEdit = !WLQDat.LAPara.NoEdit.RO;
    return m;
}

int EchteSchuelerID(const QString& sGuid)
{
    if (sGuid.isEmpty())
        return -1;
    // Linear scan of the pupil dictionary; if several entries share the GUID, the first one the
    // iteration reaches wins.
    for (const auto& eintrag : WLQDat.dicLSchueler)
        if (eintrag.second.S_GUID == sGuid)
            return eintrag.second.Schueler_ID;
    return -1;
}

QString NeueGUID() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

tFoerderMassnahme NeueFoerderMassnahme(const tFMMeta& meta, FMArt art, const QString& guid, double jetzt,
                                       int schuelerId)
{
    tFoerderMassnahme fm;
    // All four ids start at -1, so the branch below only has to set the ones its kind uses.
    fm.Fach_ID = fm.Lehrer_ID = fm.Kurs_ID = fm.Leistung_ID = -1;
    fm.EingabeFertig = fm.Abgeschlossen = QStringLiteral("-");
    fm.GU_ID = guid;
    // Any negative id, not just -1, is stored as -1.
    fm.Schueler_ID = schuelerId < 0 ? -1 : schuelerId;
    fm.S_GUID = meta.S_GUID;
    fm.SchulnrEigner = meta.SchulnrEigner;
    fm.Klasse = meta.Klasse;
    fm.Jahr = meta.Jahr;
    fm.Abschnitt = meta.Abschnitt;
    fm.DatumAngelegt = jetzt;
    // A general measure takes the class teacher's id and name. Kurs, Faecher and Kurs_ID are not
    // set here and keep their default-constructed values.
    if (art == FMArt::Allgemein) {
        fm.Lehrer_ID = meta.KLehrer_ID;
        fm.Lehrer = meta.KLName;
        fm.Fach_ID = -1;
    } else {
        fm.Lehrer_ID = meta.Lehrer_ID;
        fm.Fach_ID = meta.Fach_ID;
        fm.Kurs_ID = meta.Kurs_ID;
        fm.Lehrer = meta.LName;
        fm.Kurs = meta.Kurs;
        fm.Faecher = meta.Fach;
    }
    return fm;
}

namespace {
// The fields the form edits, as one tuple of references (const or not, as `f` is).
template <class M>
auto texte(M& f)
{
    // std::tie yields references, so `!=` compares the fields one by one and assigning to the
    // tuple writes every field of the target.
    return std::tie(f.Faecher, f.Inhaltl_Prozessbez_Komp, f.Methodische_Komp, f.Lern_Arbeitsverhalten,
                    f.Massn_Inhaltl_Prozessbez_Komp, f.Massn_Methodische_Komp, f.Massn_Lern_Arbeitsverhalten,
                    f.Verantwortlichkeit_Eltern, f.Verantwortlichkeit_Schueler, f.Zeitrahmen_von_Datum,
                    f.Zeitrahmen_bis_Datum, f.Ueberpruefung_Datum, f.Naechstes_Beratungsgespraech);
}
bool fertig(const tFoerderMassnahme& f) { return f.EingabeFertig == QLatin1String("+"); }
} // namespace

bool MassnahmeGeaendert(const tFoerderMassnahme& formular, const tFoerderMassnahme& fm)
{
    // The flag is compared through `fertig`, so "-" and any other value that is not "+" count as
    // equal.
    return texte(formular) != texte(fm) || fertig(formular) != fertig(fm);
}

void UebernimmFormular(const tFoerderMassnahme& formular, tFoerderMassnahme& fm)
{
    // The tuple assignment copies all thirteen fields; EingabeFertig is normalised to exactly "+"
    // or "-".
    texte(fm) = texte(formular);
    fm.EingabeFertig = fertig(formular) ? QStringLiteral("+") : QStringLiteral("-");
}

QString ProtFMText(const tFoerderMassnahme& fm, QChar modus)
{
    QString art;
    // Any mode other than '+' or '-' is logged as "Bearbeiten".
    if (modus == QLatin1Char('+'))
        art = QStringLiteral("Aufnehmen:");
    else if (modus == QLatin1Char('-'))
        art = QStringLiteral("Löschen: ");
    else
        art = QStringLiteral("Bearbeiten: ");
    return QStringLiteral("Fördermaßnahme: ") + art + QStringLiteral(" Fach: ") + fm.Fach + QStringLiteral(" Fächer: ")
        + fm.Faecher + QStringLiteral(" LK: ") + fm.Lehrer;
}

} // namespace wlq
