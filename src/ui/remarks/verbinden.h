#pragma once
// Connects the remark, competence and palette windows to the rest of the program: the
// choice among several phrases, the grade palette's grid, and the grade tab's remark,
// competence and palette operations.
namespace wlq {

class TFWLQ;

void VerbindeBemerkungen(TFWLQ& window);

} // namespace wlq
