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
#include "Runtime/objects/BaseObject.h"

class ImageBuffer;
class Matrix4x4f;

// What the capture needs of the screen, the graphics device, the cameras and
// the textures. Owners fill their entries at start-up; tests record them.
//  - Without screenSize the screen is 0 × 0 and nothing can be read.
//  - Without readBackBuffer the current graphics device's image read-back is
//    used; without a device the read fails.
//  - A super-sized capture needs renderPass: without it the frame cannot be
//    rendered again and the capture fails. The other entries may be missing:
//    there are then no cameras, no textures or no anisotropy limits to adjust.
struct ScreenshotGraphicsHooks
{
    void (*screenSize)(int32_t* width, int32_t* height) = nullptr;
    // Reads the back buffer rectangle into the image (RGBA32, at its origin).
    bool (*readBackBuffer)(ImageBuffer& image, int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
    void* (*getActiveRenderTarget)() = nullptr;
    void (*setActiveRenderTarget)(void* target) = nullptr;
    // Every camera of the camera registry.
    void (*collectCameras)(dynamic_array<InstanceID>& out) = nullptr;
    // The camera's normalized viewport rectangle (x, y, width, height); false
    // when the camera no longer exists.
    bool (*getCameraViewport)(InstanceID camera, float rect[4]) = nullptr;
    void (*setCameraViewport)(InstanceID camera, const float rect[4]) = nullptr;
    // Returns the camera to its automatic projection; then, for non-null
    // outputs, its pixel rectangle's size, its projection matrix and whether it
    // is orthographic. False when the camera no longer exists.
    bool (*resetCameraProjection)(InstanceID camera, float* pixelWidth, float* pixelHeight, Matrix4x4f* projection,
        bool* orthographic) = nullptr;
    void (*setCameraProjection)(InstanceID camera, const Matrix4x4f& projection) = nullptr;
    void (*getAnisotropyLimits)(int32_t* minimum, int32_t* maximum) = nullptr;
    void (*setAnisotropyLimits)(int32_t minimum, int32_t maximum) = nullptr;
    // Every live texture.
    void (*collectTextures)(dynamic_array<InstanceID>& out) = nullptr;
    // The texture's mip-map bias, mip level count and dimension (2 for
    // two-dimensional); false when it no longer exists.
    bool (*getTextureBias)(InstanceID texture, float* bias, int32_t* mipCount, int32_t* dimension) = nullptr;
    // Sets the bias and re-applies the texture's settings.
    void (*setTextureBias)(InstanceID texture, float bias) = nullptr;
    // One rendering of the frame: the canvas hooks that run before cameras,
    // every camera of display 0, the back buffer made active for the GUI
    // overlay, the previous target back, the canvas overlay.
    void (*renderPass)() = nullptr;
};
void SetScreenshotGraphicsHooks(const ScreenshotGraphicsHooks& hooks);
const ScreenshotGraphicsHooks& GetScreenshotGraphicsHooks();

constexpr int32_t kMaxScreenshotFactor = 16;

// The capture's entry points. The shell's forwarders of the same names
// (IsScreenshotRequested, CaptureScreenshot) reach them through the shell's
// service hooks, and the script native's request through the platform's.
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
