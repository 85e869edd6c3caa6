// The natives of VeltoEngine.GUIUtility, GUISettings and GUI's pass state
// and windows: control IDs, hot and keyboard control, the pass depth, the
// points-to-pixels factor, the changed flag and content colour of the current
// display's GUI state, the native label, button and toggle, window calls,
// drags and rects, the module's default skin, and
// the clipboard (one process-wide engine string, never the system's). They
// reach the GUI module through its interface (ModuleRegistry::IMGUI); without
// a module the queries answer 0 (the factor 1, the skin null) and the changes
// do nothing.
#include <cstdint>

#include "Runtime/Mono/GUIContentRecord.h"
#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Utilities/SystemCopyBuffer.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/objects/serialize/GUIStyle.h"
#include "Runtime/platform/InputManager.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/GUIContentConversion.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
// The platform's cursor blink period, in seconds.
constexpr float kGUICursorFlashSpeed = 2.0f;

int32_t GUIUtilityGetControlID(int32_t hint, int32_t focusType)
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The null rect marks a control that asks for an ID without giving a position.
    return gui != nullptr ? gui->GetControlID(hint, focusType, nullptr) : 0;
}

int32_t GUIUtilityGetControlIDForRect(int32_t hint, int32_t focusType, Rectf* rect)
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The rect is passed on unchecked; a null one makes this the same call as
    // GUIUtilityGetControlID.
    return gui != nullptr ? gui->GetControlID(hint, focusType, rect) : 0;
}

int32_t GUIUtilityGetHotControl()
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    return gui != nullptr ? gui->GetHotControl() : 0;
}

void GUIUtilitySetHotControl(int32_t controlID)
{
    // Without a module the new ID is dropped, and reading the hot control afterwards still gives
    // 0.
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->SetHotControl(controlID);
}

int32_t GUIUtilityGetKeyboardControl()
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    return gui != nullptr ? gui->GetKeyboardControl() : 0;
}

void GUIUtilitySetKeyboardControl(int32_t controlID)
{
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->SetKeyboardControl(controlID);
}

float GUIUtilityGetPixelsPerPoint()
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The fallback is the neutral factor: 100 points stay 100 pixels, where a 0 would collapse
    // sizes multiplied by it.
    return gui != nullptr ? gui->GetPixelsPerPoint() : 1.0f;
}

int32_t GUIUtilityGetGUIDepth()
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    return gui != nullptr ? gui->GetGUIDepth() : 0;
}

// The script's number is not read, so any value gives the same default skin.
VeltoEngine::GUISkin* GUIUtilityGetDefaultSkin(int32_t)
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    return gui != nullptr ? WrapperAs<VeltoEngine::GUISkin>(gui->GetDefaultSkinWrapper()) : nullptr;
}

// Nothing is left to do when a pass ends early in this player.
void GUIUtilityExitGUI() {}

System::String* GUIUtilityGetSystemCopyBuffer()
{
    // The local copy keeps the bytes alive while the script string is made, and passing the length
    // spares a search for the terminating zero.
    const core::string text = GetSystemCopyBuffer();
    return NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()));
}

void GUIUtilitySetSystemCopyBuffer(System::String* text)
{
    // A null string is stored as empty text, which clears the clipboard.
    SetSystemCopyBuffer(text != nullptr ? ScriptStringToEngineString(text) : core::string());
}

void GUIUtilitySetTextFieldInput(int32_t value)
{
    // This flag belongs to the input manager, not to the GUI module, so it is set even when no
    // module is present.
    if (InputManager* input = InputManagerInstance())
        input->SetTextFieldInput(ScriptBoolean(value));
}

void GUIUtilitySetMouseUsed(int32_t value)
{
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->SetMouseUsed(ScriptBoolean(value));
}

void GUISetChanged(int32_t value)
{
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->SetChanged(ScriptBoolean(value));
}

void GUISetContentColor(ColorRGBAf* color)
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The colour arrives by address because the script side passes it by reference; a null address
    // changes nothing.
    if (gui != nullptr && color != nullptr)
        gui->SetContentColor(*color);
}

// This platform always pages with the scroll bars.
int32_t GUIGetUsePageScrollbars()
{
    return 1;
}

// The platform layer's hardware-key setting, which the host keyboard's path
// into the GUI event queue reads too.
int32_t GUIGetHardwareKeyInput()
{
    return GetHardwareKeyInput() ? 1 : 0;
}

