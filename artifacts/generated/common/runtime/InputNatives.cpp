// Natives of VeltoEngine.Input, VeltoEngine.Time and
// VeltoEngine.TouchScreenKeyboard: the frame's keys, mouse, touches and IME
// state, the clocks, and the on-screen keyboard. They keep no state: each
// reads the input manager, the touch table, the time manager or the keyboard
// bridge. Without its owner a query answers its empty value (0, false, "",
// no touches) and an action is skipped.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cstring>

#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/KeyboardBridge.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/platform/TouchTable.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"

namespace
{
// The touch record's part that script code sees.
constexpr size_t kInputNativesTouchSize = 68;
// InputGetTouch copies this many bytes into memory owned by script code. If the native record
// changed size, the copy would cut it short or read past its end, so the build stops here instead.
static_assert(sizeof(Touch) == kInputNativesTouchSize, "script code sees the whole touch record");

// Selects which of the input manager's three key tests InputNativesTestKey runs, so that keys and
// mouse buttons can share one path.
enum InputNativesKeySet
{
    kInputNativesHeldOrDown,
    kInputNativesDown,
    kInputNativesUp,
};

// Does no range check of its own. InputNativesKey and InputNativesMouseButton check their argument
// before calling, and a new caller has to do the same.
bool InputNativesTestKey(int32_t code, InputNativesKeySet set)
{
    const InputManager* input = InputManagerInstance();
    if (input == nullptr)
        return false;
    switch (set)
    {
    case kInputNativesHeldOrDown:
        return input->GetKey(code);
    case kInputNativesDown:
        return input->GetKeyDown(code);
    case kInputNativesUp:
        return input->GetKeyUp(code);
    }
    // Not reached for the three values of the enum; it gives the function a result for any other
    // value.
    return false;
}

int32_t InputNativesKey(int32_t code, InputNativesKeySet set)
{
    // Code 0 is answered with false before the range test, which would otherwise raise for it
    // because it is below 1.
    if (code == 0)
        return 0;
    // Accepts 1 up to kKeyCodeCount - 1. Both -5 and kKeyCodeCount itself raise. The check comes
    // before the manager is asked for, so a bad code raises even without one.
    if (code < 1 || code >= InputManager::kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    return ScriptBooleanResult(InputNativesTestKey(code, set));
}

int32_t InputNativesMouseButton(int32_t button, InputNativesKeySet set)
{
    // The unsigned comparison covers both ends at once: 0 to 6 pass, 7 raises, and -1 raises
    // because it turns into 4294967295.
    if (static_cast<uint32_t>(button) > 6u)
        RaiseArgumentException("Invalid mouse button index.");
    // Mouse buttons are tested as key codes that follow one another from kMouseButtonKeyCode, so
    // button 2 becomes kMouseButtonKeyCode + 2 and goes through the same tests as a keyboard key.
    return ScriptBooleanResult(InputNativesTestKey(InputManager::kMouseButtonKeyCode + button, set));
}

// The six entry points from here on differ just in the key set they name and in whether the
// argument is a key code or a button index.
int32_t InputGetKeyInt(int32_t code)
{
    return InputNativesKey(code, kInputNativesHeldOrDown);
}
int32_t InputGetKeyDownInt(int32_t code)
{
    return InputNativesKey(code, kInputNativesDown);
}
int32_t InputGetKeyUpInt(int32_t code)
{
    return InputNativesKey(code, kInputNativesUp);
}
int32_t InputGetMouseButton(int32_t button)
{
    return InputNativesMouseButton(button, kInputNativesHeldOrDown);
}
int32_t InputGetMouseButtonDown(int32_t button)
{
    return InputNativesMouseButton(button, kInputNativesDown);
}
int32_t InputGetMouseButtonUp(int32_t button)
{
    return InputNativesMouseButton(button, kInputNativesUp);
}

float InputGetAxisRaw(ScriptingStringPtr name)
{
    const InputManager* input = InputManagerInstance();
    // The converted name is a temporary that lives until the end of the full expression, so its
    // characters stay valid for the length of the GetAxisRaw call.
    return input != nullptr ? input->GetAxisRaw(ScriptStringToEngineString(name).c_str()) : 0.0f;
}

int32_t InputGetButtonDown(ScriptingStringPtr name)
{
    const InputManager* input = InputManagerInstance();
    // The && stops at a missing manager, in which case the name is not converted either.
    return ScriptBooleanResult(input != nullptr && input->GetButtonDown(ScriptStringToEngineString(name).c_str()));
}

void InputGetMousePosition(Vector3f* result)
{
    const InputManager* input = InputManagerInstance();
    // The manager stores a two-dimensional position. Script code expects three components, so z is
    // filled with 0: (120, 40) is returned as (120, 40, 0).
    const Vector2f position = input != nullptr ? input->m_MousePosition : Vector2f(0.0f, 0.0f);
    *result = Vector3f(position.x, position.y, 0.0f);
}

void InputGetMouseScrollDelta(Vector2f* result)
{
    const InputManager* input = InputManagerInstance();
    *result = input != nullptr ? input->m_MouseScrollDelta : Vector2f(0.0f, 0.0f);
}

int32_t InputGetMousePresent()
{
    // Asked of a free function and not of the input manager, so the answer does not depend on a
    // manager being there.
    return MousePresent() ? 1 : 0;
}
int32_t InputGetTouchSupported()
{
    // A constant: touch is reported as supported without asking the touch table.
    return 1;
}

void InputGetAcceleration(Vector3f* result)
{
    // Starts at zero so that the result is defined even if the table writes nothing into the
    // array.
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    TouchTable::GetLastAcceleration(xyz);
    *result = Vector3f(xyz[0], xyz[1], xyz[2]);
}

int32_t InputGetTouchCount()
{
    return static_cast<int32_t>(TouchTable::GetTouchCount());
}

// Copies one touch into the script's own record. Valid indices run from 0 to the touch count minus
// 1: with two touches 0 and 1 pass, while 2 and -1 raise.
void InputGetTouch(int32_t index, void* touch)
{
    if (index < 0 || index >= InputGetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    Touch record;
    // The index has passed the count test by now, so a refusal from the table is raised as an
    // internal error and not as a bad argument. The copy below waits for success because record is
    // filled by this call.
    if (!TouchTable::GetTouch(static_cast<uint32_t>(index), record))
        RaiseVeltoException("Internal error.");
    // The destination comes as an untyped pointer and must have room for all 68 bytes.
    std::memcpy(touch, &record, kInputNativesTouchSize);
}

void InputSetMultiTouchEnabled(int32_t enabled)
{
    TouchTable::SetMultiTouchEnabled(ScriptBoolean(enabled));
}

int32_t InputGetDeviceOrientation()
{
    // The value is passed on as the shell's view service gives it, with no translation here.
    return ShellViewServiceSlot().Get().GetDeviceOrientation();
}

int32_t InputGetImeCompositionMode()
{
    const InputManager* input = InputManagerInstance();
    // The mode is kept in the manager as a plain integer. The setter below stores what it is given
    // without checking it, and this getter returns the same number.
    return input != nullptr ? input->m_IMECompositionMode : 0;
}

void InputSetImeCompositionMode(int32_t mode)
{
    if (InputManager* input = InputManagerInstance())
        input->m_IMECompositionMode = mode;
}

ScriptingStringPtr InputGetCompositionString()
{
    const InputManager* input = InputManagerInstance();
    if (input == nullptr)
        return NewScriptString("");
    // The length is passed explicitly, so the text does not depend on a terminating zero and would
    // not be cut at a zero byte inside it.
    return NewScriptStringLen(input->m_CompositionString.data(),
                              static_cast<uint32_t>(input->m_CompositionString.size()));
}

void InputGetCompositionCursorPos(Vector2f* result)
{
    const InputManager* input = InputManagerInstance();
    *result = input != nullptr ? input->m_CompositionCursorPos : Vector2f(0.0f, 0.0f);
}

void InputSetCompositionCursorPos(Vector2f* value)
{
    // The position is read through the pointer when a manager exists; without one, value is not
    // touched.
    if (InputManager* input = InputManagerInstance())
        input->m_CompositionCursorPos = *value;
}

// ---- time ----

float TimeGetTime()
{
    const TimeManager* time = TimeManagerInstance();
    // Script code gets a float. From 16384 seconds on, about four and a half hours, neighbouring
    // floats are 1/512 second apart, so short intervals are better taken from the delta time than
    // from the difference of two readings.
    return time != nullptr ? static_cast<float>(time->GetActiveTime()) : 0.0f;
}

// Added in double precision before narrowing: late in a long session the
// time alone no longer holds the small fraction since the level load.
float TimeGetTimeSinceLevelLoad()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
}

float TimeGetDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetActiveDeltaTime() : 0.0f;
}

float TimeGetUnscaledTime()
{
    const TimeManager* time = TimeManagerInstance();
    // Read from the active clock's own record, as is the unscaled delta below, whereas the scaled
    // time and delta come from methods of the manager.
    return time != nullptr ? static_cast<float>(time->GetActiveClock().unscaledTime) : 0.0f;
}

float TimeGetUnscaledDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetActiveClock().unscaledDeltaTime : 0.0f;
}

float TimeGetFixedDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFixedTimestep() : 0.0f;
}

float TimeGetTimeScale()
{
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager the scale reads as 0, the same as stopped time, and not as the
    // neutral 1.
    return time != nullptr ? time->GetTimeScale() : 0.0f;
}

void TimeSetTimeScale(float scale)
{
    // The scale goes to the manager unchecked, so any limit on it has to be enforced in
    // SetTimeScale.
    if (TimeManager* time = TimeManagerInstance())
        time->SetTimeScale(scale);
}

int32_t TimeGetFrameCount()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetFrameCount() : 0;
}

float TimeGetRealtimeSinceStartup()
{
    const TimeManager* time = TimeManagerInstance();
    // Also narrowed to float, so it loses fine steps in a long session just as TimeGetTime does.
    return time != nullptr ? static_cast<float>(time->RealtimeSinceStartup()) : 0.0f;
}

// ---- on-screen keyboard ----
// These tolerate a null wrapper and an empty record: the keyboard may have
// been destroyed while script code still holds its object.

KeyboardBridge* KeyboardRecord(ScriptingObjectPtr self)
{
    // Folds a null wrapper and an empty handle into one null result, so the functions below need a
    // single test before they use the record.
    return self != nullptr ? static_cast<KeyboardBridge*>(NativeHandleOf(self)) : nullptr;
}

