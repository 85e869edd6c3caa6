#pragma once
// The canvas's work at the engine's fixed points: the rectangles of
// screen-space roots early in the frame and after the late update (slots 23
// and 70); before every camera culls, camera-canvas placement (111), the
// scripts' will-render-canvases event with the batch update of every root in
// order (112) and the emission of that camera's camera-space and world-space
// canvases (the per-camera callback); the capture's emission to the camera
// lists (114 off-screen, 113 on-screen); the overlay canvases of the display
// the render step names, after its cameras (115); and when the device releases
// its resources (every canvas drops its batch set and rebuilds later).
// Installed by the canvas class's start-up and removed at its cleanup.
// Main thread only.
class GfxDevice;

void InstallCanvasFrameHooks();
void RemoveCanvasFrameHooks();
// The engine's reapply-driven-properties notice of rectangle transforms (after
// loading, on deactivation) reaches VeltoEngine.RectTransform's script event,
// which the UI layout answers with a rebuild of that rectangle. Part of the
// install above; on its own for hosts that drive no canvases.
void InstallRectTransformReapplyHook();

// Invokes VeltoEngine.Canvas.SendWillRenderCanvases when the script side has
// it; nothing otherwise.
void SendWillRenderCanvases();
// The will-render event, then UpdateBatches of every root canvas.
void PrepareCanvasesForRendering();
