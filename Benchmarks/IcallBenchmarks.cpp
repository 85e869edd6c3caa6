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
// CameraGetMain/N: Camera.get_main with N objects tagged "MainCamera" (the
// camera's last) against FindMainCamera. Texture2DGetPixel: every pixel of a
// 64 x 64 texture through INTERNAL_CALL_GetPixel against Texture2D::GetPixel.
// CameraScreenPointToRay: INTERNAL_CALL_ScreenPointToRay against
// Camera::ScreenPointToRay.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/EngineScriptWorld.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/math/Random.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/serialize/GUIStyle.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/services/SceneSearches.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/CanvasRenderer.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Scripts/VeltoEngine/WWW.h"
#include "Scripts/VeltoEngine/WWWPostForm.h"
#include "artifacts/generated/common/runtime/ApplicationNatives.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
// Set once by Prepare and shared by the transform, component and log benchmarks, so a position
// written by one benchmark is still there for the next.
GameObject* s_IcallBenchGameObject = nullptr;
VeltoEngine::Transform* s_IcallBenchTransform = nullptr; // pinned by its engine object
System::Type* s_IcallBenchType = nullptr;                // the class's type object lives as long as the class

// The tag that marks an object for the main-camera search in these benchmarks; tag 0 is used to
// take the mark away.
constexpr uint16_t kIcallBenchMainCameraTag = 5;

void RegisterIcallBenchClasses()
{
    TagManager::RegisterClass();
    GraphicsSettings::RegisterClass();
    Camera::RegisterClass();
    Texture2D::RegisterClass();
}

