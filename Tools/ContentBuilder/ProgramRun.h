#pragma once
// Runs a program (the game's program, the content builder) as a child
// process, the way the content builder's tests and benchmarks play the built
// sample: the environment given on top of this one's, standard output and
// error into one file.
#include <map>
#include <string>
#include <vector>

struct ProgramRun
{
    // The exit status; -1 when the program did not start, did not exit
    // normally or was given up.
    int status = -1;
    // From the spawn to the exit.
    double wallSeconds = 0.0;
    // The child's processor time, user and system.
    double cpuSeconds = 0.0;
};

// With a give-up time the program is killed once that many seconds have
// passed (status -1): a guard against a run that never ends, far above what a
// run takes, so no result depends on it.
ProgramRun RunProgramWith(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                          const std::string& outputPath, int giveUpSeconds = 0);
