#pragma once
// Helpers shared by the game's scripts.
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/Object.h"

#include <string>

namespace tovanix
{
// A script string of UTF-8 text, and the text of a script string ("" for null).
Ref<System::String> Text(const std::string& text);
std::string Utf8(Ref<System::String> text);

// Members whose behaviour comes with a later part of the game raise this,
// naming themselves, so a caller never mistakes them for done work.
[[noreturn]] void RaiseNotBuiltYet(const char* member);

// The game's shared text for a second scene instance of a class that keeps a
// static instance, followed by the object's name (logged with the object).
void LogDuplicateInstance(Ref<VeltoEngine::Object> object);
} // namespace tovanix
