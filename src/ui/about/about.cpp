/*
 * Builds the about box and the update wizard that the box starts. The box fills in its text once
 * it processes events. Its update button gathers the settings, an environment and an optional test
 * hook into a TUpdateWizard and runs it. The wizard is a stack of pages: start() checks the server
 * on a worker thread, weiter() shows a licence when the control file has one and then downloads
 * and installs, and zeige() switches the page and the buttons together. While a request runs, a
 * nested event loop keeps the window answering, and a cancel only sets an atomic flag that the
 * request polls.
 */
#include "ui/about/about.h"

#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/fileutils.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

namespace {

// The maker's lines of the box.
constexpr const char* kHerstellerName = "Zensurwerker-Projekt";
constexpr const char* kHerstellerAnschrift = "Anschrift: siehe Impressum auf der Webseite";
constexpr const char* kHerstellerWeb = "https://www.zensurwerker.de";

// %1 takes m_stillstandSekunden, which is the stall limit rounded up to whole seconds.
const QString kStillstandText =
    QStringLiteral("Der Update-Server hat %1 Sekunden lang keine Daten gesendet - die Übertragung wurde abgebrochen.");

// These are function-local statics, so each slot exists from its first use. An empty function
// means the normal modal run is used, or that there is no hook.
TUpdateWizard::Runner& wizardRunner()
{
    static TUpdateWizard::Runner runner;
    return runner;
}

std::function<void(TAbout&)>& aboutRunner()
{
    static std::function<void(TAbout&)> runner;
    return runner;
}

TAbout::Anpassung& anpassung()
{
    static TAbout::Anpassung a;
    return a;
}

// Set by TAbout::setNotendateiSchliessen and copied into every UpdateUmgebung that BtUpdateClick
// builds.
std::function<bool()>& notendateiSchliessen()
{
    static std::function<bool()> f;
    return f;
}

// Builds tooltip HTML with the title in bold above the text. Both are escaped, so characters such
// as < or & show as written.
QString hint(const QString& title, const QString& text)
{
    return QStringLiteral("<b>") + title.toHtmlEscaped() + QStringLiteral("</b><br>") + text.toHtmlEscaped();
}

// The wizard's texts open in the desktop's text editor from their context menu: written to
// a file of their own in the program's temporary folder, which the editor then reads.
void oeffneImEditor(const QString& text, const QString& name)
{
    // An empty TempPath falls back to the system folder plus a slash. A set TempPath is used as a
    // prefix as it stands, so the name is appended to it directly.
    const QString ordner = WLQDat.TempPath.isEmpty() ? QDir::tempPath() + QLatin1Char('/') : WLQDat.TempPath;
    QTemporaryFile datei(ordner + name + QStringLiteral("_XXXXXX.txt"));
    // The file must outlive this QTemporaryFile, because the editor opens it after the function
    // returns. The XXXXXX part gets unique characters, so repeated opens never clash.
    datei.setAutoRemove(false);
    if (!datei.open() || datei.write(text.toUtf8()) < 0 || !datei.flush()) {
        ShowMessageDlg(QStringLiteral("Der Text kann nicht zum Öffnen gespeichert werden."), mtError, mbOK, 0);
        return;
    }
    datei.close();
    ShellOpenFiles(datei.fileName());
}

void mitEditorMenue(QPlainTextEdit* feld, const QString& titel, const QString& name)
{
    auto* a = new QAction(titel, feld);
    a->setObjectName(name);
    // The text is read when the action fires, not when the menu is built, so the editor gets what
    // the field shows at that moment.
    QObject::connect(a, &QAction::triggered, feld, [feld, name] { oeffneImEditor(feld->toPlainText(), name); });
    feld->addAction(a);
    // With ActionsContextMenu the right-click menu lists only the field's own actions, so this
    // entry takes the place of the standard edit menu.
    feld->setContextMenuPolicy(Qt::ActionsContextMenu);
}

QString groesseText(qint64 bytes)
{
    // Below one MiB the size is given in whole KB rounded up: 1500 bytes gives 2 KB and 0 gives 0
    // KB. From one MiB on it is given in MB with one decimal and a German comma: 1572864 bytes
    // gives 1,5 MB.
    const QLocale de(QLocale::German);
    if (bytes < 1024 * 1024)
        return de.toString((bytes + 1023) / 1024) + QStringLiteral(" KB");
    return de.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

// ---- wizard ------------------------------------------------------------------------------------

void TUpdateWizard::setRunner(Runner runner) { wizardRunner() = std::move(runner); }

TUpdateWizard::TUpdateWizard(UpdateEinstellungen einstellungen, UpdateUmgebung umgebung, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("WLQWebUpdateWizard"));
    setWindowTitle(QStringLiteral("Update für WLQ"));
    resize(560, 380);

    // Ending the program also ends the wizard (the update is cancelled).
    auto beenden = umgebung.beenden;
    // The wrapped hook marks the wizard as ended, then runs the given hook or StopProgram. It
    // closes through QDialog::reject, which skips this class's reject, so a running request cannot
    // hold the close back.
    umgebung.beenden = [this, beenden] {
        m_beendet = true;
        if (beenden)
            beenden();
        else
            StopProgram(this, QString());
        QDialog::reject();
    };
    // Rounds the stall limit up to whole seconds, with a minimum of one: 30000 ms gives 30, 1500
    // gives 2 and 0 gives 1. This must be read before the settings are moved from.
    m_stillstandSekunden = std::max(1, (einstellungen.stillstandMs + 999) / 1000);
    m_update = std::make_unique<WebUpdate>(std::move(einstellungen));
    m_installation = std::make_unique<UpdateInstallation>(std::move(umgebung));

    auto* lay = new QVBoxLayout(this);
    auto* kopf = new QLabel(QStringLiteral("Update für WLQ"), this);
    QFont f = kopf->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    kopf->setFont(f);
    lay->addWidget(kopf);

    m_seiten = new QStackedWidget(this);
    lay->addWidget(m_seiten, 1);

    // Each call adds a page. The call order must match the Seite enum, because zeige and seite()
    // use the enum value as the stack index.
    auto seite = [this] {
        auto* w = new QWidget(m_seiten);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 8, 0, 0);
        m_seiten->addWidget(w);
        return l;
    };
    auto label = [this](QVBoxLayout* l) {
        auto* t = new QLabel(this);
        t->setWordWrap(true);
        l->addWidget(t);
        return t;
    };

