#pragma once
// The command buffers attached to cameras, by camera, and the cameras'
// event service that replays them at the camera events. Main thread only.
#include <cstdint>

class Camera;
class CommandBufferEventLists;
class RenderingCommandBuffer;

// Attaches the buffer to the camera's event (one reference taken); false for
// an event out of range.
bool AddCameraCommandBuffer(Camera& camera, int32_t event, RenderingCommandBuffer* buffer);
void RemoveCameraCommandBuffers(Camera& camera, int32_t event);
// The camera's lists, or null when nothing was ever attached.
const CommandBufferEventLists* FindCameraCommandBuffers(const Camera& camera);

// Registers the cameras' event service ("CameraEvents").
void RegisterCameraCommandBufferService();
void UnregisterCameraCommandBufferService();
