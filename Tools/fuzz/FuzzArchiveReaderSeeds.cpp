#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <string>

#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"

namespace fuzzseeds
{
namespace
{
// The archive the writer left at path (counted as a failure when it did not
// finish), read back and removed.
Bytes TakeWrittenArchive(bool ok, const std::string& path)
{
    if (!ok)
    {
        std::fprintf(stderr, "velto_fuzz_seeds: the archive writer failed\n");
        ++s_Failures;
    }
    Bytes bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

// An archive of the engine's writer, built in a file next to the seeds.
Bytes WriteArchive(bool useTemporaryFile, bool streamed, int compression, uint32_t chunkSize)
{
    const std::string path = s_Root + "/writer-scratch.velto";
    const uint32_t unit = chunkSize != 0 ? chunkSize : 1500;
    const Bytes stream = SampleStream(3 * unit + 123, static_cast<int>(unit));
    ArchiveWriter writer;
    uint32_t crc = 0;
    const bool ok = writer.Begin(path.c_str(), useTemporaryFile) &&
                    writer.BeginBlock(streamed, compression, 1, streamed ? 0xFFFFFFFFu : chunkSize) &&
                    writer.AddData(stream.data(), stream.size()) && writer.AddNode("level0", 4, 0, 1000) &&
                    writer.AddNode("sharedassets0.assets", 4, 1000, stream.size() - 1000 - 10) &&
                    writer.AddNode("data/empty.resS", 0, stream.size() - 10, 0) && writer.Finish(&crc);
    return TakeWrittenArchive(ok, path);
}

// An archive whose node paths try to leave the data folder: absolute, with
// ".." components and named like an absolute path without its '/'.
Bytes WriteEscapingArchive()
{
    const std::string path = s_Root + "/writer-scratch.velto";
    const Bytes stream = SampleStream(600, 100);
    ArchiveWriter writer;
    uint32_t crc = 0;
    bool ok = writer.Begin(path.c_str(), true) && writer.BeginBlock(false, kCompressionLz4, 1, 4096) &&
              writer.AddData(stream.data(), stream.size());
    const char* const nodes[] = {"level0", "etc/hosts", "../outside", "d/../../outside", "/abs", "d"};
    for (size_t i = 0; ok && i < sizeof(nodes) / sizeof(nodes[0]); ++i)
        ok = writer.AddNode(nodes[i], 0, i * 100, 100);
    ok = ok && writer.Finish(&crc);
    return TakeWrittenArchive(ok, path);
}
} // namespace

void ArchiveSeeds()
{
    WriteSeed("archive_file_system", "escaping-nodes", WriteEscapingArchive());
    const Bytes archives[] = {
        WriteArchive(true, false, kCompressionLz4, 4096),
        WriteArchive(false, false, kCompressionLz4, 1024),
        WriteArchive(false, true, kCompressionNone, 0),
        WriteArchive(true, false, kCompressionNone, 2048),
    };
    int index = 0;
    for (const Bytes& archive : archives)
    {
        const std::string name = "writer" + std::to_string(index++);
        WriteSeed("archive_reader", name, archive);
        WriteSeed("archive_file_system", name, archive);
        // Copied in 7-byte pieces, re-encoded in 64-byte pieces, both whole.
        WriteSeed("archive_converter", name + "-copy", Prefixed({0x06}, archive));
        WriteSeed("archive_converter", name + "-lz4", Prefixed({0x7F}, archive));
        WriteSeed("archive_converter", name + "-none", Prefixed({0x3F}, archive));
        // Served as a cached download (its length announced), asked for twice.
        Bytes served = Prefixed({0x03}, Text("200 OK\n\n"));
        served.insert(served.end(), archive.begin(), archive.end());
        WriteSeed("cached_downloads", name, served);
    }
}
} // namespace fuzzseeds
