/*
 * Builds a small, fixed set of GI data in memory and stores it on disk. MakeGIFixtureBytes turns a
 * kind into stored bytes by creating the matching object, filling it, writing it to a memory
 * stream and releasing it. WriteGIDataFile puts such bytes under the path made from the hash, and
 * the two fixture writers chain these steps, stopping at the first failure with earlier files left
 * in place. The kinds agree on point order, chart split and kit GUID, so a layout change in one
 * case has to be carried into the others.
 */
#include "Runtime/GI/GIDataWriter.h"

#include <cstring>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileEntry.h"

namespace
{
Enlighten::GeoGuid GeoIdOf(const Hash128& hash)
{
    // The copy is as long as the GUID's byte array, so Hash128 must be at least that large.
    Enlighten::GeoGuid id;
    std::memcpy(id.bytes, &hash, sizeof(id.bytes));
    return id;
}

// The input point of texel (x, y): one per 2 × 2 quadrant.
uint32_t FixturePointOf(int32_t x, int32_t y)
{
    // Texel (3, 1) gives 0 * 2 + 1 = point 1 and texel (1, 2) gives 1 * 2 + 0 = point 2; the
    // result stays below 4 for the 4 × 4 output.
    return uint32_t((y / 2) * 2 + (x / 2));
}

bool CreateDirectories(const core::string& path)
{
    if (path.empty())
        return true;
    FileEntry entry(path.c_str());
    if (entry.DirectoryExists())
        return true;
    // Parents are made first. The comparison with the path itself ends the recursion at a root
    // that is its own parent.
    const core::string parent = DeleteLastPathComponent(path);
    if (parent != path && !CreateDirectories(parent))
        return false;
    FileEntry created(path.c_str());
    // The second existence check turns a failed create into success when the folder has appeared
    // in the meantime.
    return created.CreateDirectory() || created.DirectoryExists();
}
} // namespace

Hash128 GIFixtureChartMaterial(const Hash128& kitGuid, int32_t chart)
{
    Hash128 material = kitGuid;
    // Chart 0 and chart 1 differ in the lowest bit of the mask, so their ids differ from each
    // other and from the kit GUID.
    material.hash2 ^= 0xC4A27000u + uint64_t(chart);
    return material;
}

std::vector<uint8_t> MakeGIFixtureBytes(int32_t kind, const Hash128& hash)
{
    return MakeGIFixtureBytes(kind, hash, hash);
}

