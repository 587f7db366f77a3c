// The connection object's listings (MLSD, LIST with MDTM, SFTP) and the look-ups over them.
#include "exchange/ftpcon.h"

#include "exchange/curlftp.h"
#include "exchange/netzlauf.h"
#include "exchange/serverreplies.h"
#include "exchange/servernamen.h"
#include "exchange/sshsftp.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QFileInfo>
#include <QTimeZone>

#include <curl/curl.h>

#include <functional>

namespace wlq {

namespace {

// An empty filter and "*.*" both keep every name without calling MatchesWildcard; any other filter
// is left to the wildcard match.
bool passtFilter(const QString& name, const QString& filter)
{
    return filter.isEmpty() || filter == QLatin1String("*.*") || MatchesWildcard(name, filter, false);
}

// Names a listing leaves out: the first few each with a line in the log, the rest only
// counted (a hostile listing must not flood the log).
class Uebergangen {
public:
    // Whether a listed name may stay in the listing; a refused one is noted.
    bool pruefe(const std::string& bytes, const QString& text)
    {
        // The safety check runs first, so an unsafe name is never measured, and each refused name
        // is counted under exactly one of the two kinds.
        if (!IsSafeRemoteName(bytes)) {
            notiere(unzulaessig_, QStringLiteral("unzulässiger Dateiname"), text);
            return false;
        }
        // Longer than a local file name may be: it could never be fetched or compared.
        if (bytes.size() > kMaxNamensLaenge || std::size_t(text.toUtf8().size()) > kMaxNamensLaenge) {
            // Both the server's raw bytes and the UTF-8 form of the decoded text must fit, since
            // the decoded text may take more bytes than the raw name.
            notiere(zuLang_, QStringLiteral("Dateiname länger als 255 Bytes"), text);
            return false;
        }
        return true;
    }

    // Called after the listing was read, outside the background work. For each kind it writes the
    // kept lines, then one summary line for the rest: 25 unsafe names give 20 lines and "5 weitere
    // Namen".
    void melden(const std::function<void(const QString&)>& log) const
    {
        for (const Art* a : {&unzulaessig_, &zuLang_}) {
            for (const QString& zeile : a->zeilen)
                log(zeile);
            if (a->anzahl > kZeigen)
                log(QStringLiteral("Verzeichnis lesen: %1 weitere Namen vom Server übergangen (%2)")
                        .arg(a->anzahl - kZeigen)
                        .arg(a->was));
        }
    }

private:
    static constexpr qsizetype kZeigen = 20;
    struct Art {
        QStringList zeilen;
        qsizetype anzahl = 0;
        QString was;
    };
    static void notiere(Art& a, const QString& was, const QString& name)
    {
        a.was = was;
        // The counter grows for every refused name, but only the first kZeigen of each kind get a
        // line of their own.
        if (a.anzahl++ < kZeigen)
            a.zeilen << QStringLiteral("Verzeichnis lesen: ") + was + QStringLiteral(" vom Server übergangen: ")
                    + QuotedStr(SichtbarerName(name));
    }
    Art unzulaessig_, zuLang_;
};

FtpFehler zuVieleEintraege()
{
    return FtpFehler{QStringLiteral("Das Verzeichnis auf dem Server ist zu groß (mehr als %1 Einträge)")
                         .arg(kMaxListenEintraege)};
}

QDateTime utcZeit(const RemoteTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::utc());
}

} // namespace

QString tFTPConnection::listenZeile(const QString& name, const QDateTime& utc, quint64 size) const
{
    return name + kFeldTrenner + (utc.isValid() ? GetLocalDateTimeText(utc) : QString()) + kFeldTrenner
        + QString::number(size);
}

