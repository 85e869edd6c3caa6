#include "Scripts/Game/Flow/Localizer.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix
{
Ref<System::String> Localizer::GetText(Ref<System::String> key)
{
    Ref<Localizer> instance = get_Instance();
    if (!VeltoEngine::Object::Exists(instance))
        RaiseNotBuiltYet("Localizer::GetText");
    return instance->LookUp(key);
}

Ref<System::String> Localizer::LookUp(Ref<System::String>)
{
    RaiseNotBuiltYet("Localizer::LookUp");
}

void Localizer::DescribeClass(ambrel::ClassBuilder<Localizer>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(Localizer, GetText)
        .VELTO_METHOD(Localizer, LookUp, ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace tovanix
