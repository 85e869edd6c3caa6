// Script logging through Debug to the engine log, the logger's filter and
// switch, the rectangle-transform warning, the exception classes' error code
// and the classes the engine finds by name.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoException.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::Debug;
using VeltoEngine::LogType;
using VeltoEngine::ScriptLogger;

// The mode bit that marks a logged exception. It is tested as a mask, so other bits in the same
// mode do not matter.
constexpr uint32_t kLoggingTestExceptionMode = 0x20000u;

class LoggingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        // The tests and TearDown call through the default logger without checking it, so a missing
        // one has to stop the test here.
        ASSERT_NE(Logger().GetObject(), nullptr);
    }
    void TearDown() override
    {
        // The default logger is shared by the whole program. Switch and filter are put back here
        // and not in the tests, so they are restored even when an assertion ends a test early.
        Logger()->set_enabled(true);
        Logger()->set_typeFilter(LogType::Log);
        for (GameObject* gameObject : m_Objects)
            DestroyScriptTestObject(gameObject);
    }
    // The fixture owns the object and destroys it in TearDown, so the pointer is good for the
    // whole test. A test that destroys its object itself must not create it here, or it would be
    // destroyed twice.
    GameObject* Make(const char* name)
    {
        m_Objects.push_back(NewScriptTestObject(name));
        return m_Objects.back();
    }

    // The default logger (read each time: a fixture is no place the collector scans).
    static Ref<ScriptLogger> Logger() { return Cast<ScriptLogger>(Debug::get_DefaultLogger()); }

    std::vector<GameObject*> m_Objects;
};

Ref<System::Object> LoggingText(const char* text)
{
    return Ref<System::Object>(System::String::New(text));
}

Ref<System::Exception> LoggingException(const char* text)
{
    return New<System::InvalidOperationException>(Ref<System::String>(System::String::New(text)));
}

TEST_F(LoggingTest, FacadeMembersLogTheirModesAtTheBindingsOrigin)
{
    GameObject* context = Make("context");
    Ref<VeltoEngine::Object> wrapper = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(context));
    // Opened after the objects are made, so that the five calls below are all it has to hold.
    ScopedLogCapture log;
    Debug::LogAsError(LoggingText("e"));
    Debug::LogAsWarningWithContext(LoggingText("w"), wrapper);
    Debug::LogAsMessage(LoggingText("m"));
    // A null message is not skipped; it is logged as the text "Null".
    VeltoEngine::MonoBehaviour::PrintMessage(nullptr);
    Ref<Array<System::Object>> args = Array<System::Object>::New(1);
    (*args)[0] = LoggingText("x");
    // The placeholder {0} takes the first array element, so "<{0}>" with "x" becomes "<x>".
    Debug::LogErrorFormatWithContext(wrapper, System::String::New("<{0}>"), args);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // Must stop the test on a wrong count, because the loop below indexes the two five-element
    // arrays by entry.
    ASSERT_EQ(entries.size(), 5u);
    // One mode per call, in call order. The formatted error has the same mode as the plain one,
    // 0x4100, and the printed message the same as LogAsMessage, 0x4400.
    const uint32_t modes[] = {0x4100, 0x4200, 0x4400, 0x4400, 0x4100};
    const char* texts[] = {"e", "w", "m", "Null", "<x>"};
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ(entries[i].mode, modes[i]) << i;
        EXPECT_EQ(entries[i].message, texts[i]) << i;
        // File and line are the same for all five entries: they name the binding that writes the
        // log, not the caller.
        EXPECT_EQ(entries[i].file, "artifacts/generated/common/runtime/DebugBindings.gen");
        EXPECT_EQ(entries[i].line, 51);
    }
    // Only a call given a context carries an instance id; the first entry had none and reports 0.
    EXPECT_EQ(entries[1].instanceID, context->GetInstanceID());
    EXPECT_EQ(entries[0].instanceID, 0);
}

