#include "Tools/fuzz/FuzzScriptWorld.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/objects/serialize/BasicTypeConverters.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
void DescribeFuzzImage(ambrel::ImageBuilder& image)
{
    using FuzzScripts::FuzzNested;
    using FuzzScripts::FuzzScript;
    image.Add<FuzzNested>("", "FuzzNested",
                          [](ambrel::ClassBuilder<FuzzNested>& c) {
                              c.Flags(ambrel::kTypeAttrSerializable)
                                  .Field("level", &FuzzNested::level)
                                  .Field("label", &FuzzNested::label);
                          });
    image.Add<FuzzScript>("", "FuzzScript",
                          [](ambrel::ClassBuilder<FuzzScript>& c)
                          {
                              c.Parent<VeltoEngine::MonoBehaviour>()
                                  .Field("count", &FuzzScript::count)
                                  .Field("speed", &FuzzScript::speed)
                                  .Field("title", &FuzzScript::title)
                                  .Field("numbers", &FuzzScript::numbers)
                                  .Field("path", &FuzzScript::path)
                                  .Field("nested", &FuzzScript::nested)
                                  .Field("target", &FuzzScript::target)
                                  .Field("style", &FuzzScript::style);
                          });
}
} // namespace

void FuzzStartScriptWorld()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    // A stored style is read into the GUI module's record through its
    // natives, and the script runtime's load makes the field tables, which
    // take the style's class from the module: the module starts first, as
    // in the player.
    RegisterGUIStyleNatives();
    IMGUIModuleStart();
    VeltoEngine::RegisterVeltoEngineImage();
    RuntimeRegisterImage("Assembly - Fuzz.dll", &DescribeFuzzImage);
    InitializeScriptRuntime(0, nullptr, "Data");
    auto* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name : {"VeltoEngine.dll", "Assembly - Fuzz.dll"})
        names.PushBack(core::string(name, kMemString));
    manager->SetAssemblyNames(names);
    manager->InitializeAfterLoad();
    ScriptingClassCacheInstance();
    BasicTypeConverters::RegisterAll();
    CreateManagedTransferTables();
}

ScriptingClassPtr FuzzScriptClass()
{
    return ambrel::ClassOf<FuzzScripts::FuzzScript>();
}

void FuzzFillScriptFields(FuzzScripts::FuzzScript& fields)
{
    fields.count = 12;
    fields.speed = 2.5f;
    fields.title = System::String::New("gate");
    fields.numbers = Array<int32_t>::New(3);
    for (int32_t k = 0; k < 3; ++k)
        (*fields.numbers)[k] = k * 7 - 1;
    fields.path = New<System::Collections::Generic::List<VeltoEngine::Vector3>>();
    fields.path->Add(VeltoEngine::Vector3{1.0f, 2.0f, 3.0f});
    fields.path->Add(VeltoEngine::Vector3{4.0f, 5.0f, 6.0f});
    fields.nested = New<FuzzScripts::FuzzNested>();
    fields.nested->level = 3;
    fields.nested->label = System::String::New("inner");
    fields.style = New<VeltoEngine::GUIStyle>();
    fields.style->set_name(System::String::New("fuzz box"));
    fields.style->set_fontSize(13);
    fields.style->get_padding()->set_left(4);
    fields.style->get_border()->set_bottom(2);
}

void FuzzCollectScriptGarbage()
{
    RuntimeApiGcCollect(-1);
    RuntimeDrainFinalizers();
}
