#pragma once
// The small components that start the application and keep objects across
// scene loads:
// - SceneBootstrap (first scene): stores the scene the loader is to open as
//   the pending scene and loads the loader scene. Its coroutine can first
//   fetch content through the download cache; the start-up path skips that.
// - PersistentObject: the first instance to wake survives every scene load;
//   later ones stay ordinary scene objects.
// - DesktopWindowHelper: kept only in the desktop player; elsewhere its object
//   is destroyed at the end of the first frame.
// - ArrayTools: array helpers returning new arrays, and two inspector
//   attributes; nothing in the game uses them at run time.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Coroutine.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace tovanix
{
class SceneBootstrap : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr float kWaitSeconds = 0.5f;
    static constexpr const char* kAddressPrefix = "https://content.tovanix.invalid/start/";
    static constexpr const char* kWaitingLog = "SceneBootstrap: waiting for the content address";
    static constexpr const char* kSuffixLog = "SceneBootstrap: content address suffix ";
    static constexpr const char* kAddressLog = "SceneBootstrap: fetching ";
    static constexpr const char* kFetchErrorLog = "SceneBootstrap: content fetch failed: ";

    // Guards against a second fetch.
    bool downloadStarted = false;

    void Start();
    // The start-up path (skip set) stores the pending scene and loads the
    // loader scene in its first step. Otherwise it waits for the address
    // suffix, fetches through the download cache (version 0) once per owner,
    // and loads nothing when the fetch fails.
    static Ref<System::Collections::IEnumerator> LoadStartScene(bool skipDownload, Ref<SceneBootstrap> owner);

    static void DescribeClass(ambrel::ClassBuilder<SceneBootstrap>& c);
};

class PersistentObject : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kObjectName = "PersistentObject";

    struct StaticFields
    {
        Ref<PersistentObject> Instance;
        bool created;
    };
    static inline StaticFields s_Statics;

    Ref<System::Object> value;

    void Awake();
    // Creates the persistent object once per run; a destroyed one is not
    // made again.
    static void EnsureCreated();
    static Ref<PersistentObject> get_Instance() { return Statics<PersistentObject>().Instance; }
    Ref<System::Object> get_Value() { return value; }
    void set_Value(Ref<System::Object> newValue) { value = newValue; }

    static void DescribeClass(ambrel::ClassBuilder<PersistentObject>& c);
};

class DesktopWindowHelper : public VeltoEngine::MonoBehaviour
{
public:
    // The run-time platform code of the desktop player.
    static constexpr int32_t kDesktopPlatform = 1;

    void Awake();
    static void LeaveFullScreen();

    static void DescribeClass(ambrel::ClassBuilder<DesktopWindowHelper>& c);
};

class ArrayTools : public VeltoEngine::MonoBehaviour
{
public:
    // Inspector attributes: an integer and a text; the second also a flag.
    class LabelAttribute : public System::Attribute
    {
    public:
        static constexpr const char* kDefaultText = "Item";
        int32_t number = 0;
        Ref<System::String> text;
        void Ctor(int32_t n);
        static void DescribeClass(ambrel::ClassBuilder<LabelAttribute>& c);
    };
    class ToggleLabelAttribute : public System::Attribute
    {
    public:
        int32_t number = 0;
        Ref<System::String> text;
        bool flag = false;
        void Ctor(int32_t n, bool f);
        static void DescribeClass(ambrel::ClassBuilder<ToggleLabelAttribute>& c);
    };

    using Index = int32_t;

    // A new array with item at index; the items from index on move up by one.
    // An index outside 0 .. length raises IndexOutOfRangeException.
    template <typename T>
    static Ref<Array<T>> InsertAt(Ref<Array<T>> array, Index index, const ambrel::ScriptValue<T>& item)
    {
        const int32_t length = array->Count();
        if (index < 0 || index > length)
            ambrel::RaiseIndexOutOfRange();
        Ref<Array<T>> result = Array<T>::New(length + 1);
        for (int32_t i = 0, j = 0; i <= length; ++i)
            (*result)[i] = i == index ? item : (*array)[j++];
        return result;
    }
    template <typename T>
    static Ref<Array<T>> Append(Ref<Array<T>> array, const ambrel::ScriptValue<T>& item)
    {
        return InsertAt<T>(array, array->Count(), item);
    }
    // The same array when no item equals the given one.
    template <typename T>
    static Ref<Array<T>> Remove(Ref<Array<T>> array, const ambrel::ScriptValue<T>& item)
    {
        for (int32_t i = 0; i < array->Count(); ++i)
        {
            if (ItemsEqual((*array)[i], item))
                return RemoveAt<T>(array, i);
        }
        return array;
    }
    template <typename T>
    static Ref<Array<T>> RemoveAt(Ref<Array<T>> array, Index index)
    {
        const int32_t length = array->Count();
        if (index < 0 || index >= length)
            ambrel::RaiseIndexOutOfRange();
        Ref<Array<T>> result = Array<T>::New(length - 1);
        for (int32_t i = 0, j = 0; i < length; ++i)
        {
            if (i != index)
                (*result)[j++] = (*array)[i];
        }
        return result;
    }

    static void DescribeClass(ambrel::ClassBuilder<ArrayTools>& c);

private:
    template <typename E>
    static bool ItemsEqual(const E& a, const E& b)
    {
        if constexpr (ambrel::IsRef<E>::value)
        {
            if (a.GetObject() == nullptr || b.GetObject() == nullptr)
                return a.GetObject() == b.GetObject();
            return a->Equals(Ref<System::Object>(b.GetObject()));
        }
        else
            return a == b;
    }
};
} // namespace tovanix
