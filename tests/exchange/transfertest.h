#pragma once
// What the tests of the server workflows share: a teacher's data folder from
// `wlq-sample --server` with the program state pointed at it, a grade server of one kind
// serving the sample's server tree, the connection object set up for it, and a ServerFenster
// that records what the workflows asked of the main window.
#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/protect/cryptutils.h"
#include "core/state/commandline.h"
#include "exchange/ftpcon.h"
#include "exchange/serverfenster.h"
#include "exchangetest.h"
#include "support/gpg.h"
#include "support/gradeserver.h"
#include "support/process.h"
#include "support/sampledata.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/stat.h>

namespace wlqtest {

inline const QString kLehrerPassphrase = QStringLiteral("Zensur-Probe-2025");
inline const QString kSchulPassphrase = QStringLiteral("Schule-Probe");

// A learning-section file as the school writes it.
inline void schreibeLernabschnitt(const QString& datei, int jahr, int abschnitt, const QString& beginn,
                                  const QString& ende)
{
    QFile::remove(datei);
    wlq::EncryptedIniFile la(datei, wlq::IniSchluessel);
    la.WriteInteger(QStringLiteral("Abschnitt"), QStringLiteral("Schuljahr"), jahr);
    la.WriteInteger(QStringLiteral("Abschnitt"), QStringLiteral("Abschnitt"), abschnitt);
    la.WriteString(QStringLiteral("Zeitfenster"), QStringLiteral("Beginn"), beginn);
    la.WriteString(QStringLiteral("Zeitfenster"), QStringLiteral("Ende"), ende);
    la.UpdateFile();
}

class TransferUmgebung {
public:
    // The sample folder (made once per test case) with the program state pointed at it; the
    // grade file is set, closed and protected.
    bool datenAnlegen(QString* fehler)
    {
        wlq::InitSchluessel(); // the program's key of its own files, as at start
        daten = u.dir + QStringLiteral("/daten");
        rzt = makeSampleData(daten, kLehrerPassphrase, {QStringLiteral("--server")}, fehler);
        if (rzt.isEmpty())
            return false;
        wlq::TWLQDat& d = wlq::WLQDat;
        const QString temp = d.TempPath;
        d.SVPath = daten + QLatin1Char('/');
        d.WLQModus = true;
        wlq::InitVerzeichnisse(d);
        d.TempPath = temp;
        d.NotenDateiFN = rzt;
        d.FTPCanAppend = true;
        return wlq::ReadLernabschnittsdatei(d.LADatenFN, wlq::IniSchluessel, d.LAPara);
    }

    // Starts a server of that kind on the sample's server tree and sets up the connection.
    bool serverStarten(ServerArt art, QString* fehler, const GradeServerOptions& optionen = {})
    {
        if (!gs.start(art, u.dir + QStringLiteral("/server"), optionen)) {
            *fehler = gs.error();
            return false;
        }
        gs.files().putTree(daten + QStringLiteral("/Server"));
        // The start folder as wlq-sample --server writes it: "/", the server's root. vsftpd
        // and sshd show the machine's folders: their served folder in the same form, an
        // absolute path ending in "/".
        gs.vd.HomeDir = gs.py ? QStringLiteral("/") : gs.files().root() + QLatin1Char('/');
        wlq::WLQDat.FTPVD = gs.vd;
        con.SetLogFenster(&wlq::LogSink::instance());
        return con.RConnectionSetup(gs.vd);
    }

