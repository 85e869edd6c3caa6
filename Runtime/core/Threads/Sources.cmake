list(APPEND CORE_SOURCES
    Threads/RecursiveLock.cpp
    Threads/ThreadIdentity.cpp
)
