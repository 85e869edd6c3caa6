# Sources and tests of this area (append to SERIALIZE_SOURCES / SERIALIZE_TEST_SOURCES, paths relative to Runtime/serialize).
# Type trees, block cursors over the cache reader/writer interface, the memory
# readers and writers, converters, typeless data and the blob writer.
list(APPEND SERIALIZE_SOURCES
    TypeTree.cpp
    CacheReaderBase.cpp
    MemoryCacheReader.cpp
    MemoryCacheWriter.cpp
    MemoryCacherReadBlocks.cpp
    BlockMemoryCacheWriter.cpp
    StreamReadCursor.cpp
    StreamWriteCursor.cpp
    TypelessData.cpp
    BlobWrite.cpp
)
list(APPEND SERIALIZE_TEST_SOURCES
    Tests/TypeTreeTests.cpp
    Tests/StreamCursorTests.cpp
    Tests/MemoryCacheTests.cpp
    Tests/BasicTypeConvertersTests.cpp
    Tests/TypelessDataTests.cpp
    Tests/BuildObjectTypeTreeTests.cpp
    Tests/BlobWriteTests.cpp
)
