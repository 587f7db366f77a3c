// "Erstellen" on a teacher's demo data, with the learning groups and the chart shown: the
// backup closes and reopens the grade file beneath the grids, which keep their rows, their
// "#" numbers, the filter and the chosen learning group while the message is shown and
// afterwards, and the teacher's next entry reaches the reopened file.
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "widgets/grid/grid.h"

#include "support/demolauf.h"
#include "support/png.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace wlq;

namespace {

// What the teacher sees of the grids: every row's "#" by its record, the shown rows in
// order, the current cell, the filter display, the sort, the learning groups with the one
// chosen.
struct GridBild {
    QMap<QString, QString> nummern; // record id -> "#"
    QStringList gezeigt;            // record ids of the shown rows, in order
    QString aktuell;                // record id and column of the current cell
    QStringList filter;
    QString sortierung;
    QStringList lerngruppen;
    QString gewaehlteGruppe;        // the learning group's texts of the current row
    QList<int> markierteGruppen;
    bool operator==(const GridBild&) const = default;
};

// The message of the backup, answered with OK; what the grids show at that moment is kept.
class BildBeiMeldung : public DialogService {
public:
    explicit BildBeiMeldung(std::function<GridBild()> bild) : bild_(std::move(bild)), vorher_(installDialogService(this)) {}
    ~BildBeiMeldung() override { installDialogService(vorher_); }
    int execute(const TaskDialog& d) override
    {
        texte << d.instruction + d.content;
        bilder << bild_();
        return mrOK;
    }
    QStringList texte;
    QList<GridBild> bilder;

private:
    std::function<GridBild()> bild_;
    DialogService* vorher_;
};

class SicherungGrids : public wlqtest::DemoLauf {
protected:
    void SetUp() override
    {
        legeDemoAn(QStringLiteral("sicherung_grids/"), [](TWLQDat& s) {
            s.ZeigeLerngruppen = s.ZeigeNotenDiagramm = true;
            s.AktionsLogZeigen = false;
            s.NotenEingabeHilfe = false;
        });
    }
    void TearDown() override
    {
        DemoLauf::TearDown();
        Clock::reset();
    }
    int spalte(const QString& titel) const
    {
        for (int c = 0; c < grid()->columnCount(); ++c)
            if (grid()->title(c) == titel)
                return c;
        return -1;
    }
    GridBild bild() const
    {
        GridBild b;
        Grid* g = grid();
        LeistungsdatenWidget* ld = window->Leistungsdaten;
        const int id = WLQDat.Spalten.ID, nr = spalte(QStringLiteral("#"));
        for (int r = 0; r < g->rowCount(); ++r)
            b.nummern.insert(g->cell(r, id), g->cell(r, nr));
        for (int s = 0; s < g->shownRowCount(); ++s)
            b.gezeigt << g->cell(g->realRow(s), id);
        if (g->currentRealRow() >= 0)
            b.aktuell = g->cell(g->currentRealRow(), id) + QLatin1Char('/') + QString::number(g->currentRealColumn());
        b.filter = ld->filterAnzeige();
        b.sortierung = g->sortSettings();
        Grid* lg = ld->asgLerngruppen;
        for (int r = 0; r < lg->rowCount(); ++r) {
            QStringList zeile;
            for (int c = 0; c < lg->columnCount(); ++c)
                zeile << lg->cell(r, c);
            b.lerngruppen << zeile.join(QLatin1Char('|'));
        }
        if (lg->currentRealRow() >= 0)
            b.gewaehlteGruppe = b.lerngruppen.value(lg->currentRealRow());
        b.markierteGruppen = lg->selectedRealRows();
        return b;
    }
    // Opens the editor of a grade cell as the teacher would and types `text` over its value
    // (left open); nullptr when no editor took the focus.
    static QLineEdit* tippe(Grid* g, int zeile, int spalte, const QString& text)
    {
        g->setCurrent(zeile, spalte);
        g->view()->setFocus();
        g->editCell(zeile, spalte);
        QApplication::processEvents();
        auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (ed) {
            ed->selectAll();
            QTest::keyClicks(ed, text);
        }
        return ed;
    }
    // The grade of a grid row's record as the open grade file holds it.
    QString noteImFile(int zeile) const
    {
        tLeistung l;
        QStringList werte;
        if (!window->Leistungsdaten->GetLeistung(zeile, l)
            || !dm->LeseFelder(QStringLiteral("SchuelerLeistungsDaten"), QStringLiteral("Leistung_ID"), l.Leistung_ID,
                               {QStringLiteral("NotenKrz")}, werte))
            return QStringLiteral("?");
        return werte.value(0);
    }
};

TEST_F(SicherungGrids, ABackupLeavesTheGridsTheirNumbersFilterAndLearningGroupAsTheyWere)
{
    ASSERT_TRUE(start());
    window->resize(1600, 1000);
    LeistungsdatenWidget* ld = window->Leistungsdaten;
    Grid* g = grid();
    Grid* lg = ld->asgLerngruppen;
    const tSpalten& sp = WLQDat.Spalten;
    ASSERT_GT(g->rowCount(), 100);
    ASSERT_GT(lg->rowCount(), 3);

    // The teacher's view, made up in two steps, each followed by "Erstellen": the rows sorted
    // by name, Z to A, by clicks on the title (the "#" numbers stay with their rows), then the
    // third learning group chosen by a double click in its list (the group highlighted, the
    // grade grid showing its rows numbered 1.. in the shown order).
    struct Schritt {
        const char* was;
        std::function<void()> ansicht;
    } schritte[] = {
        {"sorted by name",
         [&] {
             window->actions()->get(QStringLiteral("Action_LDSortFachName"))->trigger();
             g->sortByTitle(sp.VNName);
             g->sortByTitle(sp.VNName);
         }},
        // Sorted by grade, a grade typed: the row stays where it stood until the teacher sorts
        // again.
        {"a grade typed in rows sorted by grade",
         [&] {
             g->sortByTitle(sp.Noten);
             const int zeile = g->realRow(2);
             QLineEdit* ed = tippe(g, zeile, sp.Noten, QStringLiteral("6"));
             ASSERT_TRUE(ed);
             QTest::keyClick(ed, Qt::Key_Return);
             QApplication::processEvents();
             EXPECT_EQ(g->cell(zeile, sp.Noten), QStringLiteral("6"));
         }},
        {"learning group chosen",
         [&] {
             lg->setCurrent(2, 1);
             ld->Action_LDFilterLerngruppeExecute(true);
             EXPECT_TRUE(g->filtered());
             EXPECT_LT(g->shownRowCount(), g->rowCount());
         }},
        // The filter removed: every row shown again, numbered 1.. in the order shown.
        {"filter removed",
         [&] {
             ld->Action_LDFilterDeleteExecute();
             EXPECT_FALSE(g->filtered());
         }},
    };
    int sekunde = 0;
    for (const Schritt& schritt : schritte) {
        SCOPED_TRACE(schritt.was);
        lg->setCurrent(1, 1); // the learning group the teacher last clicked
        schritt.ansicht();
        g->setCurrent(g->realRow(1), sp.Noten);
        QApplication::processEvents();
        const GridBild vorher = bild();
        ASSERT_FALSE(vorher.gewaehlteGruppe.isEmpty());
        wlqtest::savePng(window.get(), QStringLiteral("sicherung_grids_vorher_%1").arg(sekunde));

        // Nothing in the grade grid's rows is dropped, added or read again.
        int umbauten = 0;
        const QAbstractItemModel* m = g->view()->model();
        QObject guard;
        const auto zaehle = [&] { ++umbauten; };
        QObject::connect(m, &QAbstractItemModel::modelReset, &guard, zaehle);
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, &guard, zaehle);
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &guard, zaehle);

