#include "core/state/commandline.h"

#include "core/config/icondb.h"
#include "shared/atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace wlq {

namespace {

// Folder texts end with "/" (Linux separator).
QString withTrailingSeparator(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// Creates a folder one level deep when it does not exist; failures stay silent.
void ensureFolder(const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).isDir())
        return;
    // The data folders hold grades, keys and passwords: a folder the program makes is its
    // owner's alone, whatever the umask.
    if (QDir().mkdir(path))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Takes group and others' rights from the file (a regular file of ours, not a link).
void nurEigentuemer(const QString& file)
{
    struct stat st {};
    const QByteArray p = QFile::encodeName(file);
    if (::lstat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) == 0)
        return;
    ::chmod(p.constData(), st.st_mode & 07700);
}

void nurEigentuemerIn(const QString& folder, const QStringList& masks, bool unterordner)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QDirIterator it(folder, masks, QDir::Files | QDir::Hidden | QDir::System,
                    unterordner ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext())
        nurEigentuemer(it.next());
}

} // namespace

void ParseKommandozeile(TWLQDat& d, const QStringList& arguments, const QString& currentDir)
{
    d.WLQPath = currentDir;
    d.SVPath.clear();
    d.NVPath.clear();
    d.TempPath.clear();
    d.NotenPath.clear();
    d.IniPath.clear();
    d.ProtPath.clear();
    d.KeyPath.clear();
    d.HelpPath.clear();
    d.ArchivPath.clear();
    d.ReportPath.clear();
    d.VorlagenPath.clear();
    d.StartBN.clear();
    d.StartPW.clear();

    struct Key {
        QLatin1StringView text;
        QString TWLQDat::*field;
    };
    static const Key keys[] = {
        {QLatin1StringView("BN="), &TWLQDat::StartBN},
        {QLatin1StringView("PW="), &TWLQDat::StartPW},
        {QLatin1StringView("SV="), &TWLQDat::SVPath},
        {QLatin1StringView("NV="), &TWLQDat::NVPath},
        {QLatin1StringView("WLQ="), &TWLQDat::WLQPath},
    };
    for (const QString& argument : arguments) {
        for (const Key& key : keys) {
            const qsizetype at = argument.indexOf(key.text, 0, Qt::CaseInsensitive);
            if (at >= 0)
                d.*key.field = argument.mid(at + key.text.size());
        }
    }
    // An empty "WLQ=" would otherwise turn into the root folder "/" and spread the data
    // tree there; the program folder then stays the current folder.
    if (d.WLQPath.isEmpty())
        d.WLQPath = currentDir;
    d.WLQPath = withTrailingSeparator(d.WLQPath);
}

void ParseKommandozeile()
{
    ParseKommandozeile(WLQDat, ProgrammArgumente().mid(1), QDir::currentPath());
}

void UebernimmArgumente(int argc, char** argv)
{
    QStringList argumente;
    for (int i = 0; i < argc && argv[i]; ++i)
        argumente << QString::fromLocal8Bit(argv[i]);
    Programmargumente = argumente;
    // The key is ASCII in every locale encoding the program runs under; the value is the
    // rest of the argument, as ParseKommandozeile reads it.
    for (int i = 1; i < argc && argv[i]; ++i) {
        char* a = argv[i];
        const size_t n = std::strlen(a);
        for (size_t at = 0; at + 3 <= n; ++at) {
            if ((a[at] == 'P' || a[at] == 'p') && (a[at + 1] == 'W' || a[at + 1] == 'w') && a[at + 2] == '=') {
                std::memset(a + at + 3, 0, n - at - 3);
                break;
            }
        }
    }
}

QStringList ProgrammArgumente()
{
    return Programmargumente.isEmpty() ? QCoreApplication::arguments() : Programmargumente;
}

