// Archive download conversion: the input is one option byte and a received
// archive stream, fed in pieces of a size the option byte picks, converted to
// a memory file either by copying or by re-encoding, without a worker thread.
#include <algorithm>
#include <cstdint>

#include "Runtime/files/archive/ArchiveStorageConverter.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
const char kOutputPath[] = "mem:/fuzz/converted.velto";

class OutputListener : public IArchiveStorageConverterListener
{
public:
    explicit OutputListener(int target)
        : m_Target(target)
    {
    }
    bool OnHeaderRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.OpenOutput(kOutputPath, m_Target, 4096);
    }
    bool OnDirectoryRead(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        // What a bundle loader asks once the directory is known.
        return converter.Nodes() != nullptr && converter.ExpectedOutputSize() != UINT64_MAX;
    }

private:
    int m_Target;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FileSystemRoot& root = *FileSystemInstance();
    root.AcquireMemoryFileSystem();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    // Pieces of 1 to 64 bytes, or the whole stream at once; never more than
    // 512 pieces, so that large inputs stay quick to run.
    size_t piece = (options & 0x3F) == 0x3F ? input.Size() + 1 : (options & 0x3F) + 1;
    piece = std::max(piece, input.Size() / 512);
    const int target = (options & 0x40) != 0 ? kCompressionLz4 : kCompressionNone;
    const bool finish = (options & 0x80) == 0;
    {
        OutputListener listener(target);
        ArchiveStorageConverter converter(&listener, false);
        const uint8_t* bytes = input.Data();
        size_t left = input.Size();
        int result = 0;
        while (left > 0 && result >= 0)
        {
            const size_t count = std::min(piece, left);
            result = converter.Feed(bytes, count);
            bytes += count;
            left -= count;
        }
        if (result >= 0 && finish)
        {
            uint32_t crc = 0;
            converter.Finish(&crc);
        }
        converter.Progress();
    }
    root.DeletePath(kOutputPath, false);
    root.ReleaseMemoryFileSystem();
    return 0;
}
