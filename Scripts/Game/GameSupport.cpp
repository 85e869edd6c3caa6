#include "Scripts/Game/GameSupport.h"

#include <string>

#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/VeltoEngine/Debug.h"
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
    Raise<System::NotSupportedException>((std::string(member) + " is not available yet").c_str());
    __builtin_unreachable();
}

void LogDuplicateInstance(Ref<VeltoEngine::Object> object)
{
    std::string text = texts::kDuplicateInstance;
    if (object.GetObject() != nullptr && object->HasLiveNativeObject())
        text += object->get_name()->ToUtf8();
    VeltoEngine::Debug::LogAsMessageWithContext(Ref<System::Object>(System::String::New(text.c_str())), object);
}
} // namespace tovanix
