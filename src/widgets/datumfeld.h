#pragma once
// A date field that may be empty: a date editor with a calendar and a button that clears
// it. The value is a Windows date number, 0 for no date (shown as an empty field).
#include <QWidget>

class QDateEdit;
class QToolButton;

namespace wlq {

class DatumFeld : public QWidget {
    Q_OBJECT
public:
    explicit DatumFeld(QWidget* parent = nullptr);
    // Windows date number of the day (no time); 0 when empty.
    double datum() const;
    // Sets the day of a date number (its time dropped); 0 (or an invalid number) empties it.
    void setDatum(double datum);
    bool leer() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    QDateEdit* editor() const { return edit_; }
    QToolButton* leeren() const { return leeren_; }

signals:
    void geaendert();

private:
    QDateEdit* edit_;
    QToolButton* leeren_;
    bool readOnly_ = false;
};

} // namespace wlq
