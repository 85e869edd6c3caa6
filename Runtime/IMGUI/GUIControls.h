#pragma once
// The native controls the script side's label, button and toggle hand their
// event to: each reacts to the current event of the state (press, release,
// drag, space on the focused control) and draws through the style on repaint.
// Pointer tests use half-open rects in the top clip's coordinates.
//
// Main thread only, inside a GUI pass.
#include <cstdint>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/math/Rect.h"
#include "Runtime/objects/serialize/GUIStyle.h"

struct GUIContentRecord;

// The hint of the button's own control ID.
inline constexpr int32_t kGUIButtonHint = 2001146706;

// True in the event that clicks it: a release over it after a press on it,
// or space while it has keyboard focus.
bool DoButton(GUIState& state, const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style);
// The button's rules under the caller's control ID; a click inverts value.
bool DoToggle(GUIState& state, const Rectf& rect, int32_t controlID, bool value, const GUIContentRecord& content,
              const GUIStyle& style);
// Draws on repaint only, with every state flag off.
void DoLabel(GUIState& state, const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style);
