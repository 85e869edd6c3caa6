/*
 * Answers false, so not every label is sent to malloc.
 */
#include "Runtime/memory/MemoryManager.h"

bool MemoryRoutesEveryLabelToMalloc()
{
    return false;
}
