/*
 * Maps a hash, data kind and platform to a relative path, opens that file under a scene's folder
 * or the shared archive folder, and decodes it into an object the caller owns. The public loaders
 * differ in kind, platform and decoder, and all run through one template that does the path, open,
 * decode and error steps in order. Chart images have their format here, with creation,
 * destruction, reading and writing; the other formats are left to the kit's or the probe
 * positions' own readers. No state is kept between calls.
 */
#include "Runtime/GI/GIDataFiles.h"

#include <cstring>
#include <new>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VeltoGeoStream.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
struct GIFileKindInfo
{
    // Without a dot; MakeGIFileRelativePath adds it.
    const char* extension;
    bool platformSuffix;
};

// Indexed directly by GIDataFileKind, so the rows must stay in enum order. A new kind without a
// row would still compile, but its extension would be a null pointer.
constexpr GIFileKindInfo kGIFileKinds[kGIFileKindCount] = {
    {"iws", true},  {"vis", false}, {"caw", false}, {"rsc", true},
    {"rgb", false}, {"ecm", false}, {"rpc", true},  {"pos", false},
};

bool OpenGIPath(FileAccessor& accessor, const core::string& path)
{
    return accessor.Open(FileEntry(path.c_str()), kFileModeRead, 0);
}

// The loader shape every kind shares: open, decode, store, report, close.
template <typename T, typename TDecode>
bool LoadGIFile(T*& out, const core::string& folder, const Hash128& hash, int32_t kind, int32_t platform, bool quiet,
                TDecode decode)
{
    // Kept apart from the folder because both error messages name the file by this relative path,
    // whichever folder was tried.
    const core::string relative = MakeGIFileRelativePath(hash, kind, platform);
    FileAccessor accessor;
    if (!OpenGIFile(accessor, folder, relative, quiet))
        return false;
    T* result = nullptr;
    {
        // The inner scope ends the stream's life before the accessor it was built on is closed.
        VeltoGeoStream stream(accessor);
        result = decode(stream);
    }
    // Stored even when null, and a pointer already in out is overwritten without being released,
    // so the caller must let go of an older object first. A quiet caller must also test out
    // itself, since true does not prove that data was decoded.
    out = result;
    accessor.Close();
    if (result == nullptr && !quiet)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed reading from: '%s'.\n", relative.c_str());
        return false;
    }
    return true;
}
} // namespace

const char* GIDataFileExtension(int32_t kind)
{
    // The range check comes first because kind is a plain int32_t and may lie outside the table.
    return kind >= 0 && kind < kGIFileKindCount ? kGIFileKinds[kind].extension : "";
}

const char* GIPlatformName(int32_t platform)
{
    static const char* const kNames[] = {"ref", "sse", "nil", "nil", "nil", "neo"};
    if (platform == -1)
        return "neo";
    if (platform >= 0 && platform < 6)
        return kNames[platform];
    return "nil";
}

core::string MakeGIFileRelativePath(const Hash128& hash, const char* extension)
{
    // The hex string follows the hash's bytes in memory order, so file names depend on the layout
    // of Hash128.
    const core::string hex = HexOf16Bytes(reinterpret_cast<const uint8_t*>(&hash));
    // The first byte's two digits name a subfolder: a hash starting 3fa2 goes to 3f/3fa2…, which
    // spreads the files over at most 256 folders.
    core::string path = hex.substr(0, 2);
    path += "/";
    path += hex;
    path += ".";
    path += extension;
    return path;
}

core::string MakeGIFileRelativePath(const Hash128& hash, int32_t kind, int32_t platform)
{
    core::string extension = GIDataFileExtension(kind);
    // For kind 0 and platform 1, "iws" becomes "iws.sse"; for kind 1 the platform is ignored and
    // "vis" stays. A kind outside the list has an empty extension, so its path ends in the bare
    // dot.
    if (kind >= 0 && kind < kGIFileKindCount && kGIFileKinds[kind].platformSuffix)
        extension = AppendPathExtension(extension, GIPlatformName(platform));
    return MakeGIFileRelativePath(hash, extension.c_str());
}

