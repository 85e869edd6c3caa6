#pragma once
// How canvases reach the screen: screen-space roots drive their own
// RectTransform to the screen (overlay) or the camera's view (camera mode);
// overlay canvases are drawn directly with the device per display, after that
// display's cameras; camera-space and world-space canvases are handed to the
// cameras that draw them as canvas batch renderers, before those cameras cull.
// Main thread only. Every reader of a batch set waits for its geometry first.
#include <cstdint>

#include "Runtime/math/Vector2.h"

class Camera;
class GfxDevice;

namespace UI
{
class Canvas;
} // namespace UI

// The rendering size of display d when 0 < d < the display count, else the
// screen's size (0 x 0 without a screen).
Vector2f TargetDisplaySize(int32_t display);

// For a root whose own render mode is overlay or camera: sizes and places its
// RectTransform (overlay: the display, z 0, scale factor; camera: the view at
// the plane distance) and reports the collected change kinds through
// Transform::MarkChanged. Other canvases pass the call to their children.
void DriveRectTransform(UI::Canvas& canvas, bool placeInFrontOfCamera);
// Moves a camera-mode root to its plane distance in front of its camera,
// turned like the camera; adds the change kinds it caused to changeKinds. A
// canvas that is an ancestor of its camera is never moved (the camera would
// move with it).
void PlaceInFrontOfCamera(UI::Canvas& canvas, int32_t& changeKinds);

// The 64-bit sorting value of a canvas's batches: bits 44-63 set, the
// effective sorting-layer value + 32768 in bits 16-31, the effective sorting
// order + 32768 in bits 0-15.
uint64_t CanvasSortingValue(UI::Canvas& canvas);

// Clears the stencil, sets the display's viewport and screen parameters and
// draws every overlay root of that display in the directory's order, with
// depth test always (velto_GUIZTestMode 8).
void DrawOverlayCanvases(int32_t display);
void DrawCanvasDirect(UI::Canvas& canvas);
// Orthographic display projection times the sorting root's local-to-world;
// view and world identity.
void SetCanvasMatrices(UI::Canvas& canvas);

// Hands every world root, and every camera root of this camera, to the
// camera's intermediate list (velto_GUIZTestMode 4, depth test less-or-equal).
void EmitCanvasesForCamera(Camera& camera);
// The capture's form: listFlags 1 the on-screen cameras, 2 the off-screen ones.
void EmitCanvasesForCameraList(int32_t listFlags);
// Walks the canvas's groups (children at nested-canvas groups) and makes one
// batch renderer per group for the camera. Without force, nothing for a
// camera that is not added to its manager. Batches of this canvas already in
// the camera's list are emptied first: the latest hand-over alone draws.
void EmitCanvasForCamera(UI::Canvas& canvas, Camera& camera, int16_t& counter, bool force);

// The value of velto_GUIZTestMode in the global property sheet (0 when unset).
float CanvasGUIZTestMode();
