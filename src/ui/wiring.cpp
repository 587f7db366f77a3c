/*
 * Wires the program's parts together when the main window is set up. It installs selection dialogs
 * for the case of several connection files or grade files, fills the window's grade-file
 * operations with calls into the data module dmWLQ, and sets the startup hooks for loading lists,
 * the step after login and the step after opening a file. Each lambda reads the global state
 * (dmWLQ, WLQDat) at the moment it is called, not when it is installed.
 */
#include "ui/wiring.h"

#include "core/anmeldung.h"
#include "core/connectionfile.h"
#include "core/datamodule.h"
#include "core/lookups.h"
#include "core/notendatei.h"
#include "core/wlqdat.h"
#include "ui/auswahl.h"
#include "ui/mainwindow.h"
#include "ui/startup.h"

#include <QToolButton>

namespace wlq {

void VerbindeProgrammteile(TFWLQ& window)
{
    // Several connection files found: the user picks one path ('' when none is chosen).
    SetVerbindungsdateiAuswahl([](const QStringList& paths) -> QString {
        QString result;
        ShowAuswahl(paths, QStringLiteral("Verbindungsdatei zum Notenserver wählen"), QString(),
                    QStringLiteral("Datei"), false, -3, {}, {}, {}, {}, 0, 0, false, result);
        return result;
    });
    // Several grade files: the user picks one by name.
    SetAuswahlListeDialog([](const QString& title, const QString& spalten, const QStringList& zeilen,
                             QString& chosen) {
        // chosen is cleared first, so a cancelled selection leaves it empty and the lambda returns
        // false.
        chosen.clear();
        ShowAuswahl(zeilen, title, QString(), spalten, false, -3, {}, {}, {}, {}, 0, 0, false, chosen);
        return !chosen.isEmpty();
    });

    NotendateiOps& ops = window.notendatei;
    ops.select = [](QString& fileName) { return SelectNotendatei(fileName, true); };
    ops.close = [](bool pruefen) {
        // Without a data module there is nothing to close, so the result is true. Only the outcome
        // Abgelehnt stops the close.
        return !dmWLQ || dmWLQ->CloseDBRZT(pruefen) != TSchliessErgebnis::Abgelehnt;
    };
    ops.openDb = [](const QString& fileName) { return dmWLQ && dmWLQ->OpenDBRZT(fileName); };
    // Until the grade grids exist, opening means opening the file with the data module.
    ops.open = [&window](const QString& fileName, bool schliessenZuerst) {
        if (!dmWLQ)
            return;
        // A refused close ends the open, and the file that is already open stays as it is.
        if (schliessenZuerst && dmWLQ->IsOpen() && dmWLQ->CloseDBRZT(true) == TSchliessErgebnis::Abgelehnt)
            return;
        QString name = fileName;
        // An empty name means the user picks the file; if the user cancels that pick, nothing
        // changes.
        if (name.isEmpty() && !SelectNotendatei(name, true))
            return;
        WLQDat.NotenDateiFN = name;
        // The name is stored even when opening fails, and IsOpenDBRZT records the result of the
        // attempt.
        WLQDat.IsOpenDBRZT = dmWLQ->OpenDBRZT(name);
        window.UpdateStatusBar();
    };
    ops.lernabschnittText = [] { return GetLernabschnittText(); };
    ops.notendateiInfo = [] { return GetNotendateiInfo(); };

    StartupErweiterungen& ext = startupErweiterungen();
    ext.listenLaden = [] {
        InitLDFilter(WLQDat.LDFilter);
        for (int n = 5; n <= 10; ++n)
            LoadKompetenzListe(WLQDat.KompFN[n], n);
        LoadASVBemListe();
    };
    // The local learning-section file (the server download comes with the exchange).
    ext.nachAnmeldung = [] {
        ReadLernabschnittsdatei(WLQDat.LADatenFN, IniSchluessel, WLQDat.LAPara);
        // The result of reading the file is not checked, so this step always reports success.
        return true;
    };
    ext.nachOeffnen = [&window] {
        if (auto* b = window.findChild<QToolButton*>(QStringLiteral("btn_Action_KlassenUebersichtZeigen")))
            b->setVisible(HasKlassenUebersichten(WLQDat.Lehrer.Kuerzel));
    };
}

} // namespace wlq
