#pragma once
// TempRenderTexturePool: render textures lent for a frame or a pass. A
// request takes the oldest free texture of a matching description or makes a
// new one; a released texture goes back to the free list, where it keeps its
// surfaces until it has gone unused for more than the caller's age limit.
// One global pool, main thread only, no locks.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/graphics/RenderTexture.h"

// Creation flags of a temporary request.
enum TempRenderTextureCreationFlags : uint32_t
{
    kTempRTCreateCube = 0x1,
    kTempRTCreateScriptRequested = 0x2,
    kTempRTCreateDepthSurfaceBit = 0x4,
    kTempRTCreateRandomWrite = 0x10,
    kTempRTCreate2DArray = 0x20,
};

// The description of a temporary request: a cube (0x1), else a 2D array
// (0x20), else 2D; always GenerateMips and FlipAllowed, so that rendering into
// it is flipped where the device needs it; SRGB unless readWrite is 1
// (linear); RandomWrite from 0x10, ScriptRequested from 0x2 and the depth
// surface's creation bit (0x40) from 0x4; never MipMap.
RenderTextureSpec MakeRenderTextureSpec(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                        uint32_t creationFlags, int32_t volumeDepth, int32_t readWrite,
                                        int32_t antiAliasing);

class TempRenderTexturePool
{
public:
    TempRenderTexturePool() = default;
    ~TempRenderTexturePool();
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // Null for a request that cannot be met: anti-aliasing other than 1, 2,
    // 4 or 8, a cube that is not a square power of two, a size below 1 (the
    // rendering camera's: -n is 1/n of its side) without a camera or for a
    // cube. The resolved size and the effective sRGB bit are written back
    // into the spec.
    RenderTexture* GetTemporary(RenderTextureSpec& spec);
    // Null is ignored; a texture the pool did not lend is refused (logged).
    void ReleaseTemporary(RenderTexture* texture);
    // One frame on; free textures older than maxAge frames are destroyed.
    void AgeFreeTextures(int32_t maxAge);
    // Destroys every texture, lent or free.
    void DestroyAll();

    // Whether the two descriptions may share a texture.
    static bool SpecMatches(const RenderTextureSpec& stored, const RenderTextureSpec& requested);

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetLentCount() const { return m_Lent.size(); }
    int32_t GetCreatedCount() const { return m_CreatedCount; }

private:
    struct Entry
    {
        InstanceID texture = 0;
        RenderTextureSpec spec; // as the texture was first made
    };
    struct FreeNode
    {
        int32_t releaseStamp = 0;
        Entry entry;
    };

    std::vector<FreeNode> m_Free; // oldest first
    std::map<InstanceID, Entry> m_Lent;
    int32_t m_CreatedCount = 0;
    int32_t m_FrameCounter = 0;
};

void CreateTempRenderTexturePool();
void DestroyTempRenderTexturePool();
// Null before CreateTempRenderTexturePool.
TempRenderTexturePool* GetTempRenderTexturePool();
