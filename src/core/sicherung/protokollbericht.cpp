/*
 * Builds the protocol report's sections from the program's global state as tables of plain text.
 * Most are label-value rows; the action log is read back as rows of five cells.
 * ProtokollAbschnitte collects them in page order but builds the grade-file section first, because
 * its server look-up may connect before the fingerprint is asked. Empty values show as "./.",
 * absent files as "Nicht vorhanden", and an unreadable log gives an empty table.
 */
#include "core/sicherung/protokollbericht.h"

#include "core/data/notendatei.h"
#include "core/protect/cryptutils.h"
#include "core/sicherung/namenlesen.h"
#include "core/state/wlqdat.h"
#include "shared/fileutils.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"

#include <QFile>
#include <QFileInfo>

namespace wlq {

namespace {

QString jaNein(bool ja) { return ja ? QStringLiteral("JA") : QStringLiteral("NEIN"); }
// An empty filter or fingerprint shows as "./." instead of a blank cell.
QString oderPunkte(const QString& s) { return s.isEmpty() ? QStringLiteral("./.") : s; }
// The path is shown only when it is set and exists on disk; an empty path is never passed to
// exists.
QString dateiOderNichts(const QString& datei)
{
    return !datei.isEmpty() && QFileInfo::exists(datei) ? datei : QStringLiteral("Nicht vorhanden");
}

} // namespace

QString ProtokollBerichtTitel()
{
    return QStringLiteral("<h2>WLQ Zensurwerker - Version: ") + GetExeVersion() + QStringLiteral("</h2>");
}

QString GetProtokollTitel(const QString& text) { return QStringLiteral("<h3>") + text + QStringLiteral("</h3>"); }

ProtokollTabelle FillProtokollBenutzer()
{
    const tLehrer& l = WLQDat.Lehrer;
    // Each row is a label and value pair, the two-cell shape of every fixed section of the page.
    return {{QStringLiteral("Datum"), GetDateText()},
            {QStringLiteral("Zeit"), GetTimeText(false)},
            {QStringLiteral("Benutzer: Kennung"), l.Kuerzel},
            {QStringLiteral("Benutzer: Nachname"), l.Nachname},
            {QStringLiteral("Benutzer: Vorname"), l.Vorname},
            {QStringLiteral("Benutzer: E-Mail"), l.EMailDienstlich}};
}

ProtokollTabelle FillProtokollAbschnittsdaten()
{
    const tZeitFenster& zf = WLQDat.LAPara.ZeitFenster;
    return {{QStringLiteral("Schuljahr"), GetSchuljahrText()},
            {QStringLiteral("Abschnitt"), GetAbschnittText()},
            {QStringLiteral("Zeitfenster Beginn"), GetZeitfensterBeginnText(zf)},
            {QStringLiteral("Zeitfenster Ende"), GetZeitfensterEndeText(zf)}};
}

ProtokollTabelle FillProtokollEinstellungen()
{
    const tLAPara& la = WLQDat.LAPara;
    // The settings hold "no edit" flags, so all but RO are negated: NoEdit.FZ true reports
    // "Fehlzeiteneingabe" as "NEIN", while RO true reports "Nur Lesemodus" as "JA".
    return {{QStringLiteral("Fehlzeiteneingabe"), jaNein(!la.NoEdit.FZ)},
            {QStringLiteral("Nur Lesemodus"), jaNein(la.NoEdit.RO)},
            {QStringLiteral("Mahnungseingabe"), jaNein(!la.NoEdit.M)},
            {QStringLiteral("Zuweisungseingabe"), jaNein(!la.NoEdit.ZW)},
            {QStringLiteral("Kompetenzeneingabe"), jaNein(!la.NoEdit.FK)},
            {QStringLiteral("Jahrgangsfilter"), oderPunkte(la.JGFilter)},
            {QStringLiteral("KlassenFilter"), oderPunkte(la.KlassenFilter)},
            {QStringLiteral("FächerFilter"), oderPunkte(la.FaecherFilter)},
            {QStringLiteral("KurseFilter"), oderPunkte(la.KurseFilter)}};
}

ProtokollTabelle FillProtokollSicherheit(const ProtokollServer& server)
{
    // The fingerprint callback, when set, takes the place of the stored sha1Fingerprint text; an
    // empty result of either shows as "./.".
    return {{QStringLiteral("Private Schlüsseldatei des Benutzers"), dateiOderNichts(GetSecretKeyDatei())},
            {QStringLiteral("Öffentliche Schlüsseldatei des Benutzers"), dateiOderNichts(GetPublicKeyDatei())},
            {QStringLiteral("Öffentliche Schlüsseldatei der Schule"), dateiOderNichts(WLQDat.PubKeySchuleFN)},
            {QStringLiteral("Zertifikat SHA1-Fingerprint"),
             oderPunkte(server.fingerprint ? server.fingerprint() : server.sha1Fingerprint)}};
}

ProtokollTabelle FillProtokollNotendateien(const ProtokollServer& server)
{
    ProtokollTabelle t;
    t << QStringList{QStringLiteral("aktuell"), GetNotendateiInfo()};
    QString datum;
    // Without the callback the server row reports no file; datum is filled only by the callback
    // and read only when it answered true.
    const bool aufServer = server.notendateiAufServer && server.notendateiAufServer(WLQDat.NotenDateiFN, datum);
    t << QStringList{QStringLiteral("Notendatei auf dem Server"),
                     aufServer ? QFileInfo(WLQDat.NotenDateiFN).fileName() + QStringLiteral(" vom ") + datum
                                     + QStringLiteral(" vorhanden")
                               : QStringLiteral("Keine Notendatei auf dem Notenserver vorhanden")};
    const QStringList dateien = ListFiles(WLQDat.NotenPath, QStringLiteral("*.ba?"), true);
    // Each "*.ba?" file of NotenPath gets a row numbered from 1, so the second match is labelled
    // "2. Lokale Sicherungsdatei".
    for (int i = 0; i < dateien.size(); ++i)
        t << QStringList{QString::number(i + 1) + QStringLiteral(". Lokale Sicherungsdatei"),
                         dateien[i] + QStringLiteral(" vom ") + GetFileDateText(dateien[i])};
    return t;
}

ProtokollTabelle FillProtokollLokal(const QString& lprotFN)
{
    QFile f(lprotFN);
    // A missing or unreadable log gives an empty table, without even the title row.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The log is Windows-1252 with CR LF line ends (core/log/actionlog.h).
    QStringList zeilen = decodeWindows1252(f.readAll()).split(QStringLiteral("\n"));
    // Splitting on "\n" leaves an empty last element after a final line end; dropping it makes
    // "a\r\nb\r\n" give two rows, not three.
    if (!zeilen.isEmpty() && zeilen.last().isEmpty())
        zeilen.removeLast();
    ProtokollTabelle t;
    t << QStringList{QStringLiteral("Datum/Zeit"), QStringLiteral("Sj."), QStringLiteral("A."),
                     QStringLiteral("Nachricht"), QStringLiteral("Ben.")};
    // Each line is a copy, so chopping the trailing "\r" of a CR LF line end leaves the list
    // unchanged; every line gives five cells, matching the title row, and a line without tags
    // gives five empty cells.
    for (QString z : zeilen) {
        if (z.endsWith(u'\r'))
            z.chop(1);
        t << ProtokollZellen(z);
    }
    return t;
}

QList<ProtokollAbschnitt> ProtokollAbschnitte(const ProtokollServer& server)
{
    // The look-up first: it may connect, and only then is the server's fingerprint known.
    ProtokollTabelle notendateien = FillProtokollNotendateien(server);
    // The first section has an empty heading; the grade-file table built above is moved into its
    // place.
    QList<ProtokollAbschnitt> a{{QString(), FillProtokollBenutzer()},
                                {QStringLiteral("Abschnittsdaten"), FillProtokollAbschnittsdaten()},
                                {QStringLiteral("Einstellungen"), FillProtokollEinstellungen()},
                                {QStringLiteral("Sicherheit"), FillProtokollSicherheit(server)},
                                {QStringLiteral("Notendateien"), std::move(notendateien)}};
    // The log section is added only when LProtFN is set and the file exists; a file that exists
    // but cannot be read still adds the section, with an empty table.
    if (!WLQDat.LProtFN.isEmpty() && QFileInfo::exists(WLQDat.LProtFN))
        a << ProtokollAbschnitt{QStringLiteral("Lokales Protokoll"), FillProtokollLokal(WLQDat.LProtFN)};
    return a;
}

} // namespace wlq
