/*
 * Passes the kit keyboard's key changes to the engine as key codes, and its text to the open
 * on-screen keyboard or else to the GUI.
 */
#include "Classes/UI/HostKeyboard.h"

#include "Runtime/platform/ShellInterface.h"

void HostKeyboard::Install()
{
    kit::KeyboardInput& input = kit::KeyboardInput::Instance();
    input.SetKeyListener(this);
    input.SetTextResponder(this);
}

void HostKeyboard::Uninstall()
{
    kit::KeyboardInput& input = kit::KeyboardInput::Instance();
    // Each slot is cleared only while it still holds this object, so a listener or responder
    // installed later stays.
    if (input.GetKeyListener() == this)
        input.SetKeyListener(nullptr);
    if (input.GetTextResponder() == this)
        input.SetTextResponder(nullptr);
}

void HostKeyboard::KeyChanged(const std::string& name, bool down)
{
    if (m_First != nullptr)
        m_First->KeyChanged(name, down);
    // A name with no key code gives 0 and goes no further than m_First.
    const int32_t code = KeyCodeFromName(name.c_str());
    if (code != 0)
        HostKeyChanged(code, down);
}

bool HostKeyboard::InsertText(const std::string& utf8)
{
    if (m_OnScreenKeyboard.InsertText(utf8))
        return true;
    return HostTextTyped(utf8.c_str());
}
