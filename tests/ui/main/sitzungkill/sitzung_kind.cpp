// A teacher's session for the kill tests: the program's own run on the data folder given,
// signed on by a login that presses "Anmelden". It prints "OFFEN" once the start-up has
// opened the grade file into the grids, then, by mode:
//   offen          waits for the signal the test sends;
//   editor         types a grade into an empty grade cell without leaving it and prints
//                  "EDITOR <Leistung_ID>";
//   editor-falsch  as editor, with a grade the check refuses (its pick list would ask);
//   alles          first makes a backup ("Erstellen", its message answered), then as editor;
//   schliessen     closes the main window (as Alt+F4 does) once the test writes a line to
//                  its standard input; every question is answered with Enter;
//   schliessen-offen  as schliessen, but its messages stay open on screen;
//   login          does not sign on: the login prints "LOGIN <file> armour|pgp|plain" for
//                  every grade file of the grade folder as it lies on disk at that moment
//                  (an armoured OpenPGP message, a binary one, anything else), and is
//                  cancelled;
//   klassenleitung, foerdern, zp, bemerkung, kompetenzen, abschnitt
//                  opens that window and types a value into its cell or field editor without
//                  leaving it, then prints "EDITOR <key> <value>" (the window's place for
//                  abschnitt);
//   download, upload, notenserver, verbindungstest
//                  runs that server action ("Download", "Upload", "Notenserver",
//                  "Verbindungstest"), printing "AKTION" before and "AKTION-ENDE" once it
//                  returned; its questions are answered "Ja" where they have it, else Enter.
// Every message or question is printed as "DIALOG <title>|<instruction>"; unless the mode
// answers it with Enter, it is shown as the program shows it and waits there.
//   wlq-sitzung-kind <data folder> <password> <mode>
#include "core/data/datamodule.h"
#include "core/protect/armor.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/fileutils.h"
#include "ui/classteacher/foerdermassnahmen.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/classteacher/klregeln.h"
#include "ui/exams/zentralepruefungen.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/programm.h"
#include "ui/remarks/kaltormemo.h"
#include "ui/remarks/kompetenzen.h"
#include "ui/settings/lapara.h"
#include "widgets/grid/grid.h"
#include "widgets/logindialog.h"
#include "widgets/taskdialogwidget.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace wlq;

