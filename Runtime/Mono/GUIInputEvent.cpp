/*
 * Gives each event record its own command name, so records can be copied, reassigned and destroyed
 * independently. Both copy operations and the setter get the name from one helper, and the
 * destructor releases it. Between calls the pointer is null or a new[] block belonging to this
 * record alone.
 */
#include "Runtime/Mono/GUIInputEvent.h"

#include <cstring>

namespace
{
// The caller owns the result and frees it with delete[]. Null stays null, while an empty string
// yields a one-byte block.
char* GUIInputEventCopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    // strlen omits the terminator: a four-letter name takes 5 bytes, zero included.
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}
} // namespace

GUIInputEvent::GUIInputEvent(int32_t displayIndex)
    : m_Type(kTypeIgnore)
    , m_Button(0)
    , m_Modifiers(0)
    , m_Pressure(0.0f)
    , m_ClickCount(0)
    , m_Character(0)
    , m_KeyCode(0)
    , m_DisplayIndex(displayIndex)
    , m_CommandName(nullptr)
    , m_Flag(0)
{
}

GUIInputEvent::GUIInputEvent(const GUIInputEvent& other)
    : m_Type(other.m_Type)
    , m_MousePosition(other.m_MousePosition)
    , m_Delta(other.m_Delta)
    , m_Button(other.m_Button)
    , m_Modifiers(other.m_Modifiers)
    , m_Pressure(other.m_Pressure)
    , m_ClickCount(other.m_ClickCount)
    , m_Character(other.m_Character)
    , m_KeyCode(other.m_KeyCode)
    , m_DisplayIndex(other.m_DisplayIndex)
    , m_CommandName(GUIInputEventCopyName(other.m_CommandName))
    , m_Flag(other.m_Flag)
{
}

GUIInputEvent& GUIInputEvent::operator=(const GUIInputEvent& other)
{
    if (this == &other)
        return *this;
    // Copy before freeing: the source's name may be the target's.
    char* name = GUIInputEventCopyName(other.m_CommandName);
    // Had the allocation above thrown, the target would still be unchanged.
    delete[] m_CommandName;
    m_Type = other.m_Type;
    m_MousePosition = other.m_MousePosition;
    m_Delta = other.m_Delta;
    m_Button = other.m_Button;
    m_Modifiers = other.m_Modifiers;
    m_Pressure = other.m_Pressure;
    m_ClickCount = other.m_ClickCount;
    m_Character = other.m_Character;
    m_KeyCode = other.m_KeyCode;
    m_DisplayIndex = other.m_DisplayIndex;
    m_CommandName = name;
    m_Flag = other.m_Flag;
    return *this;
}

GUIInputEvent::~GUIInputEvent()
{
    delete[] m_CommandName;
}

void GUIInputEvent::SetCommandName(const char* name)
{
    // Copied before the old block is freed, so name may be this event's own GetCommandName()
    // result.
    char* copy = GUIInputEventCopyName(name);
    delete[] m_CommandName;
    m_CommandName = copy;
}
