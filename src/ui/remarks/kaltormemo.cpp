/*
 * A modal editor for one memo text with an optional phrase area: a grid of phrase lines, narrowed
 * by group tags, subject and year, whose chosen phrase goes in at the cursor. Vorbereiten must run
 * before the dialog is shown; it loads the settings from WLQDat.FloskelEinstellung and sets up the
 * grid only when there are phrases and the extra group is not "kF", and filtering, inserting and
 * sort saving act only once that set-up has happened. Enter expands phrase codes in the text and
 * Shift-Return inserts a line break; saving expands first and then hands the text to Ablage, which
 * may refuse and keep the window open. ShowEditKaltorMemo and ZeigeKaltorMemo run the dialog
 * through the runner slot when one is set, else exec(), and write its bounds, plus on OK the text
 * and settings, back.
 */
#include "ui/remarks/kaltormemo.h"

#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "core/services/sitzungsende.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/wincolor.h"
#include "ui/dialogs/auswahl.h"
#include "ui/remarks/fensterteile.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/imagenames.h"
#include "widgets/svgimagelist.h"
#include "widgets/styling.h"
#include "widgets/tokenedit.h"
#include "widgets/widgetservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

KaltorMemoRunner& runnerSlot()
{
    // Empty until a runner is set; while empty the dialogs run through exec().
    static KaltorMemoRunner r;
    return r;
}

// Columns of the phrase grid and the phrase-line field each one shows.
enum Spalte { SpNr, SpKen, SpGrp, SpFa, SpJg, SpNiv, SpText, SpAnzahl };
// Column SpNr shows the 1-based row number rather than a field, so its entry is never read;
// SpText, for example, shows field 2 and SpNiv field 5.
constexpr int kFeldDerSpalte[SpAnzahl] = {0, 1, 3, 4, 6, 5, 2};

// Design size of the window, used while its record holds none.
constexpr int kBreite = 500;
constexpr int kHoehe = 589;

QCheckBox* box(QWidget* parent, const QString& text, const QString& hint, const char* name)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setToolTip(hint);
    return c;
}

} // namespace

// Returns the runner held before, so a caller can put it back afterwards.
KaltorMemoRunner SetKaltorMemoRunner(KaltorMemoRunner runner)
{
    return TauscheRunner(runnerSlot(), std::move(runner));
}

