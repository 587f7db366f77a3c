#pragma once
// The about box's and the update's connection to the main window: "Informationen",
// "Update ?" and how the update closes the grade file before the program ends.
namespace wlq {

class TFWLQ;

void VerbindeAbout(TFWLQ& window);

} // namespace wlq
