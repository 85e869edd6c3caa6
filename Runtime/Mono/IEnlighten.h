#pragma once
// The realtime global-illumination module's interface as the module registry
// hands it out (ModuleRegistry::Enlighten): the GI runtime
// (Runtime/GI/Enlighten/EnlightenRuntimeManager) stores itself at start-up and
// clears itself at shutdown, so callers test for null. It is destroyed
// directly, never through this interface.
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/Color.h"
#include <cstdint>

class Renderer;
class VeltoScene;

class IEnlighten
{
public:
    // An animated emission colour of a renderer with a realtime lightmap;
    // false when the renderer is not part of the GI scene.
    virtual bool SetRendererEmission(Renderer* renderer, const ColorRGBAf& colour) = 0;
    // The renderer's albedo and emission are rendered again; false when it
    // belongs to no GI system.
    virtual bool MarkRendererAlbedoDirty(int32_t rendererInstanceID) = 0;
    // Loads the GI data stored beside the scene.
    virtual void LoadSceneGIData(const VeltoScene& scene) = 0;
    // Brings the loaded GI systems in line with the scene mapping; an empty
    // folder loads nothing new.
    virtual void UpdateFromSceneMapping(const core::string& folder) = 0;
    virtual void MarkAllSystemsAlbedoDirty() = 0;

protected:
    ~IEnlighten() = default;
};
