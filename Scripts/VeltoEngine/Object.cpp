/*
 * Implements the base of the engine's script objects: identity and null rules, instance IDs,
 * cloning, destruction and searches. Most methods forward to a native call held in a
 * function-local static, built on first use. The logic kept on this side is CompareObjectRefs,
 * which the equality helpers and the parent tests of the clone methods go through, and
 * RequireArgument, which tests the bare reference instead. The clone methods pick a native call by
 * whether a pose and a usable parent are given. The offset of the instance ID is shared static
 * state, fetched once and then used for direct memory reads.
 */
#include "Scripts/VeltoEngine/Object.h"

#include <cstring>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine
{
Ref<System::String> Object::ToString()
{
    static InternalCall<System::String*(Object*)> s_Call("VeltoEngine.Object::ToString()");
    return s_Call(this);
}

// Null is let through to CompareObjectRefs on purpose: for a wrapper whose native object is gone,
// Equals(null) is true. An object that is not an engine object is refused first, so FromObject
// receives either null or a real Object.
bool Object::Equals(Ref<System::Object> other)
{
    System::Object* that = other.GetObject();
    if (that != nullptr && !ambrel::IsInstanceOf(that, ambrel::ClassOf<Object>()))
        return false;
    return CompareObjectRefs(this, Ref<Object>::FromObject(that));
}

// Uses identity and no native data, so the hash stays the same after the native object is
// destroyed. It agrees with Equals, since two non-null references compare equal only when they are
// the same wrapper.
int32_t Object::GetHashCode()
{
    return System::Object::GetHashCode();
}

Ref<System::String> Object::get_name()
{
    static InternalCall<System::String*(Object*)> s_Call("VeltoEngine.Object::get_name()");
    return s_Call(this);
}

void Object::set_name(Ref<System::String> name)
{
    static InternalCall<void(Object*, System::String*)> s_Call("VeltoEngine.Object::set_name(System.String)");
    s_Call(this, name.Get());
}

int32_t Object::get_hideFlags()
{
    static InternalCall<int32_t(Object*)> s_Call("VeltoEngine.Object::get_hideFlags()");
    return s_Call(this);
}

void Object::set_hideFlags(int32_t flags)
{
    static InternalCall<void(Object*, int32_t)> s_Call("VeltoEngine.Object::set_hideFlags(VeltoEngine.HideFlags)");
    s_Call(this, flags);
}

// Reads the ID straight out of the native object's memory, without a native call once the offset
// is known. With an offset of 8, for example, it copies the four bytes 8 to 11 of the record. The
// null test has to come first, because the address is computed from m_CachedPtr.
int32_t Object::ReadInstanceId()
{
    if (m_CachedPtr == nullptr)
        return 0;
    // -1 marks an offset not yet asked for. One static serves all objects, so the layout must
    // place the ID at the same offset in each native record.
    if (s_OffsetOfInstanceIDInCPlusPlusObject == -1)
        s_OffsetOfInstanceIDInCPlusPlusObject = GetOffsetOfInstanceIDInCPlusPlusObject();
    int32_t instanceID;
    // Copying the bytes avoids reading through a cast int32_t pointer, which would depend on the
    // alignment and declared type of the native memory.
    std::memcpy(&instanceID, static_cast<const char*>(m_CachedPtr) + s_OffsetOfInstanceIDInCPlusPlusObject,
                sizeof(instanceID));
    return instanceID;
}

// The engine's null rule, case by case. Null against null is equal; null against a wrapper is
// equal when that wrapper has no live native object; two wrappers are equal only when they are the
// same one. So two destroyed objects A and B each equal null, yet A does not equal B: the relation
// is not transitive.
bool Object::CompareObjectRefs(Ref<Object> x, Ref<Object> y)
{
    // Raw references: Ref's own comparison already folds dead wrappers into null.
    Object* a = x.Get();
    Object* b = y.Get();
    if (a == nullptr && b == nullptr)
        return true;
    // From here on at most one side is null, so each branch asks the other side, which is known to
    // be non-null, whether it is still alive.
    if (a == nullptr)
        return !b->HasLiveNativeObject();
    if (b == nullptr)
        return !a->HasLiveNativeObject();
    return a == b;
}

void Object::RequireArgument(Ref<System::Object> object, Ref<System::String> message)
{
    // GetObject() gives the bare reference. A wrapper whose native object has been destroyed is
    // therefore not null here and goes on to the caller's native call.
    if (object.GetObject() == nullptr)
    {
        Ref<System::ArgumentException> exception = New<System::ArgumentException>(message);
        ambrel::Throw(exception.Get());
    }
}

// The template Instantiate<T> in the header comes through here and casts the clone back to T. The
// message string is created before the check, on each call, even when the source is valid.
Ref<Object> Object::InstantiateCopy(Ref<Object> source)
{
    RequireArgument(source, System::String::New("The Object you want to instantiate is null."));
    static InternalCall<Object*(Object*)> s_Call("VeltoEngine.Object::Internal_CloneSingle(VeltoEngine.Object)");
    return s_Call(source.Get());
}

// The parent is tested by the engine rule, so a destroyed parent counts as none. The source is
// then cloned without a parent, keepWorldPosition has no effect, and RequireArgument is not
// reached: with both arguments null, the call goes to the native clone and does not raise the
// ArgumentException of this method.
Ref<Object> Object::InstantiateInParent(Ref<Object> source, Ref<Transform> parent, bool keepWorldPosition)
{
    static InternalCall<Object*(Object*)> s_Clone("VeltoEngine.Object::Internal_CloneSingle(VeltoEngine.Object)");
    if (CompareObjectRefs(parent, nullptr))
        return s_Clone(source.Get());
    RequireArgument(source, System::String::New("The Object you want to instantiate is null."));
    static InternalCall<Object*(Object*, Transform*, int32_t)> s_CloneWithParent(
        "VeltoEngine.Object::Internal_CloneSingleWithParent(VeltoEngine.Object,VeltoEngine.Transform,System.Boolean)");
    return s_CloneWithParent(source.Get(), parent.Get(), keepWorldPosition ? 1 : 0);
}

namespace
{
// Shared by InstantiateAt and by InstantiateAtInParent when it has no usable parent. It checks
// nothing itself; InstantiateAt does its checks before calling it.
Ref<Object> ObjectInstantiateAtPose(Ref<Object> source, Vector3 position, Quaternion rotation)
{
    static InternalCall<Object*(Object*, Vector3f*, Quaternionf*)> s_Call(
        "VeltoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(VeltoEngine.Object,VeltoEngine.Vector3&,"
        "VeltoEngine.Quaternion&)");
    // The native call takes both values by address, marked "&" in its signature. The converted
    // copies are locals that live until the call returns, so the native side may use the addresses
    // only during the call.
    Vector3f enginePosition = ToEngineValue(position);
    Quaternionf engineRotation = ToEngineValue(rotation);
    return s_Call(source.Get(), &enginePosition, &engineRotation);
}
} // namespace

Ref<Object> Object::InstantiateAt(Ref<Object> source, Vector3 position, Quaternion rotation)
{
    RequireArgument(source, System::String::New("The Object you want to instantiate is null."));
    // Null has already been refused, so this test sees a real object. The exception is raised
    // before any clone is made, so nothing has to be undone.
    if (Is<ScriptableObject>(source))
    {
        Ref<System::ArgumentException> exception = New<System::ArgumentException>(Ref<System::String>(
            System::String::New("Cannot instantiate a ScriptableObject with a position and rotation")));
        ambrel::Throw(exception.Get());
    }
    return ObjectInstantiateAtPose(source, position, rotation);
}

Ref<Object> Object::InstantiateAtInParent(Ref<Object> source, Vector3 position, Quaternion rotation,
                                          Ref<Transform> parent)
{
    // The same split as in InstantiateInParent: a null or destroyed parent leads to the variant
    // without a parent, and the source check applies only past this point.
    if (CompareObjectRefs(parent, nullptr))
        return ObjectInstantiateAtPose(source, position, rotation);
    RequireArgument(source, System::String::New("The Object you want to instantiate is null."));
    static InternalCall<Object*(Object*, Transform*, Vector3f*, Quaternionf*)> s_Call(
        "VeltoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent(VeltoEngine.Object,"
        "VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Quaternion&)");
    Vector3f enginePosition = ToEngineValue(position);
    Quaternionf engineRotation = ToEngineValue(rotation);
    return s_Call(source.Get(), parent.Get(), &enginePosition, &engineRotation);
}

// The delay is handed to the engine unchanged; DestroyNoDelay passes 0. No null test is made here.
// DestroyObject has the same shape but is bound to a native method of its own, so the two are not
// aliases on this side.
void Object::Destroy(Ref<Object> object, float delay)
{
    static InternalCall<void(Object*, float)> s_Call("VeltoEngine.Object::Destroy(VeltoEngine.Object,System.Single)");
    s_Call(object.Get(), delay);
}

void Object::DestroyObject(Ref<Object> object, float delay)
{
    static InternalCall<void(Object*, float)> s_Call(
        "VeltoEngine.Object::DestroyObject(VeltoEngine.Object,System.Single)");
    s_Call(object.Get(), delay);
}

void Object::DestroyImmediate(Ref<Object> object, bool allowDestroyingAssets)
{
    static InternalCall<void(Object*, int32_t)> s_Call(
        "VeltoEngine.Object::DestroyImmediate(VeltoEngine.Object,System.Boolean)");
    s_Call(object.Get(), allowDestroyingAssets ? 1 : 0);
}

void Object::DontDestroyOnLoad(Ref<Object> object)
{
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Object::DontDestroyOnLoad(VeltoEngine.Object)");
    s_Call(object.Get());
}

Ref<Array<Object>> Object::FindObjectsOfType(Ref<System::Type> type)
{
    static InternalCall<Array<Object>*(System::Type*)> s_Call("VeltoEngine.Object::FindObjectsOfType(System.Type)");
    return s_Call(type.Get());
}

Ref<Array<Object>> Object::FindSceneObjectsOfType(Ref<System::Type> type)
{
    static InternalCall<Array<Object>*(System::Type*)> s_Call(
        "VeltoEngine.Object::FindSceneObjectsOfType(System.Type)");
    return s_Call(type.Get());
}

Ref<Array<Object>> Object::FindObjectsOfTypeIncludingAssets(Ref<System::Type> type)
{
    static InternalCall<Array<Object>*(System::Type*)> s_Call(
        "VeltoEngine.Object::FindObjectsOfTypeIncludingAssets(System.Type)");
    return s_Call(type.Get());
}

// A null array and an empty one both give null. Otherwise the result is element 0 in whatever
// order FindObjectsOfType returned, so callers must not rely on getting a particular object when
// several match.
Ref<Object> Object::FindFirstObjectOfType(Ref<System::Type> type)
{
    // The array is typed by the class asked for: read it through its base.
    Ref<Array<Object>> found = FindObjectsOfType(type);
    auto* objects = static_cast<System::Array*>(static_cast<System::Object*>(found.GetObject()));
    if (objects == nullptr || objects->Length() == 0)
        return nullptr;
    // The elements are object references, so the data is read as an array of System::Object
    // pointers. That holds for an array of any reference class, while Array<Object> would name an
    // element type the array may not have.
    return Ref<Object>::FromObject(reinterpret_cast<System::Object**>(objects->Data())[0]);
}

bool Object::DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    static InternalCall<int32_t(int32_t)> s_Call("VeltoEngine.Object::DoesObjectWithInstanceIDExist(System.Int32)");
    return s_Call(instanceID) != 0;
}

