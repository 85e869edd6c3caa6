#pragma once
// Helpers for the archive tests: the fixtures written at build time by the
// independent generator (Tools/testdata/make_archive_fixtures.py), whole-file
// reads, and a fixture that makes sure the allocators and the file system root
// exist.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

class ArchiveStorageReader;

// <fixtures>/<name>.velto
std::string ArchiveFixturePath(const std::string& name);
// The uncompressed stream the generator wrote beside a well-formed fixture.
std::vector<uint8_t> ArchiveFixtureStream(const std::string& name);
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Opens a reader on the path (File label); null (and a test failure) when the
// open does not answer 0. The caller drops it with ReleaseFile and Release.
ArchiveStorageReader* OpenArchiveReader(const std::string& path);

// Reads the reader's whole stream in pieces of the given size.
std::vector<uint8_t> ReadStreamInPieces(ArchiveStorageReader& reader, uint64_t pieceSize);

// A "VeltoFS" archive (version 6, blocks info with the directory right after
// the header, uncompressed) around the given block records and stored data;
// every node is named after its index ("0", "1", ...).
struct TestArchiveBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};
struct TestArchiveNode
{
    uint64_t offset;
    uint64_t size;
};
std::vector<uint8_t> MakeCurrentArchive(const std::vector<TestArchiveBlock>& blocks,
                                        const std::vector<uint8_t>& storedData,
                                        const std::vector<TestArchiveNode>& nodes);

// OpenEntry on the bytes (read in place); the answer goes to result. Null on
// failure; otherwise the caller drops the reader with ReleaseFile and Release.
ArchiveStorageReader* OpenArchiveReaderOnBytes(std::vector<uint8_t>& bytes, int& result);

class ArchiveTest : public VfsTest
{
};
