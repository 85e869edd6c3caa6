/*
 * Logs what the player does during tests as a flat list of strings, and feeds start-up with
 * manager objects made in memory. The device overrides and the callback service append to one
 * shared list through Record, which tags each entry with the slot the tracer wrappers have marked
 * as running. The settings half registers a source that produces objects on request by path and
 * ID. Everything lives in file-level variables, so state carries over between tests in one process
 * unless something overwrites it.
 */
#include "Runtime/player/Tests/PlayerTestSupport.h"

#include <array>
#include <utility>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/PlayerLoop.h"

namespace
{
std::vector<std::string> s_RecordedCalls;
RecordingDeviceState s_Device;
// Negative while no traced slot is running; Record then writes "-" in place of a number.
int s_TracedSlot = -1;
PlayerLoopFunction s_TracedOriginals[kPlayerLoopSlotCount] = {};

void Record(const char* name)
{
    // With slot 115 running, "present" is stored as "present@115"; outside the loop it is
    // "present@-".
    s_RecordedCalls.push_back(std::string(name) + "@" + (s_TracedSlot >= 0 ? std::to_string(s_TracedSlot) : "-"));
}

// A slot function takes no argument that could tell it which slot it fills, so each slot number
// gets its own instantiation.
template <int Slot>
void TracedSlot()
{
    // The former number is put back, not -1, so when one traced slot runs another, calls recorded
    // after the inner one returns still name the outer slot.
    const int previous = s_TracedSlot;
    s_TracedSlot = Slot;
    s_TracedOriginals[Slot]();
    s_TracedSlot = previous;
}

// Expands the sequence 0, 1, 2 and so on into a table whose element i is the tracer for slot i.
template <int... Slots>
constexpr std::array<PlayerLoopFunction, sizeof...(Slots)> MakeTracers(std::integer_sequence<int, Slots...>)
{
    return {&TracedSlot<Slots>...};
}
} // namespace

std::vector<std::string>& RecordedCalls()
{
    return s_RecordedCalls;
}
RecordingDeviceState& RecordingDevice()
{
    return s_Device;
}
int CurrentTracedSlot()
{
    return s_TracedSlot;
}

std::vector<std::string> CallsNamed(const std::string& name)
{
    std::vector<std::string> result;
    // Matching the "@" as well keeps a name from matching longer ones that start with it. An
    // upload's arguments are part of its name, so "asyncUpload" alone finds nothing while
    // "asyncUpload(2,4,0)" finds "asyncUpload(2,4,0)@-".
    for (const std::string& call : s_RecordedCalls)
        if (call.compare(0, name.size() + 1, name + "@") == 0)
            result.push_back(call);
    return result;
}

bool PlayerRecordingDevice::IsValidState()
{
    return s_Device.valid;
}

bool PlayerRecordingDevice::HandleInvalidState()
{
    Record("handleInvalidState");
    // A restorable device turns valid here, so the next IsValidState call succeeds; otherwise it
    // stays invalid until a test changes the flag.
    if (s_Device.restorable)
        s_Device.valid = true;
    return s_Device.restorable;
}

void PlayerRecordingDevice::BeginFrame()
{
    Record("beginFrame");
    // The base BeginFrame is not called, so the inherited flag has to be kept here and cleared in
    // EndFrame.
    m_InsideFrame = true;
}

void PlayerRecordingDevice::EndFrame()
{
    Record("endFrame");
    m_InsideFrame = false;
}

void PlayerRecordingDevice::PresentFrameToDisplay(int32_t display)
{
    Record("present");
    RecordingGfxDevice::PresentFrameToDisplay(display);
}

void PlayerRecordingDevice::FinishCommands()
{
    Record("finishCommands");
}

void PlayerRecordingDevice::AsyncResourceUpload(int32_t timeSliceMs, int32_t bufferSizeMB, int32_t waitTextureID)
{
    const std::string call = "asyncUpload(" + std::to_string(timeSliceMs) + "," + std::to_string(bufferSizeMB) + "," +
                             std::to_string(waitTextureID) + ")";
    Record(call.c_str());
}

void PlayerRecordingDevice::ReleaseDynamicBuffers(uint32_t frame)
{
    Record("frameSync");
    RecordingGfxDevice::ReleaseDynamicBuffers(frame);
}

namespace
{
std::unique_ptr<PlayerRecordingDevice> s_RecordingGfx;

class RecordingQueuedRenderCallbacks final : public IQueuedRenderCallbackService
{
public:
    void RunCameraQueuedCallbacks() override { Record("cameraCallbacks"); }
    void RunCullingSceneQueuedCallbacks() override {}
};
RecordingQueuedRenderCallbacks s_RecordingCallbacks;
std::unique_ptr<ScopedOwnerService<IQueuedRenderCallbackService>> s_CallbacksScope;
} // namespace

void InstallRecordingDevice()
{
    s_RecordingGfx = std::make_unique<PlayerRecordingDevice>();
    SetCurrentGfxDevice(s_RecordingGfx.get());
    s_CallbacksScope = std::make_unique<ScopedOwnerService<IQueuedRenderCallbackService>>(
        QueuedRenderCallbackServiceSlot(), &s_RecordingCallbacks);
}

void RemoveRecordingDevice()
{
    s_CallbacksScope.reset();
    // The current device is cleared only if it is still this one, so a device set later by someone
    // else stays. This must come before the reset, or the current pointer would outlive its
    // object. Without an installed device the whole function does nothing.
    if (s_RecordingGfx != nullptr && CurrentGfxDevice() == s_RecordingGfx.get())
        SetCurrentGfxDevice(nullptr);
    s_RecordingGfx.reset();
}

