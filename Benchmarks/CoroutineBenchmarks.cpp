// Coroutine benchmarks: one coroutine step as the engine runs it (a frame pass
// of the delayed-call manager resuming a coroutine that yields null: MoveNext
// through SetupCoroutine, get_Current, and the next step queued) against one
// Update dispatch (the call the behaviour managers make per component).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Platform/corlib/Coroutine.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace CoroutineBench
{
// Times a frame pass that resumes one endless coroutine, and a single scripted Update call for
// comparison. The class here is the script type whose Update is called; DescribeExtras adds it to
// the engine's script image. Prepare brings up the class registry, the script runtime, a
// hand-driven clock and the delayed-call manager, and leaves the objects in statics that both
// cases use. The order in Prepare matters, because later steps look up what earlier ones
// registered.
class Updater : public VeltoEngine::MonoBehaviour
{
public:
    void Update() { ++m_Updates; }
    int64_t m_Updates = 0;
};

// The class and method names given here are the ones Prepare looks up, so they must change
// together. The method is described as private although the C++ member is public.
void DescribeExtras(ambrel::ImageBuilder& image)
{
    image.Add<Updater>(
        "", "CoroutineBenchUpdater",
        [](ambrel::ClassBuilder<Updater>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&Updater::Update>("Update", ambrel::kMethodPrivate); });
}

// Never finishes, so one coroutine serves any number of iterations; it goes away only when it is
// stopped from outside.
Ref<System::Collections::IEnumerator> Forever()
{
    for (;;)
        co_yield nullptr;
}
} // namespace CoroutineBench

// A bare object to own the coroutine; it also lends its instance ID to the Update calls.
class CoroutineBenchHost : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(CoroutineBenchHost, EditorExtension)
    CoroutineBenchHost(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(CoroutineBenchHost, "CoroutineBenchHost", "", 9912, kClassFlagsNone)

namespace
{
// All three times return the same value, and nothing moves unless the benchmark writes the fields,
// so runs do not depend on the wall clock.
class CoroutineBenchClock : public GameTimeSource
{
public:
    double GetFixedTime() const override { return time; }
    double GetFrameTime() const override { return time; }
    double GetActiveTime() const override { return time; }
    int32_t GetFrameCount() const override { return frame; }
    double time = 0.0;
    int32_t frame = 0;
};

CoroutineBenchClock s_Clock;
DelayedCallManager* s_Calls = nullptr;
CoroutineBenchHost* s_Host = nullptr;
CoroutineList s_List;
ScriptingObjectPtr s_Updater = nullptr;
ScriptingMethodPtr s_Update = nullptr;

void Prepare()
{
    InitializeObjectModel(nullptr);
    // Class registrations come before InitializeTypeIndices, and the message registry is
    // initialized from that registry before the init callbacks run. The bit table is built last.
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    MonoManager::RegisterClass();
    CoroutineBenchHost::RegisterClass();
    RegisterMessageParameterTypes();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();

    // Must be set before the image is registered on the next line, or the Updater class would be
    // absent from it.
    VeltoEngine::SetVeltoEngineImageExtension(&CoroutineBench::DescribeExtras);
    VeltoEngine::RegisterVeltoEngineImage();
    InitializeScriptRuntime(0, nullptr, "");
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    names.PushBack(core::string("VeltoEngine.dll", kMemString));
    manager->SetAssemblyNames(names);
    {
        // Classes the interface image does not carry yet are reported missing.
        ConsolePrintCallback quiet = [](int, const char*, va_list) { return false; };
        // Console output is silenced for this one call only.
        SetConsolePrintCallback(quiet);
        manager->InitializeAfterLoad();
        SetConsolePrintCallback(nullptr);
    }
    GameTimeSourceSlot().Register(&s_Clock);
    s_Calls = static_cast<DelayedCallManager*>(
        Object::Produce(DelayedCallManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kDelayedCallManagerSlot, s_Calls);
    s_Host = static_cast<CoroutineBenchHost*>(
        Object::Produce(CoroutineBenchHost::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The list must be made empty before the first coroutine is started on it.
    s_List.MakeEmptyList();

    ScriptingClassPtr updaterClass = FindScriptClass("VeltoEngine.dll", "", "CoroutineBenchUpdater");
    s_Updater = NewScriptObject(updaterClass);
    // s_Updater is a plain static pointer, so the handle is what keeps the object from being
    // collected. Its value is not kept, so the object stays for the life of the process.
    RuntimeApiGcHandleNew(s_Updater, true);
    s_Update = FindMethodWithFlags(updaterClass, "Update", 0);
}

void BM_CoroutineStep(benchmark::State& state)
{
    Coroutine* record = nullptr;
    // Starting happens outside the loop, so the timed part holds only the passes that resume it.
    StartCoroutineFromEnumerator(s_Host, s_List, CoroutineBench::Forever().GetObject(), nullptr, 0, &record);
    for (auto _ : state)
    {
        // Frame and time move on by one sixtieth of a second before each pass, so that the step
        // queued by the previous pass meets a new frame.
        ++s_Clock.frame;
        s_Clock.time += 1.0 / 60.0;
        s_Calls->Update(kRunFrame);
    }
    // The coroutine never ends by itself and would otherwise stay with the host after this case is
    // over.
    StopAllCoroutines(s_Host, s_List);
}
BENCHMARK(BM_CoroutineStep);

void BM_UpdateDispatch(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The call is set up anew each time, so the figure covers preparing the call as well as
        // running it.
        ScriptCall call;
        call.InitForObject(s_Updater, s_Update);
        call.SetInstanceID(s_Host->GetInstanceID());
        benchmark::DoNotOptimize(call.Run());
    }
}
BENCHMARK(BM_UpdateDispatch);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &Prepare);
}
