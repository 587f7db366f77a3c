/*
 * Writes one edited cell of the grade grid back to the database through the context's access
 * object, for a grade row or a part-grade row. Each write first reads the field's stored value and
 * skips writing when it is unchanged. Otherwise it writes the field with its companion columns in
 * one call and logs the old and new value to the protocol. Read misses and exceptions are reported
 * to the teacher and the protocol, and the answer is then false.
 */
#include "ui/gradetab/ldschreiben.h"

#include "core/data/fehlertexte.h"
#include "core/data/kaltordb.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "shared/clock.h"
#include "shared/textutils.h"
#include "shared/windate.h"
#include "ui/gradetab/celledit.h"

#include <QDateTime>

#include <exception>

namespace wlq {

// ---- Write-back ------------------------------------------------------------------------

namespace {

void meldeFehler(const QString& zeilenText, const QString& aktion, const QString& text, bool istFehlermeldung,
                 const QString& detail = QString())
{
    // The same text goes to a dialog for the teacher and to the protocol; only the protocol line
    // of an exception message carries the detail.
    ShowTaskMessageDlg(zeilenText, aktion,
                       istFehlermeldung ? QStringLiteral("Fehlermeldung:\r\r") + text : text, mtError, mbOK);
    WriteProtokoll(zeilenText + aktion
                   + (istFehlermeldung ? QStringLiteral(" - Fehlermeldung: ") + MitDetail(text, detail)
                                       : QStringLiteral(" - ") + text));
}

} // namespace

bool SaveLeistungsdatenFeld(const LDSchreibKontext& k, const QString& feld, const QString& wert, int leistungId,
                            QString* gegenwert)
{
    // With no id, no access object or no connection, the answer is false and no message is shown.
    if (leistungId < 0 || !k.zugriff || !k.zugriff->verbunden())
        return false;
    const QString tabelle = QStringLiteral("SchuelerLeistungsDaten");
    const QString idSpalte = QStringLiteral("Leistung_ID");
    const QString aktion = QStringLiteral("Leistungsdaten ändern");
    const bool istNote = feld.compare(QLatin1String("NotenKrz"), Qt::CaseInsensitive) == 0;
    const bool istPunkte = feld.compare(QLatin1String("Punkte"), Qt::CaseInsensitive) == 0;
    try {
        QStringList alt;
        if (!k.zugriff->lese(tabelle, idSpalte, leistungId, {feld}, alt)) {
            meldeFehler(k.zeilenText, aktion, QStringLiteral("Schülerdaten nicht gefunden"), false);
            return false;
        }
        // An unchanged value counts as saved: the answer is true, nothing is written or logged,
        // and gegenwert stays as it was.
        if (alt.value(0) == wert)
            return true;
        QList<QPair<QString, QVariant>> aenderung;
        // An empty or blank development text is stored as NULL, not as an empty text.
        const bool alsNull = feld.compare(QLatin1String("Lernentw"), Qt::CaseInsensitive) == 0
            && TrimText(wert).isEmpty();
        aenderung << qMakePair(feld, alsNull ? QVariant() : QVariant(wert));
        QString gegen;
        // Grade and points are kept in step: writing one writes the other in the same call,
        // converted by the context's function, or as the empty text when the context has none.
        if (istNote) {
            gegen = k.punkteZuNote ? k.punkteZuNote(wert) : QString();
            aenderung << qMakePair(QStringLiteral("Punkte"), QVariant(gegen));
        } else if (istPunkte) {
            gegen = k.noteZuPunkte ? k.noteZuPunkte(wert) : QString();
            aenderung << qMakePair(QStringLiteral("NotenKrz"), QVariant(gegen));
        }
        aenderung << qMakePair(QStringLiteral("Modifiziert"), QVariant(true));
        k.zugriff->schreibe(tabelle, idSpalte, leistungId, aenderung);
        // The counterpart is read back after the write; if that read fails, gegenwert gets the
        // converted text instead.
        if ((istNote || istPunkte) && gegenwert) {
            // The counterpart as the record now holds it.
            QStringList jetzt;
            if (k.zugriff->lese(tabelle, idSpalte, leistungId, {istNote ? QStringLiteral("Punkte") : QStringLiteral("NotenKrz")}, jetzt))
                *gegenwert = jetzt.value(0);
            else
                *gegenwert = gegen;
        }
        // This logs only after schreibe has returned; a throw from it goes to the handler below,
        // which logs the error instead.
        WriteProtokoll(AenderungsText(k.zeilenText, aktion, feld, alt.value(0), wert));
        return true;
    } catch (const std::exception& e) {
        meldeFehler(k.zeilenText, aktion, ExceptionText(e), true, ExceptionDetail(e));
        return false;
    }
}

bool SaveTeilLeistungFeld(const LDSchreibKontext& k, const QString& feld, const QString& wert, int teilLeistungId,
                          int lehrerId)
{
    if (teilLeistungId < 0 || !k.zugriff || !k.zugriff->verbunden())
        return false;
    const QString tabelle = QStringLiteral("Teilleistungen");
    const QString idSpalte = QStringLiteral("ID");
    const QString aktion = QStringLiteral("Teilleistungsdaten ändern");
    try {
        QStringList alt;
        if (!k.zugriff->lese(tabelle, idSpalte, teilLeistungId, {feld}, alt)) {
            meldeFehler(k.zeilenText, aktion, QStringLiteral("Datensatz nicht gefunden"), false);
            return false;
        }
        if (alt.value(0) == wert)
            return true;
        // Each part-grade change also stamps the current time and the given teacher id.
        QList<QPair<QString, QVariant>> aenderung = {qMakePair(feld, QVariant(wert)),
                                                     qMakePair(QStringLiteral("Datum"), QVariant(Clock::now())),
                                                     qMakePair(QStringLiteral("Lehrer_ID"), QVariant(lehrerId))};
        // Older files have no such column in this table: the flag is set where it exists.
        if (k.zugriff->hatSpalte(tabelle, QStringLiteral("Modifiziert")))
            aenderung << qMakePair(QStringLiteral("Modifiziert"), QVariant(true));
        k.zugriff->schreibe(tabelle, idSpalte, teilLeistungId, aenderung);
        WriteProtokoll(AenderungsText(k.zeilenText, aktion, feld, alt.value(0), wert));
        return true;
    } catch (const std::exception& e) {
        meldeFehler(k.zeilenText, aktion, ExceptionText(e), true, ExceptionDetail(e));
        return false;
    }
}

} // namespace wlq
