#pragma once
// A test program whose cases each need a fresh process (the whole player
// started and shut down, process-wide registries its cases change) runs as
// one program all the same: its main starts the program again for every case
// its filter selects, a few at a time, and passes when they all do. Such a
// program links CaseProcesses.cpp (velto_tests ... PER_CASE).

// Defined (true) by CaseProcesses.cpp; null in every other program.
bool RunsEachCaseInAProcessOfItsOwn() __attribute__((weak));
