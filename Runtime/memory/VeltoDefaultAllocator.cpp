#include "Runtime/memory/VeltoDefaultAllocator.h"

#include <cstdint>

#include "Runtime/core/EngineLog.h"

void LogPointerTableRegionOverflow()
{
    EngineLog("Using memoryadresses from more that 16GB of memory", 0, __FILE__, __LINE__, kLogModeError);
}

template class VeltoDefaultAllocator<LowLevelAllocator>;
