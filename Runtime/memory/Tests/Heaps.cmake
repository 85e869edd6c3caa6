list(APPEND MEMORY_TEST_SOURCES
    Tests/TlsfTests.cpp
    Tests/DynamicHeapAllocatorTests.cpp
    Tests/TempAllocatorTests.cpp
)
