#pragma once
// VeltoEngine.Object: the script side of every engine object. Its one field is
// the native object pointer (zero while unbound or after the engine destroyed
// the object). Equality follows the engine's null rule: a reference equals
// null when it is null or when its wrapper has no live native object, while
// two distinct wrappers are never equal, even when both are dead.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class Transform;

class Object : public ambrel::EngineObjectWrapper
{
public:
    void Ctor() {}

    // "null" for a dead or unbound wrapper, else "name (class)" (native).
    Ref<System::String> ToString() override;
    bool Equals(Ref<System::Object> other) override;
    // The runtime's identity hash: a dead wrapper keeps it.
    int32_t GetHashCode() override;

    Ref<System::String> get_name();
    void set_name(Ref<System::String> name);
    int32_t get_hideFlags();
    void set_hideFlags(int32_t flags);

    // 0 without a native object; otherwise the ID read from the native record.
    int32_t ReadInstanceId();
    // Native pointer not zero (calling through a null reference raises).
    bool HasLiveNativeObject() const { return m_CachedPtr != nullptr; }
    void* NativePointer() const { return m_CachedPtr; }

    static bool CompareObjectRefs(Ref<Object> x, Ref<Object> y);
    static bool AreEqual(Ref<Object> x, Ref<Object> y) { return CompareObjectRefs(x, y); }
    static bool AreNotEqual(Ref<Object> x, Ref<Object> y) { return !CompareObjectRefs(x, y); }
    // The truth test of an object reference.
    static bool Exists(Ref<Object> x) { return !CompareObjectRefs(x, nullptr); }
    // A plain reference test (not the engine rule): null raises
    // ArgumentException with the message.
    static void RequireArgument(Ref<System::Object> object, Ref<System::String> message);

    static Ref<Object> InstantiateCopy(Ref<Object> source);
    template <typename T>
    static Ref<T> Instantiate(Ref<T> source)
    {
        return Cast<T>(InstantiateCopy(source));
    }
    static Ref<Object> InstantiateInParent(Ref<Object> source, Ref<Transform> parent, bool keepWorldPosition);
    static Ref<Object> InstantiateInParent(Ref<Object> source, Ref<Transform> parent)
    {
        return InstantiateInParent(source, parent, false);
    }
    template <typename T>
    static Ref<T> InstantiateInParent(Ref<T> source, Ref<Transform> parent, bool keepWorldPosition = false)
    {
        return Cast<T>(InstantiateInParent(Ref<Object>(source), parent, keepWorldPosition));
    }

    // A clone placed at the pose. A scriptable object has no pose and is
    // refused (ArgumentException).
    static Ref<Object> InstantiateAt(Ref<Object> source, Vector3 position, Quaternion rotation);
    template <typename T>
    static Ref<T> InstantiateAt(Ref<T> source, Vector3 position, Quaternion rotation)
    {
        return Cast<T>(InstantiateAt(Ref<Object>(source), position, rotation));
    }
    // With a parent that is null by the engine rule, the clone is made
    // without one and without checking the source (the engine refuses a null
    // source).
    static Ref<Object> InstantiateAtInParent(Ref<Object> source, Vector3 position, Quaternion rotation,
                                             Ref<Transform> parent);
    template <typename T>
    static Ref<T> InstantiateAtInParent(Ref<T> source, Vector3 position, Quaternion rotation, Ref<Transform> parent)
    {
        return Cast<T>(InstantiateAtInParent(Ref<Object>(source), position, rotation, parent));
    }

    static void Destroy(Ref<Object> object, float delay);
    static void DestroyNoDelay(Ref<Object> object) { Destroy(object, 0.0f); }
    static void DestroyObject(Ref<Object> object, float delay);
    static void DestroyObjectNoDelay(Ref<Object> object) { DestroyObject(object, 0.0f); }
    static void DestroyImmediate(Ref<Object> object, bool allowDestroyingAssets);
    static void DestroyImmediateKeepAssets(Ref<Object> object) { DestroyImmediate(object, false); }
    static void DontDestroyOnLoad(Ref<Object> object);

    static Ref<Array<Object>> FindObjectsOfType(Ref<System::Type> type);
    static Ref<Array<Object>> FindSceneObjectsOfType(Ref<System::Type> type);
    static Ref<Array<Object>> FindObjectsOfTypeIncludingAssets(Ref<System::Type> type);
    // The first of FindObjectsOfType, null for an empty array.
    static Ref<Object> FindFirstObjectOfType(Ref<System::Type> type);
    template <typename T>
    static Ref<T> FindFirstObjectOfType()
    {
        return Cast<T>(FindFirstObjectOfType(TypeOf<T>()));
    }
    // FindObjectsOfType of T, as a T array (Resources::ConvertObjects).
    template <typename T>
    static Ref<Array<T>> FindObjectsOfType()
    {
        return ConvertObjectArray<T>(FindObjectsOfType(TypeOf<T>()));
    }
    // Null gives null; otherwise a new T array of the same length with each
    // element cast to T (InvalidCastException for one of another type).
    template <typename T>
    static Ref<Array<T>> ConvertObjectArray(Ref<Array<Object>> objects)
    {
        if (objects == nullptr)
            return nullptr;
        Ref<Array<T>> converted(Array<T>::New(objects->Count()));
        for (int32_t index = 0; index < objects->Count(); ++index)
            (*converted)[index] = Cast<T>((*objects)[index]);
        return converted;
    }
    static bool DoesObjectWithInstanceIDExist(int32_t instanceID);
    static void EnsureRunningOnMainThread();
    static int32_t GetOffsetOfInstanceIDInCPlusPlusObject();

    // Position of the instance ID inside the engine's object record; -1 until
    // first read.
    static inline int32_t s_OffsetOfInstanceIDInCPlusPlusObject = -1;

    static void DescribeClass(ambrel::ClassBuilder<Object>& c);
};
} // namespace VeltoEngine
