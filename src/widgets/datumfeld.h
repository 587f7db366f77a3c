#pragma once
// A date field that may be empty: a line for the day as typed ("01.02.2026" or
// "01022026"), a button that opens a calendar and one that clears it. The value is a
// Windows date number, 0 for no date (shown as an empty field). Tab leaves the field as a
// whole; the buttons take no focus (the calendar also opens with Alt+Down or F4).
#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QLineEdit;
class QToolButton;

namespace wlq {

class DatumFeld : public QWidget {
    Q_OBJECT
public:
    explicit DatumFeld(QWidget* parent = nullptr);
    // Windows date number of the day (no time); 0 when empty. Text being typed counts once
    // it is a whole day; until then the last day the field held.
    double datum() const;
    // Sets the day of a date number (its time dropped); 0 (or an invalid number) empties it.
    void setDatum(double datum);
    bool leer() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    QLineEdit* editor() const { return edit_; }
    QToolButton* kalenderKnopf() const { return kalenderKnopf_; }
    QToolButton* leeren() const { return leeren_; }
    // Opens the calendar beside the field, on the field's day or today when it is empty.
    void kalenderOeffnen();
    // The open calendar (nullptr while closed).
    QCalendarWidget* kalender() const;

signals:
    void geaendert();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void zeige(QDate tag);
    void uebernehmeText(); // the typed text becomes the day, or the last day comes back
    void setzeTag(QDate tag);

    QLineEdit* edit_;
    QToolButton* kalenderKnopf_;
    QToolButton* leeren_;
    QWidget* popup_ = nullptr;
    QCalendarWidget* kalender_ = nullptr;
    QDate tag_; // the day held; null for none
    bool readOnly_ = false;
};

} // namespace wlq
