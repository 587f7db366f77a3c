// The column-assignment window: rows from the profile text, a column dragged from the
// preview onto a field, Del, the closing keys and questions, profile files; pictured
// after the drag.
#include "ui/import/szfenster.h"

#include "core/config/keyconfig.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/gridbreiten.h"
#include "support/png.h"
#include "widgets/grid/grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QScreen>
#include <QMimeData>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

struct SZFensterFixture : ::testing::Test {
    QString dir;
    TLDImportPara para;
    std::unique_ptr<TfSZ> f;
    QString iniSchluessel = IniSchluessel;

    void SetUp() override
    {
        WLQDat = TWLQDat();
        WLQDat.ZeilenwechselFarbe = 0x00F0E6DC;
        InitSchluessel();
        dir = wlqtest::freshDir(QStringLiteral("szfenster"));
        para.FN = dir + QStringLiteral("/import.csv");
        QFile d(para.FN);
        EXPECT_TRUE(d.open(QIODevice::WriteOnly));
        d.write("Kl.;Schueler;Fach;Kurs;Punkte\r\n5a;\"Muster; Max\";Deutsch;;11\r\n5a;\"Beispiel, Bea\";Mathematik;;09\r\n");
        d.close();
        para.SZ = QStringLiteral("Klasse=1;Name=2;");
        para.UseSZ = true;
        f = std::make_unique<TfSZ>();
        f->Vorbereiten(para, false, tFormular());
        f->resize(700, 560);
        f->show();
    }
    void TearDown() override
    {
        f.reset();
        WLQDat = TWLQDat();
        IniSchluessel = iniSchluessel;
    }
    int zeile(const QString& feld) const
    {
        for (int r = 0; r < f->asgSZ->rowCount(); ++r)
            if (f->asgSZ->cell(r, 1) == feld)
                return r;
        return -1;
    }
    QString sz() const
    {
        TLDImportPara p;
        f->GetLDImportPara(p);
        return p.SZ;
    }
    // Drops a column of the preview on a row of the assignment grid, as the mouse would.
    void ziehe(int spalte, int aufZeile)
    {
        QTableView* v = f->asgSZ->view();
        const QPoint ziel = v->visualRect(f->asgSZ->viewIndex(aufZeile, 1)).center();
        QMimeData mime;
        mime.setData(QStringLiteral("application/x-wlq-csv-spalte"), QByteArray::number(spalte));
        QDragEnterEvent enter(ziel, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(ziel, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &drop);
    }
};

} // namespace

TEST_F(SZFensterFixture, ProfileRowsPreviewAndADraggedColumn)
{
    ASSERT_EQ(f->asgSZ->rowCount(), 14);
    EXPECT_EQ(f->asgSZ->cell(zeile("Klasse"), 2), "1");
    EXPECT_EQ(f->asgSZ->cell(zeile("Name"), 2), "2");
    EXPECT_EQ(f->asgSZ->cell(zeile("Fach"), 2), "-1");
    EXPECT_TRUE(f->cbUseSZ->isChecked());
    // The preview splits as the import does: the quoted ";" stays in its column.
    ASSERT_EQ(f->asgImportDaten->columnCount(), 6);
    EXPECT_EQ(f->asgImportDaten->cell(1, 2), "Muster; Max");
    EXPECT_EQ(f->asgImportDaten->cell(1, 5), "11");
    EXPECT_EQ(f->gbImportDatei->title(), "Importdatei: " + para.FN);

    EXPECT_FALSE(f->Geaendert());
    ziehe(3, zeile("Fach"));
    ziehe(5, zeile("Pkte."));
    EXPECT_EQ(f->asgSZ->cell(zeile("Fach"), 2), "3");
    EXPECT_TRUE(f->Geaendert());
    EXPECT_EQ(sz(), "Klasse=1;Name=2;Fach=3;Pkte.=5;");
    // No text is cut, at the shown zoom and a larger one.
    EXPECT_EQ(wlqtest::abgeschnitteneSpalten(*f->asgSZ), QStringList());
    EXPECT_EQ(wlqtest::abgeschnitteneSpalten(*f->asgImportDaten), QStringList());
    wlqtest::savePng(f.get(), "szfenster_nach_drag");
    f->zoomBar->setValue(3);
    EXPECT_EQ(wlqtest::abgeschnitteneSpalten(*f->asgSZ), QStringList());
    f->zoomBar->setValue(0);

    // Del on a field row takes its column away.
    f->asgSZ->view()->setFocus();
    f->asgSZ->setCurrent(zeile("Name"), 2);
    QTest::keyClick(f->asgSZ->view(), Qt::Key_Delete);
    EXPECT_EQ(f->asgSZ->cell(zeile("Name"), 2), "-1");
    EXPECT_EQ(sz(), "Klasse=1;Fach=3;Pkte.=5;");
}

