#pragma once
// Work a test program does once its last test has run, before main returns,
// while everything the tests brought up still stands: what a program shuts
// down before it ends (the script runtime, which then collects and finalises
// its objects), so that the leak checker at exit finds only what the program
// really leaks.

// Runs the function after the last test (a GoogleTest environment's
// tear-down), those registered later first; a function registered again runs
// once. Main thread. Defined by the shared test main only, so the test worlds
// that benchmarks and fuzz targets link too find it null there.
void RunAfterTheLastTest(void (*function)()) __attribute__((weak));

// RunAfterTheLastTest in a program with the shared test main; elsewhere
// nothing.
inline void RunAfterTheLastTestOfAProgram(void (*function)())
{
    if (RunAfterTheLastTest != nullptr)
        RunAfterTheLastTest(function);
}
