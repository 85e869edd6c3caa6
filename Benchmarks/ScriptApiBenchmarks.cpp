// A VeltoEvent<int> raised to three runtime listeners against a loop over
// three std::function objects doing the same work, and a Debug message that
// the logger's type filter drops against an empty call. The raise boxes its
// argument into the event's one array on every call (as the event must); the
// dropped message must not build its text. The media wrappers: a camera ray
// through the script Camera against the native alone, and a 10,000-vertex
// list set through the script Mesh against the native channel write (both
// over bench natives registered under the engine's names).
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
// Prices the script layer by timing calls through events, the logger and the Camera and Mesh
// wrappers next to plain C++ doing comparable work. Cases that touch script objects first call
// EnsureScriptApiRuntime, which starts the runtime once per process and registers the bench
// natives. The wrappers reach those natives through the internal call table, while the baselines
// call the same functions directly, so the difference is the cost of the wrapper. Both mesh cases
// write into one shared channel vector and check it after their loops.
class ScriptApiBenchListener : public System::Object
{
public:
    void OnValue(int32_t value) { m_Sum += value; }
    int64_t m_Sum = 0;

    static void DescribeClass(ambrel::ClassBuilder<ScriptApiBenchListener>& c)
    {
        c.Method<&ScriptApiBenchListener::OnValue>("OnValue");
    }
};

// Describes the image that EnsureScriptApiRuntime registers as ScriptApiBench.dll, with the
// listener class in its Bench namespace.
void DescribeScriptApiBenchImage(ambrel::ImageBuilder& image)
{
    image.Add<ScriptApiBenchListener>("Bench", "ScriptApiBenchListener");
}

// Declared ahead because the runtime start below needs it, while the natives it registers are
// defined further down.
void RegisterScriptApiMediaBenchNatives();

void EnsureScriptApiRuntime()
{
    // A static initializer, so the lambda runs on the first call only and later calls just test
    // the result. Allocators come first, then the images and natives, then the runtime start, and
    // last the opening of both assemblies under the names they were registered with. If either one
    // does not open, the process aborts.
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        RuntimeRegisterImage("ScriptApiBench.dll", &DescribeScriptApiBenchImage);
        RegisterScriptApiMediaBenchNatives();
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptApiBench.dll") != nullptr;
    }();
    if (!started)
        std::abort();
}

void BM_EventRaiseToThreeRuntimeListeners(benchmark::State& state)
{
    using namespace VeltoEngine::Events;
    EnsureScriptApiRuntime();
    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    Ref<ScriptApiBenchListener> listener = New<ScriptApiBenchListener>();
    // The same object is added three times, so one raise with value 1 adds 3 to m_Sum.
    for (int i = 0; i < 3; ++i)
        event->AddRuntimeListener(ListenerAction<int32_t>::Create<&ScriptApiBenchListener::OnValue>(listener));
    int32_t value = 1;
    for (auto _ : state)
    {
        // Keeps the compiler from treating value as a known constant; the baseline does the same.
        benchmark::DoNotOptimize(value);
        event->Raise(value);
    }
    benchmark::DoNotOptimize(listener->m_Sum);
}
BENCHMARK(BM_EventRaiseToThreeRuntimeListeners);

// Does the same addition as ScriptApiBenchListener without being a runtime object.
struct ScriptApiPlainListener
{
    int64_t m_Sum = 0;
    void OnValue(int32_t value) { m_Sum += value; }
};

void BM_ThreeStdFunctions(benchmark::State& state)
{
    ScriptApiPlainListener listener;
    std::function<void(int32_t)> calls[3];
    for (auto& call : calls)
        call = [&listener](int32_t value) { listener.OnValue(value); };
    int32_t value = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        for (auto& call : calls)
            call(value);
    }
    benchmark::DoNotOptimize(listener.m_Sum);
}
BENCHMARK(BM_ThreeStdFunctions);

