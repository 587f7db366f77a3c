/*
 * A pick list dialog. ShowAuswahl and ShowAuswahlListe each build a TFAusWahl and set it up
 * through prepare and SGAuswahlSetup from lines whose fields are split at kFeldTrenner. They then
 * preselect from a preset text, optionally place the dialog beside a cell, run it modally and
 * build the result from the current row or the ticked rows. Real row r of the grid holds source
 * line r, and column MSOS holds its running number r+1; currentIndex and tickedIndexes use that
 * number to map back to lines after sorting. In multiple choice, column 0 holds check boxes and
 * MSOS is 1. Size and place are saved in WLQDat.AuswahlFenster after each run.
 */
#include "ui/dialogs/auswahl.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "ui/dialogs/saveto.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

const QColor kTickColour(0xFF, 0xFF, 0x00); // highlight of ticked rows (yellow)

QToolButton* toolButton(QWidget* parent, SvgImageList* images, const QString& text, const QString& hint,
                        const QString& image) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(hint);
    images->bind(b, image);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setAutoRaise(true);
    // The buttons take no focus, so clicking one leaves the keys with the grid view, whose event
    // filter handles Enter and Space.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

QStringList AuswahlTitles(const QString& spaltenTitel) {
    // Example: "Code; Text" becomes "Code; Text;", which splits into "Code", " Text" and "". The
    // last piece is dropped and the rest are trimmed to "Code" and "Text". An empty input yields a
    // single empty title.
    QString t = spaltenTitel.isEmpty() ? QStringLiteral(";") : spaltenTitel;
    if (!t.endsWith(QLatin1Char(';')))
        t += QLatin1Char(';');
    QStringList titles = t.split(QLatin1Char(';'));
    titles.removeLast(); // after the final ";"
    for (QString& s : titles)
        s = s.trimmed();
    return titles;
}

