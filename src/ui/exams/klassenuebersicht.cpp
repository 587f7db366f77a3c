/*
 * Builds and runs the read-only class-overview dialog and the main-window action that opens it.
 * The constructor lays out a button bar, two radio groups, the grid and a status bar with a zoom
 * slider. Vorbereiten restores the radio states, zoom and bounds, then GridAufbauen reads the file
 * through the data module and fills the grid. Every radio click rebuilds the grid, and every zoom
 * change reapplies fonts, colours and sizes through zoomAnwenden. ShowKlassenUebersicht runs one
 * modal round, or the installed runner, and copies the settings back. The action closes the
 * teacher's grade file around that round and reopens it afterwards.
 */
#include "ui/exams/klassenuebersicht.h"

#include "core/data/datamodule.h"
#include "core/data/notendatei.h"
#include "core/exams/klassenuebersicht.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/state/wlqdat.h"
#include "ui/dialogs/auswahl.h"
#include "ui/main/mainwindow.h"
#include "ui/remarks/fensterteile.h"
#include "shared/wincolor.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {
Q_LOGGING_CATEGORY(lcKUe, "wlq.klassenuebersicht")

KlassenUebersichtRunner& runnerSlot()
{
    // A function-local static, so every call shares one runner; while it is empty,
    // ShowKlassenUebersicht falls back to exec().
    static KlassenUebersichtRunner r;
    return r;
}

// Creates both radio buttons inside a new group box and hands them back through the reference
// parameters. The box-owned QButtonGroup makes them exclusive with ids 0 and 1. Neither button is
// checked here; Vorbereiten checks one of each group.
QGroupBox* radioGruppe(QWidget* parent, const QString& hint, QRadioButton*& a, const QString& textA, QRadioButton*& b,
                       const QString& textB)
{
    auto* box = new QGroupBox(parent);
    box->setToolTip(hint);
    auto* l = new QHBoxLayout(box);
    l->setContentsMargins(6, 2, 6, 2);
    a = new QRadioButton(textA, box);
    b = new QRadioButton(textB, box);
    auto* g = new QButtonGroup(box);
    g->addButton(a, 0);
    g->addButton(b, 1);
    l->addWidget(a);
    l->addWidget(b);
    return box;
}
} // namespace

KlassenUebersichtRunner SetKlassenUebersichtRunner(KlassenUebersichtRunner runner)
{
    // Hands the shared slot and the new runner to TauscheRunner and returns whatever runner it
    // gives back.
    return TauscheRunner(runnerSlot(), std::move(runner));
}

