/*
 * Lends render textures by description and takes them back for reuse. A request is first
 * normalised (effective sRGB bit, real size), then compared with the free list from its front; a
 * match moves to the lent map, and without one a texture is produced and entered there. Releasing
 * moves the entry to the back of the free list with a frame stamp, and ageing destroys entries
 * whose stamp is too old. Both containers hold instance IDs rather than pointers, so an ID is
 * resolved again before its texture is touched.
 */
#include "Runtime/graphics/TempRenderTexturePool.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/math/Color.h"

namespace
{
TempRenderTexturePool* s_TempRenderTexturePool = nullptr;

constexpr uint32_t kTempTextureHideFlags = 61;
// Flags outside this mask do not keep two descriptions apart. kScriptRequested is one of them, so
// a texture made for a script can later serve an engine request; GetTemporary therefore sets that
// flag anew when it lends a free texture.
constexpr uint32_t kTempMatchedFlags = kSRGB | kRandomWrite | kDepthCreationBit | kNoAutoResolve;
// The default HDR render-texture format: rendered in linear space already.
constexpr int32_t kDefaultHDRFormatCode = 9;

bool TempTextureIsPowerOfTwo(int32_t value)
{
    // A power of two shares no bit with its predecessor: 256 & 255 is 0, while 96 & 95 is 64. The
    // test for value > 0 is needed because 0 would pass the mask test.
    return value > 0 && (value & (value - 1)) == 0;
}

RenderTexture* ResolveTempRenderTexture(InstanceID id)
{
    // The texture may have been destroyed by someone else while the pool still held its ID. Such
    // an ID, or one that now names another kind of object, gives null here.
    Object* object = FindInstanceIDInMemory(id);
    return IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
}

void DestroyTempRenderTexture(InstanceID id)
{
    if (RenderTexture* texture = ResolveTempRenderTexture(id))
        DestroyObject(texture);
}
} // namespace

TempRenderTexturePool::~TempRenderTexturePool()
{
    DestroyAll();
}

RenderTextureSpec MakeRenderTextureSpec(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                        uint32_t creationFlags, int32_t volumeDepth, int32_t readWrite,
                                        int32_t antiAliasing)
{
    RenderTextureSpec spec;
    spec.width = width;
    spec.height = height;
    spec.antiAliasing = antiAliasing;
    spec.volumeDepth = volumeDepth;
    spec.colorFormat = colorFormat;
    spec.depthFormat = depthFormat;
    if ((creationFlags & kTempRTCreateCube) != 0)
        spec.dimension = kTexDimCube;
    else if ((creationFlags & kTempRTCreate2DArray) != 0)
        spec.dimension = kTexDim2DArray;
    else
        spec.dimension = kTexDim2D;
    spec.shadowSamplingMode = 2;
    spec.stereoUsage = 0;
    // readWrite 1 asks for linear (no sRGB) reads and writes.
    uint32_t flags = kGenerateMips | kFlipAllowed;
    if (readWrite != 1)
        flags |= kSRGB;
    if ((creationFlags & kTempRTCreateRandomWrite) != 0)
        flags |= kRandomWrite;
    if ((creationFlags & kTempRTCreateScriptRequested) != 0)
        flags |= kScriptRequested;
    if ((creationFlags & kTempRTCreateDepthSurfaceBit) != 0)
        flags |= kDepthCreationBit;
    spec.flags = flags;
    return spec;
}

RenderTexture* RenderTexture::GetTemporary(TempRenderTexturePool* pool, int32_t width, int32_t height,
                                           int32_t depthFormat, int32_t colorFormat, uint32_t creationFlags,
                                           int32_t readWrite, int32_t antiAliasing)
{
    if (pool == nullptr)
        return nullptr;
    // The spec is local, so the size and sRGB bit the pool writes back are not seen by this
    // caller. Volume depth is fixed at 1, also for a 2D array.
    RenderTextureSpec spec =
        MakeRenderTextureSpec(width, height, depthFormat, colorFormat, creationFlags, 1, readWrite, antiAliasing);
    return pool->GetTemporary(spec);
}

bool TempRenderTexturePool::SpecMatches(const RenderTextureSpec& stored, const RenderTextureSpec& requested)
{
    // Formats are compared as the codes that were asked for. A request with a default code
    // therefore does not share a texture with one that names the resolved format directly. Sizes
    // are compared after camera sizing, so -2 under a 1920 wide camera matches an explicit 960.
    return stored.width == requested.width && stored.height == requested.height &&
           stored.volumeDepth == requested.volumeDepth && stored.depthFormat == requested.depthFormat &&
           stored.colorFormat == requested.colorFormat && stored.dimension == requested.dimension &&
           stored.stereoUsage == requested.stereoUsage && stored.antiAliasing == requested.antiAliasing &&
           (stored.flags & kTempMatchedFlags) == (requested.flags & kTempMatchedFlags);
}

