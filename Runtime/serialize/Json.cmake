# JSON of engine values: the write and read transfers over RapidJSON.
list(APPEND SERIALIZE_SOURCES
    JsonAllocator.cpp
    JsonParse.cpp
    JsonReadTransfer.cpp
    JsonWriteTransfer.cpp
)
list(APPEND SERIALIZE_TEST_SOURCES
    Tests/JsonWriteTransferTests.cpp
    Tests/JsonReadTransferTests.cpp
)
