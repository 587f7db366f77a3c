/*
 * Fetches files over HTTPS with libcurl, into memory or into an AtomicFile, and drives the update
 * check and download with them. laden configures one easy handle and passes a Transfer to the
 * write and progress callbacks, which record the size limit, cancel and stall there, and laden
 * copies these into the HttpsAntwort. pruefe fetches the control file and its detached signature,
 * checks the signature through temporary files, parses the file and compares versions, keeping the
 * result in m_steuerdatei. lade relies on that stored result to fetch the signature and the
 * package, so a successful pruefe must come first.
 */
#include "exchange/webupdate.h"

#include "core/protect/cryptutils.h"
#include "core/update/updateinstallation.h"
#include "shared/atomicfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcUpdate, "wlq.update")

struct Transfer {
    // Exactly one of puffer and datei is set: HttpsLaden fills the buffer, HttpsLadenInDatei the
    // file.
    QByteArray* puffer = nullptr;
    QIODevice* datei = nullptr;
    qint64 max = 0;
    // Bytes accepted so far, checked against max before each chunk.
    qint64 geschrieben = 0;
    bool zuGross = false;
    bool abgebrochen = false;
    bool stillstand = false;
    bool schreibFehler = false;
    const DownloadFortschritt* fortschritt = nullptr;
    // Time since the last byte came (or since the start).
    qint64 stillstandMs = 30000;
    QElapsedTimer seitLetztemByte;
    // laden sets this to 0 before the transfer, so the first progress call at 0 bytes does not
    // restart the stall clock.
    qint64 letzterStand = -1;
};

size_t schreibe(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 len = qint64(size * n);
    // Example: max 65536, 65000 written, a chunk of 1000 gives 66000 > 65536, so the transfer
    // stops before any byte of the chunk is stored.
    if (t->geschrieben + len > t->max) {
        t->zuGross = true;
        // Returning fewer bytes than libcurl passed makes it abort the transfer with a write
        // error.
        return 0;
    }
    if (t->puffer)
        t->puffer->append(data, len);
    else if (t->datei->write(data, len) != len) {
        t->schreibFehler = true;
        return 0;
    }
    t->geschrieben += len;
    return size_t(len);
}

// libcurl calls this while data come and about once a second without: the cancel and the
// stall check happen here (its own low-speed limit averages and misses a trickle's gaps).
int fortschritt(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    // The cancel is checked before the stall, so a cancel that comes during a stall reports
    // abgebrochen. The first test skips an empty std::function.
    if (t->fortschritt && *t->fortschritt && !(*t->fortschritt)(qint64(now), qint64(total))) {
        t->abgebrochen = true;
        return 1;
    }
    // Only a change in received bytes restarts the clock. Example: with stillstandMs 30000 and now
    // stuck at 4096, the first call after 30 s ends the transfer.
    if (qint64(now) != t->letzterStand) {
        t->letzterStand = qint64(now);
        t->seitLetztemByte.restart();
    } else if (t->seitLetztemByte.elapsed() > t->stillstandMs) {
        t->stillstand = true;
        // A nonzero return makes libcurl abort the transfer.
        return 1;
    }
    return 0;
}

HttpsAntwort laden(const QString& url, const QString& caDatei, Transfer& t)
{
    static std::once_flag once;
    // curl_global_init must run once before any handle exists, even with several worker threads
    // calling laden.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpsAntwort a;
    CURL* c = curl_easy_init();
    if (!c) {
        a.fehler = QStringLiteral("curl_easy_init failed");
        return a;
    }
    char fehler[CURL_ERROR_SIZE] = {};
    const QByteArray u = url.toUtf8();
    const QByteArray ca = QFile::encodeName(caDatei);
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // Only https is allowed, and with redirects off a 3xx answer comes back as its own status and
    // fails ok().
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Without a CA file libcurl uses its default trust store.
    if (!caDatei.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    // This keeps libcurl from using signals, which worker threads need.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
    t.seitLetztemByte.start();
    t.letzterStand = 0;
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, fehler);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, schreibe);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, fortschritt);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "WLQ-Zensurwerker");
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    curl_easy_cleanup(c);
    // Any HTTP status means the server was reached, even if the transfer was later aborted by a
    // callback.
    a.verbunden = rc == CURLE_OK || a.status > 0;
    a.abgebrochen = t.abgebrochen;
    a.zuGross = t.zuGross;
    a.stillstand = t.stillstand;
    if (rc != CURLE_OK)
        a.fehler = QString::fromUtf8(*fehler ? fehler : curl_easy_strerror(rc));
    else if (t.schreibFehler)
        a.fehler = QStringLiteral("write failed");
    if (t.schreibFehler)
        a.status = 0;
    qCInfo(lcUpdate).noquote() << "GET" << url << "->" << a.status << a.fehler;
    return a;
}

} // namespace

