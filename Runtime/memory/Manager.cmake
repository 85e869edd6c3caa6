list(APPEND MEMORY_SOURCES
    AllocationManager.cpp
)
