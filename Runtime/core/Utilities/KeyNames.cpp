/*
 * Translates between key codes and key names through one table built on first use. The constructor
 * fills an array indexed by code, range by range, then derives the reverse map from it, so both
 * directions agree for every named code. After that the table is only read. Code 0 has no name and
 * doubles as the answer for an unknown name.
 */
#include "Runtime/core/Utilities/KeyNames.h"

#include <map>

namespace
{
struct KeyNameTable
{
    std::string names[kKeyNameCount];
    std::map<std::string, int32_t> codes;

    KeyNameTable()
    {
        // Writes without a range check, so each code set below must stay under kKeyNameCount. The
        // highest is 569, button 19 of joystick 11.
        auto set = [this](int32_t code, const std::string& name) { names[code] = name; };
        set(8, "backspace");
        set(9, "tab");
        set(12, "clear");
        set(13, "return");
        set(19, "pause");
        set(27, "escape");
        set(32, "space");
        set(127, "delete");
        // Printable characters name themselves, except 37 ('%') and 65 to 90, the capital letters,
        // which stay unnamed.
        for (int32_t c = 33; c <= 122; ++c)
            if (c <= 36 || (c >= 38 && c <= 64) || c >= 91)
                set(c, std::string(1, static_cast<char>(c)));
        for (int32_t n = 0; n < 96; ++n)
            set(160 + n, "world " + std::to_string(n));
        for (int32_t n = 0; n < 10; ++n)
            set(256 + n, "[" + std::to_string(n) + "]");
        const char* const keypad[] = {"[.]",  "[/]",   "[*]",  "[-]",    "[+]",  "enter", "equals",  "up",
                                      "down", "right", "left", "insert", "home", "end",   "page up", "page down"};
        // The order of the array fixes the codes: "[.]" is 266, "enter" 271 and "page down" 281,
        // right before "f1" at 282.
        for (int32_t i = 0; i < 16; ++i)
            set(266 + i, keypad[i]);
        for (int32_t n = 1; n <= 15; ++n)
            set(281 + n, "f" + std::to_string(n));
        const char* const modifiers[] = {"numlock",    "caps lock",    "scroll lock", "right shift", "left shift",
                                         "right ctrl", "left ctrl",    "right alt",   "left alt",    "right cmd",
                                         "left cmd",   "left super",   "right super", "alt gr",      "compose",
                                         "help",       "print screen", "sys req",     "break",       "menu",
                                         "power",      "euro",         "undo"};
        for (int32_t i = 0; i < 23; ++i)
            set(300 + i, modifiers[i]);
        for (int32_t b = 0; b < 7; ++b)
            set(323 + b, "mouse " + std::to_string(b));
        for (int32_t b = 0; b < 20; ++b)
            set(330 + b, "joystick button " + std::to_string(b));
        // Each joystick owns 20 consecutive codes after the block at 330 that names no joystick:
        // button 5 of joystick 3 is 350 + 40 + 5 = 395.
        for (int32_t j = 1; j <= 11; ++j)
            for (int32_t b = 0; b < 20; ++b)
                set(350 + 20 * (j - 1) + b, "joystick " + std::to_string(j) + " button " + std::to_string(b));
        // In code order, so the empty name maps to the last unnamed code.
        for (int32_t code = 0; code < kKeyNameCount; ++code)
            codes[names[code]] = code;
    }
};

// Never destroyed: its hundreds of names would only be freed one by one at
// exit.
const KeyNameTable& KeyNames()
{
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static const KeyNameTable& s_Table = *new KeyNameTable();
    return s_Table;
}

} // namespace

int32_t KeyCodeFromName(const std::string& name)
{
    // Needed because the map does hold the empty name, which would otherwise return an unnamed
    // code.
    if (name.empty())
        return 0;
    const auto& codes = KeyNames().codes;
    // The match is exact, case included: "space" gives 32 and "Space" gives 0.
    const auto found = codes.find(name);
    return found != codes.end() ? found->second : 0;
}

std::string KeyNameFromCode(int32_t code)
{
    if (code < 0 || code >= kKeyNameCount)
        return std::string();
    // An unnamed code inside the range also yields an empty string, just like one outside it.
    return KeyNames().names[code];
}
