/*
 * Takes temporary render textures for grab passes, copies the current target into them and
 * publishes them on the global property sheet. GrabNow does all of this at once, while
 * PrepareGrabPass takes and publishes a texture and stores its rectangle in a cache, leaving the
 * copy to ApplyGrabFromCache. Both ways get their texture from AcquireGrabTexture, which records
 * it in the lists below. ReleaseGrabTextures empties those lists and ends the reuse of named
 * textures.
 */
#include "Runtime/shaders/GrabPasses.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"

namespace
{
// Interned at static initialisation (queued until the name table exists).
FastPropertyName s_UnnamedGrabName("_GrabTexture");

// Instance IDs, not pointers: a grab texture destroyed elsewhere reads as none.
InstanceID s_UnnamedGrabTexture = 0;
std::vector<std::pair<FastPropertyName, InstanceID>> s_NamedGrabTextures;

// Gives null for ID 0, for an object no longer in memory and for one that is not a render texture.
RenderTexture* ResolveGrabTexture(InstanceID id)
{
    Object* object = id != 0 ? FindInstanceIDInMemory(id) : nullptr;
    return IsDerivedFrom<RenderTexture>(object) ? static_cast<RenderTexture*>(object) : nullptr;
}

void ReleaseToPool(InstanceID id)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = ResolveGrabTexture(id);
    if (pool != nullptr && texture != nullptr)
        pool->ReleaseTemporary(texture);
}

RenderTexture* TakeGrabTemporary(int32_t width, int32_t height, int32_t colorFormat)
{
    if (width < 1 || height < 1)
        return nullptr;
    RenderTexture* texture =
        RenderTexture::GetTemporary(GetTempRenderTexturePool(), width, height, kRTDepthNone, colorFormat, 0, 0, 1);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

// The identity scale and offset are written with the texture, so values set earlier under this
// name do not shift the lookup. Without a texture the sheet keeps what it had.
void PublishGrab(ShaderPropertySheet* sheet, FastPropertyName name, RenderTexture* texture)
{
    if (sheet == nullptr || texture == nullptr)
        return;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    sheet->SetTextureWithScaleOffset(name, texture, scale, offset, false);
}
} // namespace

const GrabPassCache::Entry* GrabPassCache::Find(FastPropertyName name) const
{
    auto it = m_Entries.find(name);
    return it != m_Entries.end() ? &it->second : nullptr;
}

GrabPassCache::Entry* GrabPassCache::Find(FastPropertyName name)
{
    auto it = m_Entries.find(name);
    return it != m_Entries.end() ? &it->second : nullptr;
}

FastPropertyName GrabPassName(const ShaderLab::RuntimePass& pass, bool& unnamed)
{
    unnamed = pass.m_GrabTextureName.index == -1;
    return unnamed ? s_UnnamedGrabName : pass.m_GrabTextureName;
}

RenderTexture* AcquireGrabTexture(const RenderTargetCameraInfo& camera, FastPropertyName name, bool unnamed,
                                  bool grabNow, bool& reused)
{
    reused = false;
    int32_t x = camera.x;
    int32_t y = camera.y;
    int32_t width = camera.width;
    int32_t height = camera.height;
    // An active render texture is grabbed whole, whatever the camera's rectangle: a camera at
    // (100, 50) of 800x600 with a 1024x1024 target active gives (0, 0) and 1024x1024.
    if (const RenderTexture* active = RenderTexture::GetActive(0))
    {
        x = 0;
        y = 0;
        width = active->GetSpec().width;
        height = active->GetSpec().height;
    }

    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        // The fresh texture is taken before the previous one goes back, so
        // that each unnamed grab gets a texture of its own.
        const InstanceID previous = s_UnnamedGrabTexture;
        texture = TakeGrabTemporary(width, height, camera.colorFormat);
        // When the pool gives nothing this becomes 0, and the previous texture still goes back.
        s_UnnamedGrabTexture = texture != nullptr ? texture->GetInstanceID() : 0;
        ReleaseToPool(previous);
    }
    else
    {
        for (const auto& [grabName, id] : s_NamedGrabTextures)
        {
            if (!(grabName == name))
                continue;
            // An entry whose texture was destroyed is passed over. A fresh texture is then
            // appended under the same name, so the search must go on past dead entries.
            if (RenderTexture* existing = ResolveGrabTexture(id))
            {
                reused = true;
                return existing;
            }
        }
        texture = TakeGrabTemporary(width, height, camera.colorFormat);
        if (texture != nullptr)
            s_NamedGrabTextures.emplace_back(name, texture->GetInstanceID());
    }
    if (texture == nullptr)
        return nullptr;
    // Only a newly taken texture gets here; a reused one returned above with its setup done.
    // Create precedes GrabPixels so that the copy has surfaces to write to.
    texture->Create();
    texture->SetUprightTexelSize(false);
    if (grabNow)
        texture->GrabPixels(x, y, width, height);
    texture->SetFilterMode(1);
    return texture;
}

