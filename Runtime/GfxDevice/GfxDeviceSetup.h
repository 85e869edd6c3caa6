#pragma once
// Device selection and the process-wide device pointers. At start-up the
// player decides once which back end to create (from the rendering API the
// shell selected), whether a device client stands in front of it and whether
// that client feeds a render thread. Every subsystem then reaches the device
// through CurrentGfxDevice on the main thread; the thread that owns the real
// device uses UnderlyingGfxDevice.
//
// The current-device pointer changes only on the main thread during creation
// and teardown; the underlying device and its owner thread move hand to hand
// between threads, so both are published with release/acquire.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/FixedCallbackList.h"

class GfxDevice;

enum GfxCreateFlags : uint32_t
{
    kGfxCreateThreaded = 1,
    kGfxCreateFactoryOption = 2,
    kGfxCreateDirect = 4,
    kGfxCreateNoUnderlyingDevice = 8,
    kGfxCreateNoThread = 16,
    kGfxCreateSecondary = 32,
};

enum GfxThreadingOption : int32_t
{
    kGfxThreadingDirect = 0,
    kGfxThreadingMultiThreaded = 1,
    kGfxThreadingSingleThreaded = 2,
    kGfxThreadingAutomatic = 3,
};

enum GfxThreadingModeValue : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeClientNoThread = 2,
};

// Reads "force-gfx-direct", "force-gfx-st" and "force-gfx-mt" (first found wins).
void ParseGfxThreadingOptions();
int32_t GetGfxThreadingOption();
void SetGfxThreadingOption(int32_t option);
const dynamic_array<core::string>& GetConsumedGfxOptions();

// The renderer for a rendering API of the shell: 2 -> 8, 3 -> 11, 4 -> 16, else 4.
int32_t RendererForRenderingAPI(int32_t api);
// True when renderer gets a device client (unless threading is forced direct).
bool RendererUsesClient(int32_t renderer);

// Creates the device for the shell's rendering API and installs it; null when
// no back end serves it.
GfxDevice* CreateGfxDevice(uint32_t flags);

// The back-end factory: a table from renderer to creator that the back ends
// fill when their modules start. Both arguments reach the creator unchanged.
using GfxDeviceCreator = GfxDevice* (*)(int32_t renderer, uint32_t flag);
GfxDevice* CreateRealGfxDevice(int32_t renderer, uint32_t flag);
// Only renderers 8, 11, 17 (OpenGL ES back end) and 16 (Metal) take a creator.
bool RegisterGfxDeviceCreator(int32_t renderer, GfxDeviceCreator creator);

// The device for the creation flags: the back-end device itself with
// kGfxCreateDirect, otherwise a GfxDeviceClient in front of it (threaded with
// kGfxCreateThreaded). Null, with threading mode 0, when the back end fails.
GfxDevice* CreateClientDevice(int32_t renderer, uint32_t flags);

// The device unit's three process-wide callback lists (64 entries each):
// sprite and text code register with the first, texture and text code with
// the second, the camera registry and canvas code with the third. The first
// two run when the device's resources were re-created (every texture and
// buffer content is gone), the third when transient resources are released.
struct GfxDeviceCallbackLists
{
    FixedCallbackList<> spriteAndText;
    FixedCallbackList<> textureAndText;
    FixedCallbackList<> cameraAndCanvas;
};
GfxDeviceCallbackLists& GetGfxDeviceCallbackLists();
// Runs the first two lists.
void InvokeGfxDeviceResourcesRecreatedCallbacks();
// The device lets go of its transient resources (it is torn down, or a lost
// device was restored): the camera registry and the canvases drop what they
// hold of this device (the third list).
void InvokeGfxDeviceResourcesReleasedCallbacks();

GfxDevice* CurrentGfxDevice();
GfxDevice& GetGfxDevice();
bool IsGfxDeviceCreated();
GfxDevice* UnderlyingGfxDevice();
GfxDevice& GetUnderlyingGfxDevice();
bool IsUnderlyingGfxDeviceThread();
void SetUnderlyingGfxDevice(GfxDevice* device);
void ClaimUnderlyingGfxDevice();
int32_t GfxThreadingMode();
void SetGfxThreadingMode(int32_t mode);
// Installs a device as the current one without the creation sequence (tests,
// secondary set-ups); the caller keeps ownership rules.
void SetCurrentGfxDevice(GfxDevice* device);

void TearDownGfxDevice();
void TearDownUnderlyingGfxDevice();

// The graphics-jobs settings "force-gfx-jobs" writes; the player settings
// mirror them once they exist (mode 0 native, 1 legacy).
struct GfxGraphicsJobsSettings
{
    bool enabled = false;
    int32_t mode = 0;
};
GfxGraphicsJobsSettings& GetGfxGraphicsJobsSettings();
// Applies "force-gfx-jobs" when it was given; true when it was.
bool ApplyForceGfxJobsOption();

// The end-of-frame synchronisation the player loop runs once per frame: waits
// for the device's geometry jobs unless the device may skip that, then moves
// the dynamic buffers to the next frame (ReleaseDynamicBuffers with
// DynamicVBO::AdvanceMainThreadFrame), always.
void FrameJobSyncHook();

// The creation flags CreateGfxDevice passes to the client creation for a
// renderer: threaded when forced multithreaded, or not forced single-threaded
// on a multi-processor interactive run; direct for renderers without a client
// or with threading forced direct.
uint32_t ComputeGfxCreateFlags(int32_t renderer, int32_t threadingOption, int32_t processorCount, bool interactive,
                               uint32_t callerFlags);