TFKlassenUebersicht::TFKlassenUebersicht(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FKlassenUebersicht"));
    setWindowTitle(QStringLiteral("Klassenübersicht"));
    // The same 800 by 579 that Vorbereiten passes to PlaceFormular when no size is stored.
    resize(800, 579);

    auto* leiste = new QWidget(this);
    auto* ll = new QHBoxLayout(leiste);
    ll->setContentsMargins(4, 2, 4, 2);
    agb_Export = TextKnopf(leiste, QStringLiteral("Export"),
                           QStringLiteral("Export der Leistungsdaten in verschiedene Dateiformate"), "agb_Export");
    agb_Print = TextKnopf(leiste, QStringLiteral("Drucken"), QStringLiteral("Druckausgabe"), "agb_Print");
    agb_Close = TextKnopf(leiste, QStringLiteral("Schließen"), QStringLiteral("Dialog schließen (Taste: Esc)"), "agb_Close");
    ll->addWidget(agb_Export);
    ll->addWidget(agb_Print);
    ll->addSpacing(12);
    ll->addWidget(agb_Close);
    ll->addSpacing(12);
    // The first group feeds AnzahlSpalten and the second feeds NotenPunkte; both stay unchecked
    // until Vorbereiten sets them.
    ll->addWidget(radioGruppe(leiste, QStringLiteral("Anzahl der Spalten pro Fach"), rbEinspaltig,
                              QStringLiteral("einspaltig"), rbZweispaltig, QStringLiteral("zweispaltig")));
    ll->addWidget(radioGruppe(leiste, QStringLiteral("Darstellung Noten oder Punkte"), rbNoten, QStringLiteral("Noten"),
                              rbPunkte, QStringLiteral("Punkte")));
    ll->addStretch(1);

    asgKlassenUebersicht = new Grid(this);
    asgKlassenUebersicht->setObjectName(QStringLiteral("asgKlassenUebersicht"));
    asgKlassenUebersicht->setToolTip(QStringLiteral("Klassenübersicht Leistungsdaten"));
    asgKlassenUebersicht->setEditable(false);
    // QTableView::entered is only emitted with mouse tracking on, and the title hint below relies
    // on it.
    asgKlassenUebersicht->view()->setMouseTracking(true);
    // Printed pages: title on top, the date at the bottom left, the time at the bottom right;
    // a subject per column pair makes the table wide: landscape, drawn smaller when needed.
    GridPrintLayout druck;
    druck.dateTimeBottom = true;
    druck.landscape = true;
    asgKlassenUebersicht->setPrintLayout(druck);
    asgKlassenUebersicht->view()->setWordWrap(true);

    // The two status text panels and the zoom slider come back through the arguments, so they must
    // exist before the connects below use them.
    StatusBar = GridStatusleiste(this, sbPanel0, sbPanel1, atb_Zoom);

    GridFensterLayout(this, leiste, asgKlassenUebersicht, StatusBar);

    SvgImageList* bilder = CreateWindowImages(this, QStringLiteral("TFKlassenUebersicht"));
    bilder->bind(agb_Export, QStringLiteral("Export"));
    bilder->bind(agb_Print, QStringLiteral("Drucken"));
    bilder->bind(agb_Close, QStringLiteral("Beenden"));

    connect(agb_Export, &QToolButton::clicked, this, &TFKlassenUebersicht::Exportieren);
    connect(agb_Print, &QToolButton::clicked, this, &TFKlassenUebersicht::Drucken);
    connect(agb_Close, &QToolButton::clicked, this, &QDialog::reject);
    connect(atb_Zoom, &QSlider::valueChanged, this, &TFKlassenUebersicht::zoomAnwenden);
    // Each radio click rebuilds the grid completely, reading the file again, rather than only
    // restyling it.
    for (QRadioButton* rb : {rbEinspaltig, rbZweispaltig, rbNoten, rbPunkte})
        connect(rb, &QRadioButton::clicked, this, &TFKlassenUebersicht::GridAufbauen);
    // Hovering any cell sets the title to the prefix from Vorbereiten plus a fixed hint; before
    // Vorbereiten the prefix is empty.
    connect(asgKlassenUebersicht->view(), &QTableView::entered, this, [this](const QModelIndex&) {
        setWindowTitle(FensterTitel + QStringLiteral("Klassenübersicht Leistungsdaten"));
    });
    // Installed on the whole application, so key events of every object pass through eventFilter
    // while the dialog exists; the destructor removes it again.
    qApp->installEventFilter(this);
}

TFKlassenUebersicht::~TFKlassenUebersicht() { qApp->removeEventFilter(this); }

// Turns the checked radio into the index stored in the data, 1 for two columns and otherwise 0, so
// with neither checked it yields 0.
int TFKlassenUebersicht::AnzahlSpalten() const { return rbZweispaltig->isChecked() ? 1 : 0; }
int TFKlassenUebersicht::NotenPunkte() const { return rbPunkte->isChecked() ? 1 : 0; }

void TFKlassenUebersicht::Vorbereiten(const QString& fileName, const TKlassenUebersichtsdaten& kued,
                                      const tFormular& fenster)
{
    StyleForm(this, false);
    FensterTitel = QStringLiteral("Klassenübersicht - ");
    // The prefix leads a hint; alone the title carries no dash.
    setWindowTitle(QStringLiteral("Klassenübersicht"));
    // The first size makes room for the status texts.
    sbPanel0->setText(GetLernabschnittText());
    sbPanel1->setText(GetNotendateiInfo());
    // Without a stored size: the designed one, centred on the owner, within the screen.
    PlaceFormular(this, fenster, ErsteGroesse::Inhalt, QSize(800, 579));
    {
        const QSignalBlocker b(atb_Zoom);
        // The signal blocker keeps valueChanged from restyling the still empty grid. The stored
        // zoom is clamped to -5..5, so a stored 8 becomes 5.
        atb_Zoom->setValue(std::clamp(fenster.ZoomFaktor, -5, 5));
    }
    // A stored index above 1 selects the last item of its group.
    (kued.NotenPunkte >= 1 ? rbPunkte : rbNoten)->setChecked(true);
    (kued.AnzahlSpalten >= 1 ? rbZweispaltig : rbEinspaltig)->setChecked(true);
    // Both must be set before GridAufbauen, which reads from KFN into KUeD.
    KFN = fileName;
    KUeD = kued;
    GridAufbauen();
}