void GrabNow(FastPropertyName name, bool unnamed, const PassApplyContext& context)
{
    RenderTargetCameraInfo camera;
    if (!RenderTargetCameraServiceSlot().Get().CurrentCamera(camera))
        return;
    bool reused = false;
    // The reused flag is not needed here: a named texture already taken is published again without
    // a second copy.
    if (RenderTexture* texture = AcquireGrabTexture(camera, name, unnamed, true, reused))
        PublishGrab(context.globalSheet, name, texture);
}

bool PrepareGrabPass(GrabPassCache& cache, const ShaderLab::RuntimePass& pass, const RenderTargetCameraInfo& camera)
{
    bool unnamed = false;
    const FastPropertyName name = GrabPassName(pass, unnamed);
    // A name is prepared once per cache. Passes without a name all map to the same one, so they
    // share a single entry.
    if (cache.Find(name) != nullptr)
        return true;
    bool reused = false;
    RenderTexture* texture = AcquireGrabTexture(camera, name, unnamed, false, reused);
    if (texture == nullptr || texture->GetColorSurface() == nullptr)
        return false;
    GrabPassCache::Entry entry;
    entry.texture = texture->GetInstanceID();
    entry.x = camera.x;
    entry.y = camera.y;
    entry.width = camera.width;
    entry.height = camera.height;
    // The whole target replaces the camera's rectangle; if the target no longer resolves, the
    // camera's rectangle stays.
    if (camera.grabCoversTarget)
    {
        if (const RenderTexture* target = ResolveGrabTexture(camera.targetTexture))
        {
            entry.x = 0;
            entry.y = 0;
            entry.width = target->GetSpec().width;
            entry.height = target->GetSpec().height;
        }
    }
    texture->ClipGrabRectangle(entry.x, entry.y, entry.width, entry.height);
    // A fresh named texture gives 0, a reused one 2 and an unnamed one 1. Reused counts as copied,
    // so applying it does not overwrite the earlier grab.
    entry.flags = static_cast<uint8_t>((unnamed ? 1 : 0) | (reused ? 2 : 0));
    // Store copies the entry, so the rectangle and flags must be final by now.
    cache.Store(name, entry);
    if (PassApplyContext* global = GetGlobalPassApplyContext())
        PublishGrab(global->globalSheet, name, texture);
    return true;
}

void ApplyGrabFromCache(FastPropertyName name, const PassApplyContext& context, GrabPassCache& cache)
{
    GrabPassCache::Entry* entry = cache.Find(name);
    if (entry == nullptr)
        return;
    RenderTexture* texture = ResolveGrabTexture(entry->texture);
    if (texture == nullptr)
        return;
    // Flags 0 copy once and become 2, which skips the next copy. Flags 1 become 3 and still copy
    // on each apply, because bit 0 is tested first.
    if ((entry->flags & 1) != 0 || (entry->flags & 2) == 0)
    {
        RenderSurfaceBase* target =
            texture->GetResolveSurface() != nullptr ? texture->GetResolveSurface() : texture->GetColorSurface();
        RenderTexture::GrabIntoSurface(target, texture->GetDepthSurface(), entry->x, entry->y, entry->width,
                                       entry->height);
        // Written through the pointer into the cache, so the next apply sees it.
        entry->flags |= 2;
    }
    PublishGrab(context.globalSheet, name, texture);
}

void ReleaseGrabTextures()
{
    // Both lists are emptied before the first texture goes back, so nothing running during the
    // release can find an ID that is being returned.
    const InstanceID unnamed = s_UnnamedGrabTexture;
    s_UnnamedGrabTexture = 0;
    std::vector<std::pair<FastPropertyName, InstanceID>> named;
    named.swap(s_NamedGrabTextures);
    ReleaseToPool(unnamed);
    for (const auto& [name, id] : named)
        ReleaseToPool(id);
}
