// The grade tab on a generated grade file of 5,000 grade rows:
// - opening it into the grids the way the program does (decrypt in place, open, read every
//   list, fill the grade grid, the learning groups and the chart); closing is not timed;
// - one grade write as the grid does it when a cell is left: validation, write through the
//   engine (one atomic, synced step), counterpart cell, log line, distribution.
#include "core/data/datamodule.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>

#include <utility>

#include "support/sampledata.h"

#include <benchmark/benchmark.h>

using namespace wlq;

namespace {

// WLQ_BENCH_BILD=<prefix> (for comparing two builds by hand): after the first opening the
// grade tab goes to <prefix>.png and the grids' column widths and row heights to <prefix>.txt.
void haltefest(LeistungsdatenWidget& w)
{
    const QString prefix = qEnvironmentVariable("WLQ_BENCH_BILD");
    if (prefix.isEmpty())
        return;
    w.grab().save(prefix + QStringLiteral(".png"), "PNG");
    QFile f(prefix + QStringLiteral(".txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QString out;
    for (Grid* g : {w.asgLeistungsdaten, w.asgLerngruppen}) {
        out += QStringLiteral("Spalten %1\nZeilenhoehen").arg(g->columnStates(false));
        for (int v = 0; v < g->shownRowCount(); ++v)
            out += QLatin1Char(' ') + QString::number(g->view()->rowHeight(v));
        out += QLatin1Char('\n');
    }
    f.write(out.toUtf8());
}

QString fixture()
{
    static QString file;
    if (!file.isEmpty())
        return file;
    // A folder of this run's own: a run by hand beside ctest's short run must not replace
    // the file the other one has open.
    static QTemporaryDir folder(QStringLiteral(WLQ_BINARY_DIR "/bench_gradegrid-XXXXXX"));
    if (!folder.isValid())
        qFatal("no sample folder: %s", qPrintable(folder.errorString()));
    QString error;
    file = wlqtest::makeSampleData(folder.path(), QStringLiteral("Bench-Passphrase"),
                                   {QStringLiteral("--rows"), QStringLiteral("5000")}, &error);
    if (file.isEmpty())
        qFatal("wlq-sample failed: %s", qPrintable(error));
    WLQDat.PunktSpalteAnzeigen = WLQDat.FSSpaltenAnzeigen = WLQDat.TLSpaltenAnzeigen = true;
    WLQDat.ZeigeLerngruppen = WLQDat.ZeigeNotenDiagramm = true;
    return file;
}

void BM_OpenIntoGrids(benchmark::State& state)
{
    const QString file = fixture();
    TdmWLQ dm;
    LeistungsdatenWidget w;
    w.resize(1400, 800);
    w.show();
    int rows = 0;
    for (auto _ : state) {
        QString fn = file;
        if (!w.OpenNotendatei(dm, fn))
            state.SkipWithError("open failed");
        QApplication::processEvents();
        state.PauseTiming();
        rows = w.asgLeistungsdaten->rowCount();
        static bool festgehalten = false;
        if (!std::exchange(festgehalten, true))
            haltefest(w);
        w.SchliesseNotendatei();
        WLQDat.NotenCheck = false;
        dm.CloseDBRZT(false);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

void BM_WriteOneGrade(benchmark::State& state)
{
    const QString file = fixture();
    TdmWLQ dm;
    LeistungsdatenWidget w;
    QString fn = file;
    if (!w.OpenNotendatei(dm, fn)) {
        state.SkipWithError("open failed");
        return;
    }
    const int col = WLQDat.Spalten.Noten;
    // A row that takes the grades "2" and "3" in turn, so every write changes the record.
    int row = -1;
    for (int r = 0; r < w.asgLeistungsdaten->rowCount() && row < 0; ++r)
        if (w.CanEditCell(r, col) && w.asgLeistungsdaten->cell(r, WLQDat.Spalten.Art) != QLatin1String("AGGT"))
            row = r;
    if (row < 0) {
        state.SkipWithError("no editable row");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        QString v = (n++ % 2) ? QStringLiteral("3") : QStringLiteral("2");
        if (!w.ValidateCell(row, col, v))
            state.SkipWithError("write refused");
    }
    w.SchliesseNotendatei();
    WLQDat.NotenCheck = false;
    dm.CloseDBRZT(false);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ScriptedDialogResponder dialogs; // any dialog is a fault here
    // WLQ_BENCH_KURZ (set by ctest): one opening and a few writes, so the test run only shows
    // that the benchmark still works; the measurement itself runs the full repetitions.
    const bool kurz = qEnvironmentVariableIsSet("WLQ_BENCH_KURZ");
    benchmark::RegisterBenchmark("BM_OpenIntoGrids", BM_OpenIntoGrids)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kurz ? 1 : 3)
        ->Repetitions(kurz ? 1 : 5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_WriteOneGrade", BM_WriteOneGrade)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kurz ? 3 : 20)
        ->Repetitions(kurz ? 1 : 5)
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
