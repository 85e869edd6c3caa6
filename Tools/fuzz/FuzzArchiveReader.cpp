// Archive open and reads: the input is an archive file (any of the four
// signatures). Every node is read whole and in 7-byte pieces, and the whole
// uncompressed stream once more in odd-sized pieces after the file was
// released and acquired again (the cache is then rebuilt).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/memory/MemoryManager.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// A node may claim far more than the input holds; the harness reads at most
// this much of each, so that its own buffers stay small, and at most 4096
// pieces per pass, so that small pieces stay quick.
constexpr uint64_t kMaxBytesPerNode = 1u << 20;
constexpr uint64_t kMaxPiecesPerPass = 4096;

// Reads [offset, offset + size) in pieces of the given size until a read
// brings nothing or fails.
void ReadInPieces(ArchiveStorageReader& reader, uint64_t offset, uint64_t size, uint64_t piece,
                  std::vector<uint8_t>& buffer)
{
    size = std::min({size, kMaxBytesPerNode, piece * kMaxPiecesPerPass});
    buffer.resize(static_cast<size_t>(std::min(size, piece)) + 1);
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t wanted = std::min(piece, size - done);
        uint64_t read = 0;
        if (!reader.ReadAt(offset + done, wanted, buffer.data(), &read) || read == 0)
            break;
        done += read;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    // The reader reads the input in place (no copy, not owned).
    FileEntry entry = MakeMemoryFileEntry(kMemFile, kFileModeRead, const_cast<uint8_t*>(data), size, false);
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    if (reader->OpenEntry(entry, 0) != kArchiveReadOk)
    {
        reader->Release();
        return 0;
    }
    std::vector<uint8_t> buffer;
    // Legacy web archives learn their directory from the first read.
    ReadInPieces(*reader, 0, 4096, 4096, buffer);
    const ArchiveNodeArray& nodes = reader->GetNodes();
    const size_t nodeCount = reader->IsDirectoryKnown() ? std::min<size_t>(nodes.size(), 64) : 0;
    for (size_t i = 0; i < nodeCount; ++i)
    {
        const ArchiveNode& node = nodes[i];
        ReadInPieces(*reader, node.offset, node.size, kMaxBytesPerNode, buffer); // whole
        ReadInPieces(*reader, node.offset, node.size, 7, buffer);
    }
    // Backwards inside the stream, then everything again after the cache was
    // dropped and the file reacquired.
    const uint64_t total = reader->GetTotalUncompressedSize();
    if (total > 3)
        ReadInPieces(*reader, total / 3, 3, 3, buffer);
    reader->ReleaseFile();
    if (reader->AcquireFile())
    {
        ReadInPieces(*reader, 0, total, 65537, buffer);
        reader->ReleaseFile();
    }
    reader->Release();
    return 0;
}
