/*
 * Builds test data folders by running the wlq-sample tool from the build's bin folder, and reads
 * unprotected Jet databases through mdb-export. makeSampleData points WLQDat at the grade file the
 * tool made. makeDemoData instead edits the connection file and settings file the tool wrote and
 * leaves WLQDat alone. mdbExportRows parses the exported CSV with a small quote-aware state
 * machine and pairs each row with the header line's column names.
 */
#include "support/sampledata.h"

#include "core/config/connectionfile.h"
#include "core/config/settings.h"
#include "core/state/wlqdat.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace wlqtest {

QString makeSampleData(const QString& dir, const QString& passphrase, const QStringList& extra, QString* error)
{
    // The tool writes into an empty folder, so no file from an earlier run can pass as made by
    // this one.
    QDir(dir).removeRecursively();
    QProcess p;
    // Merged channels: readAll below returns the tool's output and its errors together for *error.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
            QStringList{QStringLiteral("--out"), dir, QStringLiteral("--passphrase"), passphrase} + extra);
    // Waits up to 300000 ms, five minutes; a crash or a non-zero exit counts as failure.
    const bool ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString file = dir + QStringLiteral("/Noten/mue_2025_1.rzt");
    // Success needs a clean exit and the grade file at its fixed name for MUE, 2025, section 1.
    if (!ok || !QFile::exists(file)) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAll()) + p.errorString();
        return {};
    }
    wlq::WLQDat.KeyPath = dir + QStringLiteral("/Key/");
    wlq::WLQDat.NotenPath = dir + QStringLiteral("/Noten/");
    wlq::WLQDat.LProtFN = dir + QStringLiteral("/Prot/LProt.Dat");
    wlq::WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    wlq::WLQDat.Lehrer.PGPPassphrase = passphrase;
    wlq::WLQDat.LAPara.SchulJahr = 2025;
    wlq::WLQDat.LAPara.Abschnitt = 1;
    return file;
}

QString makeDemoData(const QString& dir, const QString& passwort,
                     const std::function<void(wlq::TWLQDat&)>& einstellungen, const QStringList& extra)
{
    QDir(dir).removeRecursively();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"), QStringList{QStringLiteral("--out"), dir} + extra);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("wlq-sample: ") + QString::fromLocal8Bit(p.readAll()) + p.errorString();
    const QString vd = dir + QStringLiteral("/Ini/wlq_vd.ini");
    wlq::tLehrer l;
    wlq::tFTPVD f;
    // The connection file is read and written with the same key, IniSchluessel, so only the two
    // password fields change.
    if (!wlq::ReadVerbindungsdatei(vd, wlq::IniSchluessel, l, f))
        return QStringLiteral("Verbindungsdatei nicht lesbar");
    // The start password is cleared and the user password set, so a start with PW=<passwort> logs
    // in with it.
    l.WLQPassword.clear();
    l.LKPassword = passwort;
    if (!wlq::WriteVerbindungsdatei(vd, wlq::IniSchluessel, l, f))
        return QStringLiteral("Verbindungsdatei nicht schreibbar");
    wlq::TWLQDat s;
    s.IniPath = dir + QStringLiteral("/Ini/");
    bool neu = false;
    // Reads the settings file the tool wrote, with the reader's defaults for what it lacks.
    wlq::ReadEinstellungen(s, neu); // the reader's defaults
    s.DVKKuerzel = l.Kuerzel;
    s.DVKPassword = passwort;
    // An empty function keeps those defaults.
    if (einstellungen)
        einstellungen(s);
    if (!wlq::WriteEinstellungen(s))
        return QStringLiteral("Einstellungen nicht schreibbar");
    return {};
}

bool isPlainJet(const QString& file)
{
    QFile f(file);
    // read(20) then mid(4, 15) compares header bytes 4 to 18; a shorter or unreadable file
    // compares unequal.
    return f.open(QIODevice::ReadOnly) && f.read(20).mid(4, 15) == QByteArray("Standard Jet DB");
}

namespace {

// mdb-export's CSV: fields separated by commas, texts in double quotes (a quote inside as
// two), line breaks inside quotes belong to the field.
QList<QStringList> csvZeilen(const QString& csv)
{
    QList<QStringList> rows;
    QStringList row;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (quoted) {
            // Inside quotes, two quotes in a row are one literal quote: the field "a""b" gives
            // a"b, and the index skips the second quote.
            if (c == u'"' && i + 1 < csv.size() && csv[i + 1] == u'"') {
                cur += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << cur;
            cur.clear();
        } else if (c == u'\n') {
            row << cur;
            cur.clear();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            cur += c;
        }
    }
    // A last line without a final newline is still taken; text that ends in a newline adds no
    // empty row.
    if (!cur.isEmpty() || !row.isEmpty())
        rows << (row << cur);
    return rows;
}

} // namespace

QList<QHash<QString, QString>> mdbExportRows(const QString& plainFile, const QString& table, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("mdb-export"), {plainFile, table});
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString csv = QString::fromUtf8(p.readAllStandardOutput());
    if (!ok) {
        if (error)
            *error = csv + QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return {};
    }
    const QList<QStringList> rows = csvZeilen(csv);
    // The first row is the header; with no rows at all, value(0) is empty and no rows come out.
    const QStringList head = rows.value(0);
    QList<QHash<QString, QString>> out;
    for (const QStringList& f : rows.mid(1)) {
        QHash<QString, QString> row;
        for (int i = 0; i < head.size(); ++i)
            row.insert(head[i], f.value(i));
        out << row;
    }
    return out;
}

} // namespace wlqtest
