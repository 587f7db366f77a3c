// The import's transfer in batches on a grade file made by wlq-sample: each row gets the
// result, protocol and in-memory record that writing it alone gives (also where writes fail
// and the batch is tried again without them), the files end equal, and a process dying at
// any step of a commit leaves each row written whole or not at all.
#include "core/data/ldimport.h"

#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "jet/journal.h"
#include "shared/clock.h"
#include "importdatei.h"
#include "importzeile.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Uebertragung-Passphrase-1");
const QString kTL1 = QStringLiteral("Klassenarbeit/Klausur~TLN:1");

// Record access that refuses chosen writes as a full disk would, passing all else (batches
// too) to the real one.
class VerweigerndeSchreibzugriffe : public LDDatensatzZugriff {
public:
    explicit VerweigerndeSchreibzugriffe(LDDatensatzZugriff& echt) : echt_(echt) {}
    // Writes of this id that set this field throw.
    QList<QPair<qint64, QString>> verweigert;

    bool verbunden() const override { return echt_.verbunden(); }
    bool lese(const QString& t, const QString& s, qint64 id, const QStringList& f, QStringList& w) override
    {
        return echt_.lese(t, s, id, f, w);
    }
    void schreibe(const QString& t, const QString& s, qint64 id, const QList<QPair<QString, QVariant>>& werte) override
    {
        for (const auto& [vid, feld] : verweigert)
            for (const auto& w : werte)
                if (vid == id && w.first == feld)
                    throw std::runtime_error("Kein Platz mehr auf dem Datenträger");
        echt_.schreibe(t, s, id, werte);
    }
    bool hatSpalte(const QString& t, const QString& s) override { return echt_.hatSpalte(t, s); }
    bool beginneStapel() override { return echt_.beginneStapel(); }
    void stapelAbschliessen() override { echt_.stapelAbschliessen(); }
    void stapelVerwerfen() override { echt_.stapelVerwerfen(); }
    std::size_t stapelSeiten() const override { return echt_.stapelSeiten(); }

private:
    LDDatensatzZugriff& echt_;
};

// Stapel size for one test; the default comes back afterwards.
struct StapelZeilen {
    explicit StapelZeilen(int n) : alt(LDImportUebertragung::setStapelZeilen(n)) {}
    ~StapelZeilen() { LDImportUebertragung::setStapelZeilen(alt); }
    int alt;
};

struct LDUebertragung : ::testing::Test {
    QString dir, rzt;
    std::unique_ptr<TdmWLQ> dm;
    LDImportKontext k;

    void SetUp() override
    {
        wlqtest::OeffneImportDatei(QStringLiteral("lduebertragung_"), kPassphrase, dir, rzt, dm);
        if (HasFatalFailure())
            return;
        ASSERT_GE(WLQDat.lstLeistungen.size(), 60);
        k.TLModus = true;
        k.TLSpalten = {{13, kTL1}};
    }
    void TearDown() override
    {
        if (dm && dm->IsOpen()) {
            WLQDat.NotenCheck = false;
            dm->CloseDBRZT(false);
        }
        dm.reset();
        Clock::setFixed(QDateTime());
        WLQDat = TWLQDat();
        AktuellerSchueler = tKaltorSchueler();
    }

    // A row for the record at `index` that changes absences, the warning, the remark and the
    // first part grade: four writes of their own when written field by field.
    LDImportDatensatz zeile(int index, const QString& fs = QStringLiteral("7")) const
    {
        const tLeistung& l = WLQDat.lstLeistungen[index];
        LDImportDatensatz d = wlqtest::ImportZeileFuer(l, index);
        d.Werte[lifFS].Import = fs;
        d.Werte[lifuFS].Import = QStringLiteral("2");
        d.Werte[lifM].Import = l.Warnung == QLatin1String("+") ? QStringLiteral("-") : QStringLiteral("+");
        d.Werte[lifFB].Import = QStringLiteral("Übernommen aus der Liste, Zeile %1").arg(index);
        d.TL = {LDImportWert{l.NotenKrz == QLatin1String("2") ? QStringLiteral("3") : QStringLiteral("2"), {}, false, false}};
        return d;
    }

    // A plain copy of the open file (no write is running).
    QString kopie(const QString& name) const
    {
        const QString ziel = dir + QLatin1Char('/') + name;
        QFile::remove(ziel);
        EXPECT_TRUE(QFile::copy(rzt, ziel));
        QFile(ziel).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return ziel;
    }
};

