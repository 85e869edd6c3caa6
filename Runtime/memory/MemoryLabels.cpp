#include "Runtime/memory/MemoryLabels.h"

namespace
{
#define VELTO_MEMORY_LABEL_NAME(identifier, number, name) name,
const char* const kLabelNames[] = {VELTO_MEMORY_LABELS(VELTO_MEMORY_LABEL_NAME)};
#undef VELTO_MEMORY_LABEL_NAME

// Each entry's number is its place in the list, so the constants, the name
// table and the numbers in saved reports cannot drift apart.
constexpr bool NumbersFollowListOrder()
{
    MemoryLabel expected = 0;
#define VELTO_MEMORY_LABEL_CHECK(identifier, number, name)                                                             \
    if (kMem##identifier != expected++)                                                                                \
        return false;
    VELTO_MEMORY_LABELS(VELTO_MEMORY_LABEL_CHECK)
#undef VELTO_MEMORY_LABEL_CHECK
    return expected == kMemLabelCount;
}
static_assert(NumbersFollowListOrder(), "memory label numbers must run 0, 1, 2, ... in list order");
} // namespace

const char* GetMemoryLabelName(MemoryLabel label)
{
    if (label < 0)
        return "Invalid";
    if (label >= kMemLabelCount)
        return "Custom";
    return kLabelNames[label];
}
