/*
 * Turns key, mouse, joystick and touch input into named axes, button queries and GUI events. Host
 * calls set key bits and collect scroll, and TouchToMouse turns fingers into mouse buttons, a
 * pointer position and queued mouse events. ProcessFrame then folds in the scroll, merges the
 * joysticks and updates every axis from that state. While hardware key input is on, key presses
 * and typed text join the same GUI queue. ClearFrameInput wipes what belongs to one frame, so it
 * has to run after that frame's readers and before the next frame's input.
 */
#include "Runtime/platform/InputManager.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <type_traits>

#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/platform/TouchTable.h"

namespace
{
// 32-bit FNV-1a: each byte is xored in before the multiplication. SetName and the lookups by name
// must use the same hash, because they compare its results.
uint32_t HashAxisName(const char* data, size_t size)
{
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
    {
        // Without the unsigned cast, a byte from 0x80 up would sign-extend where char is signed
        // and change the upper bits of the hash.
        hash ^= static_cast<uint8_t>(data[i]);
        hash *= 16777619u;
    }
    return hash;
}

// One row of the default table. Buttons are kept as key names, which MakeDefaultAxis resolves to
// codes; type 0 is driven by keys, 1 by the mouse and 2 by a joystick.
struct DefaultAxis
{
    const char* name;
    int32_t type, axis;
    const char *positive, *negative, *altPositive, *altNegative;
    float gravity, dead, sensitivity;
    bool snap, invert;
};

const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false},
    {"Vertical", 0, 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false},
    {"Fire1", 0, 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false},
    {"Jump", 0, 0, "space", "", "", "", 1000, 0.001f, 1000, false, false},
    {"Mouse X", 1, 0, "", "", "", "", 0, 0, 0.1f, false, false},
    {"Mouse Y", 1, 1, "", "", "", "", 0, 0, 0.1f, false, false},
    {"Mouse ScrollWheel", 1, 2, "", "", "", "", 0, 0, 0.1f, false, false},
    {"Horizontal", 2, 0, "", "", "", "", 0, 0.19f, 1, false, false},
    {"Vertical", 2, 1, "", "", "", "", 0, 0.19f, 1, false, true},
    {"Fire1", 0, 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false},
    {"Fire2", 0, 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false},
    {"Fire3", 0, 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false},
    {"Jump", 0, 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false},
    {"Submit", 0, 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false},
    {"Submit", 0, 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false},
    {"Cancel", 0, 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false},
};
// Index of the first "Submit" row. Rows from here on are added to old data, so a row inserted
// above it must move this number too.
constexpr size_t kFirstVersion2Axis = 15;

InputAxis MakeDefaultAxis(const DefaultAxis& d)
{
    InputAxis axis;
    // Set through SetName so that the hash is computed with the name.
    axis.SetName(d.name);
    axis.m_Type = d.type;
    axis.m_Axis = d.axis;
    axis.m_PositiveButton = KeyCodeFromName(std::string(d.positive));
    axis.m_NegativeButton = KeyCodeFromName(std::string(d.negative));
    axis.m_AltPositiveButton = KeyCodeFromName(std::string(d.altPositive));
    axis.m_AltNegativeButton = KeyCodeFromName(std::string(d.altNegative));
    axis.m_Gravity = d.gravity;
    axis.m_Dead = d.dead;
    axis.m_Sensitivity = d.sensitivity;
    axis.m_Snap = d.snap;
    axis.m_Invert = d.invert;
    return axis;
}

} // namespace

static_assert(InputManager::kKeyCodeCount == kKeyNameCount, "the key names cover every key code");

// The one place shown that keeps name and hash in step; a name assigned directly would leave the
// old hash, and lookups would pass the axis over.
void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    m_NameHash = HashAxisName(m_Name.c_str(), m_Name.size());
}

