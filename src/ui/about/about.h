// ui/about: the about box and the update wizard.
#pragma once
// "Zensurwerker für Kaltor-BZL": the program's name, maker and version, and the self-update
// wizard ("Update für WLQ"). The wizard's transport is exchange/webupdate.h, the decisions
// about what arrives core/update.
#include "core/update/updateinstallation.h"
#include "exchange/webupdate.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

class QCloseEvent;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QPushButton;
class QStackedWidget;

namespace wlq {

class TUpdateWizard : public QDialog {
    Q_OBJECT
public:
    // Pages in the order the wizard shows them.
    enum Seite { Willkommen, Ergebnis, Lizenz, Download, Ende };

    TUpdateWizard(UpdateEinstellungen einstellungen, UpdateUmgebung umgebung, QWidget* parent = nullptr);
    ~TUpdateWizard() override;

    // "Start": fetches the control file and shows what it says.
    void start();
    // "Weiter" after a newer version was found: shows the licence when the control file
    // carries one (the download waits until it is accepted), then fetches the files and
    // installs them; a delivered package ends the program (the wizard closes).
    void weiter();
    // The licence page's choice ("Ich akzeptiere die Vereinbarung!" or not).
    void akzeptiereLizenz(bool ja);
    // "Abbrechen" (also during a download) and "Schließen". While a request runs - the
    // check or the download, both on a worker thread while the window keeps answering -
    // "Abbrechen", Escape and the close box only ask it to stop; the wizard closes once it
    // has, with nothing left behind and nothing started.
    void abbrechen();
    void reject() override;
    // Whether a request runs now (tests).
    bool arbeitet() const { return m_arbeitet; }

    Seite seite() const;
    QString meldung() const;  // the text of the page shown
    bool beendet() const { return m_beendet; } // the update ended the program

    // Replaces the modal run of the wizard (tests drive it through its operations).
    using Runner = std::function<void(TUpdateWizard&)>;
    static void setRunner(Runner runner);
    int run();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void zeige(Seite seite, const QString& text);
    void zeigeFortschritt(qint64 datei, qint64 dateiGesamt, qint64 gesamt, qint64 gesamtSoll);
    // Runs `arbeit` on a worker thread while this thread's events go on; returns when it is done.
    void imHintergrund(const std::function<void()>& arbeit);

    std::unique_ptr<WebUpdate> m_update;
    std::unique_ptr<UpdateInstallation> m_installation;
    QStackedWidget* m_seiten = nullptr;
    QLabel* m_willkommen = nullptr;
    QLabel* m_ergebnis = nullptr;
    QLabel* m_versionen = nullptr;
    QLabel* m_dateienTitel = nullptr;
    QListWidget* m_dateien = nullptr;
    QLabel* m_neuTitel = nullptr;
    QPlainTextEdit* m_neu = nullptr;
    QLabel* m_lizenzTitel = nullptr;
    QPlainTextEdit* m_lizenz = nullptr;
    QRadioButton* m_lizenzJa = nullptr;
    QRadioButton* m_lizenzNein = nullptr;
    QLabel* m_download = nullptr;
    QProgressBar* m_dateiBalken = nullptr;
    QProgressBar* m_gesamtBalken = nullptr;
    QLabel* m_ende = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_weiter = nullptr;
    QPushButton* m_schliessen = nullptr;
    QPushButton* m_abbrechen = nullptr;
    bool m_angeboten = false;
    bool m_arbeitet = false;
    std::atomic<bool> m_abbruch{false};
    bool m_beendet = false;
    int m_stillstandSekunden = 30;
};

class TAbout : public QDialog {
    Q_OBJECT
public:
    explicit TAbout(QWidget* parent = nullptr);

    // Runs the update wizard (the program folder's update folder, the update log).
    void BtUpdateClick();
    QString infoText() const;

    // Tests change what the update uses (server, CA file, key, folders, hooks).
    using Anpassung = std::function<void(UpdateEinstellungen&, UpdateUmgebung&)>;
    static void setUpdateAnpassung(Anpassung anpassung);
    // Installed by the main window: lets the grids go, closes the grade file without the
    // missing-grades question and protects it; false when it stays unprotected.
    static void setNotendateiSchliessen(std::function<bool()> schliessen);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void WmAboutAfterCreate();

    QLabel* m_logo = nullptr;
    QPlainTextEdit* amInfos = nullptr;
    QPushButton* m_schliessen = nullptr;
    QPushButton* m_update = nullptr;
    bool m_eingerichtet = false;
};

// The box, modal ("Informationen").
void ShowAbout(QWidget* parent);
// The wizard alone ("Update ?").
void RunUpdate(QWidget* parent);

// Replaces the modal run of the about box (tests).
void SetAboutRunner(std::function<void(TAbout&)> runner);

} // namespace wlq
