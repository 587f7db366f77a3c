// libFuzzer target over the import's CSV reading. The input is a CSV file's bytes. Checked
// on every input:
//   - every record holds at least one field, and written back as CSV and read again it
//     stays field for field;
//   - the header's columns and a profile made of the input's first line point into the
//     header or are -1, and a row carries exactly the fields the columns name;
//   - the clipboard reading of the same text ends without a crash;
//   - bytes that are no text give an empty table, and a readable table holds no NUL;
//   - the table equals the whole text's (DecodeCsvBytes split by SplitCsvRecords at the
//     separator guessed from its first line), and read in pieces of any size (taken from the
//     input) the streaming reader gives the same records, header line and separator.
#include "core/import/csvtabelle.h"
#include "core/import/spaltenzuordnung.h"
#include "shared/textutils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace wlq;

namespace {

void pruefe(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const CsvTabelle t = ReadCsvBytes(bytes);
    // Bytes that are no text give no table at all.
    pruefe(t.Lesbar || (t.Zeilen.isEmpty() && t.Kopfzeile.isEmpty()));
    pruefe(!t.Lesbar || !t.Kopfzeile.contains(QChar(0)));

    // The whole text's table.
    const QString text = DecodeCsvBytes(bytes);
    pruefe(t.Lesbar == IstLesbarerText(text));
    if (t.Lesbar) {
        pruefe(t.Kopfzeile == text.section(u'\n', 0, 0));
        pruefe(t.Trenner == GuessListSeparator(t.Kopfzeile).at(0));
        pruefe(SplitCsvRecords(text, t.Trenner) == t.Zeilen);
    }
    // The same bytes in pieces of 1 to 64 bytes.
    {
        QList<QStringList> saetze;
        CsvStromLeser leser([&](QStringList& satz) { saetze << satz; });
        unsigned zufall = size ? data[size - 1] : 1;
        for (size_t pos = 0; pos < size;) {
            zufall = zufall * 1103515245u + 12345u;
            const size_t n = std::min<size_t>(size - pos, 1 + (zufall >> 16) % 64);
            leser.lies(QByteArrayView(reinterpret_cast<const char*>(data) + pos, qsizetype(n)));
            pos += n;
        }
        leser.ende();
        pruefe(leser.lesbar() == t.Lesbar);
        if (t.Lesbar) {
            pruefe(saetze == t.Zeilen);
            pruefe(leser.kopfzeile() == t.Kopfzeile);
            pruefe(leser.trenner() == t.Trenner);
        }
    }

    QStringList geschrieben;
    for (const QStringList& r : t.Zeilen) {
        pruefe(!r.isEmpty());
        geschrieben << JoinCsvRecord(r, t.Trenner);
    }
    pruefe(SplitCsvRecords(geschrieben.join(u'\n'), t.Trenner) == t.Zeilen);

    const QList<TLSpalte> tl = {{13, QStringLiteral("Klausur~TLN:3")}};
    const QStringList kopf = t.Zeilen.value(0);
    for (bool useSZ : {false, true}) {
        TLDImportPara para;
        para.UseSZ = useSZ;
        para.SZ = t.Kopfzeile;
        const CsvZuordnung z = ReadCSVHeader(kopf, t.Kopfzeile, para, tl, true);
        for (int id : z.FeldIds)
            pruefe(id == -1 || id >= 1);
        if (!useSZ) {
            for (int id : z.FeldIds)
                pruefe(id <= kopf.size());
        }
        pruefe(z.Ok == HatNotwendigeFelder(z.FeldIds));
        const QList<ImportZeile> rows = ImportZeilenAusCsv(t.Zeilen, z);
        pruefe(rows.size() == t.Zeilen.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            pruefe(rows[i].TL.size() == z.TLFeldIds.size());
            if (z.FeldIds[fidKlasse] > 0)
                pruefe(rows[i].Klasse == t.Zeilen[i].value(z.FeldIds[fidKlasse] - 1));
        }
        (void)JoinSZProfil(SplitSZProfil(para.SZ));
    }

    (void)ReadClipboardTable(QString::fromUtf8(bytes));
    return 0;
}
