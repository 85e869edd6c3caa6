/*
 * Manages the lifetime of atlas texture sets and of the kit texture object that owns an updater. A
 * set starts with one reference; its textures can be destroyed only once the count has dropped to
 * zero, and the set's own memory is freed after that.
 */
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"

#include <new>

#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/VeltoGPUTextureUpdater.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/BaseObject.h"

AtlasTextureSet* CreateAtlasTextureSet()
{
    void* memory = VELTO_MALLOC_ALIGNED(kMemGI, sizeof(AtlasTextureSet), 16);
    return memory != nullptr ? new (memory) AtlasTextureSet() : nullptr;
}

void FreeAtlasTextureSet(AtlasTextureSet* set)
{
    if (set == nullptr)
        return;
    set->~AtlasTextureSet();
    VELTO_FREE(kMemGI, set);
}

void AddAtlasTextureReference(AtlasTextureSet& set)
{
    set.referenceCount.fetch_add(1, std::memory_order_relaxed);
}

int32_t ReleaseAtlasTextureReference(AtlasTextureSet& set)
{
    // fetch_sub answers the count before the subtraction, so the 1 is taken off again to give the
    // count left.
    return set.referenceCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

void ReleaseAtlasTextures(AtlasTextureSet& set)
{
    if (set.referenceCount.load(std::memory_order_acquire) > 0)
    {
        VELTO_LOG_ERROR("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t& id : set.textureIDs)
    {
        if (Object* texture = ResolveInstanceID(id))
            DestroyObject(texture);
        id = 0;
    }
}

VeltoGPUTexture* VeltoGPUTexture::Create(VeltoGPUTextureUpdater* updater)
{
    // From here on the updater belongs to this call: it ends up in the texture or is released, so
    // the caller must not release it after a failure.
    if (updater == nullptr)
        return nullptr;
    void* memory = GEO_ALIGNED_MALLOC(sizeof(VeltoGPUTexture), 16, "VeltoGPUTexture");
    if (memory == nullptr)
    {
        updater->Release();
        return nullptr;
    }
    auto* texture = new (memory) VeltoGPUTexture();
    texture->m_Updater = updater;
    return texture;
}

void VeltoGPUTexture::Release()
{
    if (m_Updater != nullptr)
    {
        m_Updater->Release();
        m_Updater = nullptr;
    }
    // The defaulted destructor does not release the updater, so that happens first. The object
    // must not be used after this call.
    this->~VeltoGPUTexture();
    GEO_FREE(this, "VeltoGPUTexture");
}

Enlighten::IGpuTextureUpdater* VeltoGPUTexture::GetTextureUpdater()
{
    return m_Updater;
}