    QVBoxLayout* s0 = seite();
    m_willkommen = label(s0);
    m_willkommen->setText(QStringLiteral("Klicken Sie auf \"Start\", um die Prüfung zu starten"));
    s0->addStretch(1);

    QVBoxLayout* s1 = seite();
    m_ergebnis = label(s1);
    m_versionen = label(s1);
    m_neuTitel = label(s1);
    m_neuTitel->setText(QStringLiteral("Was ist neu?"));
    m_neu = new QPlainTextEdit(this);
    m_neu->setReadOnly(true);
    m_neu->setMaximumHeight(90);
    mitEditorMenue(m_neu, QStringLiteral("Öffnen mit Notepad"), QStringLiteral("wlq_neu"));
    s1->addWidget(m_neu);
    m_dateienTitel = label(s1);
    m_dateienTitel->setText(QStringLiteral("Verfügbare Update - Dateien"));
    m_dateien = new QListWidget(this);
    s1->addWidget(m_dateien, 1);
    // Takes the space while the list is hidden, so the texts stay at the top.
    s1->addStretch(0);

    QVBoxLayout* sl = seite();
    m_lizenzTitel = label(sl);
    m_lizenzTitel->setText(QStringLiteral("Lizenzvereinbarung"));
    m_lizenz = new QPlainTextEdit(this);
    m_lizenz->setReadOnly(true);
    mitEditorMenue(m_lizenz, QStringLiteral("Öffnen mit Notepad ..."), QStringLiteral("wlq_lizenz"));
    sl->addWidget(m_lizenz, 1);
    m_lizenzJa = new QRadioButton(QStringLiteral("Ich akzeptiere die Vereinbarung!"), this);
    m_lizenzNein = new QRadioButton(QStringLiteral("Ich lehne die Vereinbarung ab"), this);
    sl->addWidget(m_lizenzJa);
    sl->addWidget(m_lizenzNein);
    // this->seite() is needed because the local lambda named seite would otherwise hide the
    // member. The page check keeps the toggle from enabling Weiter on any other page.
    connect(m_lizenzJa, &QRadioButton::toggled, this, [this](bool ja) {
        if (this->seite() == Lizenz)
            m_weiter->setEnabled(ja);
    });

