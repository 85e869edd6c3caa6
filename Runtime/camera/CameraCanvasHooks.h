#pragma once
// The preparation every camera runs right before it culls, for the canvas
// module: player-loop hooks 111 (camera-canvas placement) and 112 (the
// will-render-canvases event and the canvases' batch updates), then each
// callback of the per-camera list with the camera (the canvas module hands
// the camera its camera-space and world-space canvases there). Emission
// happens only here: later in a camera's render the camera walks its
// intermediate lists through raw pointers across script messages.
// Main thread only; the list follows FixedCallbackList's rules.
#include "Runtime/core/FixedCallbackList.h"

class Camera;

FixedCallbackList<Camera*>& CameraBeforeCullingCallbacks();

// Runs the hooks and the list for the camera. The camera may be destroyed by
// what runs: callers look it up again afterwards.
void RunCanvasHooksBeforeCulling(Camera& camera);
