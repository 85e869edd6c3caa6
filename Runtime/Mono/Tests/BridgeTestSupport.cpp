/*
 * Builds the script side that the bridge tests run against: it describes an assembly
 * "VeltoEngine.dll" out of C++ classes and brings up the object model, the script runtime and a
 * MonoManager that loads it. Control starts in EnsureBridgeForTests, which registers the image
 * before the runtime starts and gives the manager its assembly names before it initialises.
 * Opening the image runs DescribeWholeImage, which adds the classes written here and then those
 * that other test files filed during static initialisation. The script methods report through
 * static fields of their classes, so switches and counters set by one test are still there in the
 * next.
 */
#include "Runtime/Mono/Tests/BridgeTestSupport.h"

#include <cstring>
#include <vector>

#include "Platform/corlib/Exceptions.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/SetupCoroutine.h"

// The names matter, because script classes are found by engine class name. The image below has a
// "TestEngineThing" and a "TestToggleBehaviour" but no "TestEngineSubThing", so that class ends up
// with the script class of its base, TestEngineThing.
VELTO_IMPLEMENT_OBJECT_CLASS(TestEngineThing, "TestEngineThing", "", 9501, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestEngineSubThing, "TestEngineSubThing", "", 9502, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestToggleBehaviour, "TestToggleBehaviour", "", 9503, kClassFlagsNone)

