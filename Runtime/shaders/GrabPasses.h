#pragma once
// Grab passes: a pass that draws nothing but copies the current render target
// into a temporary render texture and publishes it under its grab name
// ("_GrabTexture" when the pass names none), so later passes can sample what
// was drawn before them. Named grabs are taken once per camera and shared by
// every pass naming the same texture; unnamed grabs copy again each time and
// give the previous unnamed texture back to the pool. A render loop may
// prepare grabs ahead through a GrabPassCache; without one the pass grabs when
// applied. Every grab texture goes back to the pool at ReleaseGrabTextures,
// when a camera has finished. Main thread only.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/FastPropertyName.h"

class RenderTexture;
namespace ShaderLab
{
class RuntimePass;
}
struct PassApplyContext;
struct RenderTargetCameraInfo;

// The grab cache of one render loop, by grab name.
class GrabPassCache
{
public:
    struct Entry
    {
        int32_t texture = 0; // instance ID of the grab texture
        int32_t x = 0, y = 0, width = 0, height = 0;
        uint8_t flags = 0; // bit 0 unnamed, bit 1 copied
    };

    GrabPassCache() = default;
    GrabPassCache(const GrabPassCache&) = delete;
    GrabPassCache& operator=(const GrabPassCache&) = delete;

    const Entry* Find(FastPropertyName name) const;
    Entry* Find(FastPropertyName name);
    void Store(FastPropertyName name, const Entry& entry) { m_Entries[name] = entry; }

private:
    std::map<FastPropertyName, Entry> m_Entries;
};

// The grab name of a pass: its own, else "_GrabTexture".
FastPropertyName GrabPassName(const ShaderLab::RuntimePass& pass, bool& unnamed);

// A grab texture for the camera: the previous unnamed one goes back and a
// fresh one is taken for an unnamed grab; a named one is reused when this
// camera already took it (reused set). A new texture is filled from the
// current target when grabNow is set. Null when the pool has none.
RenderTexture* AcquireGrabTexture(const RenderTargetCameraInfo& camera, FastPropertyName name, bool unnamed,
                                  bool grabNow, bool& reused);
// Grabs when a pass is applied without a cache: nothing without a current
// camera.
void GrabNow(FastPropertyName name, bool unnamed, const PassApplyContext& context);
bool PrepareGrabPass(GrabPassCache& cache, const ShaderLab::RuntimePass& pass, const RenderTargetCameraInfo& camera);
void ApplyGrabFromCache(FastPropertyName name, const PassApplyContext& context, GrabPassCache& cache);
// Gives every grab texture back to the pool; the named list empties.
void ReleaseGrabTextures();