// Without a stored record (the section's defaults: 400×300 at 50,50) the window opens on
// the small screen showing every assignment row whole, centred on its owner and within
// the screen.
TEST_F(SZFensterFixture, FirstSizeShowsEveryAssignmentRow)
{
    QWidget owner;
    owner.setGeometry(100, 80, 800, 600);
    owner.show();
    tFormular ohne;
    ohne.L = 50;
    ohne.T = 50;
    ohne.W = 400;
    ohne.H = 300;
    TfSZ g(&owner);
    g.Vorbereiten(para, false, ohne);
    g.show();
    QApplication::processEvents();
    const QRect frei = owner.screen()->availableGeometry();
    EXPECT_TRUE(frei.contains(g.frameGeometry())) << g.frameGeometry().x() << "," << g.frameGeometry().y() << " "
                                                  << g.width() << "x" << g.height();
    QTableView* v = g.asgSZ->view();
    ASSERT_EQ(g.asgSZ->rowCount(), 14);
    EXPECT_GE(v->viewport()->height(), v->verticalHeader()->length()) << "all 14 rows shown";
    EXPECT_GT(g.asgImportDaten->view()->viewport()->height(), 40) << "and the file's preview below";
    wlqtest::savePng(&g, "szfenster_erste_groesse");
}

TEST_F(SZFensterFixture, EscapeF11AndTheCloseBox)
{
    ScriptedDialogResponder dialogs;
    // Nothing changed: Escape does nothing.
    QTest::keyClick(f.get(), Qt::Key_Escape);
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(dialogs.shown().isEmpty());

    ziehe(3, zeile("Fach"));
    // Changed: Escape asks once; Cancel keeps the window and its assignments.
    dialogs.answer(mrCancel);
    QTest::keyClick(f.get(), Qt::Key_Escape);
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.shown()[0].instruction, "Daten wurden geändert - Speichern?");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->asgSZ->cell(zeile("Fach"), 2), "3");
    // The close box asks too; Yes closes taking the assignments.
    dialogs.answer(mrYes);
    f->close();
    EXPECT_EQ(dialogs.shown().size(), 2);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Accepted);

    // F11: OK when changed, Abort otherwise; no question.
    f->show();
    QTest::keyClick(f.get(), Qt::Key_F11);
    EXPECT_EQ(f->result(), QDialog::Accepted);
    f = std::make_unique<TfSZ>();
    f->Vorbereiten(para, false, tFormular());
    f->show();
    QTest::keyClick(f.get(), Qt::Key_F11);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Rejected);
    // Escape with a change, answered No: closed without taking them.
    f->show();
    ziehe(4, zeile("Kurs"));
    dialogs.answer(mrNo);
    QTest::keyClick(f.get(), Qt::Key_Escape);
    EXPECT_EQ(dialogs.shown().size(), 3);
    EXPECT_EQ(f->result(), QDialog::Rejected);
}

TEST_F(SZFensterFixture, ProfileSavedAndReadAgainGivesTheSameGrid)
{
    ziehe(3, zeile("Fach"));
    f->cbUseSZ->setChecked(false);
    const QString fn = dir + QStringLiteral("/profil.szp");
    ASSERT_TRUE(f->SaveProfildaten(fn));
    const QString vorher = sz();

    f = std::make_unique<TfSZ>();
    f->Vorbereiten(TLDImportPara(), false, tFormular());
    EXPECT_EQ(sz(), "");
    ASSERT_TRUE(f->LoadProfildaten(fn));
    EXPECT_EQ(sz(), vorher);
    EXPECT_FALSE(f->cbUseSZ->isChecked());
    EXPECT_FALSE(f->Geaendert()) << "reading a profile is no change";

    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    EXPECT_FALSE(f->LoadProfildaten(dir + QStringLiteral("/fehlt.szp")));
    EXPECT_EQ(dialogs.last().instruction, "Fehler beim Zugriff " + dir + "/fehlt.szp");
    EXPECT_EQ(sz(), vorher) << "the window keeps its contents";
}