core::string JoinGIFolderPath(const core::string& folder, const core::string& relative)
{
    const core::string joined = AppendPathComponent(folder, relative);
    FileSystemRoot* root = FileSystemInstance();
    // The test is on the folder, not the joined path; a relative folder is resolved through the
    // file system root.
    if (root->IsAbsolutePath(folder.c_str()))
        return joined;
    return root->ToAbsolutePath(joined.c_str());
}

bool OpenGIFile(FileAccessor& accessor, const core::string& folder, const core::string& relative, bool quiet)
{
    if (OpenGIPath(accessor, JoinGIFolderPath(folder, relative)))
        return true;
    bool opened = false;
    // The comparison covers the 9 characters before the terminator; counting the terminator too
    // would match nothing but the bare prefix.
    static const char kArchivePrefix[] = "archive:/";
    if (std::strncmp(folder.c_str(), kArchivePrefix, sizeof(kArchivePrefix) - 1) == 0)
    {
        // Scenes read from an archive keep their GI data in one folder for all
        // of them, two levels above the scene's own.
        const core::string base = DeleteLastPathComponent(DeleteLastPathComponent(folder));
        const core::string fallback = AppendPathComponent(base, "Lightmaps");
        // The same accessor serves the second attempt, so it is reset from the failed first one
        // before being opened again.
        accessor.Close();
        opened = OpenGIPath(accessor, JoinGIFolderPath(fallback, relative));
    }
    if (!opened && !quiet)
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed opening GI file: '%s'.\n", relative.c_str());
    return opened;
}

ChartImage* ChartImage::Create(int32_t width, int32_t height)
{
    // Record and pixels are separate blocks under one memory label, so an image must be freed
    // through Destroy, never with delete.
    void* memory = VELTO_MALLOC_ALIGNED(kMemGI, sizeof(ChartImage), 16);
    if (memory == nullptr)
        return nullptr;
    auto* image = new (memory) ChartImage();
    image->width = width;
    image->height = height;
    if (width > 0 && height > 0)
    {
        // Four bytes per texel, multiplied in 64 bits: 4 × 2 gives 32 bytes, and even two sides of
        // 2147483647 do not wrap.
        const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
        image->pixels = static_cast<uint32_t*>(VELTO_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(bytes), 16));
        if (image->pixels == nullptr)
        {
            // pixels is still null here, so Destroy frees just the record.
            Destroy(image);
            return nullptr;
        }
        std::memset(image->pixels, 0, static_cast<size_t>(bytes));
    }
    return image;
}

void ChartImage::Destroy(ChartImage* image)
{
    if (image == nullptr)
        return;
    if (image->pixels != nullptr)
        VELTO_FREE(kMemGI, image->pixels);
    image->~ChartImage();
    VELTO_FREE(kMemGI, image);
}

bool ChartImage::Read(ChartImage& image, Geo::IGeoStream& stream)
{
    int32_t size[2] = {};
    if (stream.Read(&size[0], 4, 1) != 1 || stream.Read(&size[1], 4, 1) != 1)
        return false;
    // The sizes are stored before the remaining checks, so after a false return they need not
    // match the pixel block. DecodeChartImage therefore destroys the record on failure.
    image.width = size[0];
    image.height = size[1];
    // The product is taken in 64 bits: two large sides must neither wrap to
    // an empty image nor ask for more memory than the file holds.
    const int64_t texels = int64_t(size[0]) * int64_t(size[1]);
    // Tells an empty record from a malformed one. 0 × 5 gives 0 texels and succeeds without a
    // block; -2 × -3 gives a product of 6, which no real image can have, and fails. In both cases
    // the old block is released.
    if (size[0] <= 0 || size[1] <= 0 || texels <= 0)
    {
        if (image.pixels != nullptr)
            VELTO_FREE(kMemGI, image.pixels);
        image.pixels = nullptr;
        return texels <= 0;
    }
    // Dividing the bytes left avoids another multiplication: with 32 bytes left, 4 × 2 passes and
    // 3 × 3 is refused. This runs before the old block is freed and before anything is allocated,
    // so a forged size costs no memory.
    if (texels > Geo::BytesLeft(stream) / 4)
        return false;
    if (image.pixels != nullptr)
        VELTO_FREE(kMemGI, image.pixels);
    image.pixels = static_cast<uint32_t*>(VELTO_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(texels) * 4, 16));
    if (image.pixels == nullptr)
        return false;
    return stream.Read(image.pixels, 4, static_cast<size_t>(texels)) == static_cast<size_t>(texels);
}