// The arguments record: keyboard type, autocorrection, multiline, secure and
// alert, five 32-bit fields.
void KeyboardConstruct(ScriptingObjectPtr self, int32_t* arguments, ScriptingStringPtr text,
                       ScriptingStringPtr placeholder)
{
    // Tested before anything else: without a wrapper there would be nowhere to keep the opened
    // keyboard, so none is opened.
    if (self == nullptr)
        return;
    KeyboardOpenArguments open;
    // The fields are read by position, so their order must match the script side's record. For
    // example {0, 1, 0, 1, 0} asks for keyboard type 0 with autocorrection and secure on,
    // multiline and alert off.
    open.keyboardType = arguments[0];
    open.autocorrection = ScriptBoolean(arguments[1]);
    open.multiline = ScriptBoolean(arguments[2]);
    open.secure = ScriptBoolean(arguments[3]);
    open.alert = ScriptBoolean(arguments[4]);
    // These locals own the converted bytes and are gone when the function returns, so the pointers
    // given to Open are good just for the length of that call.
    const core::string textUtf8 = ScriptStringToEngineString(text);
    const core::string placeholderUtf8 = ScriptStringToEngineString(placeholder);
    // The wrapper's handle now holds the record, and KeyboardDestroy is what closes it.
    SetNativeHandle(self, KeyboardBridge::Open(open, textUtf8.c_str(), placeholderUtf8.c_str()));
}

// Can be called more than once: the first call empties the handle, so a second one finds no record
// and returns without closing anything.
void KeyboardDestroy(ScriptingObjectPtr self)
{
    KeyboardBridge* record = KeyboardRecord(self);
    if (record == nullptr)
        return;
    // Cleared first: the wrapper never points at a freed record.
    SetNativeHandle(self, nullptr);
    KeyboardBridge::Close(record);
}

