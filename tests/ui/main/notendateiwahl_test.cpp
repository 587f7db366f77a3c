// Choosing one of several grade files through the program's own selection window, as the
// main window wires it: the chosen line must give exactly that file's path.
#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/dialogs/auswahl.h"
#include "ui/main/mainwindow.h"
#include "ui/main/wiring.h"
#include "widgets/grid/grid.h"

#include "support/png.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace wlq;

namespace {

// Runs fn on the selection window once it is open (it is modal).
void onAuswahl(std::function<void(TFAusWahl&)> fn, int tries = 0)
{
    QTimer::singleShot(10, [fn, tries] {
        auto* dlg = qobject_cast<TFAusWahl*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) {
            if (tries < 300)
                onAuswahl(fn, tries + 1);
            return;
        }
        fn(*dlg);
    });
}

// The view row whose cells hold `text` in any column; -1 when none.
int shownRowOf(TFAusWahl& dlg, const QString& text)
{
    QAbstractItemModel* m = dlg.sgAuswahl->view()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->index(r, c).data().toString() == text)
                return r;
    return -1;
}

TEST(NotendateiWahl, EachOfThreeFilesIsChosenByItsLineInTheSelectionWindow)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("data/notendateiwahl")) + QLatin1Char('/');
    WLQDat = TWLQDat{};
    WLQDat.NotenPath = dir;
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.LAPara.SchulJahr = 2025;
    WLQDat.LAPara.Abschnitt = 2;
    const QStringList names = {QStringLiteral("MUE_2025_2.rzt"), QStringLiteral("mue_2025_2 Kopie.rzt"),
                               QStringLiteral("Mue_2025_2_neu.RZT")};
    for (const QString& n : names) {
        QFile f(dir + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    TFWLQ window(false);
    VerbindeProgrammteile(window);
    ScriptedDialogResponder dialogs;

    bool pngSaved = false;
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        bool ran = false;
        onAuswahl([&](TFAusWahl& dlg) {
            ran = true;
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Notendatei wählen"));
            EXPECT_EQ(dlg.sgAuswahl->view()->model()->rowCount(), 3);
            const int row = shownRowOf(dlg, n);
            ASSERT_GE(row, 0);
            if (!pngSaved) {
                wlqtest::savePng(&dlg, "notendatei_waehlen");
                pngSaved = true;
            }
            dlg.sgAuswahl->view()->setCurrentIndex(dlg.sgAuswahl->view()->model()->index(row, 1));
            QTest::keyClick(dlg.sgAuswahl->view(), Qt::Key_Return);
        });
        QString fn;
        EXPECT_TRUE(SelectNotendatei(fn, true));
        EXPECT_TRUE(ran);
        EXPECT_EQ(fn, dir + n);
        EXPECT_TRUE(QFile::exists(fn));
    }

    // Closing the window without a choice: nothing is taken, and the teacher is told.
    dialogs.answer(mrOK);
    onAuswahl([](TFAusWahl& dlg) { QTest::keyClick(dlg.sgAuswahl->view(), Qt::Key_Escape); });
    QString fn = QStringLiteral("alt");
    EXPECT_FALSE(SelectNotendatei(fn, true));
    EXPECT_TRUE(fn.isEmpty());
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, QStringLiteral("Keine Notendatei gewählt!"));

    SetAuswahlListeDialog({});
    WLQDat = TWLQDat{};
}

} // namespace