namespace {

void melde(const std::string& zeile)
{
    std::fputs((zeile + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string text(const QString& s) { return QString(s).replace(u'\n', u' ').toStdString(); }

// Prints each dialog; answers it with Enter (or with "Ja" where it has one), or shows it as
// the program does.
class KindDialoge : public DialogService {
public:
    enum class Antwort { Zeigen, Enter, Ja };
    explicit KindDialoge(Antwort antwort) : antwort_(antwort) {}
    int execute(const TaskDialog& d) override
    {
        melde("DIALOG " + text(DialogDisplayText(d.title)) + "|" + text(DialogDisplayText(d.instruction)));
        if (antwort_ == Antwort::Ja)
            for (const DialogButton& b : DialogButtons(d))
                if (b.result == mrYes)
                    return mrYes;
        return antwort_ == Antwort::Zeigen ? echt_.execute(d) : DefaultDialogResult(d);
    }

private:
    Antwort antwort_;
    WidgetDialogService echt_;
};

// An empty grade cell of a lower-school row that may be edited; -1 when none.
int leereNotenZeile(TFWLQ& w)
{
    Grid* g = w.Leistungsdaten->asgLeistungsdaten;
    const tSpalten& sp = WLQDat.Spalten;
    for (int r = 0; r < g->rowCount(); ++r) {
        bool ok = false;
        const int jg = g->cell(r, sp.JG).toInt(&ok);
        if (ok && jg >= 5 && jg <= 9 && g->cell(r, sp.Noten).isEmpty() && w.Leistungsdaten->CanEditCell(r, sp.Noten))
            return r;
    }
    return -1;
}

int leistungId(TFWLQ& w, int row) { return WLQDat.lstLeistungen[w.Leistungsdaten->GetLeistungIndex(row)].Leistung_ID; }

// Opens the cell's editor and types `wert` into it, without leaving it; the editor or null.
QLineEdit* tippe(Grid* g, int row, int col, const QString& wert)
{
    g->setCurrent(row, col);
    g->view()->setFocus();
    g->editCell(row, col);
    QApplication::processEvents();
    QTableView* v = g->view();
    auto* ed = qobject_cast<QLineEdit*>(v->indexWidget(v->currentIndex()));
    if (!ed || !g->isEditing())
        return nullptr;
    ed->selectAll();
    QTest::keyClicks(ed, wert);
    QApplication::processEvents();
    return g->isEditing() ? ed : nullptr;
}

// Once a modal window of type T is open, `fn` works it (once).
template <class T>
void imFenster(QObject* owner, std::function<void(T&)> fn)
{
    auto* t = new QTimer(owner);
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, owner, [t, fn] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        t->stop();
        t->deleteLater();
        QApplication::processEvents();
        fn(*d);
    });
    t->start();
}

// The file starts as an armoured OpenPGP message.
bool armiert(const QString& datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) && pgp::startsAsArmor(f.read(pgp::kArmorLookahead));
}

// The server action of a mode; null when the mode is none.
const char* serverAktion(const std::string& modus)
{
    static const std::pair<const char*, const char*> aktionen[] = {
        {"download", "Action_NotendateiDownload"},
        {"upload", "Action_NotendateiUpload"},
        {"notenserver", "Action_NotenServerConnect"},
        {"verbindungstest", "Action_Verbindungstest"},
    };
    for (const auto& [m, action] : aktionen)
        if (modus == m)
            return action;
    return nullptr;
}

// The window and its editor of each mode; false when the mode is not one of them.
bool oeffneFenster(TFWLQ& w, const std::string& modus)
{
    LeistungsdatenWidget* ld = w.Leistungsdaten;
    Grid* g = ld->asgLeistungsdaten;
    const auto ausloesen = [&w](const char* action) {
        QTimer::singleShot(0, &w, [&w, action] { w.actions()->get(QString::fromLatin1(action))->trigger(); });
    };
    if (modus == "klassenleitung") {
        imFenster<TFKL>(&w, [](TFKL& d) {
            const int r = d.asgKL->realRow(0);
            const QString wert = d.asgKL->cell(r, klFS) == QStringLiteral("17") ? QStringLiteral("18") : QStringLiteral("17");
            if (!tippe(d.asgKL, r, klFS, wert))
                return melde("KEIN-EDITOR");
            melde("EDITOR " + d.GuidVonZeile(r).toStdString() + " " + wert.toStdString());
        });
        ausloesen("Action_KlassenArbeitenEdit");
        return true;
    }
    if (modus == "foerdern") {
        // A grade row of a pupil with a support measure.
        for (int r = 0; r < g->rowCount(); ++r) {
            TDictionary<QString, tFoerderMassnahme> fm;
            tLeistung l;
            if (ld->GetLeistung(r, l) && dmWLQ->GetDicFoerderMassnahmen(fm, l.S_GUID) && fm.Count() > 0) {
                g->setCurrent(r, WLQDat.Spalten.Noten);
                break;
            }
        }
        imFenster<TfFM>(&w, [](TfFM& d) {
            d.Bearbeiten();
            if (!d.EditModus)
                return melde("KEIN-EDITOR");
            d.mMethodische_Komp->setFocus();
            d.mMethodische_Komp->selectAll();
            QTest::keyClicks(d.mMethodische_Komp, QStringLiteral("Lerntagebuch"));
            melde("EDITOR " + d.FM_akt.GU_ID.toStdString() + " " + text(d.mMethodische_Komp->toPlainText()));
        });
        ausloesen("Action_FoerdermassnahmenEdit");
        return true;
    }
    if (modus == "zp") {
        imFenster<TFZP>(&w, [](TFZP& d) {
            for (int s = 0; s < d.asgZP->shownRowCount(); ++s) {
                const int r = d.asgZP->realRow(s);
                if (!d.Zeile(r).schriftlich.isEmpty())
                    continue;
                if (!tippe(d.asgZP, r, TFZP::NSSpalte, QStringLiteral("3")))
                    continue;
                return melde("EDITOR " + d.asgZP->cell(r, TFZP::IDSpalte).toStdString() + " 3");
            }
            melde("KEIN-EDITOR");
        });
        ausloesen("Action_ZentralePruefungen");
        return true;
    }
    if (modus == "bemerkung" || modus == "kompetenzen") {
        const bool komp = modus == "kompetenzen";
        const int spalte = komp ? WLQDat.Spalten.Komp : WLQDat.Spalten.FB;
        int row = -1;
        for (int r = 0; r < g->rowCount() && row < 0; ++r)
            if (ld->CanEditCell(r, spalte) && (!komp || !ld->GetFachKompetenzen(r).isEmpty()))
                row = r;
        if (row < 0) {
            melde("KEINE-ZEILE");
            return true;
        }
        const std::string id = std::to_string(leistungId(w, row));
        if (komp)
            imFenster<TFKompetenzen>(&w, [id](TFKompetenzen& d) {
                if (!tippe(d.asgKompetenzen, 0, 3, QStringLiteral("X")))
                    return melde("KEIN-EDITOR");
                melde("EDITOR " + id + " KN:1:X");
            });
        else
            imFenster<TFEditKaltorMemo>(&w, [id](TFEditKaltorMemo& d) {
                d.Memo->setFocus();
                d.Memo->selectAll();
                QTest::keyClicks(d.Memo, QStringLiteral("Arbeitet mit"));
                melde("EDITOR " + id + " " + text(d.Memo->toPlainText()));
            });
        QTimer::singleShot(0, &w, [&w, row, komp] {
            if (komp)
                w.Leistungsdaten->EditFachKompetenzen(row);
            else
                w.Leistungsdaten->EditFachBemerkung(row);
        });
        return true;
    }
    if (modus == "abschnitt") {
        imFenster<TfLAPara>(&w, [](TfLAPara& d) {
            d.resize(701, 577);
            QApplication::processEvents();
            melde("EDITOR abschnitt " + std::to_string(d.width()) + "x" + std::to_string(d.height()));
        });
        ausloesen("Action_AbschnittsangabenShow");
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: wlq-sitzung-kind <data folder> <password> <mode>\n", stderr);
        return 2;
    }
    const std::string modus = argv[3];
    std::string sv = std::string("SV=") + argv[1] + "/";
    std::string pw = std::string("PW=") + argv[2];
    std::string bn = "BN=MUE";
    std::vector<char*> args{argv[0], sv.data(), bn.data(), pw.data(), nullptr};
    int n = 4;
    return RunWLQ(n, args.data(), [modus](TFWLQ& w) {
        // For the rest of the process; the window's modes answer with Enter, so that opening
        // them asks nothing that waits.
        const bool zeigen = modus == "offen" || modus.rfind("editor", 0) == 0 || modus == "alles" || modus == "schliessen-offen";
        const bool server = serverAktion(modus) != nullptr;
        installDialogService(new KindDialoge(zeigen   ? KindDialoge::Antwort::Zeigen
                                             : server ? KindDialoge::Antwort::Ja
                                                      : KindDialoge::Antwort::Enter));
        SetLoginDialogRunner([modus](TfLoginDlg& dlg) {
            if (modus != "login") {
                dlg.btnAnmelden->click();
                return dlg.result();
            }
            for (const QString& f : ListFiles(WLQDat.NotenPath, QStringLiteral("*.rzt"), true))
                melde("LOGIN " + QFileInfo(f).fileName().toStdString() + (!IsPGPDatei(f) ? " plain"
                                                                          : armiert(f) ? " armour"
                                                                                       : " pgp"));
            return int(QDialog::Rejected);
        });
        // schliessen: a line on standard input closes the main window as Alt+F4 does.
        if (modus.rfind("schliessen", 0) == 0) {
            auto* eingabe = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &w);
            QObject::connect(eingabe, &QSocketNotifier::activated, &w, [eingabe, &w] {
                char b[64];
                if (::read(STDIN_FILENO, b, sizeof b) <= 0)
                    return;
                eingabe->setEnabled(false);
                melde("SCHLIESSE");
                w.close();
            });
        }
        auto* t = new QTimer(&w);
        t->setInterval(50);
        QObject::connect(t, &QTimer::timeout, &w, [t, &w, modus] {
            if (w.windowTitle() != QStringLiteral("WLQ-Zensurwerker") || !WLQDat.IsOpenDBRZT)
                return;
            t->stop();
            melde("OFFEN");
            if (oeffneFenster(w, modus))
                return;
            if (const char* name = serverAktion(modus)) {
                // The transfer runs inside the action, which returns only when it ends.
                const QString action = QString::fromLatin1(name);
                QTimer::singleShot(0, &w, [&w, action] {
                    melde("AKTION");
                    w.actions()->get(action)->trigger();
                    melde("AKTION-ENDE");
                });
                return;
            }
            if (modus == "alles") {
                // The backup's message answered by a script; the service stays for the
                // process's life (it ends by the signal).
                auto* antworten = new ScriptedDialogResponder;
                antworten->answer(mrOK);
                w.actions()->get(QStringLiteral("Action_NotendateiStore"))->trigger();
                melde("GESICHERT");
            } else if (modus != "editor" && modus != "editor-falsch") {
                return;
            }
            const int row = leereNotenZeile(w);
            if (row < 0) {
                melde("KEINE-ZEILE");
                return;
            }
            const int id = leistungId(w, row);
            const QString note = modus == "editor-falsch" ? QStringLiteral("9") : QStringLiteral("2");
            if (!tippe(w.Leistungsdaten->asgLeistungsdaten, row, WLQDat.Spalten.Noten, note)) {
                melde("KEIN-EDITOR");
                return;
            }
            melde("EDITOR " + std::to_string(id));
        });
        t->start();
    });
}
