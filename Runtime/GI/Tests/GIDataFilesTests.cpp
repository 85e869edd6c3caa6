/*
 * Runs GI data files through their loaders, their stream readers and the paged file stream, with
 * good, missing, damaged and cut-off input. The file tests write bytes under a hash and load them
 * back by kind: LoadKind passes an untyped pointer to the loader of that kind, and ReleaseLoaded
 * must be given the same kind to free the result. The reader tests leave out the file system and
 * decode from memory. Two helpers watch from the side: an allocator that keeps the largest
 * request, and a file system that keeps the length of each read and write.
 */
#include "Runtime/GI/GIDataFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VeltoGeoStream.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/Tests/GIFileTestSupport.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileUtilities.h"

namespace
{
Hash128 HashOfBytes(std::initializer_list<uint8_t> bytes)
{
    Hash128 hash;
    // Bytes land in memory order, so the first listed byte is the first byte of the hash. A longer
    // list is cut at the size of the hash; a shorter one leaves the rest as the default
    // constructor set it.
    std::memcpy(&hash, std::data(bytes), std::min<size_t>(bytes.size(), sizeof(hash)));
    return hash;
}

// Frees whatever a loader of the kind returned.
void ReleaseLoaded(int32_t kind, void* object)
{
    // The kind is the only record of the object's real type, so a wrong one would cast to an
    // unrelated class. Null is allowed, as EveryCutOfAFixtureIsRefused passes the result of each
    // refused read.
    switch (kind)
    {
    case kGIFileInputWorkspace:
        Enlighten::ReleaseInputWorkspace(static_cast<Enlighten::InputWorkspace*>(object));
        break;
    case kGIFileVisibilityData:
        Enlighten::ReleasePrecomputedVisibilityData(static_cast<Enlighten::PrecomputedVisibilityData*>(object));
        break;
    case kGIFileClusterAlbedoWorkspace:
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(
            static_cast<Enlighten::ClusterAlbedoWorkspaceMaterialData*>(object));
        break;
    case kGIFileRadSystemCore:
        Enlighten::ReleaseRadSystemCore(static_cast<Enlighten::RadSystemCore*>(object));
        break;
    case kGIFileRgbxTexture:
        // This release is a member call on the object itself, so null has to be kept out here.
        if (object != nullptr)
            static_cast<Geo::GeoRGBXTexture*>(object)->Release();
        break;
    case kGIFileChartImage:
        ChartImage::Destroy(static_cast<ChartImage*>(object));
        break;
    case kGIFileRadProbeSetCore:
        Enlighten::ReleaseRadProbeSetCore(static_cast<Enlighten::RadProbeSetCore*>(object));
        break;
    case kGIFileProbeSetPositions:
        ProbeSetPositions::Destroy(static_cast<ProbeSetPositions*>(object));
        break;
    default:
        break;
    }
}

// Runs the loader of the kind; `out` starts as `initial`.
bool LoadKind(int32_t kind, const core::string& folder, const Hash128& hash, bool quiet, void*& out)
{
    // Each loader takes a reference to its own pointer type, which a void* cannot bind to. So each
    // case casts into a typed local, lets the loader work on that and copies it back.
    switch (kind)
    {
    case kGIFileInputWorkspace:
    {
        auto* object = static_cast<Enlighten::InputWorkspace*>(out);
        const bool ok = LoadInputWorkspaceFile(object, folder, hash, kGIPlatformDefault, quiet);
        // Copied back on failure too, so that a test can see whether the loader left the pointer
        // alone, replaced it or cleared it.
        out = object;
        return ok;
    }
    case kGIFileVisibilityData:
    {
        auto* object = static_cast<Enlighten::PrecomputedVisibilityData*>(out);
        const bool ok = LoadVisibilityDataFile(object, folder, hash, quiet);
        out = object;
        return ok;
    }
    case kGIFileClusterAlbedoWorkspace:
    {
        auto* object = static_cast<Enlighten::ClusterAlbedoWorkspaceMaterialData*>(out);
        const bool ok = LoadClusterAlbedoWorkspaceFile(object, folder, hash, quiet);
        out = object;
        return ok;
    }
    case kGIFileRadSystemCore:
    {
        auto* object = static_cast<Enlighten::RadSystemCore*>(out);
        const bool ok = LoadRadSystemCoreFile(object, folder, hash, kGIPlatformDefault, quiet);
        out = object;
        return ok;
    }
    case kGIFileRgbxTexture:
    {
        auto* object = static_cast<Geo::GeoRGBXTexture*>(out);
        const bool ok = LoadRgbxTextureFile(object, folder, hash, quiet);
        out = object;
        return ok;
    }
    case kGIFileChartImage:
    {
        auto* object = static_cast<ChartImage*>(out);
        const bool ok = LoadChartImageFile(object, folder, hash, quiet);
        out = object;
        return ok;
    }
    case kGIFileRadProbeSetCore:
    {
        auto* object = static_cast<Enlighten::RadProbeSetCore*>(out);
        const bool ok = LoadRadProbeSetCoreFile(object, folder, hash, kGIPlatformDefault, quiet);
        out = object;
        return ok;
    }
    // Stands for kGIFileProbeSetPositions, the one kind without a case of its own. A new kind
    // would silently end up here until it gets its own case.
    default:
    {
        auto* object = static_cast<ProbeSetPositions*>(out);
        const bool ok = LoadProbeSetPositionsFile(object, folder, hash, quiet);
        out = object;
        return ok;
    }
    }
}

// An allocator that remembers the largest request, to show that damaged
// counts never ask for more than the data holds.
class LargestRequestAllocator : public Geo::IGeoAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override
    {
        // Noted before the request is passed on, so one that then fails still counts.
        largest = std::max(largest, size);
        return m_Ansi.Allocate(size, alignment, file, line, tag);
    }
    void Free(void* pointer, const char* file, int line, const char* tag) override
    {
        m_Ansi.Free(pointer, file, line, tag);
    }
    size_t largest = 0;

private:
    // Does the real work. Allocate and Free both go to this one instance, so blocks return to
    // where they came from.
    Geo::AnsiAllocator m_Ansi;
};

