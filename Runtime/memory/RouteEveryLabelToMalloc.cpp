#include "Runtime/memory/MemoryManager.h"

// Linked into executables built with VELTO_MALLOC_ALL_LABELS: the sanitizers
// then see every block, which pooled allocators would hide from them.
bool MemoryRoutesEveryLabelToMalloc()
{
    return true;
}
