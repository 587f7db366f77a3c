// The import window "Leistungsdatenimport" on a generated grade file, through the functions
// its buttons call: reading a CSV file made from the file's own rows (F5), checking every row
// (F6) and transferring the ticked ones (F7). Each step is timed alone with the steady clock,
// the window's painting of the result included; the figure is the median of the rounds. The
// process's CPU time of each step (all its threads) is shown beside it: on a loaded machine
// the wall time waits for a processor as well.
//
//   bench_ldimportfenster [--zeilen N] [--runden R]
//       grade file of N grade rows (default 20,000) and a CSV of one line per row: each row
//       names its record and carries its stored grade, absences, assignment and remark, and a
//       new warning, which the check ticks and the transfer writes (in every row that names
//       one record: the generated file has same-named pupils, whose rows match none). The
//       warning alternates between rounds, so every round writes again.
//   bench_ldimportfenster --speicher DATEI
//       reads DATEI into an empty window and prints the resident memory before, its peak
//       during the read, and after the rows are shown, after "Löschen" and after closing.
//   bench_ldimportfenster --erzeuge-csv MB DATEI [BEMERKUNG]
//       writes a CSV file of about MB megabytes: a header and lines of pupils' grades in four
//       subjects, each with a remark of BEMERKUNG characters (default 17), over and over.
#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/import/ldimportfenster.h"
#include "widgets/grid/grid.h"

#include <QApplication>
#include <QFile>
#include <QMap>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "support/sampledata.h"

using namespace wlq;

