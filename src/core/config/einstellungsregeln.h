#pragma once
// Decisions of the settings dialog that need no widget: the TLS choice text, the one pair
// of extra columns that exclude each other, and the stored design number.
#include <array>

#include <QString>

namespace wlq {

// The TLS choice text: ";" and, for each ticked item in order, its number and ";" -
// TLS 1.1 is 1, TLS 1.2 is 2, TLS 1.3 is 3. Nothing ticked gives ";".
QString TLSAuswahlText(const std::array<bool, 3>& tls11bis13);
// An item is ticked exactly when the text holds its number between two semicolons.
std::array<bool, 3> TLSAuswahlLesen(const QString& text);

// "Kompetenzen" and "Fachbemerkungen" exclude each other: the box just ticked gives way when
// the other one is ticked already. A click on "Lernbereichsnoten" or "Kaltor-Sortierung"
// runs the test of "Kompetenzen" (both ticked: "Kompetenzen" is unticked).
enum class SpaltenKlick { Kompetenzen, Fachbemerkungen, Lernbereichsnoten, KaltorSortierung };
void KompetenzenFachBemAusschluss(SpaltenKlick klick, bool& kompetenzen, bool& fachBemerkungen);

// The design list's last entry, "Standard".
inline constexpr int kStandardDesign = 24;
// The stored design number as the dialog selects it: -1 (and any number outside the list,
// which means "Standard" as well) becomes "Standard".
int DesignImDialog(int design);

} // namespace wlq
