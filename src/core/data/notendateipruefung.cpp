#include "core/data/notendateipruefung.h"

#include "core/data/gradetables.h"
#include "core/data/kaltordb.h"
#include "core/protect/cryptutils.h"
#include "core/protect/keyrings.h"
#include "core/state/wlqdat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <exception>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcPruefung, "wlq.pruefung", QtInfoMsg)

bool scheitert(QString& grund, const QString& text, const QString& datei, const QString& detail)
{
    grund = text;
    qCWarning(lcPruefung).noquote() << "check of" << datei << "failed:" << detail;
    return false;
}

// A folder of our own for the plain copy: 0700, so nothing of it is readable by others
// even while it is written.
QString ordnerFuerKopie()
{
    const QString temp = WLQDat.TempPath;
    if (!temp.isEmpty() && QFileInfo(temp).isDir() && QFileInfo(temp).isWritable())
        return temp;
    return QDir::tempPath();
}

// Decrypts `quelle` (the file checked, or a layer of it) into `ziel` with the teacher's key:
// the current ring first, then the kept rings of earlier pairs (newest first), so a file
// encrypted for an earlier key of the teacher is as usable as the program's opening finds
// it. A kept ring the passphrase does not open counts as not fitting here; the opening asks
// for its passphrase itself. False with `grund` for the teacher.
bool entschluessele(const QString& datei, const QString& quelle, const QString& ziel, QString& grund)
{
    QStringList ringe{GetSecretKeyDatei()};
    ringe += GetAlteSecretKeyDateien();
    const QString passphrase = WLQDat.Lehrer.PGPPassphrase;
    pgp::Result erstes;
    for (int i = 0; i < ringe.size(); ++i) {
        if (!QFileInfo::exists(ringe[i]))
            continue;
        const pgp::Result r = pgp::decryptFile(quelle, ziel, ringe[i], passphrase);
        if (r.ok)
            return true;
        if (i == 0)
            erstes = r;
        if (!r.noFittingKey && i == 0)
            break; // the teacher's own key fits: the failure is the file's or the passphrase's
    }
    if (erstes.badPassphrase)
        return scheitert(grund, QStringLiteral("Die Passphrase passt nicht zum geheimen Schlüssel."), datei,
                         erstes.detail);
    if (erstes.noFittingKey)
        return scheitert(grund, QStringLiteral("Die Datei ist nicht für Ihren Schlüssel verschlüsselt."), datei,
                         erstes.detail.isEmpty() ? QStringLiteral("no fitting secret key") : erstes.detail);
    return scheitert(grund, QStringLiteral("Die Datei ist beschädigt und kann nicht entschlüsselt werden."), datei,
                     erstes.detail.isEmpty() ? erstes.error : erstes.detail);
}

} // namespace

bool PruefeGeschuetzteNotendatei(const QString& datei, QString& grund)
{
    grund.clear();
    if (!QFileInfo(datei).isFile())
        return scheitert(grund, QStringLiteral("Die Datei ist nicht vorhanden."), datei, QStringLiteral("missing"));
    if (!IsVerschluesseltePGPDatei(datei))
        return scheitert(grund, QStringLiteral("Die Datei ist keine verschlüsselte Notendatei."), datei,
                         QStringLiteral("not an encrypted OpenPGP message"));

    QTemporaryDir ordner(ordnerFuerKopie() + QStringLiteral("/wlq-pruefung-XXXXXX"));
    if (!ordner.isValid())
        return scheitert(grund, QStringLiteral("Für die Prüfung kann keine temporäre Datei angelegt werden."), datei,
                         ordner.errorString());
    QFile::setPermissions(ordner.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString kopie = ordner.filePath(QStringLiteral("pruefung.rzt"));

    if (!entschluessele(datei, datei, kopie, grund))
        return false;
    // A message inside the message (what an earlier version made of a file another program
    // had encrypted) comes off as the opening takes it off, as many layers deep: what opens
    // as the grade file passes here too.
    const QString innen = ordner.filePath(QStringLiteral("innen.rzt"));
    for (int lage = 0; lage < kInnereNachrichten && IsPGPDatei(kopie); ++lage) {
        if (!entschluessele(datei, kopie, innen, grund))
            return false;
        if (!QFile::remove(kopie) || !QFile::rename(innen, kopie))
            return scheitert(grund, QStringLiteral("Für die Prüfung kann keine temporäre Datei angelegt werden."), datei,
                             QStringLiteral("inner message cannot replace the outer one"));
    }

    try {
        TRZTVerbindung con;
        const TDBPasswoerter& pw = GetDBPasswoerter();
        std::string ersterFehler;
        bool offen = false;
        for (const QString& p : {pw.aktuell, pw.alt}) {
            try {
                con.Open(kopie, p);
                offen = true;
                break;
            } catch (const std::exception& e) {
                con.Close();
                if (ersterFehler.empty())
                    ersterFehler = e.what();
            }
        }
        if (!offen)
            return scheitert(grund, QStringLiteral("Die entschlüsselte Datei ist keine lesbare Notendatei."), datei,
                             QString::fromStdString(ersterFehler));
        QStringList vorhanden;
        for (const std::string& n : con.Db().tableNames())
            vorhanden << QString::fromStdString(n);
        for (const QString& tabelle : RequiredGradeTables()) {
            if (!vorhanden.contains(tabelle, Qt::CaseInsensitive)) {
                con.Close();
                return scheitert(grund,
                                 QStringLiteral("Der entschlüsselten Datei fehlt die Tabelle \"%1\".").arg(tabelle),
                                 datei, QStringLiteral("table missing: ") + tabelle);
            }
            // Every row and value of the table read once: a damaged page shows here.
            jet::ResultSet rs = con.Db().query("SELECT * FROM " + tabelle.toStdString());
            while (rs.next())
                for (std::size_t c = 0; c < rs.columnCount(); ++c)
                    (void)rs.value(c);
        }
        con.Close();
    } catch (const std::exception& e) {
        return scheitert(grund, QStringLiteral("Die entschlüsselte Datei ist beschädigt."), datei,
                         QString::fromLocal8Bit(e.what()));
    }
    return true;
}

} // namespace wlq
