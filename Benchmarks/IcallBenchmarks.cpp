// Internal-call benchmarks: the three hottest natives, each called through a
// script-side InternalCall cell (bound once, then one indirect call) against
// the engine call it stands for.
//
// ComponentGetTransform: Component::get_transform against reading the first
// component of the game object and the wrapper its handle caches.
// TransformSetPosition: Transform::INTERNAL_set_position against
// Transform::SetPosition.
// ComponentGetComponentFastPath: Component::GetComponentFastPath against
// MonoManager::GetComponentFast on the game object.
// TransformWrapper{Get,Set}Position: the script Transform's get_position and
// set_position against Transform::GetPosition and SetPosition.
// RandomGetValue: Random::get_value against RandomState::NextFloat.
// TimeGetDeltaTime: Time::get_deltaTime against TimeManager::GetActiveDeltaTime.
// InputGetKeyInt: Input::GetKeyInt against InputManager::GetKey.
// DebugInternalLog{,Forwarded}: DebugLogHandler::Internal_Log against EngineLog
// with the same arguments, without and with ForwardLogToScript registered
// (console output silenced in both).
// GUIStyleInitCopy: GUIStyle::InitCopy and Cleanup on a script style against
// copying and freeing the native style record.
// CanvasCreateUIVertexStream: CanvasRenderer::CreateUIVertexStreamInternal of
// 1,000 vertices from channel lists into a reused list against copying the
// same 76,000 bytes of finished records.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/EngineScriptWorld.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/math/Random.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/GUIStyle.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Scripts/VeltoEngine/CanvasRenderer.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/ApplicationNatives.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
GameObject* s_IcallBenchGameObject = nullptr;
VeltoEngine::Transform* s_IcallBenchTransform = nullptr; // pinned by its engine object
System::Type* s_IcallBenchType = nullptr;                // the class's type object lives as long as the class

void Prepare()
{
    StartEngineScriptWorldForBenchmarks();
    CreateLazyMethodCache();

    s_IcallBenchGameObject = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_IcallBenchGameObject->Reset();
    auto* transform = static_cast<Transform*>(
        Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    s_IcallBenchGameObject->AddComponentInternal(transform);
    s_IcallBenchGameObject->SetActive(true);
    s_IcallBenchTransform = static_cast<VeltoEngine::Transform*>(ScriptWrapperOf(transform));
    s_IcallBenchType = TypeOf<VeltoEngine::Transform>().Get();

    // Managers made directly, as the settings file would; they live for the run.
    auto* time = new TimeManager(kMemBaseObject, kCreateObjectDefault);
    time->Reset();
    time->ResetTime(true);
    SetManagerInTable(kTimeManagerSlot, time);
    auto* input = new InputManager(kMemBaseObject, kCreateObjectDefault);
    input->SetKeyState(97, true);
    SetManagerInTable(kInputManagerSlot, input);
}

void BM_ComponentGetTransformInternalCall(benchmark::State& state)
{
    static InternalCall<VeltoEngine::Transform*(VeltoEngine::Component*)> s_Call(
        "VeltoEngine.Component::get_transform()");
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Call(s_IcallBenchTransform));
}
BENCHMARK(BM_ComponentGetTransformInternalCall);

void BM_ComponentGetTransformDirect(benchmark::State& state)
{
    for (auto _ : state)
    {
        GameObject* gameObject = static_cast<Velto::Component*>(s_IcallBenchTransform->m_CachedPtr)->GetGameObject();
        benchmark::DoNotOptimize(gameObject->GetComponentAtIndex(0)->GetScriptWrapperHandle().m_Object);
    }
}
BENCHMARK(BM_ComponentGetTransformDirect);

