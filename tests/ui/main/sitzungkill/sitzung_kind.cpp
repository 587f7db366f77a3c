// A teacher's session for the kill tests: the program's own run on the data folder given,
// signed on by a login that presses "Anmelden". It prints "OFFEN" once the start-up has
// opened the grade file into the grids; with "editor" it then types a grade into an empty
// grade cell without leaving it and prints "EDITOR <Leistung_ID>"; with "alles" it first
// makes a backup ("Erstellen", its message answered) and then types as "editor" does. Then it
// waits for the signal the test sends.
//   wlq-sitzung-kind <data folder> <password> offen|editor|alles
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/main/actions.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/mainwindow.h"
#include "ui/main/programm.h"
#include "widgets/grid.h"
#include "widgets/logindialog.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <string>
#include <vector>

using namespace wlq;

namespace {

void melde(const std::string& zeile)
{
    std::fputs((zeile + "\n").c_str(), stdout);
    std::fflush(stdout);
}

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: wlq-sitzung-kind <data folder> <password> offen|editor\n", stderr);
        return 2;
    }
    const std::string modus = argv[3];
    std::string sv = std::string("SV=") + argv[1] + "/";
    std::string pw = std::string("PW=") + argv[2];
    std::string bn = "BN=MUE";
    std::vector<char*> args{argv[0], sv.data(), bn.data(), pw.data(), nullptr};
    int n = 4;
    return RunWLQ(n, args.data(), [modus](TFWLQ& w) {
        SetLoginDialogRunner([](TfLoginDlg& dlg) {
            dlg.btnAnmelden->click();
            return dlg.result();
        });
        auto* t = new QTimer(&w);
        t->setInterval(50);
        QObject::connect(t, &QTimer::timeout, &w, [t, &w, modus] {
            if (w.windowTitle() != QStringLiteral("WLQ-Zensurwerker") || !WLQDat.IsOpenDBRZT)
                return;
            t->stop();
            melde("OFFEN");
            if (modus == "alles") {
                // The backup's message answered by a script; the service stays for the
                // process's life (it ends by the signal).
                auto* antworten = new ScriptedDialogResponder;
                antworten->answer(mrOK);
                w.actions()->get(QStringLiteral("Action_NotendateiStore"))->trigger();
                melde("GESICHERT");
            } else if (modus != "editor") {
                return;
            }
            const int row = leereNotenZeile(w);
            if (row < 0) {
                melde("KEINE-ZEILE");
                return;
            }
            const int id = WLQDat.lstLeistungen[w.Leistungsdaten->GetLeistungIndex(row)].Leistung_ID;
            Grid* g = w.Leistungsdaten->asgLeistungsdaten;
            const int col = WLQDat.Spalten.Noten;
            g->setCurrent(row, col);
            g->editCell(row, col);
            QApplication::processEvents();
            auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (!ed || !g->isEditing()) {
                melde("KEIN-EDITOR");
                return;
            }
            ed->selectAll();
            QTest::keyClicks(ed, QStringLiteral("2"));
            melde("EDITOR " + std::to_string(id));
        });
        t->start();
    });
}