    QVBoxLayout* s2 = seite();
    m_download = label(s2);
    s2->addWidget(new QLabel(QStringLiteral("Dateidownload:"), this));
    m_dateiBalken = new QProgressBar(this);
    s2->addWidget(m_dateiBalken);
    s2->addWidget(new QLabel(QStringLiteral("Gesamter Updateverlauf:"), this));
    m_gesamtBalken = new QProgressBar(this);
    s2->addWidget(m_gesamtBalken);
    s2->addStretch(1);

    QVBoxLayout* s3 = seite();
    m_ende = label(s3);
    s3->addStretch(1);

    auto* knoepfe = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_weiter = new QPushButton(QStringLiteral("Weiter"), this);
    m_abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_schliessen = new QPushButton(QStringLiteral("Schließen"), this);
    knoepfe->addStretch(1);
    // No button is auto-default, so Enter triggers only the button that zeige marks as default.
    for (QPushButton* b : {m_start, m_weiter, m_abbrechen, m_schliessen}) {
        b->setAutoDefault(false);
        knoepfe->addWidget(b);
    }
    lay->addLayout(knoepfe);
    connect(m_start, &QPushButton::clicked, this, &TUpdateWizard::start);
    connect(m_weiter, &QPushButton::clicked, this, &TUpdateWizard::weiter);
    connect(m_abbrechen, &QPushButton::clicked, this, &TUpdateWizard::abbrechen);
    // Schließen shares the abbrechen slot; outside a request both simply close the wizard.
    connect(m_schliessen, &QPushButton::clicked, this, &TUpdateWizard::abbrechen);
    // Sets the buttons for the first page.
    zeige(Willkommen, m_willkommen->text());
}

TUpdateWizard::~TUpdateWizard() = default;

// This cast is valid only because the pages were added in enum order.
TUpdateWizard::Seite TUpdateWizard::seite() const { return Seite(m_seiten->currentIndex()); }

QString TUpdateWizard::meldung() const
{
    switch (seite()) {
    case Willkommen: return m_willkommen->text();
    case Ergebnis: return m_ergebnis->text();
    case Lizenz: return m_lizenzTitel->text();
    case Download: return m_download->text();
    case Ende: return m_ende->text();
    }
    return {};
}

void TUpdateWizard::zeige(Seite s, const QString& text)
{
    m_seiten->setCurrentIndex(s);
    switch (s) {
    case Willkommen: m_willkommen->setText(text); break;
    case Ergebnis: m_ergebnis->setText(text); break;
    case Lizenz: m_lizenzTitel->setText(text); break;
    case Download: m_download->setText(text); break;
    case Ende: m_ende->setText(text); break;
    }
    // "Weiter" only while a newer version is offered; on the licence page once it is accepted.
    m_angeboten = (s == Ergebnis && m_dateien->count() > 0) || s == Lizenz;
    m_start->setVisible(s == Willkommen);
    m_weiter->setVisible(m_angeboten);
    // On the licence page Weiter stays disabled until the accept button is checked. After that,
    // the toggled handler keeps it in step.
    m_weiter->setEnabled(s != Lizenz || m_lizenzJa->isChecked());
    m_abbrechen->setVisible(s == Download || m_angeboten);
    m_schliessen->setVisible(s != Download && !m_angeboten);
    (s == Willkommen ? m_start : m_angeboten ? m_weiter : m_schliessen)->setDefault(true);
}