void InputAxis::Update(float deltaTime)
{
    const InputManager* input = InputManagerInstance();
    // The stored value still carries the inversion of the last update. Undoing it first lets the
    // key smoothing go on from its own side of zero.
    if (m_Invert)
        m_Value = -m_Value;
    if (m_Type == 2)
    {
        const float j = input != nullptr ? input->GetJoystickPosition(m_JoystickNumber, m_Axis) : 0.0f;
        // Values beyond the dead zone are stretched to begin at 0 instead of jumping. With
        // sensitivity 1 and dead 0.19, a position of 0.15 gives 0 and 0.595 gives 0.405 / 0.81 =
        // 0.5. The raw value keeps the position before sensitivity.
        const float v = j * m_Sensitivity;
        m_Value = v;
        m_RawValue = j;
        if (v > 1.0f)
            m_Value = 1.0f;
        else if (v < -1.0f)
            m_Value = -1.0f;
        else if (v > -m_Dead && v < m_Dead)
            m_Value = 0.0f;
        else if (v > 0.0f)
            m_Value = (v - m_Dead) / (1.0f - m_Dead);
        else
            m_Value = -((-v - m_Dead) / (1.0f - m_Dead));
    }
    else if (m_Type == 1)
    {
        float m = 0.0f;
        if (input != nullptr)
        {
            // Axis 3 is the sideways scroll; 2 and any other number fall through to the vertical
            // one.
            if (m_Axis == 0)
                m = input->m_MouseDelta.x;
            else if (m_Axis == 1)
                m = input->m_MouseDelta.y;
            else if (m_Axis == 3)
                m = input->m_MouseScrollDelta.x;
            else
                m = input->m_MouseScrollDelta.y;
        }
        m_RawValue = m;
        // Neither clamped nor scaled by time, since the delta is already the whole frame's
        // movement: 30 at sensitivity 0.1 gives 3.
        m_Value = m * m_Sensitivity;
    }
    else if (m_Type == 0)
    {
        auto held = [input](int32_t key) { return input != nullptr && input->GetKey(key); };
        const bool positive = held(m_PositiveButton) || held(m_AltPositiveButton);
        const bool negative = held(m_NegativeButton) || held(m_AltNegativeButton);
        m_RawValue = 0.0f;
        // Opposite keys cancel out: the raw value is 0, while the smoothed value stays where it
        // is, without even gravity pulling it back.
        if (positive && negative)
        {
        }
        else if (positive)
        {
            // With snap, a reversal spends one update at 0 and climbs from the next. Without it, a
            // value still below 0 returns at sensitivity plus gravity: with 3 and 3 and a 0.1 s
            // step, -0.9 becomes -0.6.
            if (m_Snap && m_Value < 0.0f)
                m_Value = 0.0f;
            else
            {
                m_Value += deltaTime * m_Sensitivity;
                if (m_Value < 0.0f)
                    m_Value += deltaTime * m_Gravity;
            }
            m_Value = std::min(m_Value, 1.0f);
            m_RawValue = 1.0f;
        }
        else if (negative)
        {
            if (m_Snap && m_Value > 0.0f)
                m_Value = 0.0f;
            else
            {
                m_Value -= deltaTime * m_Sensitivity;
                if (m_Value > 0.0f)
                    m_Value -= deltaTime * m_Gravity;
            }
            m_Value = std::max(m_Value, -1.0f);
            m_RawValue = -1.0f;
        }
        else if (m_Gravity != 0.0f)
        {
            // The step is cut off at 0 so the value cannot overshoot and swing: 0.2 with a step of
            // 0.3 ends at 0. With zero gravity the value stays after the keys are released.
            if (m_Value > 0.0f)
                m_Value = std::max(0.0f, m_Value - deltaTime * m_Gravity);
            else if (m_Value < 0.0f)
                m_Value = std::min(0.0f, m_Value + deltaTime * m_Gravity);
        }
    }
    // Any other type keeps its value; the inversion below undoes the one above.
    if (m_Invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(InputManager, "InputManager", "", 13, kClassFlagsNone,
                                            &InputManager::InitializeClass, nullptr, &InputManager::CleanupClass)

InputManager::InputManager(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
{
    MakeDefaultAxes();
}

InputManager::~InputManager() = default;

void InputManager::MakeDefaultAxes()
{
    // Cleared first, so Reset gives the same set as construction instead of a second copy of each
    // axis.
    m_Axes.clear();
    for (const DefaultAxis& d : kDefaultAxes)
        m_Axes.push_back(MakeDefaultAxis(d));
}

void InputManager::Reset()
{
    Super::Reset();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
        axis.m_Value = 0.0f;
    // The held bits go too, so a key still pressed reads as released until the host reports it
    // down again, and that report counts as a new press.
    for (int32_t i = 0; i < kKeyWordCount; ++i)
        m_KeysHeld[i] = m_KeysDown[i] = m_KeysUp[i] = 0;
    for (auto& joystick : m_Joysticks)
        for (float& value : joystick)
            value = 0.0f;
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_MouseScrollDelta = Vector2f(0.0f, 0.0f);
}

void InputManager::InitializeClass()
{
    // Builds the key-name table at start-up rather than on the first lookup.
    KeyCodeFromName("escape");
}

void InputManager::CleanupClass() {}

template <typename TransferFunction>
void InputManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kDataVersion);
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_Axes", m_Axes);
        // Data written before the navigation axes existed gains them.
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            // Runs after the stored axes are read, so the two "Submit" rows and the "Cancel" row
            // join the saved ones.
            if (transfer.IsVersionAtMost(1))
                for (size_t i = kFirstVersion2Axis; i < sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]); ++i)
                    m_Axes.push_back(MakeDefaultAxis(kDefaultAxes[i]));
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(InputManager)

