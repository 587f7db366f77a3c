// The settings dialog: every control tied to its field, the TLS text in both places, the
// exclusive pair, the design preview taken back on cancel, the online-only controls.
#include "core/config/icondb.h"
#include "core/services/dialogs.h"
#include "core/services/windowhooks.h"
#include "core/state/wlqdat.h"
#include "ui/settings/einstellungen.h"
#include "ui/settings/farbwahl.h"
#include "widgets/styling.h"

#include "support/png.h"
#include "support/testdir.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Each test starts from a fresh WLQDat with a few known values and records the design in force,
// because the dialog's design preview changes the whole program and TearDown must put it back.
class Einstellungen : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        WLQDat.FontSize = 10;
        // ";1;2;" ticks the first two TLS boxes. The tests show cbTLS[i] stands for number i+1,
        // e.g. boxes 0 and 2 give ";1;3;".
        WLQDat.TLSAuswahl = QStringLiteral(";1;2;");
        WLQDat.BildschirmFont = QStringLiteral("DejaVu Sans");
        WLQDat.ZeilenwechselFarbe = 0xF0F0F0;
        // Read before any round can preview a design, so TearDown restores what the program showed
        // before the test.
        designVorher = CurrentDesign();
    }
    void TearDown() override
    {
        // The runner is reset to an empty function so no later ShowEinstellungen call runs a
        // lambda from a finished test.
        SetEinstellungenRunner({});
        ApplyDesign(designVorher);
        WLQDat = TWLQDat();
    }
    // One round of the dialog on WLQDat with `fn` acting on it; the dialog's result.
    bool runde(std::function<void(TFWLQPara&)> fn)
    {
        // The runner gets the dialog ShowEinstellungen built. Showing it and processing events
        // first is what makes the isVisible checks on online-only controls meaningful. `fn` ends
        // the round with save or cancel, and the tests expect true for save and false for cancel.
        SetEinstellungenRunner([fn](TFWLQPara& d) {
            d.show();
            QApplication::processEvents();
            fn(d);
        });
        return ShowEinstellungen(WLQDat);
    }
    // -1 only until SetUp reads the real design.
    int designVorher = -1;
};

