# Hashing, handle and slot containers, chunked text output and the plug-in
# message record.
list(APPEND CORE_SOURCES
    Hashing/Crc32.cpp
    Hashing/Half.cpp
    Hashing/Hash128.cpp
    Hashing/Sha1HexString.cpp
    Hashing/SpookyHash.cpp
    Hashing/XxHash32.cpp
    Containers/ColumnSlotPool.cpp
    Containers/GenerationalHandleAllocator.cpp
    Strings/ChunkedStringBuilder.cpp
    Strings/IntegerTextOutput.cpp
    Utilities/PluginMessage.cpp
)

# The SHA-1 digest comes from nettle; the library target is made after the
# fragments are read, so the link is added at the end of the directory.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
cmake_language(DEFER CALL target_link_libraries velto_core PUBLIC PkgConfig::NETTLE)
