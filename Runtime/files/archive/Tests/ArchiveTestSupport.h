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

class ArchiveTest : public VfsTest
{
};
