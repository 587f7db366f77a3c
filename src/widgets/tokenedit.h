#pragma once
#include <QChar>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

class QCompleter;
class QLineEdit;
class QListWidget;
class QStringListModel;

namespace wlq {

// List editor: the values of a separated text shown as chips, plus an edit line with
// completion from a look-up list. Enter (or choosing a completion) adds the typed value;
// Backspace in the empty edit line, Delete on a chip or a double click removes a chip.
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

    QLineEdit* lineEdit() const { return edit_; }
    QListWidget* chips() const { return chips_; }
    QCompleter* completer() const { return completer_; }

signals:
    void valuesChanged();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void takeTyped();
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
