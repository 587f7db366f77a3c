#pragma once
// Connects the class-teacher windows to the main window's actions "Klassenleitung" and
// "Fördermaßnahmen".
namespace wlq {

class TFWLQ;

void VerbindeKlassenleitung(TFWLQ& window);

} // namespace wlq