// Counts the reads and writes that reach the file.
class CountingFileSystem : public MemoryFileSystem
{
public:
    // Its own prefix keeps these files apart from the "gi:" and "archive:" paths of the other
    // tests.
    CountingFileSystem()
        : MemoryFileSystem("count:")
    {
    }
    bool ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read) override
    {
        // Keeps the length asked for, not the bytes delivered, so a page read near the end of a
        // file would still show as a full page.
        reads.push_back(length);
        return MemoryFileSystem::ReadAt(entry, offset, length, buffer, read);
    }
    bool WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written) override
    {
        writes.push_back(length);
        return MemoryFileSystem::WriteAt(entry, offset, length, data, written);
    }
    std::vector<uint64_t> reads;
    std::vector<uint64_t> writes;
};

using GIDataFilesTest = GIFileTest;
} // namespace

TEST(GIDataFileNames, RelativePathsAndPlatformSuffixes)
{
    // Sixteen different bytes, so a swapped byte order would show in the name. The zero byte shows
    // that leading zeros are kept: it has to print as "00".
    const Hash128 hash =
        HashOfBytes({0x3f, 0xa2, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xe1});
    const std::string hex = "3fa200112233445566778899aabbcce1";
    // The first byte in hex names the folder and the whole hash the file. Only some kinds carry a
    // platform suffix: the visibility and position files get none, even when platform 1 is passed.
    EXPECT_EQ(std::string(MakeGIFileRelativePath(hash, kGIFileInputWorkspace, -1).c_str()), "3f/" + hex + ".iws.neo");
    EXPECT_EQ(std::string(MakeGIFileRelativePath(hash, kGIFileVisibilityData, -1).c_str()), "3f/" + hex + ".vis");
    EXPECT_EQ(std::string(MakeGIFileRelativePath(hash, kGIFileRadSystemCore, 0).c_str()), "3f/" + hex + ".rsc.ref");
    EXPECT_EQ(std::string(MakeGIFileRelativePath(hash, kGIFileRadProbeSetCore, 1).c_str()), "3f/" + hex + ".rpc.sse");
    EXPECT_EQ(std::string(MakeGIFileRelativePath(hash, kGIFileProbeSetPositions, 1).c_str()), "3f/" + hex + ".pos");

    // -1 and 5 share one name. The numbers tried outside the known ones give the string "nil", not
    // a null pointer, so the result can still be compared as text.
    const struct
    {
        int32_t platform;
        const char* name;
    } platforms[] = {{-1, "neo"}, {5, "neo"}, {6, "nil"}, {-2, "nil"}, {0, "ref"}, {1, "sse"}, {2, "nil"}};
    for (const auto& row : platforms)
        EXPECT_STREQ(GIPlatformName(row.platform), row.name) << row.platform;
}

