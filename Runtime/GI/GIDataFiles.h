#pragma once
// The precomputed real-time GI data that ships beside a scene: one small file
// per data kind and per GI system or probe set, named by the 128-bit hash
// ("3f/3fa2….vis"; the kit's own objects carry a platform suffix,
// "3f/3fa2….iws.neo"). These functions find a file (with one fallback for
// scenes read from an archive: "archive:/X/Y/…" is tried again under
// "archive:/Lightmaps/…"), open it, and hand it to the reader of its kind.
// They keep nothing; the caller owns what a loader returns.
//
// The files are outside data: every reader bounds each count it reads by the
// bytes left in the file before it allocates.
//
// Stateless; the data store calls these on the main thread.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Hashing/Hash128.h"

class FileAccessor;
struct ProbeSetPositions;
namespace Geo
{
class IGeoStream;
class GeoRGBXTexture;
} // namespace Geo
namespace Enlighten
{
struct InputWorkspace;
struct PrecomputedVisibilityData;
struct ClusterAlbedoWorkspaceMaterialData;
struct RadSystemCore;
struct RadProbeSetCore;
} // namespace Enlighten

enum GIDataFileKind : int32_t
{
    kGIFileInputWorkspace = 0,
    kGIFileVisibilityData,
    kGIFileClusterAlbedoWorkspace,
    kGIFileRadSystemCore,
    kGIFileRgbxTexture,
    kGIFileChartImage,
    kGIFileRadProbeSetCore,
    kGIFileProbeSetPositions,
    kGIFileKindCount
};

// The platform the loaders of this player ask for.
constexpr int32_t kGIPlatformDefault = -1;

// "iws", "vis", …; "" for a kind outside the list.
const char* GIDataFileExtension(int32_t kind);
// -1 "neo"; 0 to 5 "ref", "sse", "nil", "nil", "nil", "neo"; else "nil".
const char* GIPlatformName(int32_t platform);
// Two hex digits, "/", the 32 hex digits, ".", the extension.
core::string MakeGIFileRelativePath(const Hash128& hash, const char* extension);
// The relative path of the kind, with the platform suffix where the kind has one.
core::string MakeGIFileRelativePath(const Hash128& hash, int32_t kind, int32_t platform);
core::string JoinGIFolderPath(const core::string& folder, const core::string& relative);
// Opens the file for reading; logs "Failed opening GI file: '%s'.\n" unless
// quiet when it is found nowhere.
bool OpenGIFile(FileAccessor& accessor, const core::string& folder, const core::string& relative, bool quiet);

// The chart index of every texel of a system's output, 16-byte aligned,
// under label GI. A record of width × height ≤ 0 has no block.
struct ChartImage
{
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    static ChartImage* Create(int32_t width, int32_t height);
    static void Destroy(ChartImage* image);
    // Replaces the record's contents with the stored form (int32 width,
    // int32 height, width × height uint32). False when a size is missing, when
    // the stream cannot hold width × height indices, or when fewer were read.
    static bool Read(ChartImage& image, Geo::IGeoStream& stream);
    static bool Write(const ChartImage& image, Geo::IGeoStream& stream);
};

// Each loader opens the kind's file of the hash in the folder and decodes it.
// False when the file opens nowhere (out left untouched). Otherwise out is
// set to what the reader gave; a null result is false with "Failed reading
// from: '%s'.\n" unless quiet, and true with null when quiet.
bool LoadInputWorkspaceFile(Enlighten::InputWorkspace*& out, const core::string& folder, const Hash128& hash,
                            int32_t platform, bool quiet);
bool LoadVisibilityDataFile(Enlighten::PrecomputedVisibilityData*& out, const core::string& folder, const Hash128& hash,
                            bool quiet);
bool LoadClusterAlbedoWorkspaceFile(Enlighten::ClusterAlbedoWorkspaceMaterialData*& out, const core::string& folder,
                                    const Hash128& hash, bool quiet);
bool LoadRadSystemCoreFile(Enlighten::RadSystemCore*& out, const core::string& folder, const Hash128& hash,
                           int32_t platform, bool quiet);
bool LoadRgbxTextureFile(Geo::GeoRGBXTexture*& out, const core::string& folder, const Hash128& hash, bool quiet);
bool LoadChartImageFile(ChartImage*& out, const core::string& folder, const Hash128& hash, bool quiet);
bool LoadRadProbeSetCoreFile(Enlighten::RadProbeSetCore*& out, const core::string& folder, const Hash128& hash,
                             int32_t platform, bool quiet);
bool LoadProbeSetPositionsFile(ProbeSetPositions*& out, const core::string& folder, const Hash128& hash, bool quiet);

// The decoders the loaders run, on any stream (the fuzz target and tests
// call them directly); null when the data does not decode.
Geo::GeoRGBXTexture* DecodeRgbxTexture(Geo::IGeoStream& stream);
ChartImage* DecodeChartImage(Geo::IGeoStream& stream);
ProbeSetPositions* DecodeProbeSetPositions(Geo::IGeoStream& stream);
