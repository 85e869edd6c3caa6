#pragma once
// Drawing for inspecting real-time GI at run time: one GI system texture as a
// screen overlay in a frame, the shown renderer's light-map UV layout over it
// in wireframe, and the renderer's bounds outlined in the scene. Three hidden
// materials are made on first use from the shaders "Hidden/GIDebug/TextureUV",
// "Unlit/Color" and "Hidden/GIDebug/UV1sAsPositions" (found by name) and kept
// until ForgetGIDebugMaterials; a drawing whose shader cannot be found draws
// nothing and reports -1 (0xFFFFFFFF).
//
// Main thread, on the current device.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector4.h"

class GfxDevice;
class Renderer;
class Texture;
class Texture2D;

constexpr uint32_t kGIDebugApplyFailed = 0xFFFFFFFFu;
// Bounds and UV layout: (125, 176, 250, 95) / 255.
inline constexpr ColorRGBAf kGIDebugBoundsColour{0.490196f, 0.690196f, 0.980392f, 0.372549f};
inline constexpr ColorRGBAf kGIDebugScaledFrameColour{1.0f, 1.0f, 1.0f, 1.0f};
// (242, 184, 68, 255) / 255.
inline constexpr ColorRGBAf kGIDebugUnscaledFrameColour{0.94902f, 0.721569f, 0.266667f, 1.0f};

struct GIOverlaySize
{
    int32_t width = 0;
    int32_t height = 0;
};
// The overlay's size: the texture's own at scale 0 or below, else fitted to
// the screen less a 10-pixel margin, times the scale, keeping its aspect.
GIOverlaySize ComputeGIOverlaySize(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth,
                                   int32_t screenHeight, float scale);

// The device's built-in light-map scale-offsets (baked and real-time).
void SetDebugLightmapST(const Vector4f& scaleOffset);
// Pass 0 of each material applied with its properties; the applied pass's
// channels or kGIDebugApplyFailed.
uint32_t ApplyGITextureDebugMaterial(Texture* texture, int32_t kind, const Vector4f& scaleOffset,
                                     const Vector4f& hdrDecode);
uint32_t ApplySolidColorMaterial(const ColorRGBAf& colour);
// UV set 0 the baked light-map UVs, 1 the real-time ones; -1 fails at once.
uint32_t ApplyUVLayoutMaterial(const ColorRGBAf& colour, const Vector4f& scaleOffset, int32_t uvSet);

// The twelve edges of the box grown by 1 %, as immediate-mode lines.
void DrawWireBox(GfxDevice& device, const AABB& bounds);
void DrawBoundsOverlay(const AABB& bounds);
// Nothing for a null texture. The frame, then the texture, then (scaled, with
// a mesh renderer, when both drew) the renderer's UV layout.
void DrawGITextureOverlay(Texture2D* texture, int32_t uvSet, Renderer* renderer, int32_t kind, float scale);
void DrawRendererUVLayout(int32_t uvSet, Renderer* renderer);
// Destroys the cached materials (module shutdown, tests).
void ForgetGIDebugMaterials();

// Saves the device's viewport and world, view and projection matrices;
// restores viewport, projection, view and world.
class DeviceStateScope
{
public:
    explicit DeviceStateScope(GfxDevice& device);
    ~DeviceStateScope();
    DeviceStateScope(const DeviceStateScope&) = delete;
    DeviceStateScope& operator=(const DeviceStateScope&) = delete;

private:
    GfxDevice& m_Device;
    GfxRect m_Viewport;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
