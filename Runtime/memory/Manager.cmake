list(APPEND MEMORY_SOURCES
    AllocationManager.cpp
    AllocationManagerSetup.cpp
    DebugAllocator.cpp
    IphoneNewLabelAllocator.cpp
    MemoryEntryPoints.cpp
    OperatorNew.cpp
    ReportOutOfMemory.cpp
    VeltoDefaultAllocator.cpp
)