void TFKlassenUebersicht::GridAufbauen()
{
    Grid* g = asgKlassenUebersicht;
    NotenSpalten.clear();
    // Starts from an empty four-column grid with placeholder titles, so a failed read still shows
    // a header.
    g->clear(0, 4);
    g->setTitles({QStringLiteral("#"), QStringLiteral("Klasse"), QStringLiteral("Name"), QString()});
    g->setFixedColumns(3);
    bool gelesen = false;
    // The data module decrypts the file, reads it, closes it and protects it again; an
    // exception of the opening still leaves nothing open.
    try {
        // A missing data module counts as a failed read, the same as an exception.
        gelesen = dmWLQ && dmWLQ->GetRZTKlassenUebersicht(KFN, KUeD);
    } catch (const std::exception& e) {
        qCWarning(lcKUe) << KFN << e.what();
        gelesen = false;
    }
    // Runs after both success and failure, so the file is not left open by this method.
    if (dmWLQ && dmWLQ->IsOpen())
        dmWLQ->CloseDBRZT(false);
    if (!gelesen) {
        ShowMessageDlg(QStringLiteral("Fehler beim Einlesen der Klassenübersichtsdaten!"), mtError, mbOK);
        // Even on failure the current zoom is applied to the empty grid before returning.
        zoomAnwenden(atb_Zoom->value());
        return;
    }
    // Titles, rows, grade-column set and key column come from the core builder, given the two
    // radio indexes; for example, two columns with points passes (1, 1).
    const KUeTabelle t = BaueKUeTabelle(KUeD, AnzahlSpalten(), NotenPunkte());
    NotenSpalten = t.notenSpalten;
    g->clear(int(t.zeilen.size()), int(t.titel.size()));
    g->setTitles(t.titel);
    for (int r = 0; r < t.zeilen.size(); ++r)
        g->setRowTexts(r, t.zeilen[r]);
    g->setFixedColumns(3);
    g->setKeyColumn(t.guidSpalte);
    for (int c = 0; c < g->columnCount(); ++c) {
        g->setSortStyle(c, SortStyle::Text);
        // Grade columns centre vertically, while the others align to the top because word wrap can
        // make rows tall.
        g->setColumnAlignment(c, NotenSpalten.contains(c) ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignTop);
    }
    // The key column is hidden only when there are rows.
    if (!t.zeilen.isEmpty())
        g->setColumnHidden(t.guidSpalte, true);
    // Sorted by class (column 1), then name (column 2), both ascending.
    g->sortBy({SortKey{1, Qt::AscendingOrder}, SortKey{2, Qt::AscendingOrder}});
    // Numbering in column 0 comes after the sort, so the numbers follow the shown order.
    NumberGridRows(*g, 0);
    zoomAnwenden(atb_Zoom->value());
}

// Row colours; grade cells large and bold, coloured by the grade or points.
void TFKlassenUebersicht::faerben()
{
    Grid* g = asgKlassenUebersicht;
    QFont gross = g->view()->font();
    // Grade cells use the view font 3 points larger; a 9-point font gives 12-point bold.
    gross.setPointSize(gross.pointSize() + 3);
    gross.setBold(true);
    const bool punkte = NotenPunkte() == 1;
    // The stripe colour uses the shown index s + 1, but cells are addressed through realRow, so
    // stripes alternate on screen whatever the sort order.
    for (int s = 0; s < g->shownRowCount(); ++s) {
        const int r = g->realRow(s);
        const QColor hg = colorFromWin(GetZeilenFarbe(s + 1, false, 0xFFFFFF));
        // Columns 0 to 2 (number, class, name) are left uncoloured.
        for (int c = 3; c < g->columnCount(); ++c) {
            if (NotenSpalten.contains(c)) {
                g->setCellColors(r, c, hg, KUeNotenFarbe(g->cell(r, c), punkte));
                g->setCellFont(r, c, gross);
            } else {
                g->setCellColors(r, c, hg, Qt::black);
            }
        }
    }
}

void TFKlassenUebersicht::zoomAnwenden(int zoom)
{
    // The order matters: the font size is applied first, then colours and bold fonts, and only
    // then are columns and rows sized to the resulting text.
    ApplyGridFontSize(asgKlassenUebersicht, zoom);
    faerben();
    asgKlassenUebersicht->autoSizeColumns(10);
    // The class column carries the sort arrow beside its title.
    asgKlassenUebersicht->setColumnWidth(1, asgKlassenUebersicht->columnWidth(1) + 14);
    asgKlassenUebersicht->fitRowHeights();
}

void TFKlassenUebersicht::Zoomen(int schritt) { ZoomSchritt(atb_Zoom, schritt); }

QString TFKlassenUebersicht::DruckTitel() const
{
    // The title combines the class abbreviation of the loaded data with the school year and
    // section from the program state.
    return KUeDruckTitel(KUeD.KD.Kuerzel, WLQDat.LAPara.SchulJahr, WLQDat.LAPara.Abschnitt);
}

void TFKlassenUebersicht::Drucken() { asgKlassenUebersicht->printPreview(DruckTitel(), this, &WLQDat.VorschauFenster); }

void TFKlassenUebersicht::Exportieren() { ExportGrid(*asgKlassenUebersicht, QChar(), QString()); }