TEST_F(Einstellungen, OkTakesEveryControlIntoItsField)
{
    // Online, so cbAktionslog is shown and its toggle counts like the others.
    WLQDat.OnlineModus = true;
    // Every box is flipped from its current state, so each EXPECT_NE below fails if a control
    // writes to the wrong field or to none.
    const TWLQDat vorher = WLQDat;
    ASSERT_TRUE(runde([](TFWLQPara& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("WLQ - Einstellungen"));
        for (QCheckBox* c : {d.cbPunkte, d.cbFehlzeiten, d.cbMahnungen, d.cbZuweisungen, d.cbFixiert, d.cbAOSF,
                             d.cbKurs, d.cbKursArt, d.cbTLBem, d.cbTLS2Punkte, d.cbTLAusblenden, d.cbNotenDiagramm,
                             d.cbEnterTab, d.cbFixierteVerbergen, d.cbLoeschenBestaetigen, d.cbNotenCheck,
                             d.cbEingabehilfe, d.cbSchnelleingabe, d.cbSuchdialoge, d.cbAktionslog})
            c->setChecked(!c->isChecked());
        d.gbTeilleistungen->setChecked(!d.gbTeilleistungen->isChecked());
        d.gbLerngruppen->setChecked(!d.gbLerngruppen->isChecked());
        // Button id 1 of each radio group lands as value 1 in HelpModus and NotenDiagrammArt.
        d.rgHilfe->button(1)->click();
        d.rgDiagrammart->button(1)->click();
        d.seFontSize->setValue(14);
        // Colours are stored exactly as picked, e.g. 0x0000FF comes back as TLSperrFarbe 0x0000FF.
        d.cpTLSperrFarbe->setFarbe(0x0000FF);
        d.cpMarkierungsbalken->setFarbe(0x00FF00);
        d.cpNotenHG->setFarbe(0xFF0000);
        d.cpZeilenwechsel->setFarbe(0x808080);
        // Start ";1;2;" with boxes 1 and 3 ticked gives ";1;3;", and OK writes that text into both
        // TLSAuswahl and FTPVD.TLSAuswahl.
        d.cbTLS[0]->setChecked(true);
        d.cbTLS[1]->setChecked(false);
        d.cbTLS[2]->setChecked(true);
        // The save button is the OK path, so runde returns true.
        d.agbSave->click();
    }));
    const TWLQDat& n = WLQDat;
    EXPECT_NE(n.PunktSpalteAnzeigen, vorher.PunktSpalteAnzeigen);
    EXPECT_NE(n.FSSpaltenAnzeigen, vorher.FSSpaltenAnzeigen);
    EXPECT_NE(n.MSpalteAnzeigen, vorher.MSpalteAnzeigen);
    EXPECT_NE(n.ZuwSpalteAnzeigen, vorher.ZuwSpalteAnzeigen);
    EXPECT_NE(n.FixSpalteAnzeigen, vorher.FixSpalteAnzeigen);
    EXPECT_NE(n.AOSFZdLAnzeigen, vorher.AOSFZdLAnzeigen);
    EXPECT_NE(n.KursSpalteAnzeigen, vorher.KursSpalteAnzeigen);
    EXPECT_NE(n.KursArtSpalteAnzeigen, vorher.KursArtSpalteAnzeigen);
    EXPECT_NE(n.TLSpaltenAnzeigen, vorher.TLSpaltenAnzeigen);
    EXPECT_NE(n.TLBemSpaltenAnzeigen, vorher.TLBemSpaltenAnzeigen);
    EXPECT_NE(n.TLS2PunkteModus, vorher.TLS2PunkteModus);
    EXPECT_NE(n.TLSpaltenAusblenden, vorher.TLSpaltenAusblenden);
    EXPECT_NE(n.ZeigeLerngruppen, vorher.ZeigeLerngruppen);
    EXPECT_NE(n.ZeigeNotenDiagramm, vorher.ZeigeNotenDiagramm);
    EXPECT_NE(n.EnterGleichTab, vorher.EnterGleichTab);
    EXPECT_NE(n.FixierteNichtAnzeigen, vorher.FixierteNichtAnzeigen);
    EXPECT_NE(n.LoeschenBestaetigen, vorher.LoeschenBestaetigen);
    EXPECT_NE(n.NotenCheck, vorher.NotenCheck);
    EXPECT_NE(n.NotenEingabeHilfe, vorher.NotenEingabeHilfe);
    EXPECT_NE(n.NotenSchnellEingeben, vorher.NotenSchnellEingeben);
    EXPECT_NE(n.ZeigeSuchdialoge, vorher.ZeigeSuchdialoge);
    EXPECT_NE(n.AktionsLogZeigen, vorher.AktionsLogZeigen);
    EXPECT_EQ(n.HelpModus, 1);
    EXPECT_EQ(n.NotenDiagrammArt, 1);
    EXPECT_EQ(n.FontSize, 14);
    EXPECT_EQ(n.TLSperrFarbe, 0x0000FFu);
    EXPECT_EQ(n.MarkierungsbalkenFarbe, 0x00FF00u);
    EXPECT_EQ(n.NotenHGFarbe, 0xFF0000u);
    EXPECT_EQ(n.ZeilenwechselFarbe, 0x808080u);
    EXPECT_EQ(n.TLSAuswahl, QStringLiteral(";1;3;"));
    EXPECT_EQ(n.FTPVD.TLSAuswahl, QStringLiteral(";1;3;"));
    EXPECT_FALSE(n.BildschirmFont.isEmpty());
}

TEST_F(Einstellungen, CancelChangesNoFieldButTheNormalisedDesign)
{
    // -1 is no valid design. The dialog shows it as entry 24 of 25, "Standard", and that
    // normalised 24 is kept even on cancel.
    WLQDat.Design = -1;
    WLQDat.TLSAuswahl = QStringLiteral(";3;");
    const TWLQDat vorher = WLQDat;
    EXPECT_FALSE(runde([](TFWLQPara& d) {
        EXPECT_EQ(d.cbDesign->count(), 25);
        EXPECT_EQ(d.cbDesign->currentIndex(), 24);
        EXPECT_EQ(d.cbDesign->currentText(), QStringLiteral("Standard"));
        EXPECT_FALSE(d.cbTLS[0]->isChecked());
        EXPECT_FALSE(d.cbTLS[1]->isChecked());
        EXPECT_TRUE(d.cbTLS[2]->isChecked());
        d.cbPunkte->setChecked(!d.cbPunkte->isChecked());
        d.cbTLS[0]->setChecked(true);
        // Escape cancels, so the flipped cbPunkte and the newly ticked cbTLS[0] must not reach
        // their fields.
        QTest::keyClick(&d, Qt::Key_Escape);
    }));
    TWLQDat erwartet = vorher;
    erwartet.Design = 24;
    // Only these four fields are compared: the two changed in the dialog, the design, and the TLS
    // text in both places.
    EXPECT_TRUE(WLQDat.Design == erwartet.Design && WLQDat.PunktSpalteAnzeigen == erwartet.PunktSpalteAnzeigen
                && WLQDat.TLSAuswahl == erwartet.TLSAuswahl && WLQDat.FTPVD.TLSAuswahl == erwartet.FTPVD.TLSAuswahl);
    // The abort button and the close box cancel as well.
    EXPECT_FALSE(runde([](TFWLQPara& d) { d.agbAbort->click(); }));
    // Closing the window is a third way to cancel, and the design stays at its normalised 24 after
    // all three.
    EXPECT_FALSE(runde([](TFWLQPara& d) { d.close(); }));
    EXPECT_EQ(WLQDat.Design, 24);
}