void TUpdateWizard::imHintergrund(const std::function<void()>& arbeit)
{
    // m_arbeitet tells start, weiter, abbrechen and closeEvent that a request is running.
    m_arbeitet = true;
    QEventLoop schleife;
    // The thread runs arbeit once and emits finished from the worker thread. The quit is therefore
    // queued to this thread, so it still reaches the loop if the work ends before exec starts.
    QThread* faden = QThread::create(arbeit);
    connect(faden, &QThread::finished, &schleife, &QEventLoop::quit);
    faden->start();
    // The window paints and answers meanwhile; "Abbrechen", Escape and the close box set
    // m_abbruch, which the transfer reads at least once a second.
    schleife.exec();
    // wait ensures the thread has fully stopped before it is deleted. The references captured in
    // arbeit stay valid until then, because the caller's frame is still on the stack.
    faden->wait();
    delete faden;
    m_arbeitet = false;
}

void TUpdateWizard::start()
{
    // Guards against a second check started by a repeated click or a direct call.
    if (seite() != Willkommen || m_arbeitet)
        return;
    m_dateien->clear();
    m_versionen->clear();
    // Clears any cancel left over from an earlier request.
    m_abbruch = false;
    const QString eigene = GetExeVersion();
    const QString schluessel = m_installation->umgebung().schluesselDatei;
    m_start->setEnabled(false);
    m_schliessen->setVisible(false);
    m_abbrechen->setVisible(true);
    m_willkommen->setText(QStringLiteral("Prüfe auf neue Version ..."));
    WebUpdate::Pruefung p = WebUpdate::Pruefung::KeineVerbindung;
    // p, eigene and schluessel are captured by reference, which is valid because they live until
    // imHintergrund returns. The callback lets the check stop once m_abbruch is set.
    imHintergrund([&] { p = m_update->pruefe(eigene, schluessel, [this] { return m_abbruch.load(); }); });
    m_start->setEnabled(true);
    // A cancel closes the wizard without showing a result page.
    if (p == WebUpdate::Pruefung::Abgebrochen) {
        QDialog::reject();
        return;
    }
    const UpdateSteuerdatei& s = m_update->steuerdatei();
    // The news text is shown for every outcome below whenever the control file has one.
    m_neuTitel->setVisible(!s.neuigkeiten.isEmpty());
    m_neu->setVisible(!s.neuigkeiten.isEmpty());
    m_neu->setPlainText(s.neuigkeiten);
    m_dateienTitel->setVisible(p == WebUpdate::Pruefung::NeueVersion);
    m_dateien->setVisible(p == WebUpdate::Pruefung::NeueVersion);
    switch (p) {
    case WebUpdate::Pruefung::Abgebrochen:
    case WebUpdate::Pruefung::KeineVerbindung:
        zeige(Ende, QStringLiteral("Die Verbindung zum Server konnte NICHT hergestellt werden."));
        return;
    case WebUpdate::Pruefung::Stillstand:
        zeige(Ende, QStringLiteral("Die Verbindung zum Server konnte NICHT hergestellt werden.") + u'\n'
                        + kStillstandText.arg(m_stillstandSekunden));
        return;
    case WebUpdate::Pruefung::KeinUpdate:
        zeige(Ende, QStringLiteral("Es ist KEIN Update auf dem Server vorhanden"));
        return;
    case WebUpdate::Pruefung::NichtSigniert:
        zeige(Ende, QStringLiteral("Die Update-Angaben des Servers sind nicht vom Hersteller signiert - "
                                   "das Update wird NICHT durchgeführt."));
        return;
    case WebUpdate::Pruefung::Ungueltig:
        zeige(Ende, QStringLiteral("Die Update-Angaben des Servers sind ungültig - das Update wird NICHT durchgeführt.")
                        + u'\n' + m_update->fehler());
        return;
    case WebUpdate::Pruefung::KeineNeuereVersion:
        m_versionen->setText(QStringLiteral("Ihre Version: ") + eigene + QStringLiteral("\nNeue Version: ") + s.version);
        zeige(Ergebnis, QStringLiteral("Es ist KEINE neuere Version verfügbar"));
        return;
    case WebUpdate::Pruefung::NeueVersion:
        m_versionen->setText(QStringLiteral("Ihre Version: ") + eigene + QStringLiteral("\nNeue Version: ") + s.version
                             + QStringLiteral("\n\nEs ist ist ein Update-Paket verfügbar - Prüfung auf neue Dateien ..."));
        // Adds the single package line with its size. A non-empty list is what makes zeige offer
        // Weiter.
        m_dateien->addItem(s.paket + QStringLiteral("  (") + groesseText(s.groesse) + QStringLiteral(")"));
        zeige(Ergebnis, QStringLiteral("Eine neuere Version wurde gefunden"));
        return;
    }
}