TEST_F(LoggingTest, TheFilterDropsMessagesBeforeTheirTextIsMadeButNeverExceptions)
{
    // The filter in force, the type being logged, and whether the message should come through.
    struct Case
    {
        LogType filter;
        LogType type;
        bool passes;
    };
    // The last two cases use numbers instead of named types. With the filter at Log, 5 is dropped
    // and -1 passes, so a lower number passes and the comparison is signed; as an unsigned number
    // -1 would be very large.
    const Case cases[] = {
        {LogType::Warning, LogType::Log, false},        {LogType::Warning, LogType::Error, true},
        {LogType::Warning, LogType::Assert, true},      {LogType::Warning, LogType::Warning, true},
        {LogType::Warning, LogType::Exception, true},   {LogType::Log, static_cast<LogType>(5), false},
        {LogType::Log, static_cast<LogType>(-1), true},
    };
    for (const Case& c : cases)
    {
        Logger()->set_typeFilter(c.filter);
        // Set back for each case. The counter shows whether the message object was turned into
        // text: for a dropped message it must stay 0, so filtered logging does not pay for the
        // text.
        ApiTestScripts::CountingText::s_TextsMade = 0;
        ScopedLogCapture log;
        Logger()->WriteMessage(c.type, Ref<System::Object>(New<ApiTestScripts::CountingText>()));
        EXPECT_EQ(log.Entries().size(), c.passes ? 1u : 0u) << static_cast<int>(c.type);
        EXPECT_EQ(ApiTestScripts::CountingText::s_TextsMade, c.passes ? 1 : 0) << static_cast<int>(c.type);
    }

    // With the filter at Error an exception still comes through, here by way of Debug and not by a
    // direct call to the logger.
    Logger()->set_typeFilter(LogType::Error);
    ScopedLogCapture log;
    Debug::LogExceptionObject(LoggingException("passes any filter"));
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(LoggingTest, ASwitchedOffLoggerDropsEverythingUntilSwitchedOn)
{
    // Unlike the filter, the switch stops exceptions as well.
    Logger()->set_enabled(false);
    {
        // This capture ends with the block, so the one opened after switching on starts empty and
        // its count of 1 refers to the last exception alone.
        ScopedLogCapture log;
        Debug::LogAsError(LoggingText("dropped"));
        Debug::LogExceptionObject(LoggingException("dropped too"));
        EXPECT_TRUE(log.Entries().empty());
    }
    Logger()->set_enabled(true);
    ScopedLogCapture log;
    Debug::LogExceptionObject(LoggingException("back"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].mode & kLoggingTestExceptionMode, 0u);
}

TEST_F(LoggingTest, ADestroyedContextLogsWithInstanceIdZero)
{
    // Created directly and not through Make, because the test destroys it itself.
    GameObject* context = NewScriptTestObject("gone");
    Ref<VeltoEngine::Object> wrapper = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(context));
    // The script wrapper is still referenced after its engine object is gone. Logging with it must
    // neither fail nor report the old id.
    DestroyScriptTestObject(context);
    ScopedLogCapture log;
    Debug::LogAsWarningWithContext(LoggingText("late"), wrapper);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
}

TEST_F(LoggingTest, SettingTheParentOfARectTransformWarnsOnceWithItAsContextAndSetParentNever)
{
    GameObject* child = Make("panel");
    GameObject* parent = Make("canvas");
    // The panel's transform as script code sees a rectangle transform.
    auto* rect = static_cast<VeltoEngine::Transform*>(
        CreateScriptWrapper(ambrel::ClassOf<VeltoEngine::RectTransform>(), child->GetTransform()));
    // The class was chosen by hand when the wrapper was made, and the warning depends on it, so
    // the test first makes sure the wrapper really has it.
    ASSERT_EQ(rect->GetClass(), ambrel::ClassOf<VeltoEngine::RectTransform>());
    Ref<VeltoEngine::Transform> parentWrapper =
        Ref<VeltoEngine::Transform>::FromObject(ScriptWrapperOf(parent->GetTransform()));
    {
        ScopedLogCapture log;
        rect->set_parent(parentWrapper);
        ASSERT_EQ(log.Warnings().size(), 1u);
        // The context is the transform whose parent is being set, not the new parent.
        EXPECT_EQ(log.Entries()[0].instanceID, child->GetTransform()->GetInstanceID());
        // The warning does not block the assignment: the parent has changed all the same.
        EXPECT_EQ(child->GetTransform()->GetParent(), parent->GetTransform());
    }
    ScopedLogCapture log;
    // Clears the parent through the method instead of the property, on the same rectangle
    // transform, and must log nothing.
    rect->SetParent(nullptr, false);
    parentWrapper->set_parent(nullptr); // a plain transform is never warned about
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(child->GetTransform()->GetParent(), nullptr);
}