bool ChartImage::Write(const ChartImage& image, Geo::IGeoStream& stream)
{
    const int32_t size[2] = {image.width, image.height};
    if (stream.Write(size, 4, 2) != 2)
        return false;
    const int64_t texels = int64_t(image.width) * int64_t(image.height);
    // Mirrors the empty case of Read: the two sizes are the whole record. The width test catches
    // two negative sides, whose product is positive; past it, both sides are above zero.
    if (texels <= 0 || image.width <= 0)
        return true;
    return image.pixels != nullptr &&
           stream.Write(image.pixels, 4, static_cast<size_t>(texels)) == static_cast<size_t>(texels);
}

Geo::GeoRGBXTexture* DecodeRgbxTexture(Geo::IGeoStream& stream)
{
    Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
    // A texture that fails to load is given back through Release, so a null result leaves the
    // caller nothing to free.
    if (texture != nullptr && !texture->Load(stream, -1))
    {
        texture->Release();
        texture = nullptr;
    }
    return texture;
}

ChartImage* DecodeChartImage(Geo::IGeoStream& stream)
{
    // Starts as an empty record without pixels; Read allocates the block once the stored size has
    // passed its checks.
    ChartImage* image = ChartImage::Create(0, 0);
    if (image != nullptr && !ChartImage::Read(*image, stream))
    {
        ChartImage::Destroy(image);
        image = nullptr;
    }
    return image;
}

ProbeSetPositions* DecodeProbeSetPositions(Geo::IGeoStream& stream)
{
    ProbeSetPositions* positions = ProbeSetPositions::Create();
    // A half-read set is destroyed here, so the loader sees either a complete object or null.
    if (positions != nullptr && !ReadProbeSetPositions(stream, *positions))
    {
        ProbeSetPositions::Destroy(positions);
        positions = nullptr;
    }
    return positions;
}

bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash,
                            int32_t platform, bool quiet)
{
    // The template deduces the result type from out, so the reader must return that same pointer
    // type.
    return LoadGIFile(out, folder, hash, kGIFileInputWorkspace, platform, quiet,
                      [](Geo::IGeoStream& stream) { return Enlighten::ReadInputWorkspace(stream); });
}

bool LoadVisibilityDataFile(Enlighten::PrecomputedVisibilityData*& out, const core::string& folder, const Hash128& hash,
                            bool quiet)
{
    // This kind has no platform suffix, so the platform passed here does not change the path.
    return LoadGIFile(out, folder, hash, kGIFileVisibilityData, kGIPlatformDefault, quiet,
                      [](Geo::IGeoStream& stream) { return Enlighten::ReadPrecomputedVisibilityData(stream); });
}

bool LoadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder,
                                    const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, kGIFileClusterAlbedoWorkspace, kGIPlatformDefault, quiet,
                      [](Geo::IGeoStream& stream)
                      { return Enlighten::ReadClusterAlbedoWorkspaceMaterialData(stream); });
}

bool LoadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash,
                           int32_t platform, bool quiet)
{
    return LoadGIFile(out, folder, hash, kGIFileRadSystemCore, platform, quiet,
                      [](Geo::IGeoStream& stream) { return Enlighten::ReadRadSystemCore(stream); });
}

bool LoadRgbxTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, kGIFileRgbxTexture, kGIPlatformDefault, quiet, DecodeRgbxTexture);
}

bool LoadChartImageFile(ChartImage*& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, kGIFileChartImage, kGIPlatformDefault, quiet, DecodeChartImage);
}

bool LoadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash,
                             int32_t platform, bool quiet)
{
    // Probe set cores carry a platform suffix like input workspaces and system cores, so the
    // caller's platform selects which file is opened.
    return LoadGIFile(out, folder, hash, kGIFileRadProbeSetCore, platform, quiet,
                      [](Geo::IGeoStream& stream) { return Enlighten::ReadRadProbeSetCore(stream); });
}

bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, bool quiet)
{
    return LoadGIFile(out, folder, hash, kGIFileProbeSetPositions, kGIPlatformDefault, quiet, DecodeProbeSetPositions);
}
