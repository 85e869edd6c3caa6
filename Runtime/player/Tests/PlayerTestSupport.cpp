#include "Runtime/player/Tests/PlayerTestSupport.h"

#include <array>
#include <utility>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/player/PlayerServices.h"

namespace
{
std::vector<std::string> s_RecordedCalls;
RecordingDeviceState s_Device;
int s_TracedSlot = -1;
PlayerLoopFunction s_TracedOriginals[kPlayerLoopSlotCount] = {};

void Record(const char* name)
{
    s_RecordedCalls.push_back(std::string(name) + "@" + (s_TracedSlot >= 0 ? std::to_string(s_TracedSlot) : "-"));
}

template <int Slot>
void TracedSlot()
{
    const int previous = s_TracedSlot;
    s_TracedSlot = Slot;
    s_TracedOriginals[Slot]();
    s_TracedSlot = previous;
}

template <int... Slots>
constexpr std::array<PlayerLoopFunction, sizeof...(Slots)> MakeTracers(std::integer_sequence<int, Slots...>)
{
    return {&TracedSlot<Slots>...};
}
} // namespace

std::vector<std::string>& RecordedCalls() { return s_RecordedCalls; }
RecordingDeviceState& RecordingDevice() { return s_Device; }
int CurrentTracedSlot() { return s_TracedSlot; }

std::vector<std::string> CallsNamed(const std::string& name)
{
    std::vector<std::string> result;
    for (const std::string& call : s_RecordedCalls)
        if (call.compare(0, name.size() + 1, name + "@") == 0)
            result.push_back(call);
    return result;
}

void InstallRecordingDevice()
{
    PlayerServiceHooks hooks = GetPlayerServiceHooks();
    hooks.isGfxDeviceCreated = [] { return true; };
    hooks.isValidState = [] { return s_Device.valid; };
    hooks.handleInvalidState = [] {
        Record("handleInvalidState");
        if (s_Device.restorable)
            s_Device.valid = true;
        return s_Device.restorable;
    };
    hooks.isInsideFrame = [] { return s_Device.insideFrame; };
    hooks.beginFrame = [] {
        Record("beginFrame");
        s_Device.insideFrame = true;
    };
    hooks.endFrame = [] {
        Record("endFrame");
        s_Device.insideFrame = false;
    };
    hooks.presentFrameToDisplay = [](int32_t) { Record("present"); };
    hooks.presentMode = [] { return s_Device.presentMode; };
    hooks.frameSync = [] { Record("frameSync"); };
    hooks.gpuNotSupportedReason = [] { return s_Device.gpuReason; };
    hooks.renderOffscreenCameras = [] { Record("renderOffscreen"); };
    hooks.renderCameras = [](int32_t) { Record("renderCameras"); };
    hooks.runCameraQueuedCallbacks = [] { Record("cameraCallbacks"); };
    hooks.finishCommands = [] { Record("finishCommands"); };
    SetPlayerServiceHooks(hooks);
}

void TraceFilledPlayerLoopSlots()
{
    static const auto kTracers = MakeTracers(std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
    {
        PlayerLoopFunction function = GetPlayerLoopSlot(slot);
        if (function == nullptr || function == kTracers[static_cast<size_t>(slot)])
            continue;
        s_TracedOriginals[slot] = function;
        SetPlayerLoopSlot(slot, kTracers[static_cast<size_t>(slot)]);
    }
}