InputManager* InputManagerInstance()
{
    // The cast is unchecked, so the slot must hold an InputManager or null; callers have to test
    // for null.
    return static_cast<InputManager*>(GetManagerFromTable(kInputManagerSlot));
}

void InputManager::SetKeyState(int32_t key, bool down)
{
    if (key <= 0 || key >= kKeyCodeCount)
        return;
    // Keys are packed 32 to a word: key 304 is bit 16 of word 9.
    const uint32_t bit = 1u << (key % 32);
    uint32_t& held = m_KeysHeld[key / 32];
    if (down)
    {
        // The down bit marks a change only, so repeated reports of a held key do not set it again.
        // A press and release within one frame leaves both the down and up bits set, and the tap
        // is not lost.
        if ((held & bit) == 0)
            m_KeysDown[key / 32] |= bit;
        held |= bit;
    }
    else
    {
        if ((held & bit) != 0)
            m_KeysUp[key / 32] |= bit;
        held &= ~bit;
    }
}

// Held keys and joystick positions last beyond the frame and stay. m_PendingScroll stays as well,
// so scroll that arrived before this call still reaches the next ProcessFrame.
void InputManager::ClearFrameInput()
{
    for (int32_t i = 0; i < kKeyWordCount; ++i)
    {
        m_KeysDown[i] = 0;
        m_KeysUp[i] = 0;
    }
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_MouseScrollDelta = Vector2f(0.0f, 0.0f);
    m_InputString.clear();
}

void InputManager::QueueMouseScroll(float dx, float dy)
{
    // A single NaN or infinity would stay in the running sum and spoil any scroll added after it.
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    m_PendingScroll = Vector2f(m_PendingScroll.x + dx, m_PendingScroll.y + dy);
}

