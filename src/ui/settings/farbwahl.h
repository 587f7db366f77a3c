// ui/settings: the settings dialog, the learning-section values window, the colour picker
// they use, and the main window's actions for settings, backups and the protocol report.
#pragma once
// A colour picker button: its caption beside a swatch of the colour; its menu offers the
// sixteen basic colours and "Weitere Farben ..." (the colour dialog).
#include "core/state/wlqdat.h"

#include <QToolButton>

#include <array>

namespace wlq {

class FarbWahl : public QToolButton {
    Q_OBJECT
public:
    FarbWahl(const QString& caption, const QString& hint, QWidget* parent = nullptr);
    TColor farbe() const { return farbe_; }
    void setFarbe(TColor farbe);

signals:
    void farbeGewaehlt(TColor farbe);

private:
    void weitere();
    TColor farbe_ = 0;
};

// The sixteen basic colours as Windows colour numbers, with their German names.
struct Grundfarbe {
    TColor farbe;
    const char16_t* name;
};
const std::array<Grundfarbe, 16>& Grundfarben();

} // namespace wlq
