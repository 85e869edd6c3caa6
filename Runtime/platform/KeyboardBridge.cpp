/*
 * Forwards the calls of a script keyboard to function pointers in the shell's callback table, each
 * of which may be null and is tested before use. Opening configures the shell keyboard first and
 * then marks it to be shown. Beyond its arguments and placeholder a bridge holds no state, so
 * text, activity and result are read from the shell at each call, and two open bridges would
 * report the same keyboard.
 */
#include "Runtime/platform/KeyboardBridge.h"

#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
const ShellCallbacks& KeyboardShell()
{
    return GetShellCallbacks();
}
} // namespace

KeyboardBridge* KeyboardBridge::Open(const KeyboardOpenArguments& arguments, const std::string& text,
                                     const std::string& placeholder)
{
    if (KeyboardShell().keyboardSetParams == nullptr)
        return nullptr;
    // The bridge is made first so that the placeholder pointer handed to the shell points into the
    // bridge's own copy, which lives until Close, and not into the caller's string.
    KeyboardBridge* bridge = new KeyboardBridge(arguments, placeholder);
    KeyboardShell().keyboardSetParams(arguments.keyboardType, arguments.autocorrection, arguments.multiline,
                                      arguments.secure, arguments.alert, text.c_str(), bridge->m_Placeholder.c_str());
    SetKeyboardShowPending();
    return bridge;
}

// Only frees the object: the shell keyboard is not hidden here, so a visible one needs
// SetActive(false) as well.
void KeyboardBridge::Close(KeyboardBridge* bridge)
{
    delete bridge;
}

std::string KeyboardBridge::GetText() const
{
    if (KeyboardShell().keyboardExists == nullptr || !KeyboardShell().keyboardExists() ||
        KeyboardShell().keyboardGetText == nullptr)
        return std::string();
    const char* text = KeyboardShell().keyboardGetText();
    return text != nullptr ? std::string(text) : std::string();
}

void KeyboardBridge::SetText(const std::string& text)
{
    if (KeyboardShell().keyboardSetText != nullptr)
        KeyboardShell().keyboardSetText(text.c_str());
}

bool KeyboardBridge::IsActive() const
{
    return KeyboardShell().keyboardExists != nullptr && KeyboardShell().keyboardExists() &&
           KeyboardShell().keyboardIsActive != nullptr && KeyboardShell().keyboardIsActive();
}

void KeyboardBridge::SetActive(bool active)
{
    // Acts on the shell at once, whereas Open only marks the show as pending.
    if (active && KeyboardShell().keyboardShow != nullptr)
        KeyboardShell().keyboardShow();
    else if (!active && KeyboardShell().keyboardHide != nullptr)
        KeyboardShell().keyboardHide();
}

bool KeyboardBridge::IsDone() const
{
    return KeyboardShell().keyboardIsDone != nullptr && KeyboardShell().keyboardIsDone();
}

bool KeyboardBridge::WasCanceled() const
{
    return KeyboardShell().keyboardWasCanceled != nullptr && KeyboardShell().keyboardWasCanceled();
}

void KeyboardBridge::SetInputHidden(bool hidden)
{
    if (KeyboardShell().keyboardSetInputHidden != nullptr)
        KeyboardShell().keyboardSetInputHidden(hidden);
}

bool KeyboardBridge::CanGetSelection()
{
    return KeyboardShell().keyboardExists != nullptr && KeyboardShell().keyboardExists();
}

void KeyboardBridge::GetSelection(int32_t* start, int32_t* length)
{
    *start = *length = 0;
    // Both outputs were zeroed above, so without a keyboard the caller reads an empty selection at
    // 0; neither pointer may be null.
    if (CanGetSelection() && KeyboardShell().keyboardGetSelection != nullptr)
        KeyboardShell().keyboardGetSelection(start, length);
}

void HideKeyboardForSceneLoad()
{
    if (KeyboardShell().keyboardHide != nullptr)
        KeyboardShell().keyboardHide();
}