// Builds an active object with a transform as its first component. The tag is set before
// activation, so the object already carries it when it becomes active.
GameObject* IcallBenchObject(uint16_t tag)
{
    auto* gameObject = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    auto* transform = static_cast<Transform*>(
        Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    gameObject->AddComponentInternal(transform);
    gameObject->SetTag(tag);
    gameObject->SetActive(true);
    return gameObject;
}

// The cameras' world: a 100 x 50 screen, the registry, graphics settings, the
// tags, and the tagged objects of the main-camera cases, each case's camera
// tagged last. Made once; they live for the run.
Camera* s_IcallBenchCamera = nullptr;
// Grows to the largest count asked for and is never shrunk, so a run with a small count can find
// more objects here than it needs.
std::vector<GameObject*> s_IcallBenchTagged;
// Stays null until IcallBenchTexture has run; the direct pixel benchmark calls that function first
// for this reason.
Texture2D* s_IcallBenchTexture = nullptr;

// Puts the tag manager and graphics settings in their slots and gives the screen a size before the
// camera is made, so the camera is loaded into a finished world.
void PrepareCameras()
{
    SetManagerInTable(kTagManagerSlot, static_cast<TagManager*>(Object::Produce(TagManager::GetClassInfoStatic(), 0,
                                                                                kMemBaseObject, kCreateObjectDefault)));
    auto* settings = static_cast<GraphicsSettings*>(
        Object::Produce(GraphicsSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetManagerInTable(kGraphicsSettingsSlot, settings);
    CreateScreenManager();
    GetScreenState().width = 100;
    GetScreenState().height = 50;
    CreateCameraRegistry();
    GameObject* holder = IcallBenchObject(0);
    s_IcallBenchCamera =
        static_cast<Camera*>(Object::Produce(Camera::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_IcallBenchCamera->Reset();
    holder->AddComponentInternal(s_IcallBenchCamera);
    // Called after the camera has been reset and attached to its active holder, since the camera
    // is made by hand here and nothing else in this setup runs its load step.
    s_IcallBenchCamera->OnLoaded(0);
}

// Tags the camera's object and count - 1 objects without a camera; the list
// of tagged objects takes each newly tagged one at its front, so the search
// passes the others before it reaches the camera.
void TagForMainCamera(int32_t count)
{
    // Makes up the missing objects: a count of 1 needs none and a count of 20 needs 19. Objects
    // from earlier runs are used again.
    while (static_cast<int32_t>(s_IcallBenchTagged.size()) < count - 1)
        s_IcallBenchTagged.push_back(IcallBenchObject(0));
    // Clears the whole list and not just the first count - 1 objects, so that a run with a count
    // of 1 after one with 20 does not keep 19 stale tags.
    for (GameObject* other : s_IcallBenchTagged)
        other->SetTag(0);
    GameObject* holder = s_IcallBenchCamera->GetGameObject();
    // Clearing first makes the next line a fresh tagging even when the camera kept its tag from
    // the last run. It then enters the list ahead of the others and ends up behind them.
    holder->SetTag(0);
    holder->SetTag(kIcallBenchMainCameraTag);
    for (int32_t i = 0; i < count - 1; ++i)
        s_IcallBenchTagged[static_cast<size_t>(i)]->SetTag(kIcallBenchMainCameraTag);
}

// Starts the script world before anything else, because the wrapper and type lookups below depend
// on it. The object made here is separate from the camera's holder.
void Prepare()
{
    StartEngineScriptWorldForBenchmarks(&RegisterIcallBenchClasses);
    PrepareCameras();
    CreateLazyMethodCache();

    s_IcallBenchGameObject = static_cast<GameObject*>(
        Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    s_IcallBenchGameObject->Reset();
    auto* transform = static_cast<Transform*>(
        Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    transform->Reset();
    s_IcallBenchGameObject->AddComponentInternal(transform);
    s_IcallBenchGameObject->SetActive(true);
    // Asks for the wrapper of the engine transform, so script calls on it and engine calls on the
    // object's transform act on the same component.
    s_IcallBenchTransform = static_cast<VeltoEngine::Transform*>(ScriptWrapperOf(transform));
    s_IcallBenchType = TypeOf<VeltoEngine::Transform>().Get();

    // Managers made directly, as the settings file would; they live for the run.
    auto* time = new TimeManager(kMemBaseObject, kCreateObjectDefault);
    time->Reset();
    // Reset and ResetTime run before the manager goes into the table, so a delta-time read through
    // the table meets an initialised manager.
    time->ResetTime(true);
    SetManagerInTable(kTimeManagerSlot, time);
    auto* input = new InputManager(kMemBaseObject, kCreateObjectDefault);
    // Holds down the key that both input benchmarks ask for, so they measure the lookup of a
    // pressed key.
    input->SetKeyState(97, true);
    SetManagerInTable(kInputManagerSlot, input);
}

void BM_ComponentGetTransformInternalCall(benchmark::State& state)
{
    // The cell is a function-level static, so it outlives the repeated runs of the benchmark
    // function. The template signature has to fit the native named by the string, because the
    // compiler cannot compare the two.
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
        // Walks from the wrapper's cached pointer to the engine component and its object. Index 0
        // is the transform because Prepare added it first, and its cached wrapper is read without
        // a call that could create one.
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
        // Moves x between calls, so the setter is not handed one constant position for the whole
        // run. The direct variant does the same addition, which keeps the difference down to the
        // call path.
        position.x += 1.0f;
        s_Call(s_IcallBenchTransform, &position);
    }
}
BENCHMARK(BM_TransformSetPositionInternalCall);

void BM_TransformSetPositionDirect(benchmark::State& state)
{
    // Fetched before timing, so the loop holds the engine setter alone and not the search for the
    // transform.
    Transform* transform = s_IcallBenchGameObject->GetTransform();
    Vector3f position(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        position.x += 1.0f;
        transform->SetPosition(position);
        // Makes the compiler assume that memory is read here, so it cannot merge or drop the
        // position writes of successive iterations.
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
        // Makes the compiler assume the transform may have changed, so the position is worked out
        // again in the next iteration instead of being reused.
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
        // The native returns nothing and gets the address of next, while the answer is read from
        // result in the same record. The layout of the record is therefore part of the call's
        // contract.
        s_Call(s_IcallBenchTransform, s_IcallBenchType, &record.next);
        benchmark::DoNotOptimize(record.result);
    }
}
BENCHMARK(BM_ComponentGetComponentFastPathInternalCall);

void BM_ComponentGetComponentFastPathDirect(benchmark::State& state)
{
    // The manager is looked up once outside the loop, so the timed part is the component search
    // alone.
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
    // The generator is taken by reference, so each draw advances the global state. Copying it here
    // would leave later users of that state with an unchanged sequence.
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
        // Looked up inside the loop, and memory is clobbered afterwards, so the manager pointer
        // and the delta time are read again in each iteration instead of once for the run.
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
        // Hides the constant from the compiler, so the lookup is not specialised for one known
        // key.
        benchmark::DoNotOptimize(key);
        const InputManager* input = InputManagerInstance();
        benchmark::DoNotOptimize(input->GetKey(key));
    }
}
BENCHMARK(BM_InputGetKeyIntDirect);

// Prints nothing and reports true. The log benchmarks install it for their loops, so that they do
// not time the writing of console text.
bool IcallBenchQuietConsole(int, const char*, va_list)
{
    return true;
}

// Shared by the plain and the forwarded benchmark, which differ just in whether ForwardLogToScript
// is registered around this call.
void IcallBenchInternalLog(benchmark::State& state)
{
    static InternalCall<void(int32_t, System::String*, VeltoEngine::Object*)> s_Call(
        "VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)");
    System::String* message = System::String::New("tower placed");
    // The previous callback is kept and put back after the loop, so the benchmark library's run
    // goes on with the console handling it had before.
    ConsolePrintCallback previous = GetConsolePrintCallback();
    SetConsolePrintCallback(&IcallBenchQuietConsole);
    for (auto _ : state)
        s_Call(3, message, s_IcallBenchTransform);
    // A use after the loop keeps the raw string pointer live while the calls run; no Ref in this
    // function holds the message.
    benchmark::DoNotOptimize(message);
    SetConsolePrintCallback(previous);
}

void IcallBenchEngineLog(benchmark::State& state)
{
    ConsolePrintCallback previous = GetConsolePrintCallback();
    SetConsolePrintCallback(&IcallBenchQuietConsole);
    // The engine log takes an ID where the native takes the script object, so the conversion is
    // done once and stays outside the measured time.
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
    // Registered around the run and removed right after it, so the benchmarks without forwarding
    // are not affected, in whatever order they are run.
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
    // Sets a string, a number and a colour. The name and padding are the values that the
    // benchmarks look for when they check a copy.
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
    // A new script style already owns a native record, as the source's use above shows. It is
    // freed here, so that each InitCopy in the loop starts from a style without one.
    s_Cleanup(copy.Get());
    bool copied = true;
    for (auto _ : state)
    {
        s_InitCopy(copy.Get(), source.Get());
        // Reads the native record before Cleanup frees it. The flag stays false once a copy was
        // wrong, so one bad iteration is enough to fail the run.
        copied = copied && static_cast<::GUIStyle*>(copy->m_Ptr)->m_Padding.m_Left == 4;
        s_Cleanup(copy.Get());
    }
    // The loop ends on a Cleanup, so one more copy gives the check below a record to read and
    // leaves the style owning one again.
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
        // Lets the pointer escape, so the compiler may not remove the allocation together with its
        // delete.
        benchmark::DoNotOptimize(copy);
        copied = copied && copy->m_Padding.m_Left == 4;
        delete copy;
    }
    if (!copied)
        state.SkipWithError("the copy differs from its source");
}
BENCHMARK(BM_GUIStyleInitCopyDirect);

// ---- GUI event type ------------------------------------------------------------

// A fresh event's type through its native, which asks the GUI module through
// its interface for the type its display's GUI sees.
void BM_EventGetTypeInternalCall(benchmark::State& state)
{
    // Both event benchmarks start the module themselves, so either can be run alone with a filter.
    IMGUIModuleStart();
    Ref<VeltoEngine::Event> event = New<VeltoEngine::Event>();
    // Starts at a value that is not the expected one, so the check after the loop depends on what
    // the loop wrote.
    int32_t type = -1;
    for (auto _ : state)
    {
        type = event->get_type();
        benchmark::DoNotOptimize(type);
    }
    if (type != kGUIIgnore)
        state.SkipWithError("a fresh event does not read as ignored");
}
BENCHMARK(BM_EventGetTypeInternalCall);

// The same question asked of the display's GUI state directly.
void BM_EventGetTypeDirect(benchmark::State& state)
{
    IMGUIModuleStart();
    GUIInputEvent record;
    // The display's state is fetched once, so the loop leaves out the search for it that a call
    // from the script side has to pay for.
    GUIState* gui = GUIStateForDisplay(0);
    int32_t type = -1;
    for (auto _ : state)
    {
        type = gui->GetEffectiveEventType(record);
        benchmark::DoNotOptimize(type);
    }
    if (type != kGUIIgnore)
        state.SkipWithError("a fresh event does not read as ignored");
}
BENCHMARK(BM_EventGetTypeDirect);

// ---- Web forms and headers ------------------------------------------------------

// A form of 20 parts URL-encoded by the script side.
void BM_WWWPostFormBodyOf20Parts(benchmark::State& state)
{
    // The form is filled once before timing; the loop measures building the body from parts that
    // do not change.
    Ref<VeltoEngine::WWWPostForm> form = New<VeltoEngine::WWWPostForm>();
    for (int i = 0; i < 20; ++i)
    {
        const std::string name = "field " + std::to_string(i);
        form->AddText(Ref<System::String>(System::String::New(name.c_str())),
                      Ref<System::String>(System::String::New("value & more=text")));
    }
    size_t length = 0;
    for (auto _ : state)
    {
        Ref<Array<uint8_t>> body = form->GetBody();
        // The body is kept, not the length: GCC drops a value passed through
        // DoNotOptimize before it is read after the loop.
        benchmark::DoNotOptimize(body.Get());
        length = body->Length();
    }
    // "field+N=value+%26+more%3Dtext" joined by "&".
    if (length != 20 * 29 + 10 + 19)
        state.SkipWithError("the body has another length");
}
BENCHMARK(BM_WWWPostFormBodyOf20Parts);

// The same escaping as one loop over a std::string.
void BM_WWWPostFormBodyPlainLoop(benchmark::State& state)
{
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < 20; ++i)
        parts.emplace_back("field " + std::to_string(i), "value & more=text");
    const char* hex = "0123456789ABCDEF";
    // Holds the characters that take part in the encoding itself, such as '%', '+', '&' and '=',
    // so a literal one in a field cannot be taken for a separator or an escape.
    const std::string forbidden = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
    size_t length = 0;
    for (auto _ : state)
    {
        std::string body;
        // The finished body has 609 characters, so 1,024 lets it grow without a second allocation
        // and the loop measures the escaping.
        body.reserve(1024);
        auto escape = [&](const std::string& text)
        {
            // Read as unsigned, so a byte above 127 stays positive: it fails the range test below
            // and gives valid indices into the hex digits.
            for (unsigned char c : text)
            {
                // Comes before the printable test, because a space is character 32 and not in the
                // forbidden list, so it would otherwise be copied as it is.
                if (c == ' ')
                    body.push_back('+');
                else if (c >= 32 && c <= 126 && forbidden.find(static_cast<char>(c)) == std::string::npos)
                    body.push_back(static_cast<char>(c));
                else
                {
                    // High four bits first, then the low four: '&' is 0x26 and becomes "%26", '='
                    // is 0x3D and becomes "%3D".
                    body.push_back('%');
                    body.push_back(hex[c >> 4]);
                    body.push_back(hex[c & 15]);
                }
            }
        };
        for (size_t i = 0; i < parts.size(); ++i)
        {
            if (i > 0)
                body.push_back('&');
            escape(parts[i].first);
            body.push_back('=');
            escape(parts[i].second);
        }
        benchmark::DoNotOptimize(body.data());
        length = body.size();
    }
    // "field+0=value+%26+more%3Dtext" has 29 characters. Ten of the names have a second digit and
    // 19 separators join the 20 parts, so the body has 580 + 10 + 19 = 609.
    if (length != 20 * 29 + 10 + 19)
        state.SkipWithError("the body has another length");
}
BENCHMARK(BM_WWWPostFormBodyPlainLoop);

// One status line and 19 named fields give the 20 lines that both header benchmarks expect. The
// numbers keep the names distinct, so a dictionary does not merge them.
std::string IcallBenchHeaderText()
{
    std::string text = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 19; ++i)
        text += "X-Header-" + std::to_string(i) + ": value number " + std::to_string(i) + "\r\n";
    return text;
}

// A 20-line response header parsed into the script side's dictionary.
void BM_WWWParseHeaderText20Lines(benchmark::State& state)
{
    Ref<System::String> text(System::String::New(IcallBenchHeaderText().c_str()));
    int32_t count = 0;
    for (auto _ : state)
    {
        // The expected count of 20 is one more than the named fields, so the status line has to
        // have an entry of its own in the result.
        count = VeltoEngine::WWW::ParseHeaderText(text)->Count();
        benchmark::DoNotOptimize(count);
    }
    if (count != 20)
        state.SkipWithError("the headers were not all read");
}
BENCHMARK(BM_WWWParseHeaderText20Lines);

// The same lines split with std::string::find into a vector of pairs.
void BM_WWWHeaderSplitWithFind(benchmark::State& state)
{
    const std::string text = IcallBenchHeaderText();
    size_t count = 0;
    for (auto _ : state)
    {
        std::vector<std::pair<std::string, std::string>> headers;
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find("\r\n", start);
            // A last line without a terminator runs to the end of the text. The start then moves
            // past the size, which ends the loop.
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            // The status line has no colon followed by a space, so it falls to the else branch and
            // is stored under STATUS. The first match splits a field, so a later one stays in the
            // value.
            const size_t separator = line.find(": ");
            if (separator != std::string::npos)
                headers.emplace_back(line.substr(0, separator), line.substr(separator + 2));
            else
                headers.emplace_back("STATUS", line);
            // Steps over the two characters of the line break, so the next line starts at its own
            // first character.
            start = end + 2;
        }
        count = headers.size();
        benchmark::DoNotOptimize(count);
    }
    if (count != 20)
        state.SkipWithError("the headers were not all read");
}
BENCHMARK(BM_WWWHeaderSplitWithFind);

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

// Gives the record for an index from the index alone, so the lists, the copy source and the
// expected last record agree without being stored together.
VeltoEngine::UIVertex IcallBenchStreamVertex(int32_t i)
{
    const float f = static_cast<float>(i);
    // Value-initialised first, so a member that the lines below do not set has the same value in
    // the records that are later compared byte by byte.
    VeltoEngine::UIVertex v{};
    v.position = VeltoEngine::Vector3(f, f + 1.0f, 0.0f);
    v.normal = VeltoEngine::Vector3(0.0f, 0.0f, -1.0f);
    // The red channel keeps the low eight bits of the index: vertex 300 gets 44 and the last one,
    // 999, gets 231.
    v.color = VeltoEngine::Color32(static_cast<uint8_t>(i), 2, 3, 255);
    v.uv0 = VeltoEngine::Vector2(f, 0.5f);
    v.uv1 = VeltoEngine::Vector2(0.5f, f);
    v.tangent = VeltoEngine::Vector4(1.0f, 0.0f, 0.0f, -1.0f);
    return v;
}

void IcallBenchPrepareStream()
{
    IcallBenchStreamLists& s = s_IcallBenchStream;
    // The benchmark function may run several times. Without this exit each run would append
    // another 1,000 entries to the lists.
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
        // The indices are the identity, so stream record i comes from entry i of each channel
        // list.
        s.indices->Add(i);
    }
}

