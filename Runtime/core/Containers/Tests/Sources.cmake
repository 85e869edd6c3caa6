list(APPEND CORE_TEST_SOURCES
    Containers/Tests/CommonStringsTests.cpp
    Containers/Tests/DynamicArrayTests.cpp
    Containers/Tests/EngineStringTests.cpp
    Containers/Tests/IntrusiveListTests.cpp
    Containers/Tests/RecordingAllocator.cpp
    Containers/Tests/RecycledPoolTests.cpp
    Containers/Tests/SharedObjectTests.cpp
    Containers/Tests/SmallContainerTests.cpp
    Containers/Tests/ThreadScratchTests.cpp
    Strings/Tests/StringUtilitiesTests.cpp
)
