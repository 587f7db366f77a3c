/*
 * Builds and runs the learning-section values dialog. ShowLAPara creates the dialog, and
 * Vorbereiten copies the caller's record into LAPara, which is the window's own copy. zeigeWerte
 * fills the controls from that copy, and Werte reads them back into a new record. In the read-only
 * view every control signal leads back to zeigeWerte, so any edit is undone at once. The zeigt_
 * flag keeps the dialog's own filling from counting as an edit. The window's bounds go into
 * Formular on close, on done and on a requested session end, and ShowLAPara hands them back to the
 * caller.
 */
#include "ui/settings/lapara.h"

#include "core/services/help.h"
#include "core/services/sitzungsende.h"
#include "shared/clock.h"
#include "shared/windate.h"
#include "ui/remarks/fensterteile.h"
#include "ui/settings/hinweis.h"
#include "widgets/formstate.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"
#include "widgets/tokenedit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

LAParaRunner& runnerSlot()
{
    // A function-local static is created on first use. It starts empty, so ShowLAPara falls back
    // to exec() until a runner is installed.
    static LAParaRunner r;
    return r;
}

QButtonGroup* fachSumme(QWidget* parent, const QString& titel, const QString& hinweis, QLayout* lay)
{
    // The group box and both radio buttons carry the same hint, so the title shows it wherever the
    // mouse rests inside the box.
    auto* gb = MitHinweis(new QGroupBox(titel, parent), hinweis);
    auto* h = new QHBoxLayout(gb);
    auto* g = new QButtonGroup(gb);
    const QString items[] = {QStringLiteral("Fach"), QStringLiteral("Summe")};
    for (int i = 0; i < 2; ++i) {
        auto* r = MitHinweis(new QRadioButton(items[i], gb), hinweis);
        // The button ids 0 and 1 are the radio indexes that modellIndex produces and that Werte
        // turns back into models.
        g->addButton(r, i);
        h->addWidget(r);
    }
    h->addStretch(1);
    lay->addWidget(gb);
    return g;
}

QToolButton* knopf(QWidget* parent, QAction* a, const QString& text, const QString& hinweis, const char* name)
{
    QToolButton* b = MitHinweis(TextKnopf(parent, text, hinweis, name), hinweis);
    // A click triggers the action, so the button and the keyboard shortcut both end in the one
    // handler connected to QAction::triggered.
    QObject::connect(b, &QToolButton::clicked, a, &QAction::trigger);
    return b;
}

QAction* aktion(QWidget* w, const QString& caption, const QString& hinweis, const QKeySequence& taste)
{
    auto* a = new QAction(caption, w);
    a->setStatusTip(hinweis);
    a->setShortcut(taste);
    a->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the dialog because Qt only fires the shortcut of an action that
    // belongs to a widget; WindowShortcut makes it fire anywhere inside this window.
    w->addAction(a);
    return a;
}

// The absence model as the radio index: 2 ("Summe") is the last item.
int modellIndex(int modell) { return modell == 2 ? 1 : modell; }

// A time of 0 is shown as the moment of opening.
QDateTime zeitOderJetzt(double zeit)
{
    const QDateTime t = fromWinDate(zeit);
    // Example: 0 and any value that fromWinDate cannot turn into a valid time both give
    // Clock::now(); any other value is kept as its own time.
    return zeit == 0 || !t.isValid() ? Clock::now() : t;
}

} // namespace

LAParaRunner SetLAParaRunner(LAParaRunner runner)
{
    // Returns the previous runner so that a caller can put it back after its own test run; passing
    // an empty function restores exec().
    LAParaRunner alt = std::move(runnerSlot());
    runnerSlot() = std::move(runner);
    return alt;
}

