#include "Tools/fuzz/FuzzScriptWorld.h"

#include <gc/gc.h>
#include <gc/gc_mark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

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

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VELTO_FUZZ_LEAK_CHECKED 1
#endif
#endif
#if !defined(VELTO_FUZZ_LEAK_CHECKED) && defined(__SANITIZE_ADDRESS__)
#define VELTO_FUZZ_LEAK_CHECKED 1
#endif
#ifdef VELTO_FUZZ_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
#ifdef VELTO_FUZZ_LEAK_CHECKED
// The leak checker scans stacks, globals and the malloc heap, not the
// collector's heap, so an engine record that a live script object owns (a
// style's, held by a script component's field, or by a stale word the
// collector scans conservatively) looked lost to it. The pages of the objects
// the last collection found reachable are handed to it as roots; what only a
// dead script object held was freed by its finaliser before.
constexpr uintptr_t kRootPageSize = 4096;

struct CollectorRoots
{
    std::vector<uintptr_t> pages; // page starts, filled under the collector's lock
    std::vector<std::pair<uintptr_t, size_t>> registered;
};

CollectorRoots& GetCollectorRoots()
{
    static CollectorRoots* s_Roots = new CollectorRoots();
    return *s_Roots;
}

void GC_CALLBACK NoteReachableObject(void* object, size_t bytes, void* data)
{
    std::vector<uintptr_t>& pages = *static_cast<std::vector<uintptr_t>*>(data);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(object) & ~(kRootPageSize - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(object) + (bytes == 0 ? 1 : bytes);
    for (uintptr_t page = begin; page < end; page += kRootPageSize)
    {
        if (pages.empty() || pages.back() != page)
            pages.push_back(page);
    }
}

void* EnumerateReachableObjects(void* data)
{
    GC_enumerate_reachable_objects_inner(&NoteReachableObject, data);
    return nullptr;
}

void RegisterCollectorRoots()
{
    CollectorRoots& roots = GetCollectorRoots();
    for (const auto& region : roots.registered)
        __lsan_unregister_root_region(reinterpret_cast<const void*>(region.first), region.second);
    roots.registered.clear();
    roots.pages.clear();
    GC_call_with_alloc_lock(&EnumerateReachableObjects, &roots.pages);
    std::sort(roots.pages.begin(), roots.pages.end());
    roots.pages.erase(std::unique(roots.pages.begin(), roots.pages.end()), roots.pages.end());
    for (size_t i = 0; i < roots.pages.size();)
    {
        size_t j = i + 1;
        while (j < roots.pages.size() && roots.pages[j] == roots.pages[j - 1] + kRootPageSize)
            ++j;
        const size_t size = (j - i) * kRootPageSize;
        __lsan_register_root_region(reinterpret_cast<const void*>(roots.pages[i]), size);
        roots.registered.emplace_back(roots.pages[i], size);
        i = j;
    }
}
#endif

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
                                  .Field("style", &FuzzScript::style)
                                  .Method<&FuzzScript::OnSerializeNetworkView>("OnSerializeNetworkView",
                                                                               ambrel::kMethodPrivate);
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
    // A collection marks the whole collected heap and every static root (in
    // the fuzz build a quarter of a scene input's time). Where nothing was
    // allocated in that heap since the last one and no other collection ran
    // in between, no script object is newer than what that collection saw:
    // the objects it found reachable are those on the registered pages, and
    // those it did not were finalised then, so it is not run again.
    static GC_word s_LastCollection = ~GC_word(0);
    if (GC_get_gc_no() == s_LastCollection && GC_get_bytes_since_gc() == 0 && !RuntimeHasPendingFinalizers())
        return;
    RuntimeApiGcCollect(-1);
    RuntimeDrainFinalizers();
    // A finaliser that allocated leaves bytes since this collection: the
    // next call collects again.
    s_LastCollection = GC_get_gc_no();
#ifdef VELTO_FUZZ_LEAK_CHECKED
    RegisterCollectorRoots();
#endif
}