void GUISetHardwareKeyInput(int32_t on)
{
    // Goes to the platform layer like the getter, so both work without a GUI module.
    SetHardwareKeyInput(ScriptBoolean(on));
}

// There is no editor window to repaint in the player.
void GUIRepaintEditorWindow() {}

void GUIDragWindow(Rectf* rect)
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui != nullptr && rect != nullptr)
        gui->DragWindow(*rect);
}

void GUILayoutGetWindowRect(int32_t id, Rectf* result)
{
    // With nowhere to write, the module is not asked. Otherwise the result is written on both
    // roads below, a zero rect standing in when there is no module, so the script does not read an
    // unset value.
    if (result == nullptr)
        return;
    IIMGUI* gui = ModuleRegistry::IMGUI();
    *result = gui != nullptr ? gui->GetWindowRect(id) : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUILayoutMoveWindow(int32_t id, Rectf* rect)
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui != nullptr && rect != nullptr)
        gui->MoveWindow(id, *rect);
}

// The style record behind a script style's pointer; a null one is the
// script's null reference.
const ::GUIStyle& GUIControlStyle(void* style)
{
    // The draw natives call this before converting their content, so a null style raises before
    // the shared record is overwritten or a null content is logged.
    if (style == nullptr)
        RaiseNullReferenceException("GetRef");
    // The cast cannot check what the pointer refers to: the caller must pass a live native style,
    // not the script's GUIStyle object.
    return *static_cast<const ::GUIStyle*>(style);
}

void GUIDoLabel(Rectf* rect, VeltoEngine::GUIContent* content, void* style)
{
    const ::GUIStyle& native = GUIControlStyle(style);
    // The record is the shared one, so no other content may be converted between this line and the
    // draw call. It is filled before the module is looked up, so a null content is logged even
    // when nothing can be drawn.
    const GUIContentRecord& record = ConvertGUIContentTemp(content);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    if (gui != nullptr && rect != nullptr)
        gui->DoLabel(*rect, record, native);
}

int32_t GUIDoButton(Rectf* rect, VeltoEngine::GUIContent* content, void* style)
{
    const ::GUIStyle& native = GUIControlStyle(style);
    const GUIContentRecord& record = ConvertGUIContentTemp(content);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The tests short-circuit: without a module or rect DoButton is not called and the button
    // reports no press.
    return ScriptBooleanResult(gui != nullptr && rect != nullptr && gui->DoButton(*rect, record, native));
}

int32_t GUIDoToggle(Rectf* rect, int32_t controlID, int32_t value, VeltoEngine::GUIContent* content, void* style)
{
    const ::GUIStyle& native = GUIControlStyle(style);
    const GUIContentRecord& record = ConvertGUIContentTemp(content);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // A toggle that cannot be drawn answers the value it was given, so 1 stays 1 and the script
    // sees no change; answering 0 would switch it off.
    if (gui == nullptr || rect == nullptr)
        return ScriptBooleanResult(ScriptBoolean(value));
    return ScriptBooleanResult(gui->DoToggle(*rect, controlID, ScriptBoolean(value), record, native));
}

// Style and skin are script objects here, unlike the native style pointer of the label, button and
// toggle. They are handed to DoWindow as they come, so GUIControlStyle's null check does not
// apply.
void GUIDoWindowCall(int32_t id, int32_t ownerInstanceID, Rectf* clientRect, VeltoEngine::GUI::WindowFunction* function,
                     VeltoEngine::GUIContent* title, VeltoEngine::GUIStyle* style, VeltoEngine::GUISkin* skin,
                     int32_t forceRect, Rectf* result)
{
    if (clientRect == nullptr || result == nullptr)
        return;
    // The title sits in the shared record, so whatever DoWindow wants to keep of it must be copied
    // before the next content is converted.
    const GUIContentRecord& record = ConvertGUIContentTemp(title);
    // Without a module the window keeps its place: a client rect of (10, 20, 200, 100) comes back
    // as (10, 20, 200, 100).
    IIMGUI* gui = ModuleRegistry::IMGUI();
    *result = gui != nullptr ? gui->DoWindow(id, ownerInstanceID, *clientRect, function, record, style, skin,
                                             ScriptBoolean(forceRect))
                             : *clientRect;
}

float GUISettingsGetCursorFlashSpeed()
{
    return kGUICursorFlashSpeed;
}
} // namespace