TFEditKaltorMemo::TFEditKaltorMemo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FEditKaltorMemo"));
    setWindowTitle(QStringLiteral("Texteingabe"));
    setSizeGripEnabled(true);
    resize(kBreite, kHoehe);

    // Top panel: the line-break hint and the counter.
    auto* oben = new QWidget(this);
    auto* obenLay = new QHBoxLayout(oben);
    obenLay->setContentsMargins(6, 4, 6, 4);
    alInfoShiftReturn = new QLabel(QStringLiteral("Zeilenumbrüche mit \"Shift-Return\" eingeben"), oben);
    alInfoShiftReturn->setObjectName(QStringLiteral("alInfoShiftReturn"));
    alInfoShiftReturn->setToolTip(QStringLiteral("Zeilenumbrüche mit \"Shift-Return\" eingeben (i.e. Umschalt-Taste und "
                                                 "Eingabe-Taste gleichzeitig drücken)."));
    lZeichenZahl = new QLabel(QStringLiteral("0 / 0"), oben);
    lZeichenZahl->setObjectName(QStringLiteral("lZeichenZahl"));
    lZeichenZahl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    obenLay->addWidget(alInfoShiftReturn, 1);
    obenLay->addWidget(lZeichenZahl);

    // Tool bar.
    auto* leiste = new QWidget(this);
    auto* leisteLay = new QHBoxLayout(leiste);
    leisteLay->setContentsMargins(4, 0, 4, 0);
    agbAbort = TextKnopf(leiste, QStringLiteral("Abbrechen"), QStringLiteral("Memo NICHT SPEICHERN - Dialog schließen"),
                         "agbAbort");
    agbSave = TextKnopf(leiste, QStringLiteral("Speichern"), QStringLiteral("Memo SPEICHERN  - Dialog schließen"),
                        "agbSave");
    aocbFloskelanzeige = box(leiste, QStringLiteral("Floskelanzeige"), QStringLiteral("Floskeln anzeigen / verbergen"),
                             "aocbFloskelanzeige");
    aocbVornameMehrfachVermeiden = box(leiste, QStringLiteral("Vorname nicht mehrfach"),
                                       QStringLiteral("Mehrfache Nennung des Vornamens vermeiden"),
                                       "aocbVornameMehrfachVermeiden");
    leisteLay->addWidget(agbAbort);
    leisteLay->addWidget(agbSave);
    leisteLay->addSpacing(12);
    leisteLay->addWidget(aocbFloskelanzeige);
    leisteLay->addWidget(aocbVornameMehrfachVermeiden);
    leisteLay->addStretch(1);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setToolTip(QStringLiteral("Text bearbeiten"));
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus instead of typing a tab character into the memo.
    Memo->setTabChangesFocus(true);

    // Phrase area.
    agbFloskeln = new QGroupBox(QStringLiteral("Floskeln"), this);
    agbFloskeln->setObjectName(QStringLiteral("agbFloskeln"));
    agbFloskeln->setToolTip(QStringLiteral("Floskel durch Doppelklick in den Text übernehmen"));
    auto* fl = new QVBoxLayout(agbFloskeln);
    fl->setContentsMargins(4, 4, 4, 4);
    auto* filterZeile = new QHBoxLayout;
    lFilter = new QLabel(QStringLiteral("Filter"), agbFloskeln);
    lFilter->setToolTip(QStringLiteral("Filteroptionen"));
    agbInsertFloskel = new QPushButton(QStringLiteral("Einfügen"), agbFloskeln);
    agbInsertFloskel->setObjectName(QStringLiteral("agbInsertFloskel"));
    agbInsertFloskel->setToolTip(QStringLiteral("Markierte Floskel in Text übernehmen (Doppelklick)"));
    // Not an auto-default button, so Enter is not taken as a click on it.
    agbInsertFloskel->setAutoDefault(false);
    aocbSuchen = box(agbFloskeln, QStringLiteral("Suchen"), QStringLiteral("Floskelsuche anzeigen / verbergen"),
                     "aocbSuchen");
    // Group tags separated by commas.
    aleFloskelGruppen = new TokenEdit(agbFloskeln, u',');
    aleFloskelGruppen->setObjectName(QStringLiteral("aleFloskelGruppen"));
    aleFloskelGruppen->setToolTip(QStringLiteral("Floskelgruppen - Doppelklick: Auwahlliste"));
    aleFloskelGruppen->chips()->setMaximumHeight(30);
    aleFloskelGruppen->lineEdit()->setPlaceholderText(QStringLiteral("Gruppe hinzufügen ..."));
    agb_FloskelGruppenWaehlen = TextKnopf(agbFloskeln, QStringLiteral("..."), QStringLiteral("Floskelgruppen wählen"),
                                          "agb_FloskelGruppenWaehlen");
    aocbFachFilter = box(agbFloskeln, QStringLiteral("Fach"), QStringLiteral("Auf Fach filtern"), "aocbFachFilter");
    aocbJgFilter = box(agbFloskeln, QStringLiteral("Jg."), QStringLiteral("Auf Jahrgang filtern"), "aocbJgFilter");
    filterZeile->addWidget(lFilter);
    filterZeile->addWidget(agbInsertFloskel);
    filterZeile->addWidget(aocbSuchen);
    filterZeile->addWidget(aleFloskelGruppen, 1);
    filterZeile->addWidget(agb_FloskelGruppenWaehlen);
    filterZeile->addWidget(aocbFachFilter);
    filterZeile->addWidget(aocbJgFilter);
    fl->addLayout(filterZeile);
    asgFloskeln = new Grid(agbFloskeln);
    asgFloskeln->setObjectName(QStringLiteral("asgFloskeln"));
    fl->addWidget(asgFloskeln, 1);

    asFloskeln = new QSplitter(Qt::Vertical, this);
    asFloskeln->setObjectName(QStringLiteral("asFloskeln"));
    asFloskeln->setChildrenCollapsible(false);
    asFloskeln->addWidget(Memo);
    asFloskeln->addWidget(agbFloskeln);
    asFloskeln->setStretchFactor(0, 1);
    asFloskeln->setStretchFactor(1, 1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(2);
    lay->addWidget(oben);
    lay->addWidget(leiste);
    lay->addWidget(asFloskeln, 1);

    SvgImageList* bilder = CreateWindowImages(this, QStringLiteral("TFEditKaltorMemo"));
    bilder->bind(agbAbort, QStringLiteral("Abbrechen"));
    bilder->bind(agbSave, QStringLiteral("Speichern"));
    bilder->bind(agbInsertFloskel, QStringLiteral("Uebernehmen"));

    connect(agbSave, &QToolButton::clicked, this, &TFEditKaltorMemo::Speichern);
    connect(agbAbort, &QToolButton::clicked, this, &TFEditKaltorMemo::Abbrechen);
    connect(agbInsertFloskel, &QPushButton::clicked, this, &TFEditKaltorMemo::FloskelEinfuegen);
    connect(agb_FloskelGruppenWaehlen, &QToolButton::clicked, this, &TFEditKaltorMemo::GruppenWaehlen);
    connect(aleFloskelGruppen, &TokenEdit::editorDoubleClicked, this, &TFEditKaltorMemo::GruppenWaehlen);
    // While tagsSetzen_ is set the tags are being filled by code, which filters once after the
    // batch; a tag the user adds or removes is passed on by itself as the one added or removed.
    connect(aleFloskelGruppen, &TokenEdit::valueAdded, this, [this](const QString& g) {
        if (!tagsSetzen_)
            asgFloskelFiltern(QString(), g);
    });
    connect(aleFloskelGruppen, &TokenEdit::valueRemoved, this, [this](const QString& g) {
        if (!tagsSetzen_)
            asgFloskelFiltern(g, QString());
    });
    connect(aocbFachFilter, &QCheckBox::toggled, this, [this] { asgFloskelFiltern(); });
    connect(aocbJgFilter, &QCheckBox::toggled, this, [this] { asgFloskelFiltern(); });
    connect(aocbFloskelanzeige, &QCheckBox::toggled, this, [this] { zeigeFloskelBereich(); });
    connect(aocbSuchen, &QCheckBox::toggled, this,
            [this](bool on) { asgFloskeln->setSearchFooterVisible(on && aocbFloskelanzeige->isChecked()); });
    connect(asgFloskeln, &Grid::cellDoubleClicked, this, [this](int, int) { FloskelEinfuegen(); });
    connect(Memo, &QPlainTextEdit::textChanged, this, &TFEditKaltorMemo::ZeigeZeichenZahl);
    // Closing the search bar with its own button unchecks "Suchen".
    asgFloskeln->searchFooter()->installEventFilter(this);
    // Keys act wherever the focus is in this window.
    qApp->installEventFilter(this);
}