TFAusWahl::TFAusWahl(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFAusWahl"));
    setWindowFlags(windowFlags() | Qt::Tool);
    setSizeGripEnabled(true);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);

    auto* bar = new QHBoxLayout;
    auto* images = CreateWindowImages(this, QStringLiteral("TFAusWahl"));
    // bilder.value(i) gives an empty name when fewer images exist, rather than reading past the
    // list.
    const QStringList bilder = images->names(); // in the order of the tool bar
    agbWaehlen = toolButton(this, images, QStringLiteral("Auswahl"), QStringLiteral("Dialog beenden - Auswahl  übernehmen"),
                            bilder.value(0));
    agbCancel = toolButton(this, images, QStringLiteral("Abbruch"),
                           QStringLiteral("Dialog beenden - Auswahl NICHT übernehmen"), bilder.value(1));
    agbExport = toolButton(this, images, QStringLiteral("Export"),
                           QStringLiteral("Exportieren der Daten in verschiedene Formate"), bilder.value(2));
    agbFilterPlus = toolButton(this, images, QStringLiteral("Filter"), QStringLiteral("Daten filtern"), bilder.value(3));
    agbFilterClear = toolButton(this, images, QStringLiteral("Filter aus"), QStringLiteral("Datenfilter löschen"),
                                bilder.value(4));
    agbSearch = toolButton(this, images, QStringLiteral("Suchen"), QStringLiteral("Suchdialog anzeigen / schließen"),
                           bilder.value(5));
    for (QToolButton* b : {agbWaehlen, agbCancel, agbExport, agbFilterPlus, agbFilterClear, agbSearch})
        bar->addWidget(b);
    bar->addStretch(1);
    lay->addLayout(bar);

    apAuswahl = new QWidget(this);
    auto* pl = new QHBoxLayout(apAuswahl);
    pl->setContentsMargins(4, 0, 4, 0);
    auto* label = new QLabel(QStringLiteral("Auswahl"), apAuswahl);
    aeAuswahl = new QLineEdit(apAuswahl);
    label->setBuddy(aeAuswahl);
    pl->addWidget(label);
    pl->addWidget(aeAuswahl, 1);
    lay->addWidget(apAuswahl);

    sgAuswahl = new Grid(this);
    lay->addWidget(sgAuswahl, 1);
    sgAuswahl->setSearchFooterVisible(false);
    sgAuswahl->setSortOnTitleClick(false);

    apmMehrfachAuswahl = new QMenu(this);
    // tickAll interprets these tags: 1 ticks every row, 2 unticks every row and 3 inverts the
    // ticks.
    const std::pair<int, const char*> items[] = {
        {1, "Alle markieren"}, {2, "Keinen markieren"}, {3, "Markierungen umkehren"}};
    for (const auto& [tag, text] : items) {
        QAction* a = apmMehrfachAuswahl->addAction(QString::fromUtf8(text));
        a->setData(tag);
        // The init-capture copies the structured binding, which a lambda cannot capture directly
        // before C++20.
        connect(a, &QAction::triggered, this, [this, tag = tag] { tickAll(tag); });
    }

    connect(agbWaehlen, &QToolButton::clicked, this, &TFAusWahl::choose);
    connect(agbCancel, &QToolButton::clicked, this, &TFAusWahl::cancel);
    connect(agbExport, &QToolButton::clicked, this, &TFAusWahl::exportList);
    connect(agbSearch, &QToolButton::clicked, this, &TFAusWahl::toggleSearch);
    connect(agbFilterPlus, &QToolButton::clicked, this, &TFAusWahl::filterOn);
    connect(agbFilterClear, &QToolButton::clicked, this, &TFAusWahl::filterClear);
    // Only typing by the user re-marks rows. Text set by cellClicked (settingEdit_) or arriving
    // during showEvent's focus change (activating_) is ignored.
    connect(aeAuswahl, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!activating_ && !settingEdit_)
            MarkiereAuswahl(t);
    });
    connect(sgAuswahl, &Grid::cellClicked, this, [this](int r, int c) { cellClicked(r, c, false); });
    connect(sgAuswahl, &Grid::cellDoubleClicked, this, [this](int, int) { choose(); });
    // In multiple choice a click on the check-box title opens the tick menu instead of sorting.
    // While filter drop-downs are on, a title click does not sort.
    connect(sgAuswahl, &Grid::titleClicked, this, [this](int col) {
        if (MehrfachAuswahl && col == 0) {
            apmMehrfachAuswahl->popup(QCursor::pos());
            return;
        }
        if (!sgAuswahl->filterDropDowns())
            sgAuswahl->sortByTitle(col); // the grid keeps the same record current
    });
    connect(sgAuswahl, &Grid::checkToggled, this, [this](int row, int col, bool on) {
        if (col != 0 || !MehrfachAuswahl)
            return;
        paintTicked(row);
        // The row's selection follows its check box.
        const QModelIndex i = sgAuswahl->viewIndex(row, 1);
        if (i.isValid())
            sgAuswahl->view()->selectionModel()->select(
                i, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
    });
    // The view receives the key handling and the viewport the right mouse button; see eventFilter.
    sgAuswahl->view()->installEventFilter(this);
    sgAuswahl->view()->viewport()->installEventFilter(this);
}