TEST_F(Einstellungen, ADesignIsShownAtOnceAndTakenBackOnCancelButKeptOnOk)
{
    // Design 3 is in force beforehand, so cancel has a known state to return to.
    WLQDat.Design = 3;
    ApplyDesign(3);
    EXPECT_FALSE(runde([](TFWLQPara& d) {
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a
        // user's pick would. Only that starts the preview.
        d.cbDesign->setCurrentIndex(15);
        emit d.cbDesign->activated(15);
        EXPECT_EQ(CurrentDesign(), 15) << "the whole program shows it";
        // The preview writes WLQDat.Design and sets DesignWechsel at once. Abbrechen must then
        // undo both, giving CurrentDesign 3 and WLQDat.Design 3.
        EXPECT_EQ(WLQDat.Design, 15);
        EXPECT_TRUE(d.DesignWechsel);
        wlqtest::savePng(&d, QStringLiteral("einstellungen_design_vorschau"));
        d.Abbrechen();
    }));
    EXPECT_EQ(CurrentDesign(), 3);
    EXPECT_EQ(WLQDat.Design, 3);

    EXPECT_TRUE(runde([](TFWLQPara& d) {
        d.cbDesign->setCurrentIndex(15);
        emit d.cbDesign->activated(15);
        // Saving keeps the previewed design 15 both on screen and in the record.
        d.Speichern();
    }));
    EXPECT_EQ(CurrentDesign(), 15);
    EXPECT_EQ(WLQDat.Design, 15);
}

TEST_F(Einstellungen, CompetencesAndSubjectRemarksExcludeEachOther)
{
    // Start state: Kompetenzen ticked, Fachbemerkungen not.
    WLQDat.KompSpalteAnzeigen = true;
    WLQDat.FachBemSpalteAnzeigen = false;
    ASSERT_TRUE(runde([](TFWLQPara& d) {
        // The click is refused while Kompetenzen is ticked. Unticking Kompetenzen first, then
        // ticking FachBem, reverses the pair, and the later Kompetenzen click is refused in turn.
        d.cbFachBem->click();
        EXPECT_FALSE(d.cbFachBem->isChecked()) << "cannot be ticked beside Kompetenzen";
        d.cbKompetenzen->click(); // off
        d.cbFachBem->click();     // on
        d.cbKompetenzen->click();
        EXPECT_FALSE(d.cbKompetenzen->isChecked()) << "cannot be ticked beside Fachbemerkungen";
        // The other two boxes change only themselves.
        d.cbLBNoten->click();
        d.cbKaltorSortierung->click();
        EXPECT_TRUE(d.cbLBNoten->isChecked());
        EXPECT_TRUE(d.cbKaltorSortierung->isChecked());
        EXPECT_TRUE(d.cbFachBem->isChecked());
        d.Speichern();
    }));
    // Only the final ticked state is saved: Fachbemerkungen on, Kompetenzen off.
    EXPECT_FALSE(WLQDat.KompSpalteAnzeigen);
    EXPECT_TRUE(WLQDat.FachBemSpalteAnzeigen);
}

