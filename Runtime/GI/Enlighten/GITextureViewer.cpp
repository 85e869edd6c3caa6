/*
 * Shows one system's real-time GI data as a texture over a chosen renderer while the game plays.
 * Each camera draw may step to another renderer on a timer, refreshes the cached texture if its
 * content hash changed, then draws the bounds and the overlay. Irradiance and directionality are
 * read back from the runtime's atlas textures; albedo, emission and input lighting come from the
 * kit's data through GetSystemTextureData. One viewer instance holds the selection and the
 * texture, and it must exist before a camera draw has anything to show. Reading input lighting
 * flushes the kit's command queue, so pointers into the mapping or the data store are looked up
 * again afterwards.
 */
#include "Runtime/GI/Enlighten/GITextureViewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>

#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/renderers/Renderer.h"

namespace
{
// Null until CreateGITextureViewer succeeds and again after DestroyGITextureViewer. It owns the
// viewer, which in turn owns its texture.
GITextureViewer* s_Viewer = nullptr;

// The viewer names a system by the bytes of its input system hash, so hash and GUID convert by
// plain copy, and ViewerGuidOfHash is the exact inverse.
Hash128 ViewerHashOfGuid(const Enlighten::GeoGuid& guid)
{
    Hash128 hash;
    std::memcpy(&hash, guid.bytes, sizeof(hash));
    return hash;
}

Enlighten::GeoGuid ViewerGuidOfHash(const Hash128& hash)
{
    Enlighten::GeoGuid guid;
    std::memcpy(guid.bytes, &hash, sizeof(guid.bytes));
    return guid;
}

// The mapping belongs to the light-map settings, so the pointer is fetched anew for each use
// instead of being kept in the viewer.
const EnlightenSceneMapping* ViewerSceneMapping()
{
    LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

const EnlightenSystemInformation* FindSystemOfGuid(const Enlighten::GeoGuid& guid)
{
    const EnlightenSceneMapping* mapping = ViewerSceneMapping();
    return mapping != nullptr ? mapping->FindSystem(ViewerHashOfGuid(guid)) : nullptr;
}

// Two keys are involved: the GUID finds the mapping's record by input hash, and that record's
// radiosity hash finds the loaded data. Null when either lookup fails, so a system that is mapped
// but not loaded also gives null.
RadiosityData* FindViewerData(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& guid)
{
    const EnlightenSystemInformation* system = FindSystemOfGuid(guid);
    return system != nullptr ? runtime.GetDataStore().FindRadiosityData(system->radiositySystemHash) : nullptr;
}

// Kind 0 means nothing was chosen and shows irradiance. Applying it twice changes nothing, so each
// entry point can call it on its own.
int32_t EffectiveViewerKind(int32_t kind)
{
    return kind == 0 ? kGIIrradianceTexture : kind;
}

// The viewer stores an instance ID, with 0 for no renderer, so the object is resolved at each use
// rather than held across frames.
Renderer* ResolveViewerRenderer(int32_t instanceID)
{
    return instanceID != 0 ? ObjectCast<Renderer>(ResolveInstanceID(instanceID)) : nullptr;
}

// The output atlas block of a system (kinds 3 and 4) as the kind's texture.
Texture2D* BuildOutputViewerTexture(EnlightenRuntimeManager& runtime, const EnlightenSystemInformation& system,
                                    int32_t kind, int32_t width, int32_t height)
{
    Texture2D* atlas = runtime.GetOutputTexture(system.radiositySystemHash, kind == kGIIrradianceTexture ? 0 : 1);
    if (atlas == nullptr)
        return nullptr;
    const size_t texels = size_t(width) * size_t(height);
    // Irradiance in format 22 is floating point and is copied as float colours, because 8-bit
    // pixels would cut off values above 1. Directionality, and irradiance in the other format, go
    // through the 8-bit path.
    const bool floatingPoint = kind == kGIIrradianceTexture && runtime.GetOutputFormat() == 22;
    Texture2D* texture = nullptr;
    if (floatingPoint)
    {
        dynamic_array<ColorRGBAf> pixels(kMemTempAlloc);
        pixels.Resize(texels);
        // The atlas is read before the destination is created, so a failed read leaves no texture
        // behind to destroy.
        if (!atlas->GetPixels(system.atlasOffsetX, system.atlasOffsetY, width, height, 0, pixels.data(), 0))
            return nullptr;
        texture = BuildSystemTexture(width, height, kind);
        if (texture != nullptr)
            texture->SetPixels(0, 0, width, height, int32_t(texels), pixels.data(), 0, 0);
    }
    else
    {
        dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
        pixels.Resize(texels);
        if (!atlas->GetPixels32(system.atlasOffsetX, system.atlasOffsetY, width, height, 0, pixels.data(), 0))
            return nullptr;
        texture = BuildSystemTexture(width, height, kind);
        if (texture != nullptr)
            texture->SetPixels32(0, pixels.data(), int32_t(texels));
    }
    if (texture != nullptr)
        texture->Apply(false, false);
    return texture;
}

// The chunk systems of a terrain (kinds 1, 2 and 7) side by side, each in
// the cell its scale and offset inside the terrain names.
Texture2D* BuildChunkedViewerTexture(EnlightenRuntimeManager& runtime, const EnlightenSceneMapping& mapping,
                                     const Hash128& firstInputHash, int32_t kind, int32_t width, int32_t height,
                                     int32_t chunksX, int32_t chunksY)
{
    // The chunks are taken as one consecutive run in the mapping's system list, starting at the
    // first chunk: with first 4 and a 2 x 3 terrain, systems 4 to 9. The check below rejects a run
    // that would pass the end of the list.
    const int32_t first = mapping.FindSystemIndex(firstInputHash);
    const EnlightenRendererInformation* terrain = mapping.GetRenderersOfSystem(first);
    const int64_t chunkCount = int64_t(chunksX) * chunksY;
    if (terrain == nullptr || mapping.GetRendererCountOfSystem(first) <= 0 ||
        int64_t(first) + chunkCount > int64_t(mapping.m_Systems.size()))
        return nullptr;
    // Taken before the kit is asked for anything: a copy of the systems'
    // hashes, so nothing is read from the mapping after the scene may change.
    const int32_t terrainRenderer = terrain->renderer;
    std::vector<Hash128> chunkHashes;
    chunkHashes.reserve(size_t(chunkCount));
    for (int64_t j = 0; j < chunkCount; ++j)
        chunkHashes.push_back(mapping.m_Systems[size_t(first + j)].inputSystemHash);

    const int32_t fullWidth = chunksX * width;
    const int32_t fullHeight = chunksY * height;
    dynamic_array<uint32_t> pixels(kMemTempAlloc);
    pixels.ResizeFill(size_t(fullWidth) * size_t(fullHeight), 0u, true);
    dynamic_array<uint32_t> chunk(kMemTempAlloc);
    chunk.Resize(size_t(width) * size_t(height));
    // Any chunk that cannot be read or placed abandons the whole picture; a partly filled terrain
    // is not returned.
    for (const Hash128& chunkHash : chunkHashes)
    {
        if (!GetSystemTextureData(runtime, ViewerGuidOfHash(chunkHash), kind, chunk.data(), width * height))
            return nullptr;
        // Fetched again for every chunk, since reading the previous data may have changed the
        // scene. A zero scale is refused because the cell is found by dividing by it.
        const EnlightenSceneMapping* current = ViewerSceneMapping();
        Vector4f st;
        if (current == nullptr || !current->GetTerrainChunkLightmapST(terrainRenderer, chunkHash, st) || st.x == 0.0f ||
            st.y == 0.0f)
            return nullptr;
        // Offset divided by scale is the cell index, rounded to nearest so that float error cannot
        // drop it into the cell before. A scale of 0.25 with offset 0.5 gives 2, and 1.9999 also
        // rounds to 2.
        const int32_t column = int32_t(std::floor(st.z / st.x + 0.5f));
        const int32_t row = int32_t(std::floor(st.w / st.y + 0.5f));
        if (column < 0 || column >= chunksX || row < 0 || row >= chunksY)
            return nullptr;
        // Copies the chunk row by row into its cell of the full image. With 2 chunks across, each
        // 4 x 3, the chunk at column 1, row 1 starts at texel (1 * 3 + 0) * 8 + 4 = 28.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(pixels.data() + (size_t(row) * size_t(height) + size_t(y)) * size_t(fullWidth) +
                            size_t(column) * size_t(width),
                        chunk.data() + size_t(y) * size_t(width), size_t(width) * 4);
    }
    Texture2D* texture = BuildSystemTexture(fullWidth, fullHeight, kind);
    if (texture == nullptr)
        return nullptr;
    texture->SetPixels32(0, reinterpret_cast<const ColorRGBA32*>(pixels.data()), fullWidth * fullHeight);
    texture->Apply(false, false);
    return texture;
}

// The link from camera rendering to the viewer. It looks the viewer up at each call and draws
// nothing while there is none; the camera itself is not used.
class GITextureViewerCameraService final : public IGITextureViewerService
{
public:
    void DrawForCamera(Camera&) override
    {
        if (GITextureViewer* viewer = GetGITextureViewer())
            DrawGITextureViewer(*viewer);
    }
};
GITextureViewerCameraService s_CameraService;
} // namespace

