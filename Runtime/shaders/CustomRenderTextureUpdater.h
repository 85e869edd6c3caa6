#pragma once
// CustomRenderTextureUpdater: the per-frame service for render textures made
// by shader passes. It owns their shader vocabulary (eight property names
// interned at construction), a hidden "Hidden/BlitCopy" material and a depth
// state that writes no depth and always passes, both made on the first update,
// and queues of such textures. No class of this engine enters a texture into
// the queues, so an update's visible work is the shared state and putting the
// active render target back (mip 0, no face) after each queue's run.
//
// One global updater, made when the engine's graphics start and destroyed at
// shutdown; the player loop updates it once per rendered frame. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/FastPropertyName.h"

class Material;
class RenderTexture;
struct DeviceDepthState;

class CustomRenderTextureUpdater
{
public:
    CustomRenderTextureUpdater();
    ~CustomRenderTextureUpdater();
    CustomRenderTextureUpdater(const CustomRenderTextureUpdater&) = delete;
    CustomRenderTextureUpdater& operator=(const CustomRenderTextureUpdater&) = delete;

    // Once per frame of the time manager unless forced.
    void Update(bool force);
    void CreateSharedState();

    bool IsReady() const { return m_Ready; }
    Material* GetBlitMaterial() const;
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    FastPropertyName GetPropertyName(int32_t index) const { return m_PropertyNames[index]; }
    static constexpr int32_t kPropertyNameCount = 8;

private:
    void RunQueue(std::vector<RenderTexture*>& queue);

    std::vector<RenderTexture*> m_Textures;
    std::vector<RenderTexture*> m_InitializeQueues[2];
    std::vector<RenderTexture*> m_UpdateQueues[2];
    std::vector<RenderTexture*> m_DependencyQueue;
    bool m_Ready = false;
    int32_t m_BlitMaterial = 0; // instance ID
    const DeviceDepthState* m_DepthState = nullptr;
    FastPropertyName m_PropertyNames[kPropertyNameCount];
    int32_t m_LastFrame = -1;
};

void CreateCustomRenderTextureUpdater();
void DestroyCustomRenderTextureUpdater();
// Null outside the engine's graphics.
CustomRenderTextureUpdater* GetCustomRenderTextureUpdater();
