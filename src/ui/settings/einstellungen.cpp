/*
 * Shows the program settings in a modal dialog and writes them into a TWLQDat only when the user
 * saves. The constructor builds every control, Vorbereiten fills them from the record, and
 * Uebernehmen writes them back. ShowEinstellungen runs one round through an installed runner or
 * exec(); a round that ends without a choice goes through Abbrechen. A design picked in the combo
 * box is applied to the whole program at once and taken back from DesignBak on cancel. The fertig_
 * flag lets Speichern and Abbrechen act only once per round, so later triggers do nothing.
 */
#include "ui/settings/einstellungen.h"

#include "core/config/einstellungsregeln.h"
#include "core/config/icondb.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/services/windowhooks.h"
#include "core/state/commandline.h"
#include "ui/remarks/fensterteile.h"
#include "ui/settings/farbwahl.h"
#include "ui/settings/hinweis.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// The runner lives in a function-local static, built on first use. It starts empty, so
// ShowEinstellungen falls back to exec() until a runner is installed.
EinstellungenRunner& runnerSlot()
{
    static EinstellungenRunner r;
    return r;
}

// Creates a check box that carries its hint, adds it to the layout and returns it so the
// constructor can keep it in a field.
QCheckBox* box(QWidget* parent, const QString& text, const QString& hinweis, QLayout* lay)
{
    auto* c = MitHinweis(new QCheckBox(text, parent), hinweis);
    lay->addWidget(c);
    return c;
}

// A row of radio buttons in a titled frame; the ids are the item indexes.
QButtonGroup* radios(QWidget* parent, const QString& titel, const QStringList& items, const QString& hinweis,
                     QLayout* lay)
{
    // The hint goes on the frame and on every radio button, so it shows wherever the mouse rests
    // in the row.
    auto* gb = MitHinweis(new QGroupBox(titel, parent), hinweis);
    auto* h = new QHBoxLayout(gb);
    h->setContentsMargins(6, 2, 6, 2);
    // The group is parented to the frame and dies with it. Ids equal item indexes, so the stored
    // HelpModus, IconSet and NotenDiagrammArt values are passed straight to setzeRadio and read
    // back through checkedId.
    auto* g = new QButtonGroup(gb);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = MitHinweis(new QRadioButton(items[i], gb), hinweis);
        g->addButton(r, i);
        h->addWidget(r);
    }
    h->addStretch(1);
    lay->addWidget(gb);
    return g;
}

// An id with no button leaves the group unchanged. For example, a stored 5 for the three-button
// icon group leaves nothing checked, checkedId then returns -1, and Uebernehmen clamps that to 0.
void setzeRadio(QButtonGroup* g, int id)
{
    if (QAbstractButton* b = g->button(id))
        b->setChecked(true);
}

QToolButton* knopf(QWidget* parent, const QString& text, const QString& hinweis, const char* name)
{
    return MitHinweis(TextKnopf(parent, text, hinweis, name), hinweis);
}

} // namespace

// Swaps in the new runner and hands back the previous one, so a caller can put it back after its
// round. An empty runner restores exec().
EinstellungenRunner SetEinstellungenRunner(EinstellungenRunner runner)
{
    EinstellungenRunner alt = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return alt;
}