bool TFKlassenUebersicht::eventFilter(QObject* obj, QEvent* ev)
{
    // GridFensterTaste sees each event first, and only events it leaves unhandled reach QDialog's
    // filter; its callback steps the zoom slider.
    return GridFensterTaste(this, obj, ev, QStringLiteral("Klassenuebersicht"), [this](int s) { Zoomen(s); })
           || QDialog::eventFilter(obj, ev);
}

void TFKlassenUebersicht::showEvent(QShowEvent* ev)
{
    QDialog::showEvent(ev);
    // Only non-spontaneous shows, from show() or exec(), reapply the zoom; shows caused by the
    // window system skip it.
    if (!ev->spontaneous())
        zoomAnwenden(atb_Zoom->value());
}

bool ShowKlassenUebersicht(const QString& fileName, TKlassenUebersichtsdaten& kued, tFormular& fenster)
{
    // The dialog lives on the stack for this one round only.
    TFKlassenUebersicht dlg(QApplication::activeWindow());
    dlg.Vorbereiten(fileName, kued, fenster);
    int ergebnis = QDialog::Rejected;
    // With a runner installed, ergebnis stays Rejected, so the function returns false.
    if (runnerSlot())
        runnerSlot()(dlg);
    else
        ergebnis = dlg.exec();
    // Read back after the round whatever its outcome: bounds, zoom, data and both radio indexes.
    GetFormBounds(fenster, &dlg);
    fenster.ZoomFaktor = dlg.atb_Zoom->value();
    // KUeD holds what the last GridAufbauen read, so kued receives the file's data together with
    // the current radio settings.
    kued = dlg.KUeD;
    kued.NotenPunkte = dlg.NotenPunkte();
    kued.AnzahlSpalten = dlg.AnzahlSpalten();
    return ergebnis == QDialog::Accepted;
}

QStringList KlassenUebersichtAuswahlZeilen(const QStringList& dateien, const QString& kuerzel)
{
    QStringList zeilen;
    // One line per file, in the given order: KUeKlasseAusDatei's result, FeldTrenner, then the
    // path.
    for (const QString& d : dateien)
        zeilen << KUeKlasseAusDatei(d, kuerzel) + FeldTrenner + d;
    return zeilen;
}

void Action_KlassenUebersichtZeigenExecute(TFWLQ& w)
{
    // Does nothing unless the grade file is open and at least one overview file is found.
    if (!WLQDat.IsOpenDBRZT)
        return;
    QStringList dateien;
    if (!FindKlassenUebersichten(dateien, WLQDat.Lehrer.Kuerzel))
        return;
    // A single file is used directly; the pick list appears only when there are several.
    QString datei = dateien.first();
    if (dateien.size() > 1) {
        QString wahl;
        QStringList liste;
        // Cancelling the list or picking nothing returns before the grade file is touched.
        if (!ShowAuswahlListe(KlassenUebersichtAuswahlZeilen(dateien, WLQDat.Lehrer.Kuerzel),
                              QStringLiteral("Klassenübersicht wählen"), wahl, QStringLiteral("Klasse;Datei"), false, 0, {},
                              {}, {}, {}, 0, 0, false, 2, liste, QString())
            || wahl.isEmpty())
            return;
        datei = wahl;
    }
    // The grids let go of the grade file before the data module closes (and protects) it.
    if (w.notendatei.close)
        w.notendatei.close(false);
    else if (dmWLQ)
        dmWLQ->CloseDBRZT(false);
    // Marked closed before the overview opens, so the shared state matches the closed file.
    WLQDat.IsOpenDBRZT = false;
    // Whatever happens in the window, the teacher's own file is opened again.
    struct Wiederoeffnen {
        TFWLQ& w;
        ~Wiederoeffnen()
        {
            if (dmWLQ && dmWLQ->IsOpen())
                dmWLQ->CloseDBRZT(false);
            try {
                WLQDat.IsOpenDBRZT = !WLQDat.NotenDateiFN.isEmpty()
                                     && (w.notendatei.openDb ? w.notendatei.openDb(WLQDat.NotenDateiFN)
                                                             : dmWLQ && dmWLQ->OpenDBRZT(WLQDat.NotenDateiFN));
            } catch (const std::exception& e) {
                qCWarning(lcKUe) << WLQDat.NotenDateiFN << e.what();
                WLQDat.IsOpenDBRZT = false;
            }
            // The status bar then shows whether reopening worked.
            w.UpdateStatusBar();
        }
    } wieder{w};
    // The result is ignored; the data and window bounds are written back into WLQDat through the
    // references.
    ShowKlassenUebersicht(datei, WLQDat.KUeD, WLQDat.KlassenUebersichtFenster);
}

} // namespace wlq
