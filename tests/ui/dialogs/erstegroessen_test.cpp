// Windows without a stored record open centred on their owner at a size that shows their
// contents within the free area of the owner's screen; a stored record larger than the
// screen or beyond its edge is pulled onto it. Tried on the small and the large screen.
#include "core/config/settings.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/about/about.h"
#include "ui/certificates/zertifikatsfenster.h"
#include "ui/classteacher/foerdermassnahmen.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/dialogs/saveto.h"
#include "ui/exams/klassenuebersicht.h"
#include "ui/exams/zentralepruefungen.h"
#include "ui/gradetab/ldfilterdialog.h"
#include "ui/import/ldimportfenster.h"
#include "ui/import/szfenster.h"
#include "ui/keys/pgpkeygen.h"
#include "ui/remarks/kaltormemo.h"
#include "ui/remarks/kompetenzen.h"
#include "ui/remarks/noteneingabehilfe.h"
#include "ui/reports/explorerdruck.h"
#include "ui/reports/reportvorschau.h"
#include "ui/settings/einstellungen.h"
#include "ui/settings/lapara.h"
#include "widgets/formstate.h"
#include "widgets/logindialog.h"
#include "widgets/logwindow.h"
#include "widgets/passwortdialog.h"
#include "widgets/rollbereich.h"

#include "support/bildschirme.h"
#include "support/png.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

using wlqtest::Bildschirm;
using wlqtest::kBildschirme;

// A window of the program, placed by its record (none: the window keeps no record) as its
// own code places it; `kleinst` is the least size that shows its contents.
struct Fenster {
    const char* name;
    tFormular TWLQDat::*record;
    std::function<QWidget*(QWidget* owner, const tFormular& f)> oeffne;
    QSize kleinst = QSize(300, 250);
    int meldungen = 0; // messages the window shows on opening (answered with OK)
};

const Fenster kFenster[] = {
    {"Bemerkungseditor", &TWLQDat::KaltorMemoFenster,
     [](QWidget* owner, const tFormular&) {
         auto* d = new TFEditKaltorMemo(owner);
         d->Vorbereiten(QStringLiteral("Bemerkung"), QString(), {}, {}, tKaltorSchueler(), QString(), tLGInfo(), 0, -1);
         return d;
     }},
    {"Kompetenzen", &TWLQDat::KompetenzFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TFKompetenzen(owner);
         d->Vorbereiten(QStringLiteral("Deutsch"), {}, u'|', false, f);
         return d;
     }},
    {"Klassenleitung", &TWLQDat::KlassenArbeitenFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TFKL(owner);
         d->Vorbereiten(f);
         return d;
     }},
    {"Lernabschnittswerte", &TWLQDat::LAParaFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TfLAPara(owner);
         d->Vorbereiten(tLAPara(), WLQDat.IniPath, QString(), f, true);
         return d;
     }},
    {"Klassenuebersicht", &TWLQDat::KlassenUebersichtFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TFKlassenUebersicht(owner);
         d->Vorbereiten(QString(), TKlassenUebersichtsdaten(), f); // no file: says so, shows an empty grid
         return d;
     },
     QSize(300, 250), 1},
    {"Foerdermassnahmen", &TWLQDat::FoerderMassnahmenFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TfFM(owner);
         d->Vorbereiten(tFMMeta(), f);
         return d;
     }},
    {"ZentralePruefungen", &TWLQDat::ZentralePruefungenFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TFZP(owner);
         d->Vorbereiten(zaZP10, {}, f, nullptr);
         return d;
     }},
    {"Import", &TWLQDat::LDImportFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TfLDImport(owner);
         d->Vorbereiten({}, TLDImportPara(), f);
         return d;
     }},
    {"Spaltenzuordnung", &TWLQDat::LDImpSZFenster,
     [](QWidget* owner, const tFormular& f) {
         auto* d = new TfSZ(owner);
         d->Vorbereiten(TLDImportPara(), false, f);
         return d;
     }},
    {"Explorerdruck", &TWLQDat::ExplorerdruckFenster,
     [](QWidget* owner, const tFormular&) { return new TfWLQExplorerDruck(true, owner); }},
    // The preview keeps its place in the record it was given.
    {"Druckvorschau", &TWLQDat::VorschauFenster,
     [](QWidget* owner, const tFormular&) { return new TfReportVorschau(report::Document(), &WLQDat.VorschauFenster, owner); }},
    {"Einstellungen", nullptr,
     [](QWidget* owner, const tFormular&) {
         auto* d = new TFWLQPara(owner);
         d->Vorbereiten(WLQDat);
         return d;
     }},
    {"Info", nullptr, [](QWidget* owner, const tFormular&) { return new TAbout(owner); }},
    {"Update", nullptr,
     [](QWidget* owner, const tFormular&) { return new TUpdateWizard(UpdateEinstellungen(), UpdateUmgebung(), owner); }},
    {"Schluesselerzeugung", nullptr, [](QWidget* owner, const tFormular&) { return new TfPKG(owner); },
     QSize(300, 200)},
    {"Passwort", nullptr, [](QWidget* owner, const tFormular&) { return new TfPasswortEdit(owner); }, QSize(300, 150)},
    {"Anmeldung", nullptr, [](QWidget* owner, const tFormular&) { return new TfLoginDlg(owner); }, QSize(250, 100)},
    {"Zertifikat", nullptr, [](QWidget* owner, const tFormular&) { return new TfX509CertDetails(owner); }},
    {"SFTPDetails", nullptr, [](QWidget* owner, const tFormular&) { return new TfSFTPCertDetails(owner); }},
    {"Filter", nullptr, [](QWidget* owner, const tFormular&) { return new TfLDFilter(owner); }, QSize(250, 150)},
    {"SpeichernUnter", nullptr, [](QWidget* owner, const tFormular&) { return new TFSaveTo(owner); }},
    {"Protokoll", &TWLQDat::LogFenster, [](QWidget* owner, const tFormular&) { return new TFLogFenster(owner); }},
    // The palette serves the active window; it is placed before it is first shown.
    {"Noteneingabehilfe", &TWLQDat::NotenEingabeHilfeFenster,
     [](QWidget* owner, const tFormular&) {
         owner->activateWindow();
         QApplication::processEvents();
         ShowNotenEingabeHilfe(QStringLiteral("Adler, Anna"), QStringLiteral("2"), false);
         return NotenEingabeHilfe(); // deleting it clears the instance
     },
     QSize(150, 150)},
};

