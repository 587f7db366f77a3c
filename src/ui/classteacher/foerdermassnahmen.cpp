/*
 * Shows one pupil's support measures in a grid, with the selected one in a form below, and lets
 * permitted users create, edit and delete them. ShowFoerderMassnahmen first probes that the
 * measures can be read, then builds TfFM. Vorbereiten places the window and restores the splitter
 * heights. WmAfterCreate, which is posted or called directly when a test runner is set, loads
 * dicFoerderMassnahmen through dmWLQ and fills the grid and the form. Anlegen and Bearbeiten enter
 * edit mode; Speichern writes and logs. CheckEditModus guards every action that would leave edit
 * mode. markiert_ keeps zeileGewechselt quiet while the code moves the current row itself.
 */
#include "ui/classteacher/foerdermassnahmen.h"

#include "core/data/datamodule.h"
#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/services/sitzungsende.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/windate.h"
#include "ui/classteacher/fmregeln.h"
#include "ui/remarks/fensterteile.h"
#include "ui/remarks/kaltormemo.h"
#include "widgets/datumfeld.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// A function-local static holds the test runner; while it is empty, ShowFoerderMassnahmen uses
// exec().
FoerderMassnahmenRunner& runnerSlot()
{
    static FoerderMassnahmenRunner r;
    return r;
}

// List columns.
enum { fmAngelegt = 0, fmSchuljahr, fmFaecher, fmUeberpruefung, fmBeratung, fmAbg, fmLehrkraft, fmKlasse, fmGuid, fmSpalten };

QString datumText(double d)
{
    const QDate t = dateFromWinDate(d);
    // A zero date or one that converts to an invalid QDate gives an empty cell; otherwise the text
    // reads like "05.03.2024".
    return d == 0 || !t.isValid() ? QString() : t.toString(QStringLiteral("dd.MM.yyyy"));
}

QPlainTextEdit* textFeld(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setTabChangesFocus(true);
    // The window's record decides the heights; the fields may become small.
    m->setMinimumHeight(28);
    m->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    return m;
}

QGroupBox* gruppe(QWidget* parent, const QString& titel, QWidget* inhalt)
{
    auto* g = new QGroupBox(titel, parent);
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(4, 2, 4, 4);
    l->addWidget(inhalt);
    return g;
}

} // namespace

FoerderMassnahmenRunner SetFoerderMassnahmenRunner(FoerderMassnahmenRunner runner)
{
    return TauscheRunner(runnerSlot(), std::move(runner));
}

