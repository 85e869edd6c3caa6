#pragma once
// The names of the key codes 0...569 (keyboard keys, keypad, function and
// modifier keys, mouse and joystick buttons): "a", "space", "left shift",
// "[0]", "f1", "mouse 0", "joystick 1 button 0". The input manager reads its
// axis buttons by these names, and the script GUI's key descriptions parse
// them; every name is lower-case.
#include <cstdint>
#include <string>

constexpr int32_t kKeyNameCount = 570;

// The code of the name; 0 for the empty name and for a name no code has.
int32_t KeyCodeFromName(const std::string& name);
// The name of the code; empty for unnamed codes and outside 0...569.
std::string KeyNameFromCode(int32_t code);
