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
    archive/ArchiveByteWriter.cpp
    archive/ArchiveFormat.cpp
    archive/LegacyDirectoryScanner.cpp
    archive/ArchiveStorageReader.cpp
    archive/ArchiveStorageReader_Cache.cpp
    archive/ArchiveReadFile.cpp
    archive/ArchiveFileSystem.cpp
    archive/ArchiveWriter.cpp
    archive/AssetBundleFileSystem.cpp
    archive/ArchiveReceivedStream.cpp
    archive/ArchiveStorageConverter.cpp
)

list(APPEND FILES_TEST_SOURCES
    archive/Tests/ArchiveTestSupport.cpp
    archive/Tests/CompressionTests.cpp
    archive/Tests/ArchiveFormatTests.cpp
    archive/Tests/ArchiveStorageReaderTests.cpp
    archive/Tests/ArchiveWriterTests.cpp
    archive/Tests/ArchiveFileSystemTests.cpp
    archive/Tests/ArchiveStorageConverterTests.cpp
    archive/Tests/ArchiveByteWriterTests.cpp
    archive/Tests/LegacyDirectoryScannerTests.cpp
    archive/Tests/ArchiveReceivedStreamTests.cpp
)

# Archive fixtures, written at build time by an independent generator of the
# format (no binary blobs in the repository). The stamp, listed among the test
# sources, makes the test executable depend on them.
if(VELTO_BUILD_TESTS)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(ARCHIVE_FIXTURES_DIR ${CMAKE_CURRENT_BINARY_DIR}/archive_fixtures)
    set(ARCHIVE_FIXTURES_GENERATOR ${PROJECT_SOURCE_DIR}/Tools/testdata/make_archive_fixtures.py)
    add_custom_command(
        OUTPUT ${ARCHIVE_FIXTURES_DIR}/fixtures.stamp
        COMMAND ${Python3_EXECUTABLE} ${ARCHIVE_FIXTURES_GENERATOR} ${ARCHIVE_FIXTURES_DIR}
        COMMAND ${CMAKE_COMMAND} -E touch ${ARCHIVE_FIXTURES_DIR}/fixtures.stamp
        DEPENDS ${ARCHIVE_FIXTURES_GENERATOR}
        COMMENT "Writing archive test fixtures"
        VERBATIM)
    list(APPEND FILES_TEST_SOURCES ${ARCHIVE_FIXTURES_DIR}/fixtures.stamp)
    set_source_files_properties(archive/Tests/ArchiveTestSupport.cpp PROPERTIES
        COMPILE_DEFINITIONS "VELTO_ARCHIVE_FIXTURES_DIR=\"${ARCHIVE_FIXTURES_DIR}\"")
endif()
