#pragma once
// The GI output textures: one AtlasTextureSet per atlas of the scene mapping,
// shared by the atlas's systems (the kit writes each system's output into
// its region of the set's textures), and VeltoGPUTexture, the kit texture
// object that carries a system's updater.
//
// A set's reference count changes atomically: the kit's worker never takes
// references, but systems are created and destroyed on the main thread while
// the worker runs. Everything else here is main thread only.
#include <atomic>
#include <cstdint>

#include "Platform/enlighten/EnlightenGpuTexture.h"

class VeltoGPUTextureUpdater;

// Texture 0 irradiance output, 1 directionality output, 2 the systems'
// precomputed RGB textures copied into one atlas-sized texture.
constexpr int32_t kAtlasTextureCount = 3;

struct AtlasTextureSet
{
    int32_t textureIDs[kAtlasTextureCount] = {0, 0, 0};
    bool uploadPending[kAtlasTextureCount] = {false, false, false};
    bool valid[kAtlasTextureCount] = {false, false, false};
    std::atomic<int32_t> referenceCount{1};
};

// A new set under memory label GI: no textures, one reference.
AtlasTextureSet* CreateAtlasTextureSet();
// Frees the set itself (its textures must be released first).
void FreeAtlasTextureSet(AtlasTextureSet* set);
void AddAtlasTextureReference(AtlasTextureSet& set);
// Answers the count left.
int32_t ReleaseAtlasTextureReference(AtlasTextureSet& set);
// Destroys the set's textures when nobody references it any more; a set in
// use is refused with an error and keeps its textures.
void ReleaseAtlasTextures(AtlasTextureSet& set);

class VeltoGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Null for a null updater, and when the kit allocator refuses (the
    // updater is then released); otherwise it owns the updater.
    static VeltoGPUTexture* Create(VeltoGPUTextureUpdater* updater);

    void Release() override;
    ~VeltoGPUTexture() override = default;
    Enlighten::IGpuTextureUpdater* GetTextureUpdater() override;

private:
    VeltoGPUTexture() = default;
    VeltoGPUTextureUpdater* m_Updater = nullptr;
};