RenderTexture* TempRenderTexturePool::GetTemporary(RenderTextureSpec& spec)
{
    // sRGB reads and writes only make sense when the project renders linear,
    // and never for the HDR format; the default codes are resolved for this
    // decision only.
    const bool linear = QueryActiveColorSpace() == 1;
    GfxDevice* device = CurrentGfxDevice();
    // The resolved code stays in this local; spec.colorFormat keeps the requested code, which is
    // what gets matched and stored.
    int32_t format = spec.colorFormat;
    int32_t hdrFormat = kDefaultHDRFormatCode;
    if (device != nullptr)
    {
        hdrFormat = device->ResolveDefaultHDRRenderTextureFormat(linear);
        if (format == kRTFormatDefault)
            format = device->ResolveDefaultRenderTextureFormat(linear);
        else if (format == kRTFormatDefaultHDR)
            format = hdrFormat;
    }
    const bool srgb = (spec.flags & kSRGB) != 0 && linear && format != hdrFormat;
    spec.flags = srgb ? (spec.flags | kSRGB) : (spec.flags & ~uint32_t(kSRGB));

    if (spec.width < 1 || spec.height < 1)
    {
        // Sized by the rendering camera: -n is 1/n of its side, anything else
        // below 1 the whole side; both sides are replaced.
        if (spec.dimension == kTexDimCube)
            return nullptr;
        int32_t cameraWidth = 0;
        int32_t cameraHeight = 0;
        if (!RenderTargetCameraServiceSlot().Get().CurrentCameraPixelSize(cameraWidth, cameraHeight))
            return nullptr;
        // With a 1920 x 1080 camera, -2 x -2 becomes 960 x 540, and 100 x 0 becomes 1920 x 1080
        // because the valid side is replaced too. The division truncates: -4000 gives width 0,
        // which the next check refuses.
        spec.width = spec.width < 0 ? cameraWidth / -spec.width : cameraWidth;
        spec.height = spec.height < 0 ? cameraHeight / -spec.height : cameraHeight;
        if (spec.width < 1 || spec.height < 1)
            return nullptr;
    }
    if (spec.dimension == kTexDimCube && (spec.width != spec.height || !TempTextureIsPowerOfTwo(spec.width)))
        return nullptr;
    if (spec.antiAliasing != 1 && spec.antiAliasing != 2 && spec.antiAliasing != 4 && spec.antiAliasing != 8)
        return nullptr;

    const bool scriptRequested = (spec.flags & kScriptRequested) != 0;
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        if (!SpecMatches(it->entry.spec, spec))
            continue;
        // A free entry whose texture no longer exists is passed over, not removed; it leaves the
        // list when it ages out or in DestroyAll.
        RenderTexture* texture = ResolveTempRenderTexture(it->entry.texture);
        if (texture == nullptr)
            continue;
        // The entry is copied before the erase, which invalidates the iterator. The loop can erase
        // here because it returns without advancing again.
        m_Lent[it->entry.texture] = it->entry;
        m_Free.erase(it);
        GLTextureSettings& settings = texture->GetSettings();
        // The previous borrower may have changed the sampler settings, so a reused texture starts
        // from fixed values.
        settings.m_FilterMode = 1;
        settings.m_Aniso = 0;
        settings.m_MipBias = 0.0f;
        settings.m_WrapMode = 1;
        texture->ApplySettings();
        texture->SetFlag(kScriptRequested, scriptRequested);
        // A script may expect a fresh texture; nobody reads the old contents.
        if (scriptRequested && texture->IsCreated())
            texture->DiscardContents();
        if (!GetGraphicsCaps().textureOriginAtBottom)
            texture->SetUprightTexelSize(true);
        return texture;
    }

    ++m_CreatedCount;
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kTempTextureHideFlags);
    // The first texture made at 256 x 128 is called "TempBuffer 1 256x128". Three numbers of 11
    // characters give at most 46 characters, so the buffer holds any name.
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_CreatedCount, spec.width, spec.height);
    texture->SetName(name);
    texture->SetSpec(spec);
    texture->OnLoaded(0);
    // A script temporary is created on first use; a failed creation is
    // logged by Create and the texture is still lent.
    if (!scriptRequested)
        texture->Create();
    m_Lent[texture->GetInstanceID()] = Entry{texture->GetInstanceID(), spec};
    return texture;
}

void TempRenderTexturePool::ReleaseTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    auto it = m_Lent.find(texture->GetInstanceID());
    if (it == m_Lent.end())
    {
        EngineLog("Attempting to release RenderTexture that were not gotten as a temp buffer", 0, __FILE__, __LINE__,
                  kLogModeError, texture->GetInstanceID());
        return;
    }
    // Appending keeps the list in release order, which is why the search from the front finds the
    // oldest match. The entry must be copied before it is erased from the lent map.
    m_Free.push_back(FreeNode{m_FrameCounter, it->second});
    m_Lent.erase(it);
}

void TempRenderTexturePool::AgeFreeTextures(int32_t maxAge)
{
    ++m_FrameCounter;
    for (auto it = m_Free.begin(); it != m_Free.end();)
    {
        // A texture released at counter 10 with maxAge 2 has age 1 and 2 on the next two calls and
        // is destroyed on the third, at age 3.
        const int32_t age = m_FrameCounter - it->releaseStamp;
        if (age > maxAge || age < 0)
        {
            // The ID is copied out because the erase destroys the node that holds it.
            const InstanceID id = it->entry.texture;
            it = m_Free.erase(it);
            DestroyTempRenderTexture(id);
        }
        else
        {
            ++it;
        }
    }
}

void TempRenderTexturePool::DestroyAll()
{
    // Taken out first: destroying a texture may come back to the pool.
    std::map<InstanceID, Entry> lent;
    lent.swap(m_Lent);
    std::vector<FreeNode> free;
    free.swap(m_Free);
    for (const auto& [id, entry] : lent)
        DestroyTempRenderTexture(id);
    for (const FreeNode& node : free)
        DestroyTempRenderTexture(node.entry.texture);
}

void CreateTempRenderTexturePool()
{
    // A second call keeps the existing pool and its textures.
    if (s_TempRenderTexturePool == nullptr)
        s_TempRenderTexturePool = new TempRenderTexturePool();
}

void DestroyTempRenderTexturePool()
{
    delete s_TempRenderTexturePool;
    s_TempRenderTexturePool = nullptr;
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_TempRenderTexturePool;
}