void SchaerfeDateirechte(const TWLQDat& d)
{
    // Keys (with the kept earlier pairs), settings and connection files, the action log and
    // temporary copies: every file of these folders. Grade files, class overviews, what an
    // interrupted run left of them, and backups: by their names (the grade folder may be
    // shared with other files).
    nurEigentuemerIn(d.KeyPath, {}, true);
    nurEigentuemerIn(d.IniPath, {}, false);
    nurEigentuemerIn(d.ProtPath, {}, false);
    nurEigentuemerIn(d.TempPath, {}, false);
    const QStringList noten{QStringLiteral("*.rzt"), QStringLiteral("*.kd"), QStringLiteral("*.rzt_tmp"),
                            QStringLiteral("*.kd_tmp"), QStringLiteral("*-journal"), QStringLiteral("*.wlqs"),
                            QStringLiteral("*.RZT"), QStringLiteral("*.KD")};
    nurEigentuemerIn(d.NotenPath, noten, false);
    nurEigentuemerIn(d.ArchivPath, noten, false);
}

QStringList EntferneVerwaisteTemporaere(const TWLQDat& d)
{
    QStringList ordner{d.WLQPath, d.SVPath, d.IniPath, d.TempPath, d.HelpPath, d.ProtPath,
                       d.ArchivPath, d.ReportPath, d.VorlagenPath, d.NotenPath, d.KeyPath};
    if (!d.KeyPath.isEmpty() && QFileInfo(d.KeyPath).isDir()) {
        QDirIterator it(d.KeyPath, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ordner << it.next();
    }
    QStringList entfernt;
    QStringList gesehen;
    for (const QString& o : std::as_const(ordner)) {
        if (o.isEmpty())
            continue;
        const QString kanonisch = QFileInfo(o).canonicalFilePath();
        if (kanonisch.isEmpty() || gesehen.contains(kanonisch))
            continue;
        gesehen << kanonisch;
        entfernt += AtomicFile::removeStaleTemporaries(o);
    }
    return entfernt;
}

void InitVerzeichnisse(TWLQDat& d)
{
    d.SVPath = d.SVPath.isEmpty() ? d.WLQPath : withTrailingSeparator(d.SVPath);
    ensureFolder(d.SVPath);
    d.NVPath = d.NVPath.isEmpty() ? d.SVPath : withTrailingSeparator(d.NVPath);

    const auto folder = [](const QString& parent, const char* name) {
        const QString path = parent + QLatin1StringView(name) + u'/';
        ensureFolder(path);
        return path;
    };
    d.IniPath = folder(d.SVPath, "Ini");
    d.TempPath = folder(d.SVPath, "Temp");
    d.HelpPath = folder(d.SVPath, "Hilfe");
    d.ProtPath = folder(d.SVPath, "Prot");
    d.ArchivPath = folder(d.SVPath, "Sicherung");
    d.ReportPath = folder(d.SVPath, "Reports");
    d.VorlagenPath = folder(d.SVPath, "Vorlagen");
    d.NotenPath = folder(d.NVPath, "Noten");
    d.KeyPath = d.WLQModus ? folder(d.SVPath, "Key") : d.SVPath;

    d.LProtFN = d.ProtPath + QStringLiteral("LProt.Dat");
    d.PubKeySchuleFN = d.KeyPath + QStringLiteral("schule.pkr");
    d.LADatenFN = d.IniPath + QStringLiteral("lernabschnittsdaten.dat");
    d.ASVBemFN = d.IniPath + QStringLiteral("asv.csv");
    for (int n = d.KompFN.Low; n <= d.KompFN.High; ++n)
        d.KompFN[n] = d.IniPath + QStringLiteral("kompetenzen%1.csv").arg(n);
}

void InitVerzeichnisse()
{
    InitVerzeichnisse(WLQDat);
    // The icon database's place is settled once the folders are.
    CheckIconsDBPath(IconDat);
}

QString GetProgrammKurzname()
{
    return QStringLiteral("WLQ");
}

} // namespace wlq