ScriptingStringPtr KeyboardGetText(ScriptingObjectPtr self)
{
    const KeyboardBridge* record = KeyboardRecord(self);
    if (record == nullptr)
        return NewScriptString("");
    // GetText returns a string of its own, which is held here while the script string is built
    // from its data and length.
    const std::string text = record->GetText();
    return NewScriptStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

void KeyboardSetText(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    // The text is converted inside the branch, so a destroyed keyboard costs no conversion and the
    // call has no effect.
    if (KeyboardBridge* record = KeyboardRecord(self))
        record->SetText(ScriptStringToEngineString(text).c_str());
}

int32_t KeyboardGetActive(ScriptingObjectPtr self)
{
    const KeyboardBridge* record = KeyboardRecord(self);
    // A destroyed keyboard answers false here and also in the done and cancelled queries below, so
    // script code that waits for done to become true has to handle destruction separately.
    return ScriptBooleanResult(record != nullptr && record->IsActive());
}

int32_t KeyboardGetDone(ScriptingObjectPtr self)
{
    const KeyboardBridge* record = KeyboardRecord(self);
    return ScriptBooleanResult(record != nullptr && record->IsDone());
}

int32_t KeyboardGetWasCanceled(ScriptingObjectPtr self)
{
    const KeyboardBridge* record = KeyboardRecord(self);
    return ScriptBooleanResult(record != nullptr && record->WasCanceled());
}

void KeyboardSetActive(ScriptingObjectPtr self, int32_t active)
{
    if (KeyboardBridge* record = KeyboardRecord(self))
        record->SetActive(ScriptBoolean(active));
}

void KeyboardSetHideInput(int32_t hide)
{
    // Takes no wrapper and calls a static function, so the setting belongs to the bridge as a
    // whole and not to one keyboard object.
    KeyboardBridge::SetInputHidden(ScriptBoolean(hide));
}

int32_t KeyboardGetCanGetSelection()
{
    return ScriptBooleanResult(KeyboardBridge::CanGetSelection());
}

void KeyboardGetSelection(int32_t* start, int32_t* length)
{
    // Both pointers go straight to the bridge. Nothing is preset here, so what script code reads
    // afterwards is what the bridge writes.
    KeyboardBridge::GetSelection(start, length);
}
} // namespace

