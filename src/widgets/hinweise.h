#pragma once
// Hints of controls. The short hint is the tool tip; a control may carry an extended hint
// instead (a title in bold over lines of text, as a ribbon's screen tip). The long hint is
// the status tip: Qt sends it to the window while the mouse is over the control and an
// empty one when it leaves, and windows show it in their caption (FensterTitelMitHinweis).
#include <QString>
#include <QStringList>

class QWidget;

namespace wlq {

struct ErweiterterHinweis {
    QString Titel;      // may be empty
    QStringList Zeilen; // an empty string is an empty line
};

// Tool tip := the extended hint when it has lines, else the hint; status tip := the hint.
void SetzeHinweis(QWidget* w, const QString& hinweis, const ErweiterterHinweis& erweitert = {});

// The extended hint as rich text for a tool tip (texts escaped, lines kept).
QString ErweiterterHinweisText(const ErweiterterHinweis& h);

// The caption while the mouse is over a control: title + ": " + the long hint; the title
// alone for no hint.
QString FensterTitelMitHinweis(const QString& titel, const QString& hinweis);

} // namespace wlq
