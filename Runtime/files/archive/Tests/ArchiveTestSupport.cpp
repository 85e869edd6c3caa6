/*
 * Builds and opens the archives that the tests read. MakeCurrentArchive assembles an archive byte
 * by byte and takes its block and node records unchecked, so a test can describe damaged layouts
 * too. OpenArchiveReaderOnBytes opens such bytes in memory, while OpenArchiveReader takes a file
 * path. ReadStreamInPieces then pulls the uncompressed stream out of an opened reader for
 * comparison.
 */
#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"

#include <fstream>
#include <iterator>

#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/memory/MemoryManager.h"

std::string ArchiveFixturePath(const std::string& name)
{
    return std::string(VELTO_ARCHIVE_FIXTURES_DIR) + "/" + name + ".velto";
}

std::vector<uint8_t> ArchiveFixtureStream(const std::string& name)
{
    return ReadWholeFile(std::string(VELTO_ARCHIVE_FIXTURES_DIR) + "/" + name + ".stream");
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The stream-buffer iterators copy raw bytes without skipping whitespace. A path that can't be
    // opened gives an empty vector, not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ArchiveStorageReader* OpenArchiveReader(const std::string& path)
{
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    const int result = reader->Open(path.c_str(), 0);
    EXPECT_EQ(result, 0) << path;
    if (result != 0)
    {
        // A reader whose open failed is dropped with Release alone, and the caller gets null.
        reader->Release();
        return nullptr;
    }
    return reader;
}

std::vector<uint8_t> ReadStreamInPieces(ArchiveStorageReader& reader, uint64_t pieceSize)
{
    std::vector<uint8_t> out;
    const uint64_t total = reader.GetTotalUncompressedSize();
    std::vector<uint8_t> piece(pieceSize);
    while (out.size() < total)
    {
        uint64_t read = 0;
        // A failed or empty read ends the loop, which would otherwise never finish. The result is
        // then shorter than the total, so comparing it with the expected bytes fails.
        if (!reader.ReadAt(out.size(), pieceSize, piece.data(), &read) || read == 0)
            break;
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(read));
    }
    return out;
}

namespace
{
void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    // Most significant byte first: 6 in 4 bytes becomes 00 00 00 06. Bits above the given width
    // are dropped.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
} // namespace

std::vector<uint8_t> MakeCurrentArchive(const std::vector<TestArchiveBlock>& blocks,
                                        const std::vector<uint8_t>& storedData,
                                        const std::vector<TestArchiveNode>& nodes)
{
    std::vector<uint8_t> info(16, 0);
    PutBigEndian(info, blocks.size(), 4);
    for (const TestArchiveBlock& block : blocks)
    {
        PutBigEndian(info, block.uncompressedSize, 4);
        PutBigEndian(info, block.compressedSize, 4);
        PutBigEndian(info, block.flags, 2);
    }
    PutBigEndian(info, nodes.size(), 4);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        PutBigEndian(info, nodes[i].offset, 8);
        PutBigEndian(info, nodes[i].size, 8);
        PutBigEndian(info, 0, 4);
        PutText(info, std::to_string(i));
    }
    std::vector<uint8_t> archive;
    PutText(archive, "VeltoFS");
    PutBigEndian(archive, 6, 4);
    PutText(archive, "5.x.x");
    PutText(archive, "5.6.3f1");
    // Counts the 20 bytes still to be written: total size (8), two info sizes and the flags (4
    // each). With 26 bytes already in place the header is 46 bytes long. It has to be taken before
    // the next line makes the vector grow.
    const uint64_t headerSize = archive.size() + 8 + 4 + 4 + 4;
    PutBigEndian(archive, headerSize + info.size() + storedData.size(), 8);
    PutBigEndian(archive, info.size(), 4);
    PutBigEndian(archive, info.size(), 4);
    PutBigEndian(archive, 0x40, 4); // directory inside the uncompressed blocks info
    archive.insert(archive.end(), info.begin(), info.end());
    archive.insert(archive.end(), storedData.begin(), storedData.end());
    return archive;
}

ArchiveStorageReader* OpenArchiveReaderOnBytes(std::vector<uint8_t>& bytes, int& result)
{
    // The entry points into the caller's vector, which must stay alive and must not be resized
    // while the reader is in use.
    FileEntry entry = MakeMemoryFileEntry(kMemTempAlloc, kFileModeRead, bytes.data(), bytes.size(), false);
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    result = reader->OpenEntry(entry, 0);
    if (result != 0)
    {
        reader->Release();
        return nullptr;
    }
    return reader;
}
