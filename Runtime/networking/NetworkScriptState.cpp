/*
 * Lends a native state packer to a script method for the length of one call. SerializeScriptState
 * creates a script stream object, and BindStream stores the packer's address in its m_Ptr field
 * before the call and null after it. The unbinding has to follow the call on every path, thrown
 * exception included, because the packer belongs to the caller and the script may keep the stream.
 */
#include "Runtime/networking/NetworkScriptState.h"

#include <cstring>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/objects/GameObject.h"

namespace
{
void BindStream(ScriptingObjectPtr stream, int32_t offset, StatePacker* packer)
{
    // Copies the pointer's own bytes, not the packer, into the object at the field's offset; a
    // null packer clears the field.
    std::memcpy(reinterpret_cast<char*>(stream) + offset, &packer, sizeof packer);
}
} // namespace

bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfo& info)
{
    GameObject* owner = behaviour.GetGameObject();
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (owner == nullptr || !owner->IsActiveInHierarchy() || instance == nullptr)
        return false;
    ScriptingMethodPtr method = behaviour.GetMethod(kScriptSlotOnSerializeNetworkView);
    const ScriptingClassCache* classes = ScriptingClassCacheInstance();
    ScriptingClassPtr streamClass = classes != nullptr ? classes->bitStream : nullptr;
    ScriptingFieldPtr handle = streamClass != nullptr ? FieldByName(streamClass, "m_Ptr") : nullptr;
    if (method == nullptr || handle == nullptr)
        return false;
    ScriptingObjectPtr stream = NewScriptObject(streamClass);
    if (stream == nullptr)
        return false;
    const int32_t offset = FieldOffset(handle);
    BindStream(stream, offset, &packer);
    ScriptCall call;
    call.InitForObject(instance, method);
    call.PushObject(stream);
    // A copy in this frame gives the call a writable struct that lives until it returns, leaving
    // the caller's info unchanged.
    NetworkMessageInfo argument = info;
    if (MethodParameterCount(method) == 2)
        call.PushStruct(&argument);
    // Taken before the call, as the behaviour may no longer exist when the exception is logged.
    const InstanceID id = behaviour.GetInstanceID();
    call.SetInstanceID(id);
    ScriptingExceptionPtr exception = nullptr;
    call.RunCatching(&exception);
    // The stream stays reachable from this frame; after the call it leads
    // nowhere.
    BindStream(stream, offset, nullptr);
    if (exception != nullptr)
        LogScriptException(exception, id, nullptr);
    return true;
}