void TFAusWahl::SGAuswahlSetup(const QString& titles, const QStringList& rows, bool multi) {
    const QStringList t = AuswahlTitles(titles);
    columns_ = int(t.size());
    lines_ = rows;
    MehrfachAuswahl = multi;
    MSOS = multi ? 1 : 0;
    // There is always at least one grid row. With no lines the grid shows a single row numbered
    // "1" with empty fields, and currentIndex then returns 0.
    const int dataRows = std::max(1, int(rows.size()));
    Grid& g = *sgAuswahl;
    // Example: titles "Code;Text" in multiple choice give columns_ 2 and MSOS 1, so four columns:
    // 0 check box, 1 "#", 2 Code, 3 Text.
    g.clear(dataRows, columns_ + 1 + MSOS);
    g.setTitle(MSOS, QStringLiteral("#"));
    for (int k = 1; k <= columns_; ++k)
        g.setTitle(MSOS + k, t[k - 1]);
    for (int r = 0; r < dataRows; ++r) {
        g.setCell(r, MSOS, QString::number(r + 1));
        if (r < rows.size())
            for (int k = 1; k <= columns_; ++k)
                g.setCell(r, MSOS + k, GetField(k, kFeldTrenner, rows[r]));
    }
    g.setKeyColumn(MSOS);
    g.setEditable(false);
    agbWaehlen->setVisible(!NurAnzeige);

    // Columns counted without the check-box column: member 0 is the running number.
    for (int m = 0; m <= columns_ && m < 256; ++m) {
        const int col = m + MSOS;
        Qt::Alignment a = Qt::AlignLeft;
        if (RA.test(size_t(m)))
            a = Qt::AlignRight;
        if (CA.test(size_t(m)))
            a = Qt::AlignHCenter;
        g.setColumnAlignment(col, a);
        SortStyle s = SortStyle::Text;
        if (DT.test(size_t(m)))
            s = SortStyle::Date;
        if (NT.test(size_t(m)))
            s = SortStyle::Number;
        g.setSortStyle(col, s);
    }

    // In multiple choice the "Auswahl" edit is hidden, because marking is done with the check
    // boxes.
    if (multi) {
        g.setTitle(0, QString());
        g.setCheckBoxColumn(0);
        g.setColumnAlignment(0, Qt::AlignHCenter);
        for (int r = 0; r < dataRows; ++r)
            g.setChecked(r, 0, false);
        g.setRowSelection(true, true);
        // The check column is frozen only when there are other columns to scroll past it.
        if (g.columnCount() > 1)
            g.setFixedColumns(1);
        apAuswahl->hide();
        g.setToolTips(
            [this](int, int col) {
                return col == MSOS ? QStringLiteral("Verschieben") : QStringLiteral("Klicken: Markierung umkehren");
            },
            QStringLiteral("Klicken: Auf Spaltentitel sortieren"));
    } else {
        g.setRowSelection(true, false);
        g.setToolTips({}, QStringLiteral("Klicken: Auf Spaltentitel sortieren"));
    }

    // Initial order: by a data column ascending, descending, or the list reversed.
    if (PreSort > 0 && PreSort <= columns_)
        g.sortBy(PreSort + MSOS, Qt::AscendingOrder);
    else if (PreSort >= -98 && PreSort <= -1 && -PreSort <= columns_)
        g.sortBy(-PreSort + MSOS, Qt::DescendingOrder);
    else if (PreSort == -99)
        g.sortBy(MSOS, Qt::DescendingOrder);
    g.setCurrent(g.realRow(0), MSOS);

    g.autoSizeColumns(10);
    resize(ruleClientWidth(), height());
}

// Example: visible widths 40 and 120 add up to 160, which is raised to 200, plus 25 gives 225.
int TFAusWahl::ruleClientWidth() const {
    int sum = 0;
    for (int c = 0; c < sgAuswahl->columnCount(); ++c)
        if (!sgAuswahl->isColumnHidden(c))
            sum += sgAuswahl->columnWidth(c);
    return std::max(sum, 200) + 25;
}

// With a single choice, the first shown row whose AuswahlSpalte cell equals the trimmed text
// exactly becomes current; with no match, the current row stays. With multiple choice the text is
// read as a list of items, and each matching row is ticked. Existing ticks are never removed, and
// filtered-out rows are checked as well.
void TFAusWahl::MarkiereAuswahl(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    Grid& g = *sgAuswahl;
    if (!MehrfachAuswahl) {
        for (int s = 0; s < g.shownRowCount(); ++s)
            if (g.cell(g.realRow(s), AuswahlSpalte) == t) {
                g.setCurrent(g.realRow(s));
                return;
            }
        return;
    }
    QString sep;
    // The separator is kFeldTrenner when the text contains it. Otherwise it is the guessed list
    // separator, and "~" when nothing can be guessed.
    if (t.contains(kFeldTrenner)) {
        sep = kFeldTrenner;
    } else {
        sep = GuessListSeparator(t).trimmed();
        if (sep.isEmpty())
            sep = QStringLiteral("~");
    }
    // Wrapping both sides in the separator makes only whole items match. With ";" the text "2;5"
    // becomes ";2;5;", which contains ";5;" for a row "5" but not ";25;" for a row "25".
    const QString all = sep + t + sep;
    for (int r = 0; r < g.rowCount(); ++r) {
        const QString v = g.cell(r, AuswahlSpalte).trimmed();
        if (!v.isEmpty() && all.contains(sep + v + sep)) {
            g.setChecked(r, 0, true);
            paintTicked(r);
        }
    }
}

