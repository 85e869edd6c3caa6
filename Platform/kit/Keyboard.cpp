/*
 * Routes host keyboard input to two receivers. Typed text goes to the text responder alone; key
 * changes go to the key listener, except that presses of return and escape are offered to the
 * responder first. Two flags carry its answer from the press to the release, so the listener gets
 * no release for a press the responder took. HostKeyName turns SDL key codes into the names that
 * Key expects.
 */
#include "Platform/kit/Keyboard.h"

#include <SDL2/SDL_keycode.h>

namespace kit
{
KeyboardInput& KeyboardInput::Instance()
{
    static KeyboardInput s_Instance;
    return s_Instance;
}

void KeyboardInput::TypeText(const std::string& utf8)
{
    if (m_Responder != nullptr && !utf8.empty())
        m_Responder->InsertText(utf8);
}

void KeyboardInput::Key(const std::string& name, bool down)
{
    if (name.empty())
        return;
    if (name == "return" || name == "escape")
    {
        // A reference, so the lines below change the member flag of the key at hand and not a
        // copy. Each press overwrites it: when a repeated press is refused after the first was
        // taken, the listener gets that press and the release too.
        bool& taken = name == "return" ? m_ReturnTaken : m_EscapeTaken;
        if (down)
        {
            // Read again after the call: the responder may have been replaced.
            taken = m_Responder != nullptr &&
                    (name == "return" ? m_Responder->ReturnPressed() : m_Responder->EscapePressed());
            if (taken)
                return;
        }
        else if (taken)
        {
            // Cleared so that a later release is judged by its own press.
            taken = false;
            return;
        }
    }
    if (m_Listener != nullptr)
        m_Listener->KeyChanged(name, down);
}

std::string HostKeyName(int32_t sdlKeyCode)
{
    // Printable keys carry their unshifted character; the engine names those
    // by the character itself, except '%' and the capitals, which no key makes.
    if (sdlKeyCode >= 33 && sdlKeyCode <= 122 && sdlKeyCode != 37 && (sdlKeyCode < 65 || sdlKeyCode > 90))
        return std::string(1, static_cast<char>(sdlKeyCode));
    // SDL numbers F1 to F12 and F13 onwards in separate runs, so each run has its own offset:
    // SDLK_F3 gives 2 + 1 = 3, SDLK_F14 gives 1 + 13 = 14.
    if (sdlKeyCode >= SDLK_F1 && sdlKeyCode <= SDLK_F12)
        return "f" + std::to_string(sdlKeyCode - SDLK_F1 + 1);
    if (sdlKeyCode >= SDLK_F13 && sdlKeyCode <= SDLK_F15)
        return "f" + std::to_string(sdlKeyCode - SDLK_F13 + 13);
    // SDL places keypad 0 after keypad 9, outside this sum, so it has its own case below.
    if (sdlKeyCode >= SDLK_KP_1 && sdlKeyCode <= SDLK_KP_9)
        return "[" + std::to_string(sdlKeyCode - SDLK_KP_1 + 1) + "]";
    switch (sdlKeyCode)
    {
    case SDLK_BACKSPACE:
        return "backspace";
    case SDLK_TAB:
        return "tab";
    case SDLK_CLEAR:
        return "clear";
    case SDLK_RETURN:
        return "return";
    case SDLK_PAUSE:
        return "pause";
    case SDLK_ESCAPE:
        return "escape";
    case SDLK_SPACE:
        return "space";
    case SDLK_DELETE:
        return "delete";
    case SDLK_KP_0:
        return "[0]";
    case SDLK_KP_PERIOD:
        return "[.]";
    case SDLK_KP_DIVIDE:
        return "[/]";
    case SDLK_KP_MULTIPLY:
        return "[*]";
    case SDLK_KP_MINUS:
        return "[-]";
    case SDLK_KP_PLUS:
        return "[+]";
    case SDLK_KP_ENTER:
        return "enter";
    case SDLK_KP_EQUALS:
        return "equals";
    case SDLK_UP:
        return "up";
    case SDLK_DOWN:
        return "down";
    case SDLK_RIGHT:
        return "right";
    case SDLK_LEFT:
        return "left";
    case SDLK_INSERT:
        return "insert";
    case SDLK_HOME:
        return "home";
    case SDLK_END:
        return "end";
    case SDLK_PAGEUP:
        return "page up";
    case SDLK_PAGEDOWN:
        return "page down";
    case SDLK_NUMLOCKCLEAR:
        return "numlock";
    case SDLK_CAPSLOCK:
        return "caps lock";
    case SDLK_SCROLLLOCK:
        return "scroll lock";
    case SDLK_RSHIFT:
        return "right shift";
    case SDLK_LSHIFT:
        return "left shift";
    case SDLK_RCTRL:
        return "right ctrl";
    case SDLK_LCTRL:
        return "left ctrl";
    case SDLK_RALT:
        return "right alt";
    case SDLK_LALT:
        return "left alt";
    case SDLK_LGUI:
        return "left super";
    case SDLK_RGUI:
        return "right super";
    case SDLK_MODE:
        return "alt gr";
    case SDLK_HELP:
        return "help";
    case SDLK_PRINTSCREEN:
        return "print screen";
    case SDLK_SYSREQ:
        return "sys req";
    case SDLK_MENU:
        return "menu";
    case SDLK_POWER:
        return "power";
    case SDLK_UNDO:
        return "undo";
    // Key ignores an empty name, so such a key ends there.
    default:
        return std::string();
    }
}
} // namespace kit
