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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <QFileInfo>
#include <sqlite3.h>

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

// --einzeln=N: the write ratio with each operation timed alone (steady clock, nanoseconds),
// N times each, ours and the peer in turn so both meet the same load: one validated grade
// write as the grid does it, and one synced single-row UPDATE in SQLite (journal_mode=DELETE,
// synchronous=FULL, a prepared statement, 5,000 rows) on a database in the grade file's own
// folder. Prints the median, the fastest and the slowest of each in milliseconds.
int einzelzeiten(int n)
{
    using Uhr = std::chrono::steady_clock;
    const QString file = fixture();
    TdmWLQ dm;
    LeistungsdatenWidget w;
    QString fn = file;
    if (!w.OpenNotendatei(dm, fn))
        qFatal("open failed");
    const int col = WLQDat.Spalten.Noten;
    int row = -1;
    for (int r = 0; r < w.asgLeistungsdaten->rowCount() && row < 0; ++r)
        if (w.CanEditCell(r, col) && w.asgLeistungsdaten->cell(r, WLQDat.Spalten.Art) != QLatin1String("AGGT"))
            row = r;
    if (row < 0)
        qFatal("no editable row");

    const QByteArray peerFile = QFile::encodeName(QFileInfo(file).absolutePath() + QStringLiteral("/peer.sqlite"));
    QFile::remove(QString::fromLocal8Bit(peerFile));
    sqlite3* db = nullptr;
    if (sqlite3_open(peerFile.constData(), &db) != SQLITE_OK)
        qFatal("sqlite3_open failed");
    auto exec = [db](const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
            qFatal("sqlite: %s", err ? err : "?");
    };
    exec("CREATE TABLE SchuelerLeistungsDaten (Leistung_ID INTEGER PRIMARY KEY, Schueler_ID INTEGER, Name TEXT,"
         " Klasse TEXT, FachBez TEXT, KurzBez TEXT, NotenKrz TEXT, Punkte TEXT, FehlStd TEXT, uFehlStd TEXT,"
         " Warnung TEXT, Zuweisung TEXT, Lernentw TEXT, Zeigen TEXT, Modifiziert INTEGER)");
    exec("BEGIN");
    for (int i = 1; i <= 5000; ++i)
        exec("INSERT INTO SchuelerLeistungsDaten VALUES (" + std::to_string(i) + ", " + std::to_string(i / 12) + ", 'Name " +
             std::to_string(i) + ", Vorname', '7a', 'Deutsch', 'D', '', '', '0', '0', '', '', NULL, '+', 0)");
    exec("COMMIT");
    exec("PRAGMA journal_mode=DELETE");
    exec("PRAGMA synchronous=FULL");
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE SchuelerLeistungsDaten SET NotenKrz=?1, Punkte=?2, Modifiziert=?3 WHERE Leistung_ID=?4", -1,
                           &update, nullptr) != SQLITE_OK)
        qFatal("sqlite3_prepare_v2 failed");

    int k = 0;
    auto ours = [&] {
        QString v = (k % 2) ? QStringLiteral("3") : QStringLiteral("2");
        const auto t0 = Uhr::now();
        const bool ok = w.ValidateCell(row, col, v);
        const auto t1 = Uhr::now();
        if (!ok)
            qFatal("write refused");
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    };
    auto peer = [&] {
        const std::string note = std::to_string(2 + k % 2), punkte = std::to_string(8 + k % 2);
        sqlite3_bind_text(update, 1, note.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, punkte.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(update, 3, k);
        sqlite3_bind_int(update, 4, k * 97 % 5000 + 1);
        const auto t0 = Uhr::now();
        const int rc = sqlite3_step(update);
        const auto t1 = Uhr::now();
        if (rc != SQLITE_DONE)
            qFatal("sqlite3_step failed");
        sqlite3_reset(update);
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    };
    for (int i = 0; i < 5; ++i, ++k) { // warm: caches, the journal files, the first write's scan
        ours();
        peer();
    }
    std::vector<double> a, b;
    for (int i = 0; i < n; ++i, ++k) {
        a.push_back(ours());
        b.push_back(peer());
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    w.SchliesseNotendatei();
    WLQDat.NotenCheck = false;
    dm.CloseDBRZT(false);
    auto print = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        std::printf("%s median %.3f ms min %.3f ms max %.3f ms\n", what, median, v.front(), v.back());
    };
    print("ours", a);
    print("sqlite", b);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ScriptedDialogResponder dialogs; // any dialog is a fault here
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--einzeln=", 10) == 0)
            return einzelzeiten(std::max(1, std::atoi(argv[i] + 10)));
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