// Both variants must end with the same last record.
bool IcallBenchStreamEndsRight(const VeltoEngine::UIVertex& last)
{
    const VeltoEngine::UIVertex expected = IcallBenchStreamVertex(kIcallBenchStreamVertices - 1);
    // Compares bytes and not values, so it also covers members that are not named here, and it
    // would tell 0 from -0.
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
        // Marks the list's backing array as used, since that is where the records are written.
        benchmark::DoNotOptimize(s.stream->_items.Get());
    }
    // The same list is filled in each iteration, so a count of exactly 1,000 shows that a call
    // replaces the records and does not append to them.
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
    // Sized before the loop, so the copy writes into existing elements and no allocation is timed.
    std::vector<VeltoEngine::UIVertex> target(source.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(VeltoEngine::UIVertex));
        benchmark::DoNotOptimize(target.data());
        // Without this the compiler could treat the repeated copies of unchanged data as one.
        benchmark::ClobberMemory();
    }
    if (!IcallBenchStreamEndsRight(target.back()))
        state.SkipWithError("the copy does not hold the records");
}
BENCHMARK(BM_CanvasCreateUIVertexStreamCopy);

void BM_CameraGetMainInternalCall(benchmark::State& state)
{
    // Tags are set again for each run, with range(0) being 1 or 20. With 20 the search has 19
    // objects to pass, so the two arguments show its cost per object.
    TagForMainCamera(static_cast<int32_t>(state.range(0)));
    // The expected wrapper is fetched before the loop, so an iteration adds a pointer comparison
    // to the call and no second wrapper lookup.
    ScriptingObjectPtr expected = ScriptWrapperOf(s_IcallBenchCamera);
    for (auto _ : state)
    {
        Ref<VeltoEngine::Camera> main = VeltoEngine::Camera::get_main();
        benchmark::DoNotOptimize(main.Get());
        if (main.Get() != expected)
        {
            state.SkipWithError("the main camera is not the tagged one");
            // SkipWithError marks the run as failed but does not leave the loop, so the break is
            // needed.
            break;
        }
    }
}
BENCHMARK(BM_CameraGetMainInternalCall)->Arg(1)->Arg(20);