void BM_TransformSetPositionInternalCall(benchmark::State& state)
{
    static InternalCall<void(VeltoEngine::Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_set_position(VeltoEngine.Vector3&)");
    Vector3f position(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        position.x += 1.0f;
        s_Call(s_IcallBenchTransform, &position);
    }
}
BENCHMARK(BM_TransformSetPositionInternalCall);

void BM_TransformSetPositionDirect(benchmark::State& state)
{
    Transform* transform = s_IcallBenchGameObject->GetTransform();
    Vector3f position(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        position.x += 1.0f;
        transform->SetPosition(position);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformSetPositionDirect);

// The script-side Transform members against the engine calls they stand for.
void BM_TransformWrapperGetPosition(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_IcallBenchTransform->get_position());
}
BENCHMARK(BM_TransformWrapperGetPosition);

void BM_TransformEngineGetPosition(benchmark::State& state)
{
    Transform* transform = s_IcallBenchGameObject->GetTransform();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(transform->GetPosition());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformEngineGetPosition);

void BM_TransformWrapperSetPosition(benchmark::State& state)
{
    VeltoEngine::Vector3 position(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        position.x += 1.0f;
        s_IcallBenchTransform->set_position(position);
    }
}
BENCHMARK(BM_TransformWrapperSetPosition);

void BM_TransformEngineSetPosition(benchmark::State& state)
{
    Transform* transform = s_IcallBenchGameObject->GetTransform();
    Vector3f position(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        position.x += 1.0f;
        transform->SetPosition(position);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformEngineSetPosition);

void BM_ComponentGetComponentFastPathInternalCall(benchmark::State& state)
{
    static InternalCall<void(VeltoEngine::Component*, System::Type*, void*)> s_Call(
        "VeltoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
    VeltoEngine::ComponentFastPathRecord record;
    for (auto _ : state)
    {
        s_Call(s_IcallBenchTransform, s_IcallBenchType, &record.next);
        benchmark::DoNotOptimize(record.result);
    }
}
BENCHMARK(BM_ComponentGetComponentFastPathInternalCall);

void BM_ComponentGetComponentFastPathDirect(benchmark::State& state)
{
    MonoManager* manager = MonoManagerInstance();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager->GetComponentFast(s_IcallBenchGameObject, s_IcallBenchType));
}
BENCHMARK(BM_ComponentGetComponentFastPathDirect);

void BM_RandomGetValueInternalCall(benchmark::State& state)
{
    static InternalCall<float()> s_Call("VeltoEngine.Random::get_value()");
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Call());
}
BENCHMARK(BM_RandomGetValueInternalCall);

void BM_RandomGetValueDirect(benchmark::State& state)
{
    RandomState& random = GetGlobalRandomState();
    for (auto _ : state)
        benchmark::DoNotOptimize(random.NextFloat());
}
BENCHMARK(BM_RandomGetValueDirect);

void BM_TimeGetDeltaTimeInternalCall(benchmark::State& state)
{
    static InternalCall<float()> s_Call("VeltoEngine.Time::get_deltaTime()");
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Call());
}
BENCHMARK(BM_TimeGetDeltaTimeInternalCall);

void BM_TimeGetDeltaTimeDirect(benchmark::State& state)
{
    for (auto _ : state)
    {
        const TimeManager* time = TimeManagerInstance();
        benchmark::DoNotOptimize(time->GetActiveDeltaTime());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TimeGetDeltaTimeDirect);

void BM_InputGetKeyIntInternalCall(benchmark::State& state)
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Input::GetKeyInt(System.Int32)");
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Call(97));
}
BENCHMARK(BM_InputGetKeyIntInternalCall);

void BM_InputGetKeyIntDirect(benchmark::State& state)
{
    int32_t key = 97;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(key);
        const InputManager* input = InputManagerInstance();
        benchmark::DoNotOptimize(input->GetKey(key));
    }
}
BENCHMARK(BM_InputGetKeyIntDirect);

bool IcallBenchQuietConsole(int, const char*, va_list)
{
    return true;
}

void IcallBenchInternalLog(benchmark::State& state)
{
    static InternalCall<void(int32_t, System::String*, VeltoEngine::Object*)> s_Call(
        "VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)");
    System::String* message = System::String::New("tower placed");
    ConsolePrintCallback previous = GetConsolePrintCallback();
    SetConsolePrintCallback(&IcallBenchQuietConsole);
    for (auto _ : state)
        s_Call(3, message, s_IcallBenchTransform);
    benchmark::DoNotOptimize(message);
    SetConsolePrintCallback(previous);
}

