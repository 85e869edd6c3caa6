#pragma once
// InputManager: the engine's store of abstract input (manager-table slot 1,
// class ID 13): the key and button state of every key code, named input axes
// that turn keys, mouse movement and joystick sticks into smoothed values
// between -1 and 1, joystick axis values, a mouse pointer emulated from the
// touches, the text-composition state and the quit-request flags. The axis list
// is stored in the global settings file.
//
// Per frame: the touch table publishes and calls TouchToMouse; the player
// loop's input phase calls ProcessFrame; scripts read; a late phase calls
// ClearFrameInput (held keys stay held until released). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Utilities/KeyNames.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/serialize/TransferField.h"

struct GUIInputEvent;

// The hardware-key setting, for desktop use: the host's key presses and
// typed text also reach the GUI as key events, and the script GUI's text
// fields edit in place from them instead of opening the on-screen keyboard.
// Off by default (the player runs as the touch-screen target). The player's
// option sets it; tests set it and put it back. Main thread only.
bool GetHardwareKeyInput();
void SetHardwareKeyInput(bool on);

// One named axis. Type 0 keys or mouse buttons, 1 mouse movement, 2 joystick axis.
class InputAxis
{
public:
    InputAxis() = default;
    virtual ~InputAxis() = default;
    InputAxis(const InputAxis&) = default;
    InputAxis& operator=(const InputAxis&) = default;

    // One frame's step with the given delta time.
    virtual void Update(float deltaTime);

    void SetName(const core::string& name);
    const core::string& GetName() const { return m_Name; }
    uint32_t GetNameHash() const { return m_NameHash; }

    core::string m_Name;
    uint32_t m_NameHash = 2166136261u;
    core::string m_DescriptiveName;
    core::string m_DescriptiveNegativeName;
    int32_t m_PositiveButton = 0;
    int32_t m_NegativeButton = 0;
    int32_t m_AltPositiveButton = 0;
    int32_t m_AltNegativeButton = 0;
    int32_t m_JoystickNumber = 0;
    int32_t m_Type = 0;
    float m_Value = 0.0f;
    float m_RawValue = 0.0f;
    int32_t m_Axis = 0;
    float m_Gravity = 0.0f;
    float m_Dead = 0.001f;
    float m_Sensitivity = 0.1f;
    bool m_Snap = false;
    bool m_Invert = false;
};

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(InputAxis, "InputAxis", 56)

// A key code is stored as its name; a name missing from the table reads as 0.
template <typename TTransfer>
void TransferInputAxisKey(TTransfer& transfer, const char* name, int32_t& code)
{
    core::string text(KeyNameFromCode(code).c_str());
    TransferField(transfer, name, text);
    if constexpr (kTransferReadsValues<TTransfer>)
        code = KeyCodeFromName(std::string(text.c_str(), text.size()));
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, InputAxis& axis)
{
    TransferSetVersion(transfer, 3);
    TransferField(transfer, "m_Name", axis.m_Name);
    if constexpr (kTransferReadsValues<TTransfer>)
        axis.SetName(axis.m_Name);
    TransferField(transfer, "descriptiveName", axis.m_DescriptiveName);
    TransferField(transfer, "descriptiveNegativeName", axis.m_DescriptiveNegativeName);
    TransferInputAxisKey(transfer, "negativeButton", axis.m_NegativeButton);
    TransferInputAxisKey(transfer, "positiveButton", axis.m_PositiveButton);
    TransferInputAxisKey(transfer, "altNegativeButton", axis.m_AltNegativeButton);
    TransferInputAxisKey(transfer, "altPositiveButton", axis.m_AltPositiveButton);
    TransferField(transfer, "gravity", axis.m_Gravity);
    TransferField(transfer, "dead", axis.m_Dead);
    TransferField(transfer, "sensitivity", axis.m_Sensitivity);
    TransferField(transfer, "snap", axis.m_Snap);
    TransferField(transfer, "invert", axis.m_Invert);
    TransferAlign(transfer);
    TransferField(transfer, "type", axis.m_Type);
    TransferField(transfer, "axis", axis.m_Axis);
    TransferField(transfer, "joyNum", axis.m_JoystickNumber);
}

class InputManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

    InputManager(MemoryLabel label, ObjectCreationMode mode);
    ~InputManager() override;

    // Key codes 1...569 (0 is no key); mouse buttons 0...6 are codes 323...329.
    static constexpr int32_t kKeyCodeCount = 570;
    static constexpr int32_t kKeyWordCount = (kKeyCodeCount + 31) / 32;
    static constexpr int32_t kMouseButtonKeyCode = 323;
    static constexpr int32_t kJoystickCount = 12;
    static constexpr int32_t kJoystickAxisCount = 28;
    static constexpr int32_t kDataVersion = 2;

    // Rebuilds the default axes and clears the composition string.
    void Reset() override;
    // Every axis value (not the raw value), key set, joystick value and the
    // mouse and scroll deltas to zero. Also the consistency check.
    void ResetInputAxes();
    void CheckConsistency() override { ResetInputAxes(); }

    // Quit asked (both flags) or the player to stop (the first only).
    bool GetShouldQuit() const { return m_ShouldQuit; }
    bool GetStopRequested() const { return m_StopRequested; }
    void SetQuitRequested(bool shouldQuit, bool stopRequested)
    {
        m_ShouldQuit = shouldQuit;
        m_StopRequested = stopRequested;
    }

    // A press sets held and pressed-this-frame, a release clears held and sets
    // released-this-frame. Codes outside the sets are ignored.
    void SetKeyState(int32_t key, bool down);
    // The next frame: pressed and released sets, mouse and scroll deltas and
    // the input string cleared.
    void ClearFrameInput();
    // Takes the wheel turns queued since the last step as the frame's scroll
    // delta, combines the joysticks, then steps every axis in order.
    void ProcessFrame();
    // A turn of the host's mouse wheel (notches), seen at the next input
    // step; turns before it add up. A value that is not finite is ignored.
    void QueueMouseScroll(float dx, float dy);
    // Codes outside 0...569 read false.
    bool GetKey(int32_t key) const { return TestKeyBit(m_KeysHeld, key) || TestKeyBit(m_KeysDown, key); }
    bool GetKeyDown(int32_t key) const { return TestKeyBit(m_KeysDown, key); }
    bool GetKeyUp(int32_t key) const { return TestKeyBit(m_KeysUp, key); }

    // Over every axis of the name: the largest-magnitude raw value (keys) or
    // value (other types); 0 when none matches.
    float GetAxisRaw(const std::string& name) const;
    // A key axis of the name has one of its keys pressed this frame.
    bool GetButtonDown(const std::string& name) const;

    // Joystick 0 combines all; 1...11 are single joysticks. Out-of-range
    // indices are ignored on write and read as 0.
    void SetJoystickPosition(int32_t joystick, int32_t axis, float value);
    float GetJoystickPosition(int32_t joystick, int32_t axis) const;

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool value) { m_TextFieldInput = value; }

    // Touches drive mouse buttons 0...2, the mouse position and delta and the
    // GUI mouse events of a display.
    void TouchToMouse(int32_t displayIndex);
    void MakeTouchMouseEvent(int32_t displayIndex, GUIInputEvent& event) const;
    void SetTouchToMouse(bool enabled) { m_TouchToMouse = enabled; }

    // A key of the host's keyboard changed: its key state, and with the
    // hardware-key setting on, a press (a held key's repeats included) also
    // queues a GUI key event on display 0: type 4, the key code, a line feed
    // as the character of return and enter and a tab as that of tab (the
    // host types no text for them) and 0 for the others, whose text arrives
    // on its own, and the
    // modifiers of the keys held then plus the function-key bit of arrows,
    // home, end, page keys, insert, delete, backspace and F keys.
    void HostKeyChanged(int32_t key, bool down);
    // Text typed on the host's keyboard: with the setting on, one GUI key
    // event per UTF-16 unit, key code 0 and the unit as its character, with
    // the held modifiers. Ill-formed UTF-8 queues nothing. True when it queued.
    bool HostTextTyped(const char* utf8, int32_t byteCount);
    // Shift 1, control 2, alt 4, command 8, from the keys held now (not the
    // ones pressed and already released this frame).
    int32_t HeldKeyModifiers() const;

    const std::vector<InputAxis>& GetAxes() const { return m_Axes; }
    std::vector<InputAxis>& GetAxes() { return m_Axes; }

    Vector2f m_MousePosition{0.0f, 0.0f};
    Vector2f m_MouseDelta{0.0f, 0.0f};
    Vector2f m_MouseScrollDelta{0.0f, 0.0f};
    // Wheel turns since the last input step; that step makes them the
    // frame's scroll delta.
    Vector2f m_PendingScroll{0.0f, 0.0f};
    int32_t m_IMECompositionMode = 0;
    std::string m_InputString;
    std::string m_CompositionString;
    Vector2f m_CompositionCursorPos{0.0f, 0.0f};

private:
    static bool TestKeyBit(const uint32_t (&set)[kKeyWordCount], int32_t key)
    {
        if (key < 0 || key >= kKeyCodeCount)
            return false;
        return (set[key / 32] >> (key % 32) & 1u) != 0;
    }
    static void InitializeClass();
    static void CleanupClass();
    void MakeDefaultAxes();
    void QueueButtonEvent(int32_t displayIndex, int32_t button, bool down);

    std::vector<InputAxis> m_Axes;
    bool m_ShouldQuit = false;
    bool m_StopRequested = false;
    bool m_TextFieldInput = false;
    bool m_TouchToMouse = true;
    uint32_t m_KeysHeld[kKeyWordCount] = {};
    uint32_t m_KeysDown[kKeyWordCount] = {};
    uint32_t m_KeysUp[kKeyWordCount] = {};
    float m_Joysticks[kJoystickCount][kJoystickAxisCount] = {};
    // The touch-to-mouse step's memory of its previous call.
    int32_t m_PreviousFingerCount = 0;
    bool m_PreviousButtonDown[2] = {false, false};
    Vector2f m_PreviousAverage{0.0f, 0.0f};
};

// The manager of table slot 1, or null.
InputManager* InputManagerInstance();
