#pragma once
// A camera's shadow results of the current render, by light instance ID, so
// that a later pass of the same render that needs a light's shadows again
// takes the cached map and matrices instead of rendering them anew. The
// camera clears it when its rendering is done (the maps go back to the
// temporary pool) and at shutdown. Main thread only.
#include <cstdint>
#include <map>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Containers/StlAllocator.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector4.h"

struct CachedShadowResults
{
    // A temporary render texture of the pool; 0 when none.
    RenderTextureID shadowMap = 0;
    Matrix4x4f worldToShadow[4];
    Vector4f fadeCenterAndType;
    float fadeDistance = 0.0f;
    Vector4f splitSpheres[4];
    // The cascades' near distances and the last one's far distance.
    float splitNear[5] = {};
    int32_t cascadeCount = 0;
};

class CameraShadowCache
{
public:
    CameraShadowCache();
    ~CameraShadowCache();
    CameraShadowCache(const CameraShadowCache&) = delete;
    CameraShadowCache& operator=(const CameraShadowCache&) = delete;

    // Every held shadow map goes back to the temporary pool, then the cache
    // is empty.
    void Clear();
    // The light's results, or null.
    const CachedShadowResults* Find(int32_t lightInstanceID) const;
    // Copies the results in; a light that already has results keeps them.
    void Insert(const CachedShadowResults& results, int32_t lightInstanceID);
    bool IsEmpty() const { return m_Entries.empty(); }

    // Clears every live camera's cache (the shutdown clean-up of shadow
    // resources).
    static void ClearAll();

private:
    using Entries = std::map<int32_t, CachedShadowResults, std::less<int32_t>,
                             StlAllocator<std::pair<const int32_t, CachedShadowResults>, kMemShadow>>;
    Entries m_Entries;
};
