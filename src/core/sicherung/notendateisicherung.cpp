#include "core/sicherung/notendateisicherung.h"

#include "core/data/notendateipruefung.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QDir>
#include <QFile>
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
    // An opening's decrypted file is copied only once it is on disk as it stands. Only the
    // protected form is a backup: a file left plain because its protection failed (full
    // disk, key missing) is not copied.
    // (What is no file at all fails in the copy, as before; asking it whether it is protected
    // would report it as an unreadable text file.)
    const bool geschuetzt = WarteAufEntschluesselung(notendatei)
                            && (!QFileInfo(notendatei).isFile() || IsVerschluesseltePGPDatei(notendatei));
    bool kopiert = geschuetzt && CopyFileChecked(notendatei, ziel, false);
    if (kopiert) {
        SetFileMode(ziel, 0600); // a backup holds the grades: the teacher's alone
        // The copy is what it claims to be: whole, and protected.
        if (!IsVerschluesseltePGPDatei(ziel) || QFileInfo(ziel).size() != QFileInfo(notendatei).size()) {
            QFile::remove(ziel);
            kopiert = false;
        }
    }
    if (!geschuetzt && QFileInfo::exists(notendatei))
        WriteProtokoll(QStringLiteral("Sicherung erstellen: Die Notendatei ") + QuotedStr(notendatei)
                       + QStringLiteral(" ist nicht verschlüsselt und wird nicht gesichert"));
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

    // The backup must be usable before it takes anything's place.
    QString grund;
    const bool brauchbar = ops.pruefen ? ops.pruefen(sicherung, grund) : PruefeGeschuetzteNotendatei(sicherung, grund);
    if (!brauchbar) {
        ShowMessageDlg(QStringLiteral("Die Sicherungsdatei") + kCr + e.datei + kCr
                           + QStringLiteral("kann nicht eingelesen werden:") + kCr + grund + kCr + kCr
                           + QStringLiteral("Die Notendatei wurde nicht ersetzt."),
                       mtError, mbOK);
        WriteProtokoll(QStringLiteral("Sicherung einlesen: Die Sicherungsdatei ") + sicherung
                       + QStringLiteral(" ist nicht verwendbar: ") + grund);
        return false;
    }

    if (ops.schliessen)
        ops.schliessen();
    WLQDat.IsOpenDBRZT = false;
    // The file about to be replaced is kept first; without that copy it is not replaced.
    const bool vorhanden = QFileInfo::exists(notendatei);
    const QString sicherheit = vorhanden ? freierSicherungsName(notendatei) : QString();
    const bool gesichert = !vorhanden || kopiereMitMeldung(notendatei, sicherheit, false);
    if (gesichert && CopyFileChecked(sicherung, notendatei, false)) {
        SetFileMode(notendatei, 0600);
        if (!ops.oeffnen || ops.oeffnen()) {
            ShowMessageDlg(QStringLiteral("Die Notendatei") + kCr + QStringLiteral("wurde durch die Sicherungsdatei") + kCr
                               + QStringLiteral("vom ") + e.datum + kCr + QStringLiteral("um  ") + e.zeit + kCr
                               + QStringLiteral("ersetzt."),
                           mtInformation, mbOK);
            WriteProtokoll(QStringLiteral("Sicherung einlesen: Die Notendatei: ") + notendatei
                           + QStringLiteral(" wurde ersetzt durch: ") + sicherung);
            return true;
        }
        // The restored file does not open after all: the file it replaced comes back.
        if (ops.schliessen)
            ops.schliessen();
        WLQDat.IsOpenDBRZT = false;
        const bool zurueck = vorhanden && CopyFileChecked(sicherheit, notendatei, false);
        ShowMessageDlg(QStringLiteral("Die Notendatei aus der Sicherungsdatei") + kCr + QStringLiteral("vom ") + e.datum
                           + kCr + QStringLiteral("um  ") + e.zeit + kCr + QStringLiteral("kann nicht geöffnet werden.")
                           + kCr
                           + (zurueck ? QStringLiteral("Die bisherige Notendatei wurde wiederhergestellt.")
                                      : QStringLiteral("Die bisherige Notendatei konnte nicht wiederhergestellt werden.")),
                       mtError, mbOK);
        WriteProtokoll(QStringLiteral("Sicherung einlesen: Die Notendatei aus ") + sicherung
                       + QStringLiteral(" lässt sich nicht öffnen; ")
                       + (zurueck ? QStringLiteral("die bisherige Notendatei wurde wiederhergestellt aus: ") + sicherheit
                                  : QStringLiteral("die bisherige Notendatei konnte nicht wiederhergestellt werden")));
    } else if (!gesichert) {
        ShowMessageDlg(QStringLiteral("Die Notendatei konnte nicht gesichert werden;") + kCr
                           + QStringLiteral("sie wird nicht durch die Sicherungsdatei ersetzt."),
                       mtError, mbOK);
    } else {
        ShowMessageDlg(QStringLiteral("Sicherungsdatei konnte nicht eingelesen werden."), mtError, mbOK);
    }
    if (ops.oeffnen)
        ops.oeffnen();
    return false;
}

} // namespace wlq
