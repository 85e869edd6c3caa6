#pragma once
// GUIInputEvent: one queued immediate-mode GUI input event. The record owns a
// heap copy of its command name: copying duplicates it, assigning frees the
// target's old copy first, destruction frees it.
#include <cstdint>

#include "Runtime/math/Vector2.h"

// Event types the GUI treats specially.
enum GUIEventType : int32_t
{
    kGUIMouseDown = 0,
    kGUIMouseUp = 1,
    kGUIMouseMove = 2,
    kGUIMouseDrag = 3,
    kGUIKeyDown = 4,
    kGUIKeyUp = 5,
    kGUIScrollWheel = 6,
    kGUIRepaint = 7,
    kGUILayout = 8,
    kGUIDragUpdated = 9,
    kGUIDragPerform = 10,
    kGUIIgnore = 11,
    kGUIUsed = 12,
    kGUIContextClick = 16,
    kGUIMouseEnterWindow = 20,
    kGUIMouseLeaveWindow = 21,
};

struct GUIInputEvent
{
    // The type of a fresh event: the GUI ignores it.
    static constexpr int64_t kTypeIgnore = 11;

    // Type 11, every number 0, no command name, the given display.
    explicit GUIInputEvent(int32_t displayIndex = 0);
    GUIInputEvent(const GUIInputEvent& other);
    GUIInputEvent& operator=(const GUIInputEvent& other);
    ~GUIInputEvent();

    // Replaces the command name with a copy of the text (null for none).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return m_CommandName; }

    int64_t m_Type;
    Vector2f m_MousePosition;
    Vector2f m_Delta;
    int32_t m_Button;
    int32_t m_Modifiers;
    float m_Pressure;
    int32_t m_ClickCount;
    uint16_t m_Character;
    uint16_t m_KeyCode;
    int32_t m_DisplayIndex;

private:
    char* m_CommandName;

public:
    uint8_t m_Flag;
};
static_assert(sizeof(GUIInputEvent) == 64, "GUIInputEvent is a 64-byte record");