void TFAusWahl::paintTicked(int realRow) {
    if (sgAuswahl->isChecked(realRow, 0))
        sgAuswahl->setRowColors(realRow, kTickColour, QColor(Qt::black));
    else
        sgAuswahl->setRowColors(realRow, QColor(), QColor());
}

void TFAusWahl::toggleRow(int realRow) {
    // Does nothing in single choice or for a row without a check box.
    if (!MehrfachAuswahl || !sgAuswahl->hasCheckBox(realRow, 0))
        return;
    sgAuswahl->setChecked(realRow, 0, !sgAuswahl->isChecked(realRow, 0));
    paintTicked(realRow);
}

void TFAusWahl::tickAll(int tag) {
    Grid& g = *sgAuswahl;
    for (int s = 0; s < g.shownRowCount(); ++s) {
        const int r = g.realRow(s);
        if (!g.hasCheckBox(r, 0))
            continue;
        // Only shown rows are changed, so rows hidden by a filter keep their ticks.
        const bool on = tag == 1 ? true : tag == 2 ? false : !g.isChecked(r, 0);
        g.setChecked(r, 0, on);
        paintTicked(r);
    }
}

void TFAusWahl::cellClicked(int row, int col, bool rightButton) {
    Q_UNUSED(rightButton);
    if (row < 0)
        return;
    // With a single choice the first data column of the current row, not of the clicked cell, goes
    // into the edit. settingEdit_ keeps the textChanged handler from running MarkiereAuswahl on
    // it.
    if (!MehrfachAuswahl) {
        settingEdit_ = true;
        aeAuswahl->setText(sgAuswahl->cell(sgAuswahl->currentRealRow(), MSOS + 1).trimmed());
        settingEdit_ = false;
        return;
    }
    if (col == 0)
        return; // the check box itself toggles
    const QList<int> selected = sgAuswahl->selectedRealRows();
    // With several rows selected, a click toggles each selected row, not only the clicked one.
    if (selected.size() > 1) {
        for (int r : selected)
            toggleRow(r);
    } else {
        toggleRow(row);
    }
}

int TFAusWahl::currentIndex() const {
    const int r = sgAuswahl->currentRealRow();
    if (r < 0)
        return -1;
    // The running number is one-based, so "4" gives index 3. No current row or a number that does
    // not parse gives -1.
    bool ok = false;
    const int n = sgAuswahl->cell(r, MSOS).toInt(&ok);
    return ok ? n - 1 : -1;
}

QList<int> TFAusWahl::tickedIndexes() const {
    QList<int> out;
    const Grid& g = *sgAuswahl;
    // Only shown rows are read, in display order, so ticked rows hidden by a filter are left out
    // of the result.
    for (int s = 0; s < g.shownRowCount(); ++s) {
        const int r = g.realRow(s);
        if (g.isChecked(r, 0))
            out << g.cell(r, MSOS).toInt() - 1;
    }
    return out;
}

QString TFAusWahl::dataColumn(int index, int dataCol) const {
    // The grid holds the fields as they were filled, row = index (real rows never move).
    return sgAuswahl->cell(index, MSOS + dataCol);
}

void TFAusWahl::finish(Closed how) {
    // closedBy reports closed_; only OK accepts the dialog, every other way rejects it.
    closed_ = how;
    if (how == Closed::OK)
        accept();
    else
        reject();
}

void TFAusWahl::choose() { finish(Closed::OK); }
void TFAusWahl::cancel() { finish(Closed::Abort); }

void TFAusWahl::exportList() {
    InstallExportFormatDialog();
    ExportGrid(*sgAuswahl, QLatin1Char(' '), QString());
}

void TFAusWahl::toggleSearch() {
    const bool show = !sgAuswahl->searchFooterVisible();
    sgAuswahl->setSearchFooterVisible(show);
    if (show) {
        sgAuswahl->searchEdit()->setFocus();
        sgAuswahl->searchEdit()->selectAll();
    }
}

void TFAusWahl::filterOn() { sgAuswahl->setFilterDropDowns(true); }

void TFAusWahl::filterClear() {
    sgAuswahl->setFilterDropDowns(false);
    sgAuswahl->clearFilters();
}