void IcallBenchEngineLog(benchmark::State& state)
{
    ConsolePrintCallback previous = GetConsolePrintCallback();
    SetConsolePrintCallback(&IcallBenchQuietConsole);
    const int32_t instanceID = InstanceIDOfScriptObject(s_IcallBenchTransform);
    for (auto _ : state)
        EngineLog("tower placed", 0, kDebugBindingsFile, kDebugBindingsLine, ScriptLogMode(3), instanceID);
    SetConsolePrintCallback(previous);
}

void BM_DebugInternalLogInternalCall(benchmark::State& state)
{
    IcallBenchInternalLog(state);
}
BENCHMARK(BM_DebugInternalLogInternalCall);

void BM_DebugInternalLogDirect(benchmark::State& state)
{
    IcallBenchEngineLog(state);
}
BENCHMARK(BM_DebugInternalLogDirect);

void BM_DebugInternalLogForwardedInternalCall(benchmark::State& state)
{
    GetEngineCallbacks().LogMessage.Register(&ForwardLogToScript);
    IcallBenchInternalLog(state);
    GetEngineCallbacks().LogMessage.Unregister(&ForwardLogToScript);
}
BENCHMARK(BM_DebugInternalLogForwardedInternalCall);

void BM_DebugInternalLogForwardedDirect(benchmark::State& state)
{
    GetEngineCallbacks().LogMessage.Register(&ForwardLogToScript);
    IcallBenchEngineLog(state);
    GetEngineCallbacks().LogMessage.Unregister(&ForwardLogToScript);
}
BENCHMARK(BM_DebugInternalLogForwardedDirect);
// The source every copy is made from: a named style with a padded state.
void IcallBenchFillStyle(::GUIStyle& style)
{
    style.m_Name = "benchmark button";
    style.m_Padding.m_Left = 4;
    style.m_States[1].m_TextColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
}

void BM_GUIStyleInitCopyInternalCall(benchmark::State& state)
{
    static InternalCall<void(VeltoEngine::GUIStyle*, VeltoEngine::GUIStyle*)> s_InitCopy(
        "VeltoEngine.GUIStyle::InitCopy(VeltoEngine.GUIStyle)");
    static InternalCall<void(VeltoEngine::GUIStyle*)> s_Cleanup("VeltoEngine.GUIStyle::Cleanup()");
    Ref<VeltoEngine::GUIStyle> source = New<VeltoEngine::GUIStyle>();
    IcallBenchFillStyle(*static_cast<::GUIStyle*>(source->m_Ptr));
    Ref<VeltoEngine::GUIStyle> copy = New<VeltoEngine::GUIStyle>();
    s_Cleanup(copy.Get());
    bool copied = true;
    for (auto _ : state)
    {
        s_InitCopy(copy.Get(), source.Get());
        copied = copied && static_cast<::GUIStyle*>(copy->m_Ptr)->m_Padding.m_Left == 4;
        s_Cleanup(copy.Get());
    }
    s_InitCopy(copy.Get(), source.Get());
    if (!copied || static_cast<::GUIStyle*>(copy->m_Ptr)->m_Name != "benchmark button")
        state.SkipWithError("the copy differs from its source");
}
BENCHMARK(BM_GUIStyleInitCopyInternalCall);

void BM_GUIStyleInitCopyDirect(benchmark::State& state)
{
    ::GUIStyle source;
    IcallBenchFillStyle(source);
    bool copied = true;
    for (auto _ : state)
    {
        auto* copy = new ::GUIStyle(source);
        benchmark::DoNotOptimize(copy);
        copied = copied && copy->m_Padding.m_Left == 4;
        delete copy;
    }
    if (!copied)
        state.SkipWithError("the copy differs from its source");
}
BENCHMARK(BM_GUIStyleInitCopyDirect);

// ---- Canvas vertex streams ---------------------------------------------------

constexpr int32_t kIcallBenchStreamVertices = 1000;
template <typename T>
using IcallBenchList = System::Collections::Generic::List<T>;
// Static data, where the collector sees the lists.
struct IcallBenchStreamLists
{
    Ref<IcallBenchList<VeltoEngine::UIVertex>> stream;
    Ref<IcallBenchList<VeltoEngine::Vector3>> positions;
    Ref<IcallBenchList<VeltoEngine::Color32>> colors;
    Ref<IcallBenchList<VeltoEngine::Vector2>> uv0;
    Ref<IcallBenchList<VeltoEngine::Vector2>> uv1;
    Ref<IcallBenchList<VeltoEngine::Vector3>> normals;
    Ref<IcallBenchList<VeltoEngine::Vector4>> tangents;
    Ref<IcallBenchList<int32_t>> indices;
};
IcallBenchStreamLists s_IcallBenchStream;

