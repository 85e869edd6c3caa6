#pragma once
// The canvas's work at the engine's fixed points: before every camera culls
// (player-loop hook 112: the scripts' will-render-canvases event, then the
// batch update of every root canvas in order) and when the device releases
// its resources (every canvas drops its batch set and rebuilds later).
// Installed by the canvas class's start-up and removed at its cleanup.
// Main thread only.
class GfxDevice;

void InstallCanvasFrameHooks();
void RemoveCanvasFrameHooks();

// Invokes VeltoEngine.Canvas.SendWillRenderCanvases when the script side has
// it; nothing otherwise.
void SendWillRenderCanvases();
// The will-render event, then UpdateBatches of every root canvas.
void PrepareCanvasesForRendering();
