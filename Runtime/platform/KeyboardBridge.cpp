#include "Runtime/platform/KeyboardBridge.h"

#include "Runtime/platform/ShellBridges.h"

namespace
{
const ShellCallbacks& Shell() { return GetShellCallbacks(); }
} // namespace

KeyboardBridge* KeyboardBridge::Open(const KeyboardOpenArguments& arguments, const std::string& text,
    const std::string& placeholder)
{
    if (Shell().keyboardSetParams == nullptr)
        return nullptr;
    KeyboardBridge* bridge = new KeyboardBridge(arguments, placeholder);
    Shell().keyboardSetParams(arguments.keyboardType, arguments.autocorrection, arguments.multiline, arguments.secure,
        arguments.alert, text.c_str(), bridge->m_Placeholder.c_str());
    SetKeyboardShowPending();
    return bridge;
}

void KeyboardBridge::Close(KeyboardBridge* bridge) { delete bridge; }

std::string KeyboardBridge::GetText() const
{
    if (Shell().keyboardExists == nullptr || !Shell().keyboardExists() || Shell().keyboardGetText == nullptr)
        return std::string();
    const char* text = Shell().keyboardGetText();
    return text != nullptr ? std::string(text) : std::string();
}

void KeyboardBridge::SetText(const std::string& text)
{
    if (Shell().keyboardSetText != nullptr)
        Shell().keyboardSetText(text.c_str());
}

bool KeyboardBridge::IsActive() const
{
    return Shell().keyboardExists != nullptr && Shell().keyboardExists() && Shell().keyboardIsActive != nullptr &&
           Shell().keyboardIsActive();
}

void KeyboardBridge::SetActive(bool active)
{
    if (active && Shell().keyboardShow != nullptr)
        Shell().keyboardShow();
    else if (!active && Shell().keyboardHide != nullptr)
        Shell().keyboardHide();
}

bool KeyboardBridge::IsDone() const { return Shell().keyboardIsDone != nullptr && Shell().keyboardIsDone(); }

bool KeyboardBridge::WasCanceled() const
{
    return Shell().keyboardWasCanceled != nullptr && Shell().keyboardWasCanceled();
}

void KeyboardBridge::SetInputHidden(bool hidden)
{
    if (Shell().keyboardSetInputHidden != nullptr)
        Shell().keyboardSetInputHidden(hidden);
}

bool KeyboardBridge::CanGetSelection() { return Shell().keyboardExists != nullptr && Shell().keyboardExists(); }

void KeyboardBridge::GetSelection(int32_t* start, int32_t* length)
{
    *start = *length = 0;
    if (CanGetSelection() && Shell().keyboardGetSelection != nullptr)
        Shell().keyboardGetSelection(start, length);
}

void HideKeyboardForSceneLoad()
{
    if (Shell().keyboardHide != nullptr)
        Shell().keyboardHide();
}

void InstallKeyboardBridgeHooks()
{
    KeyboardBridgeHooks hooks;
    hooks.open = [](const KeyboardOpenArguments& arguments, const std::string& text, const std::string& placeholder) {
        return static_cast<void*>(KeyboardBridge::Open(arguments, text, placeholder));
    };
    hooks.close = [](void* record) { KeyboardBridge::Close(static_cast<KeyboardBridge*>(record)); };
    hooks.getText = [](void* record) {
        return record != nullptr ? static_cast<KeyboardBridge*>(record)->GetText() : std::string();
    };
    hooks.setText = [](void* record, const std::string& text) {
        if (record != nullptr)
            static_cast<KeyboardBridge*>(record)->SetText(text);
    };
    hooks.getActive = [](void* record) { return record != nullptr && static_cast<KeyboardBridge*>(record)->IsActive(); };
    hooks.setActive = [](void* record, bool active) {
        if (record != nullptr)
            static_cast<KeyboardBridge*>(record)->SetActive(active);
    };
    hooks.getDone = [](void* record) { return record != nullptr && static_cast<KeyboardBridge*>(record)->IsDone(); };
    hooks.getWasCanceled = [](void* record) {
        return record != nullptr && static_cast<KeyboardBridge*>(record)->WasCanceled();
    };
    hooks.setHideInput = &KeyboardBridge::SetInputHidden;
    hooks.canGetSelection = &KeyboardBridge::CanGetSelection;
    hooks.getSelection = &KeyboardBridge::GetSelection;
    SetKeyboardBridgeHooks(hooks);
}