TEST_F(GIDataFilesTest, EveryFixtureKindLoadsThroughItsLoader)
{
    const Hash128 system = HashOf(0x1111);
    const Hash128 probes = HashOf(0x2222);
    ASSERT_TRUE(WriteGIFixtureSystem("gi:/scene", system));
    ASSERT_TRUE(WriteGIFixtureProbeSet("gi:/scene", probes));
    ScopedLogCapture log;
    for (int32_t kind = 0; kind < kGIFileKindCount; ++kind)
    {
        void* object = nullptr;
        // The probe-set kinds sit at the end of the kind numbering, so one comparison picks the
        // hash their files were written under. A system kind added behind them would be looked up
        // under the wrong hash.
        const Hash128& hash = kind >= kGIFileRadProbeSetCore ? probes : system;
        EXPECT_TRUE(LoadKind(kind, "gi:/scene", hash, false, object)) << kind;
        EXPECT_NE(object, nullptr) << kind;
        ReleaseLoaded(kind, object);
    }
    EXPECT_TRUE(log.Errors().empty());

    ChartImage* chart = nullptr;
    ASSERT_TRUE(LoadChartImageFile(chart, "gi:/scene", system, false));
    EXPECT_EQ(chart->width, kGIFixtureOutputSize);
    // Looks at the content as well, since a loader that only got the size right would pass the
    // checks above.
    EXPECT_EQ(chart->pixels[kGIFixtureOutputSize - 1], 1u);
    ChartImage::Destroy(chart);
}