bool tFTPConnection::listeFtp(QStringList& liste, const QString& Filter, bool IncFNs, bool IncDirs)
{
    // MLSD is used when the server announced MLST among its features. Otherwise LIST is used, and
    // its times are completed with MDTM further down.
    const bool mlsd = ftp_->hatMerkmal("MLST");
    // The current folder goes out as an absolute path, so the listing does not depend on the
    // folder the control connection is in.
    const QByteArray ordner = nameBytes(FCurrentDir);
    QByteArray daten;
    const FtpErgebnis r = ftp_->liste(ordner, mlsd ? "MLSD" : "LIST", daten);
    if (!r.ok()) {
        // A reply over the size bound gets the "too many entries" text instead of the library's
        // error text.
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), r.zuGross ? zuVieleEintraege() : ftpFehler(r.curlCode, r.detail));
        return false;
    }
    // A listing may hold a million lines: reading them runs beside the window too.
    QList<RemoteEntry> eintraege;
    Uebergangen uebergangen;
    bool zuViele = false;
    // The background runner calls this on Escape or a close box; the shared flag then stops the
    // parsing callback at its next entry.
    const auto abbrechen = [this] { *abbruch_ = true; };
    NetzImHintergrund(
        [&] {
            std::size_t n = 0;
            // Returning false stops the parse, either on cancel or at entry kMaxListenEintraege +
            // 1. n counts every parsed entry, including those that are filtered out afterwards.
            ForEachListingEntry(std::string_view(daten.constData(), std::size_t(daten.size())), mlsd,
                                [&](RemoteEntry&& e) {
                                    if (Abgebrochen())
                                        return false;
                                    if (++n > kMaxListenEintraege) {
                                        zuViele = true;
                                        return false;
                                    }
                                    const QString name = nameText(QByteArray::fromStdString(e.name));
                                    // An entry stays only if its name passes the check, its kind
                                    // was asked for (folders with IncDirs, files with IncFNs) and
                                    // it matches the filter. The check comes first, so a refused
                                    // name is noted even when the filter would drop it anyway.
                                    if (uebergangen.pruefe(e.name, name) && (e.isDir ? IncDirs : IncFNs)
                                        && passtFilter(name, Filter))
                                        eintraege.append(std::move(e));
                                    return true;
                                });
        },
        abbrechen);
    // Frees the raw listing before the lines are built.
    daten = QByteArray();
    uebergangen.melden([this](const QString& zeile) { LogFTPAktion(zeile, true, true); });
    if (Abgebrochen() || zuViele) {
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), zuVieleEintraege());
        return false;
    }
    if (!mlsd && !eintraege.isEmpty()) {
        // LIST gives times to the minute at best: ask MDTM for the entries that matched the
        // mask (a folder may have none; the "*" lets the next command follow), for the first
        // kMaxMdtmJeListe of them and within kMdtmFristMs: a listing of a million names, or
        // a server that answers slowly, costs no more. A look-up of one name (zeitNurFuer_)
        // asks only for that name. Lines without a time get it when a look-up needs it
        // (zeitNachholen).
        const QByteArray praefix = ListenPraefix(ordner);
        QList<QByteArray> befehle;
        QHash<QByteArray, qsizetype> eintragZu; // "MDTM <path>" -> index in eintraege
        // The loop stops once kMaxMdtmJeListe commands are collected; entries skipped because of
        // zeitNurFuer_ do not count toward that limit. With zeitNurFuer_ "noten.mdb", only the
        // entry whose trimmed name equals it in any case gets a command.
        for (qsizetype i = 0; i < eintraege.size() && befehle.size() < kMaxMdtmJeListe; ++i) {
            const RemoteEntry& e = eintraege[i];
            if (!zeitNurFuer_.isEmpty()
                && !SameTextAnyCase(nameText(QByteArray::fromStdString(e.name)).trimmed(), zeitNurFuer_))
                continue;
            const QByteArray befehl = "MDTM " + praefix + QByteArray::fromStdString(e.name);
            // Maps each command to its entry's index, so that every answer, which carries its
            // command, finds the entry it belongs to.
            eintragZu.insert(befehl, i);
            befehle << '*' + befehl;
        }
        QList<FtpAntwort> antworten;
        // With no commands there is no round trip, and r keeps its default value.
        const FtpErgebnis r = befehle.isEmpty() ? FtpErgebnis{} : ftp_->befehle(befehle, &antworten, kMdtmFristMs);
        // Answers that arrived before the time bound still set their times. An entry whose answer
        // is missing or cannot be parsed keeps no time.
        for (const FtpAntwort& a : std::as_const(antworten)) {
            const auto it = eintragZu.constFind(a.befehl);
            if (it != eintragZu.constEnd() && !a.zeilen.isEmpty())
                eintraege[it.value()].modified = ParseMdtmReply(a.zeilen.last().toStdString());
        }
        // A timeout only leaves the remaining times unasked; the listing itself still succeeds.
        if (r.curlCode == CURLE_OPERATION_TIMEDOUT && !Abgebrochen())
            LogFTPAktion(QStringLiteral("Verzeichnis lesen: Der Server beantwortet die Fragen nach den Dateizeiten (MDTM) "
                                        "nicht rechtzeitig - die übrigen Zeiten werden bei Bedarf einzeln erfragt"),
                         false, true);
    }
    NetzImHintergrund(
        [&] {
            for (const RemoteEntry& e : std::as_const(eintraege)) {
                if (Abgebrochen())
                    return;
                const QString name = nameText(QByteArray::fromStdString(e.name));
                // A missing size is written as 0 in the line, and the name is also put into
                // ohneGroesse_ so that later code can tell it apart from a listed 0.
                const QString zeile = listenZeile(name, e.modified ? utcZeit(*e.modified) : QDateTime(), e.size.value_or(0));
                // Only LIST lines without a time are remembered, keyed by the whole line, together
                // with the absolute path and size needed for a later MDTM.
                if (!mlsd && !e.modified)
                    ohneZeit_.insert(zeile, {ListenPraefix(ordner) + QByteArray::fromStdString(e.name), e.size.value_or(0)});
                if (!e.size)
                    ohneGroesse_.insert(name);
                liste << zeile;
            }
        },
        abbrechen);
    // On cancel the partial lines are dropped, so no caller sees half a listing.
    if (Abgebrochen()) {
        liste.clear();
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), FtpFehler{});
        return false;
    }
    return true;
}