TEST_F(Einstellungen, OfflineHidesActionLogAndTlsAndStoresTheTextInItsNormalForm)
{
    // Offline, the action-log box is hidden, yet its stored true must survive saving.
    WLQDat.OnlineModus = false;
    WLQDat.AktionsLogZeigen = true;
    // An empty TLS text is saved in its normal form ";".
    WLQDat.TLSAuswahl = QString();
    ASSERT_TRUE(runde([](TFWLQPara& d) {
        EXPECT_FALSE(d.cbAktionslog->isVisible());
        EXPECT_FALSE(d.gbTLS->isVisible());
        // The spin box clamps: 40 becomes 36 and 3 becomes 9, so FontSize is saved as 9.
        d.seFontSize->setValue(40);
        EXPECT_EQ(d.seFontSize->value(), 36);
        d.seFontSize->setValue(3);
        EXPECT_EQ(d.seFontSize->value(), 9);
        wlqtest::savePng(&d, QStringLiteral("einstellungen_offline"));
        d.Speichern();
    }));
    EXPECT_TRUE(WLQDat.AktionsLogZeigen);
    EXPECT_EQ(WLQDat.TLSAuswahl, QStringLiteral(";"));
    EXPECT_EQ(WLQDat.FTPVD.TLSAuswahl, QStringLiteral(";"));
    EXPECT_EQ(WLQDat.FontSize, 9);

    // The same record online: both hidden controls appear.
    WLQDat.OnlineModus = true;
    ASSERT_TRUE(runde([](TFWLQPara& d) {
        EXPECT_TRUE(d.cbAktionslog->isVisible());
        EXPECT_TRUE(d.gbTLS->isVisible());
        wlqtest::savePng(&d, QStringLiteral("einstellungen_online"));
        d.Speichern();
    }));
}

TEST_F(Einstellungen, TheCaptionCarriesTheHintOfTheControlUnderTheMouse)
{
    runde([](TFWLQPara& d) {
        // The status tip is sent as hovering the control would. The title gets ": " plus the tip,
        // and an empty tip restores the plain title.
        QStatusTipEvent tip(d.cbPunkte->statusTip());
        QApplication::sendEvent(&d, &tip);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("WLQ - Einstellungen: Spalte mit Punktangaben anzeigen"));
        QStatusTipEvent leer{QString()};
        QApplication::sendEvent(&d, &leer);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("WLQ - Einstellungen"));
        d.Abbrechen();
    });
}

TEST_F(Einstellungen, ChoosingAnIconSetReloadsTheDialogsIcons)
{
    // Any message box is recorded, so an empty list proves the set was switched without complaint.
    ScriptedDialogResponder dialoge; // the database is beside the program: no message
    runde([](TFWLQPara& d) {
        // Set id 2 reloads the icons, so the save button still carries one.
        d.rgSymbole->button(2)->click();
        EXPECT_EQ(d.rgSymbole->checkedId(), 2);
        EXPECT_FALSE(d.agbSave->icon().isNull());
        d.Abbrechen();
    });
    EXPECT_TRUE(dialoge.shown().isEmpty());
    // Cancel keeps IconSet at 0 although the set was switched in the dialog.
    EXPECT_EQ(WLQDat.IconSet, 0) << "cancelled";
}

TEST_F(Einstellungen, WithoutTheIconDatabaseTheSetStaysColouredWithAnError)
{
    // No database where the dialog looks for it.
    const QString leer = wlqtest::freshDir(QStringLiteral("einstellungen_ohne_icons"));
    // The icon folder points at an empty directory and IconDat forgets any database, so Icons.db3
    // cannot be found.
    SetIconsDBOrdner(leer);
    IconDat.DBFN.clear();
    IconDat.DBExist = false;
    ScriptedDialogResponder dialoge;
    // The one error message is answered with OK.
    dialoge.answer(mrOK);
    EXPECT_TRUE(runde([](TFWLQPara& d) {
        // The pick of set 1 fails and the group falls back to id 0.
        d.rgSymbole->button(1)->click();
        EXPECT_EQ(d.rgSymbole->checkedId(), 0) << "back to \"Farbig\"";
        d.Speichern();
    }));
    ASSERT_EQ(dialoge.shown().size(), 1);
    const auto& meldung = dialoge.last();
    EXPECT_EQ(meldung.title, QStringLiteral("Darstellung ändern"));
    EXPECT_EQ(meldung.instruction, QStringLiteral("Fehler: Die Darstellung der Symbole kann nicht geändert werden!"));
    // The message names the missing file as the looked-in folder plus "/Icons.db3".
    EXPECT_EQ(meldung.content, QStringLiteral("Datei ") + leer + QStringLiteral("/Icons.db3 fehlt!"));
    EXPECT_EQ(WLQDat.IconSet, 0);
}

} // namespace
