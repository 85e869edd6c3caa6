#include "Runtime/files/archive/Tests/ArchiveTestSupport.h"

#include <fstream>
#include <iterator>

#include "Runtime/files/archive/ArchiveStorageReader.h"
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
        if (!reader.ReadAt(out.size(), pieceSize, piece.data(), &read) || read == 0)
            break;
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<ptrdiff_t>(read));
    }
    return out;
}
