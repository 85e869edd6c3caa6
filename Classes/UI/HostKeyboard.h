#pragma once
// HostKeyboard: the host's keyboard wired to the engine. Every key change
// reaches the engine's key states and, with the hardware-key setting on, the
// GUI as a key event; typed text, Return and Escape go to the open on-screen
// keyboard first, and typed text no keyboard took reaches the GUI as key
// events carrying its characters (again only with the setting on). A key
// listener given at construction hears every key change first (the player's
// simulated tilt). Main thread only.
#include "Classes/UI/KeyboardDelegate.h"
#include "Platform/kit/Keyboard.h"

class HostKeyboard : public kit::KeyListener, public kit::TextResponder
{
public:
    explicit HostKeyboard(kit::KeyListener* first = nullptr)
        : m_First(first)
    {
    }

    // Makes this the kit keyboard's key listener and text responder.
    void Install();
    // Removes this from the kit keyboard where it is still installed.
    void Uninstall();

    void KeyChanged(const std::string& name, bool down) override;
    bool InsertText(const std::string& utf8) override;
    bool ReturnPressed() override { return m_OnScreenKeyboard.ReturnPressed(); }
    bool EscapePressed() override { return m_OnScreenKeyboard.EscapePressed(); }

private:
    kit::KeyListener* m_First;
    KeyboardTextResponder m_OnScreenKeyboard;
};
