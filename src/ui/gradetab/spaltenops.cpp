/*
 * Decides, one row at a time, what copying a grade does, words the message about refused rows, and
 * gathers a row's competence lines. A caller asks NoteCopyEntscheidung once per shown row, tallies
 * the Gesperrt and AndererKatalog results and hands both counts to NoteCopyMeldung.
 */
#include "ui/gradetab/spaltenops.h"

#include "shared/textutils.h"

#include <QRegularExpression>

namespace wlq {

NoteCopyErgebnis NoteCopyEntscheidung(const QString& g, bool ueberschreiben, const QString& zielNote,
                                      bool editierbar, const NotenKontext& ziel)
{
    const QString vorher = TrimText(zielNote);
    // Checked before the lock, so a locked row that needs no change is not counted as refused.
    if (vorher == g || (!g.isEmpty() && !ueberschreiben && !vorher.isEmpty()))
        return NoteCopyErgebnis::Auslassen;
    if (!editierbar)
        return NoteCopyErgebnis::Gesperrt;
    // An empty grade deletes, so it skips the catalogue check.
    if (!g.isEmpty()) {
        // The code must stand in the row's own catalogue as it is: the prefix completion of
        // typing would turn "2" into "2+" where the catalogue lacks "2".
        QString code = g;
        if (!IsNoteGueltig(code, ziel) || code != g)
            return NoteCopyErgebnis::AndererKatalog;
    }
    return NoteCopyErgebnis::Schreiben;
}

QString NoteCopyMeldung(const QString& g, int gesperrt, int andererKatalog)
{
    if (gesperrt <= 0 && andererKatalog <= 0)
        return {};
    const auto zeilen = [](int n) {
        return n == 1 ? QStringLiteral("1 Zeile") : QString::number(n) + QStringLiteral(" Zeilen");
    };
    QString text = g.isEmpty() ? QStringLiteral("Nicht alle Noten wurden gelöscht.")
                               : QStringLiteral("Note ") + QuotedStr(g)
                                     + QStringLiteral(" wurde nicht auf alle Schüler übertragen.");
    // The result is a headline, an empty line, then one line per kind of refusal, e.g. "…\r\r1
    // Zeile gesperrt (…)".
    text += QStringLiteral("\r");
    if (gesperrt > 0)
        text += QStringLiteral("\r") + zeilen(gesperrt) + QStringLiteral(" gesperrt (keine Eingabe erlaubt)");
    if (andererKatalog > 0)
        text += QStringLiteral("\r") + zeilen(andererKatalog)
            + QStringLiteral(" mit anderem Notenkatalog (Note dort nicht zulässig)");
    return text;
}

QStringList GetFachKompetenzen(const QString& kompZelle, const QString& fach, const QString& jahrgang,
                               const TRangeArray<QStringList, 5, 10>& kompetenzen, QChar kDel)
{
    QStringList out;
    if (!kompZelle.isEmpty()) {
        // Lines are stored with CR LF; a lone LF (text from elsewhere) breaks a line as well.
        static const QRegularExpression zeilenende(QStringLiteral("\r\n|\n"));
        out = kompZelle.split(zeilenende);
        // Drops the empty piece after a final CR LF; a cell of only line breaks falls back to the
        // list.
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
    }
    bool ok = false;
    // A non-numeric year, or one outside 5..10, gets no list lines, which also keeps the index in
    // range.
    const int jg = jahrgang.trimmed().toInt(&ok);
    if (out.isEmpty() && ok && jg >= 5 && jg <= 10)
        for (const QString& zeile : kompetenzen[jg])
            if (GetField(2, QString(kDel), zeile) == fach)
                out << zeile;
    return out;
}

} // namespace wlq