// Builds the toolbar, then the left column (extra columns, part grades), then the right column
// (look, learning groups, other switches). Icons, shortcuts and signal wiring come last, once
// every control exists.
TFWLQPara::TFWLQPara(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FWLQPara"));
    setSizeGripEnabled(false);

    // Toolbar.
    auto* leiste = new QWidget(this);
    auto* ll = new QHBoxLayout(leiste);
    ll->setContentsMargins(4, 2, 4, 2);
    agbSave = knopf(leiste, QStringLiteral("Speichern"), QStringLiteral("Dialog schließen - Einstellungen speichern (Strg+S)"),
                    "agbSave");
    agbAbort = knopf(leiste, QStringLiteral("abbrechen"),
                     QStringLiteral("Dialog schließen - Einstellungen nicht speichern (Esc)"), "agbAbort");
    agbHelp = knopf(leiste, QStringLiteral("Bedienungsanleitung"), QStringLiteral("Bedienungsanleitung (F1)"), "agbHelp");
    ll->addWidget(agbSave);
    ll->addWidget(agbAbort);
    ll->addStretch(1);
    ll->addWidget(agbHelp);

    // Left: the grade grid's extra columns and the part grades.
    auto* links = new QWidget(this);
    auto* lv = new QVBoxLayout(links);
    lv->setContentsMargins(0, 0, 0, 0);
    gbZusatzspalten = MitHinweis(new QGroupBox(QStringLiteral("Leistungsdaten: &Zusatzspalten"), links),
                                 QStringLiteral("Zusatzspalten, die rechts neben den Noten angezeigt werden"));
    auto* zl = new QVBoxLayout(gbZusatzspalten);
    cbPunkte = box(gbZusatzspalten, QStringLiteral("Punkte"), QStringLiteral("Spalte mit Punktangaben anzeigen"), zl);
    cbFehlzeiten = box(gbZusatzspalten, QStringLiteral("Fehlzeiten"),
                       QStringLiteral("Spalten mit Angaben zu Fehlzeiten anzeigen"), zl);
    cbMahnungen = box(gbZusatzspalten, QStringLiteral("Mahnungen"), QStringLiteral("Spalte mit Mahnungsangaben anzeigen"), zl);
    cbKompetenzen = box(gbZusatzspalten, QStringLiteral("Kompetenzen"),
                        QStringLiteral("Spalte für die Bearbeitung von Kompetenzen anzeigen"), zl);
    cbFachBem = box(gbZusatzspalten, QStringLiteral("Fachbemerkungen"),
                    QStringLiteral("Spalte mit fachbezogenen Bemerkungen anzeigen"), zl);
    cbZuweisungen = box(gbZusatzspalten, QStringLiteral("Zuweisungen"), QStringLiteral("Zuweisungsspalte anzeigen"), zl);
    cbFixiert = box(gbZusatzspalten, QStringLiteral("Fixiert"),
                    QStringLiteral("Anzeigen / Verbergen ob ein Datensatz fixiert ist"), zl);
    cbAOSF = box(gbZusatzspalten, QStringLiteral("AOSF / Zieldiff. Lernen"),
                 QStringLiteral("Spalte anzeigen mit Angaben zu AOSF / Zieldifferentes Lernen"), zl);
    cbKaltorSortierung = box(gbZusatzspalten, QStringLiteral("Kaltor-Sortierung"),
                             QStringLiteral("Spalte mit dem Fachsortierungsindex aus Kaltor anzeigen"), zl);
    cbLBNoten = box(gbZusatzspalten, QStringLiteral("Lernbereichsnoten"),
                    QStringLiteral("Lernbereichsnoten anzeigen (Modul: Klassenleitung)"), zl);
    cbKurs = box(gbZusatzspalten, QStringLiteral("Kurs"), QStringLiteral("Spalte mit Kursangaben anzeigen"), zl);
    cbKursArt = box(gbZusatzspalten, QStringLiteral("Kursart"), QStringLiteral("Spalte mit Kursartangaben anzeigen"), zl);
    zl->addStretch(1);

    gbTeilleistungen = MitHinweis(new QGroupBox(QStringLiteral("Teilleistungen"), links),
                                  QStringLiteral("Spalten mit Teilleistungen anzeigen"));
    gbTeilleistungen->setCheckable(true);
    auto* tl = new QVBoxLayout(gbTeilleistungen);
    cbTLBem = box(gbTeilleistungen, QStringLiteral("Bemerkungen"),
                  QStringLiteral("Spalte mit Bemerkung zu einer Teilleistungen anzeigen"), tl);
    cbTLS2Punkte = box(gbTeilleistungen, QStringLiteral("S2: Noten als Punkte"),
                       QStringLiteral("Noten als Punkte darstellen (nur S2)"), tl);
    cbTLAusblenden = box(gbTeilleistungen, QStringLiteral("TL-Arten ausblenden"),
                         QStringLiteral("Spalten mit nicht zugewiesenenen Teilleistungen ausblenden"), tl);
    cpTLSperrFarbe = new FarbWahl(QStringLiteral("Keine Eingabe (x)"),
                                  QStringLiteral("Hintergrundfarbe wenn keine Teilleistung vorgesehen ist"), gbTeilleistungen);
    tl->addWidget(cpTLSperrFarbe);
    lv->addWidget(gbZusatzspalten, 1);
    lv->addWidget(gbTeilleistungen);

    // Right: the look, learning groups and the other switches.
    auto* rechts = new QWidget(this);
    auto* rv = new QVBoxLayout(rechts);
    rv->setContentsMargins(0, 0, 0, 0);
    gbDarstellung = new QGroupBox(QStringLiteral("Darstellung"), rechts);
    auto* dl = new QVBoxLayout(gbDarstellung);
    auto* form = new QFormLayout;
    cbFont = MitHinweis(new QFontComboBox(gbDarstellung), QStringLiteral("In der Anwendung verwendete Schriftart"));
    form->addRow(QStringLiteral("Font"), cbFont);
    cbDesign = MitHinweis(new QComboBox(gbDarstellung), QStringLiteral("Auswahl eines Designs"));
    form->addRow(QStringLiteral("Design"), cbDesign);
    seFontSize = MitHinweis(new QSpinBox(gbDarstellung), QStringLiteral("Zeichengröße der angezeigten Note"));
    // QSpinBox clamps setValue to this range, so a stored size of 40 shows as 36. That clamped
    // value is what Uebernehmen writes back.
    seFontSize->setRange(9, 36);
    form->addRow(QStringLiteral("Zeichengröße"), seFontSize);
    dl->addLayout(form);
    rgHilfe = radios(gbDarstellung, QStringLiteral("Hilfe"), {QStringLiteral("Windows"), QStringLiteral("Browser")},
                     QStringLiteral("Legen Sie fest ob die Bedienungsanleitungn als Windows-Hilfe oder im Browser "
                                    "angezeigt werden soll"),
                     dl);
    rgSymbole = radios(gbDarstellung, QStringLiteral("Symbole"),
                       {QStringLiteral("Farbig"), QStringLiteral("Office"), QStringLiteral("Monochrom")},
                       QStringLiteral("Darstellung der Symbole: Mehrfarbig, Office, Monoch"), dl);
    auto* farben = new QHBoxLayout;
    cpMarkierungsbalken = new FarbWahl(QStringLiteral("Markierungsbalken"),
                                       QStringLiteral("Tabellarische Darstellungen: Farbe des Markierungsbalken für die "
                                                      "aktuelle Zeile festlegen"),
                                       gbDarstellung);
    cpNotenHG = new FarbWahl(QStringLiteral("Hintergrund Notenspalte"), QStringLiteral("Hintergrundfarbe der Notenspalte"),
                             gbDarstellung);
    cpZeilenwechsel = new FarbWahl(QStringLiteral("Zeilenwechsel"),
                                   QStringLiteral("Tabellarische Darstellungen: Zeilenwechselfarbe festlegen"), gbDarstellung);
    farben->addWidget(cpMarkierungsbalken);
    farben->addWidget(cpNotenHG);
    farben->addWidget(cpZeilenwechsel);
    farben->addStretch(1);
    dl->addLayout(farben);

    gbLerngruppen = MitHinweis(new QGroupBox(QStringLiteral("Zeige Lerngruppen"), rechts),
                               QStringLiteral("Informationen zu den Lerngruppen anzeigen"));
    gbLerngruppen->setCheckable(true);
    auto* lg = new QVBoxLayout(gbLerngruppen);
    cbNotenDiagramm = box(gbLerngruppen, QStringLiteral("Notendiagramm anzeigen"), QStringLiteral("Notendiagramm anzeigen"), lg);
    rgDiagrammart = radios(gbLerngruppen, QStringLiteral("Diagrammart"), {QStringLiteral("Balken"), QStringLiteral("Torten")},
                           QString(), lg);

    gbSonstige = new QGroupBox(QStringLiteral("Sonstige Einstellungen"), rechts);
    auto* sg = new QGridLayout(gbSonstige);
    auto* sl = new QVBoxLayout;
    auto* sr = new QVBoxLayout;
    sg->addLayout(sl, 0, 0);
    sg->addLayout(sr, 0, 1);
    cbEnterTab = box(gbSonstige, QStringLiteral("Enter-Taste > nächste Zelle"),
                     QStringLiteral("Enter/Return: Eingabe abschließen und Cursor in die Folgezelle bewegen"), sl);
    cbFixierteVerbergen = box(gbSonstige, QStringLiteral("Fixierte Datensätze verbergen"),
                              QStringLiteral("Fixierte Datensätze nicht anzeigen"), sl);
    cbLoeschenBestaetigen = box(gbSonstige, QStringLiteral("Löschen bestätigen"),
                                QStringLiteral("Löschaufträge müssen vom Benutzer bestätigt werden"), sl);
    cbNotenCheck = box(gbSonstige, QStringLiteral("Hinweis auf fehlende Noten"),
                       QStringLiteral("Beim Schließen der Notendatei auf fehlende Noten hinweisen"), sl);
    cbEingabehilfe = box(gbSonstige, QStringLiteral("Eingabehilfe"), QStringLiteral("Blendet eine Eingabehilfe für Noten ein"), sr);
    cbSchnelleingabe = box(gbSonstige, QStringLiteral("Notenschnelleingabe"),
                           QStringLiteral("Noten können ohne Eingabetaste eingegeben werden"), sr);
    cbSuchdialoge = box(gbSonstige, QStringLiteral("Zeige Suchdialoge"),
                        QStringLiteral("Suchmöglichkeit für Leistungsdaten und Lerngruppen anzeigen"), sr);
    cbAktionslog = box(gbSonstige, QStringLiteral("Aktionslog"), QString(), sr);
    gbTLS = MitHinweis(new QGroupBox(QStringLiteral("SSL/TLS - Verschlüsselung"), gbSonstige),
                       QStringLiteral("Auswahl der zulässigen TLS-Verschlüsselungsarten"));
    auto* tlsl = new QHBoxLayout(gbTLS);
    // The boxes are labelled from i + 1 (i = 0 gives "TLS 1.1"). Index i matches the flag position
    // that TLSAuswahlLesen fills and TLSAuswahlText reads.
    for (int i = 0; i < 3; ++i) {
        cbTLS[i] = MitHinweis(new QCheckBox(QStringLiteral("TLS 1.%1").arg(i + 1), gbTLS),
                              QStringLiteral("Auswahl der zulässigen TLS-Verschlüsselungsarten"));
        tlsl->addWidget(cbTLS[i]);
    }
    tlsl->addStretch(1);
    // Spans row 1 across both columns, below the two switch lists.
    sg->addWidget(gbTLS, 1, 0, 1, 2);

    rv->addWidget(gbDarstellung);
    rv->addWidget(gbLerngruppen);
    rv->addWidget(gbSonstige);
    rv->addStretch(1);

    auto* mitte = new QHBoxLayout;
    mitte->setContentsMargins(6, 6, 6, 6);
    mitte->addWidget(links);
    // Stretch factor 1 gives any extra width to the right column; the left one keeps its natural
    // width.
    mitte->addWidget(rechts, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(leiste);
    lay->addLayout(mitte, 1);

    // The image list is bound to the three toolbar buttons by name. Vorbereiten and
    // symboleGewaehlt later hand it to ApplyIconSet to switch icon sets.
    bilder = CreateWindowImages(this, QStringLiteral("TFWLQPara"));
    bilder->bind(agbSave, QStringLiteral("Speichern"));
    bilder->bind(agbAbort, QStringLiteral("Abbrechen"));
    bilder->bind(agbHelp, QStringLiteral("Hilfe"));

    // Ctrl+S, Esc (QDialog's own, through reject) and F1.
    auto* save = new QAction(QStringLiteral("Einstellungen speichern"), this);
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    addAction(save);
    auto* hilfe = new QAction(QStringLiteral("Bedienungsanleitung"), this);
    hilfe->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(hilfe);
    // The shortcut and the toolbar button both lead to Speichern. Its fertig_ guard makes a second
    // trigger in the same round harmless.
    connect(save, &QAction::triggered, this, &TFWLQPara::Speichern);
    connect(hilfe, &QAction::triggered, this, [] { OpenHelp(QStringLiteral("Einstellungen")); });
    connect(agbSave, &QToolButton::clicked, this, &TFWLQPara::Speichern);
    connect(agbAbort, &QToolButton::clicked, this, &TFWLQPara::Abbrechen);
    connect(agbHelp, &QToolButton::clicked, this, [] { OpenHelp(QStringLiteral("Einstellungen")); });

    // activated fires only on a user choice, not on the setCurrentIndex in Vorbereiten, so filling
    // the dialog starts no design preview.
    connect(cbDesign, &QComboBox::activated, this, &TFWLQPara::designGewaehlt);
    // idClicked fires only on user clicks. setChecked through setzeRadio, including the reset in
    // symboleGewaehlt, does not re-enter symboleGewaehlt.
    connect(rgSymbole, &QButtonGroup::idClicked, this, &TFWLQPara::symboleGewaehlt);
    // These four boxes take part in the exclusion rule of KompetenzenFachBemAusschluss. Each click
    // reports which box it came from.
    const std::pair<QCheckBox*, SpaltenKlick> paar[] = {{cbKompetenzen, SpaltenKlick::Kompetenzen},
                                                        {cbFachBem, SpaltenKlick::Fachbemerkungen},
                                                        {cbLBNoten, SpaltenKlick::Lernbereichsnoten},
                                                        {cbKaltorSortierung, SpaltenKlick::KaltorSortierung}};
    // The binding is copied into k because a structured binding cannot be captured directly before
    // C++20. The enum is passed as int because spaltenKlick takes an int.
    for (const auto& [cb, klick] : paar)
        connect(cb, &QCheckBox::clicked, this, [this, k = klick] { spaltenKlick(static_cast<int>(k)); });
}

// Keeps a pointer to dat, which designGewaehlt and Abbrechen write through while the dialog is
// open. dat must therefore outlive the round.
void TFWLQPara::Vorbereiten(TWLQDat& dat)
{
    dat_ = &dat;
    Fenstertitel = GetProgrammKurzname() + QStringLiteral(" - Einstellungen");
    setWindowTitle(Fenstertitel);
    StyleForm(this, false);
    ApplyIconSet(this, bilder, dat.IconSet, false);

    // Each check box listed in schalter takes its bool field through the member pointer.
    for (const auto& [box, feld] : schalter())
        box->setChecked(dat.*feld);
    gbTeilleistungen->setChecked(dat.TLSpaltenAnzeigen);
    gbLerngruppen->setChecked(dat.ZeigeLerngruppen);
    cpTLSperrFarbe->setFarbe(dat.TLSperrFarbe);
    // An empty font name leaves the combo box at its default font.
    if (!dat.BildschirmFont.isEmpty())
        cbFont->setCurrentFont(QFont(dat.BildschirmFont));
    setzeRadio(rgHilfe, dat.HelpModus);
    setzeRadio(rgSymbole, dat.IconSet);
    seFontSize->setValue(dat.FontSize);
    cpMarkierungsbalken->setFarbe(dat.MarkierungsbalkenFarbe);
    cpNotenHG->setFarbe(dat.NotenHGFarbe);
    cpZeilenwechsel->setFarbe(dat.ZeilenwechselFarbe);
    setzeRadio(rgDiagrammart, dat.NotenDiagrammArt);
    // Splits the stored TLS text into three flags, one per check box.
    const std::array<bool, 3> tls = TLSAuswahlLesen(dat.TLSAuswahl);
    for (int i = 0; i < 3; ++i)
        cbTLS[i]->setChecked(tls[i]);
    // Offline both are hidden. cbAktionslog is still written back through schalter, so its stored
    // value stays as loaded unless it was changed while visible.
    cbAktionslog->setVisible(dat.OnlineModus);
    gbTLS->setVisible(dat.OnlineModus);

    // The list is cleared and refilled on every preparation, so repeated rounds do not add
    // duplicate entries.
    cbDesign->clear();
    QStringList namen;
    FillDesignList(namen);
    cbDesign->addItems(namen);
    // The normalised design number is stored in dat at once, before any choice, so a cancelled
    // round keeps it.
    dat.Design = DesignImDialog(dat.Design);
    cbDesign->setCurrentIndex(dat.Design);
    // The design value that Abbrechen restores if a preview happened.
    DesignBak = dat.Design;
    DesignWechsel = false;
    // Resets the round's flags so Speichern and Abbrechen can act again.
    gespeichert_ = fertig_ = false;
}

// One table serves both directions: Vorbereiten reads dat.*feld into each box and Uebernehmen
// writes it back. A new plain switch needs only an entry here, and the order of entries does not
// matter.
std::vector<std::pair<QCheckBox*, bool TWLQDat::*>> TFWLQPara::schalter() const
{
    return {{cbPunkte, &TWLQDat::PunktSpalteAnzeigen},
            {cbFehlzeiten, &TWLQDat::FSSpaltenAnzeigen},
            {cbMahnungen, &TWLQDat::MSpalteAnzeigen},
            {cbKompetenzen, &TWLQDat::KompSpalteAnzeigen},
            {cbFachBem, &TWLQDat::FachBemSpalteAnzeigen},
            {cbZuweisungen, &TWLQDat::ZuwSpalteAnzeigen},
            {cbFixiert, &TWLQDat::FixSpalteAnzeigen},
            {cbAOSF, &TWLQDat::AOSFZdLAnzeigen},
            {cbKaltorSortierung, &TWLQDat::KaltorSortierungAnzeigen},
            {cbLBNoten, &TWLQDat::LBNotenAnzeigen},
            {cbKurs, &TWLQDat::KursSpalteAnzeigen},
            {cbKursArt, &TWLQDat::KursArtSpalteAnzeigen},
            {cbTLBem, &TWLQDat::TLBemSpaltenAnzeigen},
            {cbTLS2Punkte, &TWLQDat::TLS2PunkteModus},
            {cbTLAusblenden, &TWLQDat::TLSpaltenAusblenden},
            {cbNotenDiagramm, &TWLQDat::ZeigeNotenDiagramm},
            {cbEnterTab, &TWLQDat::EnterGleichTab},
            {cbFixierteVerbergen, &TWLQDat::FixierteNichtAnzeigen},
            {cbLoeschenBestaetigen, &TWLQDat::LoeschenBestaetigen},
            {cbNotenCheck, &TWLQDat::NotenCheck},
            {cbEingabehilfe, &TWLQDat::NotenEingabeHilfe},
            {cbSchnelleingabe, &TWLQDat::NotenSchnellEingeben},
            {cbSuchdialoge, &TWLQDat::ZeigeSuchdialoge},
            {cbAktionslog, &TWLQDat::AktionsLogZeigen}};
}

// Only the controls' current states are read; any preview already written into dat by
// designGewaehlt is simply overwritten by the combo index.
void TFWLQPara::Uebernehmen(TWLQDat& dat) const
{
    for (const auto& [box, feld] : schalter())
        dat.*feld = box->isChecked();
    dat.TLSpaltenAnzeigen = gbTeilleistungen->isChecked();
    dat.ZeigeLerngruppen = gbLerngruppen->isChecked();
    dat.TLSperrFarbe = cpTLSperrFarbe->farbe();
    // currentText is the font family name, which Vorbereiten reads back through QFont.
    dat.BildschirmFont = cbFont->currentText();
    dat.Design = cbDesign->currentIndex();
    // checkedId is -1 when no button is checked; std::max turns that into 0, the first item.
    dat.HelpModus = std::max(rgHilfe->checkedId(), 0);
    dat.IconSet = std::max(rgSymbole->checkedId(), 0);
    dat.FontSize = seFontSize->value();
    dat.MarkierungsbalkenFarbe = cpMarkierungsbalken->farbe();
    dat.NotenHGFarbe = cpNotenHG->farbe();
    dat.ZeilenwechselFarbe = cpZeilenwechsel->farbe();
    dat.NotenDiagrammArt = std::max(rgDiagrammart->checkedId(), 0);
    // The same TLS text goes into the general settings and into FTPVD, so the connection data
    // never holds a different choice.
    const QString tls = TLSAuswahlText({cbTLS[0]->isChecked(), cbTLS[1]->isChecked(), cbTLS[2]->isChecked()});
    dat.TLSAuswahl = tls;
    dat.FTPVD.TLSAuswahl = tls;
}

// A negative index comes from an empty combo box. A null dat_ means Vorbereiten has not run, so
// there is nothing to write the preview into.
void TFWLQPara::designGewaehlt(int index)
{
    if (index < 0 || !dat_)
        return;
    // The whole program shows the design at once; cancel takes it back.
    ApplyDesign(index);
    dat_->Design = index;
    DesignWechsel = true;
    RestyleWindows();
    // Repaints both columns so the group boxes take the new design at once.
    gbZusatzspalten->parentWidget()->update();
    gbDarstellung->parentWidget()->update();
}

// The icon database path is checked only when the file has not been found yet. CheckIconsDBPath
// may set DBExist before the second test.
void TFWLQPara::symboleGewaehlt(int set)
{
    if (!IconDat.DBExist)
        CheckIconsDBPath(IconDat);
    if (IconDat.DBExist) {
        ApplyIconSet(this, bilder, set, true);
        return;
    }
    ShowTaskMessageDlg(QStringLiteral("Darstellung ändern"),
                       QStringLiteral("Fehler: Die Darstellung der Symbole kann nicht geändert werden!"),
                       QStringLiteral("Datei ") + IconDat.DBFN + QStringLiteral(" fehlt!"), mtError, mbOK);
    // With the icon file missing, the radio falls back to the first set in the view; no icons are
    // applied.
    setzeRadio(rgSymbole, 0);
}

// Reads both states, lets KompetenzenFachBemAusschluss adjust them by reference according to which
// box was clicked, then writes both back. setChecked emits no clicked, so this does not call
// itself again.
void TFWLQPara::spaltenKlick(int klick)
{
    bool komp = cbKompetenzen->isChecked();
    bool fachBem = cbFachBem->isChecked();
    KompetenzenFachBemAusschluss(static_cast<SpaltenKlick>(klick), komp, fachBem);
    cbKompetenzen->setChecked(komp);
    cbFachBem->setChecked(fachBem);
}

// The fields are copied before accept() so that dat holds the new values as soon as the modal
// round returns.
void TFWLQPara::Speichern()
{
    if (fertig_)
        return;
    fertig_ = gespeichert_ = true;
    if (dat_)
        Uebernehmen(*dat_);
    accept();
}

// The design is rolled back only when one was previewed. QDialog::reject is called by name because
// this class's reject() leads back here and would recurse.
void TFWLQPara::Abbrechen()
{
    if (fertig_)
        return;
    fertig_ = true;
    gespeichert_ = false;
    if (DesignWechsel && dat_) {
        ApplyDesign(DesignBak);
        dat_->Design = DesignBak;
        RestyleWindows();
    }
    QDialog::reject();
}

// Esc and the window's close box go through QDialog::reject, which lands here, so they behave like
// the cancel button.
void TFWLQPara::reject() { Abbrechen(); }

// Hint texts reach the dialog as StatusTip events. An empty tip, sent when the mouse leaves a
// control, restores the plain title. Returning true consumes the event.
bool TFWLQPara::event(QEvent* e)
{
    // The hint of the control under the mouse stands in the caption.
    if (e->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        setWindowTitle(tip.isEmpty() ? Fenstertitel : Fenstertitel + QStringLiteral(": ") + tip);
        return true;
    }
    return QDialog::event(e);
}

// The dialog lives on the stack with no parent and is destroyed on return. Only the saved flag,
// read after the forced Abbrechen, decides the result.
bool ShowEinstellungen(TWLQDat& dat)
{
    TFWLQPara dlg;
    dlg.Vorbereiten(dat);
    if (runnerSlot())
        runnerSlot()(dlg);
    else
        dlg.exec();
    // A round that ended without a choice counts as cancelled.
    if (!dlg.gespeichert())
        dlg.Abbrechen();
    return dlg.gespeichert();
}

} // namespace wlq
