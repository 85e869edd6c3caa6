#pragma once
// Recorders for the player's tests: a graphics device and camera services that
// log their calls (with the player-loop slot running at the time), and a
// slot tracer that wraps every filled player-loop slot.
#include <cstdint>
#include <string>
#include <vector>

struct RecordingDeviceState
{
    int32_t presentMode = 0;
    bool valid = true;
    bool restorable = true;
    bool insideFrame = false;
    const char* gpuReason = nullptr;
};

// The calls, as "name@slot" ("name@-" outside a loop pass).
std::vector<std::string>& RecordedCalls();
RecordingDeviceState& RecordingDevice();
// Fills the player's service hooks with the recording device and cameras.
void InstallRecordingDevice();
// Wraps every non-empty slot so that recorded calls name the slot they ran in.
void TraceFilledPlayerLoopSlots();
int CurrentTracedSlot();
// The recorded calls whose name is the given one (without the slot).
std::vector<std::string> CallsNamed(const std::string& name);
