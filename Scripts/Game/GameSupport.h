#pragma once
// Helpers shared by the game's scripts.
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/Behaviour.h"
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

// A component whose scene data it cannot work with (a reference to nothing
// or to the wrong object, a missing part): one error, logged with the
// component, naming its game object and then the problem, which names the
// class and field ("Road: PathEffectRunner.pathObject carries no RNS; ...").
// The first form adds what the component does instead; the second disables
// the component ("; the component is disabled"), so that the scene goes on
// without it instead of failing on every frame.
void LogUnusableData(Ref<VeltoEngine::Component> component, const std::string& problem);
void DisableForUnusableData(Ref<VeltoEngine::Behaviour> component, const std::string& problem);
} // namespace tovanix