namespace
{
// These run during static initialisation, so the classes are handed over before a test asks for
// the object model. MonoManager is among them because EnsureBridgeForTests produces it through its
// class info like an ordinary object.
const TestClassRegistration s_RegisterMonoManager(&MonoManager::RegisterClass);
const TestClassRegistration s_RegisterThing(&TestEngineThing::RegisterClass);
const TestClassRegistration s_RegisterSubThing(&TestEngineSubThing::RegisterClass);
const TestClassRegistration s_RegisterToggle(&TestToggleBehaviour::RegisterClass);

// The flags of each method described in this file; all of them are static C++ functions, called
// without a target object.
constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;

// Passes a bare C string, so the text ends at its first zero character.
Ref<System::String> Text(const std::string& text)
{
    return Ref<System::String>(System::String::New(text.c_str()));
}

// Bases are added ahead of the classes that name them as parent, and IMarked ahead of the class
// that implements it. Parent and Implements repeat the C++ inheritance from the header, so a
// change there has to be made here too.
void DescribeEngineImage(ambrel::ImageBuilder& image)
{
    using namespace TestEngine;
    image.Add<TestEngine::Object>("VeltoEngine", "Object",
                                  [](ambrel::ClassBuilder<TestEngine::Object>& c)
                                  { c.Field("m_CachedPtr", &TestEngine::Object::m_CachedPtr); });
    image.Add<Component>("VeltoEngine", "Component",
                         [](ambrel::ClassBuilder<Component>& c) { c.Parent<TestEngine::Object>(); });
    image.Add<TestEngine::Behaviour>("VeltoEngine", "Behaviour",
                                     [](ambrel::ClassBuilder<TestEngine::Behaviour>& c) { c.Parent<Component>(); });
    image.Add<MonoBehaviour>("VeltoEngine", "MonoBehaviour",
                             [](ambrel::ClassBuilder<MonoBehaviour>& c) { c.Parent<TestEngine::Behaviour>(); });
    image.Add<ScriptableObject>("VeltoEngine", "ScriptableObject",
                                [](ambrel::ClassBuilder<ScriptableObject>& c) { c.Parent<TestEngine::Object>(); });
    image.Add<TestEngine::GameObject>("VeltoEngine", "GameObject",
                                      [](ambrel::ClassBuilder<TestEngine::GameObject>& c)
                                      { c.Parent<TestEngine::Object>(); });
    image.Add<TestEngine::Transform>("VeltoEngine", "Transform",
                                     [](ambrel::ClassBuilder<TestEngine::Transform>& c) { c.Parent<Component>(); });
    image.Add<TestEngine::TestEngineThing>("VeltoEngine", "TestEngineThing",
                                           [](ambrel::ClassBuilder<TestEngine::TestEngineThing>& c)
                                           { c.Parent<TestEngine::Object>(); });
    image.Add<IMarked>("VeltoEngine", "IMarked");
    image.Add<TestEngine::TestToggleBehaviour>("VeltoEngine", "TestToggleBehaviour",
                                               [](ambrel::ClassBuilder<TestEngine::TestToggleBehaviour>& c)
                                               { c.Parent<TestEngine::Behaviour>().Implements<IMarked>(); });
    // Has no engine class under the same name at the top of this file, which makes it the case of
    // a script class without an engine class of its own.
    image.Add<TestEngine::TestUnregisteredBehaviour>("VeltoEngine", "TestUnregisteredBehaviour",
                                                     [](ambrel::ClassBuilder<TestEngine::TestUnregisteredBehaviour>& c)
                                                     { c.Parent<TestEngine::Behaviour>(); });
    // The script name differs from the C++ name: a lookup has to ask for "TestVector", not
    // "TestEngineVector".
    image.Add<TestEngineVector>("VeltoEngine", "TestVector",
                                [](ambrel::ClassBuilder<TestEngineVector>& c)
                                { c.Field("x", &TestEngineVector::x).Field("y", &TestEngineVector::y); });
    // Sits in another namespace, so EngineTestClass, which searches "VeltoEngine" alone, does not
    // find it.
    image.Add<Plain>("VeltoEngine.Audio", "Plain");
    image.Add<VeltoException>(
        "VeltoEngine", "VeltoException",
        [](ambrel::ClassBuilder<VeltoException>& c)
        {
            // VeltoException declares no constructor, so the one of System::Exception that takes a
            // message is described for it. The cast names the exact signature and so picks that
            // overload of Ctor.
            c.Parent<System::Exception>()
                .Constructor<static_cast<void (System::Exception::*)(Ref<System::String>)>(&System::Exception::Ctor)>();
        });
    image.Add<Calls>("VeltoEngine", "Calls",
                     [](ambrel::ClassBuilder<Calls>& c)
                     {
                         c.Method<&Calls::ReturnTrue>("ReturnTrue", kStatic)
                             .Method<&Calls::ReturnFalse>("ReturnFalse", kStatic)
                             .Method<&Calls::ThrowBool>("ThrowBool", kStatic)
                             .Method<&Calls::Throw>("Throw", kStatic)
                             .Method<&Calls::OneParameter>("OneParameter", kStatic)
                             .Method<&Calls::Seven>("Seven", kStatic)
                             .Method<&Calls::Nothing>("Nothing", kStatic)
                             .Method<&Calls::AllKinds>("AllKinds", kStatic);
                     });
    image.Add<StackTraceUtility>("VeltoEngine", "StackTraceUtility",
                                 [](ambrel::ClassBuilder<StackTraceUtility>& c)
                                 {
                                     c.Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace", kStatic)
                                         .Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace",
                                                                                            kStatic)
                                         .Method<&StackTraceUtility::ExtractStringFromExceptionInternal>(
                                             "ExtractStringFromExceptionInternal", kStatic)
                                         .Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder", kStatic);
                                 });
    using Catcher = TestEngine::UnhandledExceptionHandler;
    image.Add<Catcher>("VeltoEngine", "UnhandledExceptionHandler",
                       [](ambrel::ClassBuilder<Catcher>& c)
                       { c.Method<&Catcher::RegisterUECatcher>("RegisterUECatcher", kStatic); });
    image.Add<Outer>("VeltoEngine", "Outer");
    // A nested class is tied to its outer class and is given no namespace of its own.
    image.AddNested<Outer::Inner, Outer>("Inner");
}
} // namespace

