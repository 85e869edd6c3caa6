#pragma once
// The records of statically linked native plug-ins and the operations that
// run their callbacks: graphics-device events, render events issued through
// the device, and the audio effects plug-ins define. The list is made by the
// runtime initialisation at start-up and freed by its clean-up; every
// operation here runs between the two, on the main thread or on the thread
// that creates or destroys the graphics device.
#include <cstdint>

struct PluginAudioEffectDefinition;

struct PluginCallbackRecord
{
    // (device object, renderer type, event type: 0 initialise, 1 shutdown)
    void (*deviceEvent)(void* device, int32_t renderer, int32_t event) = nullptr;
    void (*renderEvent)(int32_t eventID) = nullptr;
    // Stores a pointer to the plug-in's definitions; answers their count.
    int32_t (*audioEffectDefinitions)(PluginAudioEffectDefinition*** definitions) = nullptr;
    void* reserved[3] = {};
};

// Renderer number of the last device-initialise event; 4 until the first.
int32_t CurrentRendererType();

// Records the renderer on an initialise event, runs the engine's
// graphics-device-event callbacks, then every record's device-event function.
void InvokeGraphicsDeviceEvent(void* device, int32_t renderer, int32_t event);
// Runs every record's render-event function between the device's plug-in
// work brackets; nothing happens before a device exists.
void InvokePluginRenderEvent(int32_t eventID);
uint32_t GetPluginCount();
// The record's answer widened with its sign; 0 past the end or without one.
int64_t GetPluginAudioEffectDefinitions(uint32_t index, PluginAudioEffectDefinition*** definitions);

// How a statically linked plug-in enters the list. False, with a logged
// error, before the list exists (outside runtime initialisation).
bool AddPluginCallbackRecord(const PluginCallbackRecord& record);
