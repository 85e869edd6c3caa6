# Sources and tests of this area (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to Runtime/files).
# Archives and their compression: LZ4 for blocks, liblzma in raw LZMA1 mode for
# LZMA blocks and block tables.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
find_package(LibLZMA REQUIRED)
list(APPEND FILES_LINK_LIBRARIES PkgConfig::LZ4 LibLZMA::LibLZMA)

list(APPEND FILES_SOURCES
    archive/Compression.cpp
    archive/Lz4Compression.cpp
    archive/LzmaDecompressor.cpp
)

list(APPEND FILES_TEST_SOURCES
    archive/Tests/CompressionTests.cpp
)
