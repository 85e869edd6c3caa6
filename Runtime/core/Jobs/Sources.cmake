list(APPEND CORE_SOURCES
    Jobs/SpinSemaphore.cpp
    Jobs/JobRecords.cpp
    Jobs/JobWorkerQueue.cpp
    Jobs/JobSystem.cpp
    Jobs/JobRanges.cpp
    Jobs/JobParallelFor.cpp
    Jobs/JobBatcher.cpp
    Jobs/JobSyncPointList.cpp
    Jobs/BackgroundWorker.cpp
    Threads/ThreadedStreamBuffer.cpp
)
# Group heads change with one 16-byte compare-and-swap, as the lock-free
# containers' heads do (see Threads/Sources.cmake).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set_source_files_properties(Jobs/JobRecords.cpp Jobs/JobWorkerQueue.cpp PROPERTIES COMPILE_OPTIONS -mcx16)
endif()
