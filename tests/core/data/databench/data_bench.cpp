// Opening a generated grade file of 5,000 grade rows the way the main window does: decrypt in
// place, open, read every list; then close and encrypt again (not timed). Reports the peak
// resident memory of the process as a counter.
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/state/wlqdat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "support/sampledata.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace wlq;

namespace {

QString fixture()
{
    static QString file;
    if (!file.isEmpty())
        return file;
    QString error;
    file = wlqtest::makeSampleData(QStringLiteral(WLQ_BINARY_DIR "/bench_data"), QStringLiteral("Bench-Passphrase"),
                                   {QStringLiteral("--rows"), QStringLiteral("5000")}, &error);
    if (file.isEmpty())
        qFatal("wlq-sample failed: %s", qPrintable(error));
    return file;
}

// Every list the grade tab reads after opening.
qsizetype readEveryList(TdmWLQ& dm)
{
    QStringList faecher, gruppen, floskeln, noten, noten2, punkte, arten;
    TRZTUserDat user;
    dm.GetRZTUserDat(user);
    dm.GetRZTslFaecher(faecher);
    dm.GetslFloskeln(gruppen, floskeln);
    GetslNoten(dm.conRZT, true, noten);
    GetslNoten(dm.conRZT, false, noten2);
    GetslNotenPunkte(dm.conRZT, punkte);
    GetslTeilleistungsarten(dm.conRZT, arten);
    dm.GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen);
    dm.GetlstLeistungsdaten(WLQDat.lstLeistungen);
    dm.GetdicZPLeistungsdaten(WLQDat.dicZPLeistungen);
    return WLQDat.lstLeistungen.size();
}

void reportPeak(benchmark::State& state, qsizetype rows)
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["rows"] = double(rows);
    state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}

void BM_OpenAndReadGradeFile(benchmark::State& state)
{
    const QString file = fixture();
    TdmWLQ dm;
    qsizetype rows = 0;
    for (auto _ : state) {
        if (!dm.OpenDBRZT(file))
            state.SkipWithError("open failed");
        rows = readEveryList(dm);
        state.PauseTiming();
        dm.CloseDBRZT(false);
        state.ResumeTiming();
    }
    reportPeak(state, rows);
}
BENCHMARK(BM_OpenAndReadGradeFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The parts of one opening on their own (repetitions on the command line): decryption in
// place, opening the decrypted file, reading the lists of a file kept open.
void BM_DecryptInPlace(benchmark::State& state)
{
    const QString file = fixture();
    for (auto _ : state) {
        if (!DecryptNotendatei(file, QString()))
            state.SkipWithError("decryption failed");
        state.PauseTiming();
        EncryptNotendatei(file, QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecryptInPlace)->Unit(benchmark::kMillisecond);

// The same decryption into a second file, nothing else in the loop: what a profile of the
// decryption alone should run (the in-place loop encrypts again between iterations).
void BM_DecryptToCopy(benchmark::State& state)
{
    const QString file = fixture();
    const QString copy = file + QStringLiteral(".copy");
    for (auto _ : state)
        if (!DecryptNotendatei(file, copy))
            state.SkipWithError("decryption failed");
    QFile::remove(copy);
}
BENCHMARK(BM_DecryptToCopy)->Unit(benchmark::kMillisecond);

void BM_ReadEveryList(benchmark::State& state)
{
    const QString file = fixture();
    TdmWLQ dm;
    if (!dm.OpenDBRZT(file)) {
        state.SkipWithError("open failed");
        return;
    }
    qsizetype rows = 0;
    for (auto _ : state)
        rows = readEveryList(dm);
    dm.CloseDBRZT(false);
    reportPeak(state, rows);
}
BENCHMARK(BM_ReadEveryList)->Unit(benchmark::kMillisecond);

// Opening the decrypted file and reading every list: the engine's open, the edited tables
// loaded at opening, the pupils, then every list the grade tab reads. Decrypting before
// and encrypting again after each opening are not timed.
void BM_OpenPlainAndReadEveryList(benchmark::State& state)
{
    const QString file = fixture();
    TdmWLQ dm;
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!DecryptNotendatei(file, QString()))
            state.SkipWithError("decryption failed");
        state.ResumeTiming();
        if (!dm.OpenDBRZT(file))
            state.SkipWithError("open failed");
        rows = readEveryList(dm);
        state.PauseTiming();
        dm.CloseDBRZT(false); // protects the file again
        state.ResumeTiming();
    }
    reportPeak(state, rows);
}
BENCHMARK(BM_OpenPlainAndReadEveryList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