// The order matters: the scroll and the merged joystick must be in place before the axes read
// them.
void InputManager::ProcessFrame()
{
    m_MouseScrollDelta = Vector2f(m_MouseScrollDelta.x + m_PendingScroll.x, m_MouseScrollDelta.y + m_PendingScroll.y);
    m_PendingScroll = Vector2f(0.0f, 0.0f);
    for (int32_t axis = 0; axis < kJoystickAxisCount; ++axis)
    {
        // Slot 0 stands for all joysticks together and takes the strongest deflection with its
        // sign: 0.3 and -0.8 give -0.8. It is rewritten here each frame, so a value set directly
        // into slot 0 lasts only until then.
        float combined = 0.0f;
        for (int32_t joystick = 1; joystick < kJoystickCount; ++joystick)
            if (std::fabs(m_Joysticks[joystick][axis]) > std::fabs(combined))
                combined = m_Joysticks[joystick][axis];
        m_Joysticks[0][axis] = combined;
    }
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager the step is 0: key axes stop ramping, while mouse and joystick axes
    // still follow their input.
    const float deltaTime = time != nullptr ? time->GetActiveDeltaTime() : 0.0f;
    for (InputAxis& axis : m_Axes)
        axis.Update(deltaTime);
}

// Among the axes sharing the name, the value furthest from 0 wins with its sign, and the earlier
// axis wins a tie. An unknown name gives 0.
float InputManager::GetAxisRaw(const std::string& name) const
{
    const uint32_t hash = HashAxisName(name.data(), name.size());
    float result = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        // The hash rejects most axes cheaply; the full comparison settles names that happen to
        // share a hash.
        if (axis.GetNameHash() != hash || std::string(axis.m_Name.c_str(), axis.m_Name.size()) != name)
            continue;
        // Key axes give the unsmoothed -1, 0 or 1. Mouse and joystick axes give the processed
        // value, with sensitivity and any dead zone applied.
        const float candidate = axis.m_Type == 0 ? axis.m_RawValue : axis.m_Value;
        if (std::fabs(candidate) > std::fabs(result))
            result = candidate;
    }
    return result;
}

bool InputManager::GetButtonDown(const std::string& name) const
{
    const uint32_t hash = HashAxisName(name.data(), name.size());
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.m_Type != 0 || axis.GetNameHash() != hash ||
            std::string(axis.m_Name.c_str(), axis.m_Name.size()) != name)
            continue;
        // Any of the four keys counts, the negative ones too, so a two-way key axis also works as
        // a button.
        if (GetKeyDown(axis.m_PositiveButton) || GetKeyDown(axis.m_NegativeButton) ||
            GetKeyDown(axis.m_AltPositiveButton) || GetKeyDown(axis.m_AltNegativeButton))
            return true;
    }
    return false;
}

void InputManager::SetJoystickPosition(int32_t joystick, int32_t axis, float value)
{
    if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_Joysticks[joystick][axis] = value;
}

