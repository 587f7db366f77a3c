// Grades and absences typed into the grade grid of the running main window (its fixed
// columns shown by a second view): each entry is checked and written once, into its own
// row, however the edit ends - Enter, Tab, an arrow key, a click elsewhere, the end the
// system asks for - and Qt never hears of the editor from a view it does not belong to.
#include "core/data/datamodule.h"
#include "core/services/sitzungsende.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/mainwindow.h"
#include "widgets/grid/grid.h"

#include "support/demolauf.h"
#include "support/qtmeldungen.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace wlq;

namespace {

const QString kFremd = QStringLiteral("does not belong to this view");

class EingabeEinmal : public wlqtest::DemoLauf {
protected:
    void SetUp() override
    {
        legeDemoAn(QStringLiteral("eingabe_einmal/"), [](TWLQDat& s) {
            s.FSSpaltenAnzeigen = true;
            s.ZeigeLerngruppen = true;
            s.AktionsLogZeigen = false;
            s.NotenEingabeHilfe = false;
            s.EnterGleichTab = false;
        });
    }
    // The record of a grid row (its Leistung_ID).
    int leistungId(int zeile) const
    {
        tLeistung l;
        return window->Leistungsdaten->GetLeistung(zeile, l) ? l.Leistung_ID : -1;
    }
    QString imFile(int id, const QString& feld) const
    {
        QStringList werte;
        if (!dm->LeseFelder(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"), id, {feld}, werte))
            return QStringLiteral("?");
        return werte.value(0);
    }
    // The lines of the action log that record a change of grade data (the log is written
    // in Windows-1252).
    int aenderungen() const
    {
        QFile f(WLQDat.LProtFN);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count("Leistungsdaten \xE4ndern"));
    }
    // The first shown row (from `ab`) whose cell in `spalte` can be typed into.
    int editierbareZeile(int spalte, int ab = 0) const
    {
        Grid* g = grid();
        for (int s = ab; s < g->shownRowCount(); ++s)
            if (g->isCellEditable(g->realRow(s), spalte))
                return g->realRow(s);
        return -1;
    }
    QLineEdit* oeffne(int zeile, int spalte)
    {
        Grid* g = grid();
        g->setCurrent(zeile, spalte);
        g->view()->setFocus();
        g->editCell(zeile, spalte);
        QApplication::processEvents();
        auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (ed)
            ed->selectAll();
        return ed;
    }
};

TEST_F(EingabeEinmal, EachGradeAndAbsenceIsWrittenOnceAndQtWarnsOfNoForeignEditor)
{
    ASSERT_TRUE(start());
    window->resize(1600, 1000);
    QApplication::processEvents();
    Grid* g = grid();
    ASSERT_NE(g->fixedColumnsView(), nullptr) << "the grade grid has fixed columns";
    const tSpalten& sp = WLQDat.Spalten;
    ASSERT_FALSE(g->isColumnHidden(sp.FS));
    QWidget* anderswo = window->Leistungsdaten->asgLerngruppen->view();

    struct Fall {
        const char* wie;
        int spalte;
        QString feld;
        QString wert;
        std::function<void(QLineEdit*)> beenden;
    } faelle[] = {
        {"grade, Enter", sp.Noten, QStringLiteral("NotenKrz"), QStringLiteral("3"),
         [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Return); }},
        {"grade, Tab", sp.Noten, QStringLiteral("NotenKrz"), QStringLiteral("4"),
         [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Tab); }},
        {"grade, arrow down", sp.Noten, QStringLiteral("NotenKrz"), QStringLiteral("2"),
         [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Down); }},
        {"grade, click elsewhere", sp.Noten, QStringLiteral("NotenKrz"), QStringLiteral("5"),
         [&](QLineEdit*) { QTest::mouseClick(anderswo, Qt::LeftButton, {}, QPoint(5, 5)); }},
        {"absences, Enter", sp.FS, QStringLiteral("FehlStd"), QStringLiteral("7"),
         [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Return); }},
        {"absences, Tab", sp.FS, QStringLiteral("FehlStd"), QStringLiteral("8"),
         [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Tab); }},
        {"absences, arrow up", sp.FS, QStringLiteral("FehlStd"), QStringLiteral("9"),
         [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Up); }},
        {"absences, click elsewhere", sp.FS, QStringLiteral("FehlStd"), QStringLiteral("11"),
         [&](QLineEdit*) { QTest::mouseClick(anderswo, Qt::LeftButton, {}, QPoint(5, 5)); }},
    };
    int naechste = 1;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wie);
        const int zeile = editierbareZeile(f.spalte, naechste);
        ASSERT_GE(zeile, 0);
        naechste = g->shownRow(zeile) + 2; // a row of its own each time, one between
        const int id = leistungId(zeile);
        const QString alt = imFile(id, f.feld);
        ASSERT_NE(alt, f.wert);
        const int vorher = aenderungen();
        wlqtest::QtMeldungen meldungen;
        QLineEdit* ed = oeffne(zeile, f.spalte);
        ASSERT_TRUE(ed) << "no editor";
        QTest::keyClicks(ed, f.wert);
        f.beenden(ed);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_FALSE(g->isEditing());
        EXPECT_EQ(g->cell(zeile, f.spalte), f.wert);
        EXPECT_EQ(imFile(id, f.feld), f.wert);
        EXPECT_EQ(aenderungen(), vorher + 1) << "written once";
        const QStringList fremd = meldungen.mit(kFremd);
        EXPECT_TRUE(fremd.isEmpty()) << fremd.size() << " warnings: " << fremd.join(QLatin1Char('\n')).toStdString();
    }

    // The end the system asks for with an editor open: its value is written once, and Qt
    // hears nothing of a foreign editor.
    const int zeile = editierbareZeile(sp.Noten, naechste);
    ASSERT_GE(zeile, 0);
    const int id = leistungId(zeile);
    const QString wert = imFile(id, QStringLiteral("NotenKrz")) == QLatin1String("1") ? QStringLiteral("2")
                                                                                       : QStringLiteral("1");
    const int vorher = aenderungen();
    wlqtest::QtMeldungen meldungen;
    QLineEdit* ed = oeffne(zeile, sp.Noten);
    ASSERT_TRUE(ed);
    QTest::keyClicks(ed, wert);
    int beendet = 0;
    window->programmEnde = [&] { ++beendet; };
    window->SitzungBeenden();
    EXPECT_EQ(beendet, 1);
    const QStringList fremd = meldungen.mit(kFremd);
    EXPECT_TRUE(fremd.isEmpty()) << fremd.size() << " warnings: " << fremd.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(aenderungen(), vorher + 1) << "written once";
    ASSERT_FALSE(dm->IsOpen());
    ResetStillesEnde();
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_EQ(imFile(id, QStringLiteral("NotenKrz")), wert);
}

} // namespace