void TUpdateWizard::zeigeFortschritt(qint64 datei, qint64 dateiGesamt, qint64 gesamt, qint64 gesamtSoll)
{
    auto setze = [](QProgressBar* b, qint64 wert, qint64 soll) {
        b->setRange(0, 1000);
        // Both bars use the range 0 to 1000, so 64-bit byte counts fit an int: 512 of 2048 bytes
        // gives 250. A total of 0 or less gives 0, and values above the total are capped at 1000.
        b->setValue(soll > 0 ? int(std::clamp<qint64>(wert * 1000 / soll, 0, 1000)) : 0);
    };
    setze(m_dateiBalken, datei, dateiGesamt);
    setze(m_gesamtBalken, gesamt, gesamtSoll);
}

void TUpdateWizard::akzeptiereLizenz(bool ja) { (ja ? m_lizenzJa : m_lizenzNein)->setChecked(true); }

void TUpdateWizard::weiter()
{
    // Weiter acts only on an offer page, and never while a request runs.
    if ((seite() != Ergebnis && seite() != Lizenz) || !m_angeboten || m_arbeitet)
        return;
    const QString lizenz = m_update->steuerdatei().lizenz;
    if (seite() == Ergebnis && !lizenz.isEmpty()) {
        // Nothing is fetched before the teacher has accepted the licence.
        m_lizenz->setPlainText(lizenz);
        // The licence starts out declined, so the user has to choose. The toggle caused here still
        // sees the Ergebnis page and changes nothing, and zeige then disables Weiter.
        m_lizenzNein->setChecked(true);
        zeige(Lizenz, QStringLiteral("Lizenzvereinbarung"));
        return;
    }
    // This is also reached when there is no licence page; then the page is Ergebnis and the check
    // passes.
    if (seite() == Lizenz && !m_lizenzJa->isChecked())
        return;
    // The names first, here: an unexpected one is reported and ends the program.
    if (!m_installation->pruefeNamen(m_update->steuerdatei()))
        return;
    m_abbruch = false;
    zeige(Download, QStringLiteral("Lade Dateien ..."));
    WebUpdate::Laden l = WebUpdate::Laden::Fehlgeschlagen;
    imHintergrund([&] {
        l = m_update->lade(*m_installation, [this](qint64 a, qint64 b, qint64 c, qint64 d) {
            // The bars are this thread's to set: the values travel to it.
            QMetaObject::invokeMethod(this, [this, a, b, c, d] { zeigeFortschritt(a, b, c, d); }, Qt::QueuedConnection);
            // Returning false asks the transfer to stop.
            return !m_abbruch.load();
        });
    });
    // A cancel asked for while the last bytes came still cancels: nothing is installed.
    if (m_abbruch && l == WebUpdate::Laden::Fertig) {
        const UpdateSteuerdatei& s = m_update->steuerdatei();
        // Removes the fetched package and its signature, so nothing is left to install.
        QFile::remove(m_installation->paketPfad(s));
        QFile::remove(m_installation->signaturPfad(s));
        UpdateLog(QStringLiteral("Download abgebrochen - Dateien gelöscht"));
        l = WebUpdate::Laden::Abgebrochen;
    }
    switch (l) {
    case WebUpdate::Laden::Abgebrochen:
        // A cancel closes the wizard without a result page, as in start.
        QDialog::reject();
        return;
    case WebUpdate::Laden::Fehlgeschlagen:
        zeige(Ende, QStringLiteral("Das Herunterladen der Updates ist fehlgeschlagen"));
        return;
    case WebUpdate::Laden::Stillstand:
        zeige(Ende, QStringLiteral("Das Herunterladen der Updates ist fehlgeschlagen") + u'\n'
                        + kStillstandText.arg(m_stillstandSekunden));
        return;
    case WebUpdate::Laden::KeineDateien:
        ShowMessageDlg(QStringLiteral("Auf dem Server wurden KEINE neue Update-Dateien gefunden - Update-Dialog wird geschlossen"),
                       mtInformation, mbOK, 0);
        QDialog::reject();
        return;
    case WebUpdate::Laden::Fertig:
        zeige(Ende, QStringLiteral("Das Herunterladen der Updates ist abgeschlossen"));
        // The end page is set before installing, because the install may end the program through
        // the wrapped beenden hook.
        m_installation->installiere(m_update->steuerdatei());
        return;
    }
}

