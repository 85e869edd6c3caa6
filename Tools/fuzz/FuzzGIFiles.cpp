// Precomputed GI data files: the input is one kind byte (modulo the eight
// kinds) and the file's bytes. They are stored as that kind's file of one
// system in a memory folder and loaded through the loader of the kind, the
// engine's file stream under the reader, and read again from memory by the
// kind's decoder. Whatever decodes is walked (every chart index, every probe
// position) and released, so an accepted count must describe bytes the file
// holds.
#include <bit>
#include <cstdint>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// Volatile, so the compiler must keep the reads that feed it; otherwise the walks could be dropped
// as unused work. The sum is unsigned and may wrap freely.
volatile uint32_t s_Sink = 0;

// Touches a float the readers made; any bit pattern (a NaN or a value past
// the integers' range too) is fine, so it goes in by its bits.
uint32_t FloatBits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// Takes over the object: reads as much as its own counts claim, then frees it with the release
// call of its type. The kind must be the one the object was loaded or decoded as, since it alone
// picks the cast from void*.
void WalkAndRelease(int32_t kind, void* object)
{
    // Null is what a refused file leaves, so callers pass results on untested.
    if (object == nullptr)
        return;
    switch (kind)
    {
    case kGIFileInputWorkspace:
    {
        auto* workspace = static_cast<Enlighten::InputWorkspace*>(object);
        // Both arrays are flat, with three floats to a point: 4 points mean indices 0 to 11.
        for (uint32_t i = 0; i < workspace->pointCount * 3; ++i)
            s_Sink = s_Sink + FloatBits(workspace->positions[i]) + FloatBits(workspace->normals[i]);
        Enlighten::ReleaseInputWorkspace(workspace);
        break;
    }
    case kGIFileVisibilityData:
    {
        auto* visibility = static_cast<Enlighten::PrecomputedVisibilityData*>(object);
        for (int32_t i = 0; i < visibility->length; ++i)
            s_Sink = s_Sink + visibility->bytes[i];
        Enlighten::ReleasePrecomputedVisibilityData(visibility);
        break;
    }
    case kGIFileClusterAlbedoWorkspace:
    {
        auto* materials = static_cast<Enlighten::ClusterAlbedoWorkspaceMaterialData*>(object);
        for (uint32_t i = 0; i < materials->pointCount; ++i)
            s_Sink = s_Sink + materials->albedoTexel[i];
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materials);
        break;
    }
    case kGIFileRadSystemCore:
    {
        auto* core = static_cast<Enlighten::RadSystemCore*>(object);
        int32_t width = 0;
        int32_t height = 0;
        // The size isn't read from a field here; the call fills in width and height, which bound
        // the texelPoint walk.
        Enlighten::GetTextureSize(core, width, height);
        // The product is taken in 64 bits, as two 32-bit sizes can exceed the int range: 65536 by
        // 65536 is 4294967296.
        for (int64_t i = 0; i < int64_t(width) * height; ++i)
            s_Sink = s_Sink + core->texelPoint[i];
        Enlighten::ReleaseRadSystemCore(core);
        break;
    }
    case kGIFileRgbxTexture:
    {
        auto* texture = static_cast<Geo::GeoRGBXTexture*>(object);
        for (int64_t i = 0; i < int64_t(texture->GetWidth()) * texture->GetHeight(); ++i)
            s_Sink = s_Sink + texture->GetPixels()[i];
        texture->Release();
        break;
    }
    case kGIFileChartImage:
    {
        auto* chart = static_cast<ChartImage*>(object);
        // A chart may arrive with no pixels; it skips the walk but is still destroyed.
        if (chart->pixels != nullptr)
            for (int64_t i = 0; i < int64_t(chart->width) * chart->height; ++i)
                s_Sink = s_Sink + chart->pixels[i];
        ChartImage::Destroy(chart);
        break;
    }
    case kGIFileRadProbeSetCore:
    {
        auto* core = static_cast<Enlighten::RadProbeSetCore*>(object);
        for (uint32_t i = 0; i < core->probeCount; ++i)
            s_Sink = s_Sink + FloatBits(core->skyVisibility[i]);
        Enlighten::ReleaseRadProbeSetCore(core);
        break;
    }
    // Stands for the probe positions, the one kind without a label of its own above. This holds
    // because the caller has already brought the kind into range.
    default:
    {
        auto* positions = static_cast<ProbeSetPositions*>(object);
        // Reading x and w touches the first and last component of each position, so an element cut
        // short at the end of the array is still noticed.
        for (const Vector4f& position : positions->positions)
            s_Sink = s_Sink + FloatBits(position.x) + FloatBits(position.w);
        ProbeSetPositions::Destroy(positions);
        break;
    }
    }
}

