/*
 * Runs a playable's graph steps as methods of a script object. Create checks the object's class,
 * makes the playable in the graph and writes its handle into the object; the constructor takes a
 * GC handle and resolves the callbacks into m_Methods, one slot per Callback value. From then on
 * the overrides that the graph calls go through Call, which skips a slot left null. The started
 * and released flags turn repeated start, stop and release requests into no-ops, and the GC handle
 * is freed only in the destructor, so OnDestroy still finds its object.
 */
#include "Runtime/director/ScriptBackedPlayable.h"

#include <cstring>

#include "Platform/ambrel/Metadata.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/director/PlayableGraph.h"

namespace
{
// Indexed by Callback, so the order must follow the enum. A callback added there without a name
// here still compiles and leaves a null pointer in the last place.
constexpr const char* kCallbackNames[ScriptBackedPlayable::kCallbackCount] = {
    "PrepareFrame", "ProcessFrame", "OnDestroy", "OnPlayStateChanged", "OnGraphStart", "OnGraphStop",
};

ScriptingClassPtr ScriptPlayableClass()
{
    const ScriptingClassCache* cache = ScriptingClassCacheIfBuilt();
    return cache != nullptr ? cache->scriptPlayable : nullptr;
}

// The one parameter is a value of the frame record's size.
bool TakesFrameData(ScriptingMethodPtr method)
{
    if (MethodParameterCount(method) != 1)
        return false;
    ScriptingClassPtr parameter = ClassFromType(MethodParameterType(method, 0));
    // Only the size ties the script struct to the engine's: PrepareFrame and ProcessFrame push the
    // address of a PlayableFrameData, so a parameter of another size must not get past this test.
    return parameter != nullptr && ClassIsValueType(parameter) &&
           ClassValueSize(parameter) == static_cast<int32_t>(sizeof(PlayableFrameData));
}

bool HasShape(ScriptBackedPlayable::Callback callback, ScriptingMethodPtr method)
{
    if (!MethodIsInstance(method))
        return false;
    switch (callback)
    {
    case ScriptBackedPlayable::kPrepareFrame:
    case ScriptBackedPlayable::kProcessFrame:
        return TakesFrameData(method);
    case ScriptBackedPlayable::kOnPlayStateChanged:
        return MethodParameterCount(method) == 1 && TypeKindOf(MethodParameterType(method, 0)) == ambrel::kTypeI4;
    default:
        return MethodParameterCount(method) == 0;
    }
}

// Writes the handle into the script object's node fields (Playable's m_Ptr and
// m_Version), so the object names its node.
void WriteNodeFields(ScriptingObjectPtr object, const PlayableHandle& handle)
{
    const ScriptingClassCache* cache = ScriptingClassCacheIfBuilt();
    ScriptingFieldPtr pointerField = cache != nullptr ? FieldByName(cache->playable, "m_Ptr") : nullptr;
    ScriptingFieldPtr versionField = cache != nullptr ? FieldByName(cache->playable, "m_Version") : nullptr;
    // Both fields are found before either is written, so the object does not end up with a node
    // pointer but no version.
    if (pointerField == nullptr || versionField == nullptr)
        return;
    auto* bytes = reinterpret_cast<unsigned char*>(object);
    void* pointer = handle.node;
    const int32_t version = static_cast<int32_t>(handle.version);
    std::memcpy(bytes + FieldOffset(pointerField), &pointer, sizeof(pointer));
    std::memcpy(bytes + FieldOffset(versionField), &version, sizeof(version));
}
} // namespace

const char* ScriptBackedPlayable::CallbackName(Callback callback)
{
    return callback >= 0 && callback < kCallbackCount ? kCallbackNames[callback] : "";
}

ScriptBackedPlayable* ScriptBackedPlayable::Create(PlayableGraph& graph, ScriptingObjectPtr object)
{
    ScriptingClassPtr base = ScriptPlayableClass();
    if (base == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s",
                        "ScriptBackedPlayable::Create(): the ScriptPlayable class is not loaded");
        return nullptr;
    }
    if (object == nullptr || !IsSubclassOf(scripting::ClassOf(object), base))
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s",
                        "ScriptBackedPlayable::Create(): the object is not a ScriptPlayable");
        return nullptr;
    }
    ScriptBackedPlayable* playable = CreatePlayable<ScriptBackedPlayable>(graph, object);
    // The handle exists only once the playable does, so the object is tied to it afterwards; a
    // failed creation leaves the object's fields untouched.
    if (playable != nullptr)
        WriteNodeFields(object, playable->GetHandle());
    return playable;
}