bool HasGITextureViewer()
{
    return s_Viewer != nullptr;
}

GITextureViewer* GetGITextureViewer()
{
    return s_Viewer;
}

void CreateGITextureViewer()
{
    // A second call keeps the existing viewer with its selection and texture.
    if (s_Viewer != nullptr)
        return;
    // Raw memory with placement new, which is why DestroyGITextureViewer runs the destructor by
    // hand and frees under the same memory label. If the allocation fails there is simply no
    // viewer.
    void* memory = VELTO_MALLOC_ALIGNED(kMemGI, sizeof(GITextureViewer), 16);
    if (memory != nullptr)
        s_Viewer = new (memory) GITextureViewer();
}

void DestroyGITextureViewer()
{
    if (s_Viewer == nullptr)
        return;
    // The texture is a separate engine object that the viewer's memory does not contain, so it is
    // destroyed while the viewer still points to it.
    if (s_Viewer->texture != nullptr)
        DestroyObject(s_Viewer->texture);
    s_Viewer->~GITextureViewer();
    VELTO_FREE(kMemGI, s_Viewer);
    s_Viewer = nullptr;
}

void DrawGITextureViewer(GITextureViewer& viewer)
{
    if (!PlayStateActive() || GetEnlightenRuntime() == nullptr)
        return;
    // The low byte turns cycling on and any bit in the high byte holds it: 0x0001 cycles, 0x0101
    // does not.
    const bool cycling = (viewer.cycleFlags & 0x00FFu) != 0 && (viewer.cycleFlags & 0xFF00u) == 0;
    if (cycling)
    {
        const double now = ElapsedRealtime();
        if (now > viewer.nextSwitchTime)
        {
            // The next switch is counted from now, not from the missed time, so a long gap causes
            // one step and not a burst. With an interval of 2, a switch due at 12 but reached at
            // 50 steps once and sets 52.
            viewer.nextSwitchTime = now + double(viewer.cycleInterval);
            SelectNextRenderer(viewer, 1);
        }
    }
    if (ResolveViewerRenderer(viewer.renderer) == nullptr)
        return;
    UpdateViewerTexture(viewer);
    Texture2D* texture = viewer.texture;
    // The viewer's filter mode applies only for the overlay draw; the texture's own mode is
    // remembered here and put back at the end.
    const int32_t filterMode = texture != nullptr ? texture->GetSettings().m_FilterMode : 0;
    if (texture != nullptr)
        texture->SetFilterMode(viewer.filterMode);
    // The texture build goes through the scene: the renderer is looked up
    // again before it is drawn.
    if (Renderer* renderer = ResolveViewerRenderer(viewer.renderer))
    {
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        DrawBoundsOverlay(bounds);
        DrawGITextureOverlay(texture, 1, renderer, EffectiveViewerKind(viewer.kind), 1.0f);
    }
    // Restored only if the viewer still holds the same texture, as the pointer taken above would
    // otherwise be stale.
    if (texture != nullptr && texture == viewer.texture)
        texture->SetFilterMode(filterMode);
}