void TUpdateWizard::abbrechen()
{
    // During a request only the flag is set. When the request ends, it either closes the wizard as
    // Abgebrochen or, in weiter, turns a finished download into a cancel.
    if (m_arbeitet) {
        m_abbruch = true;
        return;
    }
    QDialog::reject();
}

void TUpdateWizard::reject()
{
    // Escape and the close box: as "Abbrechen".
    abbrechen();
}

void TUpdateWizard::closeEvent(QCloseEvent* event)
{
    if (m_arbeitet) {
        m_abbruch = true;
        // The close is refused while the worker runs; the wizard closes once the request has
        // stopped.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

int TUpdateWizard::run()
{
    // Styled before either kind of run, so both paths see the same form.
    StyleForm(this, false);
    if (wizardRunner()) {
        wizardRunner()(*this);
        // The runner drives the wizard itself, and the result is whatever accept or reject last
        // set.
        return result();
    }
    return exec();
}

// ---- about box ---------------------------------------------------------------------------------

void TAbout::setUpdateAnpassung(Anpassung a) { anpassung() = std::move(a); }
void TAbout::setNotendateiSchliessen(std::function<bool()> schliessen) { notendateiSchliessen() = std::move(schliessen); }
void SetAboutRunner(std::function<void(TAbout&)> runner) { aboutRunner() = std::move(runner); }

TAbout::TAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TAbout"));
    setWindowTitle(QStringLiteral("Zensurwerker für Kaltor-BZL"));
    resize(470, 330);
    auto* lay = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    m_schliessen = new QPushButton(QStringLiteral("&Schließen"), this);
    m_schliessen->setToolTip(hint(QStringLiteral("Schließen"), QStringLiteral("Dialog schließen")));
    m_schliessen->setObjectName(QStringLiteral("agb_Schliessen"));
    m_update = new QPushButton(QStringLiteral("Update?"), this);
    m_update->setObjectName(QStringLiteral("agb_Update"));
    m_update->setToolTip(hint(QStringLiteral("Online - Update"), QStringLiteral("Prüfen ob eine neue Version verfügbar ist ...")));
    m_update->setAutoDefault(false);
    // Enter closes the box, so the update starts only on an explicit click.
    m_schliessen->setDefault(true);
    SvgImageList* images = CreateWindowImages(this, QStringLiteral("TAbout"));
    images->bind(m_schliessen, QStringLiteral("Abbrechen"));
    images->bind(m_update, QStringLiteral("Update"));
    bar->addWidget(m_schliessen);
    bar->addWidget(m_update);
    bar->addStretch(1);
    lay->addLayout(bar);

    auto* mitte = new QHBoxLayout;
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("WLQImageLogo"));
    m_logo->setFixedSize(72, 72);
    m_logo->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    mitte->addWidget(m_logo, 0, Qt::AlignTop);
    amInfos = new QPlainTextEdit(this);
    amInfos->setObjectName(QStringLiteral("amInfos"));
    amInfos->setReadOnly(true);
    amInfos->setFrameShape(QFrame::NoFrame);
    mitte->addWidget(amInfos, 1);
    lay->addLayout(mitte, 1);

    connect(m_schliessen, &QPushButton::clicked, this, &QDialog::accept);
    // The box closes after the wizard returns, whatever the wizard's result.
    connect(m_update, &QPushButton::clicked, this, [this] {
        BtUpdateClick();
        accept();
    });
    // The set-up runs once the box processes events (also when only the wizard is shown).
    QTimer::singleShot(0, this, &TAbout::WmAboutAfterCreate);
}

