list(APPEND MEMORY_TEST_SOURCES
    Tests/PageAllocatorTests.cpp
    ../core/Containers/Tests/RecordingAllocator.cpp
)