// Moves the selection by step places, negative for backwards, through the renderers that have a
// system. The list is rebuilt from the mapping on each call, so currentIndex is a position in the
// present list and may point at a different renderer after the mapping changes.
void SelectNextRenderer(GITextureViewer& viewer, int32_t step)
{
    const EnlightenSceneMapping* mapping = ViewerSceneMapping();
    if (mapping == nullptr)
        return;
    struct Entry
    {
        int32_t renderer;
        Hash128 system;
    };
    std::vector<Entry> entries;
    std::set<int32_t> terrains;
    for (const EnlightenRendererInformation& record : mapping->m_Renderers)
    {
        // A terrain split into chunk systems is one renderer with a record in
        // each: only its first record counts.
        int32_t firstSystem = 0;
        if (mapping->FindTerrainChunks(record.renderer, &firstSystem) && !terrains.insert(record.renderer).second)
            continue;
        // Records without a valid system index have nothing to show and take no place in the
        // cycle.
        if (record.systemId < 0 || size_t(record.systemId) >= mapping->m_Systems.size())
            continue;
        entries.push_back({record.renderer, mapping->m_Systems[size_t(record.systemId)].inputSystemHash});
    }
    const int32_t n = int32_t(entries.size());
    if (n == 0)
        return;
    // Wraps in both directions and also brings back an index left over from a longer list. With n
    // = 5, index 0 and step -1 the sum is -1, and (-1 + 5) % 5 = 4; index 7 and step 1 give 8,
    // then 3.
    int32_t index = (step % n) + viewer.currentIndex;
    index = ((index % n) + n) % n;
    viewer.currentIndex = index;
    viewer.renderer = entries[size_t(index)].renderer;
    viewer.systemGuid = ViewerGuidOfHash(entries[size_t(index)].system);
}

