list(APPEND MEMORY_SOURCES
    AllocationManager.cpp
    AllocationManagerSetup.cpp
    AllocationPointerTable.cpp
    AllocatorLock.cpp
    DebugAllocator.cpp
    IphoneNewLabelAllocator.cpp
    MemoryEntryPoints.cpp
    OperatorNew.cpp
    ReportOutOfMemory.cpp
    VeltoDefaultAllocator.cpp
)
