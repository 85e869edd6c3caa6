#pragma once
// The replay driver's view of a fuzz target: its name and its two entry
// points, the ones libFuzzer calls LLVMFuzzerTestOneInput and
// LLVMFuzzerInitialize (null when the target has none).
#include <cstddef>
#include <cstdint>

struct FuzzReplayTarget
{
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv);
};

// Replays target's inputs as FuzzReplayMain.cpp describes; argv holds the
// options and paths after the program's name. Returns the exit status.
int RunFuzzReplay(const FuzzReplayTarget& target, int argc, char** argv);

// The main of a program of several targets: argv[1] names the one to replay
// (the rest are its options and paths). An unknown or missing name lists the
// targets and exits with status 2.
int RunFuzzReplayByName(const FuzzReplayTarget* targets, size_t count, int argc, char** argv);