// Dereferences without a check, so call it only between InstallRecordingDevice and
// RemoveRecordingDevice.
PlayerRecordingDevice& RecordingGfx()
{
    return *s_RecordingGfx;
}

void RecordCameraPasses()
{
    // Replaces whatever slot 115 held. Tracing after this call would wrap the lambda too, and
    // records would read "renderCameras@115" instead of naming the slot that reached it.
    SetPlayerLoopSlot(115, [] { Record("renderCameras"); });
}

void TraceFilledPlayerLoopSlots()
{
    static const auto kTracers = MakeTracers(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
    {
        PlayerLoopFunction function = GetPlayerLoopSlot(slot);
        // Empty slots stay empty. A slot that already holds its tracer is skipped, because saving
        // the tracer as its own original would make it call itself without end; a repeated call
        // thus only picks up slots filled or replaced since.
        if (function == nullptr || function == kTracers[static_cast<size_t>(slot)])
            continue;
        s_TracedOriginals[slot] = function;
        SetPlayerLoopSlot(slot, kTracers[static_cast<size_t>(slot)]);
    }
}

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/transform/Transform.h"

namespace
{
class PlayerFakeSettingsSource final : public ManagerFileSource
{
public:
    FakeSettingsFiles files;
    // Objects already produced, by path and local ID, so that a repeated request returns the same
    // instance ID. Requests answered with 0 are not kept.
    std::map<std::pair<std::string, long long>, InstanceID> made;
    int requests = 0;

    InstanceID InstanceIDForPath(const char* path, int64_t localPathID) override
    {
        ++requests;
        const std::string name = path;
        const auto key = std::make_pair(name, static_cast<long long>(localPathID));
        auto found = made.find(key);
        if (found != made.end())
            return found->second;
        const RuntimeClassInfo* classInfo = nullptr;
        // Paths ending in ".assets" offer only the preload data, under ID 1. Any other path is
        // looked up in the managers map by ID alone, whatever its file name.
        if (name.size() >= 7 && name.compare(name.size() - 7, 7, ".assets") == 0)
            classInfo = files.preloadData && localPathID == 1 ? PreloadData::GetClassInfoStatic() : nullptr;
        else
        {
            auto entry = files.managers.find(static_cast<long long>(localPathID));
            classInfo = entry != files.managers.end() ? entry->second : nullptr;
        }
        if (classInfo == nullptr)
            return 0;
        Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        made[key] = object->GetInstanceID();
        return object->GetInstanceID();
    }
    void CollectAssetIDs(Object&, dynamic_array<InstanceID>&) override {}
    void LoadObjects(const dynamic_array<InstanceID>&) override {}
    bool LoadWholeFile(const char*) override { return false; }
};

PlayerFakeSettingsSource s_FakeSource;
FakeSettingsFiles (*s_FakeFiles)() = nullptr;

void InstallFakeSettingsSource(ModuleLifecycleCallbacks*)
{
    // Runs when the module callbacks fire, not when the test names the function. With no function
    // the source keeps the files it had.
    if (s_FakeFiles != nullptr)
        s_FakeSource.files = s_FakeFiles();
    ManagerFileSourceSlot().Register(&s_FakeSource);
}
} // namespace

FakeSettingsFiles CompleteSettingsFiles()
{
    FakeSettingsFiles files;
    // Preload data stays on by default. The table is returned by value, so a test can erase an
    // entry, and a first request for that ID then gives 0.
    files.managers = {{1, PlayerSettings::GetClassInfoStatic()},
                      {2, InputManager::GetClassInfoStatic()},
                      {7, GraphicsSettings::GetClassInfoStatic()},
                      {8, TimeManager::GetClassInfoStatic()},
                      {9, DelayedCallManager::GetClassInfoStatic()},
                      {10, PhysicsManager::GetClassInfoStatic()},
                      {11, BuildSettings::GetClassInfoStatic()},
                      {12, QualitySettings::GetClassInfoStatic()},
                      {20, RuntimeInitializeOnLoadManager::GetClassInfoStatic()}};
    return files;
}

std::string MakeTestBundle(bool withGlobalManagersFile)
{
    // mkdtemp writes the final name into this array, so it must be writable, and the path is
    // copied into a string before the array goes away.
    char pattern[] = "/tmp/velto_player_XXXXXX";
    const char* folder = mkdtemp(pattern);
    const std::string bundle = folder != nullptr ? folder : "/tmp";
    mkdir((bundle + "/Data").c_str(), 0755);
    if (withGlobalManagersFile)
        std::ofstream(bundle + "/Data/globalgamemanagers") << "";
    return bundle;
}

void StartRuntimeWithFakeSettings(FakeSettingsFiles (*files)())
{
    s_FakeFiles = files;
    PlayerInitRuntime();
    ModuleLifecycleCallbacksInstance()->lists[0].Register(&InstallFakeSettingsSource);
}

// The count includes repeated and unanswered requests and is not set back on a new start, so
// compare values from before and after the step under test.
int FakeSettingsRequests()
{
    return s_FakeSource.requests;
}

GameObject* NewPlayerTestGameObject(const char* name, const Vector3f& position)
{
    GameObject* gameObject = NewPlayerTestObject<GameObject>();
    gameObject->SetName(name);
    auto* transform = NewPlayerTestObject<Transform>();
    // The transform is attached before activation, so the object already has it when it becomes
    // active.
    gameObject->AddComponentInternal(transform);
    gameObject->SetActive(true);
    transform->SetPosition(position);
    return gameObject;
}
