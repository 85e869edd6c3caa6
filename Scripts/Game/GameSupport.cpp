/*
 * Converts between script strings and UTF-8 text, and reports missing features, duplicate
 * instances and unusable scene data. The logging helpers accept null or destroyed objects and then
 * leave out the name.
 */
#include "Scripts/Game/GameSupport.h"

#include <string>

#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Object.h"

namespace tovanix
{
Ref<System::String> Text(const std::string& text)
{
    return Ref<System::String>(System::String::New(text.c_str(), text.size()));
}

std::string Utf8(Ref<System::String> text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : std::string();
}

void RaiseNotBuiltYet(const char* member)
{
    // Raise leaves by exception, so the line after it is never reached; it only tells the compiler
    // so.
    Raise<System::NotSupportedException>((std::string(member) + " is not available yet").c_str());
    __builtin_unreachable();
}

void LogDuplicateInstance(Ref<VeltoEngine::Object> object)
{
    std::string text = texts::kDuplicateInstance;
    // A script object can outlive its native one, so both are checked before the name is asked
    // for.
    if (object.GetObject() != nullptr && object->HasLiveNativeObject())
        text += object->get_name()->ToUtf8();
    VeltoEngine::Debug::LogAsMessageWithContext(Ref<System::Object>(System::String::New(text.c_str())), object);
}

void LogUnusableData(Ref<VeltoEngine::Component> component, const std::string& problem)
{
    std::string text;
    if (component.GetObject() != nullptr && component->HasLiveNativeObject())
        text = Utf8(component->get_gameObject()->get_name()) + ": ";
    VeltoEngine::Debug::LogAsErrorWithContext(Text(text + problem), Ref<VeltoEngine::Object>(component));
}

void DisableForUnusableData(Ref<VeltoEngine::Behaviour> component, const std::string& problem)
{
    // The error is logged even when the component is null or destroyed; only the disabling needs a
    // live one.
    LogUnusableData(Ref<VeltoEngine::Component>(component), problem + "; the component is disabled");
    if (component.GetObject() != nullptr && component->HasLiveNativeObject())
        component->set_enabled(false);
}
} // namespace tovanix