TfFM::TfFM(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fFM"));
    setWindowTitle(QStringLiteral("Fördermaßnahme"));
    setToolTip(QString());
    resize(800, 600);

    auto* leiste = new QWidget(this);
    auto* ll = new QHBoxLayout(leiste);
    ll->setContentsMargins(4, 2, 4, 2);
    // `knopf` is a reference to the member pointer, so the loop below stores each created button
    // directly in its member (agbAnlegen and so on).
    struct Knopf {
        QToolButton*& knopf;
        const char* name;
        QString text, hinweis, bild;
        QKeySequence taste;
        std::function<void()> tun;
    };
    const Knopf knoepfe[] = {
        {agbAnlegen, "agbAnlegen", QStringLiteral("Anlegen"), QStringLiteral("Neue Fördermaßnahme anlegen"),
         QStringLiteral("Neu"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { Anlegen(); }},
        {agbBearbeiten, "agbBearbeiten", QStringLiteral("Bearbeiten"), QStringLiteral("Markierte Fördermaßnahme bearbeiten"),
         QStringLiteral("Bearbeiten"), QKeySequence(Qt::CTRL | Qt::Key_B), [this] { Bearbeiten(); }},
        {agbLoeschen, "agbLoeschen", QStringLiteral("Löschen"), QStringLiteral("Markierte Fördermaßnahme löschen"),
         QStringLiteral("Loeschen"), QKeySequence(Qt::CTRL | Qt::Key_L), [this] { Loeschen(); }},
        {agbErneuern, "agbErneuern", QStringLiteral("Erneuern"), QStringLiteral("Fördermaßnahmen erneut aus Datenbank lesen"),
         QStringLiteral("Update"), QKeySequence(Qt::Key_F5), [this] { Erneuern(); }},
        {agbAbbrechen, "agbAbbrechen", QStringLiteral("Abbrechen"), QStringLiteral("Fördermaßnahme nicht speichern"),
         QStringLiteral("Abbrechen"), QKeySequence(), [this] { Abbrechen(); }},
        {agbSpeichern, "agbSpeichern", QStringLiteral("Speichern"), QStringLiteral("Fördermaßnahme speichern"),
         QStringLiteral("Speichern"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Speichern(); }},
        {agbSchliessen, "agbSchliessen", QStringLiteral("Schließen"), QStringLiteral("Dialog Fördermaßnahmen schließen"),
         QStringLiteral("Beenden"), QKeySequence(), [this] { close(); }},
    };
    SvgImageList* bilder = CreateWindowImages(this, QStringLiteral("TfFM"));
    for (const Knopf& k : knoepfe) {
        k.knopf = TextKnopf(leiste, k.text, k.hinweis, k.name);
        bilder->bind(k.knopf, k.bild);
        ll->addWidget(k.knopf);
        connect(k.knopf, &QToolButton::clicked, this, k.tun);
        if (!k.taste.isEmpty()) {
            auto* a = new QAction(this);
            a->setShortcut(k.taste);
            // A shortcut clicks its button only while the button is visible and enabled. So Ctrl+S
            // does nothing outside edit mode, where Speichern is hidden, and Ctrl+A, B and L do
            // nothing in edit mode or without edit rights.
            connect(a, &QAction::triggered, this, [b = k.knopf] {
                if (b->isVisible() && b->isEnabled())
                    b->click();
            });
            addAction(a);
        }
    }
    ll->addStretch(1);

    asgFoerderMassnahmen = new Grid(this);
    asgFoerderMassnahmen->setObjectName(QStringLiteral("asgFoerderMassnahmen"));
    asgFoerderMassnahmen->setRowSelection(true, false);
    asgFoerderMassnahmen->setEditable(false);
    asgFoerderMassnahmen->setMinimumHeight(48);
    asgFoerderMassnahmen->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    gbListe = gruppe(this, QStringLiteral("Fördermaßnahmen"), asgFoerderMassnahmen);

    const auto zeile = [](QWidget* p, const char* name) {
        auto* e = new QLineEdit(p);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto* allgemein = new QWidget(this);
    auto* al = new QGridLayout(allgemein);
    al->setContentsMargins(0, 0, 0, 0);
    aeSchuljahr = zeile(allgemein, "aeSchuljahr");
    aeKlasse = zeile(allgemein, "aeKlasse");
    aeKurs = zeile(allgemein, "aeKurs");
    aeLehrer = zeile(allgemein, "aeLehrer");
    aeDatumAnlage = zeile(allgemein, "aeDatumAnlage");
    aeFaecher = zeile(allgemein, "aeFaecher");
    aeFach = zeile(allgemein, "aeFach");
    // These six fields get labels that follow their visibility. aeFaecher is placed after the loop
    // with a label that always shows, and its column takes all extra width.
    const std::pair<const char*, QLineEdit*> felder[] = {
        {"Schuljahr", aeSchuljahr}, {"Klasse", aeKlasse},  {"Kurs", aeKurs},
        {"Lehrkraft", aeLehrer},    {"Angelegt am", aeDatumAnlage}, {"Fach", aeFach}};
    int spalte = 0;
    for (const auto& [text, feld] : felder) {
        auto* label = new QLabel(QString::fromUtf8(text), allgemein);
        label->setBuddy(feld);
        // A hidden field hides its label with it.
        feld->installEventFilter(this);
        // labels_ maps each field to its label, so eventFilter can hide or show the label when the
        // field is hidden or shown.
        labels_.insert(feld, label);
        al->addWidget(label, 0, spalte);
        al->addWidget(feld, 1, spalte++);
    }
    al->addWidget(new QLabel(QStringLiteral("Fördermaßnahmen betrifft folgende Fächer"), allgemein), 0, spalte);
    al->addWidget(aeFaecher, 1, spalte);
    al->setColumnStretch(spalte, 1);
    gbAllgemein = gruppe(this, QStringLiteral("Allgemeine Angaben"), allgemein);
    gbAllgemein->setToolTip(QStringLiteral("Allgemeine Angaben zur markierten Fördermaßnahme"));

    // Both "Diagnose" and "Maßnahme" use the same three sub-headings, so they line up column by
    // column.
    const auto dreier = [this](const QString& titel, const QString& hinweis, QPlainTextEdit* a, QPlainTextEdit* b,
                               QPlainTextEdit* c) {
        auto* w = new QWidget(this);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(gruppe(w, QStringLiteral("Inhaltliche prozessbezogene Kompetenzen"), a), 1);
        l->addWidget(gruppe(w, QStringLiteral("Methodische Kompetenzen"), b), 1);
        l->addWidget(gruppe(w, QStringLiteral("Lern- und Arbeitsverhalten"), c), 1);
        QGroupBox* g = gruppe(this, titel, w);
        g->setToolTip(hinweis);
        return g;
    };
    mInhaltl_Prozessbez_Komp = textFeld(this, "mInhaltl_Prozessbez_Komp");
    mMethodische_Komp = textFeld(this, "mMethodische_Komp");
    mLern_Arbeitsverhalten = textFeld(this, "mLern_Arbeitsverhalten");
    mMassn_Inhaltl_Prozessbez_Komp = textFeld(this, "mMassn_Inhaltl_Prozessbez_Komp");
    mMassn_Methodische_Komp = textFeld(this, "mMassn_Methodische_Komp");
    mMassn_Lern_Arbeitsverhalten = textFeld(this, "mMassn_Lern_Arbeitsverhalten");
    mVerantwortlichkeit_Eltern = textFeld(this, "mVerantwortlichkeit_Eltern");
    mVerantwortlichkeit_Schueler = textFeld(this, "mVerantwortlichkeit_Schueler");
    gbDiagnose = dreier(QStringLiteral("Diagnose"), QStringLiteral("Diagnose der markierten Fördermaßnahme"),
                        mInhaltl_Prozessbez_Komp, mMethodische_Komp, mLern_Arbeitsverhalten);
    gbMassnahme = dreier(QStringLiteral("Maßnahme"), QStringLiteral("konkrete Fördermaßnahmen"), mMassn_Inhaltl_Prozessbez_Komp,
                         mMassn_Methodische_Komp, mMassn_Lern_Arbeitsverhalten);
    auto* verantwortlich = new QWidget(this);
    auto* vl = new QHBoxLayout(verantwortlich);
    vl->setContentsMargins(0, 0, 0, 0);
    vl->addWidget(gruppe(verantwortlich, QStringLiteral("Eltern"), mVerantwortlichkeit_Eltern), 1);
    vl->addWidget(gruppe(verantwortlich, QStringLiteral("Schüler"), mVerantwortlichkeit_Schueler), 1);
    gbVerantwortlichkeit = gruppe(this, QStringLiteral("Verantwortlichkeit"), verantwortlich);
    gbVerantwortlichkeit->setToolTip(QStringLiteral("Verantwortlichkeiten zur Umsetzung der Fördermaßnahme"));

    auto* weiteres = new QWidget(this);
    auto* wl = new QHBoxLayout(weiteres);
    wl->setContentsMargins(0, 0, 0, 0);
    aocbEingabeFertig = new QCheckBox(QStringLiteral("Fördermaßnahme ist abgeschlossen"), weiteres);
    aocbEingabeFertig->setObjectName(QStringLiteral("aocbEingabeFertig"));
    const auto datum = [weiteres](const char* name) {
        auto* d = new DatumFeld(weiteres);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };
    adpZeitrahmen_von_Datum = datum("adpZeitrahmen_von_Datum");
    adpZeitrahmen_bis_Datum = datum("adpZeitrahmen_bis_Datum");
    adpUeberpruefung_Datum = datum("adpUeberpruefung_Datum");
    adpNaechstes_Beratungsgespraech = datum("adpNaechstes_Beratungsgespraech");
    auto* wg = new QGridLayout;
    wl->addLayout(wg);
    wl->addStretch(1);
    wg->addWidget(aocbEingabeFertig, 0, 0, 1, 4);
    wg->addWidget(new QLabel(QStringLiteral("Zeitrahmen für Umsetzung"), weiteres), 1, 0);
    wg->addWidget(adpZeitrahmen_von_Datum, 1, 1);
    wg->addWidget(new QLabel(QStringLiteral("bis"), weiteres), 1, 2);
    wg->addWidget(adpZeitrahmen_bis_Datum, 1, 3);
    wg->addWidget(new QLabel(QStringLiteral("Überprüfung bis"), weiteres), 2, 0);
    wg->addWidget(adpUeberpruefung_Datum, 2, 1);
    wg->addWidget(new QLabel(QStringLiteral("Näch. Beratungsgespr."), weiteres), 2, 2);
    wg->addWidget(adpNaechstes_Beratungsgespraech, 2, 3);
    gbWeiteres = gruppe(this, QStringLiteral("Weiteres Vorgehen"), weiteres);
    gbWeiteres->setToolTip(QStringLiteral("Angaben zum weiteren Vorgehen der markierten Fördermaßnahme"));

    // The order of addWidget fixes the pane indices: 0 list, 1 general, 2 Diagnose, 3 Maßnahme, 4
    // Verantwortlichkeit, 5 Weiteres. Vorbereiten and Fensterdaten rely on these indices.
    Teiler = new QSplitter(Qt::Vertical, this);
    Teiler->setChildrenCollapsible(false);
    for (QWidget* w : {static_cast<QWidget*>(gbListe), static_cast<QWidget*>(gbAllgemein),
                       static_cast<QWidget*>(gbDiagnose), static_cast<QWidget*>(gbMassnahme),
                       static_cast<QWidget*>(gbVerantwortlichkeit), static_cast<QWidget*>(gbWeiteres)})
        Teiler->addWidget(w);
    // The list grows twice as fast as the three text rows; the general and "Weiteres" panes keep
    // their default stretch factor.
    Teiler->setStretchFactor(0, 2);
    Teiler->setStretchFactor(2, 1);
    Teiler->setStretchFactor(3, 1);
    Teiler->setStretchFactor(4, 1);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(leiste);
    lay->addWidget(Teiler, 1);

    // A double click on a QPlainTextEdit reaches its viewport, not the editor, so the filter is
    // installed on the viewports.
    for (QPlainTextEdit* m : memos())
        m->viewport()->installEventFilter(this);
    connect(asgFoerderMassnahmen, &Grid::currentRowChanged, this, [this] { zeileGewechselt(); });
    // The empty grid is set up here so the window has columns before the deferred WmAfterCreate
    // sets it up again and loads the data.
    SetUpasgFoerdermassnahmen();
    EnableEditControls(false);

    // Hints reach the caption as status tips; a control without a hint of its own shows the
    // window's ("Liste aller Fördermaßnahmen").
    gbListe->setToolTip(QStringLiteral("Liste aller Fördermaßnahmen"));
    // Status tips come back to event() as StatusTip events, and DisplayHint turns them into the
    // caption.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->toolTip().isEmpty() && w->statusTip().isEmpty())
            w->setStatusTip(w->toolTip());
}

TfFM::~TfFM() = default;

void TfFM::DisplayHint(const QString& hinweis)
{
    // Only the part after the first '|' is shown. For example, "kurz|lang" gives "Fördermaßnahmen
    // - <SName> - lang", and an empty hint leaves just "Fördermaßnahmen - <SName>".
    const qsizetype strich = hinweis.indexOf(QLatin1Char('|'));
    const QString lang = strich >= 0 ? hinweis.mid(strich + 1) : hinweis;
    QString titel = QStringLiteral("Fördermaßnahmen - ") + FMMeta.SName;
    if (!lang.isEmpty())
        titel += QStringLiteral(" - ") + lang;
    setWindowTitle(titel);
}

bool TfFM::event(QEvent* ev)
{
    // Before the deferred set-up the window still shows its design caption.
    if (ev->type() == QEvent::StatusTip && eingerichtet_) {
        DisplayHint(static_cast<QStatusTipEvent*>(ev)->tip());
        // A handled status tip is consumed, so the event does not go on to QDialog.
        return true;
    }
    return QDialog::event(ev);
}

// The order here must match the text arrays in ZeigeMassnahmeAlsFormular and GetMassnahme, which
// index the same positions.
QList<QPlainTextEdit*> TfFM::memos() const
{
    return {mInhaltl_Prozessbez_Komp,       mMethodische_Komp,       mLern_Arbeitsverhalten,
            mMassn_Inhaltl_Prozessbez_Komp, mMassn_Methodische_Komp, mMassn_Lern_Arbeitsverhalten,
            mVerantwortlichkeit_Eltern,     mVerantwortlichkeit_Schueler};
}

void TfFM::Vorbereiten(const tFMMeta& meta, const tFormular& fenster)
{
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(800, 600));
    // Aufteilung entries 1 to 4 map to panes 0, 2, 3 and 4. Only positive stored values replace
    // the laid-out height. For example, Aufteilung[2] = 150 gives the Diagnose pane a height of
    // 150, and with no positive entry the sizes are left alone.
    QList<int> hoehen = Teiler->sizes();
    const int gruppen[] = {0, 2, 3, 4}; // list, "Diagnose", "Maßnahme", "Verantwortlichkeit"
    bool gesetzt = false;
    for (int i = 0; i < 4; ++i)
        if (fenster.Aufteilung[i + 1] > 0) {
            hoehen[gruppen[i]] = fenster.Aufteilung[i + 1];
            gesetzt = true;
        }
    if (gesetzt)
        Teiler->setSizes(hoehen);
    FMMeta = meta;
    // Schueler_ID holds whatever FMMetaAusLeistung put there, which is the grade row's index and
    // not the stored pupil id.
    GetLeistungSchueler(FMMeta.Schueler_ID, AktuellerSchueler);
    StyleForm(this, false);
    // The rest once the window runs (its own queue).
    QTimer::singleShot(0, this, [this] { WmAfterCreate(); });
}

void TfFM::Fensterdaten(tFormular& fenster) const
{
    GetFormBounds(fenster, this);
    const QList<int> hoehen = Teiler->sizes();
    const int gruppen[] = {0, 2, 3, 4};
    // QList::value returns 0 for a missing pane, so a short size list stores 0, and Vorbereiten
    // treats 0 as "not set".
    for (int i = 0; i < 4; ++i)
        fenster.Aufteilung[i + 1] = hoehen.value(gruppen[i]);
}

void TfFM::WmAfterCreate()
{
    // The guard makes the load run once, even when ShowFoerderMassnahmen has already called it
    // directly and the queued call arrives later.
    if (eingerichtet_)
        return;
    eingerichtet_ = true;
    dicFoerderMassnahmen.Clear();
    VerarbeitungAktiv = false;
    for (QLineEdit* e : {aeSchuljahr, aeKlasse, aeKurs, aeLehrer, aeDatumAnlage, aeFach})
        e->setReadOnly(true);
    SetUpasgFoerdermassnahmen();
    // The window is already running here, so hiding these fields also hides their labels through
    // eventFilter.
    for (QLineEdit* e : {aeKlasse, aeKurs, aeLehrer, aeFach})
        e->hide();
    Erneuern();
    ZeigeMassnahmeAlsFormular(QStringLiteral("R"));
    EnableEditControls(false);
    DisplayHint(QString());
    asgFoerderMassnahmen->view()->setFocus();
}

void TfFM::SetUpasgFoerdermassnahmen()
{
    Grid* g = asgFoerderMassnahmen;
    // The old value of markiert_ is restored rather than cleared, so this also works when a caller
    // has already set it.
    const bool alt = markiert_;
    markiert_ = true;
    // clear(1, …) leaves one blank row. An empty list therefore still has a row, and the empty key
    // set below makes currentKey() return an empty GUID, so the form stays clear.
    g->clear(1, fmSpalten);
    g->setTitles({QStringLiteral("angelegt am"), QStringLiteral("Schuljahr"), QStringLiteral("Fächer"),
                  QStringLiteral("Überprüfung bis"), QStringLiteral("Näch. Ber.-Gespr."), QStringLiteral("abg."),
                  QStringLiteral("Lehrkraft"), QStringLiteral("Klasse"), QStringLiteral("GU-ID")});
    g->setKeyColumn(fmGuid);
    for (int c : {fmAngelegt, fmUeberpruefung, fmBeratung})
        g->setSortStyle(c, SortStyle::Date);
    g->setCheckBoxColumn(fmAbg);
    g->setColumnAlignment(fmAbg, Qt::AlignCenter);
    for (int c : {fmLehrkraft, fmKlasse, fmGuid})
        g->setColumnHidden(c, true);
    g->setCell(0, fmGuid, QString());
    markiert_ = alt;
}

void TfFM::ZeigeasgFoerdermassnahme(int zeile, const tFoerderMassnahme& fm)
{
    Grid* g = asgFoerderMassnahmen;
    // The list shows year and section separated by a space ("2024 1"); the form separates them
    // with '/'.
    g->setRowTexts(zeile, {datumText(fm.DatumAngelegt), QString::number(fm.Jahr) + QLatin1Char(' ') + QString::number(fm.Abschnitt),
                           fm.Faecher, datumText(fm.Ueberpruefung_Datum), datumText(fm.Naechstes_Beratungsgespraech),
                           QString(), fm.Lehrer, fm.Klasse, fm.GU_ID});
    // The "abg." cell text stays empty; the check box carries the value.
    g->setChecked(zeile, fmAbg, fm.EingabeFertig == QLatin1String("+"));
}

void TfFM::ZeigeasgFoerdermassnahmen()
{
    const bool alt = markiert_;
    markiert_ = true;
    SetUpasgFoerdermassnahmen();
    Grid* g = asgFoerderMassnahmen;
    // With no measures, the single blank row from SetUpasgFoerdermassnahmen stays as the only row.
    if (dicFoerderMassnahmen.Count() > 0)
        g->setRowCount(int(dicFoerderMassnahmen.Count()));
    int r = 0;
    for (const auto& eintrag : dicFoerderMassnahmen)
        ZeigeasgFoerdermassnahme(r++, eintrag.second);
    g->autoSizeColumns();
    // realRow(0) maps the first displayed row to its real row, so the selection follows any sort
    // order.
    if (g->shownRowCount() > 0)
        g->setCurrent(g->realRow(0), fmAngelegt);
    // zeileGuid_ records which measure the form belongs to, so zeileGewechselt can tell a real row
    // change from a repeated signal.
    zeileGuid_ = g->currentKey();
    markiert_ = alt;
}

void TfFM::MarkiereasgFoerdermassnahme(const QString& guid)
{
    // An unknown GUID leaves the selection and zeileGuid_ unchanged.
    const int r = asgFoerderMassnahmen->realRowOfKey(guid);
    if (r < 0)
        return;
    const bool alt = markiert_;
    markiert_ = true;
    asgFoerderMassnahmen->setCurrent(r, fmAngelegt);
    zeileGuid_ = guid;
    markiert_ = alt;
}

void TfFM::ClearFormular()
{
    for (QLineEdit* e : {aeSchuljahr, aeKlasse, aeKurs, aeLehrer, aeDatumAnlage, aeFaecher, aeFach})
        e->clear();
    for (QPlainTextEdit* m : memos())
        m->clear();
    for (DatumFeld* d : {adpZeitrahmen_von_Datum, adpZeitrahmen_bis_Datum, adpUeberpruefung_Datum, adpNaechstes_Beratungsgespraech})
        d->setDatum(0);
    aocbEingabeFertig->setChecked(false);
}

void TfFM::ZeigeMassnahmeAlsFormular(const QString& guid)
{
    // "R" means the measure in the current grid row.
    const QString g = guid == QLatin1String("R") ? asgFoerderMassnahmen->currentKey() : guid;
    ClearFormular();
    // Only GU_ID is cleared, so when no measure is found Bearbeiten, Loeschen and Speichern see an
    // empty GUID and do nothing. The rest of FM_akt keeps the last measure's values.
    FM_akt.GU_ID.clear();
    const tFoerderMassnahme* fm = g.isEmpty() ? nullptr : dicFoerderMassnahmen.Find(g);
    if (!fm)
        return;
    FM_akt = *fm;
    aeSchuljahr->setText(QString::number(fm->Jahr) + QLatin1Char('/') + QString::number(fm->Abschnitt));
    aeKlasse->setText(fm->Klasse);
    aeKurs->setText(fm->Kurs);
    aeLehrer->setText(fm->Lehrer);
    aeFach->setText(fm->Fach);
    aeFaecher->setText(fm->Faecher);
    aeDatumAnlage->setText(datumText(fm->DatumAngelegt));
    const QString texte[] = {fm->Inhaltl_Prozessbez_Komp,       fm->Methodische_Komp,       fm->Lern_Arbeitsverhalten,
                             fm->Massn_Inhaltl_Prozessbez_Komp, fm->Massn_Methodische_Komp, fm->Massn_Lern_Arbeitsverhalten,
                             fm->Verantwortlichkeit_Eltern,     fm->Verantwortlichkeit_Schueler};
    const QList<QPlainTextEdit*> m = memos();
    for (int i = 0; i < m.size(); ++i)
        m[i]->setPlainText(texte[i]);
    adpZeitrahmen_von_Datum->setDatum(fm->Zeitrahmen_von_Datum);
    adpZeitrahmen_bis_Datum->setDatum(fm->Zeitrahmen_bis_Datum);
    adpUeberpruefung_Datum->setDatum(fm->Ueberpruefung_Datum);
    adpNaechstes_Beratungsgespraech->setDatum(fm->Naechstes_Beratungsgespraech);
    aocbEingabeFertig->setChecked(fm->EingabeFertig == QLatin1String("+"));
}

tFoerderMassnahme TfFM::GetMassnahme() const
{
    // Starting from FM_akt carries over every field the form does not show, such as the ids, GU_ID
    // and DatumAngelegt.
    tFoerderMassnahme f = FM_akt;
    f.Faecher = aeFaecher->text();
    QString* texte[] = {&f.Inhaltl_Prozessbez_Komp,       &f.Methodische_Komp,       &f.Lern_Arbeitsverhalten,
                        &f.Massn_Inhaltl_Prozessbez_Komp, &f.Massn_Methodische_Komp, &f.Massn_Lern_Arbeitsverhalten,
                        &f.Verantwortlichkeit_Eltern,     &f.Verantwortlichkeit_Schueler};
    const QList<QPlainTextEdit*> m = memos();
    for (int i = 0; i < m.size(); ++i)
        *texte[i] = m[i]->toPlainText();
    f.Zeitrahmen_von_Datum = adpZeitrahmen_von_Datum->datum();
    f.Zeitrahmen_bis_Datum = adpZeitrahmen_bis_Datum->datum();
    f.Ueberpruefung_Datum = adpUeberpruefung_Datum->datum();
    f.Naechstes_Beratungsgespraech = adpNaechstes_Beratungsgespraech->datum();
    f.EingabeFertig = aocbEingabeFertig->isChecked() ? QStringLiteral("+") : QStringLiteral("-");
    return f;
}

// NoEdit.RO is checked again at each call, so a grade file that has become read-only since the
// window opened also blocks edits.
bool TfFM::BenutzerDarfFMBearbeiten() const { return FMMeta.CanEdit && !WLQDat.LAPara.NoEdit.RO; }

void TfFM::EnableEditControls(bool an)
{
    EditModus = an;
    const bool darf = BenutzerDarfFMBearbeiten();
    // Outside edit mode Erneuern is always enabled, and the other three buttons only with edit
    // rights. In edit mode all four are disabled.
    for (QToolButton* b : {agbBearbeiten, agbAnlegen, agbErneuern, agbLoeschen})
        b->setEnabled(!an && (darf || b == agbErneuern));
    agbSpeichern->setVisible(an);
    agbAbbrechen->setVisible(an);
    agbSchliessen->setVisible(!an);
    aeFaecher->setEnabled(an);
    aeFaecher->setReadOnly(!an);
    // Typed text is stored as typed: no more than the file's column holds.
    const int faecher = dmWLQ ? dmWLQ->EditorMaximum(QStringLiteral("Foerdermassnahmen"), QStringLiteral("Faecher"), 0) : 0;
    // When there is no data module or no known column width, the limit falls back to 32767.
    aeFaecher->setMaxLength(faecher > 0 ? faecher : 32767);
    for (QPlainTextEdit* m : memos())
        m->setReadOnly(!an);
    for (DatumFeld* d : {adpZeitrahmen_von_Datum, adpZeitrahmen_bis_Datum, adpUeberpruefung_Datum, adpNaechstes_Beratungsgespraech})
        d->setReadOnly(!an);
    aocbEingabeFertig->setEnabled(an);
}

bool TfFM::CheckEditModus()
{
    if (!EditModus)
        return true;
    // Only a real difference from FM_akt triggers the question; an unchanged form simply leaves
    // edit mode.
    if (MassnahmeGeaendert(GetMassnahme(), FM_akt)) {
        const int a = ShowMessageDlg(QStringLiteral("Fördermaßnahme wurde geändert - Speichern?!"), mtConfirmation,
                                     mbYes | mbNo | mbCancel);
        if (a == mrYes)
            return Speichern(); // a failed write keeps the form and its edits
        // Cancel, or any answer other than Yes or No, keeps edit mode and the typed values and
        // reports false, so the caller stops.
        if (a != mrNo)
            return false;
    }
    // After No, Abbrechen throws away the edits by showing the current row's measure again.
    Abbrechen();
    return true;
}

void TfFM::ProtFM(const tFoerderMassnahme& fm, QChar modus) { WriteProtokoll(ProtFMText(fm, modus)); }

void TfFM::Erneuern()
{
    if (!CheckEditModus())
        return;
    // Without a data module the dictionary is not reloaded, but the grid and the form are still
    // rebuilt from it.
    if (dmWLQ)
        dmWLQ->GetDicFoerderMassnahmen(dicFoerderMassnahmen, FMMeta.S_GUID);
    ZeigeasgFoerdermassnahmen();
    ZeigeMassnahmeAlsFormular(QStringLiteral("R"));
}

void TfFM::Anlegen()
{
    if (!CheckEditModus() || !BenutzerDarfFMBearbeiten() || !dmWLQ)
        return;
    FMArt art = FMArt::Fachbezogen;
    // The question is asked only in a class-teacher context. The first button (mrCustomBase) means
    // general, the second means subject-related, and any other result cancels.
    if (FMMeta.KLehrer_ID != -1) {
        const int a = ShowCustomButtonDlg(QStringLiteral("Konferenzmodul"), QStringLiteral("Fördermaßnahme anlegen"),
                                          QStringLiteral("Allgemein oder Fachbezogen?"), mtConfirmation,
                                          QStringLiteral("Allgemein,Fachbezogen,abbrechen"), {}, 0);
        if (a == mrCustomBase)
            art = FMArt::Allgemein;
        else if (a != mrCustomBase + 1)
            return;
    }
    const tFoerderMassnahme fm = NeueFoerderMassnahme(FMMeta, art, NeueGUID(), toWinDate(Clock::now()),
                                                      EchteSchuelerID(FMMeta.S_GUID));
    // The record is written first; if the write fails, the grid and dictionary stay untouched.
    if (!dmWLQ->EditFoerderMassnahme(fm, QLatin1Char('+')))
        return;
    ProtFM(fm, QLatin1Char('+'));
    Grid* g = asgFoerderMassnahmen;
    const bool alt = markiert_;
    markiert_ = true;
    int zeile = 0;
    // With no measures yet, the blank placeholder row 0 is reused; otherwise a new row is
    // appended.
    if (dicFoerderMassnahmen.Count() > 0)
        zeile = g->appendRow();
    dicFoerderMassnahmen.AddOrSetValue(fm.GU_ID, fm);
    ZeigeasgFoerdermassnahme(zeile, fm);
    markiert_ = alt;
    MarkiereasgFoerdermassnahme(fm.GU_ID);
    ZeigeMassnahmeAlsFormular(fm.GU_ID);
    // A new measure opens straight in edit mode, with the focus on the subjects field.
    EnableEditControls(true);
    aeFaecher->setFocus();
}

void TfFM::Bearbeiten()
{
    if (!CheckEditModus() || FM_akt.GU_ID.isEmpty() || !BenutzerDarfFMBearbeiten())
        return;
    EnableEditControls(true);
    aeFaecher->setFocus();
}

bool TfFM::Speichern()
{
    if (!EditModus)
        return true;
    const tFoerderMassnahme formular = GetMassnahme();
    // Without a current measure or without changes, nothing is written, but edit mode still ends
    // below.
    if (!FM_akt.GU_ID.isEmpty() && MassnahmeGeaendert(formular, FM_akt)) {
        tFoerderMassnahme neu = FM_akt;
        UebernimmFormular(formular, neu);
        // Rights are checked again when writing, because the grade file may have become read-only
        // during editing.
        if (!dmWLQ || !BenutzerDarfFMBearbeiten() || !dmWLQ->EditFoerderMassnahme(neu, QLatin1Char('e')))
            return false; // reported by the write; the form keeps the typed values, still in edit mode
        ProtFM(neu, QLatin1Char('e'));
        FM_akt = neu;
        dicFoerderMassnahmen.AddOrSetValue(neu.GU_ID, neu);
        const int r = asgFoerderMassnahmen->realRowOfKey(neu.GU_ID);
        if (r >= 0)
            ZeigeasgFoerdermassnahme(r, neu);
    }
    EnableEditControls(false);
    asgFoerderMassnahmen->view()->setFocus();
    return true;
}

void TfFM::Abbrechen()
{
    EnableEditControls(false);
    ZeigeMassnahmeAlsFormular(QStringLiteral("R"));
    asgFoerderMassnahmen->view()->setFocus();
}

void TfFM::Loeschen()
{
    if (!CheckEditModus() || FM_akt.GU_ID.isEmpty() || !BenutzerDarfFMBearbeiten() || !dmWLQ)
        return;
    // The default button is No, so pressing Enter does not delete.
    if (ShowMessageDlg(QStringLiteral("Fördermaßnahme löschen?"), mtConfirmation, mbYes | mbNo | mbCancel, 0, mrNo) != mrYes)
        return;
    const tFoerderMassnahme fm = FM_akt;
    if (!dmWLQ->EditFoerderMassnahme(fm, QLatin1Char('-')))
        return;
    ProtFM(fm, QLatin1Char('-'));
    const bool alt = markiert_;
    markiert_ = true;
    const int r = asgFoerderMassnahmen->realRowOfKey(fm.GU_ID);
    if (r >= 0)
        asgFoerderMassnahmen->removeRow(r);
    dicFoerderMassnahmen.Remove(fm.GU_ID);
    // Removing the last measure restores the blank placeholder row; otherwise, if no row is
    // current, the first displayed row is selected.
    if (dicFoerderMassnahmen.Count() == 0)
        SetUpasgFoerdermassnahmen();
    else if (asgFoerderMassnahmen->currentRealRow() < 0)
        asgFoerderMassnahmen->setCurrent(asgFoerderMassnahmen->realRow(0), fmAngelegt);
    zeileGuid_ = asgFoerderMassnahmen->currentKey();
    markiert_ = alt;
    ZeigeMassnahmeAlsFormular(QStringLiteral("R"));
}

void TfFM::zeileGewechselt()
{
    // Row changes the code makes itself, with markiert_ set, are ignored here.
    if (markiert_)
        return;
    const QString neu = asgFoerderMassnahmen->currentKey();
    if (neu == zeileGuid_)
        return;
    // Pending edits first; Cancel keeps the row and the edit.
    const QString alt = zeileGuid_;
    // markiert_ is held during the check, so row moves caused by Abbrechen or the save question do
    // not re-enter this handler.
    markiert_ = true;
    const bool weiter = CheckEditModus();
    markiert_ = false;
    if (!weiter) {
        // When the user cancels, the selection goes back to the row whose edits are still open.
        MarkiereasgFoerdermassnahme(alt);
        return;
    }
    zeileGuid_ = neu;
    ZeigeMassnahmeAlsFormular(neu);
}

void TfFM::MemoDoppelklick(QPlainTextEdit* memo)
{
    const tLGInfo ohne;
    if (EditModus) {
        QString text = memo->toPlainText();
        // No maximum of its own; a text column of the file (the field's name after its "m")
        // still limits it.
        const int maximum =
            dmWLQ ? dmWLQ->EditorMaximum(QStringLiteral("Foerdermassnahmen"), memo->objectName().mid(1), 0) : 0;
        // The text goes into the form (saved with the measure), also when the editor stores
        // it at an end the system asks for.
        const auto insFormular = [memo](QString t) {
            // Line breaks are stored as "\n", so a text with CRLF and the same text from the
            // editor compare equal in MassnahmeGeaendert.
            t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            memo->setPlainText(t);
            return true;
        };
        // When the editor reports success, the edited text is also put into the form.
        if (ShowEditKaltorMemo(QStringLiteral("Fördermaßnahmen"), text, WLQDat.slFloskelgruppen, WLQDat.slFloskeln,
                               AktuellerSchueler, QStringLiteral("FÖRD"), ohne, maximum, -1, insFormular))
            insFormular(text);
    } else {
        // Outside edit mode nothing would be saved: the text is only shown.
        ZeigeKaltorMemo(QStringLiteral("Fördermaßnahmen"), memo->toPlainText(), WLQDat.slFloskelgruppen, WLQDat.slFloskeln,
                        AktuellerSchueler, QStringLiteral("FÖRD"), -1);
    }
}

bool TfFM::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::HideToParent || ev->type() == QEvent::ShowToParent)
        if (QLabel* l = labels_.value(obj))
            l->setVisible(ev->type() == QEvent::ShowToParent);
    // A double click on any memo viewport opens the editor and is consumed, so the QPlainTextEdit
    // itself never sees it.
    if (ev->type() == QEvent::MouseButtonDblClick)
        for (QPlainTextEdit* m : memos())
            if (obj == m->viewport()) {
                MemoDoppelklick(m);
                return true;
            }
    return QDialog::eventFilter(obj, ev);
}