TEST_F(GIDataFilesTest, ArchiveFoldersFallBackToTheSharedLightmapsFolder)
{
    const Hash128 hash = HashOf(0x3333);
    const core::string relative = MakeGIFileRelativePath(hash, kGIFileProbeSetPositions, -1);
    // The same file goes into both Lightmaps folders, and none into the X/Y folders that are
    // loaded from. The second load can therefore fail only because of the prefix of its folder,
    // not because a shared copy is lacking.
    ASSERT_TRUE(WriteGIDataFile("archive:/Lightmaps", hash, kGIFileProbeSetPositions,
                                MakeGIFixtureBytes(kGIFileProbeSetPositions, hash)));
    ASSERT_TRUE(WriteGIDataFile("gi:/Lightmaps", hash, kGIFileProbeSetPositions,
                                MakeGIFixtureBytes(kGIFileProbeSetPositions, hash)));

    ScopedLogCapture log;
    ProbeSetPositions* positions = nullptr;
    EXPECT_TRUE(LoadProbeSetPositionsFile(positions, "archive:/X/Y", hash, false));
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(positions->positions.size(), kGIFixtureProbeCount);
    ProbeSetPositions::Destroy(positions);
    EXPECT_TRUE(log.Errors().empty());

    // Outside "archive:/" there is no second place to look.
    positions = nullptr;
    EXPECT_FALSE(LoadProbeSetPositionsFile(positions, "gi:/X/Y", hash, false));
    EXPECT_EQ(positions, nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    // The message names the path relative to the GI folder, not the folder that was searched.
    EXPECT_EQ(log.Errors()[0], "Failed opening GI file: '" + std::string(relative.c_str()) + "'.\n");
}

TEST_F(GIDataFilesTest, MissingFilesLeaveTheOutObjectAndLogUnlessQuiet)
{
    const Hash128 hash = HashOf(0x4444);
    for (int32_t kind = 0; kind < kGIFileKindCount; ++kind)
    {
        ScopedLogCapture log;
        // Any address that is not null will do: it is only compared, to show that a missing file
        // leaves the caller's pointer untouched.
        void* sentinel = &log;
        void* out = sentinel;
        EXPECT_FALSE(LoadKind(kind, "gi:/none", hash, true, out)) << kind;
        EXPECT_EQ(out, sentinel) << kind;
        EXPECT_TRUE(log.Errors().empty()) << kind;
        EXPECT_FALSE(LoadKind(kind, "gi:/none", hash, false, out)) << kind;
        EXPECT_EQ(out, sentinel) << kind;
        const core::string relative = MakeGIFileRelativePath(hash, kind, -1);
        // Exactly one entry after two failed loads: the quiet one logged nothing.
        EXPECT_EQ(log.Count("Failed opening GI file: '" + std::string(relative.c_str()) + "'.\n"), 1u) << kind;
    }
}

TEST_F(GIDataFilesTest, UndecodableFilesFailLoudlyOrGiveNullWhenQuiet)
{
    const Hash128 hash = HashOf(0x5555);
    // Each row is readable as a file but not as its kind. The two input workspace rows spoil one
    // header word each: first the magic, then the number behind it. Others stop right after the
    // header or hold too few values, and the last file is empty.
    const struct
    {
        int32_t kind;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {kGIFileInputWorkspace, GIWords({0xAD105175u, 16})},
        {kGIFileInputWorkspace, GIWords({Enlighten::kSerializedMagic, 15})},
        {kGIFileClusterAlbedoWorkspace, GIWords({Enlighten::kSerializedMagic, 16})},
        {kGIFileRadSystemCore, GIWords({Enlighten::kSerializedMagic, 40})},
        {kGIFileRadProbeSetCore, GIWords({Enlighten::kSerializedMagic, 37})},
        {kGIFileVisibilityData, GIWords({8, 1})},
        {kGIFileRgbxTexture, GIWords({2, 2, 0})},
        {kGIFileChartImage, GIWords({4})},
        {kGIFileProbeSetPositions, {}},
    };
    for (const auto& row : cases)
    {
        // Both input workspace rows share a path, so the second write has to replace the first
        // file.
        ASSERT_TRUE(WriteGIDataFile("gi:/bad", hash, row.kind, row.bytes));
        const core::string relative = MakeGIFileRelativePath(hash, row.kind, -1);
        ScopedLogCapture log;
        void* out = nullptr;
        EXPECT_FALSE(LoadKind(row.kind, "gi:/bad", hash, false, out)) << row.kind;
        EXPECT_EQ(out, nullptr);
        ASSERT_EQ(log.Errors().size(), 1u) << row.kind;
        EXPECT_EQ(log.Errors()[0], "Failed reading from: '" + std::string(relative.c_str()) + "'.\n");

        log.Clear();
        // Starts as a non-null address, so the null seen afterwards must have been written by the
        // loader.
        out = &log;
        // In quiet mode an undecodable file counts as a success with a null object, while a
        // missing one still answers false. A quiet caller therefore has to check the object as
        // well as the result.
        EXPECT_TRUE(LoadKind(row.kind, "gi:/bad", hash, true, out)) << row.kind;
        EXPECT_EQ(out, nullptr) << row.kind;
        EXPECT_TRUE(log.Errors().empty());
    }
}

TEST(GIDataReaders, EveryCutOfAFixtureIsRefused)
{
    // A stream that ends anywhere before the last byte never decodes.
    const Hash128 hash{7, 9};
    for (int32_t kind = 0; kind < kGIFileKindCount; ++kind)
    {
        const std::vector<uint8_t> bytes = MakeGIFixtureBytes(kind, hash);
        ASSERT_FALSE(bytes.empty());
        // Starts at an empty stream and stops one byte short of the full fixture. The full length
        // is left out because it has to decode, which EveryFixtureKindLoadsThroughItsLoader
        // covers.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            // The stream is told only the shortened length, although the bytes behind the cut are
            // still in memory. A reader has to go by the stream's end.
            Geo::MemoryStream stream(bytes.data(), length);
            void* object = nullptr;
            switch (kind)
            {
            case kGIFileInputWorkspace:
                object = Enlighten::ReadInputWorkspace(stream);
                break;
            case kGIFileVisibilityData:
                object = Enlighten::ReadPrecomputedVisibilityData(stream);
                break;
            case kGIFileClusterAlbedoWorkspace:
                object = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream);
                break;
            case kGIFileRadSystemCore:
                object = Enlighten::ReadRadSystemCore(stream);
                break;
            case kGIFileRgbxTexture:
                object = DecodeRgbxTexture(stream);
                break;
            case kGIFileChartImage:
                object = DecodeChartImage(stream);
                break;
            case kGIFileRadProbeSetCore:
                object = Enlighten::ReadRadProbeSetCore(stream);
                break;
            default:
                object = DecodeProbeSetPositions(stream);
                break;
            }
            EXPECT_EQ(object, nullptr) << "kind " << kind << " cut at " << length;
            // Matters when the check above fails: a wrongly decoded object is freed and the loop
            // can go on to the next cut.
            ReleaseLoaded(kind, object);
        }
    }
}

