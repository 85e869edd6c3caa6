list(APPEND CORE_TEST_SOURCES
    Threads/Tests/ThreadIdentityTests.cpp
    Threads/Tests/EngineThreadTests.cpp
    Threads/Tests/LockTests.cpp
    Threads/Tests/LockFreeTests.cpp
    Threads/Tests/ReaderWriterLockTests.cpp
)