void TfFM::reject()
{
    // Escape: in edit mode "Abbrechen", else the window closes (after the same check).
    if (EditModus) {
        Abbrechen();
        return;
    }
    // close() goes through closeEvent, so the same check of unsaved edits applies as for the
    // Schließen button.
    close();
}

void TfFM::closeEvent(QCloseEvent* ev)
{
    // The window stays open while the user cancels the save question or a save fails.
    if (!CheckEditModus()) {
        ev->ignore();
        return;
    }
    ev->accept();
    // done() ends the modal loop with mrClose as the result.
    done(mrClose);
}

bool ShowFoerderMassnahmen(const tFMMeta& meta, tFormular& fenster)
{
    // The window reads the measures once it runs; a file whose measures cannot be read
    // opens no window.
    TDictionary<QString, tFoerderMassnahme> probe;
    // The probe read is only a check and is discarded; if it fails, no window opens and the
    // function returns false.
    if (!dmWLQ || !dmWLQ->GetDicFoerderMassnahmen(probe, meta.S_GUID))
        return false;
    TfFM dlg;
    dlg.Vorbereiten(meta, fenster);
    // An end the system asks for: a measure changed in edit mode is saved, as "Ja" on the
    // question of closing saves it.
    const OffeneEingabe beimEnde([&dlg, &fenster] {
        if (dlg.EditModus)
            dlg.Speichern();
        dlg.Fensterdaten(fenster);
    });
    // A test runner may not run an event loop, so the deferred set-up is called here. The queued
    // call then returns early because of eingerichtet_.
    if (runnerSlot()) {
        dlg.WmAfterCreate(); // what the posted message does once the modal loop runs
        runnerSlot()(dlg);
    } else {
        dlg.exec();
    }
    // The window's size and pane heights are written back after every showing, however it was
    // closed.
    dlg.Fensterdaten(fenster);
    return true;
}

} // namespace wlq
