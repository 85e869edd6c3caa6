#pragma once
// SharedLightmapSettingsData: the light-map state of the active scene's
// light-map settings as plain values (texture IDs and the directionality
// mode), so that render loops, jobs and the render thread can bind light maps
// without resolving an object.
//
// Owner: the GI module's LightmapSettings holds one reference and fills the
// record. Rules: only the main thread creates, fills and copies records, and
// the owner makes a private copy before every change while another reference
// exists (copy on write). Readers take a reference (AddRef) for as long as
// they read and give it back with Unref(kMemDefault); what they read then
// never changes under them.
#include <cstdint>

#include "Runtime/core/Containers/ThreadSharedObject.h"

// Directionality mode of the baked light maps.
enum LightmapsMode : int32_t
{
    kLightmapsModeNonDirectional = 0,
    kLightmapsModeCombinedDirectional = 1,
};

// The three textures of one light-map set (or one real-time system atlas), as
// texture IDs; a texture that did not resolve is the builtin black texture's ID.
struct LightmapTextureIDs
{
    int32_t m_Lightmap = 0;
    int32_t m_DirLightmap = 0;
    int32_t m_ShadowMask = 0;
};

class SharedLightmapSettingsData : public ThreadSharedObject
{
public:
    SharedLightmapSettingsData() = default;
    // A copy for copy on write: a fresh reference count, the same mode and flag
    // and deep copies of both arrays (nothing allocated for an empty one).
    SharedLightmapSettingsData(const SharedLightmapSettingsData& other);
    ~SharedLightmapSettingsData() override;

    SharedLightmapSettingsData& operator=(const SharedLightmapSettingsData&) = delete;

    // Replace an array as a whole with a copy of count entries (none for 0).
    void SetLightmapTextures(const LightmapTextureIDs* textures, int32_t count);
    void SetDynamicLightmapTextures(const LightmapTextureIDs* textures, int32_t count);

    const LightmapTextureIDs* GetLightmapTextures() const { return m_LightmapTextures; }
    int32_t GetLightmapTextureCount() const { return m_LightmapTextureCount; }
    const LightmapTextureIDs* GetDynamicLightmapTextures() const { return m_DynamicLightmapTextures; }
    int32_t GetDynamicLightmapTextureCount() const { return m_DynamicLightmapTextureCount; }

    // The set a renderer's index names, or null when the index is at or past
    // the count (the no-light-map values 0xFFFE and 0xFFFF included).
    const LightmapTextureIDs* FindLightmapTextures(uint32_t lightmapIndex) const;
    const LightmapTextureIDs* FindDynamicLightmapTextures(uint32_t lightmapIndex) const;

    int32_t m_LightmapsMode = kLightmapsModeCombinedDirectional;
    bool m_HasShadowMask = false;

private:
    LightmapTextureIDs* m_LightmapTextures = nullptr;
    int32_t m_LightmapTextureCount = 0;
    LightmapTextureIDs* m_DynamicLightmapTextures = nullptr;
    int32_t m_DynamicLightmapTextureCount = 0;
};

// Name of a directionality mode as messages print it.
const char* LightmapsModeName(int32_t mode);