// In the parameter lists a trailing & means the C++ side gets a pointer. Rects are returned that
// way too, as a last parameter, which is why the natives that return one are void.
void RegisterGUINatives()
{
    RegisterEngineNative("VeltoEngine.GUIUtility::GetControlID", "System.Int32,VeltoEngine.FocusType",
                         &GUIUtilityGetControlID);
    // The rect variant has a script name of its own, so it is no overload of GetControlID.
    RegisterEngineNative("VeltoEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",
                         "System.Int32,VeltoEngine.FocusType,VeltoEngine.Rect&", &GUIUtilityGetControlIDForRect);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_GetHotControl", "", &GUIUtilityGetHotControl);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_SetHotControl", "System.Int32", &GUIUtilitySetHotControl);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_GetKeyboardControl", "", &GUIUtilityGetKeyboardControl);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_SetKeyboardControl", "System.Int32",
                         &GUIUtilitySetKeyboardControl);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_GetPixelsPerPoint", "", &GUIUtilityGetPixelsPerPoint);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_GetGUIDepth", "", &GUIUtilityGetGUIDepth);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_GetDefaultSkin", "System.Int32", &GUIUtilityGetDefaultSkin);
    RegisterEngineNative("VeltoEngine.GUIUtility::Internal_ExitGUI", "", &GUIUtilityExitGUI);
    RegisterEngineNative("VeltoEngine.GUIUtility::get_systemCopyBuffer", "", &GUIUtilityGetSystemCopyBuffer);
    RegisterEngineNative("VeltoEngine.GUIUtility::set_systemCopyBuffer", "System.String",
                         &GUIUtilitySetSystemCopyBuffer);
    RegisterEngineNative("VeltoEngine.GUIUtility::set_textFieldInput", "System.Boolean", &GUIUtilitySetTextFieldInput);
    RegisterEngineNative("VeltoEngine.GUIUtility::set_mouseUsed", "System.Boolean", &GUIUtilitySetMouseUsed);
    RegisterEngineNative("VeltoEngine.GUI::set_changed", "System.Boolean", &GUISetChanged);
    RegisterEngineNative("VeltoEngine.GUI::INTERNAL_set_contentColor", "VeltoEngine.Color&", &GUISetContentColor);
    RegisterEngineNative("VeltoEngine.GUI::get_usePageScrollbars", "", &GUIGetUsePageScrollbars);
    RegisterEngineNative("VeltoEngine.GUI::get_hardwareKeyInput", "", &GUIGetHardwareKeyInput);
    RegisterEngineNative("VeltoEngine.GUI::set_hardwareKeyInput", "System.Boolean", &GUISetHardwareKeyInput);
    RegisterEngineNative("VeltoEngine.GUI::InternalRepaintEditorWindow", "", &GUIRepaintEditorWindow);
    RegisterEngineNative("VeltoEngine.GUI::INTERNAL_CALL_DragWindow", "VeltoEngine.Rect&", &GUIDragWindow);
    // The adjacent literals join with nothing between them, and one break falls inside
    // VeltoEngine.GUIContent. When rewrapping, add no space or comma at the seams, or the
    // signature text changes.
    RegisterEngineNative("VeltoEngine.GUI::INTERNAL_CALL_Internal_DoWindow",
                         "System.Int32,System.Int32,VeltoEngine.Rect&,VeltoEngine.GUI/WindowFunction,VeltoEngine."
                         "GUIContent,VeltoEngine.GUIStyle,VeltoEngine.GUISkin,System.Boolean,VeltoEngine.Rect&",
                         &GUIDoWindowCall);
    RegisterEngineNative("VeltoEngine.GUI::INTERNAL_CALL_DoLabel",
                         "VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr", &GUIDoLabel);
    RegisterEngineNative("VeltoEngine.GUI::INTERNAL_CALL_DoButton",
                         "VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr", &GUIDoButton);
    RegisterEngineNative("VeltoEngine.GUI::INTERNAL_CALL_DoToggle",
                         "VeltoEngine.Rect&,System.Int32,System.Boolean,VeltoEngine.GUIContent,System.IntPtr",
                         &GUIDoToggle);
    // The two layout natives belong to the script class GUILayoutUtility but use the same module
    // and window IDs as DoWindow.
    RegisterEngineNative("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect",
                         "System.Int32,VeltoEngine.Rect&", &GUILayoutGetWindowRect);
    RegisterEngineNative("VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",
                         "System.Int32,VeltoEngine.Rect&", &GUILayoutMoveWindow);
    RegisterEngineNative("VeltoEngine.GUISettings::Internal_GetCursorFlashSpeed", "", &GUISettingsGetCursorFlashSpeed);
}