// Goes through the file loaders and gives back an object the caller must release, or null.
void* Load(int32_t kind, const core::string& folder, const Hash128& hash)
{
    switch (kind)
    {
// The call argument names the local variable object, which the loader sets by reference. Whatever
// the loader returns is ignored: a pointer still null is the sign of failure. The typed pointer is
// needed for that reference, and turns into void* only on return.
#define GI_FUZZ_LOAD(kindValue, Type, call)                                                                            \
    case kindValue:                                                                                                    \
    {                                                                                                                  \
        Type* object = nullptr;                                                                                        \
        call;                                                                                                          \
        return object;                                                                                                 \
    }
        GI_FUZZ_LOAD(kGIFileInputWorkspace, Enlighten::InputWorkspace,
                     LoadInputWorkspaceFile(object, folder, hash, kGIPlatformDefault, true))
        GI_FUZZ_LOAD(kGIFileVisibilityData, Enlighten::PrecomputedVisibilityData,
                     LoadVisibilityDataFile(object, folder, hash, true))
        GI_FUZZ_LOAD(kGIFileClusterAlbedoWorkspace, Enlighten::ClusterAlbedoWorkspaceMaterialData,
                     LoadClusterAlbedoWorkspaceFile(object, folder, hash, true))
        GI_FUZZ_LOAD(kGIFileRadSystemCore, Enlighten::RadSystemCore,
                     LoadRadSystemCoreFile(object, folder, hash, kGIPlatformDefault, true))
        GI_FUZZ_LOAD(kGIFileRgbxTexture, Geo::GeoRGBXTexture, LoadRgbxTextureFile(object, folder, hash, true))
        GI_FUZZ_LOAD(kGIFileChartImage, ChartImage, LoadChartImageFile(object, folder, hash, true))
        GI_FUZZ_LOAD(kGIFileRadProbeSetCore, Enlighten::RadProbeSetCore,
                     LoadRadProbeSetCoreFile(object, folder, hash, kGIPlatformDefault, true))
        GI_FUZZ_LOAD(kGIFileProbeSetPositions, ProbeSetPositions, LoadProbeSetPositionsFile(object, folder, hash, true))
#undef GI_FUZZ_LOAD
    default:
        return nullptr;
    }
}

// The same kinds as in Load, but straight from a stream with no file below it. For each kind the
// type returned here must match the cast in WalkAndRelease.
void* Decode(int32_t kind, Geo::IGeoStream& stream)
{
    switch (kind)
    {
    case kGIFileInputWorkspace:
        return Enlighten::ReadInputWorkspace(stream);
    case kGIFileVisibilityData:
        return Enlighten::ReadPrecomputedVisibilityData(stream);
    case kGIFileClusterAlbedoWorkspace:
        return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream);
    case kGIFileRadSystemCore:
        return Enlighten::ReadRadSystemCore(stream);
    case kGIFileRgbxTexture:
        return DecodeRgbxTexture(stream);
    case kGIFileChartImage:
        return DecodeChartImage(stream);
    case kGIFileRadProbeSetCore:
        return Enlighten::ReadRadProbeSetCore(stream);
    default:
        return DecodeProbeSetPositions(stream);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    // The comma expression makes this a once-per-process step: the static's initialiser acquires
    // the memory file system on the first input only. It has to come before the write to the mem:
    // folder below.
    static bool s_MemoryMounted = (FileSystemInstance()->AcquireMemoryFileSystem(), true);
    (void)s_MemoryMounted;
    FuzzInput input(data, size);
    // The remainder maps any byte to a valid kind, so no input is wasted: with eight kinds, 13
    // gives 5.
    const int32_t kind = input.Byte() % kGIFileKindCount;
    const std::vector<uint8_t> bytes(input.Data(), input.Data() + input.Size());
    // Writer and loader must get the same hash and folder to meet at the same file. Being
    // constant, they also send every input of one kind to the same place, instead of adding a new
    // name per run.
    const Hash128 hash{0x0123456789abcdefull, 0xfedcba9876543210ull};
    const core::string folder = "mem:/gi";
    // A failed write skips only the loader; the decode from memory below still runs.
    if (WriteGIDataFile(folder, hash, kind, bytes))
        WalkAndRelease(kind, Load(kind, folder, hash));
    // The second pass makes a separate object from the same bytes, so it needs its own walk and
    // release. The stream is given a pointer into bytes, which stays unchanged until the end.
    Geo::MemoryStream stream(bytes.data(), bytes.size());
    WalkAndRelease(kind, Decode(kind, stream));
    return 0;
}