// The classes the cache needs but the tests never touch, one C++ type each.
namespace TestEngine
{
class Collision : public System::Object
{
};
// The answers describe a script class without special attributes: not an editor script, execution
// order 0, and null where a type or a list of components is asked for.
class AttributeHelperEngine : public System::Object
{
public:
    static bool CheckIsEditorScript(Ref<System::Type>) { return false; }
    static int32_t GetDefaultExecutionOrderFor(Ref<System::Type>) { return 0; }
    static Ref<System::Type> GetParentTypeDisallowingMultipleInclusion(Ref<System::Type>) { return nullptr; }
    static Ref<System::Object> GetRequiredComponents(Ref<System::Type>) { return nullptr; }
};

namespace
{
void DescribeCacheClasses(ambrel::ImageBuilder& image)
{
    // The coroutine classes are the scripting interface's own.
    image.Add<VeltoEngine::AsyncOperation>("VeltoEngine", "AsyncOperation");
    image.Add<VeltoEngine::YieldInstruction>("VeltoEngine", "YieldInstruction");
    image.Add<VeltoEngine::Coroutine>("VeltoEngine", "Coroutine");
    image.Add<VeltoEngine::WaitForEndOfFrame>("VeltoEngine", "WaitForEndOfFrame");
    image.Add<VeltoEngine::WaitForFixedUpdate>("VeltoEngine", "WaitForFixedUpdate");
    image.Add<VeltoEngine::WaitForSeconds>("VeltoEngine", "WaitForSeconds");
    image.Add<VeltoEngine::SetupCoroutine>("VeltoEngine", "SetupCoroutine");
    image.Add<Collision>("VeltoEngine", "Collision");
    image.Add<AttributeHelperEngine>(
        "VeltoEngine", "AttributeHelperEngine",
        [](ambrel::ClassBuilder<AttributeHelperEngine>& c)
        {
            c.Method<&AttributeHelperEngine::CheckIsEditorScript>("CheckIsEditorScript", kStatic)
                .Method<&AttributeHelperEngine::GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor", kStatic)
                .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>(
                    "GetParentTypeDisallowingMultipleInclusion", kStatic)
                .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents", kStatic);
        });
}

// The vector is created on first use. Extensions in other test files push into it from their own
// static constructors, whose order across files is not fixed, so a plain global might not be
// constructed yet.
std::vector<void (*)(ambrel::ImageBuilder&)>& TestEngineImageExtensions()
{
    static std::vector<void (*)(ambrel::ImageBuilder&)> s_Extensions;
    return s_Extensions;
}

// Extensions run last, when the classes they may name as parents have been added. The list is read
// only here, so an extension filed after this has run is missing from that image.
void DescribeWholeImage(ambrel::ImageBuilder& image)
{
    DescribeEngineImage(image);
    DescribeCacheClasses(image);
    for (auto describe : TestEngineImageExtensions())
        describe(image);
}
} // namespace

bool Calls::ThrowBool()
{
    Raise<System::InvalidOperationException>("bool failed");
    // Only satisfies the bool signature; Raise leaves the method by an exception.
    return true;
}

void Calls::Throw()
{
    Raise<System::InvalidOperationException>("script failure");
}

void Calls::AllKinds(bool b, int32_t i, float f, Ref<System::String> text, Ref<System::String> given,
                     Ref<System::Object> object, TestEngineVector& vector, Ref<Array<int32_t>> array, int32_t enumValue,
                     int64_t wide, bool& flag, Ref<System::Object>& out)
{
    // Writes the arguments into one line in parameter order, with f as tenths and the vector as
    // the sum of its parts. For true, 3, 2.5, "a", "b", null, {1, 2}, an array of four, 2 and 9
    // the line is "true 3 25 a b null 3 4 2 9". The object may be null; text, given and array are
    // read without a check and must not be.
    s_Seen = std::string(b ? "true" : "false") + " " + std::to_string(i) + " " +
             std::to_string(static_cast<int>(f * 10)) + " " + text->ToUtf8() + " " + given->ToUtf8() + " " +
             (object.GetObject() != nullptr ? "object" : "null") + " " +
             std::to_string(static_cast<int>(vector.x + vector.y)) + " " + std::to_string(array->Count()) + " " +
             std::to_string(enumValue) + " " + std::to_string(wide);
    // The by-reference arguments change after the line is built, so s_Seen keeps the incoming
    // values while the caller can check that x, flag and out travel back. The object handed out is
    // the one received as given.
    vector.x = 100.0f;
    flag = true;
    out = given;
}

Ref<System::String> StackTraceUtility::ExtractStackTrace()
{
    // The switch is not cleared here; a test that sets it has to reset it for those that follow.
    if (s_ExtractThrows)
        Raise<System::InvalidOperationException>("no stack");
    return Text("Tower.Update ()");
}

Ref<System::String> StackTraceUtility::PostprocessStacktrace(Ref<System::String> text, bool strip)
{
    if (s_PostprocessThrows)
        Raise<System::InvalidOperationException>("no postprocess");
    // The prefix tells the test which strip value arrived: "abc" becomes "stripped:abc" for true
    // and "kept:abc" for false.
    return Text(std::string(strip ? "stripped:" : "kept:") + text->ToUtf8());
}

void StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object> exception, Ref<System::String>& message,
                                                           Ref<System::String>& stackTrace)
{
    // Raises before either output is written, so the caller's two strings stay as they were.
    if (s_ExtractStringThrows)
        Raise<System::ArgumentException>("cannot read");
    Ref<System::Exception> thrown = Cast<System::Exception>(exception);
    // The message is the class name, a colon and the exception's own message; the stack text below
    // is fixed, whatever was thrown.
    message = Text(std::string(RuntimeApiClassGetName(thrown->GetClass())) + ": " + thrown->get_Message()->ToUtf8());
    stackTrace = Text("at Calls.Throw ()");
}

