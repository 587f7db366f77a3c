// The import's transfer of a 20,000-row grade file (wlq-sample --rows 20000): every grade
// row gets a new warning and new absences (two writes a row where absences may be entered), once written field by field with a
// commit per write (the record access without batches, as before batches existed), once in
// the transfer's batches. Each iteration alternates the values, so every row writes.
// Reports the rows written as a counter; the time of one whole transfer is the figure.
#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/data/ldimport.h"
#include "core/state/wlqdat.h"

#include <QCoreApplication>

#include "core/data/importzeile.h"
#include "support/sampledata.h"

#include <benchmark/benchmark.h>

using namespace wlq;

namespace {

struct Datei {
    TdmWLQ dm;
    QList<LDImportDatensatz> zeilen[2];

    Datei()
    {
        QString error;
        const QString file = wlqtest::makeSampleData(QStringLiteral(WLQ_BINARY_DIR "/bench_ldimport"),
                                                     QStringLiteral("Bench-Passphrase"),
                                                     {QStringLiteral("--rows"), QStringLiteral("20000")}, &error);
        if (file.isEmpty() || !dm.OpenDBRZT(file))
            qFatal("grade file failed: %s", qPrintable(error));
        dm.GetRZTUserDat(WLQDat.RZTUserDat);
        GetslNoten(dm.conRZT, true, WLQDat.slNoten);
        GetslNoten(dm.conRZT, false, WLQDat.slNoten2);
        GetslNotenPunkte(dm.conRZT, WLQDat.slPunkte);
        dm.GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen);
        dm.GetlstLeistungsdaten(WLQDat.lstLeistungen);
        for (int runde = 0; runde < 2; ++runde)
            for (int i = 0; i < WLQDat.lstLeistungen.size(); ++i) {
                LDImportDatensatz d = wlqtest::ImportZeileFuer(WLQDat.lstLeistungen[i], i);
                d.Werte[lifFS].Import = QString::number(6 + runde);
                d.Werte[lifuFS].Import = QStringLiteral("1");
                d.Werte[lifM].Import = runde ? QStringLiteral("-") : QStringLiteral("+");
                zeilen[runde] << d;
            }
    }
    ~Datei()
    {
        WLQDat.NotenCheck = false;
        dm.CloseDBRZT(false);
    }
};

Datei& datei()
{
    static Datei d;
    return d;
}

// The data module's record access without its batches: each write commits on its own.
class OhneStapel : public LDDatensatzZugriff {
public:
    explicit OhneStapel(LDDatensatzZugriff& z) : z_(z) {}
    bool verbunden() const override { return z_.verbunden(); }
    bool lese(const QString& t, const QString& s, qint64 id, const QStringList& f, QStringList& w) override
    {
        return z_.lese(t, s, id, f, w);
    }
    void schreibe(const QString& t, const QString& s, qint64 id, const QList<QPair<QString, QVariant>>& w) override
    {
        z_.schreibe(t, s, id, w);
    }
    bool hatSpalte(const QString& t, const QString& s) override { return z_.hatSpalte(t, s); }

private:
    LDDatensatzZugriff& z_;
};

void uebertrage(benchmark::State& state, bool stapel)
{
    Datei& d = datei();
    OhneStapel ohne(d.dm.Datensatzzugriff());
    LDImportKontext k;
    k.Zugriff = stapel ? &d.dm.Datensatzzugriff() : static_cast<LDDatensatzZugriff*>(&ohne);
    // Across repetitions too: each transfer writes the other values.
    static int runde = 0;
    qsizetype geschrieben = 0;
    for (auto _ : state) {
        LDImportUebertragung u(d.zeilen[runde++ % 2], k);
        while (u.weiter(1000)) {
        }
        geschrieben = 0;
        for (const auto& z : u.ergebnisse())
            geschrieben += z.Protokoll.filter(QStringLiteral("gespeichert:")).size();
    }
    state.counters["writes"] = double(geschrieben);
}

void BM_ImportFieldByField(benchmark::State& state) { uebertrage(state, false); }
void BM_ImportInBatches(benchmark::State& state) { uebertrage(state, true); }
BENCHMARK(BM_ImportFieldByField)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImportInBatches)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
