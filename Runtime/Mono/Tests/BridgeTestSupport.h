#pragma once
// The test world of the script bridge: the object model, the script runtime
// and a small engine assembly "VeltoEngine.dll" written in C++ with the classes
// the bridge looks up, plus a MonoManager in table slot 5 that opened it.
// Brought up once per test process by EnsureBridgeForTests.
#include <atomic>
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Behaviour.h"

// A script value type passed by address.
struct TestEngineVector
{
    float x = 0.0f;
    float y = 0.0f;
};

namespace TestEngine
{
class Object : public ambrel::EngineObjectWrapper
{
};
class Component : public Object
{
};
class Behaviour : public Component
{
};
class MonoBehaviour : public Behaviour
{
};
class ScriptableObject : public Object
{
};
class GameObject : public Object
{
};
class Transform : public Component
{
};
class TestEngineThing : public Object
{
};
class IMarked
{
public:
    static constexpr bool kScriptInterface = true;
    virtual int32_t Mark() = 0;
};

class TestToggleBehaviour : public Behaviour, public IMarked
{
public:
    int32_t Mark() override { return 1; }
};

// An engine script class whose engine class is not registered.
class TestUnregisteredBehaviour : public Behaviour
{
};

// A script class outside VeltoEngine.Object.
class Plain : public System::Object
{
};

class VeltoException : public System::Exception
{
};

class StackTraceUtility : public System::Object
{
public:
    static Ref<System::String> ExtractStackTrace();
    static Ref<System::String> PostprocessStacktrace(Ref<System::String> text, bool strip);
    static void ExtractStringFromExceptionInternal(Ref<System::Object> exception, Ref<System::String>& message,
                                                   Ref<System::String>& stackTrace);
    static void SetProjectFolder(Ref<System::String> folder);

    static inline bool s_ExtractThrows = false;
    static inline bool s_PostprocessThrows = false;
    static inline bool s_ExtractStringThrows = false;
    static inline std::atomic<int32_t> s_SetProjectFolderCalls{0};
    static inline std::string s_ProjectFolder;
};

class UnhandledExceptionHandler : public System::Object
{
public:
    static void RegisterUECatcher() { ++s_Calls; }
    static inline int32_t s_Calls = 0;
};

// Methods the script-call tests run.
class Calls : public System::Object
{
public:
    static bool ReturnTrue() { return true; }
    static bool ReturnFalse() { return false; }
    static bool ThrowBool();
    static void Throw();
    static int32_t OneParameter(int32_t value)
    {
        ++s_Runs;
        return value;
    }
    static int32_t Seven() { return 7; }
    static void Nothing() {}
    static void AllKinds(bool b, int32_t i, float f, Ref<System::String> text, Ref<System::String> given,
                         Ref<System::Object> object, TestEngineVector& vector, Ref<Array<int32_t>> array,
                         int32_t enumValue, int64_t wide, bool& flag, Ref<System::Object>& out);

    static inline int32_t s_Runs = 0;
    static inline std::string s_Seen;
};

class Outer : public System::Object
{
public:
    class Inner : public System::Object
    {
    };
};

// Registers "VeltoEngine.dll" once.
void RegisterTestEngineImage();

// Lets a test file add its own script classes to the test engine image: a
// static instance registers the describing function before main, and the image
// runs it when it is first opened.
struct TestEngineImageExtension
{
    explicit TestEngineImageExtension(void (*describe)(ambrel::ImageBuilder& image));
};
} // namespace TestEngine

// An engine class with its own script class, one without (its base's is used)
// and a behaviour whose enabled state the destruction tests read.
class TestEngineThing : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(TestEngineThing, EditorExtension)
    TestEngineThing(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};

class TestEngineSubThing : public TestEngineThing
{
    VELTO_DECLARE_OBJECT_CLASS(TestEngineSubThing, TestEngineThing)
    TestEngineSubThing(MemoryLabel label, ObjectCreationMode mode)
        : TestEngineThing(label, mode)
    {
    }
};

class TestToggleBehaviour : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(TestToggleBehaviour, Behaviour)
    TestToggleBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode)
    {
    }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Brings everything up once; answers the manager.
MonoManager& EnsureBridgeForTests();
// A new registered engine object of the class.
template <typename T>
T* NewBridgeTestObject()
{
    EnsureBridgeForTests();
    return static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}
// The reflection type object of a script class.
ScriptingObjectPtr TypeObjectOf(ScriptingClassPtr klass);
ScriptingClassPtr EngineTestClass(const char* name);
std::string Utf8Of(ScriptingObjectPtr string);
