#include "core/sicherung/notendateisicherung.h"

#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QDir>
#include <QFileInfo>

namespace wlq {

namespace {

const QString kMarke = QStringLiteral("_S_");
const QString kEndung = QStringLiteral(".wlqs");
const QString kCr = QStringLiteral("\r");

QString zeitStempel(const QDateTime& wann) { return wann.toString(QStringLiteral("yyyy_MM_dd-hh_mm_ss")); }

// Copies the grade file to the target and reports as "Erstellen" does.
bool kopiereMitMeldung(const QString& notendatei, const QString& ziel, bool showMessage)
{
    // An opening's decrypted file is copied only once it is on disk as it stands.
    const bool kopiert = WarteAufEntschluesselung(notendatei) && CopyFileChecked(notendatei, ziel, false);
    if (kopiert) {
        if (showMessage)
            ShowMessageDlg(QStringLiteral("Die Notendatei wurde gesichert!"), mtInformation, mbOK);
        WriteProtokoll(QStringLiteral("Sicherung erstellen: Die Notendatei ") + QuotedStr(notendatei)
                       + QStringLiteral(" wurde gesichert nach: ") + ziel);
    } else {
        const QString text = QStringLiteral("Fehler: Die Notendatei konnte NICHT gesichert werden!");
        if (showMessage)
            ShowMessageDlg(text, mtError, mbOK);
        WriteProtokoll(text);
    }
    return kopiert;
}

// The safety copy before a restore: the name of now, with "-2", "-3", ... after the time
// stamp when a file of that name exists already (it may be the backup about to be read).
QString freierSicherungsName(const QString& notendatei)
{
    const QString name = SicherungsName(notendatei, Clock::now());
    const QString stamm = name.chopped(kEndung.size());
    QString kandidat = WLQDat.ArchivPath + name;
    for (int n = 2; QFileInfo::exists(kandidat); ++n)
        kandidat = WLQDat.ArchivPath + stamm + u'-' + QString::number(n) + kEndung;
    return kandidat;
}

} // namespace

QString SicherungsBasis(const QString& notendatei)
{
    return CopyTextBefore(QStringLiteral("."), QFileInfo(notendatei).fileName(), true);
}

QString SicherungsName(const QString& notendatei, const QDateTime& wann)
{
    return SicherungsBasis(notendatei) + kMarke + zeitStempel(wann) + kEndung;
}

QStringList SicherungsDateien(const QString& archivPath)
{
    return ListFiles(archivPath, QStringLiteral("*") + kMarke + QStringLiteral("*") + kEndung, false);
}

bool CreateNotendateiSicherung(const QString& notendatei, bool showMessage)
{
    if (!WLQDat.ArchivPath.isEmpty())
        QDir().mkpath(WLQDat.ArchivPath);
    const QString ziel = WLQDat.ArchivPath + SicherungsName(notendatei, Clock::now());
    return kopiereMitMeldung(notendatei, ziel, showMessage);
}

bool NotendateiSicherungEinlesen(const SicherungEinlesenOps& ops)
{
    const QStringList dateien = SicherungsDateien(WLQDat.ArchivPath);
    if (dateien.isEmpty()) {
        ShowMessageDlg(QStringLiteral("Keine Sicherungsdateien gefunden!"), mtInformation, mbOK);
        return false;
    }
    QList<SicherungsEintrag> eintraege;
    QStringList zeilen;
    for (const QString& d : dateien) {
        eintraege << LeseSicherungsName(d);
        zeilen << eintraege.last().zeile();
    }
    const int index = ops.waehlen ? ops.waehlen(zeilen) : -1;
    if (index < 0 || index >= eintraege.size())
        return false;
    const SicherungsEintrag& e = eintraege[index];
    const QString sicherung = WLQDat.ArchivPath + e.datei;
    if (ShowMessageDlg(QStringLiteral("Soll die Notendatei") + kCr + QStringLiteral("durch die Sicherungsdatei") + kCr
                           + QStringLiteral("vom ") + e.datum + kCr + QStringLiteral("um  ") + e.zeit + kCr
                           + QStringLiteral("ersetzt werden?"),
                       mtConfirmation, mbYes | mbNo | mbCancel, 0, mrNo)
        != mrYes)
        return false;
    const QString notendatei = WLQDat.NotenDateiFN;
    // A backup of another grade file would put that file's grades under this file's name.
    const QString basis = SicherungsBasis(notendatei);
    if (!SameTextAnyCase(e.basis, basis)
        && ShowMessageDlg(QStringLiteral("Die Sicherungsdatei") + kCr + e.datei + kCr
                              + QStringLiteral("gehört zu einer anderen Notendatei als") + kCr
                              + QFileInfo(notendatei).fileName() + u'!' + kCr + kCr
                              + QStringLiteral("Trotzdem einlesen?"),
                          mtWarning, mbYes | mbNo, 0, mrNo)
               != mrYes)
        return false;

    if (ops.schliessen)
        ops.schliessen();
    WLQDat.IsOpenDBRZT = false;
    bool ersetzt = false;
    // The file about to be replaced is kept first; without that copy it is not replaced.
    const bool gesichert = !QFileInfo::exists(notendatei) || kopiereMitMeldung(notendatei, freierSicherungsName(notendatei), false);
    if (gesichert && CopyFileChecked(sicherung, notendatei, false)) {
        ersetzt = true;
        ShowMessageDlg(QStringLiteral("Die Notendatei") + kCr + QStringLiteral("wurde durch die Sicherungsdatei") + kCr
                           + QStringLiteral("vom ") + e.datum + kCr + QStringLiteral("um  ") + e.zeit + kCr
                           + QStringLiteral("ersetzt."),
                       mtInformation, mbOK);
        WriteProtokoll(QStringLiteral("Sicherung einlesen: Die Notendatei: ") + notendatei
                       + QStringLiteral(" wurde ersetzt durch: ") + sicherung);
    } else if (!gesichert) {
        ShowMessageDlg(QStringLiteral("Die Notendatei konnte nicht gesichert werden;") + kCr
                           + QStringLiteral("sie wird nicht durch die Sicherungsdatei ersetzt."),
                       mtError, mbOK);
    } else {
        ShowMessageDlg(QStringLiteral("Sicherungsdatei konnte nicht eingelesen werden."), mtError, mbOK);
    }
    if (ops.oeffnen)
        ops.oeffnen();
    return ersetzt;
}

} // namespace wlq
