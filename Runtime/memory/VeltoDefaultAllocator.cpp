/*
 * Holds the one explicit instantiation that the header's extern template declaration refers to.
 */
#include "Runtime/memory/VeltoDefaultAllocator.h"

template class VeltoDefaultAllocator<LowLevelAllocator>;