class ErsteGroessen : public ::testing::TestWithParam<Bildschirm> {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        // The records a first start reads: the settings' defaults without a settings file.
        WLQDat.IniPath = wlqtest::freshDir(QStringLiteral("erstegroessen")) + QLatin1Char('/');
        bool neu = false;
        ReadEinstellungen(WLQDat, neu);
        screen = wlqtest::bildschirm(GetParam().groesse);
        ASSERT_NE(screen, nullptr);
        owner = std::make_unique<QWidget>();
        wlqtest::besitzerInDerMitte(owner.get(), screen);
    }
    void TearDown() override
    {
        owner.reset();
        WLQDat = TWLQDat();
    }
    // Opens the window by its record and shows it, answering the messages it shows on
    // opening.
    std::unique_ptr<QWidget> zeige(const Fenster& f, const tFormular& r)
    {
        ScriptedDialogResponder dialogs;
        for (int i = 0; i < f.meldungen; ++i)
            dialogs.answer(mrOK);
        std::unique_ptr<QWidget> d(f.oeffne(owner.get(), r));
        EXPECT_EQ(dialogs.shown().size(), size_t(f.meldungen));
        d->show();
        beimZeigen = d->size();
        QApplication::processEvents();
        return d;
    }
    QScreen* screen = nullptr;
    QSize beimZeigen; // the window's size as show() returned (before it is drawn)
    std::unique_ptr<QWidget> owner;
};

