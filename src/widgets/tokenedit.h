#pragma once
#include <QChar>
#include <QColor>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

#include <functional>

class QCompleter;
class QLineEdit;
class QListWidget;
class QStringListModel;

namespace wlq {

// List editor: the values of a separated text shown as chips, plus an edit line with
// completion from a look-up list. Enter (or choosing a completion) adds the typed value;
// Backspace in the empty edit line, Delete on a chip or a double click removes a chip.
// A double click beside the chips or in the edit line is announced (a window may offer
// its pick list there).
class TokenEdit : public QWidget {
    Q_OBJECT
public:
    explicit TokenEdit(QWidget* parent = nullptr, QChar separator = u';');

    QChar separator() const { return sep_; }
    void setSeparator(QChar sep) { sep_ = sep; }

    QStringList values() const;
    void clearValues();
    void addValue(const QString& text);
    void removeValue(int index);

    // Look-up pairs (text, value): the texts are offered while typing.
    void clearLookup();
    void addLookup(const QString& text, const QString& value);
    QList<QPair<QString, QString>> lookup() const { return lookup_; }

    // Background of a chip while it is not selected (default: the palette's alternate base);
    // applied to the chips there are and to every chip added later.
    void setValueColor(std::function<QColor(const QString& value)> fn);

    QLineEdit* lineEdit() const { return edit_; }
    QListWidget* chips() const { return chips_; }
    QCompleter* completer() const { return completer_; }

signals:
    void valuesChanged();
    // One value added or removed, by the user or by the program (clearValues announces
    // only valuesChanged).
    void valueAdded(const QString& value);
    void valueRemoved(const QString& value);
    void editorDoubleClicked();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void takeTyped();
    void colorChip(int index);
    std::function<QColor(const QString&)> valueColor_;
    QChar sep_;
    QListWidget* chips_;
    QLineEdit* edit_;
    QCompleter* completer_;
    QStringListModel* completionModel_;
    QList<QPair<QString, QString>> lookup_;
};

// Clears the editor's values and adds one value per field of s, split at the editor's
// separator (a final separator adds no empty value; empty fields are skipped).
void SetListEditorValues(const QString& s, TokenEdit& editor);
// Clears the look-up list and adds, for each line, the pair (field 1, field 2) of its
// FeldTrenner fields.
void SetListEditorLookup(const QStringList& list, TokenEdit& editor);
// The values, each followed by the separator ("a;b;"); empty when there are none.
QString GetListEditorValues(const TokenEdit& editor);

} // namespace wlq