        Clock::setFixed(QDateTime(QDate(2026, 2, 1), QTime(10, 0, sekunde++)));
        {
            BildBeiMeldung meldung([this] { return bild(); });
            window->actions()->get(QStringLiteral("Action_NotendateiStore"))->trigger();
            QApplication::processEvents();
            ASSERT_EQ(meldung.texte, QStringList{QStringLiteral("Die Notendatei wurde gesichert!")});
            const GridBild waehrend = meldung.bilder.value(0);
            EXPECT_EQ(waehrend.gezeigt.size(), vorher.gezeigt.size()) << "rows shown while the message is up";
            EXPECT_EQ(waehrend.filter, vorher.filter) << waehrend.filter.join(QStringLiteral(" / ")).toStdString();
            EXPECT_TRUE(waehrend == vorher) << "the grids while the message is shown";
        }
        const QString sicherung = WLQDat.ArchivPath + SicherungsName(rzt, Clock::now());
        ASSERT_TRUE(QFile::exists(sicherung));
        EXPECT_TRUE(IsPGPDatei(sicherung)) << "the copy holds the protected file";
        EXPECT_TRUE(dm->IsOpen());
        EXPECT_TRUE(WLQDat.IsOpenDBRZT);

        const GridBild nachher = bild();
        EXPECT_EQ(umbauten, 0) << "the grade grid's rows were rebuilt";
        EXPECT_EQ(nachher.gewaehlteGruppe, vorher.gewaehlteGruppe);
        EXPECT_EQ(nachher.markierteGruppen, vorher.markierteGruppen);
        int andereNummer = 0;
        for (auto it = vorher.nummern.cbegin(); it != vorher.nummern.cend(); ++it)
            andereNummer += nachher.nummern.value(it.key()) != it.value();
        EXPECT_EQ(andereNummer, 0) << "rows with another \"#\" of " << vorher.nummern.size();
        EXPECT_EQ(nachher.gezeigt, vorher.gezeigt);
        EXPECT_EQ(nachher.aktuell, vorher.aktuell);
        EXPECT_TRUE(nachher == vorher) << "the grids after the backup";
        wlqtest::savePng(window.get(), QStringLiteral("sicherung_grids_nachher_%1").arg(sekunde - 1));
    }

    // Editing goes on against the reopened file: the next grade typed is written there.
    const int zeile = g->realRow(0);
    const QString note = g->cell(zeile, sp.Noten) == QLatin1String("2") ? QStringLiteral("3") : QStringLiteral("2");
    QLineEdit* ed = tippe(g, zeile, sp.Noten, note);
    ASSERT_TRUE(ed) << "the cell editor opens after the backup";
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(g->cell(zeile, sp.Noten), note);
    EXPECT_EQ(noteImFile(zeile), note);
}