TEST_F(LoggingTest, EngineExceptionClassesCarryTheNullPointerErrorCode)
{
    // The constant does not fit a positive int32, so it is written unsigned and cast; the result
    // is the negative number that get_HResult returns.
    constexpr int32_t kNullPointer = static_cast<int32_t>(0x80004003u);
    Ref<System::String> text = System::String::New("missing");
    EXPECT_EQ(New<VeltoEngine::VeltoException>(text)->get_HResult(), kNullPointer);
    EXPECT_EQ(New<VeltoEngine::VeltoException>()->get_HResult(), kNullPointer);
    Ref<VeltoEngine::RequiredComponentException> required = New<VeltoEngine::RequiredComponentException>(text);
    EXPECT_EQ(required->get_HResult(), kNullPointer);
    EXPECT_EQ(required->get_Message()->ToUtf8(), "missing");
    // The counterpart: an exception of the class library given the same text has a different code,
    // so the code above belongs to the engine's classes.
    EXPECT_EQ(New<System::InvalidOperationException>(text)->get_HResult(), static_cast<int32_t>(0x80131500u));
    // Both derive from the class library's exception class itself, so script
    // code catching system exceptions does not catch the engine's.
    EXPECT_EQ(ambrel::ClassOf<VeltoEngine::VeltoException>()->m_Parent, ambrel::ClassOf<System::Exception>());
    EXPECT_EQ(ambrel::ClassOf<VeltoEngine::RequiredComponentException>()->m_Parent,
              ambrel::ClassOf<System::Exception>());
    // Raised by a native through the class's name, it gets the code as well.
    const int32_t raised = []
    {
        try
        {
            RaiseVeltoException("state refused");
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            // The native's exception crosses C++ as a throw object, from which the script
            // exception has to be taken before its code can be read.
            return thrown.As<System::Exception>()->get_HResult();
        }
        // Reached only if nothing was raised; 0 differs from the expected code, so a missing
        // exception fails the check.
        return 0;
    }();
    EXPECT_EQ(raised, kNullPointer);
}

TEST_F(LoggingTest, TheCoreCacheFindsTheEntriesTheEngineCalls)
{
    // Clears the cached classes and methods first, so that filling the cache again happens while
    // the log capture is open and failed lookups are recorded in it.
    RunScriptClassCacheClearers();
    ScopedLogCapture log;
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ASSERT_NE(cache, nullptr);
    for (const ScriptMethodHandle* handle :
         {&cache->applicationCallLogCallback, &cache->applicationCallLowMemory, &cache->displayRecreateDisplayList,
          &cache->displayFireDisplaysUpdated, &cache->stackTraceUtilityExtractStackTrace,
          &cache->stackTraceUtilityPostprocessStacktrace, &cache->stackTraceUtilityExtractStringFromExceptionInternal,
          &cache->stackTraceUtilitySetProjectFolder, &cache->unhandledExceptionHandlerRegisterUECatcher})
        EXPECT_NE(handle->method, nullptr);
    EXPECT_NE(cache->veltoException, nullptr);
    // Other lookup errors are tolerated. An error fails the test only if it contains both "Unable
    // to find" and one of the five class names.
    for (const std::string& error : log.Errors())
        for (const char* name : {"VeltoEngine.Application", "VeltoEngine.Display", "VeltoEngine.StackTraceUtility",
                                 "VeltoEngine.UnhandledExceptionHandler", "VeltoEngine.VeltoException"})
            EXPECT_FALSE(error.find("Unable to find") != std::string::npos && error.find(name) != std::string::npos)
                << error;
}
} // namespace
