// Child of the data-module kill tests: works on a grade file until it is killed.
//   wlq-datakill-kind offen     DIR PASSPHRASE   open, report "OFFEN", then wait
//   wlq-datakill-kind schreiben DIR PASSPHRASE   open, report "OFFEN", then insert support
//                                                 measures "KILL-<pid>-<n>", reporting each n
//   wlq-datakill-kind wechseln  DIR PASSPHRASE   open and close in a loop, reporting "O"/"C"
//   wlq-datakill-kind fenster   DIR PASSPHRASE   open with the decrypted file not yet on disk
//                                                 (its sync never ends), report "FENSTER", wait
// DIR is a data folder made by wlq-sample (teacher MUE, school year 2025, section 1). Any
// dialog is a failure: its text goes to standard error and the child ends with status 3.
#include "core/data/datamodule.h"
#include "core/protect/pendingsync.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"

#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <unistd.h>

using namespace wlq;

namespace {

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void failOnDialog(const ScriptedDialogResponder& dialogs)
{
    if (dialogs.shown().isEmpty())
        return;
    const auto& d = dialogs.shown().first();
    std::fprintf(stderr, "DIALOG: %s / %s\n", qPrintable(d.instruction), qPrintable(d.content));
    std::exit(3);
}

// The sync of the plain file that never ends: the kill comes inside the window in which
// the plain file and its encrypted "_tmp" lie side by side.
int endlessSync(int)
{
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) {
        std::fputs("Aufruf: wlq-datakill-kind offen|schreiben|wechseln|fenster DIR PASSPHRASE\n", stderr);
        return 2;
    }
    const QString mode = args[0];
    const QString dir = args[1];
    WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
    WLQDat.KeyPath = dir + QStringLiteral("/Key/");
    WLQDat.NotenPath = dir + QStringLiteral("/Noten/");
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.Lehrer.PGPPassphrase = args[2];
    WLQDat.LAPara.SchulJahr = 2025;
    WLQDat.LAPara.Abschnitt = 1;
    const QString rzt = WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt");

    ScriptedDialogResponder dialogs;
    TdmWLQ dm;
    if (mode == QLatin1String("wechseln")) {
        for (;;) {
            if (!dm.OpenDBRZT(rzt)) {
                failOnDialog(dialogs);
                std::fputs("Öffnen fehlgeschlagen\n", stderr);
                return 1;
            }
            say("O");
            if (dm.CloseDBRZT(false) != TSchliessErgebnis::Geschlossen) {
                failOnDialog(dialogs);
                std::fputs("Schließen fehlgeschlagen\n", stderr);
                return 1;
            }
            say("C");
        }
    }
    if (mode == QLatin1String("fenster")) {
        pendingsync::setDataSyncForTests(&endlessSync);
        if (!dm.OpenDBRZT(rzt, false)) {
            failOnDialog(dialogs);
            return 1;
        }
        say("FENSTER");
        for (;;)
            QThread::sleep(1);
    }
    if (!dm.OpenDBRZT(rzt)) {
        failOnDialog(dialogs);
        return 1;
    }
    say("OFFEN");
    if (mode == QLatin1String("offen")) {
        for (;;)
            QThread::sleep(1);
    }
    if (mode != QLatin1String("schreiben"))
        return 2;
    for (int n = 1;; ++n) {
        tFoerderMassnahme fm;
        fm.GU_ID = QStringLiteral("KILL-%1-%2").arg(QCoreApplication::applicationPid()).arg(n);
        fm.S_GUID = QStringLiteral("{S-KILL}");
        fm.Schueler_ID = 5000 + n;
        fm.Klasse = QStringLiteral("7a");
        fm.Fach_ID = -1;
        fm.Leistung_ID = -1;
        fm.Kurs_ID = -1;
        fm.Lehrer_ID = 42;
        fm.Jahr = 2025;
        fm.Abschnitt = 1;
        fm.Inhaltl_Prozessbez_Komp = QStringLiteral("Förderung Nr. %1 mit etwas längerem Text").arg(n);
        if (!dm.EditFoerderMassnahme(fm, u'+')) {
            failOnDialog(dialogs);
            std::fputs("Schreiben fehlgeschlagen\n", stderr);
            return 1;
        }
        say(QByteArray::number(n));
    }
}
