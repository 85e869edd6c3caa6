list(APPEND CORE_SOURCES
    Threads/EngineThread.cpp
    Threads/EngineSemaphore.cpp
    Threads/SystemInfo.cpp
    Threads/LockFreeStack.cpp
    Threads/LockFreeQueue.cpp
    Threads/ReaderWriterLock.cpp
)
# The container heads change with one 16-byte compare-and-swap; on x86-64 this
# lets GCC emit cmpxchg16b inline instead of calling into libatomic.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set_source_files_properties(Threads/LockFreeStack.cpp Threads/LockFreeQueue.cpp PROPERTIES COMPILE_OPTIONS -mcx16)
endif()
