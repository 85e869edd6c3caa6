// Natives of VeltoEngine.Object: cloning and instantiation, destruction,
// object queries, names, hide flags and the instance-ID checks.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/services/ScriptFacingServices.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptObject = VeltoEngine::Object;

// The instance ID sits right after the virtual-table pointer; script code
// reads it there.
constexpr int32_t kObjectNativesInstanceIDOffset = 8;

ScriptObject* ObjectNativesWrap(::Object* object)
{
    return WrapperAs<ScriptObject>(ScriptWrapperOf(object));
}

ScriptObject* ObjectCloneSingle(ScriptObject* source)
{
    return ObjectNativesWrap(CloneObject(*NativeObjectOrThrow<::Object>(source)));
}

// Both are checked before anything is copied.
ScriptObject* ObjectCloneSingleWithParent(ScriptObject* source, VeltoEngine::Transform* parent,
                                          int32_t worldPositionStays)
{
    ::Object& original = *NativeObjectOrThrow<::Object>(source);
    Transform* parentTransform = NativeObjectOrThrow<Transform>(parent);
    return ObjectNativesWrap(CloneObjectWithParent(original, parentTransform, ScriptBoolean(worldPositionStays)));
}

ScriptObject* ObjectInstantiateSingle(ScriptObject* source, Vector3f* position, Quaternionf* rotation)
{
    ::Object& original = *NativeObjectOrThrow<::Object>(source);
    return ObjectNativesWrap(InstantiateObject(original, *RequireNonNull(position), *RequireNonNull(rotation)));
}

ScriptObject* ObjectInstantiateSingleWithParent(ScriptObject* source, VeltoEngine::Transform* parent,
                                                Vector3f* position, Quaternionf* rotation)
{
    ::Object& original = *NativeObjectOrThrow<::Object>(source);
    Transform* parentTransform = NativeObjectOrThrow<Transform>(parent);
    return ObjectNativesWrap(
        InstantiateObjectWithParent(original, parentTransform, *RequireNonNull(position), *RequireNonNull(rotation)));
}

int32_t ObjectGetOffsetOfInstanceID()
{
    return kObjectNativesInstanceIDOffset;
}

void ObjectEnsureRunningOnMainThread()
{
    if (!IsMainThread())
        RaiseVeltoException("EnsureRunningOnMainThread can only be called from the main thread");
}

// Without the runtime manager there is nobody to destroy through: say so
// rather than pretend the object went.
MonoManager* ObjectNativesManagerOrLog(const char* what)
{
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
        EngineLogFormat("", 0, kLogModeError, "%s: the script runtime manager is not loaded", what);
    return manager;
}

void ObjectDestroy(ScriptObject* object, float delay)
{
    const InstanceID instanceID = InstanceIDOfScriptObject(object);
    if (MonoManager* manager = ObjectNativesManagerOrLog("Destroy"))
        manager->DestroyObjectDelayed(instanceID, delay);
}

void ObjectDestroyImmediate(ScriptObject* object, int32_t /*allowDestroyingAssets*/)
{
    ::Object* target = NativeObjectOrNullTyped<::Object>(object);
    if (MonoManager* manager = ObjectNativesManagerOrLog("DestroyImmediate"))
        manager->DestroyObjectImmediate(target);
}

template <int32_t Mode>
Array<ScriptObject>* ObjectFindObjectsOfType(System::Type* type)
{
    MonoManager* manager = MonoManagerInstance();
    if (manager == nullptr)
        return nullptr;
    return reinterpret_cast<Array<ScriptObject>*>(manager->FindAllObjectsOfType(type, Mode));
}

System::String* ObjectGetName(ScriptObject* self)
{
    const char* name = NativeObjectOrThrow<::Object>(self)->GetName();
    return name != nullptr ? NewScriptString(name) : nullptr;
}

void ObjectSetName(ScriptObject* self, System::String* name)
{
    ::Object* object = NativeObjectOrThrow<::Object>(self);
    core::string text = ScriptStringToEngineString(name);
    object->SetName(text.c_str());
}

int32_t ObjectGetHideFlags(ScriptObject* self)
{
    return static_cast<int32_t>(NativeObjectOrThrow<::Object>(self)->GetHideFlags());
}

void ObjectSetHideFlags(ScriptObject* self, int32_t flags)
{
    NativeObjectOrThrow<::Object>(self)->SetHideFlags(static_cast<uint32_t>(flags));
}

System::String* ObjectToString(ScriptObject* self)
{
    core::string text = DescribeObjectForLog(NativeObjectOrNullTyped<::Object>(self));
    return NewScriptStringLen(text.c_str(), static_cast<uint32_t>(text.size()));
}

int32_t ObjectDoesObjectWithInstanceIDExist(int32_t instanceID)
{
    if (instanceID == 0)
        return 0;
    {
        ObjectRegistryLockScope lock;
        if (FindInstanceIDInMemory(instanceID) != nullptr)
            return 1;
    }
    return ScriptBooleanResult(IsInstanceIDAvailable(instanceID));
}
} // namespace

void RegisterObjectNatives()
{
    RegisterEngineNative("VeltoEngine.Object::Internal_CloneSingle", "VeltoEngine.Object", &ObjectCloneSingle);
    RegisterEngineNative("VeltoEngine.Object::Internal_CloneSingleWithParent",
                         "VeltoEngine.Object,VeltoEngine.Transform,System.Boolean", &ObjectCloneSingleWithParent);
    RegisterEngineNative("VeltoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
                         "VeltoEngine.Object,VeltoEngine.Vector3&,VeltoEngine.Quaternion&", &ObjectInstantiateSingle);
    RegisterEngineNative("VeltoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent",
                         "VeltoEngine.Object,VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Quaternion&",
                         &ObjectInstantiateSingleWithParent);
    RegisterEngineNative("VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", "",
                         &ObjectGetOffsetOfInstanceID);
    RegisterEngineNative("VeltoEngine.Object::EnsureRunningOnMainThread", "", &ObjectEnsureRunningOnMainThread);
    RegisterEngineNative("VeltoEngine.Object::Destroy", "VeltoEngine.Object,System.Single", &ObjectDestroy);
    RegisterEngineNative("VeltoEngine.Object::DestroyObject", "VeltoEngine.Object,System.Single", &ObjectDestroy);
    RegisterEngineNative("VeltoEngine.Object::DestroyImmediate", "VeltoEngine.Object,System.Boolean",
                         &ObjectDestroyImmediate);
    RegisterEngineNative("VeltoEngine.Object::FindObjectsOfType", "System.Type", &ObjectFindObjectsOfType<1>);
    RegisterEngineNative("VeltoEngine.Object::FindSceneObjectsOfType", "System.Type", &ObjectFindObjectsOfType<1>);
    RegisterEngineNative("VeltoEngine.Object::FindObjectsOfTypeIncludingAssets", "System.Type",
                         &ObjectFindObjectsOfType<0>);
    RegisterEngineNative("VeltoEngine.Object::get_name", "", &ObjectGetName);
    RegisterEngineNative("VeltoEngine.Object::set_name", "System.String", &ObjectSetName);
    RegisterEngineNative("VeltoEngine.Object::get_hideFlags", "", &ObjectGetHideFlags);
    RegisterEngineNative("VeltoEngine.Object::set_hideFlags", "VeltoEngine.HideFlags", &ObjectSetHideFlags);
    RegisterEngineNative("VeltoEngine.Object::ToString", "", &ObjectToString);
    RegisterEngineNative("VeltoEngine.Object::DoesObjectWithInstanceIDExist", "System.Int32",
                         &ObjectDoesObjectWithInstanceIDExist);
}