void BM_DebugMessageDroppedByTheFilter(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    Ref<VeltoEngine::ScriptLogger> logger = Cast<VeltoEngine::ScriptLogger>(VeltoEngine::Debug::get_DefaultLogger());
    // With the filter at Error, a message of type Log is dropped, which is the path to be timed.
    logger->set_typeFilter(VeltoEngine::LogType::Error);
    Ref<System::Object> message(System::String::New("dropped"));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(message);
        VeltoEngine::Debug::LogAsMessage(message);
    }
    // The logger is the shared default one, so the filter is set to Log again for whatever runs
    // next.
    logger->set_typeFilter(VeltoEngine::LogType::Log);
}
BENCHMARK(BM_DebugMessageDroppedByTheFilter);

// Kept out of line so that a real call remains to be measured.
[[gnu::noinline]] void ScriptApiEmptyCall(System::Object* message)
{
    benchmark::DoNotOptimize(message);
}

void BM_EmptyCall(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    // Uses the same kind of message as the filter case, so the two loops differ only in the
    // function they call. Making the string is why the runtime is needed here.
    Ref<System::Object> message(System::String::New("dropped"));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(message);
        ScriptApiEmptyCall(message.GetObject());
    }
}
BENCHMARK(BM_EmptyCall);

// ---- Media wrappers ----

// An orthographic camera's ray: from the screen point scaled into the world
// at the near plane, straight along +z.
[[gnu::noinline]] void ScriptApiBenchScreenPointToRay(System::Object*, const float* point, float* ray)
{
    // The first three floats are the origin and the last three the direction. The point (100, 200,
    // 0) gives origin (1, 2, -10) and direction (0, 0, 1).
    ray[0] = point[0] * 0.01f;
    ray[1] = point[1] * 0.01f;
    ray[2] = -10.0f;
    ray[3] = 0.0f;
    ray[4] = 0.0f;
    ray[5] = 1.0f;
}

// Holds the last channel written. It lives as long as the process, so once it has grown to full
// size, later writes of the same size reuse its memory.
std::vector<float>& ScriptApiBenchChannel()
{
    static std::vector<float> s_Channel;
    return s_Channel;
}

// Reports every mesh as accessible, so an access check in the wrapper does not stop the write.
int32_t ScriptApiBenchCanAccess(System::Object*)
{
    return 1;
}

// The list's first field is its items array, as the engine's native reads it.
System::Array* ScriptApiBenchExtractArray(System::Object* list)
{
    // Steps over the object header and copies out the pointer behind it, so the items array has to
    // remain the list's first field. A null list yields a null array.
    System::Array* items = nullptr;
    if (list != nullptr)
        std::memcpy(&items, reinterpret_cast<const char*>(list) + sizeof(System::Object), sizeof(items));
    return items;
}

[[gnu::noinline]] void ScriptApiBenchSetChannel(System::Object*, int32_t, int32_t, int32_t dimension,
                                                System::Array* values, int32_t count)
{
    std::vector<float>& channel = ScriptApiBenchChannel();
    // The factors are widened before they are multiplied. 10,000 vertices of dimension 3 make
    // 30,000 floats, or 120,000 bytes. A count of 0 empties the channel and leaves values unread,
    // so it may then be null.
    channel.resize(size_t(count) * size_t(dimension));
    if (count > 0)
        std::memcpy(channel.data(), values->Data(), channel.size() * sizeof(float));
}

void RegisterScriptApiMediaBenchNatives()
{
    // The strings must match the names under which the wrappers look up their natives. The casts
    // drop the function types, so the compiler will not notice a signature that differs from what
    // a wrapper calls.
    RuntimeApiAddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenPointToRay",
                              reinterpret_cast<const void*>(&ScriptApiBenchScreenPointToRay));
    RuntimeApiAddInternalCall("VeltoEngine.Mesh::get_canAccess",
                              reinterpret_cast<const void*>(&ScriptApiBenchCanAccess));
    RuntimeApiAddInternalCall("VeltoEngine.Mesh::ExtractArrayFromList",
                              reinterpret_cast<const void*>(&ScriptApiBenchExtractArray));
    RuntimeApiAddInternalCall("VeltoEngine.Mesh::SetArrayForChannelImpl",
                              reinterpret_cast<const void*>(&ScriptApiBenchSetChannel));
}