TfLAPara::TfLAPara(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fLAPara"));
    resize(640, 560);

    // Each of the five actions carries its key in its status tip. The buttons below reuse that
    // tip, so hovering a button shows the key in the title.
    Action_Abort = aktion(this, QStringLiteral("Dialog abbrechen"), QStringLiteral("Parameterdialog abbrechen (Esc)"),
                          QKeySequence(Qt::Key_Escape));
    Action_Help = aktion(this, QStringLiteral("Bedienungsanleitung"), QStringLiteral("Bedienungsanleitung (F1)"),
                         QKeySequence(Qt::Key_F1));
    Action_Save = aktion(this, QStringLiteral("Speichern"), QStringLiteral("Lernabschnittswerte speichern (Strg+S)"),
                         QKeySequence(QStringLiteral("Ctrl+S")));
    Action_Load = aktion(this, QStringLiteral("Aus Datei lesen"),
                         QStringLiteral("Lernabschnittswerte aus einer Datei lesen (Strg+Alt+L)"),
                         QKeySequence(QStringLiteral("Ctrl+Alt+L")));
    Action_Store = aktion(this, QStringLiteral("In Datei speichern"),
                          QStringLiteral("Lernabschnittswerte in einer Datei speichern (Strg+Alt+S)"),
                          QKeySequence(QStringLiteral("Ctrl+Alt+S")));

    auto* leiste = new QWidget(this);
    auto* ll = new QHBoxLayout(leiste);
    ll->setContentsMargins(4, 2, 4, 2);
    agbClose = knopf(leiste, Action_Abort, QStringLiteral("Schließen"), QStringLiteral("Dialog schließen"), "agbClose");
    agbSave = knopf(leiste, Action_Save, QStringLiteral("Speichern"), Action_Save->statusTip(), "agbSave");
    agbLoad = knopf(leiste, Action_Load, QStringLiteral("Aus Datei lesen"), Action_Load->statusTip(), "agbLoad");
    agbStore = knopf(leiste, Action_Store, QStringLiteral("In Datei speichern"), Action_Store->statusTip(), "agbStore");
    agbHelp = knopf(leiste, Action_Help, QStringLiteral("Bedienungsanleitung"), Action_Help->statusTip(), "agbHelp");
    // agbHelp is left out of this loop and added after the stretch, so it sits alone at the right
    // edge of the bar.
    for (QToolButton* b : {agbClose, agbSave, agbLoad, agbStore})
        ll->addWidget(b);
    ll->addStretch(1);
    ll->addWidget(agbHelp);

    // Section and time window.
    auto* gbAbschnitt = new QGroupBox(QStringLiteral("Lernabschnitt"), this);
    auto* fa = new QFormLayout(gbAbschnitt);
    seSchuljahr = MitHinweis(new QSpinBox(gbAbschnitt), QStringLiteral("Schuljahr"));
    // Values outside these ranges are clamped by QSpinBox when zeigeWerte sets them, so Werte can
    // differ from the record in these two fields.
    seSchuljahr->setRange(2015, 2100);
    seAbschnitt = MitHinweis(new QSpinBox(gbAbschnitt), QStringLiteral("Lernabschnitt"));
    seAbschnitt->setRange(1, 4);
    dtBeginn = MitHinweis(new QDateTimeEdit(gbAbschnitt), QStringLiteral("Eingabebeginn"));
    dtEnde = MitHinweis(new QDateTimeEdit(gbAbschnitt), QStringLiteral("Eingabeende"));
    for (QDateTimeEdit* dt : {dtBeginn, dtEnde}) {
        dt->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        dt->setCalendarPopup(true);
    }
    fa->addRow(QStringLiteral("Schuljahr"), seSchuljahr);
    fa->addRow(QStringLiteral("Abschnitt"), seAbschnitt);
    fa->addRow(QStringLiteral("Eingabebeginn"), dtBeginn);
    fa->addRow(QStringLiteral("Eingabeende"), dtEnde);

    // Absence models and entry locks.
    auto* rechts = new QWidget(this);
    auto* rv = new QVBoxLayout(rechts);
    rv->setContentsMargins(0, 0, 0, 0);
    rgFZS1 = fachSumme(rechts, QStringLiteral("Fehlzeiten P / Sek I"),
                       QStringLiteral("Fehlzeitenmodell für die Primarstufe und Sek I: Fach- oder Summeneingabe"), rv);
    rgFZS2 = fachSumme(rechts, QStringLiteral("Fehlzeiten Sek II"),
                       QStringLiteral("Fehlzeitenmodell für die Sek II: Fach- oder Summeneingabe"), rv);
    gbSperren = MitHinweis(new QGroupBox(QStringLiteral("Eingabesperren"), rechts),
                           QStringLiteral("Eingabesperren: Legen Sie fest welche Bereiche nicht bearbeitet werden sollen"));
    auto* sg = new QGridLayout(gbSperren);
    const QString sperren[] = {QStringLiteral("Fehlzeiten"), QStringLiteral("Zuweisungen"),
                               QStringLiteral("Mahnungen / Warnungen"), QStringLiteral("Fachkompetenzen"),
                               QStringLiteral("Nur lesen"), QStringLiteral("Teilleistungen")};
    for (int i = 0; i < 6; ++i) {
        cbSperren[i] = MitHinweis(new QCheckBox(sperren[i], gbSperren), gbSperren->statusTip());
        // Three rows by two columns: i % 3 gives the row and i / 3 the column. For example, i = 4
        // ("Nur lesen") lands in row 1, column 1. The order must match the NoEdit fields in
        // zeigeWerte and Werte.
        sg->addWidget(cbSperren[i], i % 3, i / 3);
    }
    rv->addWidget(gbSperren);

    // Lock lists.
    auto* gbListen = new QGroupBox(QStringLiteral("Sperrlisten (Jahrgänge / Klassen / Fächer / Kurse)"), this);
    auto* fl = new QFormLayout(gbListen);
    const std::pair<const char16_t*, const char16_t*> listen[] = {
        {u"Jge.", u"Jahrgänge"}, {u"Kl.", u"Klassen"}, {u"Fä.", u"Fächer"}, {u"Kur.", u"Kurse"}};
    for (int i = 0; i < 4; ++i) {
        // Each list is edited as tokens separated by ';', the same separator the filter strings
        // use when SetListEditorValues and GetListEditorValues convert them.
        leSperrlisten[i] = MitHinweis(new TokenEdit(gbListen, u';'),
                                      QString::fromUtf16(listen[i].second)
                                          + QStringLiteral(", die nicht bearbeitet werden sollen (Trennzeichen: \";\")"));
        leSperrlisten[i]->setObjectName(QString::fromUtf16(listen[i].second));
        leSperrlisten[i]->setMaximumHeight(64);
        fl->addRow(QString::fromUtf16(listen[i].first), leSperrlisten[i]);
    }

    auto* gbHinweise = new QGroupBox(QStringLiteral("Hinweise"), this);
    auto* hl = new QVBoxLayout(gbHinweise);
    mHinweise = MitHinweis(new QPlainTextEdit(gbHinweise), QStringLiteral("Hinweise zum Lernabschnitt"));
    hl->addWidget(mHinweise);

    auto* oben = new QHBoxLayout;
    oben->addWidget(gbAbschnitt);
    oben->addWidget(rechts, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(leiste);
    auto* inhalt = new QVBoxLayout;
    inhalt->setContentsMargins(6, 6, 6, 6);
    inhalt->addLayout(oben);
    inhalt->addWidget(gbListen);
    inhalt->addWidget(gbHinweise, 1);
    lay->addLayout(inhalt, 1);

    bilder = CreateWindowImages(this, QStringLiteral("TfLAPara"));
    bilder->bind(agbClose, QStringLiteral("Abbrechen"));
    bilder->bind(agbHelp, QStringLiteral("Hilfe"));
    bilder->bind(agbSave, QStringLiteral("Speichern"));
    bilder->bind(agbLoad, QStringLiteral("Oeffnen"));
    bilder->bind(agbStore, QStringLiteral("Export"));

    // Escape and the Close button reject the dialog, so gespeichert_ stays false and ShowLAPara
    // returns false.
    connect(Action_Abort, &QAction::triggered, this, &QDialog::reject);
    connect(Action_Help, &QAction::triggered, this, [] { OpenHelp(QStringLiteral("Lernabschnittsdaten")); });
    connect(Action_Save, &QAction::triggered, this, [this] {
        // Save is the only path that sets gespeichert_. It must be set before accept(), because
        // ShowLAPara reads it once exec or the runner returns.
        gespeichert_ = true;
        accept();
    });

    // In the read-only view every change is undone at once.
    const auto zurueck = [this] {
        // zeigt_ is what prevents endless recursion: zeigeWerte sets the date pickers, which emit
        // dateTimeChanged, which would call zeigeWerte again without this check.
        if (NurLesen && !zeigt_)
            adtBDExit();
    };
    connect(dtBeginn, &QDateTimeEdit::dateTimeChanged, this, zurueck);
    connect(dtEnde, &QDateTimeEdit::dateTimeChanged, this, zurueck);
    connect(rgFZS1, &QButtonGroup::idClicked, this, zurueck);
    connect(rgFZS2, &QButtonGroup::idClicked, this, zurueck);
    for (QCheckBox* c : cbSperren)
        connect(c, &QCheckBox::clicked, this, zurueck);
    for (TokenEdit* e : leSperrlisten)
        connect(e, &TokenEdit::valuesChanged, this, zurueck);
}

void TfLAPara::Vorbereiten(const tLAPara& para, const QString& iniPath, const QString& key, const tFormular& formular,
                           bool nurLesen)
{
    // Every flag is reset here so that one dialog object can be prepared again: it is placed anew
    // on its next show and starts unsaved.
    StyleForm(this, false);
    LAPara = para;
    // The window's copy shows a missing time window as now; the caller's record keeps its 0.
    LAPara.ZeitFenster.Beginn = toWinDate(zeitOderJetzt(para.ZeitFenster.Beginn));
    LAPara.ZeitFenster.Ende = toWinDate(zeitOderJetzt(para.ZeitFenster.Ende));
    // Example: a stored model of 2 ("Summe") becomes radio index 1, and 0 stays 0.
    LAPara.FZS1Modell = modellIndex(para.FZS1Modell);
    LAPara.FZS2Modell = modellIndex(para.FZS2Modell);
    IniPath = iniPath;
    PW = key;
    NurLesen = nurLesen;
    Formular = formular;
    FensterIstAusgerichtet = false;
    gespeichert_ = false;
    zeigeWerte();

    Fenstertitel = QStringLiteral("Lernabschnittswerte - ");
    for (QToolButton* b : {agbSave, agbLoad, agbStore})
        b->setVisible(!NurLesen);
    for (QAction* a : {Action_Save, Action_Load, Action_Store})
        a->setEnabled(!NurLesen);
    // Reading and writing other section files are not offered in this program.
    Action_Load->setEnabled(false);
    Action_Store->setEnabled(false);
    // The spin boxes, list fields and notes are simply set read-only. The date pickers, radio
    // buttons and check boxes stay editable and are reset through zurueck instead.
    seSchuljahr->setReadOnly(NurLesen);
    seAbschnitt->setReadOnly(NurLesen);
    for (TokenEdit* e : leSperrlisten)
        e->lineEdit()->setReadOnly(NurLesen);
    mHinweise->setReadOnly(NurLesen);
    if (NurLesen)
        Fenstertitel += QStringLiteral(" Einstellungen können nicht verändert werden - ");
    setWindowTitle(Fenstertitel);
}

void TfLAPara::zeigeWerte()
{
    // The flag stays set while the controls are filled, so every change signal raised by this
    // filling passes through zurueck without effect.
    zeigt_ = true;
    seSchuljahr->setValue(LAPara.SchulJahr);
    seAbschnitt->setValue(LAPara.Abschnitt);
    dtBeginn->setDateTime(fromWinDate(LAPara.ZeitFenster.Beginn));
    dtEnde->setDateTime(fromWinDate(LAPara.ZeitFenster.Ende));
    // button() returns null for any id other than 0 or 1. In that case the group keeps whatever
    // button was checked before.
    if (QAbstractButton* b = rgFZS1->button(LAPara.FZS1Modell))
        b->setChecked(true);
    if (QAbstractButton* b = rgFZS2->button(LAPara.FZS2Modell))
        b->setChecked(true);
    const tNoEdit& n = LAPara.NoEdit;
    const bool sperren[] = {n.FZ, n.ZW, n.M, n.FK, n.RO, n.TL};
    for (int i = 0; i < 6; ++i)
        cbSperren[i]->setChecked(sperren[i]);
    const QString listen[] = {LAPara.JGFilter, LAPara.KlassenFilter, LAPara.FaecherFilter, LAPara.KurseFilter};
    for (int i = 0; i < 4; ++i)
        SetListEditorValues(listen[i], *leSperrlisten[i]);
    if (!LAPara.Hinweise.isEmpty())
        mHinweise->setPlainText(LAPara.Hinweise.split(u'~').join(u'\n'));
    zeigt_ = false;
}

void TfLAPara::adtBDExit() { zeigeWerte(); }

tLAPara TfLAPara::Werte() const
{
    // The record starts as the window's copy, so any field without a control keeps the value that
    // Vorbereiten put there.
    tLAPara p = LAPara;
    p.SchulJahr = seSchuljahr->value();
    p.Abschnitt = seAbschnitt->value();
    p.ZeitFenster.Beginn = toWinDate(dtBeginn->dateTime());
    p.ZeitFenster.Ende = toWinDate(dtEnde->dateTime());
    // Example: checked id 1 gives 2, while id 0, or -1 when nothing is checked, gives 0.
    p.FZS1Modell = rgFZS1->checkedId() == 1 ? 2 : 0;
    p.FZS2Modell = rgFZS2->checkedId() == 1 ? 2 : 0;
    p.NoEdit = {cbSperren[0]->isChecked(), cbSperren[1]->isChecked(), cbSperren[2]->isChecked(),
                cbSperren[3]->isChecked(), cbSperren[4]->isChecked(), cbSperren[5]->isChecked()};
    p.JGFilter = GetListEditorValues(*leSperrlisten[0]);
    p.KlassenFilter = GetListEditorValues(*leSperrlisten[1]);
    p.FaecherFilter = GetListEditorValues(*leSperrlisten[2]);
    p.KurseFilter = GetListEditorValues(*leSperrlisten[3]);
    p.Hinweise = mHinweise->toPlainText().split(u'\n').join(u'~');
    return p;
}

bool TfLAPara::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        // Every status tip, including the empty one sent when the mouse leaves a control, is shown
        // after the fixed title, so the title falls back to its base text. Returning true keeps
        // the event from travelling further up.
        setWindowTitle(Fenstertitel + static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QDialog::event(e);
}

void TfLAPara::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FensterIstAusgerichtet is reset only by Vorbereiten, so the window is placed on its first
    // show after each preparation and not again after being hidden and shown.
    if (!FensterIstAusgerichtet) {
        FensterIstAusgerichtet = true;
        // Without a stored size: the designed one, centred on the owner, within the screen.
        PlaceFormular(this, Formular, ErsteGroesse::Inhalt, QSize(640, 560).expandedTo(sizeHint()));
    }
}