// An edit open when "Erstellen" is clicked is stored first, so the copy holds it; a file
// the teacher had closed stays closed, its empty grids as they were.
TEST_F(SicherungGrids, AnOpenEditIsStoredFirstAndAClosedFileStaysClosed)
{
    ASSERT_TRUE(start());
    Grid* g = grid();
    const tSpalten& sp = WLQDat.Spalten;
    const int zeile = g->realRow(0);
    const QString note = g->cell(zeile, sp.Noten) == QLatin1String("4") ? QStringLiteral("5") : QStringLiteral("4");
    ASSERT_TRUE(tippe(g, zeile, sp.Noten, note));

    Clock::setFixed(QDateTime(QDate(2026, 2, 1), QTime(10, 0, 0)));
    dialogs.answer(mrOK);
    window->actions()->get(QStringLiteral("Action_NotendateiStore"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Die Notendatei wurde gesichert!"));
    EXPECT_FALSE(g->isEditing());
    EXPECT_EQ(g->cell(zeile, sp.Noten), note);
    ASSERT_TRUE(dm->IsOpen());
    EXPECT_EQ(noteImFile(zeile), note) << "stored before the copy";

    // "Schließen", then "Erstellen": the copy is made, the file stays closed and protected.
    window->Action_RZTDateiCloseExecute();
    ASSERT_FALSE(dm->IsOpen());
    ASSERT_EQ(g->rowCount(), 0);
    Clock::setFixed(QDateTime(QDate(2026, 2, 1), QTime(10, 1, 0)));
    dialogs.answer(mrOK);
    window->actions()->get(QStringLiteral("Action_NotendateiStore"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Die Notendatei wurde gesichert!"));
    EXPECT_TRUE(QFile::exists(WLQDat.ArchivPath + SicherungsName(rzt, Clock::now())));
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_FALSE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(IsPGPDatei(rzt));
    EXPECT_EQ(g->rowCount(), 0);

    // "Öffnen" of the same file then opens it into the grids.
    window->notendatei.open(WLQDat.NotenDateiFN, false);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_GT(g->rowCount(), 0);
}

} // namespace
