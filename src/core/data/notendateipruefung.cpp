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
#include <QTemporaryFile>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcPruefung, "wlq.notendateipruefung")

QString tempOrdner()
{
    const QString t = WLQDat.TempPath;
    if (!t.isEmpty() && QFileInfo(t).isDir())
        return t.endsWith(QLatin1Char('/')) ? t : t + QLatin1Char('/');
    return QDir::tempPath() + QLatin1Char('/');
}

// Removes the plain copy on every way out of the check.
struct KopieEntfernen {
    QString pfad;
    ~KopieEntfernen()
    {
        if (!pfad.isEmpty())
            QFile::remove(pfad);
    }
};

} // namespace

bool PruefeGeschuetzteNotendatei(const QString& datei, QString& grund)
{
    grund.clear();
    const QString name = QFileInfo(datei).fileName();
    if (!QFileInfo(datei).isFile()) {
        grund = QStringLiteral("Die Notendatei ") + name + QStringLiteral(" ist nicht vorhanden.");
        return false;
    }
    const QString ring = GetSecretKeyDatei();
    if (ring.isEmpty() || !QFileInfo::exists(ring)) {
        grund = QStringLiteral("Der private Schlüssel des Benutzers ist nicht vorhanden.");
        return false;
    }

    // A name of our own in the temporary folder; the decryption replaces it atomically and
    // writes the plain content readable by its owner only.
    QTemporaryFile platz(tempOrdner() + QStringLiteral("wlq_pruefung_XXXXXX.rzt"));
    platz.setAutoRemove(false);
    if (!platz.open()) {
        grund = QStringLiteral("Im temporären Ordner kann keine Prüfkopie angelegt werden.");
        return false;
    }
    KopieEntfernen entfernen{platz.fileName()};
    platz.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    platz.close();

    const QString passphrase = WLQDat.Lehrer.PGPPassphrase;
    pgp::Result r = pgp::decryptFile(datei, entfernen.pfad, ring, passphrase);
    // A message for an earlier key pair of the teacher opens with its kept ring.
    const QStringList alte = GetAlteSecretKeyDateien();
    for (qsizetype i = 0; !r.ok && r.noFittingKey && i < alte.size(); ++i) {
        const pgp::Result alt = pgp::decryptFile(datei, entfernen.pfad, alte[i], passphrase);
        if (!alt.noFittingKey)
            r = alt;
    }
    if (!r.ok) {
        qCInfo(lcPruefung).noquote() << "decrypt" << datei << "failed:" << r.detail << r.error;
        if (r.noFittingKey)
            grund = QStringLiteral("Die Notendatei ") + name
                + QStringLiteral(" ist nicht für den Schlüssel des Benutzers verschlüsselt.");
        else if (r.badPassphrase)
            grund = QStringLiteral("Die Passphrase öffnet den privaten Schlüssel nicht, mit dem die Notendatei ") + name
                + QStringLiteral(" verschlüsselt ist.");
        else
            grund = QStringLiteral("Die Notendatei ") + name + QStringLiteral(" kann nicht entschlüsselt werden: ")
                + DecryptFehlertext(r.error);
        return false;
    }

    TRZTVerbindung con;
    const TDBPasswoerter& pw = GetDBPasswoerter();
    bool offen = false;
    for (const QString& passwort : {pw.aktuell, pw.alt}) {
        try {
            con.Open(entfernen.pfad, passwort);
            offen = true;
            break;
        } catch (const std::exception& e) {
            con.Close();
            qCInfo(lcPruefung).noquote() << "open" << datei << "failed:" << e.what();
        }
    }
    if (!offen) {
        grund = QStringLiteral("Die entschlüsselte Notendatei ") + name + QStringLiteral(" ist keine lesbare Notendatei.");
        return false;
    }
    QStringList fehlend;
    try {
        QStringList tabellen;
        for (const std::string& t : con.Db().tableNames())
            tabellen << QString::fromStdString(t).toLower();
        for (const QString& t : RequiredGradeTables())
            if (!tabellen.contains(t.toLower()))
                fehlend << t;
    } catch (const std::exception& e) {
        con.Close();
        qCInfo(lcPruefung).noquote() << "tables of" << datei << "unreadable:" << e.what();
        grund = QStringLiteral("Die entschlüsselte Notendatei ") + name + QStringLiteral(" ist keine lesbare Notendatei.");
        return false;
    }
    con.Close();
    if (!fehlend.isEmpty()) {
        grund = QStringLiteral("Der Notendatei ") + name + QStringLiteral(" fehlen die Tabellen: ")
            + fehlend.join(QStringLiteral(", ")) + QLatin1Char('.');
        return false;
    }
    return true;
}

} // namespace wlq