TEST(GIDataReaders, DamagedCountsNeverAllocateMoreThanTheDataHolds)
{
    LargestRequestAllocator allocator;
    // This setting reaches beyond the test, and the allocator is a local. It must be taken back
    // before the function ends, so the loop uses EXPECT, which carries on after a failure, and not
    // ASSERT, which would return early.
    Geo::SetAllocator(&allocator);
    const uint32_t m = Enlighten::kSerializedMagic;
    // Each reader gets a count far beyond the few bytes that follow it.
    using Reader = bool (*)(Geo::IGeoStream&);
    const struct
    {
        // Reduces readers with different result types to one signature: whether an object came
        // out.
        Reader decodes;
        // The cluster albedo reader appears twice. In the first row its first count is the huge
        // one; in the second that count is 1 and a later one is huge, so checking only the first
        // would not be enough.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {[](Geo::IGeoStream& s) { return Enlighten::ReadInputWorkspace(s) != nullptr; },
         GIWords({m, 16, 1, 2, 3, 4, 0xFFFFFFFFu, 0})},
        {[](Geo::IGeoStream& s) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s) != nullptr; },
         GIWords({m, 12, 1, 2, 3, 4, 0x40000000u, 0})},
        {[](Geo::IGeoStream& s) { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s) != nullptr; },
         GIWords({m, 12, 1, 2, 3, 4, 1, 0, 0x10000000u, 0})},
        {[](Geo::IGeoStream& s) { return Enlighten::ReadRadSystemCore(s) != nullptr; },
         GIWords({m, 37, 1, 2, 3, 4, 0x10000, 0x10000, 0})},
        {[](Geo::IGeoStream& s) { return Enlighten::ReadRadProbeSetCore(s) != nullptr; },
         GIWords({m, 40, 1, 2, 3, 4, 0xFFFFFFF0u, 0})},
        {[](Geo::IGeoStream& s) { return Enlighten::ReadPrecomputedVisibilityData(s) != nullptr; },
         GIWords({0x7FFFFFFFu, 0})},
        {[](Geo::IGeoStream& s) { return DecodeRgbxTexture(s) != nullptr; }, GIWords({0xFFFF, 0xFFFF, 0})},
    };
    for (const auto& row : cases)
    {
        Geo::MemoryStream stream(row.bytes.data(), row.bytes.size());
        EXPECT_FALSE(row.decodes(stream));
    }
    Geo::SetAllocator(nullptr);
    // The bound leaves room for the small records a reader may create before it meets the count,
    // yet lies far below what the counts ask for. The texture row alone claims 65535 × 65535
    // texels.
    EXPECT_LT(allocator.largest, 4096u);
}