float InputManager::GetJoystickPosition(int32_t joystick, int32_t axis) const
{
    // Out-of-range numbers read as centred, so an axis with a bad joystick or axis number rests at
    // 0.
    if (joystick < 0 || joystick >= kJoystickCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_Joysticks[joystick][axis];
}

namespace
{
// Gates only the GUI events; HostKeyChanged records the key bits whether it is on or off.
bool s_HardwareKeyInput = false;

// Event modifier bits the GUI matches key bindings by.
constexpr int32_t kGUIModifierShift = 1;
constexpr int32_t kGUIModifierControl = 2;
constexpr int32_t kGUIModifierAlt = 4;
constexpr int32_t kGUIModifierCommand = 8;
constexpr int32_t kGUIModifierFunctionKey = 64;

bool IsFunctionKey(int32_t key)
{
    // Backspace, delete, the arrows, insert, home, end, the page keys, F1-F15.
    return key == 8 || key == 127 || (key >= 273 && key <= 296);
}

// Key presses carry a key code and mostly no character, while typed text carries a character and
// key code 0. Both are queued for display 0.
void QueueGUIKeyDown(int32_t keyCode, uint16_t character, int32_t modifiers)
{
    GUIInputEvent event(0);
    event.m_Type = kGUIKeyDown;
    event.m_KeyCode = static_cast<uint16_t>(keyCode);
    event.m_Character = character;
    event.m_Modifiers = modifiers;
    GUIEventQueue::Instance().QueueEvent(event);
}
} // namespace

bool GetHardwareKeyInput()
{
    return s_HardwareKeyInput;
}

void SetHardwareKeyInput(bool on)
{
    s_HardwareKeyInput = on;
}

int32_t InputManager::HeldKeyModifiers() const
{
    // Held now, not merely pressed this frame: a modifier pressed and
    // released within one frame no longer modifies what follows it.
    auto held = [this](int32_t a, int32_t b) { return TestKeyBit(m_KeysHeld, a) || TestKeyBit(m_KeysHeld, b); };
    // Each modifier has its own bit and either key of a pair sets it: shift with alt gives 1 | 4 =
    // 5.
    int32_t modifiers = 0;
    if (held(303, 304))
        modifiers |= kGUIModifierShift;
    if (held(305, 306))
        modifiers |= kGUIModifierControl;
    if (held(307, 308))
        modifiers |= kGUIModifierAlt;
    // The command keys and the super ("windows") keys of a desktop keyboard.
    if (held(309, 310) || held(311, 312))
        modifiers |= kGUIModifierCommand;
    return modifiers;
}

void InputManager::HostKeyChanged(int32_t key, bool down)
{
    // The bit is set before the modifiers are read, so pressing shift queues an event that already
    // reports shift.
    SetKeyState(key, down);
    // Releases queue no GUI event. A repeated down report queues another one, although it does not
    // set the down bit again.
    if (!down || !s_HardwareKeyInput || key <= 0 || key >= kKeyCodeCount)
        return;
    int32_t modifiers = HeldKeyModifiers();
    if (IsFunctionKey(key))
        modifiers |= kGUIModifierFunctionKey;
    // The host types no text for return, enter and tab, so their events
    // carry the characters the GUI acts on (tab moves the keyboard focus).
    uint16_t character = 0;
    if (key == 13 || key == 271)
        character = u'\n';
    else if (key == 9)
        character = u'\t';
    QueueGUIKeyDown(key, character, modifiers);
}

// True means the text was queued. Each UTF-16 unit becomes its own event, so a character outside
// the basic plane arrives as two, one for each half of its surrogate pair.
bool InputManager::HostTextTyped(const char* utf8, int32_t byteCount)
{
    if (!s_HardwareKeyInput || utf8 == nullptr || byteCount <= 0)
        return false;
    // One unit per byte is always enough: three UTF-8 bytes make one unit and four make two.
    std::vector<uint16_t> units(static_cast<size_t>(byteCount));
    int32_t count = 0;
    if (!ConvertUTF8ToUTF16(utf8, byteCount, units.data(), count) || count == 0)
        return false;
    const int32_t modifiers = HeldKeyModifiers();
    for (int32_t i = 0; i < count; ++i)
        QueueGUIKeyDown(0, units[static_cast<size_t>(i)], modifiers);
    return true;
}

void InputManager::TouchToMouse(int32_t displayIndex)
{
    const int32_t fingers = TouchTable::CountActiveDirectTouches();
    bool down[3];
    for (int32_t b = 0; b < 3; ++b)
    {
        // Buttons follow the number of fingers, not particular ones: with two fingers, buttons 0
        // and 1 are down, and lifting either finger releases button 1. This array also drives the
        // GUI events below when m_TouchToMouse is off.
        down[b] = b < fingers;
        if (!m_TouchToMouse)
            continue;
        // The release applies only to buttons that fingers held last time, so with no touches a
        // button pressed by other means is left alone.
        if (b < fingers)
            SetKeyState(kMouseButtonKeyCode + b, true);
        else if (b < m_PreviousFingerCount)
            SetKeyState(kMouseButtonKeyCode + b, false);
    }
    // Updated after the loop, which needs the old count, and before any event is made, because
    // MakeTouchMouseEvent looks through this many touches.
    m_PreviousFingerCount = fingers;

    const uint32_t count = TouchTable::GetTouchCount();
    if (count != 0)
    {
        Vector2f sum(0.0f, 0.0f);
        for (uint32_t i = 0; i < count; ++i)
        {
            Touch touch;
            if (TouchTable::GetTouch(i, touch) && touch.type != 1)
            {
                sum.x += touch.positionX;
                sum.y += touch.positionY;
            }
        }
        m_MousePosition = Vector2f(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count));
        // Movement is measured between averages, so adding or lifting a finger can move the
        // pointer even if the others keep still.
        m_MouseDelta = Vector2f(m_MousePosition.x - m_PreviousAverage.x, m_MousePosition.y - m_PreviousAverage.y);
        m_MouseScrollDelta = Vector2f(0.0f, 0.0f);
        m_PreviousAverage = m_MousePosition;
    }

    const float motion = m_MouseDelta.x * m_MouseDelta.x + m_MouseDelta.y * m_MouseDelta.y +
                         m_MouseScrollDelta.x * m_MouseScrollDelta.x + m_MouseScrollDelta.y * m_MouseScrollDelta.y;
    // The sum is a squared length, so the threshold corresponds to a movement of 0.001.
    if (motion > 0.000001f)
    {
        GUIInputEvent event(displayIndex);
        MakeTouchMouseEvent(displayIndex, event);
        event.m_Type = 2;
        event.m_Button = 0;
        // Type 3 needs the button down both now and in the previous call, so the first movement of
        // a touch keeps type 2. Button 1 is tested last and wins when both are down.
        if (down[0] && m_PreviousButtonDown[0])
            event.m_Type = 3;
        if (down[1] && m_PreviousButtonDown[1])
        {
            event.m_Type = 3;
            event.m_Button = 1;
        }
        GUIEventQueue::Instance().QueueEvent(event);
    }
    // Runs after the movement event, which still needs the old button states. Only buttons 0 and 1
    // queue events; a third finger changes nothing but its key bit.
    for (int32_t b = 0; b < 2; ++b)
    {
        if (down[b] != m_PreviousButtonDown[b])
        {
            QueueButtonEvent(displayIndex, b, down[b]);
            m_PreviousButtonDown[b] = down[b];
        }
    }
}