void BM_CameraGetMainDirect(benchmark::State& state)
{
    TagForMainCamera(static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
    {
        Behaviour* main = FindMainCamera();
        benchmark::DoNotOptimize(main);
        // The check is part of the timed loop in both variants, so its cost does not favour one of
        // them.
        if (main != s_IcallBenchCamera)
        {
            state.SkipWithError("the main camera is not the tagged one");
            break;
        }
    }
}
BENCHMARK(BM_CameraGetMainDirect)->Arg(1)->Arg(20);

constexpr int32_t kIcallBenchTextureSize = 64;

Ref<VeltoEngine::Texture2D> IcallBenchTexture()
{
    // The static reference keeps the texture alive for the run, which the raw native pointer in
    // s_IcallBenchTexture depends on.
    static Ref<VeltoEngine::Texture2D> s_Texture;
    if (s_Texture.Get() == nullptr)
    {
        s_Texture = New<VeltoEngine::Texture2D>(kIcallBenchTextureSize, kIcallBenchTextureSize);
        // Red rises with the column and green with the row, from 0 at index 0 to 63 / 63 = 1 at
        // index 63, so the total of the pixels is known ahead.
        for (int32_t y = 0; y < kIcallBenchTextureSize; ++y)
            for (int32_t x = 0; x < kIcallBenchTextureSize; ++x)
                s_Texture->SetPixel(x, y, VeltoEngine::Color(x / 63.0f, y / 63.0f, 0.0f, 1.0f));
        // Goes to Object first and then down to Texture2D, so the cached pointer is read as the
        // base type before it is narrowed.
        s_IcallBenchTexture = static_cast<Texture2D*>(static_cast<Object*>(s_Texture->m_CachedPtr));
    }
    return s_Texture;
}

// The sum of every pixel's red and green: 64 rows of 0..1 twice.
constexpr float kIcallBenchPixelSum = 2.0f * 64.0f * 32.0f;

void BM_Texture2DGetPixelInternalCall(benchmark::State& state)
{
    Ref<VeltoEngine::Texture2D> texture = IcallBenchTexture();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t y = 0; y < kIcallBenchTextureSize; ++y)
            for (int32_t x = 0; x < kIcallBenchTextureSize; ++x)
            {
                const VeltoEngine::Color pixel = texture->GetPixel(x, y);
                sum += pixel.r + pixel.g;
            }
        benchmark::DoNotOptimize(sum);
        // Reds in a row add up to 2016 / 63 = 32, so 64 rows give 2,048, and the greens give the
        // same: 4,096 in all. The tolerance of 1 leaves room for rounding over 8,192 channel
        // reads.
        if (std::fabs(sum - kIcallBenchPixelSum) > 1.0f)
        {
            state.SkipWithError("the pixels are not the written ones");
            break;
        }
    }
}
BENCHMARK(BM_Texture2DGetPixelInternalCall)->Unit(benchmark::kMicrosecond);

