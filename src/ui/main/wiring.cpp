#include "ui/main/wiring.h"

#include "core/config/connectionfile.h"
#include "core/data/datamodule.h"
#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/services/anmeldung.h"
#include "core/state/wlqdat.h"
#include "exchange/lernabschnittladen.h"
#include "ui/exams/verbinden.h"
#include "ui/about/verbinden.h"
#include "ui/dialogs/auswahl.h"
#include "ui/dialogs/saveto.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/import/verbinden.h"
#include "ui/keys/pgpkeygen.h"
#include "ui/keys/schluesselaktionen.h"
#include "ui/main/ldaktionen.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/classteacher/verbinden.h"
#include "ui/remarks/verbinden.h"
#include "ui/reports/formulardruck.h"
#include "ui/settings/dateiaktionen.h"
#include "ui/transfer/serveraktionen.h"
#include "widgets/grid/grid.h"

#include <QToolButton>

#include <utility>

namespace wlq {

namespace {
// The whole line chosen from the pick list ('' when none is chosen).
QString WaehleZeile(const QStringList& zeilen, const QString& titel, const QString& spalten)
{
    QString result;
    ShowAuswahl(zeilen, titel, QString(), spalten, false, -3, {}, {}, {}, {}, 0, 0, false, result);
    return result;
}
} // namespace

void VerbindeProgrammteile(TFWLQ& window)
{
    // Grid exports ask for format and file through the export-format window.
    InstallExportFormatDialog();
    // A file encrypted for an earlier key pair asks for that pair's passphrase.
    InstallAltePassphraseEingabe();
    // Key actions and the start-up's key check.
    InstallSchluesselAktionen(window);
    // Several connection files found: the user picks one path ('' when none is chosen).
    SetVerbindungsdateiAuswahl([](const QStringList& paths) {
        return WaehleZeile(paths, QStringLiteral("Verbindungsdatei zum Notenserver wählen"), QStringLiteral("Datei"));
    });
    // Several grade files: the user picks one by name.
    SetAuswahlListeDialog([](const QString& title, const QString& spalten, const QStringList& zeilen,
                             QString& chosen) {
        chosen = WaehleZeile(zeilen, title, spalten);
        return !chosen.isEmpty();
    });

    // The grade file reaches the screen only through the grade grids; the grids let go of
    // it before the data module closes it (their write access points into the open file).
    NotendateiOps& ops = window.notendatei;
    ops.select = [](QString& fileName) { return SelectNotendatei(fileName, true); };
    ops.close = [&window](bool pruefen) {
        if (!dmWLQ || !dmWLQ->IsOpen()) {
            window.Leistungsdaten->SchliesseNotendatei();
            return true;
        }
        if (pruefen && WLQDat.NotenCheck && !dmWLQ->CheckFehlendeNoten())
            return false;
        window.Leistungsdaten->SchliesseNotendatei();
        window.LD_Gelesen = false;
        dmWLQ->CloseDBRZT(false);
        return true;
    };
    // Reopening after "Entschlüsseln" fills the grids again from the file.
    ops.openDb = [&window](const QString& fileName) {
        if (!dmWLQ || !dmWLQ->OpenDBRZT(fileName))
            return false;
        window.LD_Gelesen = window.Leistungsdaten->LadeNotendatei(*dmWLQ);
        if (!window.LD_Gelesen) {
            // A table that cannot be read (shown): nothing stays open in the clear.
            window.NotendateiNachLesefehlerSchliessen();
            return false;
        }
        return true;
    };
    ops.open = [&window](const QString& fileName, bool schliessenZuerst) {
        if (!dmWLQ)
            return;
        if (schliessenZuerst)
            window.Action_RZTDateiCloseExecute();
        QString name = fileName;
        const bool ok = window.Leistungsdaten->OpenNotendatei(*dmWLQ, name);
        WLQDat.NotenDateiFN = name;
        WLQDat.IsOpenDBRZT = dmWLQ->IsOpen();
        window.LD_Gelesen = ok;
        if (ok)
            window.LDGefuellt = true;
        window.UpdateStatusBar();
    };
    ops.clearGrids = [&window] { window.Leistungsdaten->ClearLDGrid(); };
    // The grids keep their write access: it is the data module's own and writes again once
    // the file is open (nothing can be written while it is closed). A file that does not
    // open again takes the grids' rows with it, as closing does.
    ops.closeBeneathGrids = [] {
        if (dmWLQ)
            dmWLQ->CloseDBRZT(false);
    };
    ops.reopenBeneathGrids = [&window](const QString& fileName) {
        if (dmWLQ && dmWLQ->OpenDBRZT(fileName))
            return true;
        window.Leistungsdaten->SchliesseNotendatei();
        window.LD_Gelesen = false;
        return false;
    };
    ops.lernabschnittText = [] { return GetLernabschnittText(); };
    // A file that is chosen but not open (not yet, closed, or its opening failed) is not
    // presented as loaded.
    ops.notendateiInfo = [] {
        return WLQDat.NotenDateiFN.isEmpty() || WLQDat.IsOpenDBRZT ? GetNotendateiInfo()
                                                                   : QStringLiteral("Keine Notendatei geöffnet");
    };

    StartupErweiterungen& ext = startupErweiterungen();
    ext.listenLaden = [] {
        InitLDFilter(WLQDat.LDFilter);
        for (int n = 5; n <= 10; ++n)
            LoadKompetenzListe(WLQDat.KompFN[n], n);
        LoadASVBemListe();
    };
    // The local learning-section file, without server contact, and the grade file of its section.
    ext.nachAnmeldung = [&window] {
        LoadLernabschnittsdaten(nullptr, WLQDat, false, true, [&window] { window.Action_RZTDateiCloseExecute(); });
        return true;
    };
    ext.nachOeffnen = [&window] {
        if (auto* b = window.findChild<QToolButton*>(QStringLiteral("btn_Action_KlassenUebersichtZeigen")))
            b->setVisible(HasKlassenUebersichten(WLQDat.Lehrer.Kuerzel));
    };
    // The ribbon buttons whose windows need something of the loaded file: class teacher (the
    // head-grade table has rows), support measures (the file has that table), central exams
    // (the file holds such grades).
    window.Leistungsdaten->umgebung().knoepfeZeigen = [&window](bool klassenLeitung, bool foerdern, bool zp) {
        const std::pair<const char*, bool> knoepfe[] = {{"btn_Action_KlassenArbeitenEdit", klassenLeitung},
                                                        {"btn_Action_FoerdermassnahmenEdit", foerdern},
                                                        {"btn_Action_ZentralePruefungen", zp}};
        for (const auto& [name, zeigen] : knoepfe)
            if (auto* b = window.findChild<QToolButton*>(QString::fromLatin1(name)))
                b->setVisible(zeigen);
    };

    // Insert, Enter and Delete in a cell of the grade grid (only while the grid itself has
    // the focus, not an open cell editor): the command of the cell's column.
    window.gridKeyHandler = [&window](int key, Qt::KeyboardModifiers mods) {
        LeistungsdatenWidget* ld = window.Leistungsdaten;
        if (!ld || !ld->asgLeistungsdaten->view()->hasFocus())
            return false;
        Grid* g = ld->asgLeistungsdaten;
        if (g->currentRealRow() < 0 || g->currentRealColumn() < 0)
            return false;
        return GridKeyDown(ld->keyZelle(g->currentRealRow(), g->currentRealColumn()), key, mods);
    };
    if (window.Leistungsdaten) {
        window.Leistungsdaten->InstallGridKeyOps(gridKeyOps());
        VerbindeLDAktionen(window);
    }
    InstallFormulardruck(window);
    VerbindeBemerkungen(window);
    VerbindePruefungen(window);
    VerbindeLDImport(window);
    InstallServerAktionen(window);
    VerbindeKlassenleitung(window);
    InstallEinstellungsAktionen(window);
    VerbindeAbout(window);
}

} // namespace wlq