VeltoEngine::UIVertex IcallBenchStreamVertex(int32_t i)
{
    const float f = static_cast<float>(i);
    VeltoEngine::UIVertex v{};
    v.position = VeltoEngine::Vector3(f, f + 1.0f, 0.0f);
    v.normal = VeltoEngine::Vector3(0.0f, 0.0f, -1.0f);
    v.color = VeltoEngine::Color32(static_cast<uint8_t>(i), 2, 3, 255);
    v.uv0 = VeltoEngine::Vector2(f, 0.5f);
    v.uv1 = VeltoEngine::Vector2(0.5f, f);
    v.tangent = VeltoEngine::Vector4(1.0f, 0.0f, 0.0f, -1.0f);
    return v;
}

void IcallBenchPrepareStream()
{
    IcallBenchStreamLists& s = s_IcallBenchStream;
    if (s.stream)
        return;
    s.stream = New<IcallBenchList<VeltoEngine::UIVertex>>();
    s.positions = New<IcallBenchList<VeltoEngine::Vector3>>();
    s.colors = New<IcallBenchList<VeltoEngine::Color32>>();
    s.uv0 = New<IcallBenchList<VeltoEngine::Vector2>>();
    s.uv1 = New<IcallBenchList<VeltoEngine::Vector2>>();
    s.normals = New<IcallBenchList<VeltoEngine::Vector3>>();
    s.tangents = New<IcallBenchList<VeltoEngine::Vector4>>();
    s.indices = New<IcallBenchList<int32_t>>();
    for (int32_t i = 0; i < kIcallBenchStreamVertices; ++i)
    {
        const VeltoEngine::UIVertex v = IcallBenchStreamVertex(i);
        s.positions->Add(v.position);
        s.colors->Add(v.color);
        s.uv0->Add(v.uv0);
        s.uv1->Add(v.uv1);
        s.normals->Add(v.normal);
        s.tangents->Add(v.tangent);
        s.indices->Add(i);
    }
}

// Both variants must end with the same last record.
bool IcallBenchStreamEndsRight(const VeltoEngine::UIVertex& last)
{
    const VeltoEngine::UIVertex expected = IcallBenchStreamVertex(kIcallBenchStreamVertices - 1);
    return std::memcmp(&last, &expected, sizeof(expected)) == 0;
}

void BM_CanvasCreateUIVertexStreamInternalCall(benchmark::State& state)
{
    IcallBenchPrepareStream();
    IcallBenchStreamLists& s = s_IcallBenchStream;
    for (auto _ : state)
    {
        VeltoEngine::CanvasRenderer::CreateUIVertexStreamInternal(s.stream, s.positions, s.colors, s.uv0, s.uv1,
                                                                  s.normals, s.tangents, s.indices);
        benchmark::DoNotOptimize(s.stream->_items.Get());
    }
    if (s.stream->Count() != kIcallBenchStreamVertices ||
        !IcallBenchStreamEndsRight((*s.stream)[kIcallBenchStreamVertices - 1]))
        state.SkipWithError("the stream does not hold the records");
}
BENCHMARK(BM_CanvasCreateUIVertexStreamInternalCall);

void BM_CanvasCreateUIVertexStreamCopy(benchmark::State& state)
{
    std::vector<VeltoEngine::UIVertex> source;
    for (int32_t i = 0; i < kIcallBenchStreamVertices; ++i)
        source.push_back(IcallBenchStreamVertex(i));
    std::vector<VeltoEngine::UIVertex> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(VeltoEngine::UIVertex));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    if (!IcallBenchStreamEndsRight(target.back()))
        state.SkipWithError("the copy does not hold the records");
}
BENCHMARK(BM_CanvasCreateUIVertexStreamCopy);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &Prepare);
}
