/*
 * Implements the key actions and the start-up key check on top of WLQDat. The teacher's passphrase
 * lives in WLQDat.Lehrer.PGPPassphrase, and every path that changes it through the dialog then
 * calls passphraseSpeichern, so the settings file and the connection file receive it.
 * Action_PGPKeyGenExecute either generates directly from a stored passphrase or goes through the
 * key dialog, and SchluesselPruefung reuses it when the passphrase is missing or no pair exists.
 * The test and upload actions work on the connection handed in by ServerAktionVerbinden, and
 * InstallSchluesselAktionen binds every handler to the window's SchluesselPaarErzeugt flag.
 */
#include "ui/keys/schluesselaktionen.h"

#include "core/config/connectionfile.h"
#include "core/config/settings.h"
#include "core/protect/cryptutils.h"
#include "core/protect/keyrings.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "ui/keys/pgpkeygen.h"
#include "ui/keys/uploadergebnis.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/transfer/serveraktionen.h"

#include <QFileInfo>

namespace wlq {

namespace {

// Caption of every message box shown through info.
const QString kPruefung = QStringLiteral("Schlüsselprüfung");

void info(const QString& instruction, const QString& content, MsgDlgType type)
{
    ShowTaskMessageDlg(kPruefung, instruction, content, type, mbOK);
}

// Base path of the key-ring files: the key folder followed directly by the teacher's abbreviation,
// e.g. KeyPath "/key/" and Kuerzel "ABC" give "/key/ABC".
QString basisName()
{
    return WLQDat.KeyPath + WLQDat.Lehrer.Kuerzel;
}

// The passphrase the teacher chose or typed is kept where the next start reads it: the
// settings file and the teacher's part of the connection file (proxy and server keys stay).
void passphraseSpeichern()
{
    // The teacher's value is copied into the top-level field first, so that the settings written
    // next carry the current passphrase.
    WLQDat.PGPPassphrase = WLQDat.Lehrer.PGPPassphrase;
    WriteEinstellungen(WLQDat);
    WriteVerbindungsdatei(WLQDat.IniPath + QStringLiteral("wlq_vd.ini"), IniSchluessel, WLQDat.Lehrer);
}

} // namespace

void Action_PGPKeyGenExecute(bool& paarErzeugt)
{
    // A reference, not a copy: the dialog writes the accepted passphrase straight into
    // WLQDat.Lehrer.
    QString& passphrase = WLQDat.Lehrer.PGPPassphrase;
    // The replacement question is asked only when a pair and a stored passphrase both exist; any
    // answer but Yes returns with paarErzeugt unchanged. A pair without a passphrase goes to the
    // dialog without this question.
    if (HasPGPSchluesselpaar() && !passphrase.isEmpty()
        && ShowTaskMessageDlg(QStringLiteral("Schlüsselpaar erzeugen"), QStringLiteral("Schlüsselpaar bereits vorhanden!"),
                              QStringLiteral("Neues Paar erzeugen?"), mtWarning, mbYes | mbNo, 0, mrNo)
            != mrYes)
        return;
    // With a stored passphrase no dialog appears and nothing is saved, since the passphrase is
    // already stored; paarErzeugt takes the generation's result, so a failure sets it false even
    // if it was true before.
    if (!passphrase.isEmpty()) {
        paarErzeugt = CreatePGPSchluesselpaar(passphrase, WLQDat.Lehrer.Kuerzel, basisName());
        return;
    }
    // ShowPGPKeyGen changes the passphrase only on OK, and in generate mode the rings are written
    // by then, so only storing the passphrase remains.
    if (ShowPGPKeyGen(passphrase, WLQDat.Lehrer.Kuerzel, basisName())) {
        passphraseSpeichern();
        paarErzeugt = true;
    }
}

void Action_KeyTestExecute(tFTPConnection& con)
{
    const QString& passphrase = WLQDat.Lehrer.PGPPassphrase;
    // The test needs the passphrase to open the secret key, so an empty one ends the action before
    // any file is used.
    if (passphrase.isEmpty()) {
        info(QStringLiteral("Fehler bei der Überprüfung des Schlüsselpaars!"),
             QStringLiteral("Passphrase wurde nicht eingegeben!"), mtError);
        return;
    }
    const QString testDatei = WLQDat.TempPath + QStringLiteral("Schluessel_Test");
    const QString geheim = GetSecretKeyDatei();
    // The local pair is tested first; a mismatch ends the action, so the server is never
    // contacted.
    if (!TestPGPSchluesselpaar(testDatei, GetPublicKeyDatei(), geheim, passphrase)) {
        info(QStringLiteral("Fehler bei der Überprüfung des Schlüsselpaars!"),
             QStringLiteral("Das im Ordner \"\\Key\" gespeicherte Schlüsselpaar passt nicht zueinander!"), mtError);
        return;
    }
    // Offline, the success message has no content and the action stops after it; online, the
    // message announces the server check.
    const bool online = WLQDat.OnlineModus;
    info(QStringLiteral("Überprüfung des lokalen Schlüsselpaars war erfolgreich!"),
         online ? QStringLiteral("Es wird jetzt überprüft, ob der auf dem Notenserver gespeicherte öffentliche "
                                 "Schlüssel zum privaten, lokal gespeicherten Schlüssel passt ...")
                : QString(),
         mtInformation);
    if (!online)
        return;
    // The server's copy stays in the temporary folder after the test.
    const QString kopie = WLQDat.TempPath + QStringLiteral("pk.pkr");
    // A failed download is reported as no public key on the server; the local result already shown
    // stands.
    if (!con.RFileDownload(1, QStringLiteral("key"), QFileInfo(GetPublicKeyDatei()).fileName(), kopie, false, true, true)) {
        info(QStringLiteral("Überprüfung des Schlüsselpaars nicht vollständig!"),
             QStringLiteral("Auf dem Notenserver befindet sich kein öffentlicher Schlüssel."), mtInformation);
        return;
    }
    // Same test file, secret ring and passphrase as the local test, with the downloaded public
    // ring in place of the local one.
    if (TestPGPSchluesselpaar(testDatei, kopie, geheim, passphrase))
        info(QStringLiteral("Überprüfung des Schlüsselpaars erfolgreich abgeschlossen!"),
             QStringLiteral("Das lokal gespeicherte Schlüsselpaar und der auf dem Notenserver gespeicherte öffentliche "
                            "Schlüssel sind zueinander kompatibel."),
             mtInformation);
    else
        info(QStringLiteral("Fehler bei der Überprüfung der Schlüssel!"),
             QStringLiteral("Das lokal gespeicherte Schlüsselpaar und der auf dem Notenserver gespeicherte öffentliche "
                            "Schlüssel sind NICHT zueinander kompatibel."),
             mtError);
}

void Action_PubKeyUploadExecute(tFTPConnection& con, bool& paarErzeugt)
{
    // Answering No to the offer still reaches the existence check below, which then ends the
    // action without an upload.
    if (!QFileInfo::exists(GetPublicKeyDatei())
        && ShowTaskMessageDlg(QStringLiteral("Öffentlichen Schlüssel hochladen"),
                              QStringLiteral("Öffentlicher Schlüssel nicht vorhanden!"), QStringLiteral("Neues Paar erzeugen?"),
                              mtWarning, mbYes | mbNo, 0, mrNo)
            == mrYes)
        Action_PGPKeyGenExecute(paarErzeugt);
    // Checked again because the generation above may have just created the public ring.
    const QString pub = GetPublicKeyDatei();
    if (!QFileInfo::exists(pub))
        return;
    // Binary: a key ring is no text. Once on the server, the pair is no longer "new".
    if (con.RFileUpload(1, 0, QStringLiteral("key"), pub, pub, true, true))
        paarErzeugt = false;
}

bool SchluesselPruefung(bool& paarErzeugt)
{
    QString& passphrase = WLQDat.Lehrer.PGPPassphrase;
    // A stored passphrase that no longer opens the secret key would lock the teacher out of
    // every grade file: it is typed again in the key dialog's passphrase mode (which takes
    // only one that opens the key) and stored. The unlock run ahead after the sign-on has
    // tried it already, so a fitting one costs nothing here.
    if (!passphrase.isEmpty() && HasPGPSchluesselpaar()) {
        const QString ring = GetSecretKeyDatei();
        if (!pgp::isUnlocked(ring, passphrase) && !PruefePassphrase(ring, passphrase)) {
            // A separate string, so that a cancelled dialog leaves the stored passphrase
            // untouched; only a non-empty accepted one replaces it.
            QString neu;
            if (ShowTaskMessageDlg(QStringLiteral("Schlüsselüberprüfung"),
                                   QStringLiteral("Die gespeicherte Passphrase passt nicht zu Ihrem privaten Schlüssel."),
                                   QStringLiteral("Passphrase eingeben?"), mtError, mbYes | mbNo | mbCancel)
                    == mrYes
                && ShowPGPKeyGen(neu, QString(), QString(), ring) && !neu.isEmpty()) {
                passphrase = neu;
                passphraseSpeichern();
                SchluesselVorbereiten();
            }
        }
    }
    // A stored passphrase that still does not fit (the teacher declined above) is non-empty, so
    // this block is skipped and the check still returns true as long as a pair exists.
    if (passphrase.isEmpty() && HasPGPSchluesselpaar()) {
        if (ShowTaskMessageDlg(QStringLiteral("Schlüsselüberprüfung"),
                               QStringLiteral("Zum bestehenden Schlüsselpaar fehlt die Passphrase, die Ihren privaten "
                                              "Schlüssel sichert. "),
                               QStringLiteral("Passphrase eingeben?"), mtError, mbYes | mbNo | mbCancel)
            == mrYes
            // Only a passphrase that opens the secret key is taken.
            && ShowPGPKeyGen(passphrase, QString(), QString(), GetSecretKeyDatei()))
            passphraseSpeichern();
        // Still empty means the dialog was declined or cancelled; the stronger question follows,
        // and No or Cancel stops the start-up.
        if (passphrase.isEmpty()) {
            if (ShowTaskMessageDlg(
                    QStringLiteral("Schlüsselüberprüfung"),
                    QStringLiteral("Zum bestehenden Schlüsselpaar fehlt die Passphrase, die Ihren privaten Schlüssel "
                                   "sichert. Wenn Sie die Passphrase nicht kennen, müssen Sie ein neues Schlüsselpaar "
                                   "erzeugen. Bestehende Notendateien können mit dem neuen Schlüssel nicht mehr "
                                   "bearbeitet werden!"),
                    QStringLiteral("Schlüsselpaar neu erzeugen?"), mtError, mbYes | mbNo | mbCancel, 0, mrNo)
                != mrYes)
                return false;
            // The old pair is kept by the generation, not deleted: so "still no pair" means
            // "no new pair generated".
            const bool vorher = paarErzeugt;
            // Cleared so only this generation's success counts. With an empty passphrase
            // Action_PGPKeyGenExecute skips its replacement question and opens the dialog, setting
            // the flag only on OK; otherwise the earlier value is restored.
            paarErzeugt = false;
            Action_PGPKeyGenExecute(paarErzeugt);
            if (!paarErzeugt) {
                paarErzeugt = vorher;
                return false;
            }
        }
    }
    // Start with no pair at all: one generation attempt (without a dialog if a passphrase is
    // stored); still no pair stops the start-up.
    if (!HasPGPSchluesselpaar()) {
        Action_PGPKeyGenExecute(paarErzeugt);
        if (!HasPGPSchluesselpaar())
            return false;
    }
    return true;
}

void InstallSchluesselAktionen(TFWLQ& window)
{
    TFWLQ* w = &window;
    // The handlers capture the window pointer and read SchluesselPaarErzeugt at trigger time, so
    // the window must outlive its actions.
    w->actions()->connectHandler(QStringLiteral("Action_PGPKeyGen"), [w] { Action_PGPKeyGenExecute(w->SchluesselPaarErzeugt); });
    ServerAktionVerbinden(window, QStringLiteral("Action_KeyTest"), [](tFTPConnection& con) { Action_KeyTestExecute(con); });
    ServerAktionVerbinden(window, QStringLiteral("Action_PubKeyUpload"),
                          [w](tFTPConnection& con) { Action_PubKeyUploadExecute(con, w->SchluesselPaarErzeugt); });
    ServerAktionVerbinden(window, QStringLiteral("Action_ShowUploadErgebnis"),
                          [w](tFTPConnection& con) { Action_ShowUploadErgebnisExecute(*w, con); });
    startupErweiterungen().schluesselPruefung = [w] { return SchluesselPruefung(w->SchluesselPaarErzeugt); };
}

} // namespace wlq
