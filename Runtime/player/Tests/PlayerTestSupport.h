#pragma once
// Recorders for the player's tests: a graphics device that logs the frame
// calls the player makes (with the player-loop slot running at the time), a
// camera pass seen through the per-display overlay hook (slot 115), the
// queued-render-callback service, and a slot tracer that wraps every filled
// player-loop slot.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/player/PlayerOwnerServices.h"

struct RecordingDeviceState
{
    bool valid = true;
    bool restorable = true;
};

// The device the player's frame tests draw on. Present mode 0 until a test sets it.
class PlayerRecordingDevice final : public RecordingGfxDevice
{
public:
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrameToDisplay(int32_t display) override;
    void FinishCommands() override;
    void ReleaseDynamicBuffers(uint32_t frame) override;
    void AsyncResourceUpload(int32_t timeSliceMs, int32_t bufferSizeMB, int32_t waitTextureID) override;
};

// The calls, as "name@slot" ("name@-" outside a loop pass): beginFrame,
// endFrame, present, finishCommands, handleInvalidState, frameSync (the
// dynamic buffers' frame advance), renderCameras (slot 115, once per
// rendered display), cameraCallbacks and asyncUpload(time slice, buffer
// size, texture).
std::vector<std::string>& RecordedCalls();
RecordingDeviceState& RecordingDevice();
// Makes a recording device the current one and replaces the
// queued-render-callback service; undone by RemoveRecordingDevice.
void InstallRecordingDevice();
void RemoveRecordingDevice();
PlayerRecordingDevice& RecordingGfx();
// Records the camera pass of each rendered display through slot 115 (after
// the tracer, so the record names the slot that rendered).
void RecordCameraPasses();
// Wraps every non-empty slot so that recorded calls name the slot they ran in.
void TraceFilledPlayerLoopSlots();
int CurrentTracedSlot();
// The recorded calls whose name is the given one (without the slot).
std::vector<std::string> CallsNamed(const std::string& name);

// ---- An engine started in the test process ----
// A settings file of the engine's own format is not needed to exercise
// start-up: the fake source below hands the manager loaders objects produced
// in memory, by local path ID, as the persistent manager would read them.
#include <map>

struct RuntimeClassInfo;

struct FakeSettingsFiles
{
    // Class of each local path ID of "globalgamemanagers".
    std::map<long long, const RuntimeClassInfo*> managers;
    bool preloadData = true;
};

// The classes start-up reads: player settings (1), input (2), graphics
// settings (7), time (8), delayed calls (9), build settings (11), quality (12)
// and the run-on-load manager (20). Valid once the engine's classes exist.
FakeSettingsFiles CompleteSettingsFiles();
// Makes a bundle folder with "Data" (and an empty "globalgamemanagers" when
// asked) under a new temporary folder; returns the bundle path.
std::string MakeTestBundle(bool withGlobalManagersFile);
// PlayerInitRuntime, then installs the fake source at module start-up so that
// PlayerInitEngineNoGraphics finds it. files is filled by a function that runs
// once the classes are registered.
void StartRuntimeWithFakeSettings(FakeSettingsFiles (*files)());
// How often the fake source was asked for an object.
int FakeSettingsRequests();

// ---- Objects added in code to the started player ----
#include "Runtime/objects/BaseObject.h"

class GameObject;
struct Vector3f;

// An object produced as loading produces it, then reset.
template <typename T>
T* NewPlayerTestObject()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}
// An active game object of that name with a transform at the position.
GameObject* NewPlayerTestGameObject(const char* name, const Vector3f& position);
