// Opening a generated grade file of 5,000 grade rows the way the main window does: decrypt in
// place, open, read every list; then close and encrypt again (not timed). Reports the peak
// resident memory of the process as a counter.
#include "core/cryptutils.h"
#include "core/datamodule.h"
#include "core/wlqdat.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace wlq;

namespace {

QString fixture()
{
    // Cached in a static so the files are generated once per process, not for each of the five
    // repetitions.
    static QString file;
    if (!file.isEmpty())
        return file;
    const QString dir = QStringLiteral(WLQ_BINARY_DIR "/bench_data");
    // The old folder is removed first so files from an earlier run cannot mix with the new ones.
    QDir(dir).removeRecursively();
    QProcess p;
    p.start(QStringLiteral(WLQ_BIN_DIR "/wlq-sample"),
            {QStringLiteral("--out"), dir, QStringLiteral("--rows"), QStringLiteral("5000"), QStringLiteral("--passphrase"),
             QStringLiteral("Bench-Passphrase")});
    // Generation gets up to 300000 ms; a timeout or a non-zero exit aborts the whole process with
    // the generator's error output.
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        qFatal("wlq-sample failed: %s", p.readAllStandardError().constData());
    // These settings let the data module decrypt the file in place; the passphrase matches the one
    // given to the generator.
    WLQDat.KeyPath = dir + QStringLiteral("/Key/");
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.Lehrer.PGPPassphrase = QStringLiteral("Bench-Passphrase");
    WLQDat.LProtFN = dir + QStringLiteral("/Prot/LProt.Dat");
    file = dir + QStringLiteral("/Noten/mue_2025_1.rzt");
    return file;
}

void BM_OpenAndReadGradeFile(benchmark::State& state)
{
    const QString file = fixture();
    TdmWLQ dm;
    qsizetype rows = 0;
    for (auto _ : state) {
        if (!dm.OpenDBRZT(file))
            state.SkipWithError("open failed");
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
        // Taken from the last iteration; every iteration reads the same file, so the count is the
        // same each time.
        rows = WLQDat.lstLeistungen.size();
        state.PauseTiming();
        // Closing, with the encryption that follows it, is paused so only opening and reading are
        // timed.
        dm.CloseDBRZT(false);
        state.ResumeTiming();
    }
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["rows"] = double(rows);
    // On Linux ru_maxrss is in kilobytes, so 204800 becomes 200 MB; it is the peak of the whole
    // process, generation included.
    state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}
// Five repetitions, and only their aggregate statistics are reported.
BENCHMARK(BM_OpenAndReadGradeFile)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
