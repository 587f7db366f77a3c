#pragma once
// Connects the remark, competence and palette windows to the rest of the program: the
// choice among several phrases and the grade palette's grid.
namespace wlq {

class TFWLQ;

void VerbindeBemerkungen(TFWLQ& window);

} // namespace wlq
