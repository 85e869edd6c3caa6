list(APPEND CORE_TEST_SOURCES
    Hashing/Tests/Crc32Tests.cpp
    Hashing/Tests/HalfTests.cpp
    Hashing/Tests/Hash128Tests.cpp
    Hashing/Tests/Sha1HexStringTests.cpp
    Hashing/Tests/SpookyHashTests.cpp
    Hashing/Tests/XxHash32Tests.cpp
    Containers/Tests/CaseInsensitiveLessTests.cpp
    Containers/Tests/ColumnSlotPoolTests.cpp
    Containers/Tests/GenerationalHandleAllocatorTests.cpp
    Strings/Tests/ChunkedStringBuilderTests.cpp
    Utilities/Tests/PluginMessageTests.cpp
)

# The CRC-32 tests compare against zlib; only the test executable links it.
# The executable is defined after the fragments are read, hence the deferral.
if(VELTO_BUILD_TESTS)
    find_package(ZLIB REQUIRED)
    cmake_language(DEFER CALL target_link_libraries CoreTests PRIVATE ZLIB::ZLIB)
endif()
