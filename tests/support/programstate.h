#pragma once
// Every test case starts from the program state the test program had before its first case:
// a listener puts back, after each case, WLQDat and the program-wide variables, the installed
// services and hooks, and whatever else a layer registers. So a suite passes run whole, in any
// order, as well as case by case.
#include <functional>

namespace wlqtest {

// One part of the reset: called once before the first case, it takes what it keeps and
// returns how to put that back.
using ProgramStateStep = std::function<std::function<void()>()>;

// Registers a step of a higher layer (widgets, windows); call it before the test main runs
// InstallProgramStateReset, e.g. from a static initialiser. The core's steps are built in.
void AddProgramStateStep(ProgramStateStep step);

// Takes every step's state now and installs the listener that restores it after every case
// (last registered first). Called by the test main after the application object exists.
void InstallProgramStateReset();

} // namespace wlqtest
