/*
 * Runs the button, toggle and label against the state's current event. Button and toggle share one
 * click handler built on the shared hot control: a press inside takes it, and the release gives it
 * up and counts as a click only if the pointer is still inside. Handled events are marked used, so
 * controls that run later do not react to them again. The label only draws and may set the
 * tooltip.
 */
#include "Runtime/IMGUI/GUIControls.h"

#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/core/Strings/UnicodeConversion.h"

namespace
{
constexpr int32_t kGUIControlsPassiveFocus = 0;
constexpr uint16_t kGUIControlsSpace = 32;

bool GUIControlsContains(const Rectf& r, const Vector2f& p)
{
    // With half-open edges, rects from 0 to 50 and from 50 to 100 never both claim x = 50.
    return p.x >= r.x && p.x < r.GetXMax() && p.y >= r.y && p.y < r.GetYMax();
}

std::string GUIControlsUtf8(const std::u16string& text)
{
    // One UTF-16 unit needs at most 3 bytes in UTF-8, so 4 per unit is enough; the extra byte
    // keeps the buffer non-empty for empty text.
    std::vector<char> bytes(text.size() * 4 + 1);
    int32_t count = 0;
    ConvertUTF16ToUTF8(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()), bytes.data(),
                       count);
    return std::string(bytes.data(), size_t(count));
}

void GUIControlsUse(GUIState& state)
{
    state.GetEvent().m_Type = kGUIUsed;
}

// The button's handling of the current event under its control ID; draws on
// repaint with on.
bool GUIControlsClick(GUIState& state, const Rectf& rect, int32_t controlID, const GUIContentRecord& content,
                      const GUIStyle& style, bool on)
{
    GUIInputEvent& event = state.GetEvent();
    int32_t& hot = state.m_Shared->hotControl;
    const bool inside = GUIControlsContains(rect, event.m_MousePosition);
    switch (state.GetTypeForControl(event, controlID))
    {
    case kGUIMouseDown:
        if (inside)
        {
            // Being hot lets this control see the release even when the pointer has left the clip.
            hot = controlID;
            GUIControlsUse(state);
        }
        return false;
    case kGUIMouseUp:
        if (hot != controlID)
            return false;
        // Given up before the inside test, so a release elsewhere does not leave the pointer
        // captured.
        hot = 0;
        GUIControlsUse(state);
        if (!inside)
            return false;
        state.m_Changed = 1;
        return true;
    case kGUIMouseDrag:
        if (hot == controlID)
            GUIControlsUse(state);
        return false;
    case kGUIKeyDown:
        if (event.m_Character != kGUIControlsSpace || state.m_KeyboardControl != controlID)
            return false;
        GUIControlsUse(state);
        state.m_Changed = 1;
        return true;
    case kGUIRepaint:
        DrawStyleForControl(state, style, rect, content, controlID, on);
        return false;
    default:
        return false;
    }
}
} // namespace

bool DoButton(GUIState& state, const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style)
{
    // The ID is requested in whatever event arrives, which keeps the owner's ID order the same
    // between passes. Passive focus keeps the button out of the keyboard navigation records.
    const int32_t controlID = state.GetControlID(kGUIButtonHint, kGUIControlsPassiveFocus, &rect);
    return GUIControlsClick(state, rect, controlID, content, style, false);
}

bool DoToggle(GUIState& state, const Rectf& rect, int32_t controlID, bool value, const GUIContentRecord& content,
              const GUIStyle& style)
{
    return GUIControlsClick(state, rect, controlID, content, style, value) ? !value : value;
}

void DoLabel(GUIState& state, const Rectf& rect, const GUIContentRecord& content, const GUIStyle& style)
{
    GUIInputEvent& event = state.GetEvent();
    if (state.GetEffectiveEventType(event) != kGUIRepaint)
        return;
    DrawStyle(state, style, rect, content, false, false, false, false);
    // The rect may reach beyond the clip, so the pointer must also lie in the visible part.
    if (!content.tooltip.empty() && GUIControlsContains(rect, event.m_MousePosition) &&
        GUIControlsContains(state.m_Clip.GetVisibleRect(), event.m_MousePosition))
        state.m_MouseTooltip = GUIControlsUtf8(content.tooltip);
}
