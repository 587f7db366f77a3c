/*
 * Builds one stamped protocol line and sends it to the server by one of two routes, which
 * WLQDat.FTPCanAppend selects. When Lokal is set, the text is first written to the local action
 * log.
 */
#include "exchange/serverprotokoll.h"

#include "core/log/actionlog.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "shared/textutils.h"

#include <QFile>

namespace wlq {

QString ServerProtokollZeile(const QString& S)
{
    return WLQDat.Lehrer.Kuerzel + QStringLiteral(": ") + GetDateText() + QLatin1Char(' ') + GetTimeText(false)
        + QStringLiteral(": ") + S;
}

bool WriteServerProtokoll(tFTPConnection& con, const QString& S, bool Lokal)
{
    if (Lokal)
        WriteProtokoll(S);
    const QString zeile = ServerProtokollZeile(S);
    if (WLQDat.FTPCanAppend) {
        const QString scratch = WLQDat.TempPath + QStringLiteral("prot.dat");
        // Removing the scratch file first leaves it holding only this one line, so the append
        // never sends an earlier line again.
        QFile::remove(scratch);
        AppendLineToFile(zeile, scratch);
        const bool ok = con.RFileUpload(2, 2, QString(), scratch, QStringLiteral("prot.dat"), true, false);
        QFile::remove(scratch);
        return ok;
    }
    const QString datei = WLQDat.ProtPath + QStringLiteral("RProt.dat");
    // On this route the local file grows by one line per call, and every call uploads the whole
    // file again.
    AppendLineToFile(zeile, datei);
    return con.RFileUpload(2, 0, QStringLiteral("prot"), datei,
                           LowerCaseText(WLQDat.Lehrer.Kuerzel) + QStringLiteral("_prot.dat"), true, false);
}

} // namespace wlq