HttpsAntwort HttpsLaden(const QString& url, const QString& caDatei, qint64 maxBytes, QByteArray* ziel,
                        const DownloadFortschritt& fortschritt, int stillstandMs)
{
    // The buffer is cleared before and after a failed transfer, so a caller never sees a partial
    // body.
    ziel->clear();
    Transfer t;
    t.puffer = ziel;
    t.max = maxBytes;
    t.fortschritt = &fortschritt;
    t.stillstandMs = stillstandMs;
    HttpsAntwort a = laden(url, caDatei, t);
    if (!a.ok())
        ziel->clear();
    return a;
}

HttpsAntwort HttpsLadenInDatei(const QString& url, const QString& caDatei, qint64 maxBytes, const QString& zielDatei,
                               const DownloadFortschritt& fortschritt, int stillstandMs)
{
    AtomicFile datei(zielDatei);
    if (!datei.open()) {
        HttpsAntwort a;
        a.fehler = datei.errorString();
        return a;
    }
    Transfer t;
    t.datei = &datei;
    t.max = maxBytes;
    t.fortschritt = &fortschritt;
    t.stillstandMs = stillstandMs;
    HttpsAntwort a = laden(url, caDatei, t);
    // The file is committed only after a good transfer; otherwise the temporary is discarded. If
    // the commit itself fails, status 0 turns a good answer into a failure carrying the file's
    // error text.
    if (!a.ok() || !datei.commit()) {
        datei.cancelWriting();
        if (a.ok()) {
            a.status = 0;
            a.fehler = datei.errorString();
        }
    }
    return a;
}

WebUpdate::WebUpdate(UpdateEinstellungen einstellungen)
    : m_einstellungen(std::move(einstellungen))
{
    while (m_einstellungen.server.endsWith(QLatin1Char('/')))
        m_einstellungen.server.chop(1);
}

QString WebUpdate::steuerdateiUrl() const
{
    return m_einstellungen.server + QLatin1String(kUpdateSteuerPfad);
}

QString WebUpdate::steuerdateiSignaturUrl() const
{
    return m_einstellungen.server + QLatin1String(kUpdateSteuerSignaturPfad);
}

QString WebUpdate::dateiUrl(const QString& name) const
{
    // Beside the control file; the name is one of the fixed names (checked before).
    return m_einstellungen.server + QStringLiteral("/wlq/") + QString::fromUtf8(QUrl::toPercentEncoding(name));
}

namespace {

// The control file's detached signature over exactly the bytes fetched, checked against the
// maker's key through files of our own (the OpenPGP layer reads files).
bool steuerdateiSigniert(const QByteArray& text, const QByteArray& signatur, const QString& schluesselDatei,
                         QString& fehler)
{
    // The folder and both files inside it are removed when ordner goes out of scope.
    QTemporaryDir ordner;
    if (!ordner.isValid()) {
        fehler = QStringLiteral("kein temporärer Ordner");
        return false;
    }
    const QString daten = ordner.filePath(QStringLiteral("wlq_update.inf"));
    const QString sig = ordner.filePath(QStringLiteral("wlq_update.inf.sig"));
    for (const auto& [pfad, inhalt] : {std::pair{daten, text}, std::pair{sig, signatur}}) {
        QFile f(pfad);
        if (!f.open(QIODevice::WriteOnly) || f.write(inhalt) != inhalt.size()) {
            fehler = f.errorString();
            return false;
        }
    }
    const pgp::Result r = pgp::verifyDetached(daten, sig, schluesselDatei);
    if (!r.ok)
        fehler = r.error + QStringLiteral(" (") + r.detail + QLatin1Char(')');
    return r.ok;
}

} // namespace