std::vector<uint8_t> MakeGIFixtureBytes(int32_t kind, const Hash128&, const Hash128& kitGuid)
{
    // The file hash has no name here because it does not enter the bytes; the identity stored
    // inside comes from the kit GUID.
    const Enlighten::GeoGuid id = GeoIdOf(kitGuid);
    Geo::MemoryStream stream;
    constexpr int32_t size = kGIFixtureOutputSize;
    switch (kind)
    {
    case kGIFileInputWorkspace:
    {
        Enlighten::InputWorkspace* workspace = Enlighten::CreateInputWorkspace(id, kGIFixturePointCount);
        // Point 3 lands at x = 1 * 2 + 1 = 3 and z = 3. The order, x first and then z, is the one
        // FixturePointOf counts in.
        for (uint32_t p = 0; p < kGIFixturePointCount; ++p)
        {
            // Quadrant centres of a 4 × 4 metre plane at height 0, facing up.
            workspace->positions[p * 3 + 0] = float(p % 2) * 2.0f + 1.0f;
            workspace->positions[p * 3 + 2] = float(p / 2) * 2.0f + 1.0f;
            workspace->normals[p * 3 + 1] = 1.0f;
        }
        Enlighten::WriteInputWorkspace(stream, *workspace);
        Enlighten::ReleaseInputWorkspace(workspace);
        break;
    }
    case kGIFileVisibilityData:
    {
        Enlighten::PrecomputedVisibilityData* visibility = Enlighten::CreatePrecomputedVisibilityData(8);
        std::memset(visibility->bytes, 0xFF, 8);
        Enlighten::WritePrecomputedVisibilityData(stream, *visibility);
        Enlighten::ReleasePrecomputedVisibilityData(visibility);
        break;
    }
    case kGIFileClusterAlbedoWorkspace:
    {
        auto* materials = Enlighten::CreateClusterAlbedoWorkspaceMaterialData(id, kGIFixturePointCount, 2);
        for (int32_t chart = 0; chart < 2; ++chart)
            materials->materialIds[chart] = GeoIdOf(GIFixtureChartMaterial(kitGuid, chart));
        for (uint32_t p = 0; p < kGIFixturePointCount; ++p)
        {
            // The first texel of the point's quadrant: point 3 gives 1 * 2 * 4 + 1 * 2 = 10, which
            // is texel (2, 2), and FixturePointOf maps that back to point 3.
            materials->albedoTexel[p] = (p / 2) * 2 * size + (p % 2) * 2;
            materials->pointMaterial[p] = p % 2; // left or right half
        }
        Enlighten::WriteClusterAlbedoWorkspaceMaterialData(stream, *materials);
        Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materials);
        break;
    }
    case kGIFileRadSystemCore:
    {
        Enlighten::RadSystemCore* core = Enlighten::CreateRadSystemCore(id, size, size);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                core->texelPoint[y * size + x] = FixturePointOf(x, y);
        Enlighten::WriteRadSystemCore(stream, *core);
        Enlighten::ReleaseRadSystemCore(core);
        break;
    }
    case kGIFileRgbxTexture:
    {
        Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
        texture->Resize(size, size);
        for (int32_t i = 0; i < size * size; ++i)
            texture->GetPixels()[i] = 0x00808080u;
        texture->Save(stream);
        texture->Release();
        break;
    }
    case kGIFileChartImage:
    {
        ChartImage* chart = ChartImage::Create(size, size);
        // Columns 0 and 1 belong to chart 0, columns 2 and 3 to chart 1, the same split as
        // pointMaterial makes with p % 2.
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                chart->pixels[y * size + x] = x < size / 2 ? 0u : 1u;
        ChartImage::Write(*chart, stream);
        ChartImage::Destroy(chart);
        break;
    }
    case kGIFileRadProbeSetCore:
    {
        Enlighten::RadProbeSetCore* core = Enlighten::CreateRadProbeSetCore(id, kGIFixtureProbeCount);
        for (uint32_t p = 0; p < kGIFixtureProbeCount; ++p)
            core->skyVisibility[p] = 1.0f;
        Enlighten::WriteRadProbeSetCore(stream, *core);
        Enlighten::ReleaseRadProbeSetCore(core);
        break;
    }
    case kGIFileProbeSetPositions:
    {
        ProbeSetPositions* positions = ProbeSetPositions::Create();
        for (uint32_t p = 0; p < kGIFixtureProbeCount; ++p)
            positions->positions.PushBack(Vector4f(float(p % 2) * 4.0f, 1.0f, float(p / 2) * 4.0f, 1.0f));
        WriteProbeSetPositions(stream, *positions);
        ProbeSetPositions::Destroy(positions);
        break;
    }
    default:
        // An unlisted kind is not reported; the caller gets the bytes of an untouched stream.
        break;
    }
    return stream.GetWritten();
}

bool WriteGIDataFile(const core::string& folder, const Hash128& hash, int32_t kind, const std::vector<uint8_t>& bytes)
{
    const core::string path = AppendPathComponent(folder, MakeGIFileRelativePath(hash, kind, kGIPlatformDefault));
    if (!CreateDirectories(DeleteLastPathComponent(path)))
        return false;
    FileAccessor file;
    if (!file.OpenPath(path.c_str(), kFileModeWrite, 0))
        return false;
    uint64_t written = 0;
    // An empty buffer succeeds as soon as the file is open. Otherwise a short write counts as a
    // failure even if Write itself returned true.
    return bytes.empty() || (file.Write(bytes.size(), bytes.data(), &written) && written == bytes.size());
}

bool WriteGIFixtureSystem(const core::string& folder, const Hash128& hash)
{
    return WriteGIFixtureSystem(folder, hash, hash);
}

bool WriteGIFixtureSystem(const core::string& folder, const Hash128& hash, const Hash128& kitGuid)
{
    // Steps through the enum values, so the system kinds must stay contiguous between these two
    // ends.
    for (int32_t kind = kGIFileInputWorkspace; kind <= kGIFileChartImage; ++kind)
    {
        if (!WriteGIDataFile(folder, hash, kind, MakeGIFixtureBytes(kind, hash, kitGuid)))
            return false;
    }
    return true;
}

bool WriteGIFixtureProbeSet(const core::string& folder, const Hash128& hash)
{
    return WriteGIDataFile(folder, hash, kGIFileRadProbeSetCore, MakeGIFixtureBytes(kGIFileRadProbeSetCore, hash)) &&
           WriteGIDataFile(folder, hash, kGIFileProbeSetPositions, MakeGIFixtureBytes(kGIFileProbeSetPositions, hash));
}
