#pragma once
// The host's keyboard: typed text for the text widget that has the focus, and
// key presses by the engine's key names ("a", "space", "return", "left shift",
// "[1]", "f1", …). SDL's key and text events arrive here, and so do the
// headless host's scripted keys and text. Main thread only.
#include <cstdint>
#include <string>

namespace kit
{
// A text widget taking typed text. Each answers whether it took the input (a
// widget without the focus takes nothing).
class TextResponder
{
public:
    virtual ~TextResponder() = default;
    // UTF-8 text typed at the caret.
    virtual bool InsertText(const std::string& utf8) = 0;
    // Return: Done. Escape: Cancel.
    virtual bool ReturnPressed() = 0;
    virtual bool EscapePressed() = 0;
};

// Receives every key change no text widget took.
class KeyListener
{
public:
    virtual ~KeyListener() = default;
    virtual void KeyChanged(const std::string& name, bool down) = 0;
};

class KeyboardInput
{
public:
    static KeyboardInput& Instance();

    // Null: none. Neither is owned.
    void SetTextResponder(TextResponder* responder) { m_Responder = responder; }
    TextResponder* GetTextResponder() const { return m_Responder; }
    void SetKeyListener(KeyListener* listener) { m_Listener = listener; }
    KeyListener* GetKeyListener() const { return m_Listener; }

    // To the text responder; dropped when none takes it.
    void TypeText(const std::string& utf8);
    // A press of "return" or "escape" that the text responder takes goes no
    // further, and neither does its release; every other change (empty names
    // excepted) reaches the key listener.
    void Key(const std::string& name, bool down);

private:
    TextResponder* m_Responder = nullptr;
    KeyListener* m_Listener = nullptr;
    bool m_ReturnTaken = false;
    bool m_EscapeTaken = false;
};

// The engine's name of an SDL key code ("" for keys the engine has no name for).
std::string HostKeyName(int32_t sdlKeyCode);
} // namespace kit
