# Load operations and the queues between the loading and main threads (append
# to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files).
list(APPEND FILES_SOURCES
    loading/AsyncOperation.cpp
    loading/LoadedObjectQueue.cpp
    loading/PreloadData.cpp
)
list(APPEND FILES_TEST_SOURCES
    loading/Tests/AsyncOperationTests.cpp
    loading/Tests/PreloadDataTests.cpp
)
