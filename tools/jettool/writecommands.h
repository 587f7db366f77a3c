// Writing commands of jettool (compact, soak, check); see writecommands.cpp.
#pragma once

#include <string>
#include <vector>

// Runs a writing command; `handled` is false when args[0] is not one of them. Returns
// the exit status (2 = usage error). Throws jet::JetError like the engine.
int runWriteCommand(const std::vector<std::string>& args, const std::string& password, bool& handled);
