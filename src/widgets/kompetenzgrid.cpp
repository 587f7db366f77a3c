/*
 * Turns separator-delimited list lines into the seven-column competence rows and loads them into a
 * Grid. FillKompetenzGrid builds the rows with KompetenzGridZeilen, which also cuts each line's
 * level part in the caller's list. It then sets the titles and the fixed columns and sizes
 * everything through FitKompetenzGrid.
 */
#include "widgets/kompetenzgrid.h"

#include "shared/textutils.h"
#include "widgets/grid/grid.h"

#include <QHeaderView>
#include <QTableView>

namespace wlq {

QStringList KompetenzGridTitel()
{
    return {QStringLiteral("#"), QStringLiteral("Gruppe"), QStringLiteral("Kompetenz"), QStringLiteral("sicher"),
            QStringLiteral("recht gut"), QStringLiteral("unsicher"), QStringLiteral("noch nicht")};
}

QList<QStringList> KompetenzGridZeilen(QStringList& list, QChar sep)
{
    const QString s(sep);
    const QString levelMark = s + QStringLiteral("KN:");
    QList<QStringList> rows;
    QString previousGroup;
    for (int i = 0; i < list.size(); ++i) {
        // Seven empty texts, so level columns without a level stay blank.
        QStringList row(7);
        // A reference, so the truncation below writes back into the caller's list.
        QString& line = list[i];
        row[0] = QString::number(i + 1);
        const QString group = GetField(2, s, line);
        row[1] = group;
        row[2] = GetField(3, s, line);
        const int at = line.indexOf(levelMark);
        if (at >= 0) {
            const QString level = line.mid(at + levelMark.size());
            const int colon = level.indexOf(u':');
            if (colon >= 0) {
                bool ok = false;
                const int number = level.left(colon).trimmed().toInt(&ok);
                // Level n goes to column n+2. Example: with sep '|', "...|KN:2:gut" puts "gut" in
                // column 4, "recht gut".
                if (ok && number >= 1 && number <= 4)
                    row[number + 2] = level.mid(colon + 1);
            }
            // The line is cut even when the level number is invalid.
            line.truncate(at);
        }
        // Compares with the previous line's group, not the last shown one, so a blanked row does
        // not break the run.
        if (i > 0 && group == previousGroup)
            row[1].clear();
        previousGroup = group;
        rows.append(row);
    }
    return rows;
}

void FillKompetenzGrid(Grid& grid, QStringList& list, QChar sep, int textColWidth)
{
    const QList<QStringList> rows = KompetenzGridZeilen(list, sep);
    grid.clear(int(rows.size()), 7);
    grid.setTitles(KompetenzGridTitel());
    for (int r = 0; r < rows.size(); ++r)
        grid.setRowTexts(r, rows[r]);
    grid.setFixedColumns(2);
    FitKompetenzGrid(grid, textColWidth);
}

void FitKompetenzGrid(Grid& grid, int textColWidth)
{
    // A margin of 4 beside the texts, on top of the margins Qt's cells draw their text in.
    grid.autoSizeColumns(4 + grid.textMargins());
    // Applied after the autosize, so it overrides the fitted width of the competence column only.
    if (textColWidth > 0)
        grid.setColumnWidth(2, textColWidth);
    grid.view()->resizeRowsToContents();
}

} // namespace wlq