void TfLAPara::closeEvent(QCloseEvent* e)
{
    // The bounds are read both here and in done(), so they reach Formular whether the window is
    // closed with its close box or ends through accept or reject.
    GetFormBounds(Formular, this);
    QDialog::closeEvent(e);
}

void TfLAPara::done(int r)
{
    GetFormBounds(Formular, this);
    QDialog::done(r);
}

bool ShowLAPara(tLAPara& para, const QString& iniPath, const QString& key, tFormular& formular, bool nurLesen)
{
    TfLAPara dlg;
    dlg.Vorbereiten(para, iniPath, key, formular, nurLesen);
    // An end the system asks for: the window's place, as closing keeps it (the values are
    // only shown).
    const OffeneEingabe beimEnde([&dlg, &formular] {
        // This handler runs while the dialog is still open, so it reads the bounds itself instead
        // of waiting for closeEvent or done.
        GetFormBounds(dlg.Formular, &dlg);
        formular = dlg.Formular;
    });
    if (runnerSlot())
        runnerSlot()(dlg);
    else
        dlg.exec();
    // The bounds are copied back on every return path, including the read-only one.
    formular = dlg.Formular;
    // In the read-only view the result is false even if Save was somehow triggered, and para is
    // left untouched.
    if (nurLesen || !dlg.gespeichert())
        return false;
    para = dlg.Werte();
    return true;
}

} // namespace wlq