void TFAusWahl::keyPressEvent(QKeyEvent* ev) {
    if (ev->modifiers() == Qt::NoModifier && ev->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (ev->modifiers() == Qt::ControlModifier && ev->key() == Qt::Key_F) {
        sgAuswahl->setSearchFooterVisible(true);
        return;
    }
    // Enter is swallowed at dialog level so QDialog's default-button handling cannot close the
    // list. The grid view's filter chooses on Enter instead.
    if (ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter)
        return; // Enter chooses only from the grid
    QDialog::keyPressEvent(ev);
}

void TFAusWahl::closeEvent(QCloseEvent* ev) {
    // A close that choose or cancel did not start counts as CloseBox, which the Show routines
    // treat as no choice.
    if (closed_ == Closed::None)
        closed_ = Closed::CloseBox;
    QDialog::closeEvent(ev);
}

void TFAusWahl::showEvent(QShowEvent* ev) {
    QDialog::showEvent(ev);
    // activating_ guards against re-entry and stops the edit's textChanged handler during the
    // focus change.
    if (activating_)
        return;
    activating_ = true;
    sgAuswahl->view()->setFocus();
    activating_ = false;
}

bool TFAusWahl::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == sgAuswahl->view() && ev->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(ev);
        if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
            // Enter, keypad Enter and F11 choose the current row; in multiple choice Space toggles
            // it. These keys are consumed so the view does not handle them.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_F11) {
                choose();
                return true;
            }
            if (k->key() == Qt::Key_Space && MehrfachAuswahl) {
                toggleRow(sgAuswahl->currentRealRow());
                return true;
            }
        }
        if (k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_F) {
            sgAuswahl->setSearchFooterVisible(true);
            return true;
        }
    }
    // In multiple choice the right button toggles like a click and is always consumed, even
    // outside any cell.
    if (obj == sgAuswahl->view()->viewport() && ev->type() == QEvent::MouseButtonPress && MehrfachAuswahl) {
        auto* m = static_cast<QMouseEvent*>(ev);
        if (m->button() == Qt::RightButton) {
            const QModelIndex i = sgAuswahl->view()->indexAt(m->position().toPoint());
            if (i.isValid()) {
                const int shown = i.row();
                // The view's column is turned into a visual index and then into the grid's real
                // column, so moved columns still map correctly.
                const int col = sgAuswahl->realColumn(sgAuswahl->view()->horizontalHeader()->visualIndex(i.column()));
                cellClicked(sgAuswahl->realRow(shown), col, true);
            }
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

// --- the routines ---------------------------------------------------------------------------

namespace {

void prepare(TFAusWahl& dlg, const QString& caption, const QString& preset, const QString& titles, bool multi,
             tSetOfByte CA, tSetOfByte RA, tSetOfByte NT, tSetOfByte DT, int CBMode, bool nurAnzeige) {
    dlg.setWindowTitle(caption);
    const tFormular& f = WLQDat.AuswahlFenster;
    // Without a stored size: centred on the owner, the width set by the columns later.
    PlaceFormular(&dlg, f, ErsteGroesse::Inhalt, QSize(std::max(f.W, 300), 400));
    StyleForm(&dlg, false);
    // Signals are blocked so that the preset text does not run MarkiereAuswahl before the grid is
    // filled; the caller marks explicitly after setup.
    dlg.aeAuswahl->blockSignals(true);
    dlg.aeAuswahl->setText(preset.trimmed());
    dlg.aeAuswahl->blockSignals(false);
    dlg.SpaltenTitel = titles;
    dlg.MehrfachAuswahl = multi;
    // MSOS is set here already because the caller computes AuswahlSpalte from it before
    // SGAuswahlSetup runs.
    dlg.MSOS = multi ? 1 : 0;
    dlg.CA = CA;
    dlg.RA = RA;
    // Bit 0 of RA and NT is always set, so "#" is right-aligned and sorts as a number.
    dlg.RA.set(0);
    dlg.NT = NT;
    dlg.NT.set(0);
    dlg.DT = DT;
    dlg.NurAnzeige = nurAnzeige;
    dlg.CBMode = CBMode;
}

// Where the next pick list opens instead of its stored place (global coordinates of the
// cell it picks for); empty: the stored place.
QRect& neben() {
    static QRect r;
    return r;
}

// Placed beside the cell of the next list (see SetAuswahlNeben). True when it was.
bool platziereNeben(TFAusWahl& dlg) {
    // The stored cell is read and cleared at once, so it affects only the next list, even when
    // that list ends up not placed beside it.
    const QRect zelle = neben();
    neben() = QRect();
    if (zelle.isNull())
        return false;
    const QScreen* screen = QGuiApplication::screenAt(zelle.center());
    // When no screen contains the cell's centre, a 4096 by 4096 area from the origin bounds the
    // placement.
    const QRect frei = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(4096, 4096));
    // The size used is the frame size, but never smaller than the client size.
    dlg.move(NebenZelle(zelle, dlg.frameGeometry().size().expandedTo(dlg.size()), frei));
    return true;
}

void storeGeometry(const TFAusWahl& dlg, bool nebenZelle) {
    tFormular& f = WLQDat.AuswahlFenster;
    if (!nebenZelle) { // a list placed beside a cell leaves the stored place alone
        f.L = dlg.x();
        f.T = dlg.y();
    }
    // The size is stored in both cases, including after a cancel.
    f.W = dlg.width();
    f.H = dlg.height();
}

} // namespace

void SetAuswahlNeben(const QRect& zelle) { neben() = zelle; }

QPoint NebenZelle(const QRect& zelle, const QSize& fenster, const QRect& frei) {
    // The window is placed 6 pixels right of the cell and flips to the left when it does not fit
    // on the right but does fit on the left. Example: area 0..1919, cell 1700..1800 and width 300
    // give x 1806, which overflows, so x becomes 1700-6-300 = 1394.
    int x = zelle.right() + 6;
    if (x + fenster.width() > frei.right() && zelle.left() - 6 - fenster.width() >= frei.left())
        x = zelle.left() - 6 - fenster.width();
    // std::max keeps the upper bound at least the lower one when the window is wider than the
    // area, as std::clamp requires; the window then sticks to the left edge.
    x = std::clamp(x, frei.left(), std::max(frei.left(), frei.right() - fenster.width()));
    // The top follows the cell's top and is pulled up only as far as needed for the bottom to stay
    // inside the area.
    const int y = std::clamp(zelle.top(), frei.top(), std::max(frei.top(), frei.bottom() - fenster.height()));
    return {x, y};
}

void ShowAuswahl(const QStringList& rows, const QString& caption, const QString& preset,
                 const QString& spaltenTitel, bool mehrfachAuswahl, int resultMode, tSetOfByte CA,
                 tSetOfByte RA, tSetOfByte NT, tSetOfByte DT, int CBMode, int PreSort, bool nurAnzeige,
                 QString& result) {
    // The result starts empty, so a cancel, a close or a display-only list returns "".
    result.clear();
    TFAusWahl dlg(QApplication::activeWindow());
    prepare(dlg, caption, preset, spaltenTitel, mehrfachAuswahl, CA, RA, NT, DT, CBMode, nurAnzeige);
    dlg.PreSort = PreSort;
    // Preselection and the single-choice lookup compare against the first data column.
    dlg.AuswahlSpalte = dlg.MSOS + 1;
    dlg.SGAuswahlSetup(spaltenTitel, rows, mehrfachAuswahl);
    dlg.MarkiereAuswahl(dlg.aeAuswahl->text());
    // Pending events are processed before platziereNeben reads the dialog's size.
    QApplication::processEvents();
    const bool nebenZelle = platziereNeben(dlg);
    dlg.exec();
    if (dlg.closedBy() == TFAusWahl::Closed::OK && !nurAnzeige) {
        const int n = dlg.dataColumnCount();
        if (!mehrfachAuswahl) {
            const int index = dlg.currentIndex();
            // Single choice by resultMode: -3 gives the whole source line, -2 the zero-based index
            // as text, -1 the first data column, and anything else all data fields each followed
            // by kFeldTrenner.
            if (resultMode == -3) {
                // The bounds check covers an index of -1 and the empty list, whose single blank
                // grid row gives index 0 with no line behind it.
                result = index >= 0 && index < rows.size() ? rows[index] : QString();
            } else if (resultMode == -2) {
                result = QString::number(index);
            } else if (resultMode == -1) {
                result = dlg.dataColumn(index, 1);
            } else {
                for (int k = 1; k <= n; ++k)
                    result += dlg.dataColumn(index, k) + kFeldTrenner;
            }
        } else {
            // Multiple choice: each ticked row adds its index (mode 0), first data column (1) or
            // trimmed first data column (2), followed by ';'. For example, ticked indexes 0 and 3
            // in mode 0 give "0;3;". Other modes add nothing.
            for (int index : dlg.tickedIndexes()) {
                if (resultMode == 0)
                    result += QString::number(index) + QLatin1Char(';');
                else if (resultMode == 1)
                    result += dlg.dataColumn(index, 1) + QLatin1Char(';');
                else if (resultMode == 2)
                    result += dlg.dataColumn(index, 1).trimmed() + QLatin1Char(';');
            }
        }
    }
    storeGeometry(dlg, nebenZelle);
}

bool ShowAuswahlListe(const QStringList& rows, const QString& caption, QString& choice,
                      const QString& spaltenTitel, bool mehrfachAuswahl, int resultMode, tSetOfByte CA,
                      tSetOfByte RA, tSetOfByte NT, tSetOfByte DT, int CBMode, int preSort, bool nurAnzeige,
                      int selectionColumn, QStringList& resultList, const QString& separator) {
    Q_UNUSED(preSort); // the rows are shown in list order
    // No dialog is shown for an empty list or empty titles, and choice and resultList stay as they
    // were.
    if (rows.isEmpty() || spaltenTitel.isEmpty())
        return false;
    TFAusWahl dlg(QApplication::activeWindow());
    prepare(dlg, caption, choice, spaltenTitel, mehrfachAuswahl, CA, RA, NT, DT, CBMode, nurAnzeige);
    // selectionColumn counts data columns from 1 and picks both the column used for preselection
    // and the single-choice result.
    dlg.AuswahlSpalte = dlg.MSOS + selectionColumn;
    dlg.SGAuswahlSetup(spaltenTitel, rows, mehrfachAuswahl);
    dlg.MarkiereAuswahl(dlg.aeAuswahl->text());
    QApplication::processEvents();
    const bool nebenZelle = platziereNeben(dlg);
    dlg.exec();
    bool chosen = false;
    if (dlg.closedBy() == TFAusWahl::Closed::OK && !nurAnzeige) {
        chosen = true;
        // choice and resultList are cleared only after OK. An Abort clears only choice, and a
        // close by the window's box leaves both untouched.
        choice.clear();
        resultList.clear();
        const int n = dlg.dataColumnCount();
        auto add = [&](const QString& item) {
            choice += item + separator;
            resultList << item;
        };
        if (!mehrfachAuswahl) {
            const int index = dlg.currentIndex();
            // In mode 0 the single choice is just the selection column, with no separator. Other
            // modes add every data field, each followed by `separator`.
            if (resultMode == 0) {
                choice = dlg.dataColumn(index, selectionColumn);
                resultList << choice;
            } else {
                for (int k = 1; k <= n; ++k)
                    add(dlg.dataColumn(index, k));
            }
        } else {
            // Per ticked row: 0 the index, 1 the selection column, 2 that column trimmed, 3 all
            // data fields joined by kFeldTrenner. Other modes skip the row, and empty items are
            // dropped. For example, mode 1 with separator ";" and ticked values A and B gives
            // choice "A;B;" and list [A, B].
            for (int index : dlg.tickedIndexes()) {
                QString item;
                if (resultMode == 0) {
                    item = QString::number(index);
                } else if (resultMode == 1) {
                    item = dlg.dataColumn(index, selectionColumn);
                } else if (resultMode == 2) {
                    item = dlg.dataColumn(index, selectionColumn).trimmed();
                } else if (resultMode == 3) {
                    for (int k = 1; k <= n; ++k)
                        item = AppendWithSeparator(item, dlg.dataColumn(index, k), kFeldTrenner, false, false);
                } else {
                    continue;
                }
                if (!item.isEmpty())
                    add(item);
            }
        }
    } else if (dlg.closedBy() == TFAusWahl::Closed::Abort) {
        choice.clear();
    }
    storeGeometry(dlg, nebenZelle);
    // The return value is true for any OK, even when nothing was ticked and both results are
    // empty.
    return chosen;
}

} // namespace wlq