// Runs only once. The flag blocks a second run when BtUpdateClick has already called this before
// the queued timer fires, as in RunUpdate, where the box is never shown.
void TAbout::WmAboutAfterCreate()
{
    if (m_eingerichtet)
        return;
    m_eingerichtet = true;
    StyleForm(this, false);
    SvgImageList* logo = CreateWindowImages(this, QStringLiteral("TAbout"), QSize(64, 64));
    m_logo->setPixmap(logo->pixmap(QStringLiteral("Information")));
    amInfos->setPlainText(QStringList{QStringLiteral("WLQ-Zensurwerker für Kaltor-BZL"), QString(),
                                      QString::fromUtf8(kHerstellerName), QString::fromUtf8(kHerstellerAnschrift),
                                      QString(), QString::fromUtf8(kHerstellerWeb), QString(),
                                      QStringLiteral("Programmversion: ") + GetExeVersion(), QString()}
                              .join(QLatin1Char('\n')));
}

QString TAbout::infoText() const { return amInfos->toPlainText(); }

void TAbout::keyPressEvent(QKeyEvent* event)
{
    // Only a plain F1 opens help; with any modifier the key goes to QDialog as usual.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OpenHelp(QStringLiteral("Updates_durchfuehren"));
        return;
    }
    QDialog::keyPressEvent(event);
}

void TAbout::BtUpdateClick()
{
    // Ensures the styling and the text are in place even when the box has not yet processed
    // events, as when called from RunUpdate.
    WmAboutAfterCreate();
    UpdateEinstellungen e = LeseUpdateEinstellungen();
    UpdateUmgebung u;
    u.programmOrdner = WLQDat.WLQPath;
    u.updateOrdner = UpdateOrdnerFuer(WLQDat.WLQPath);
    u.updateSchluessel = UpdateSchluessel;
    u.schliesseNotendatei = notendateiSchliessen();
    // The registry object lives only on this stack, and u holds its address. The address stays
    // valid because the wizard ends before this function returns.
    IniRegistryStore registry;
    u.registry = &registry;
    // The test hook runs last, so it can override every value set above.
    if (anpassung())
        anpassung()(e, u);
    // A key file chosen by the hook takes precedence; otherwise the one from the settings is used.
    if (u.schluesselDatei.isEmpty())
        u.schluesselDatei = e.schluesselDatei;
    UpdateLog(QStringLiteral("Update-Assistent gestartet, Version ") + GetExeVersion());
    TUpdateWizard wizard(e, u, this);
    wizard.run();
}

void ShowAbout(QWidget* parent)
{
    TAbout box(parent);
    // With a runner set, the box is never shown modally; the runner drives it instead.
    if (aboutRunner()) {
        aboutRunner()(box);
        return;
    }
    box.exec();
}

void RunUpdate(QWidget* parent)
{
    // The box serves only as the wizard's parent and is never shown.
    TAbout box(parent);
    box.BtUpdateClick();
}

} // namespace wlq
