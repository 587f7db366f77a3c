// wlq-sample --out DIR [--teacher ID] [--rows N] [--passphrase P] [--plain] [--server]
//            [--db-password P] [--no-keys] [--seed S] [--without-table T]... [--without-column T.C]...
//            [--overview CLASS]... [--piece-rows N]
#include "samplegen.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {
// Shown by --help on standard output, and after an unknown option or a missing --out on standard
// error.
const char* kHelp =
    "wlq-sample: schreibt einen vollständigen Datenordner einer Lehrkraft mit Beispieldaten.\n"
    "\n"
    "  --out DIR          Datenordner (Ini, Temp, Hilfe, Prot, Sicherung, Reports, Vorlagen,\n"
    "                     Noten, Key werden darunter angelegt; die Hilfeseiten kommen\n"
    "                     nach Hilfe); Pflicht\n"
    "  --teacher ID       Lehrkraftkennung (Standard: MUE)\n"
    "  --rows N           genau N Leistungszeilen in der Notendatei (Standard: kleine Schule)\n"
    "  --passphrase P     Passphrase des Schlüsselpaars (Standard: Zensur-Probe-2025)\n"
    "  --plain            Notendateien und Klassenübersichten unverschlüsselt lassen\n"
    "  --server           Verbindungsdatei mit Notenserver 127.0.0.1:2121 (sonst offline),\n"
    "                     dazu der Ordnerbaum des Notenservers unter Server/ (Lernabschnitts-\n"
    "                     daten, Schulschlüssel, Listen, download/ mit Notendateien und\n"
    "                     Klassenübersichten, leere Ordner upload, sicherung, prot, key) und das\n"
    "                     Schlüsselpaar der Schule unter Schule/ (Passphrase Schule-Probe)\n"
    "  --db-password P    Datenbankkennwort (Standard: das aktuelle Kennwort des Programms)\n"
    "  --no-keys          keine Schlüsselpaare erzeugen (nur mit --plain)\n"
    "  --seed S           Startwert der Zufallsdaten (Standard: 20250801)\n"
    "  --without-table T  Tabelle T in der Notendatei weglassen (ältere oder fehlerhafte\n"
    "                     Dateien nachbilden); mehrfach möglich\n"
    "  --without-column T.C  Spalte C der Tabelle T weglassen; mehrfach möglich\n"
    "  --overview KLASSE  auch eine Klassenübersicht der Klasse KLASSE (z. B. 5a) schreiben;\n"
    "                     mehrfach möglich\n"
    "  --piece-rows N     Zeilen einer großen Tabelle, die auf einmal in die Datei gehen\n"
    "                     (Standard: 20000; bestimmt den Speicherbedarf, nicht den Inhalt)\n"
    "\n"
    "Schuljahr 2025, 1. Abschnitt: Noten/<id>_2025_1.rzt und Noten/<ID>_7a_2025_1.kd.\n";
}

#include <sys/stat.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The sample data folder is a teacher's data folder: folders 0700, files 0600, whatever
    // the umask.
    ::umask(077);
    // Options starts with its defaults and each flag overrides one field. A flag given twice keeps
    // its last value, while the list flags (--without-table, --without-column, --overview) collect
    // every value.
    sample::Options o;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // Returns the argument after the current option and moves i past it, so the loop never
        // reads it as an option. With nothing left, the program exits at once with status 2 and no
        // help text.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "Wert fehlt nach %s\n", qPrintable(a));
                std::exit(2);
            }
            return args[++i];
        };
        // Numbers are parsed with toInt and toUInt, so a value that is not a number becomes 0. For
        // --rows, 0 means the default school of 24 pupils per class. For --piece-rows, 0 means
        // pieces of one row, because samplegen raises the size to at least 1.
        if (a == QLatin1String("--out")) o.out = value();
        else if (a == QLatin1String("--teacher")) o.teacher = value();
        else if (a == QLatin1String("--rows")) o.rows = value().toInt();
        else if (a == QLatin1String("--passphrase")) o.passphrase = value();
        else if (a == QLatin1String("--db-password")) o.dbPassword = value();
        else if (a == QLatin1String("--seed")) o.seed = value().toUInt();
        else if (a == QLatin1String("--without-table")) o.ohneTabellen << value();
        else if (a == QLatin1String("--without-column")) o.ohneSpalten << value();
        else if (a == QLatin1String("--overview")) o.klassenUebersichten << value();
        else if (a == QLatin1String("--piece-rows")) o.pieceRows = value().toInt();
        else if (a == QLatin1String("--plain")) o.plain = true;
        else if (a == QLatin1String("--server")) o.server = true;
        else if (a == QLatin1String("--no-keys")) o.keys = false;
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // --help ends the program with status 0 as soon as it is reached, whatever options
            // come after it.
            std::fputs(kHelp, stdout);
            return 0;
        } else {
            // Any argument not listed above ends the program with status 2, a bare positional
            // argument included.
            std::fprintf(stderr, "Unbekannte Option %s\n%s", qPrintable(a), kHelp);
            return 2;
        }
    }
    // --out is the only required option. It is checked only after every argument was read, so a
    // later bad option is reported first.
    if (o.out.isEmpty()) {
        std::fputs(kHelp, stderr);
        return 2;
    }
    // generate returns an empty string on success, or one message at the first step that failed.
    // Files written before that step stay in place.
    const QString err = sample::generate(o);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "wlq-sample: %s\n", qPrintable(err));
        return 1;
    }
    return 0;
}