void BM_Texture2DGetPixelDirect(benchmark::State& state)
{
    // Called for its side effect: it makes the texture if needed and sets s_IcallBenchTexture,
    // which the loop reads.
    IcallBenchTexture();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t y = 0; y < kIcallBenchTextureSize; ++y)
            for (int32_t x = 0; x < kIcallBenchTextureSize; ++x)
            {
                const ColorRGBAf pixel = s_IcallBenchTexture->GetPixel(0, x, y);
                sum += pixel.r + pixel.g;
            }
        benchmark::DoNotOptimize(sum);
        if (std::fabs(sum - kIcallBenchPixelSum) > 1.0f)
        {
            state.SkipWithError("the pixels are not the written ones");
            break;
        }
    }
}
BENCHMARK(BM_Texture2DGetPixelDirect)->Unit(benchmark::kMicrosecond);

void BM_CameraScreenPointToRayInternalCall(benchmark::State& state)
{
    Ref<VeltoEngine::Camera> camera = Ref<VeltoEngine::Camera>::FromObject(ScriptWrapperOf(s_IcallBenchCamera));
    // The engine's own answer is the reference for the script call. The point (75, 25) lies right
    // of centre and at half height on the 100 x 50 screen, so the ray leans to the side.
    const CameraRay expected = s_IcallBenchCamera->ScreenPointToRay(75.0f, 25.0f);
    for (auto _ : state)
    {
        const VeltoEngine::Ray ray = camera->ScreenPointToRay(VeltoEngine::Vector3(75.0f, 25.0f, 0.0f));
        benchmark::DoNotOptimize(ray);
        // Compares the x part of the direction, the one that changes with the horizontal position,
        // and allows 1e-5 for float rounding.
        if (std::fabs(ray.m_Direction.x - expected.direction.x) > 1e-5f)
        {
            state.SkipWithError("the ray is not the camera's");
            break;
        }
    }
}
BENCHMARK(BM_CameraScreenPointToRayInternalCall);

void BM_CameraScreenPointToRayDirect(benchmark::State& state)
{
    // Comes from the same function that the loop times. The comparison is there to give both
    // variants the same work per iteration and to keep the ray in use.
    const CameraRay expected = s_IcallBenchCamera->ScreenPointToRay(75.0f, 25.0f);
    for (auto _ : state)
    {
        const CameraRay ray = s_IcallBenchCamera->ScreenPointToRay(75.0f, 25.0f);
        benchmark::DoNotOptimize(ray);
        if (std::fabs(ray.direction.x - expected.direction.x) > 1e-5f)
        {
            state.SkipWithError("the ray is not the camera's");
            break;
        }
    }
}
BENCHMARK(BM_CameraScreenPointToRayDirect);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &Prepare);
}