QString tFTPConnection::zeitNachholen(int index)
{
    // value() yields an empty line for an index out of range, and an empty line finds no entry.
    const QString zeile = slVerzeichnis.value(index);
    const auto it = ohneZeit_.constFind(zeile);
    // A connection that ended meanwhile (a time bound of the listing closes it) is made
    // anew, as every operation does; the path is absolute.
    if (it == ohneZeit_.constEnd() || FProt != 0 || !RConnect(true))
        return GetField(2, kFeldTrenner, zeile);
    const OhneZeit offen = it.value();
    // The entry is removed before asking, so a failing MDTM is not repeated for this line.
    ohneZeit_.erase(it);
    QList<FtpAntwort> antworten;
    ftp_->befehle({"*MDTM " + offen.pfad}, &antworten);
    for (const FtpAntwort& a : std::as_const(antworten)) {
        if (a.befehl.startsWith("MDTM ") && !a.zeilen.isEmpty()) {
            if (const auto t = ParseMdtmReply(a.zeilen.last().toStdString()))
                slVerzeichnis[index] = listenZeile(ListLineField1(zeile), utcZeit(*t), offen.size);
        }
    }
    // Returns the date field, which stays empty when no answer gave a time.
    return GetField(2, kFeldTrenner, slVerzeichnis[index]);
}

bool tFTPConnection::SFTPClientGetDirList(const QString& Filter, QStringList& slListe, bool IncFNs, bool IncDirs)
{
    slListe.clear();
    // Works only for SFTP (FProt 1); RConnect(true) connects when needed, with the fingerprint
    // check.
    if (FProt != 1 || !RConnect(true))
        return false;
    QList<SftpEintrag> eintraege;
    const SshErgebnis r = sftp_->liste(nameBytes(FCurrentDir), eintraege);
    if (!r.ok) {
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), r.zuGross ? zuVieleEintraege() : sshFehler(r));
        return false;
    }
    // A listing may hold a million entries: their lines are made beside the window.
    Uebergangen uebergangen;
    NetzImHintergrund(
        [&] {
            for (const SftpEintrag& e : std::as_const(eintraege)) {
                if (Abgebrochen())
                    return;
                // SFTP listings contain "." and "..", and both are dropped here.
                if (e.name == "." || e.name == "..")
                    continue;
                const QString name = nameText(e.name);
                if (!uebergangen.pruefe(e.name.toStdString(), name) || (e.isDir ? !IncDirs : !IncFNs)
                    || !passtFilter(name, Filter))
                    continue;
                // An mtime of 0 or less counts as no time and leaves the date field empty.
                const QDateTime utc = e.mtime > 0 ? QDateTime::fromSecsSinceEpoch(e.mtime, QTimeZone::utc()) : QDateTime();
                if (!e.hatGroesse)
                    ohneGroesse_.insert(name);
                slListe << listenZeile(name, utc, e.size);
            }
        },
        [this] { *abbruch_ = true; });
    uebergangen.melden([this](const QString& zeile) { LogFTPAktion(zeile, true, true); });
    if (Abgebrochen()) {
        slListe.clear();
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), FtpFehler{});
        return false;
    }
    return true;
}

