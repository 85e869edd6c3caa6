#pragma once
// Screenshots a script asks for: the request is stored and carried out at the
// end of the frame, after every camera has rendered. The back buffer is read
// into an image, or, for a factor n of 2 or more, the frame is rendered n × n
// more times with sub-pixel camera offsets and the passes are interleaved
// into one image n times larger each way. A writer thread converts the image
// to 24-bit RGB, encodes it as PNG and writes it into the Documents folder
// (through a temporary file flushed to disk and renamed over the target).
//
// Requests and captures run on the main thread; one writer runs at a time (the
// next capture joins the previous writer first), and it owns its image and
// path until it frees them. Failures are logged and the game goes on.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/objects/BaseObject.h"

class ImageBuffer;
class Matrix4x4f;

// What the capture needs of the screen, the graphics device, the cameras and
// the textures (IScreenshotGraphicsService, slot "ScreenshotGraphics"). This
// module implements it over the screen manager, the camera registry, the
// textures and the player loop's render hooks, and registers it in
// RegisterScreenshotServices(); tests put a recorder in its place. Its null
// object has a 0 × 0 screen, so nothing is captured (logged once). Main
// thread.
class IScreenshotGraphicsService
{
public:
    virtual void ScreenSize(int32_t& width, int32_t& height) = 0;
    // Reads the back buffer rectangle into the image (RGBA32, at its origin).
    virtual bool ReadBackBuffer(ImageBuffer& image, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // The active render texture's instance ID, 0 for the back buffer.
    virtual InstanceID GetActiveRenderTarget() = 0;
    // A target that no longer exists is the back buffer.
    virtual void SetActiveRenderTarget(InstanceID target) = 0;
    // Every camera of the camera registry.
    virtual void CollectCameras(dynamic_array<InstanceID>& out) = 0;
    // The camera's normalized viewport rectangle (x, y, width, height); false
    // when the camera no longer exists.
    virtual bool GetCameraViewport(InstanceID camera, float rect[4]) = 0;
    virtual void SetCameraViewport(InstanceID camera, const float rect[4]) = 0;
    // Returns the camera to its automatic projection; then, for non-null
    // outputs, its pixel rectangle's size, its projection matrix and whether it
    // is orthographic. False when the camera no longer exists.
    virtual bool ResetCameraProjection(InstanceID camera, float* pixelWidth, float* pixelHeight, Matrix4x4f* projection,
                                       bool* orthographic) = 0;
    virtual void SetCameraProjection(InstanceID camera, const Matrix4x4f& projection) = 0;
    virtual void GetAnisotropyLimits(int32_t& minimum, int32_t& maximum) = 0;
    virtual void SetAnisotropyLimits(int32_t minimum, int32_t maximum) = 0;
    // Every live texture.
    virtual void CollectTextures(dynamic_array<InstanceID>& out) = 0;
    // The texture's mip-map bias, mip level count and dimension (2 for
    // two-dimensional); false when it no longer exists.
    virtual bool GetTextureBias(InstanceID texture, float& bias, int32_t& mipCount, int32_t& dimension) = 0;
    // Sets the bias and re-applies the texture's settings.
    virtual void SetTextureBias(InstanceID texture, float bias) = 0;
    // One rendering of the frame: the canvas hooks that run before cameras,
    // every camera of display 0, the back buffer made active for the GUI
    // overlay, the previous target back, the canvas overlay.
    virtual void RenderPass() = 0;

protected:
    ~IScreenshotGraphicsService() = default;
};
OwnerServiceSlot<IScreenshotGraphicsService>& ScreenshotGraphicsServiceSlot();

// The engine services module's own services (the screenshot's graphics);
// called by the player at start-up and by test programs that capture.
void RegisterScreenshotGraphicsService();
void UnregisterScreenshotGraphicsService();

constexpr int32_t kMaxScreenshotFactor = 16;

// The capture's entry points. The shell's forwarders of the same names
// (IsScreenshotRequested, CaptureScreenshot) reach them through the shell's
// screenshot service (ScreenshotShellService.h), and the script native's
// request through the platform's service hooks.
class ScreenshotManager
{
public:
    // Replaces the pending request: the file name relative to the Documents
    // folder, the factor clamped to 0..16. A name that is empty, holds a NUL,
    // starts with "/" or has a ".." component is refused with "Failed to store
    // screen shot (<name>)" and the pending request is kept.
    static void RequestScreenshot(const core::string& fileName, int32_t factor);
    // The same for a full path, as the script natives give it: it must lie
    // inside the Documents folder.
    static void RequestScreenshotAtPath(const core::string& path, int32_t factor);
    static bool IsScreenshotRequested();
    // The pending request's path and factor; false when none is pending.
    static bool GetPendingScreenshot(core::string& path, int32_t& factor);
    // Carries out the pending request; does nothing without one.
    static void CaptureScreenshot();
    // Waits for the writer of the last capture.
    static void JoinScreenshotWriter();
};
