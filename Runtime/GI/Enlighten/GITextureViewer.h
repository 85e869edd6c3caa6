#pragma once
// A debugging aid: on one renderer at a time, a texture made from the GI
// data of that renderer's system (albedo, emission, irradiance or
// directionality output, lit input points), drawn over the camera image with
// the renderer's UV layout and bounds. The cameras let the viewer refresh and
// draw once per rendered camera (the "GITextureViewer" camera service, which
// the GI module registers). The texture is rebuilt only when the runtime
// counter that moves with that kind of data changes, so a still scene keeps
// one texture. Nothing in the player changes the viewer's fields: with its
// initial values (no renderer) it draws nothing.
//
// One viewer per process, made at GI module start, freed at shutdown. Every
// missing piece (no runtime, system, data or texture) leaves it without a
// texture for that frame, silently. Main thread.
#include <cstdint>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Runtime/core/Hashing/Hash128.h"

class EnlightenRuntimeManager;
class Renderer;
class Texture2D;

struct GITextureViewer
{
    int32_t renderer = 0; // instance ID of the Renderer shown
    // 1 albedo, 2 emission, 3 irradiance output, 4 directionality output,
    // 7 lit input points; 0 reads as 3; 5 and 6 show nothing.
    int32_t kind = 3;
    Enlighten::GeoGuid systemGuid;
    Hash128 contentHash;
    Texture2D* texture = nullptr; // owned
    int32_t filterMode = 0;
    // Cycling through the scene's renderers is on when the low byte is set
    // and the high byte is not.
    uint16_t cycleFlags = 0;
    int32_t currentIndex = 0;
    float cycleInterval = 2.0f;
    double nextSwitchTime = 0.0;
};

bool HasGITextureViewer();
// Null before the GI module starts and after it shuts down.
GITextureViewer* GetGITextureViewer();
void CreateGITextureViewer();
// Destroys the viewer with its texture.
void DestroyGITextureViewer();

// Per rendered camera, while the world plays and the runtime exists.
void DrawGITextureViewer(GITextureViewer& viewer);
// Moves step renderers on (either way, wrapping) through the scene mapping's
// renderers (a chunked terrain counts once).
void SelectNextRenderer(GITextureViewer& viewer, int32_t step);
void UpdateViewerTexture(GITextureViewer& viewer);
Texture2D* BuildViewerTexture(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid, int32_t kind);
bool GetViewerTextureSize(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid, int32_t kind,
                          int32_t& width, int32_t& height);
// texelCount 32-bit texels for kinds 1, 2 and 7; false for other kinds.
bool GetSystemTextureData(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid, int32_t kind,
                          uint32_t* destination, int32_t texelCount);

struct GIInputLightingPoint
{
    float position[3] = {0, 0, 0};
    float colour[4] = {0, 0, 0, 1};
    uint32_t flags = 0;
};
// The lit colour (the direct light of the kit's last solve, alpha 1) of each
// of the system's input points, in the workspace's order. Blocks until the
// kit's worker has made the copy. False when the system, its data, the kit
// or the kit's copy is missing.
bool CopyInputLighting(EnlightenRuntimeManager& runtime, const Enlighten::GeoGuid& systemGuid,
                       std::vector<GIInputLightingPoint>& out);

// Registers the camera service that draws the viewer (module start) and
// removes it again.
void InstallGITextureViewer();
void UninstallGITextureViewer();