// Without the removal the application would go on sending events to this destroyed dialog.
TFEditKaltorMemo::~TFEditKaltorMemo() { qApp->removeEventFilter(this); }

void TFEditKaltorMemo::Vorbereiten(const QString& caption, const QString& text, const QStringList& floskelgruppen,
                                   const QStringList& floskeln, const tKaltorSchueler& schueler,
                                   const QString& extraGruppe, const tLGInfo& kontext, int maxZeichen, int fontSize)
{
    slFloskelgruppen = floskelgruppen;
    slFloskeln = floskeln;
    StyleForm(this, false);
    setWindowTitle(caption);
    // -1 keeps the memo's font; any other size is raised to at least 6 points (4 gives 6), while
    // the grid's zoom gets the size unchanged.
    if (fontSize != -1) {
        QFont f = Memo->font();
        f.setPointSize(std::max(fontSize, 6));
        Memo->setFont(f);
        asgFloskeln->setZoom(fontSize);
    }
    const tFormular& fenster = WLQDat.KaltorMemoFenster;
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(kBreite, kHoehe));

    FGZusatzFilter = extraGruppe;
    MaxZeichen = maxZeichen;
    tFloskelEinstellung& e = WLQDat.FloskelEinstellung;
    aocbFloskelanzeige->setChecked(e.FloskelAnzeige);
    aocbVornameMehrfachVermeiden->setChecked(e.VornameMehrfachVermeiden);
    {
        // The filter is applied once the grid is set up, not per box.
        const QSignalBlocker b1(aocbFachFilter), b2(aocbJgFilter), b3(aocbSuchen);
        aocbFachFilter->setChecked(e.FachFilter);
        aocbJgFilter->setChecked(e.JGFilter);
        aocbSuchen->setChecked(e.SuchenAnzeige);
    }

    LG = kontext;
    // The subject and year boxes show only when the context has a value; asgFloskelFiltern checks
    // these flags too, so a box stored as checked filters nothing when its value is empty.
    fachSichtbar_ = !LG.Fach.isEmpty();
    jgSichtbar_ = !LG.JG.isEmpty();
    aocbFachFilter->setVisible(fachSichtbar_);
    aocbJgFilter->setVisible(jgSichtbar_);
    const bool mitFloskeln = !slFloskeln.isEmpty();
    aocbFloskelanzeige->setVisible(mitFloskeln);
    aocbVornameMehrfachVermeiden->setVisible(mitFloskeln);

    // Kept with LF line ends, the form the memo holds, so TextGeaendert compares like with like.
    urText_ = MitLF(text);
    Memo->setPlainText(urText_);
    Memo->moveCursor(QTextCursor::End);
    Schueler = schueler;

    // The stored filter loses its old brackets for good, then becomes the tags.
    e.FGFilter.remove(u'[');
    e.FGFilter.remove(u']');
    // Suppresses the per-tag filtering of valueAdded while the stored tags are filled in.
    tagsSetzen_ = true;
    aleFloskelGruppen->clearValues();
    for (const QString& g : FloskelGruppenListe(e.FGFilter))
        aleFloskelGruppen->addValue(g);
    tagsSetzen_ = false;
    aleFloskelGruppen->setValueColor(
        [this](const QString& g) { return GetFloskelGruppeFarbe(g, slFloskelgruppen); });

    // With "kF" the grid is never set up, so gridEingerichtet_ stays false and the filter, phrase
    // insertion and sort saving do nothing.
    if (FGZusatzFilter == u"kF") {
        // No phrase area; the phrases still serve the expansion.
        aocbFloskelanzeige->setVisible(false);
        aocbVornameMehrfachVermeiden->setVisible(false);
    } else if (mitFloskeln) {
        asgFloskelnSetup();
    }
    zeigeFloskelBereich();
    ZeigeZeichenZahl();
}

