// The main of a replay program of one target (the replay driver's probes),
// which keeps libFuzzer's names for its entry points.
#include "Tools/fuzz/FuzzReplayTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

int main(int argc, char** argv)
{
    static const FuzzReplayTarget kTarget = {"", LLVMFuzzerTestOneInput, LLVMFuzzerInitialize};
    return RunFuzzReplay(kTarget, argc, argv);
}