// Rebuilds the texture only when the hash of system, kind and the matching update counter differs
// from that of the last build.
void UpdateViewerTexture(GITextureViewer& viewer)
{
    EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    if (runtime == nullptr)
        return;
    const int32_t kind = EffectiveViewerKind(viewer.kind);
    // The GUID's bytes seed the hash, and each SpookyHashV2 call folds its value into the running
    // result.
    Hash128 hash = ViewerHashOfGuid(viewer.systemGuid);
    SpookyHashV2(&kind, sizeof(kind), hash);
    if (kind == kGIAlbedoTexture || kind == kGIEmissiveTexture)
    {
        // Albedo and emission follow the albedo counter, the other kinds listed here the output
        // counter, so new data of one sort does not rebuild a texture showing the other.
        const uint32_t count = runtime->GetAlbedoUpdateCount();
        SpookyHashV2(&count, sizeof(count), hash);
    }
    else if (kind == kGIIrradianceTexture || kind == kGIDirectionalityTexture || kind == kGIInputWorkspaceTexture)
    {
        const uint32_t count = runtime->GetOutputTextureUpdateCount();
        SpookyHashV2(&count, sizeof(count), hash);
    }
    if (hash == viewer.contentHash)
        return;
    // Cleared before the old texture goes and set only after the build. The new hash is stored
    // even when the build returned null, so a failed build is tried again only once the hash
    // changes.
    viewer.contentHash = Hash128();
    if (viewer.texture != nullptr)
    {
        DestroyObject(viewer.texture);
        viewer.texture = nullptr;
    }
    viewer.texture = BuildViewerTexture(*runtime, viewer.systemGuid, kind);
    viewer.contentHash = hash;
}