TEST(GIDataReaders, ChartImageSizes)
{
    // 4 × 4 with 15 values fails; 0 × 0 is an empty image without pixels.
    std::vector<uint8_t> short4x4 = GIWords({4, 4});
    // Fifteen words, one fewer than the 4 × 4 = 16 that the size in front of them announces.
    const std::vector<uint8_t> values = GIWords({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    short4x4.insert(short4x4.end(), values.begin(), values.end());
    Geo::MemoryStream shortStream(short4x4.data(), short4x4.size());
    EXPECT_EQ(DecodeChartImage(shortStream), nullptr);

    const std::vector<uint8_t> empty = GIWords({0, 0});
    Geo::MemoryStream emptyStream(empty.data(), empty.size());
    ChartImage* image = DecodeChartImage(emptyStream);
    // An empty image is a valid object with null pixels, so a caller cannot take a non-null image
    // as proof that there are texels to read.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels, nullptr);
    ChartImage::Destroy(image);

    // 65536 × 65536 is 2^32 texels: a 32-bit product would wrap to an empty
    // success, an unchecked one would ask for 16 GiB. It must fail without
    // taking a block.
    const std::vector<uint8_t> huge = GIWords({65536, 65536, 1, 2, 3, 4});
    Geo::MemoryStream hugeStream(huge.data(), huge.size());
    // Reads into an existing record instead of going through DecodeChartImage, which would only
    // hand back null. This way the record can be examined after the failure for a block that was
    // taken.
    ChartImage* record = ChartImage::Create(0, 0);
    EXPECT_FALSE(ChartImage::Read(*record, hugeStream));
    EXPECT_EQ(record->pixels, nullptr);
    ChartImage::Destroy(record);
}

TEST(GIDataReaders, ProbePositionCounts)
{
    // A count of zero is a valid, empty set. That differs from a file without even a count, which
    // UndecodableFilesFailLoudlyOrGiveNullWhenQuiet expects to be refused.
    const std::vector<uint8_t> none = GIWords({0});
    Geo::MemoryStream noneStream(none.data(), none.size());
    ProbeSetPositions* positions = DecodeProbeSetPositions(noneStream);
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(positions->positions.size(), 0u);
    ProbeSetPositions::Destroy(positions);

    // A count the file cannot hold is refused before the array grows.
    const std::vector<uint8_t> tooMany = GIWords({0x08000000u, 1, 2, 3, 4});
    Geo::MemoryStream tooManyStream(tooMany.data(), tooMany.size());
    ProbeSetPositions* direct = ProbeSetPositions::Create();
    EXPECT_FALSE(ReadProbeSetPositions(tooManyStream, *direct));
    // Capacity and not size is checked, because an array that had grown and was then emptied would
    // also have size 0.
    EXPECT_EQ(direct->positions.capacity(), 0u);
    ProbeSetPositions::Destroy(direct);
}

TEST_F(GIDataFilesTest, GeoStreamPagesReadsAndPassesLargeRequestsThrough)
{
    // Declared before the guard below, so it is destroyed after it: the file system is unmounted
    // while it still exists. The accessors live in inner blocks and are gone by then.
    CountingFileSystem counting;
    ASSERT_TRUE(FileSystemInstance()->Mount(&counting));
    // Unmounted on every way out, also after a failed assertion.
    struct Unmount
    {
        CountingFileSystem& handler;
        ~Unmount() { FileSystemInstance()->Unmount(&handler); }
    } unmount{counting};
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), "count:/data"));
    // Drops whatever was recorded while the file was being written, so the list below holds only
    // the stream's reads.
    counting.reads.clear();
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenPath("count:/data", kFileModeRead, 0));
        VeltoGeoStream stream(accessor);
        uint8_t small[8] = {};
        // The arguments are element size and element count, and the result counts whole elements.
        // A count of zero must neither move the position nor load a page.
        EXPECT_EQ(stream.Read(small, 4, 0), 0u);
        EXPECT_EQ(stream.GetPosition(), 0);
        EXPECT_TRUE(counting.reads.empty());

        // Takes 2 × 4 = 8 bytes. The second call overwrites the buffer with bytes 8 to 15, which
        // is why its first byte is compared with bytes[8].
        EXPECT_EQ(stream.Read(small, 4, 2), 2u);
        EXPECT_EQ(stream.Read(small, 4, 2), 2u);
        EXPECT_EQ(small[0], bytes[8]);
        // One page read serves both.
        EXPECT_EQ(counting.reads, std::vector<uint64_t>({4096}));

        std::vector<uint8_t> large(5000);
        // More than a page of 4096 bytes, so it goes to the file as one request. It has to start
        // at the stream's position 16, not at 4096 where the page read left off, and so ends at 16
        // + 5000 = 5016.
        EXPECT_EQ(stream.Read(large.data(), 1, large.size()), large.size());
        EXPECT_EQ(counting.reads, std::vector<uint64_t>({4096, 5000}));
        EXPECT_EQ(large[0], bytes[16]);
        EXPECT_EQ(stream.GetPosition(), 5016);

        // Past the end: the whole elements that were there, ok cleared,
        // position kept.
        stream.SetPosition(9996);
        uint32_t words[4] = {};
        // Only four of the 16 requested bytes are left in the 10000-byte file, enough for one
        // word. The position stays at 9996 although that word was delivered, so a caller cannot
        // work out from it how much arrived.
        EXPECT_EQ(stream.Read(words, 4, 4), 1u);
        EXPECT_FALSE(stream.IsOk());
        EXPECT_EQ(stream.GetPosition(), 9996);
    }
    {
        FileAccessor accessor;
        ASSERT_TRUE(accessor.OpenPath("count:/written", kFileModeWrite, 0));
        VeltoGeoStream stream(accessor);
        const std::vector<uint8_t> large(5000, 0xAB);
        const uint32_t word = 0x01020304u;
        EXPECT_EQ(stream.Write(&word, 4, 1), 1u);
        // The four bytes sit in the stream's page buffer and have not reached the file yet.
        EXPECT_TRUE(counting.writes.empty());
        // Leaving the page writes the buffer out; the large block goes
        // straight to the file.
        EXPECT_EQ(stream.Write(large.data(), 1, large.size()), large.size());
        // The order matters as much as the sizes: the buffered word has to go out before the large
        // block that follows it in the file. Together they give the position 4 + 5000 = 5004.
        EXPECT_EQ(counting.writes, std::vector<uint64_t>({4, 5000}));
        EXPECT_EQ(stream.GetPosition(), 5004);
    }
}