void TFEditKaltorMemo::zeigeFloskelBereich()
{
    // Also called on each toggle of the phrase display, so area, group controls and search footer
    // follow the boxes.
    const bool bereich =
        FGZusatzFilter != u"kF" && aocbFloskelanzeige->isChecked() && !slFloskeln.isEmpty();
    agbFloskeln->setVisible(bereich);
    const bool gruppen = !slFloskelgruppen.isEmpty();
    aleFloskelGruppen->setVisible(gruppen);
    agb_FloskelGruppenWaehlen->setVisible(gruppen);
    asgFloskeln->setSearchFooterVisible(bereich && aocbSuchen->isChecked());
}

void TFEditKaltorMemo::asgFloskelnSetup()
{
    Grid* g = asgFloskeln;
    // One row per phrase line, one column per Spalte value (seven).
    g->clear(int(slFloskeln.size()), SpAnzahl);
    g->setTitles({QStringLiteral("#"), QStringLiteral("Ken."), QStringLiteral("Grp."), QStringLiteral("Fa."),
                  QStringLiteral("Jg."), QStringLiteral("Niv."), QStringLiteral("Text")});
    for (int c = 0; c < SpAnzahl; ++c) {
        g->setSortStyle(c, c == SpNr ? SortStyle::Number : SortStyle::Text);
        g->setColumnAlignment(c, (c == SpNr ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    for (int r = 0; r < slFloskeln.size(); ++r) {
        QStringList texte;
        for (int c = 0; c < SpAnzahl; ++c)
            texte << (c == SpNr ? QString::number(r + 1) : GetField(kFeldDerSpalte[c], FeldTrenner, slFloskeln[r]));
        g->setRowTexts(r, texte);
        g->setRowColors(r, colorFromWin(GetZeilenFarbe(r + 1, false, 0xFFFFFF)));
        // The tag column takes the colour of the group the row's group column names.
        g->setCellColors(r, SpKen, GetFloskelGruppeFarbe(texte[SpGrp], slFloskelgruppen));
    }
    g->autoSizeColumns(10);
    g->view()->resizeRowsToContents();
    // A stored sort order is applied only when one was kept.
    if (!WLQDat.FloskelEinstellung.SortierEinstellung.isEmpty())
        g->applySortSettings(WLQDat.FloskelEinstellung.SortierEinstellung);
    LocalizeSearchFooter(g);
    SetListEditorLookup(slFloskelgruppen, *aleFloskelGruppen);

    // The caller's group is offered besides the stored ones when it is a known group.
    QString extra = FGZusatzFilter;
    // The extra group becomes a tag only when it is non-empty after trimming, not already a tag
    // and found in the group list; zusatzTag_ records it so EinstellungenUebernehmen can leave it
    // out of the stored filter.
    if (!TrimText(extra).isEmpty() && !EnthaeltGruppe(aleFloskelGruppen->values(), extra)
        && CheckListValue(extra, slFloskelgruppen, false, true)) {
        tagsSetzen_ = true;
        aleFloskelGruppen->addValue(extra);
        tagsSetzen_ = false;
        zusatzTag_ = extra;
    }
    // Set before filtering, since asgFloskelFiltern returns at once while it is false.
    gridEingerichtet_ = true;
    asgFloskelFiltern();
}

void TFEditKaltorMemo::asgFloskelFiltern(const QString& weg, const QString& dazu)
{
    if (!gridEingerichtet_)
        return;
    FloskelFilter f;
    f.gruppen = FloskelGruppenBedingung(aleFloskelGruppen->values(), weg, dazu);
    if (fachSichtbar_ && aocbFachFilter->isChecked())
        f.fach = LG.Fach;
    if (jgSichtbar_ && aocbJgFilter->isChecked())
        f.jahrgang = LG.JG;
    // With no condition at all the filter is removed and every phrase row shows.
    if (f.gruppen.isEmpty() && f.fach.isEmpty() && f.jahrgang.isEmpty()) {
        asgFloskeln->setRowFilter(nullptr);
        return;
    }
    // The filter works on its own copy of the lines and skips rows outside it, so it does not read
    // the dialog's list.
    const QStringList zeilen = slFloskeln;
    asgFloskeln->setRowFilter(
        [zeilen, f](int r) { return r >= 0 && r < zeilen.size() && FloskelPasst(zeilen[r], f); });
}

void TFEditKaltorMemo::ZeigeZeichenZahl()
{
    // The counter's text, font colour and optional background come from the character count and
    // MaxZeichen; the background is set only when it is a valid colour.
    const ZeichenAnzeige a = ZeichenZahlAnzeige(ZeichenZahl(Memo->toPlainText()), MaxZeichen);
    lZeichenZahl->setText(a.text);
    QString css = QStringLiteral("QLabel#lZeichenZahl { padding: 1px 6px; color: %1; ").arg(a.schrift.name());
    if (a.hintergrund.isValid())
        css += QStringLiteral("background: %1; ").arg(a.hintergrund.name());
    lZeichenZahl->setStyleSheet(css + QLatin1Char('}'));
}

// The memo keeps LF line ends; the caller gets the text with CRLF.
QString TFEditKaltorMemo::Text() const { return MitCRLF(Memo->toPlainText()); }

bool TFEditKaltorMemo::TextGeaendert() const { return Memo->toPlainText() != urText_; }

void TFEditKaltorMemo::Expandieren()
{
    const QString neu = MitLF(ExpandFloskeln(Memo->toPlainText(), Schueler, slFloskeln,
                                             aocbVornameMehrfachVermeiden->isChecked()));
    // The text is replaced only when the expansion changed it; selecting the whole document and
    // inserting keeps the undo history.
    if (neu != Memo->toPlainText()) {
        // One undoable step.
        QTextCursor c(Memo->document());
        c.select(QTextCursor::Document);
        c.insertText(neu);
    }
    Memo->moveCursor(QTextCursor::End);
}

void TFEditKaltorMemo::Speichern()
{
    // Expanded first, so the stored text has its phrase codes resolved.
    Expandieren();
    beenden(Ergebnis::OK);
}

void TFEditKaltorMemo::Abbrechen()
{
    if (!TextGeaendert()) {
        beenden(Ergebnis::Abort);
        return;
    }
    const int a = ShowMessageDlg(QStringLiteral("Text wurde geändert - Speichern?"), mtWarning, mbYes | mbNo);
    // Yes stores the text through the OK path; No ends as Close, which, like Abort, makes
    // ShowEditKaltorMemo return false.
    beenden(a == mrYes ? Ergebnis::OK : Ergebnis::Close);
}

void TFEditKaltorMemo::beenden(Ergebnis e)
{
    // Without an Ablage function an OK ends the dialog without storing.
    if (e == Ergebnis::OK && Ablage && !Ablage(Text())) {
        // Not stored: the text stays in the window, so nothing typed is lost.
        Memo->setFocus();
        return;
    }
    ergebnis_ = e;
    done(e == Ergebnis::OK ? QDialog::Accepted : QDialog::Rejected);
}

void TFEditKaltorMemo::FloskelEinfuegen()
{
    const int r = asgFloskeln->currentRealRow();
    // A current row the filter hides (shownRow below 0) inserts nothing, as does an empty phrase
    // text.
    if (!gridEingerichtet_ || r < 0 || asgFloskeln->shownRow(r) < 0)
        return;
    const QString text = MitLF(asgFloskeln->cell(r, SpText));
    if (text.isEmpty())
        return;
    Memo->insertPlainText(text);
    Memo->setFocus();
}

void TFEditKaltorMemo::GruppenWaehlen()
{
    if (slFloskelgruppen.isEmpty())
        return;
    // The current tags, joined with commas, are the preselection; the choice then replaces all
    // tags and the grid is filtered once.
    QString wahl = aleFloskelGruppen->values().join(u',');
    QStringList gewaehlt;
    if (!ShowAuswahlListe(slFloskelgruppen, QStringLiteral("Floskelgruppen wählen"), wahl,
                          QStringLiteral("Gruppe;Bezeichnung"), true, 1, {}, {}, {}, {}, 0, 0, false, 1, gewaehlt,
                          QStringLiteral(",")))
        return;
    tagsSetzen_ = true;
    aleFloskelGruppen->clearValues();
    for (const QString& g : gewaehlt)
        aleFloskelGruppen->addValue(g);
    tagsSetzen_ = false;
    asgFloskelFiltern();
}

void TFEditKaltorMemo::EinstellungenUebernehmen(tFloskelEinstellung& e) const
{
    // The caller's group is not stored, neither as passed nor as the code it stood for.
    QStringList tags = aleFloskelGruppen->values();
    if (!zusatzTag_.isEmpty())
        tags = FloskelGruppenListe(FloskelGruppenSpeichern(tags, zusatzTag_));
    e.FGFilter = FloskelGruppenSpeichern(tags, FGZusatzFilter);
    e.FloskelAnzeige = aocbFloskelanzeige->isChecked();
    e.VornameMehrfachVermeiden = aocbVornameMehrfachVermeiden->isChecked();
    e.FachFilter = aocbFachFilter->isChecked();
    e.JGFilter = aocbJgFilter->isChecked();
    e.SuchenAnzeige = aocbSuchen->isChecked();
    // Without the phrase grid its stored sort stays.
    if (gridEingerichtet_)
        e.SortierEinstellung = asgFloskeln->sortSettings();
}

bool TFEditKaltorMemo::tasteVerarbeiten(QObject* obj, QKeyEvent* ke)
{
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    const int key = ke->key();
    // Shift-Return inserts a line break anywhere in the window; plain Enter expands the text
    // unless an edit line should get it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mods == Qt::ShiftModifier) {
            Memo->textCursor().insertText(QStringLiteral("\n"));
            Memo->ensureCursorVisible();
            return true;
        }
        // An edit line (a group tag being typed, the phrase search) takes its own Enter, also
        // when it lets the key on to its parents.
        auto* fokus = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        auto* w = qobject_cast<QWidget*>(obj);
        // Plain Enter goes on to an edit line that has it or that holds the focus inside the
        // widget it came to, so a typed tag or search term is taken there.
        if (mods == Qt::NoModifier
            && (qobject_cast<QLineEdit*>(obj) || (fokus && w && (w == fokus || w->isAncestorOf(fokus)))))
            return false;
        if (mods == Qt::NoModifier) {
            Expandieren();
            return true;
        }
        // Enter with Ctrl, Alt or other modifiers is not consumed.
        return false;
    }
    // Ctrl+S saves with any further modifiers too, e.g. Ctrl+Shift+S; F11 only alone.
    if ((key == Qt::Key_F11 && mods == Qt::NoModifier) || (key == Qt::Key_S && (mods & Qt::ControlModifier))) {
        Speichern();
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        Abbrechen();
        return true;
    }
    return false;
}

bool TFEditKaltorMemo::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(obj);
        // Keys act only for this window and only while no result is set, so nothing is handled
        // again after the dialog has ended.
        if (w && w->window() == this && ergebnis_ == Ergebnis::Offen)
            return tasteVerarbeiten(obj, static_cast<QKeyEvent*>(ev));
        return false;
    }
    // Hidden by its own button while the phrase area shows, the footer unchecks "Suchen"; the
    // blocker keeps the toggle handler from setting the footer again.
    if (obj == asgFloskeln->searchFooter() && ev->type() == QEvent::Hide && asgFloskeln->searchFooter()->isHidden()
        && agbFloskeln->isVisible()) {
        const QSignalBlocker b(aocbSuchen);
        aocbSuchen->setChecked(false);
    }
    return QDialog::eventFilter(obj, ev);
}