// Ties the script names of three classes to the functions above. The Input and Time functions take
// no self, so their type lists name every native parameter, unlike the instance methods of
// TouchScreenKeyboard further down.
void RegisterInputNatives()
{
    RegisterEngineNative("VeltoEngine.Input::GetKeyInt", "System.Int32", &InputGetKeyInt);
    RegisterEngineNative("VeltoEngine.Input::GetKeyDownInt", "System.Int32", &InputGetKeyDownInt);
    RegisterEngineNative("VeltoEngine.Input::GetKeyUpInt", "System.Int32", &InputGetKeyUpInt);
    RegisterEngineNative("VeltoEngine.Input::GetMouseButton", "System.Int32", &InputGetMouseButton);
    RegisterEngineNative("VeltoEngine.Input::GetMouseButtonDown", "System.Int32", &InputGetMouseButtonDown);
    RegisterEngineNative("VeltoEngine.Input::GetMouseButtonUp", "System.Int32", &InputGetMouseButtonUp);
    RegisterEngineNative("VeltoEngine.Input::GetAxisRaw", "System.String", &InputGetAxisRaw);
    RegisterEngineNative("VeltoEngine.Input::GetButtonDown", "System.String", &InputGetButtonDown);
    // Vectors are returned through an address: the "&" in the list is the result pointer that the
    // native function writes to, which is why these getters return void.
    RegisterEngineNative("VeltoEngine.Input::INTERNAL_get_mousePosition", "VeltoEngine.Vector3&",
                         &InputGetMousePosition);
    RegisterEngineNative("VeltoEngine.Input::INTERNAL_get_mouseScrollDelta", "VeltoEngine.Vector2&",
                         &InputGetMouseScrollDelta);
    RegisterEngineNative("VeltoEngine.Input::get_mousePresent", "", &InputGetMousePresent);
    RegisterEngineNative("VeltoEngine.Input::INTERNAL_get_acceleration", "VeltoEngine.Vector3&", &InputGetAcceleration);
    RegisterEngineNative("VeltoEngine.Input::get_touchCount", "", &InputGetTouchCount);
    // "VeltoEngine.Touch&" arrives as the untyped touch pointer of InputGetTouch, so the compiler
    // cannot check that the two records agree; the size assertion at the top covers their length.
    RegisterEngineNative("VeltoEngine.Input::INTERNAL_CALL_GetTouch", "System.Int32,VeltoEngine.Touch&",
                         &InputGetTouch);
    RegisterEngineNative("VeltoEngine.Input::get_touchSupported", "", &InputGetTouchSupported);
    RegisterEngineNative("VeltoEngine.Input::set_multiTouchEnabled", "System.Boolean", &InputSetMultiTouchEnabled);
    RegisterEngineNative("VeltoEngine.Input::get_deviceOrientation", "", &InputGetDeviceOrientation);
    RegisterEngineNative("VeltoEngine.Input::get_imeCompositionMode", "", &InputGetImeCompositionMode);
    RegisterEngineNative("VeltoEngine.Input::set_imeCompositionMode", "VeltoEngine.IMECompositionMode",
                         &InputSetImeCompositionMode);
    RegisterEngineNative("VeltoEngine.Input::get_compositionString", "", &InputGetCompositionString);
    RegisterEngineNative("VeltoEngine.Input::INTERNAL_get_compositionCursorPos", "VeltoEngine.Vector2&",
                         &InputGetCompositionCursorPos);
    RegisterEngineNative("VeltoEngine.Input::INTERNAL_set_compositionCursorPos", "VeltoEngine.Vector2&",
                         &InputSetCompositionCursorPos);

    RegisterEngineNative("VeltoEngine.Time::get_time", "", &TimeGetTime);
    RegisterEngineNative("VeltoEngine.Time::get_timeSinceLevelLoad", "", &TimeGetTimeSinceLevelLoad);
    RegisterEngineNative("VeltoEngine.Time::get_deltaTime", "", &TimeGetDeltaTime);
    RegisterEngineNative("VeltoEngine.Time::get_unscaledTime", "", &TimeGetUnscaledTime);
    RegisterEngineNative("VeltoEngine.Time::get_unscaledDeltaTime", "", &TimeGetUnscaledDeltaTime);
    RegisterEngineNative("VeltoEngine.Time::get_fixedDeltaTime", "", &TimeGetFixedDeltaTime);
    RegisterEngineNative("VeltoEngine.Time::get_timeScale", "", &TimeGetTimeScale);
    RegisterEngineNative("VeltoEngine.Time::set_timeScale", "System.Single", &TimeSetTimeScale);
    RegisterEngineNative("VeltoEngine.Time::get_frameCount", "", &TimeGetFrameCount);
    RegisterEngineNative("VeltoEngine.Time::get_realtimeSinceStartup", "", &TimeGetRealtimeSinceStartup);

    // The list starts at the arguments record and leaves out the keyboard object, which
    // KeyboardConstruct takes first. The record is declared natively as a pointer to 32-bit
    // integers, so its layout rests on the five indices read there.
    RegisterEngineNative(
        "VeltoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
        "VeltoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String",
        &KeyboardConstruct);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::Destroy", "", &KeyboardDestroy);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::get_text", "", &KeyboardGetText);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::set_text", "System.String", &KeyboardSetText);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::get_active", "", &KeyboardGetActive);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::set_active", "System.Boolean", &KeyboardSetActive);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::get_done", "", &KeyboardGetDone);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::get_wasCanceled", "", &KeyboardGetWasCanceled);
    // The type list does not show whether a method has a self. set_active and set_hideInput are
    // both registered with "System.Boolean", yet KeyboardSetActive takes the keyboard object first
    // and KeyboardSetHideInput does not.
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::set_hideInput", "System.Boolean", &KeyboardSetHideInput);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::get_canGetSelection", "", &KeyboardGetCanGetSelection);
    RegisterEngineNative("VeltoEngine.TouchScreenKeyboard::GetSelectionInternal", "System.Int32&,System.Int32&",
                         &KeyboardGetSelection);
}
