# Sources and tests of this area (append to SERIALIZE_SOURCES / SERIALIZE_TEST_SOURCES, paths relative to Runtime/serialize).
list(APPEND SERIALIZE_SOURCES
    ArrayTransfers.cpp
    BasicTypeConverterMap.cpp
    BasicValueTransfers.cpp
    CurveTransfers.cpp
    DirectBinaryRead.cpp
    DirectBinaryWrite.cpp
    FieldRenameTable.cpp
    IDRemapTransfer.cpp
    SwappedBinaryRead.cpp
    TolerantBinaryRead.cpp
    TypeTreeBuilder.cpp
)
list(APPEND SERIALIZE_TEST_SOURCES
    ${VELTO_TEST_FIXTURE_SERIALIZE_ENVIRONMENT}
    ${VELTO_TEST_WORLD_TRANSFERS}
    Tests/BasicValueTransferTests.cpp
    Tests/ArrayTransferTests.cpp
    Tests/TolerantBinaryReadTests.cpp
    Tests/CurveTransferTests.cpp
    Tests/TypeTreeBuilderTests.cpp
    Tests/ObjectTransferTests.cpp
    Tests/ObjectModelTransferTests.cpp
)