void TFEditKaltorMemo::closeEvent(QCloseEvent* ev)
{
    if (ergebnis_ == Ergebnis::Offen) {
        // Any other way out than saving asks like "Abbrechen"; closing is refused only when
        // the text was to be saved and could not be stored.
        Abbrechen();
        if (ergebnis_ == Ergebnis::Offen) {
            ev->ignore();
            return;
        }
    }
    ev->accept();
}

void TFEditKaltorMemo::showEvent(QShowEvent* ev)
{
    QDialog::showEvent(ev);
    // On each showing the window is brought to the front and typing goes straight into the memo.
    activateWindow();
    Memo->setFocus();
}

bool ShowEditKaltorMemo(const QString& caption, QString& text, const QStringList& floskelgruppen,
                        const QStringList& floskeln, const tKaltorSchueler& schueler, const QString& extraGruppe,
                        const tLGInfo& kontext, int maxZeichen, int fontSize,
                        const std::function<bool(const QString& text)>& speichern)
{
    TFEditKaltorMemo dlg;
    dlg.Vorbereiten(caption, text, floskelgruppen, floskeln, schueler, extraGruppe, kontext, maxZeichen, fontSize);
    dlg.Ablage = speichern;
    // An end the system asks for: a changed text is stored, as "Ja" on the question of
    // closing stores it.
    const OffeneEingabe beimEnde([&dlg] {
        // At such an end the settings are kept only when the changed text was stored; the bounds
        // are always kept.
        if (dlg.ergebnis() == TFEditKaltorMemo::Ergebnis::Offen && dlg.TextGeaendert() && dlg.Ablage
            && dlg.Ablage(dlg.Text()))
            dlg.EinstellungenUebernehmen(WLQDat.FloskelEinstellung);
        GetFormBounds(WLQDat.KaltorMemoFenster, &dlg);
    });
    if (runnerSlot())
        runnerSlot()(dlg);
    else
        dlg.exec();
    // Bounds are stored after every way out, also on cancel.
    GetFormBounds(WLQDat.KaltorMemoFenster, &dlg);
    if (dlg.ergebnis() != TFEditKaltorMemo::Ergebnis::OK)
        return false;
    // Only on OK are `text` and the settings overwritten; on false the caller's text stays as it
    // was.
    text = dlg.Text();
    dlg.EinstellungenUebernehmen(WLQDat.FloskelEinstellung);
    return true;
}