bool tFTPConnection::RDirList(const QString& Dir, const QString& Filter, bool IncFNs, bool IncDirs)
{
    // The work runs inside imOrdner, which connects, changes into Dir, lists, and changes back.
    return imOrdner(Dir, [&] {
        // All state of the previous listing is cleared first, so a failed listing leaves no lines
        // and no listed folder.
        slVerzeichnis.clear();
        ohneZeit_.clear();
        ohneGroesse_.clear();
        listenOrdner_.clear();
        // SFTP receives "*.*" for an empty filter; passtFilter treats both the same way.
        const bool ok = FProt == 0 ? listeFtp(slVerzeichnis, Filter, IncFNs, IncDirs)
                                   : SFTPClientGetDirList(Filter.isEmpty() ? QStringLiteral("*.*") : Filter,
                                                          slVerzeichnis, IncFNs, IncDirs);
        if (ok)
            listenOrdner_ = FCurrentDir;
        return ok;
    });
}

void tFTPConnection::RDirGetList(QStringList& slDir, const QString& Dir, const QString& Filter, bool ClearList,
                                 bool DirReRead, bool IncFNs, bool IncDirs)
{
    if (ClearList)
        slDir.clear();
    // Without DirReRead the previous listing is reused, whichever folder it belongs to.
    if (DirReRead)
        RDirList(Dir, Filter, IncFNs, IncDirs);
    for (const QString& line : std::as_const(slVerzeichnis))
        if (line != QLatin1String(".") && line != QLatin1String(".."))
            slDir << line;
    // Sorts the whole lines, which begin with the name, without regard to case. When ClearList is
    // false, lines already in slDir are sorted along with the new ones.
    std::stable_sort(slDir.begin(), slDir.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

bool tFTPConnection::RFileExist(const QString& Dir, const QString& FN, QString& DT, bool DirReRead)
{
    // Only the name part of FN counts, trimmed and compared in any case.
    const QString name = PfadNamensTeil(FN).trimmed();
    if (DirReRead) {
        // Makes a LIST listing ask MDTM for this one name only. It is cleared afterwards, so later
        // listings ask for every name again.
        zeitNurFuer_ = name;
        // Lists files only and every name, whatever filter the caller used before.
        RDirList(Dir, QStringLiteral("*.*"), true, false);
        zeitNurFuer_.clear();
    }
    for (int i = 0; i < slVerzeichnis.size(); ++i) {
        if (SameTextAnyCase(ListLineField1(slVerzeichnis[i]).trimmed(), name)) {
            // A line of a LIST listing whose time was not asked yet gets it now.
            DT = zeitNachholen(i);
            return true;
        }
    }
    return false;
}

bool tFTPConnection::RFileExistNewer(const QString& Dir, const QString& FN, QString& DT1, bool DirReRead, bool RINER)
{
    const bool lokalDa = QFileInfo::exists(FN);
    const QString lokal = lokalDa ? GetFileDateText(FN) : GetDateTimeText(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // When the file is missing on the server, the caller's RINER decides the result.
    if (!RFileExist(Dir, PfadNamensTeil(FN), DT1, DirReRead))
        return RINER;
    // A server file with no local copy counts as newer.
    if (!lokalDa)
        return true;
    try {
        return IsDateAfter(DT1, lokal);
    } catch (const std::invalid_argument&) {
        return false; // the server gave no date: nothing says it is newer
    }
}

QString tFTPConnection::RFileGetDate(const QString& Dir, const QString& FN, bool DirReRead)
{
    QString dt;
    if (RFileExist(Dir, FN, dt, DirReRead))
        return dt;
    return {};
}

} // namespace wlq
