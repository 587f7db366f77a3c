/*
 * Carries out the grade-file upload. The section and delivery window are checked again against the
 * server, and a copy re-encrypted for the school's key goes to "upload". Only after that send
 * succeeds are the "sicherung" generations rotated and the teacher's own protected file sent
 * there. Action_NotendateiUploadExecute drives this whole path on one connection:
 * ErzeugeUploadKopie builds the temporary copy before connecting, and entferneKopie removes it
 * afterwards whatever happened. Both sends go through sendeGeschuetzt, which refuses a file that
 * does not test as a protected message. Each ServerFenster callback called here is tested before
 * it is called.
 */
#include "exchange/notendateiupload.h"

#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "exchange/lernabschnittladen.h"
#include "exchange/serverfenster.h"
#include "exchange/serverprotokoll.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/windate.h"

#include <QFile>
#include <QFileInfo>

namespace wlq {

namespace {

const QString kCr = QStringLiteral("\r");
constexpr QFileDevice::Permissions kNurBesitzer = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void uploadNichtMoeglich(const QString& content)
{
    ShowTaskMessageDlg(QStringLiteral("Upload"), QStringLiteral("Upload der Notendatei nicht möglich!"), content, mtError,
                       mbOK);
}

// True when the file is gone afterwards, so a file that was never there counts as removed.
bool entferne(const QString& datei)
{
    return !QFileInfo::exists(datei) || QFile::remove(datei);
}

// Removes the school's copy and what an interrupted in-place encryption may have left.
void entferneKopie(const QString& kopie)
{
    // The results are ignored here; ErzeugeUploadKopie tests afterwards whether the copy really is
    // gone.
    entferne(kopie);
    entferne(kopie + QStringLiteral("_tmp"));
}

// Sends a file only when it holds a protected message: the last guard before a grade file
// leaves the machine.
bool sendeGeschuetzt(tFTPConnection& con, const QString& dir, const QString& datei, const QString& name)
{
    // The test is made on the very file about to be sent, so a failure shows the error dialog and
    // nothing leaves.
    if (!IsVerschluesseltePGPDatei(datei)) {
        uploadNichtMoeglich(QStringLiteral("Die Datei\r") + datei + QStringLiteral("\rist nicht verschlüsselt."));
        return false;
    }
    return con.RFileUpload(1, 0, dir, datei, name, true, true);
}

} // namespace

bool RotateServerSicherung(tFTPConnection& con, const QString& Dir, const QString& FN)
{
    // Only the bare file name is looked up on the server, while the generations are named from
    // SicherungsBasis. For a name Mue_1.rzt the generations are Mue_1.ba1 .. Mue_1.ba9.
    const QString name = QFileInfo(FN).fileName();
    QString datum;
    // With no copy of that name on the server there is nothing to rotate, and this counts as
    // success.
    if (!con.RFileExist(Dir, name, datum, true))
        return true;
    const QString basis = SicherungsBasis(FN);
    auto generation = [&](int n) { return basis + QStringLiteral(".ba") + QString::number(n); };
    // The listing of the existence test above answers every test below (RFileExist without
    // re-reading), so the renames cannot make a generation look present or missing.
    auto vorhanden = [&](int n) {
        QString dt;
        return con.RFileExist(Dir, generation(n), dt, false);
    };
    // The generations present are gathered before any rename, so the loop below works from the
    // state before the rotation. With .ba1 and .ba3 present, .ba3 becomes .ba4 and .ba1 becomes
    // .ba2, and the gap stays.
    QList<int> da;
    for (int n = 1; n <= 9; ++n)
        if (vorhanden(n))
            da << n;
    bool ok = true;
    // The call stands before `&& ok`, so every step runs even after an earlier one failed; the
    // failure is only remembered.
    if (da.contains(9))
        ok = con.RFileDelete(Dir, generation(9)) && ok;
    // The loop runs downward from 8, so each generation moves onto a name already freed. Going
    // upward would rename .ba1 onto a .ba2 that is still present.
    for (int n = 8; n >= 1; --n)
        if (da.contains(n))
            ok = con.RFileRename(Dir, generation(n), generation(n + 1)) && ok;
    // The current copy takes .ba1 last, after the old .ba1 has moved on.
    return con.RFileRename(Dir, name, generation(1)) && ok;
}

bool ImZeitfenster(const tZeitFenster& zf, const QDateTime& jetzt)
{
    // Both bounds are compared in the double date scale of toWinDate, so Beginn and Ende must be
    // held in that same scale.
    const double t = toWinDate(jetzt);
    return zf.Beginn <= t && t <= zf.Ende;
}

bool CheckNotendateiAbgabe(tFTPConnection& con, const ServerFenster& fenster)
{
    // Download=true fetches the section file anew. A section changed on the server is caught by
    // the name check below.
    if (!LoadLernabschnittsdaten(&con, WLQDat, true, false, fenster.notendateiSchliessenAktion))
        return false;
    if (!MatchesLernabschnitt(QFileInfo(WLQDat.NotenDateiFN).fileName())) {
        ShowTaskMessageDlg(QStringLiteral("Upload"), QStringLiteral("Upload der Notendatei nicht möglich"),
                           QStringLiteral("Notendatei:\r") + WLQDat.NotenDateiFN + kCr
                               + QStringLiteral("passt nicht zum vorgegebenen Abschnitt: ")
                               + QString::number(WLQDat.LAPara.Abschnitt),
                           mtError, mbOK);
        return false;
    }
    const tZeitFenster& zf = WLQDat.LAPara.ZeitFenster;
    if (ImZeitfenster(zf, Clock::now()))
        return true;
    ShowTaskMessageDlg(QStringLiteral("Upload der Notendatei nicht möglich"),
                       QStringLiteral("Abgabezeitpunkt außerhalb des vorgegebenen Zeitraums"),
                       QStringLiteral("  vorgegebener Zeitraum:\r    Beginn: ") + GetZeitfensterBeginnText(zf) + kCr
                           + QStringLiteral("    Ende  : ") + GetZeitfensterEndeText(zf),
                       mtError, mbOK);
    return false;
}

bool ErzeugeUploadKopie(const QString& notenDatei, const QString& kopie, const QString& schulSchluessel)
{
    // A plain grade file is refused before anything is written or removed.
    if (!IsVerschluesseltePGPDatei(notenDatei))
        return false;
    entferneKopie(kopie);
    // A leftover that could not be removed ends the attempt rather than being reused as the copy.
    if (QFileInfo::exists(kopie))
        return false;
    // An empty private file first: the decryption replaces it keeping its rights, so the
    // plain content is never readable by others, not even for a moment.
    {
        QFile leer(kopie);
        // NewOnly fails if the file has reappeared meanwhile. The rights are narrowed before any
        // content is written.
        if (!leer.open(QIODevice::NewOnly | QIODevice::WriteOnly) || !leer.setPermissions(kNurBesitzer))
            return false;
    }
    // The chain runs each step only after the earlier ones succeeded: decrypt into the copy,
    // encrypt it onto itself for the school key, set the rights again, then confirm the result is
    // a protected message.
    const bool ok = DecryptNotendatei(notenDatei, kopie) && EncryptPGPDatei(kopie, kopie, schulSchluessel)
                    && QFile::setPermissions(kopie, kNurBesitzer) && IsVerschluesseltePGPDatei(kopie);
    if (!ok)
        entferneKopie(kopie);
    return ok;
}

void Action_NotendateiUploadExecute(tFTPConnection& con, const ServerFenster& fenster)
{
    // While other processing runs, the action ends without a message.
    if (VerarbeitungAktiv)
        return;
    // Actions are switched back on at the end only if they were on before; aktionen does nothing
    // otherwise.
    const bool warAn = fenster.aktionenAn ? fenster.aktionenAn() : true;
    const QString datei = WLQDat.NotenDateiFN;
    if (datei.isEmpty()) {
        uploadNichtMoeglich(QStringLiteral("Notendatei nicht festgelegt."));
        return;
    }
    if (!QFileInfo::exists(datei)) {
        uploadNichtMoeglich(QStringLiteral("Notendatei\r") + datei + QStringLiteral("\rnicht vorhanden."));
        return;
    }
    if (!QFileInfo::exists(WLQDat.PubKeySchuleFN)) {
        uploadNichtMoeglich(QStringLiteral("Öffentlicher Schlüssel der Schule\r") + WLQDat.PubKeySchuleFN
                            + QStringLiteral("\rnicht vorhanden"));
        return;
    }
    auto aktionen = [&](bool an) {
        if (warAn && fenster.setActionsEnabled)
            fenster.setActionsEnabled(an);
    };
    aktionen(false);
    // Closing may be refused (the missing-grades question). The actions are then restored and
    // nothing is uploaded.
    if (fenster.notendateiSchliessen && !fenster.notendateiSchliessen(true)) {
        aktionen(true);
        return;
    }
    WLQDat.IsOpenDBRZT = false;
    // The busy flag keeps the window from closing under the transfer (the panel and the
    // dialogs let events through); a close asked for meanwhile happens afterwards.
    BeginDatenverarbeitung();

    const QString name = QFileInfo(datei).fileName();
    // Only Yes proceeds; No and Cancel both go straight to reopening the grade file below.
    if (ShowMessageDlg(QStringLiteral("Notendatei vom ") + GetFileDateText(datei) + kCr + kCr
                           + QStringLiteral("auf den Server laden?"),
                       mtConfirmation, mbYes | mbNo | mbCancel, 0, mrNo)
        == mrYes) {
        // The copy keeps the grade file's name, and that same name is used in both server folders.
        const QString kopie = WLQDat.TempPath + name;
        if (!ErzeugeUploadKopie(datei, kopie, WLQDat.PubKeySchuleFN)) {
            uploadNichtMoeglich(QStringLiteral("Fehler beim Verschlüsseln der Notendatei."));
        } else if (con.RConnect(true)) {
            if (fenster.meldungZeigen)
                fenster.meldungZeigen(QStringLiteral("Notendatei wird auf den Server gespeichert - Bitte warten ..."));
            // Short-circuit: when the section or window check fails, nothing is sent.
            bool ok = CheckNotendateiAbgabe(con, fenster) && sendeGeschuetzt(con, QStringLiteral("upload"), kopie, name);
            if (ok) {
                // The rotation's result is not used; only the second send decides ok.
                RotateServerSicherung(con, QStringLiteral("sicherung"), datei);
                ok = sendeGeschuetzt(con, QStringLiteral("sicherung"), datei, name);
            }
            if (fenster.meldungVerbergen)
                fenster.meldungVerbergen();
            if (ok) {
                ShowTaskMessageDlg(QStringLiteral("Upload"), QStringLiteral("Ihre Notendatei wurde erfolgreich gespeichert."),
                                   QStringLiteral("Hinweis:\rDer Inhalt der Notendatei auf dem Notenserver\rkann mit "
                                                  "Hilfe des Befehls\rOnline -> Zeige Leistungsdaten auf dem "
                                                  "Notenserver\reingesehen werden."),
                                   mtInformation, mbOK);
                WriteServerProtokoll(con, QStringLiteral("Upload: Notendatei: ") + name, false);
                if (fenster.NDAufServerGesichert)
                    *fenster.NDAufServerGesichert = true;
            } else if (con.Abgebrochen()) {
                // The teacher cancelled: the server keeps its last delivery; no message.
                WriteProtokoll(QStringLiteral("Upload abgebrochen: Notendatei: ") + name);
            } else {
                ShowMessageDlg(QStringLiteral("Notendatei konnte NICHT auf den Server gespeichert werden"), mtError, mbOK);
            }
            // Disconnects on every path that connected, before the temporary copy is deleted.
            con.RDisConnect(false);
        }
        entferneKopie(kopie);
    }

    EndDatenverarbeitung();
    // IsOpenDBRZT follows whether reopening succeeded, and stays false without the callback.
    WLQDat.IsOpenDBRZT = fenster.notendateiOeffnenDb ? fenster.notendateiOeffnenDb(datei) : false;
    aktionen(true);
    if (fenster.updateStatusBar)
        fenster.updateStatusBar();
}

} // namespace wlq