void Object::EnsureRunningOnMainThread()
{
    static InternalCall<void()> s_Call("VeltoEngine.Object::EnsureRunningOnMainThread()");
    s_Call();
}

int32_t Object::GetOffsetOfInstanceIDInCPlusPlusObject()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()");
    return s_Call();
}

// Registers the part of the class that the runtime can look up by name. Methods left out of the
// list, such as DestroyObject and InstantiateInParent, are called from C++ directly. The
// static_casts are needed where a template shares the method's name: without them the address
// would be ambiguous.
void Object::DescribeClass(ambrel::ClassBuilder<Object>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // Laid out in order, so a record field that holds an engine object marshals
    // (as the object's address); its derived classes do not.
    c.Flags(ambrel::kTypeAttrSequentialLayout)
        .Field("m_CachedPtr", &Object::m_CachedPtr, ambrel::kFieldPrivate)
        .StaticField("OffsetOfInstanceIDInCPlusPlusObject", &s_OffsetOfInstanceIDInCPlusPlusObject,
                     ambrel::kFieldPrivate)
        .Constructor<&Object::Ctor>()
        .Method<&Object::ToString>("ToString", kVirtual)
        .Method<&Object::Equals>("Equals", kVirtual)
        .Method<&Object::GetHashCode>("GetHashCode", kVirtual)
        .Method<&Object::get_name>("get_name")
        .Method<&Object::set_name>("set_name")
        .Method<&Object::get_hideFlags>("get_hideFlags")
        .Method<&Object::set_hideFlags>("set_hideFlags")
        .Method<&Object::ReadInstanceId>("ReadInstanceId")
        .Method<&Object::CompareObjectRefs>("CompareObjectRefs", kStatic)
        .Method<&Object::AreEqual>("AreEqual", kStatic)
        .Method<&Object::AreNotEqual>("AreNotEqual", kStatic)
        .Method<&Object::Exists>("Exists", kStatic)
        .Method<&Object::InstantiateCopy>("InstantiateCopy", kStatic)
        .Method<static_cast<Ref<Object> (*)(Ref<Object>, Vector3, Quaternion)>(&Object::InstantiateAt)>("InstantiateAt",
                                                                                                        kStatic)
        .Method<static_cast<Ref<Object> (*)(Ref<Object>, Vector3, Quaternion, Ref<Transform>)>(
            &Object::InstantiateAtInParent)>("InstantiateAtInParent", kStatic)
        .Method<&Object::Destroy>("Destroy", kStatic)
        .Method<&Object::DestroyImmediate>("DestroyImmediate", kStatic)
        .Method<&Object::DontDestroyOnLoad>("DontDestroyOnLoad", kStatic)
        .Method<static_cast<Ref<Array<Object>> (*)(Ref<System::Type>)>(&Object::FindObjectsOfType)>("FindObjectsOfType",
                                                                                                    kStatic)
        .Method<&Object::DoesObjectWithInstanceIDExist>("DoesObjectWithInstanceIDExist", kStatic);
}
} // namespace VeltoEngine