// Gives the size of a single system's picture; joining terrain chunks is left to
// BuildViewerTexture. False means there is nothing to show for that kind, and width and height are
// then not to be used.
bool GetViewerTextureSize(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid, int32_t kind,
                          int32_t& width, int32_t& height)
{
    RadiosityData* data = FindViewerData(runtime, systemGuid);
    if (data == nullptr)
        return false;
    kind = EffectiveViewerKind(kind);
    switch (kind)
    {
    case kGIAlbedoTexture:
    case kGIEmissiveTexture:
        if (data->systemCore == nullptr ||
            (kind == kGIAlbedoTexture ? data->albedoTextureData : data->emissiveTextureData) == nullptr)
            return false;
        return Enlighten::GetTextureSize(data->systemCore, width, height);
    case kGIIrradianceTexture:
    case kGIDirectionalityTexture:
        if (data->systemCore == nullptr)
            return false;
        width = data->systemCore->outputWidth;
        height = data->systemCore->outputHeight;
        return width > 0 && height > 0;
    case kGIInputWorkspaceTexture:
    {
        const int64_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
        if (points <= 0)
            return false;
        // Points have no layout of their own, so they fill a nearly square grid. 10 points give
        // width 3 and height 10 / 3 + 1 = 4; 9 points also give 3 x 4. The extra row guarantees at
        // least one texel per point.
        width = std::max(1, int32_t(std::sqrt(double(points))));
        height = int32_t(points / width + 1);
        return true;
    }
    default:
        return false;
    }
}

Texture2D* BuildViewerTexture(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid, int32_t kind)
{
    kind = EffectiveViewerKind(kind);
    int32_t width = 0;
    int32_t height = 0;
    // Only the output kinds use this record later, for its atlas offset and radiosity hash; they
    // return before any call that flushes the kit.
    const EnlightenSystemInformation* system = FindSystemOfGuid(systemGuid);
    if (system == nullptr || !GetViewerTextureSize(runtime, systemGuid, kind, width, height))
        return nullptr;
    // A terrain split into chunk systems is shown whole from its first
    // chunk's system.
    const EnlightenSceneMapping* mapping = ViewerSceneMapping();
    const Hash128 inputHash = ViewerHashOfGuid(systemGuid);
    int32_t chunksX = 0;
    int32_t chunksY = 0;
    const bool chunked = mapping != nullptr && mapping->FindTerrainChunksBySystemHash(inputHash, &chunksX, &chunksY) &&
                         chunksX > 0 && chunksY > 0;
    if (kind == kGIIrradianceTexture || kind == kGIDirectionalityTexture)
    {
        // Neighbouring chunks share their border texels in the atlas.
        if (chunked)
        {
            // Each chunk after the first adds one texel less than its width: two chunks of 33 give
            // 2 * 32 + 1 = 65. The joined block is then read from the atlas in one piece, starting
            // at this system's offset.
            width = chunksX * (width - 1) + 1;
            height = chunksY * (height - 1) + 1;
        }
        return BuildOutputViewerTexture(runtime, *system, kind, width, height);
    }
    // The other kinds are stored per system without shared borders, so the chunks are fetched one
    // at a time and placed at full size.
    if (chunked)
        return BuildChunkedViewerTexture(runtime, *mapping, inputHash, kind, width, height, chunksX, chunksY);
    const int32_t texels = width * height;
    dynamic_array<uint32_t> pixels(kMemTempAlloc);
    pixels.Resize(size_t(texels));
    // The data is read through the kit, which may let the scene change: the
    // system is not used after this call.
    if (!GetSystemTextureData(runtime, systemGuid, kind, pixels.data(), texels))
        return nullptr;
    Texture2D* texture = BuildSystemTexture(width, height, kind);
    if (texture == nullptr)
        return nullptr;
    texture->SetPixels32(0, reinterpret_cast<const ColorRGBA32*>(pixels.data()), texels);
    texture->Apply(false, false);
    return texture;
}

