list(APPEND MEMORY_TEST_SOURCES
    Tests/AllocationManagerTests.cpp
    Tests/AllocationManagerProcessTests.cpp
    Tests/MemoryLabelsTests.cpp
    Tests/SystemHeapAllocatorTests.cpp
)