namespace {

using Uhr = std::chrono::steady_clock;

double ms(Uhr::time_point a, Uhr::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// CPU time of the process, all threads, in milliseconds.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Times one step: wall and CPU milliseconds.
struct Messung {
    std::vector<double> wand, cpu;
    template <class F>
    void operator()(F&& schritt)
    {
        const double c0 = cpuMs();
        const auto t0 = Uhr::now();
        schritt();
        QApplication::processEvents();
        const auto t1 = Uhr::now();
        cpu.push_back(cpuMs() - c0);
        wand.push_back(ms(t0, t1));
    }
};

QString ladung()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double speicherMB(const char* feld)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& z : f.readAll().split('\n'))
        if (z.startsWith(feld))
            return z.mid(int(std::strlen(feld)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts a new peak of the resident memory (VmHWM) from what is resident now.
void peakZuruecksetzen()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray feld(const QString& s)
{
    if (s.contains(u';') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r'))
        return '"' + QString(s).replace(QStringLiteral("\""), QStringLiteral("\"\"")).toUtf8() + '"';
    return s.toUtf8();
}

// The CSV of round `runde`: one line per record, its stored values and a new warning.
QString schreibeCsv(const QString& dir, int runde)
{
    QByteArray csv = "Klasse;Name;Fach;Kurs;Art;Note;Pkte.;FS;uFS;Zuw.;M.;FB\r\n";
    const auto& lst = WLQDat.lstLeistungen;
    for (int i = 0; i < lst.size(); ++i) {
        const tLeistung& l = lst[i];
        const QString warnung = runde % 2 ? QStringLiteral("-") : QStringLiteral("+");
        const QStringList felder = {l.Klasse,   l.NachVorName, l.FachBez,  l.KurzBez,   l.Kursartkrz, l.NotenKrz,
                                    l.Punkte,   l.FehlStd,     l.uFehlStd, l.Zuweisung, warnung,      l.Lernentw};
        QByteArrayList teile;
        for (const QString& f : felder)
            teile << feld(f);
        csv += teile.join(';') + "\r\n";
    }
    const QString fn = dir + QStringLiteral("/import%1.csv").arg(runde % 2);
    QFile f(fn);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
        qFatal("cannot write %s", qPrintable(fn));
    return fn;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void zeige(const char* was, const Messung& m)
{
    std::printf("%-14s median %8.1f ms   min %8.1f ms   max %8.1f ms   CPU median %8.1f ms   (%zu rounds)\n", was,
                median(m.wand), *std::min_element(m.wand.begin(), m.wand.end()),
                *std::max_element(m.wand.begin(), m.wand.end()), median(m.cpu), m.wand.size());
}

int zeitmessung(int zeilen, int runden)
{
    QTemporaryDir folder(QStringLiteral(WLQ_BINARY_DIR "/bench_ldimportfenster-XXXXXX"));
    if (!folder.isValid())
        qFatal("no folder");
    QString error;
    const QString rzt = wlqtest::makeSampleData(folder.path(), QStringLiteral("Bench-Passphrase"),
                                                {QStringLiteral("--rows"), QString::number(zeilen)}, &error);
    if (rzt.isEmpty())
        qFatal("wlq-sample failed: %s", qPrintable(error));
    TdmWLQ dm;
    if (!dm.OpenDBRZT(rzt))
        qFatal("grade file failed");
    dm.GetRZTUserDat(WLQDat.RZTUserDat);
    GetslNoten(dm.conRZT, true, WLQDat.slNoten);
    GetslNoten(dm.conRZT, false, WLQDat.slNoten2);
    GetslNotenPunkte(dm.conRZT, WLQDat.slPunkte);
    GetslTeilleistungsarten(dm.conRZT, WLQDat.slTLArten);
    dm.GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen);
    dm.GetlstLeistungsdaten(WLQDat.lstLeistungen);
    WLQDat.TLSpaltenAnzeigen = true;
    const QString csv[2] = {schreibeCsv(folder.path(), 0), schreibeCsv(folder.path(), 1)};

    Messung lesen, pruefen, uebernehmen;
    int markiert = 0, gespeichert = 0;
    {
        JetDatensatzZugriff zugriff(&dm.conRZT.Db());
        TfLDImport f;
        f.zugriff = &zugriff;
        TLDImportPara para;
        f.Vorbereiten({}, para, tFormular());
        f.resize(1200, 800);
        f.show();
        QApplication::processEvents();
        for (int runde = 0; runde < runden; ++runde) {
            ScriptedDialogResponder dialogs;
            f.afneLDImportFN->setText(csv[runde % 2]);
            if (f.asgLD->rowCount() > 1)
                dialogs.answer(mrOK); // "Angezeigte Daten werden gelöscht!"
            dialogs.answer(mrNo);     // "Einlesen der Daten abgeschlossen - Daten überprüfen?"
            lesen([&] { f.Einlesen(); });
            if (f.asgLD->rowCount() != WLQDat.lstLeistungen.size())
                qFatal("read %d rows of %d", f.asgLD->rowCount(), int(WLQDat.lstLeistungen.size()));

            pruefen([&] { f.Pruefen(); });
            markiert = 0;
            QMap<QString, int> hinweise;
            for (int r = 0; r < f.asgLD->rowCount(); ++r) {
                markiert += f.asgLD->isChecked(r, 0);
                ++hinweise[f.asgLD->cell(r, f.GetColIndex(QStringLiteral("H"))).section(u':', 0, 0)];
            }
            if (runde == 0)
                for (auto it = hinweise.cbegin(); it != hinweise.cend(); ++it)
                    std::printf("  after the check: %d rows \"%s\"\n", it.value(), qPrintable(it.key()));

            dialogs.answer(mrYes); // "Markierte Importdaten in die Datenbank übernehmen?"
            uebernehmen([&] { f.Uebernehmen(); });
            const int hinweis = f.GetColIndex(QStringLiteral("H"));
            gespeichert = 0;
            for (int r = 0; r < f.asgLD->rowCount(); ++r)
                gespeichert += f.asgLD->cell(r, hinweis).startsWith(QLatin1String("Gespeichert!"));
            if (dialogs.shown().size() != (runde ? 3 : 2))
                qFatal("unexpected dialog: %s", qPrintable(dialogs.shown().last().instruction));
            std::printf("round %d: read %.1f ms, check %.1f ms, transfer %.1f ms (%d ticked, %d saved)\n", runde + 1,
                        lesen.wand.back(), pruefen.wand.back(), uebernehmen.wand.back(), markiert, gespeichert);
            std::fflush(stdout);
        }
    }
    WLQDat.NotenCheck = false;
    dm.CloseDBRZT(false);
    std::printf("\n%d grade rows, %d CSV lines, %d ticked, %d saved; load average %s\n",
                int(WLQDat.lstLeistungen.size()), int(WLQDat.lstLeistungen.size()), markiert, gespeichert,
                qPrintable(ladung()));
    zeige("read (F5)", lesen);
    zeige("check (F6)", pruefen);
    zeige("transfer (F7)", uebernehmen);
    return 0;
}

int speicher(const QString& datei)
{
    std::printf("file %s, %.1f MB; load average %s\n", qPrintable(datei), double(QFile(datei).size()) / 1048576.0,
                qPrintable(ladung()));
    auto* f = new TfLDImport;
    TLDImportPara para;
    para.FN = datei;
    f->Vorbereiten({}, para, tFormular());
    f->resize(1200, 800);
    f->show();
    QApplication::processEvents();
    const double vorher = speicherMB("VmRSS:");
    peakZuruecksetzen();
    ScriptedDialogResponder dialogs;
    dialogs.escape(); // "Daten überprüfen?" when the rows were read, else the error
    const auto t0 = Uhr::now();
    f->Einlesen();
    QApplication::processEvents();
    const auto t1 = Uhr::now();
    const double spitze = speicherMB("VmHWM:");
    const double gelesen = speicherMB("VmRSS:");
    const int zeilen = f->asgLD->rowCount();
    const QString letzte = f->memProtokoll->toPlainText().section(u'\n', -1);
    f->Loeschen();
    QApplication::processEvents();
    const double geloescht = speicherMB("VmRSS:");
    delete f;
    QApplication::processEvents();
    const double geschlossen = speicherMB("VmRSS:");
    dialogs.takeFailures();
    std::printf("read in %.0f ms: %d rows; protocol ends \"%s\"\n", ms(t0, t1), zeilen, qPrintable(letzte));
    std::printf("resident MB: before %.1f, peak %.1f (+%.1f), rows shown %.1f, after Löschen %.1f, closed %.1f\n",
                vorher, spitze, spitze - vorher, gelesen, geloescht, geschlossen);
    return 0;
}

int erzeugeCsv(double mb, const QString& datei, int bemerkung)
{
    QString fb = QStringLiteral("Arbeitet gut mit. ").repeated(bemerkung / 18 + 1).left(bemerkung);
    QFile f(datei);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(datei));
    f.write("Klasse;Name;Fach;Kurs;Art;Note;Pkte.;FS;uFS;Zuw.;M.;FB\r\n");
    const char* faecher[] = {"D", "M", "E", "BI"};
    qint64 n = 0;
    for (int i = 0; f.size() < qint64(mb * 1048576.0); ++i) {
        QByteArray block;
        for (int k = 0; k < 1000; ++k, ++n)
            block += QStringLiteral("%1;\"Schüler%2, Vorname%3\";%4;%4-GK%5;GK;%6;;%7;%8;;%9;%10\r\n")
                         .arg(QStringLiteral("%1%2").arg(5 + n % 6).arg(QChar(char16_t(u'a' + n % 4))))
                         .arg(n / 40)
                         .arg(n / 40 % 97)
                         .arg(QString::fromLatin1(faecher[n % 4]))
                         .arg(n % 3 + 1)
                         .arg(n % 6 + 1)
                         .arg(n % 20)
                         .arg(n % 5)
                         .arg(n % 7 ? QString() : QStringLiteral("+"))
                         .arg(fb)
                         .toUtf8();
        f.write(block);
    }
    std::printf("%s: %.1f MB, %lld lines\n", qPrintable(datei), double(f.size()) / 1048576.0, n);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const auto wert = [&](const char* name, const QString& vorgabe) {
        const int i = int(args.indexOf(QString::fromLatin1(name)));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : vorgabe;
    };
    if (const int i = int(args.indexOf(QStringLiteral("--erzeuge-csv"))); i >= 0)
        return erzeugeCsv(args.value(i + 1).toDouble(), args.value(i + 2), args.value(i + 3, QStringLiteral("17")).toInt());
    if (args.contains(QStringLiteral("--speicher")))
        return speicher(wert("--speicher", QString()));
    if (args.contains(QStringLiteral("--scheibe"))) // milliseconds of work between two paints
        TfLDImport::setScheibeMs(wert("--scheibe", QStringLiteral("40")).toInt());
    return zeitmessung(wert("--zeilen", QStringLiteral("20000")).toInt(), wert("--runden", QStringLiteral("5")).toInt());
}