void TFEditKaltorMemo::NurLesen()
{
    // Read-only: the memo cannot be edited, saving is hidden and the insert button is disabled.
    Memo->setReadOnly(true);
    agbSave->hide();
    agbInsertFloskel->setEnabled(false);
}

void ZeigeKaltorMemo(const QString& caption, const QString& text, const QStringList& floskelgruppen,
                     const QStringList& floskeln, const tKaltorSchueler& schueler, const QString& extraGruppe,
                     int fontSize)
{
    TFEditKaltorMemo dlg;
    // Empty context and a limit of 0; neither the text nor the settings are written back, only the
    // window bounds.
    dlg.Vorbereiten(caption, text, floskelgruppen, floskeln, schueler, extraGruppe, tLGInfo{}, 0, fontSize);
    dlg.NurLesen();
    if (runnerSlot())
        runnerSlot()(dlg);
    else
        dlg.exec();
    GetFormBounds(WLQDat.KaltorMemoFenster, &dlg);
}

FloskelAuswahlFn FloskelAuswahlDialog()
{
    // Returns the number the selection dialog gives as its result, or -1 when that result is not a
    // number.
    return [](const QStringList& zeilen, const QString& caption, const QString& vorgabe, const QString& titel) {
        QString ergebnis;
        ShowAuswahl(zeilen, caption, vorgabe, titel, false, -2, {}, {}, {}, {}, 0, 0, false, ergebnis);
        bool ok = false;
        const int i = ergebnis.toInt(&ok);
        return ok ? i : -1;
    };
}

} // namespace wlq