    // The window's side, recorded.
    wlq::ServerFenster fenster()
    {
        wlq::ServerFenster f;
        f.aktionenAn = [this] { return aktionenAn; };
        f.setActionsEnabled = [this](bool an) {
            aktionenAn = an;
            schaltungen << an;
        };
        f.notendateiSchliessen = [this](bool pruefen) {
            ablauf << (pruefen ? QStringLiteral("schliessen(pruefen)") : QStringLiteral("schliessen"));
            return schliessenErlaubt;
        };
        f.notendateiOeffnenDb = [this](const QString& datei) {
            ablauf << QStringLiteral("oeffnenDb ") + QFileInfo(datei).fileName();
            return true;
        };
        f.notendateiOeffnen = [this](const QString& datei) { ablauf << QStringLiteral("oeffnen ") + QFileInfo(datei).fileName(); };
        f.notendateiSchliessenAktion = [this] { ablauf << QStringLiteral("schliessenAktion"); };
        f.updateStatusBar = [this] { ablauf << QStringLiteral("statusbar"); };
        f.meldungZeigen = [this](const QString& text) { ablauf << QStringLiteral("panel ") + text; };
        f.meldungVerbergen = [this] { ablauf << QStringLiteral("panel aus"); };
        f.schritteZeigen = [this](int max, const QString& titel) {
            schritte.clear();
            schritte.resize(max);
            schrittTitel = titel;
        };
        f.schritt = [this](int n, const QString& text, int status) {
            if (n >= 1 && n <= schritte.size())
                schritte[n - 1] = {text, status};
        };
        f.schritteSchliessen = [this] { ablauf << QStringLiteral("schritte zu"); };
        f.notendateiSichern = [this](const QString& datei) {
            ablauf << QStringLiteral("sichern ") + QFileInfo(datei).fileName();
            return true;
        };
        f.klassenUebersichtZeigen = [this](bool sichtbar) { klassenUebersichtKnopf = sichtbar; };
        f.NDAufServerGesichert = &NDAufServerGesichert;
        f.NeuInst = &NeuInst;
        f.SchluesselPaarErzeugt = &SchluesselPaarErzeugt;
        return f;
    }

    // `anzahl` grade files of the section in "download" (mue_2025_1_teil01.rzt, ...) that the
    // server lists and refuses to size or send: named pipes, which an FTP server lists as
    // files of 0 bytes and answers SIZE for with 550. Their names; empty when one could not
    // be made.
    QStringList verweigerteNotendateien(int anzahl)
    {
        QStringList namen;
        for (int i = 1; i <= anzahl; ++i) {
            const QString name = QStringLiteral("mue_2025_1_teil%1.rzt").arg(i, 2, 10, QLatin1Char('0'));
            const QByteArray pfad = QFile::encodeName(gs.files().root() + QStringLiteral("/download/") + name);
            if (::mkfifo(pfad.constData(), 0644) != 0)
                return {};
            namen << name;
        }
        return namen;
    }

    // Names of the files in a server folder, sorted.
    QStringList serverDateien(const QString& ordner) const
    {
        QStringList l = QDir(gs.files().root() + QLatin1Char('/') + ordner).entryList(QDir::Files, QDir::Name);
        return l;
    }
    // Files left in the temporary folder (the school's copy must never stay).
    QStringList tempDateien() const
    {
        return QDir(wlq::WLQDat.TempPath).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The table names mdb-tables reads from a file the school decrypts with its own key.
    QString schuleLiest(const QByteArray& nachricht)
    {
        const QString ein = u.dir + QStringLiteral("/schule.asc");
        const QString aus = u.dir + QStringLiteral("/schule.mdb");
        schreibeDatei(ein, nachricht);
        QFile::remove(aus);
        Gpg gpg;
        gpg.import(daten + QStringLiteral("/Schule/schule.skr"), kSchulPassphrase);
        const Gpg::Run r = gpg.run({QStringLiteral("-o"), aus, QStringLiteral("--decrypt"), ein}, kSchulPassphrase);
        if (r.code != 0)
            return QStringLiteral("gpg: ") + QString::fromUtf8(r.err);
        int code = -1;
        const QString tabellen = runProgram(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), aus}, &code, false);
        return code == 0 ? tabellen : QStringLiteral("mdb-tables: ") + tabellen;
    }

    ExchangeUmgebung u;
    GradeServer gs;
    wlq::tFTPConnection con;
    QString daten;
    QString rzt;

    bool aktionenAn = true;
    bool schliessenErlaubt = true;
    bool NDAufServerGesichert = false;
    bool NeuInst = false;
    bool SchluesselPaarErzeugt = false;
    bool klassenUebersichtKnopf = false;
    QList<bool> schaltungen;
    QStringList ablauf;
    struct Schritt {
        QString text;
        int status = -1;
    };
    QList<Schritt> schritte;
    QString schrittTitel;
};

} // namespace wlqtest