ScriptBackedPlayable::ScriptBackedPlayable(ScriptingObjectPtr object)
    : Playable(kPlayableOutputTypeAny)
    , m_ObjectHandle(object != nullptr ? RuntimeApiGcHandleNew(object, false) : 0)
{
    // Needs m_ObjectHandle, which the initializer list has already set. With a null object the
    // slots stay null and no script method runs.
    FindCallbacks();
}

ScriptBackedPlayable::~ScriptBackedPlayable()
{
    if (m_ObjectHandle != 0)
        RuntimeApiGcHandleFree(m_ObjectHandle);
}

ScriptingObjectPtr ScriptBackedPlayable::GetScriptObject() const
{
    return m_ObjectHandle != 0 ? RuntimeApiGcHandleGetTarget(m_ObjectHandle) : nullptr;
}

void ScriptBackedPlayable::FindCallbacks()
{
    ScriptingObjectPtr object = GetScriptObject();
    if (object == nullptr || ScriptPlayableClass() == nullptr)
        return;
    ScriptingClassPtr klass = scripting::ClassOf(object);
    for (int32_t i = 0; i < kCallbackCount; ++i)
    {
        const auto callback = static_cast<Callback>(i);
        // The most derived method of the name: the subclass's override or the
        // base's empty body.
        ScriptingMethodPtr method = FindMethod(klass, kCallbackNames[i], -1, kFindMethodRejectStatic);
        // When the method found has the wrong shape the slot becomes null. The base's method is
        // not tried instead, so that callback is off for this object.
        m_Methods[i] = method != nullptr && HasShape(callback, method) ? method : nullptr;
    }
    // The traversal's after-inputs step costs a call per playable and frame:
    // ask for it only when a subclass gives ProcessFrame a body.
    ScriptingMethodPtr process = m_Methods[kProcessFrame];
    // Example: a subclass that overrides only PrepareFrame finds ProcessFrame declared by
    // ScriptPlayable itself, so the flag is false. An override in any class below it gives another
    // declaring class and sets the flag.
    SetFlag(kProcessesFrame, process != nullptr && MethodDeclaringClass(process) != ScriptPlayableClass());
}

void ScriptBackedPlayable::Call(Callback callback, void* frameData, const int32_t* state)
{
    ScriptingMethodPtr method = m_Methods[callback];
    ScriptingObjectPtr object = GetScriptObject();
    if (method == nullptr || object == nullptr)
        return;
    ScriptCall call;
    call.InitForObject(object, method);
    // The callers here give at most one of the two arguments, which matches the parameter HasShape
    // accepted for the callback. A push added here without a change there would no longer fit the
    // method's signature.
    if (frameData != nullptr)
        call.PushStruct(frameData);
    if (state != nullptr)
        call.PushInt32(*state);
    // A script exception is logged by the call; the graph goes on.
    ScriptingExceptionPtr exception = nullptr;
    call.Run(&exception);
}

void ScriptBackedPlayable::PrepareFrame(PlayableTraversalNode& node)
{
    // The script gets a copy: what it does to its value stays with it.
    PlayableFrameData frame = *node.frameData;
    Call(kPrepareFrame, &frame);
}

void ScriptBackedPlayable::ProcessFrame(PlayableTraversalNode& node)
{
    PlayableFrameData frame = *node.frameData;
    Call(kProcessFrame, &frame);
}

void ScriptBackedPlayable::SetPlayState(int32_t state)
{
    if (state == GetPlayState())
        return;
    // Stored first, so a script that reads its state inside the callback sees the new one.
    Playable::SetPlayState(state);
    Call(kOnPlayStateChanged, nullptr, &state);
}

void ScriptBackedPlayable::OnGraphStart()
{
    if (m_Started)
        return;
    m_Started = true;
    Call(kOnGraphStart);
}

void ScriptBackedPlayable::OnGraphStop()
{
    if (!m_Started)
        return;
    m_Started = false;
    Call(kOnGraphStop);
}

void ScriptBackedPlayable::Release()
{
    if (m_Released)
        return;
    // Set first, so a release asked for again from OnDestroy does not run the callback twice. The
    // base release comes last because the callback still needs this playable and its object
    // handle.
    m_Released = true;
    Call(kOnDestroy);
    Playable::Release();
}

ScriptingClassPtr ScriptBackedPlayable::GetScriptType() const
{
    ScriptingObjectPtr object = GetScriptObject();
    // Without an object the answer falls back to the base class, which is itself null when the
    // class cache is not built; IsOfScriptType tests for that.
    return object != nullptr ? scripting::ClassOf(object) : ScriptPlayableClass();
}

bool ScriptBackedPlayable::IsOfScriptType(ScriptingClassPtr scriptClass) const
{
    ScriptingClassPtr own = GetScriptType();
    return scriptClass != nullptr && own != nullptr && IsSubclassOf(own, scriptClass);
}
