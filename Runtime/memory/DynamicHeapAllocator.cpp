/*
 * Compiles the single system-heap instantiation that the header declares extern.
 */
#include "Runtime/memory/DynamicHeapAllocator.h"

#include "Runtime/memory/DynamicHeapAllocatorImpl.h"

template class DynamicHeapAllocator<LowLevelAllocator>;