// A wrapper bound to no engine object: the bench natives never read it.
template <typename T>
Ref<T> ScriptApiBenchUnbound()
{
    return Ref<T>(static_cast<T*>(ambrel::AllocateObject(ambrel::ClassOf<T>())));
}

void BM_CameraScreenPointToRayThroughTheWrapper(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    Ref<VeltoEngine::Camera> camera = ScriptApiBenchUnbound<VeltoEngine::Camera>();
    VeltoEngine::Vector3 point(100.0f, 200.0f, 0.0f);
    float sum = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(point);
        const VeltoEngine::Ray ray = camera->ScreenPointToRay(point);
        sum += ray.m_Origin.y;
    }
    // Every ray adds its origin's y, 200 * 0.01 = 2, so a single good iteration already lifts the
    // sum above 1. The test is skipped when no iteration ran.
    if (state.iterations() > 0 && sum < 1.0f)
        state.SkipWithError("the wrapper returned no ray");
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CameraScreenPointToRayThroughTheWrapper);

void BM_CameraScreenPointToRayNativeAlone(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    Ref<VeltoEngine::Camera> camera = ScriptApiBenchUnbound<VeltoEngine::Camera>();
    float point[3] = {100.0f, 200.0f, 0.0f};
    float sum = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(point);
        float ray[6] = {};
        // Calls the function the wrapper ends up in, with plain arrays for the point and the ray;
        // ray[1] is the origin's y.
        ScriptApiBenchScreenPointToRay(camera.GetObject(), point, ray);
        sum += ray[1];
    }
    if (state.iterations() > 0 && sum < 1.0f)
        state.SkipWithError("the native returned no ray");
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CameraScreenPointToRayNativeAlone);

constexpr int32_t kScriptApiBenchVertices = 10000;

Ref<System::Collections::Generic::List<VeltoEngine::Vector3>> ScriptApiBenchVertexList()
{
    auto list = New<System::Collections::Generic::List<VeltoEngine::Vector3>>();
    // Reserves all the room first, so adding the vertices does not regrow the items array.
    list->set_Capacity(kScriptApiBenchVertices);
    for (int32_t i = 0; i < kScriptApiBenchVertices; ++i)
        list->Add(VeltoEngine::Vector3(float(i), 1.0f, 2.0f));
    return list;
}

bool ScriptApiBenchChannelHoldsTheList()
{
    const std::vector<float>& channel = ScriptApiBenchChannel();
    // Checks the size, 30,000 floats, and the x of the last vertex: element 29,997 must be 9,999.
    // A write that stopped short would fail one or the other.
    return channel.size() == size_t(kScriptApiBenchVertices) * 3 &&
           channel[channel.size() - 3] == float(kScriptApiBenchVertices - 1);
}

void BM_MeshSetVertexListOf10000(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    Ref<VeltoEngine::Mesh> mesh = ScriptApiBenchUnbound<VeltoEngine::Mesh>();
    auto list = ScriptApiBenchVertexList();
    for (auto _ : state)
        mesh->SetVertexList(list);
    if (!ScriptApiBenchChannelHoldsTheList())
        state.SkipWithError("the channel does not hold the list");
}
BENCHMARK(BM_MeshSetVertexListOf10000);

void BM_MeshNativeChannelWriteOf10000(benchmark::State& state)
{
    EnsureScriptApiRuntime();
    auto list = ScriptApiBenchVertexList();
    // Hands over the list's own array with its Count, since the array may have more room than
    // elements in use. The 3 is the number of floats per vertex.
    for (auto _ : state)
        ScriptApiBenchSetChannel(nullptr, 0, 0, 3, list->_items.Get(), list->Count());
    if (!ScriptApiBenchChannelHoldsTheList())
        state.SkipWithError("the channel does not hold the list");
}
BENCHMARK(BM_MeshNativeChannelWriteOf10000);
} // namespace

int main(int argc, char** argv)
{
    // Only the camera and mesh pairs are listed for ratios; the event and logger cases are not.
    // The strings must follow the names of the benchmark functions.
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_CameraScreenPointToRayThroughTheWrapper", "BM_CameraScreenPointToRayNativeAlone"},
         {"BM_MeshSetVertexListOf10000", "BM_MeshNativeChannelWriteOf10000"}});
}
