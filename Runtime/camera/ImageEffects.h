#pragma once
// Full-screen blits and the image-effect chain: Graphics::Blit draws a
// material's passes over the destination with the source bound as
// "_MainTex"; CopyTextureWithBlit copies one texture into another; the chain
// runs a camera's image effects with temporaries named "ImageEffects Temp"
// from the pool. Also the device matrix utilities render passes share.
// Main thread; render textures are reached through the camera service hooks.
#include <cstdint>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector2.h"

class Camera;
class GfxDevice;
class IScriptImageEffectService;
class Material;
class MonoBehaviour;

namespace Graphics
{
// flags bit 0 makes the destination the active target; bit 1 binds the source
// as "_MainTex". Pass -1 draws every pass. Answers false (with the logged
// error) for a pass outside the shader's passes; the error names the
// material by messageName when given (a command buffer's blit, whose author
// knows the material by no name), else by its own name.
bool Blit(RenderTextureID source, RenderTextureID destination, int32_t depthSlice, Material& material, int32_t pass,
          uint32_t flags, int32_t cubeFace, const Vector2f& scale, const Vector2f& offset,
          const char* messageName = nullptr);
} // namespace Graphics

// The script entry: a null material raises "material is null" (answers false
// with the text in message).
bool InternalBlitMaterial(RenderTextureID source, RenderTextureID destination, Material* material, int32_t pass,
                          bool setRenderTarget, const char** message);

void CopyTextureWithBlit(RenderTextureID source, RenderTextureID destination, int32_t depthSlice);
// "Hidden/BlitCopy" (or the texture-array variant), made once; null with the
// logged error while the shader is missing.
Material* GetBlitCopyMaterial(bool fromTextureArray);
Material* GetBlitCopyDepthMaterial();
void ForgetBlitMaterials();

// Runs the effects of the list from source into destination.
void RunImageEffects(Camera& camera, RenderTextureID source, RenderTextureID destination,
                     const dynamic_array<ImageEffectRecord>& effects);
RenderTextureID RenderOpaqueImageEffects(Camera& camera);
RenderTextureID RenderFinalImageEffects(Camera& camera);

// Offers a script component with an image-effect method ("OnRenderImage") to
// the camera; a component without one is not added.
void OfferImageEffect(Camera& camera, MonoBehaviour& behaviour);
// Takes a script component's record out of both lists.
void WithdrawImageEffect(Camera& camera, MonoBehaviour& behaviour);
// The camera module's side of the script layer's image-effect service:
// enabling a script component offers it to the camera on its game object,
// disabling withdraws it. Registered by RegisterCameraServices.
IScriptImageEffectService& CameraScriptImageEffectService();
// Places the record after the last record whose component stands at or
// before it on the game object; a record of the same component and function
// is removed first, from both lists.
void AddImageEffect(Camera& camera, const ImageEffectRecord& record);
void RemoveImageEffect(Camera& camera, const ImageEffectRecord& record);

// Floating-point colour formats.
bool IsFloatColorFormat(int32_t format);

class DeviceMatrixScope
{
public:
    explicit DeviceMatrixScope(GfxDevice& device);
    ~DeviceMatrixScope();
    DeviceMatrixScope(const DeviceMatrixScope&) = delete;
    DeviceMatrixScope& operator=(const DeviceMatrixScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// DeviceMatrixScope without the world matrix: for draws that change only
// the camera matrices.
class DeviceViewProjectionScope
{
public:
    explicit DeviceViewProjectionScope(GfxDevice& device);
    ~DeviceViewProjectionScope();
    DeviceViewProjectionScope(const DeviceViewProjectionScope&) = delete;
    DeviceViewProjectionScope& operator=(const DeviceViewProjectionScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

void LoadUnitOrthoProjection(GfxDevice& device, float nearPlane, float farPlane);
void LoadPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool resetView);
// Viewport (0, 0, width, height) in whole pixels, then the pixel projection
// over it with the view reset.
void SetFullScreenViewport(GfxDevice& device, float width, float height);
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);
