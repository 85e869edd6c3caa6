// A target that leaks one block per input, for the replay driver's own check:
// the leak is reported by the sanitizer at exit, after every input has
// finished and its bytes are gone, and that report must not read them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
void* volatile g_LastBlock = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t)
{
    g_LastBlock = malloc(48); // the previous block is no longer reachable
    return 0;
}