WebUpdate::Pruefung WebUpdate::pruefe(const QString& eigeneVersion, const QString& schluesselDatei,
                                      const std::function<bool()>& abbrechen)
{
    // Reset first, so a failed check leaves no control data from an earlier check.
    m_steuerdatei = {};
    m_fehler.clear();
    UpdateLog(QStringLiteral("Prüfe ") + steuerdateiUrl());
    // Returning true keeps the transfer going; with no abbrechen set it never cancels.
    const DownloadFortschritt f = [&abbrechen](qint64, qint64) { return !abbrechen || !abbrechen(); };
    QByteArray text;
    // The control file is capped at 64 KiB; anything larger ends as zuGross.
    const HttpsAntwort a = HttpsLaden(steuerdateiUrl(), m_einstellungen.caDatei, 64 * 1024, &text, f,
                                      m_einstellungen.stillstandMs);
    if (a.abgebrochen) {
        UpdateLog(QStringLiteral("Prüfung abgebrochen"));
        return Pruefung::Abgebrochen;
    }
    if (a.stillstand) {
        UpdateLog(QStringLiteral("Steuerdatei: keine Daten mehr vom Server - abgebrochen"));
        return Pruefung::Stillstand;
    }
    if (!a.verbunden) {
        UpdateLog(QStringLiteral("Keine Verbindung: ") + a.fehler);
        return Pruefung::KeineVerbindung;
    }
    // The server answered, but not with 200, for example 404: this counts as no update rather than
    // no connection.
    if (!a.ok()) {
        UpdateLog(QStringLiteral("Keine Steuerdatei (HTTP %1) %2").arg(a.status).arg(a.fehler));
        return Pruefung::KeinUpdate;
    }
    // The version and the digest count only when the maker signed them: an old control file
    // (and its package) replayed under a newer number fails here.
    QByteArray signatur;
    const HttpsAntwort s = HttpsLaden(steuerdateiSignaturUrl(), m_einstellungen.caDatei, 64 * 1024, &signatur, f,
                                      m_einstellungen.stillstandMs);
    if (s.abgebrochen)
        return Pruefung::Abgebrochen;
    if (s.stillstand)
        return Pruefung::Stillstand;
    QString fehler = s.ok() ? QString() : QStringLiteral("HTTP %1 %2").arg(s.status).arg(s.fehler);
    // Short-circuit: the signature is verified only when its download succeeded; otherwise fehler
    // already holds the HTTP status and text.
    if (!s.ok() || !steuerdateiSigniert(text, signatur, schluesselDatei, fehler)) {
        UpdateLog(QStringLiteral("Signatur der Steuerdatei fehlt oder ist ungültig: ") + fehler);
        return Pruefung::NichtSigniert;
    }
    const SteuerdateiErgebnis r = LeseUpdateSteuerdatei(text);
    if (!r.ok) {
        UpdateLog(QStringLiteral("Steuerdatei unlesbar: ") + r.fehler);
        m_fehler = r.fehler;
        return Pruefung::Ungueltig;
    }
    m_steuerdatei = r.daten;
    UpdateLog(QStringLiteral("Version auf dem Server ") + r.daten.version + QStringLiteral(", eigene Version ")
              + eigeneVersion);
    // Only a server version strictly greater than eigeneVersion is an update; an equal version is
    // KeineNeuereVersion.
    return VergleicheVersionen(r.daten.version, eigeneVersion) > 0 ? Pruefung::NeueVersion
                                                                  : Pruefung::KeineNeuereVersion;
}

WebUpdate::Laden WebUpdate::lade(const UpdateInstallation& installation,
                                 const std::function<bool(qint64, qint64, qint64, qint64)>& fortschritt)
{
    const UpdateSteuerdatei& s = m_steuerdatei;
    // A signature is small; the whole progress counts the package.
    constexpr qint64 kMaxSignatur = 64 * 1024;
    // Only the package counts towards the overall total, so the signature reports 0 bytes of it.
    const qint64 gesamt = s.groesse;
    struct Teil {
        QString name;
        QString pfad;
        qint64 max;
        bool zaehlt;
    };
    // The signature comes first; the package's limit is its announced size, so a larger package
    // ends as zuGross.
    const Teil teile[] = {{s.signatur, installation.signaturPfad(s), kMaxSignatur, false},
                          {s.paket, installation.paketPfad(s), s.groesse, true}};
    for (const Teil& t : teile) {
        UpdateLog(QStringLiteral("Lade ") + t.name);
        const DownloadFortschritt f = [&](qint64 jetzt, qint64 total) {
            if (!fortschritt)
                return true;
            // When libcurl does not know the size (total 0), the file's limit stands in. Example:
            // 4 MB of a 10 MB package gives (4 MB, 10 MB, 4 MB, 10 MB).
            return fortschritt(jetzt, total > 0 ? total : t.max, t.zaehlt ? jetzt : 0, gesamt);
        };
        const HttpsAntwort a =
            HttpsLadenInDatei(dateiUrl(t.name), m_einstellungen.caDatei, t.max, t.pfad, f, m_einstellungen.stillstandMs);
        if (!a.ok()) {
            // The signature file is removed on any failure, including the package's, because it
            // may already be complete; a failed package file is discarded through its AtomicFile.
            QFile::remove(installation.signaturPfad(s));
            UpdateLog(QStringLiteral("Download von %1 fehlgeschlagen (HTTP %2) %3%4%5")
                          .arg(t.name)
                          .arg(a.status)
                          .arg(a.fehler, a.zuGross ? QStringLiteral(" - größer als angekündigt") : QString(),
                               a.stillstand ? QStringLiteral(" - keine Daten mehr vom Server") : QString()));
            if (a.abgebrochen)
                return Laden::Abgebrochen;
            if (a.stillstand)
                return Laden::Stillstand;
            // Only a 404 from a reached server means the announced files are missing; every other
            // failure is Fehlgeschlagen.
            return a.verbunden && a.status == 404 ? Laden::KeineDateien : Laden::Fehlgeschlagen;
        }
    }
    UpdateLog(QStringLiteral("Download abgeschlossen"));
    return Laden::Fertig;
}

} // namespace wlq