// Writes one system's texels as 4-byte colours; texelCount is the room in destination. The output
// kinds are refused, as they are read from the atlas instead.
bool GetSystemTextureData(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid, int32_t kind,
                          uint32_t* destination, int32_t texelCount)
{
    if (destination == nullptr || texelCount <= 0)
        return false;
    if (kind == kGIInputWorkspaceTexture)
    {
        std::vector<GIInputLightingPoint> points;
        if (!CopyInputLighting(runtime, systemGuid, points))
            return false;
        // The grid usually has more texels than points, so the rest must read as zero. Points
        // beyond texelCount are dropped.
        std::memset(destination, 0, size_t(texelCount) * 4);
        for (size_t i = 0; i < points.size() && i < size_t(texelCount); ++i)
        {
            const ColorRGBA32 colour = ColorRGBA32::FromColorRGBA(
                ColorRGBAf(points[i].colour[0], points[i].colour[1], points[i].colour[2], points[i].colour[3]));
            std::memcpy(destination + i, &colour, 4);
        }
        return true;
    }
    if (kind != kGIAlbedoTexture && kind != kGIEmissiveTexture)
        return false;
    RadiosityData* data = FindViewerData(runtime, systemGuid);
    const uint8_t* source =
        data == nullptr ? nullptr : (kind == kGIAlbedoTexture ? data->albedoTextureData : data->emissiveTextureData);
    int32_t width = 0;
    int32_t height = 0;
    // A null source also covers missing data, so it has to be tested before data is used. A
    // texture larger than the destination is refused, not cut short, and the product is taken in
    // 64 bits.
    if (source == nullptr || !Enlighten::GetTextureSize(data->systemCore, width, height) ||
        int64_t(width) * height > texelCount)
        return false;
    std::memcpy(destination, source, size_t(width) * size_t(height) * 4);
    return true;
}

// Takes a snapshot of a system's input lighting and pairs each colour with the position and flags
// of its point in the input workspace. It blocks until the queued kit commands have run.
bool CopyInputLighting(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid,
                       std::vector<GIInputLightingPoint>& out)
{
    // Emptied first, so a caller that gets false also gets no points from an earlier call.
    out.clear();
    HLRTManager* manager = runtime.GetUpdateManager();
    RadiosityData* data = FindViewerData(runtime, systemGuid);
    if (manager == nullptr || data == nullptr || data->inputWorkspace == nullptr)
        return false;
    // The kit's worker owns the lighting; the copy is a command behind the
    // ones already queued, and the flush waits for it.
    Enlighten::InputLightingBuffer* copied = nullptr;
    // The command writes its result through the address of a local variable, so the flush must
    // finish before this function can return.
    const Enlighten::CopyInputLightingBufferInfo info{systemGuid, &copied};
    manager->EnqueueCommand([manager, info] { manager->CopyInputLightingBuffer(info); });
    manager->FlushCommand();
    // Looked up again: nothing may keep the data across the kit's calls.
    data = FindViewerData(runtime, systemGuid);
    // If the system went away during the flush, the copied buffer can no longer be matched to a
    // workspace, but it still has to be freed.
    if (copied == nullptr || data == nullptr || data->inputWorkspace == nullptr)
    {
        if (copied != nullptr)
            GEO_FREE(copied, Enlighten::kInputLightingBufferTag);
        return false;
    }
    const uint32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
    out.reserve(points);
    for (uint32_t p = 0; p < points; ++p)
    {
        Enlighten::InputWorkspaceDebugPoint point;
        GIInputLightingPoint record;
        // The first point that cannot be read ends the list. Those gathered so far are kept and
        // the call still succeeds, so out may hold fewer entries than the workspace has points.
        if (!Enlighten::GetInputWorkspaceDebugPoint(data->inputWorkspace, p, point) ||
            !Enlighten::GetInputWorkspaceLitDebugPoint(data->inputWorkspace, p, copied, record.colour))
            break;
        std::memcpy(record.position, point.position, sizeof(record.position));
        record.colour[3] = 1.0f;
        record.flags = point.flags;
        out.push_back(record);
    }
    // The copy belongs to this function once the command has run, and is released with the kit's
    // own tag for such buffers.
    GEO_FREE(copied, Enlighten::kInputLightingBufferTag);
    return true;
}

void InstallGITextureViewer()
{
    CreateGITextureViewer();
    GITextureViewerServiceSlot().Register(&s_CameraService);
}

// Undoes the installation in reverse: cameras lose the service before the viewer it draws is
// destroyed.
void UninstallGITextureViewer()
{
    GITextureViewerServiceSlot().Unregister(&s_CameraService);
    DestroyGITextureViewer();
}