QString mdbExport(const QString& file, const QString& table)
{
    int code = -1;
    const QString out = wlqtest::runProgram(QStringLiteral("mdb-export"), {file, table}, &code, false);
    EXPECT_EQ(code, 0) << qPrintable(file);
    return out;
}

// The fields a row of zeile() changes, as the file holds them.
QStringList stand(LDDatensatzZugriff& z, const tLeistung& l)
{
    QStringList ld, tl;
    EXPECT_TRUE(z.lese(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"), l.Leistung_ID,
                       {QStringLiteral("Fehlstd"), QStringLiteral("uFehlstd"), QStringLiteral("Warnung"),
                        QStringLiteral("Lernentw")},
                       ld));
    const int t = FindTeilLeistung(l.Leistung_ID, 1);
    if (t >= 0)
        z.lese(QStringLiteral("Teilleistungen"), QStringLiteral("ID"), WLQDat.lstTeilLeistungen[t].ID,
               {QStringLiteral("NotenKrz")}, tl);
    return ld + tl;
}

} // namespace

// Sixty rows in batches of seven, among them rows whose writes the disk refuses (a single
// field, the part grade, two in one row), a row with a value the check refuses and a row
// without its record: every row ends as writing it alone ends it, in memory and in the file.
TEST_F(LDUebertragung, BatchesGiveEachRowTheResultOfWritingItAlone)
{
    QList<LDImportDatensatz> zeilen;
    for (int i = 0; i < 60; ++i)
        zeilen << zeile(i, i == 20 ? QStringLiteral("x") : QStringLiteral("7"));
    LDImportDatensatz fremd = zeile(0);
    fremd.ID = -1;
    zeilen.insert(30, fremd);
    const auto id = [](int i) { return qint64(WLQDat.lstLeistungen[i].Leistung_ID); };
    const QList<QPair<qint64, QString>> verweigert = {{id(3), QStringLiteral("Warnung")},
                                                      {id(10), QStringLiteral("Lernentw")},
                                                      {id(10), QStringLiteral("Fehlstd")},
                                                      {id(44), QStringLiteral("Warnung")},
                                                      {id(45), QStringLiteral("Lernentw")}};
    // Part grades are refused by their own id.
    const int tl = FindTeilLeistung(WLQDat.lstLeistungen[17].Leistung_ID, 1);
    ASSERT_GE(tl, 0);

    // Alone, one row after the other, on a copy.
    const QString referenz = kopie(QStringLiteral("referenz.rzt"));
    const TWLQDat anfang = WLQDat;
    QList<LDImportUebertragung::Zeile> einzeln;
    bool gespeichertEinzeln = false;
    {
        TRZTVerbindung con;
        con.Open(referenz, GetDBPasswoerter().aktuell);
        JetDatensatzZugriff echt(&con.Db());
        VerweigerndeSchreibzugriffe z(echt);
        z.verweigert = verweigert;
        z.verweigert << qMakePair(qint64(WLQDat.lstTeilLeistungen[tl].ID), QStringLiteral("NotenKrz"));
        LDImportKontext kk = k;
        kk.Zugriff = &z;
        for (const LDImportDatensatz& d : zeilen) {
            LDImportUebertragung::Zeile r{d, {}, {}};
            r.Ergebnis = SaveImportZeile(r.Datensatz, kk, r.Protokoll, gespeichertEinzeln);
            einzeln << r;
        }
    }
    const QList<tLeistung> leistungenEinzeln = WLQDat.lstLeistungen;
    const QList<tTeilLeistung> teileEinzeln = WLQDat.lstTeilLeistungen;
    WLQDat = anfang;

    // In batches, on the open file.
    StapelZeilen sieben(7);
    JetDatensatzZugriff echt(&dm->conRZT.Db());
    VerweigerndeSchreibzugriffe z(echt);
    z.verweigert = verweigert;
    z.verweigert << qMakePair(qint64(WLQDat.lstTeilLeistungen[tl].ID), QStringLiteral("NotenKrz"));
    LDImportKontext kk = k;
    kk.Zugriff = &z;
    LDImportUebertragung u(zeilen, kk);
    int schritte = 0;
    while (u.weiter(1000))
        ++schritte;
    EXPECT_LT(schritte, 5);
    EXPECT_TRUE(u.fertig());
    EXPECT_TRUE(u.commitFehler().isEmpty());
    EXPECT_EQ(u.gespeichert(), gespeichertEinzeln);
    ASSERT_EQ(u.ergebnisse().size(), einzeln.size());
    int fehler = 0;
    for (int i = 0; i < einzeln.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u.ergebnisse()[i].Ergebnis, einzeln[i].Ergebnis);
        EXPECT_EQ(u.ergebnisse()[i].Protokoll, einzeln[i].Protokoll);
        EXPECT_EQ(u.ergebnisse()[i].Datensatz, einzeln[i].Datensatz);
        fehler += einzeln[i].Ergebnis.startsWith(QLatin1String("Fehler"));
    }
    EXPECT_EQ(fehler, 7) << "the refused writes, the refused value and the row without record";
    EXPECT_TRUE(einzeln[3].Ergebnis.contains(QLatin1String("M.")));
    EXPECT_EQ(WLQDat.lstLeistungen, leistungenEinzeln);
    EXPECT_EQ(WLQDat.lstTeilLeistungen, teileEinzeln);
    for (const QString& t : {QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Teilleistungen")})
        EXPECT_EQ(mdbExport(rzt, t), mdbExport(referenz, t)) << qPrintable(t);
}

// The process dies in a commit: after the journal is written, after half the pages, after
// the pages were synced. Every row of the transfer holds all its values or none of them
// (written field by field, a row would stop half written).
TEST_F(LDUebertragung, KilledTransferLeavesEachRowWholeOrNotAtAll)
{
    QList<LDImportDatensatz> zeilen;
    for (int i = 0; i < 40; ++i)
        zeilen << zeile(i);
    // weiter() ends a batch when its time is up; on a slow machine (a sanitizer build under
    // load) one second may cover only part of the 40 rows, and the crash would then meet a
    // smaller batch. The whole transfer is meant to be one batch here.
    constexpr int kEinStapel = 10 * 60 * 1000;
    for (int schritt : {1, 2, 3}) {
        SCOPED_TRACE(schritt);
        const QString datei = kopie(QStringLiteral("kill%1.rzt").arg(schritt));
        const TWLQDat anfang = WLQDat;
        QList<QStringList> vorher, nachher;
        {
            // What the rows write, learnt on another copy.
            const QString probe = kopie(QStringLiteral("probe%1.rzt").arg(schritt));
            TRZTVerbindung con;
            con.Open(probe, GetDBPasswoerter().aktuell);
            JetDatensatzZugriff z(&con.Db());
            for (int i = 0; i < zeilen.size(); ++i)
                vorher << stand(z, WLQDat.lstLeistungen[i]);
            LDImportKontext kk = k;
            kk.Zugriff = &z;
            LDImportUebertragung u(zeilen, kk);
            while (u.weiter(kEinStapel)) {
            }
            for (int i = 0; i < zeilen.size(); ++i) {
                nachher << stand(z, WLQDat.lstLeistungen[i]);
                ASSERT_NE(nachher[i], vorher[i]);
                ASSERT_EQ(nachher[i][3], zeilen[i].Werte[lifFB].Import);
            }
            WLQDat = anfang;
        }
        const pid_t kind = ::fork();
        ASSERT_GE(kind, 0);
        if (kind == 0) {
            TRZTVerbindung con;
            con.Open(datei, GetDBPasswoerter().aktuell);
            JetDatensatzZugriff z(&con.Db());
            LDImportKontext kk = k;
            kk.Zugriff = &z;
            jet::setCommitCrashPointForTests(schritt);
            LDImportUebertragung u(zeilen, kk);
            while (u.weiter(kEinStapel)) {
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(kind, &status, 0), kind);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 70) << "the child died in the commit";
        TRZTVerbindung con;
        con.Open(datei, GetDBPasswoerter().aktuell); // rolls back an unfinished write
        JetDatensatzZugriff z(&con.Db());
        int ganz = 0;
        for (int i = 0; i < zeilen.size(); ++i) {
            const QStringList jetzt = stand(z, WLQDat.lstLeistungen[i]);
            EXPECT_TRUE(jetzt == vorher[i] || jetzt == nachher[i])
                << "row " << i << " half written: " << qPrintable(jetzt.join('|'));
            ganz += jetzt == nachher[i];
        }
        // Before the file's sync nothing counts; after it, the whole batch does.
        EXPECT_EQ(ganz, schritt == 3 ? zeilen.size() : 0);
    }
}