TEST_P(ErsteGroessen, WithoutARecordCentredOnTheOwnerWithinTheScreen)
{
    const QRect frei = screen->availableGeometry();
    for (const Fenster& f : kFenster) {
        SCOPED_TRACE(f.name);
        const tFormular keiner;
        const tFormular& r = f.record ? WLQDat.*f.record : keiner;
        ASSERT_FALSE(HatFensterGroesse(r)) << "no stored size on a first start";
        std::unique_ptr<QWidget> d = zeige(f, r);
        const QRect rahmen = d->frameGeometry();
        EXPECT_TRUE(frei.contains(rahmen)) << rahmen.x() << "," << rahmen.y() << " " << rahmen.width() << "x" << rahmen.height();
        EXPECT_GE(d->width(), d->minimumSizeHint().width());
        EXPECT_GE(d->height(), d->minimumSizeHint().height());
        EXPECT_GE(d->width(), f.kleinst.width());
        EXPECT_GE(d->height(), f.kleinst.height());
        // Centred on the owner, unless the screen's edge pushed it aside.
        const QPoint versatz = rahmen.center() - owner->frameGeometry().center();
        if (rahmen.width() < frei.width() - 60 && rahmen.height() < frei.height() - 80) {
            EXPECT_LE(std::abs(versatz.x()), 20) << versatz.x();
            EXPECT_LE(std::abs(versatz.y()), 30) << versatz.y();
        }
        // Every button is in reach: inside the window, or in contents that scroll (and are
        // not squeezed below their least size there).
        for (const QAbstractButton* b : d->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(d.get()) || !b->isVisible())
                continue;
            const Rollbereich* bereich = nullptr;
            for (QWidget* p = b->parentWidget(); p && !bereich; p = p->parentWidget())
                bereich = qobject_cast<const Rollbereich*>(p);
            if (bereich) {
                EXPECT_GE(bereich->widget()->height(), bereich->widget()->minimumSizeHint().height());
                continue;
            }
            const QRect ort(b->mapTo(d.get(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(d->rect().contains(ort)) << b->text().toStdString() << " lies outside the window";
        }
        // Contents that scroll: the window as large as the free area lets it be towards them,
        // a scroll bar only in a direction in which they do not fit, drawn whole along its
        // side of the area; and the size settled before the window was drawn.
        if (const auto* bereich = d->findChild<const Rollbereich*>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_EQ(d->size(), beimZeigen) << "size as shown " << beimZeigen.width() << "x" << beimZeigen.height();
            const QSize inhalt = bereich->widget()->sizeHint().expandedTo(bereich->widget()->minimumSizeHint());
            const QSize platz = frei.size() - kFensterRahmen;
            for (const QScrollBar* leiste : {bereich->verticalScrollBar(), bereich->horizontalScrollBar()}) {
                const bool senkrecht = leiste->orientation() == Qt::Vertical;
                SCOPED_TRACE(senkrecht ? "vertical scroll bar" : "horizontal scroll bar");
                if (!leiste->isVisible())
                    continue;
                EXPECT_EQ(senkrecht ? d->height() : d->width(), senkrecht ? platz.height() : platz.width())
                    << "the window could have grown; contents " << inhalt.width() << "x" << inhalt.height();
                const QRect ort(leiste->mapTo(bereich, QPoint(0, 0)), leiste->size());
                EXPECT_TRUE(bereich->rect().contains(ort));
                EXPECT_EQ(senkrecht ? ort.height() : ort.width(),
                          senkrecht ? bereich->viewport()->height() : bereich->viewport()->width());
            }
        }
        wlqtest::savePng(d.get(), QStringLiteral("erste_groesse_%1_%2").arg(QLatin1String(f.name), QLatin1String(GetParam().name)));
        d->close();
    }
}

TEST_P(ErsteGroessen, AStoredRecordIsPulledOntoTheScreen)
{
    const QRect frei = screen->availableGeometry();
    for (const Fenster& f : kFenster) {
        if (!f.record)
            continue;
        SCOPED_TRACE(f.name);
        // Mostly on this screen, larger than it and reaching past its right and lower edges.
        tFormular& r = WLQDat.*f.record;
        r.L = frei.left() + 60;
        r.T = frei.top() + 50;
        r.W = frei.width() + 100;
        r.H = frei.height() + 100;
        std::unique_ptr<QWidget> d = zeige(f, r);
        const QRect rahmen = d->frameGeometry();
        EXPECT_TRUE(frei.contains(rahmen)) << rahmen.x() << "," << rahmen.y() << " " << rahmen.width() << "x" << rahmen.height();
        d->close();
    }
}

INSTANTIATE_TEST_SUITE_P(Bildschirme, ErsteGroessen, ::testing::ValuesIn(kBildschirme),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