void InputManager::QueueButtonEvent(int32_t displayIndex, int32_t button, bool down)
{
    GUIInputEvent event(displayIndex);
    MakeTouchMouseEvent(displayIndex, event);
    event.m_Button = button;
    event.m_Type = down ? 0 : 1;
    // The release is queued at the real position first, so the control under the finger can
    // receive it before the pointer is moved away.
    GUIEventQueue::Instance().QueueEvent(event);
    if (!down)
    {
        // Moves the pointer off every control, so none stays under a lifted finger.
        GUIInputEvent away(displayIndex);
        away.m_Type = 1;
        away.m_MousePosition = Vector2f(std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
        GUIEventQueue::Instance().QueueEvent(away);
    }
}

void InputManager::MakeTouchMouseEvent(int32_t displayIndex, GUIInputEvent& event) const
{
    // Replaces the whole event, so callers must set the type and button after this call.
    event = GUIInputEvent(displayIndex);
    // Flips y against the screen height: on a screen 1000 high, 200 becomes 800.
    event.m_MousePosition =
        Vector2f(m_MousePosition.x, static_cast<float>(GetScreenState().height) - m_MousePosition.y);
    event.m_Delta = m_MouseDelta;
    event.m_Pressure = 1.0f;
    event.m_ClickCount = 1;
    // Takes the highest tap count among the touches, but at least 1: counts of 1 and 2 give a
    // click count of 2.
    for (int32_t i = 0; i < m_PreviousFingerCount; ++i)
    {
        Touch touch;
        if (TouchTable::GetTouch(static_cast<uint32_t>(i), touch) && touch.tapCount > event.m_ClickCount)
            event.m_ClickCount = touch.tapCount;
    }
}