void StackTraceUtility::SetProjectFolder(Ref<System::String> folder)
{
    // The count grows with each call, while the string holds only the latest folder.
    ++s_SetProjectFolderCalls;
    s_ProjectFolder = folder->ToUtf8();
}

TestEngineImageExtension::TestEngineImageExtension(void (*describe)(ambrel::ImageBuilder& image))
{
    TestEngineImageExtensions().push_back(describe);
}

void RegisterTestEngineImage()
{
    // The registration is the initialiser of a local static, so later calls do not register the
    // image again.
    static bool s_Registered = RuntimeRegisterImage("VeltoEngine.dll", &DescribeWholeImage);
    (void)s_Registered;
}
} // namespace TestEngine

MonoManager& EnsureBridgeForTests()
{
    static MonoManager* s_Manager = nullptr;
    if (s_Manager != nullptr)
        return *s_Manager;
    EnsureObjectModelForTests();
    // Tests raise script exceptions on purpose, as Calls::Throw does, and have to carry on
    // afterwards.
    SetScriptExceptionsAreFatalForTests(false);
    TestEngine::RegisterTestEngineImage();
    // Shutdown is arranged only if this call answers true, and is put off to the end of the
    // program because the tests share one manager and its class pointers.
    if (InitializeScriptRuntime(0, nullptr, "Data"))
        RunAfterTheLastTestOfAProgram(&ShutdownScriptRuntime);
    s_Manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    // This file registers nothing under "Missing.dll", so loading is also run with a name that has
    // no image behind it here.
    for (const char* name : {"VeltoEngine.dll", "", "Missing.dll"})
    {
        core::string text(kMemString);
        text.Assign(name, std::strlen(name));
        names.PushBack(text);
    }
    // The names have to be in place before InitializeAfterLoad, which is given no other list of
    // assemblies here.
    s_Manager->SetAssemblyNames(names);
    s_Manager->InitializeAfterLoad();
    return *s_Manager;
}

ScriptingObjectPtr TypeObjectOf(ScriptingClassPtr klass)
{
    return SystemTypeOfClass(klass);
}

ScriptingClassPtr EngineTestClass(const char* name)
{
    // Classes added by an extension are found here too, provided they were described in the
    // "VeltoEngine" namespace.
    return FindScriptClassSilent("VeltoEngine.dll", "VeltoEngine", name);
}

std::string Utf8Of(ScriptingObjectPtr string)
{
    // Null reads as an empty string, so a test that must tell the two apart has to check the
    // pointer. The cast is unchecked: the object must be a script string.
    return string != nullptr ? static_cast<System::String*>(string)->ToUtf8() : std::string();
}
