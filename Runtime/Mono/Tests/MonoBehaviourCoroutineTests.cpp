/*
 * Runs coroutines of a scripted test component through simulated player-loop frames and checks
 * when they start, resume and stop. The script's methods append lines to a shared log, and the
 * tests compare that log, or count lines in it, after driving frames by hand. The fixture supplies
 * the delayed-call manager that resumes coroutines, and a fresh host object with the script for
 * each test. The last test swaps the plain null yield for a web request whose completion the test
 * controls, and follows the request's reference count through the wait.
 */
#include "Runtime/Mono/MonoBehaviourCoroutines.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/corlib/Coroutine.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/web/WWW.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "Scripts/VeltoEngine/WWW.h"

namespace CoroutineScripts
{
using GameScripts::ScriptLog;
using System::Collections::IEnumerator;

// A coroutine Start, and a coroutine started by name.
class Stepper : public VeltoEngine::MonoBehaviour
{
public:
    // Returning an enumerator makes Start a coroutine: the part before the yield runs in the
    // component's first frame, the rest when it is resumed.
    Ref<IEnumerator> Start()
    {
        ScriptLog().push_back("Start:1");
        co_yield nullptr;
        ScriptLog().push_back("Start:2");
    }
    void Update() { ScriptLog().push_back("Update"); }
    void LateUpdate() { ScriptLog().push_back("LateUpdate"); }
    Ref<IEnumerator> Loop(Ref<System::Object> label)
    {
        // A null label falls back to "loop". Other labels are cast without a check, so callers
        // must pass a System::String.
        const std::string text = label.GetObject() != nullptr
                                     ? static_cast<System::String*>(label.GetObject())->ToUtf8()
                                     : std::string("loop");
        for (int step = 1; step <= 3; ++step)
        {
            ScriptLog().push_back(text + ":" + std::to_string(step));
            co_yield nullptr;
        }
    }
    // Yields the web request it is given.
    Ref<IEnumerator> WaitForRequest(Ref<System::Object> request)
    {
        ScriptLog().push_back("wait:1");
        co_yield request;
        ScriptLog().push_back("wait:2");
    }
};

void DescribeCoroutineScripts(ambrel::ImageBuilder& image)
{
    image.Add<Stepper>("", "CoroutineStepper",
                       [](ambrel::ClassBuilder<Stepper>& c)
                       {
                           c.Parent<VeltoEngine::MonoBehaviour>()
                               .Method<&Stepper::Start>("Start", ambrel::kMethodPrivate)
                               .Method<&Stepper::Update>("Update", ambrel::kMethodPrivate)
                               .Method<&Stepper::LateUpdate>("LateUpdate", ambrel::kMethodPrivate)
                               .Method<&Stepper::Loop>("Loop", ambrel::kMethodPrivate)
                               .Method<&Stepper::WaitForRequest>("WaitForRequest", ambrel::kMethodPrivate);
                       });
}

// Before main, so the interface image carries the class when it is opened.
const bool s_CoroutineScriptsAdded = []
{
    VeltoEngine::SetVeltoEngineImageExtension(&DescribeCoroutineScripts);
    return true;
}();
} // namespace CoroutineScripts

namespace
{
using GameScripts::ScriptLog;
using Log = std::vector<std::string>;

class MonoBehaviourCoroutineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        // Coroutines resume through the delayed-call manager of table slot 8.
        if (DelayedCallManagerInstance() == nullptr)
            SetManagerInTable(kDelayedCallManagerSlot,
                              static_cast<DelayedCallManager*>(Object::Produce(
                                  DelayedCallManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        // Draining leftovers of earlier tests before the new script is added keeps their callbacks
        // out of this test's log and leaves the new script's Start pending.
        RunScriptTestFrame(0);
        m_Host = NewScriptTestObject("host");
        m_Behaviour = AddScript<CoroutineScripts::Stepper>(*m_Host);
        ScriptLog().clear();
    }

    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        RunScriptTestFrame(0);
    }

    // Counts lines equal to the whole text, which lets a test ignore how other callbacks
    // interleave.
    size_t CountOf(const char* line) const { return std::count(ScriptLog().begin(), ScriptLog().end(), line); }

    GameObject* m_Host = nullptr;
    ::MonoBehaviour* m_Behaviour = nullptr;
};
} // namespace

// A coroutine Start yields null and resumes in the next frame's first frame
// pass: after that frame's Update, before its LateUpdate.
TEST_F(MonoBehaviourCoroutineTest, CoroutineStartResumesAfterNextUpdate)
{
    // The first frame logs "Start:1", "Update", "LateUpdate"; the second logs "Update", "Start:2",
    // "LateUpdate".
    RunScriptTestFrame();
    RunScriptTestFrame();
    EXPECT_EQ(ScriptLog(), (Log{"Start:1", "Update", "LateUpdate", "Update", "Start:2", "LateUpdate"}));
}

TEST_F(MonoBehaviourCoroutineTest, StartByNameRunsAndStopByNameEndsIt)
{
    RunScriptTestFrame();
    ScriptLog().clear();
    // Starting runs the body up to its first yield within this call, which is why "a:1" comes
    // before the next frame's "Update".
    ScriptingObjectPtr wrapper = StartCoroutineByName(*m_Behaviour, "Loop", System::String::New("a"));
    EXPECT_NE(wrapper, nullptr);
    RunScriptTestFrame();
    // By now Loop waits after step 2. Stopping it keeps "a:3" out of the second frame, while
    // Update and LateUpdate go on.
    StopCoroutineByName(*m_Behaviour, "Loop");
    RunScriptTestFrame();
    EXPECT_EQ(ScriptLog(), (Log{"a:1", "Update", "Start:2", "a:2", "LateUpdate", "Update", "LateUpdate"}));
}

TEST_F(MonoBehaviourCoroutineTest, StartRefusedOnInactiveObjectOrMissingMethod)
{
    ScopedLogCapture log;
    EXPECT_EQ(StartCoroutineByName(*m_Behaviour, "Nope", nullptr), nullptr);
    // The missing method was tried while the object was active, so its error is about the name;
    // from here on the inactive object is the reason for refusal.
    m_Host->Deactivate(0);
    EXPECT_EQ(StartCoroutineByName(*m_Behaviour, "Loop", nullptr), nullptr);
    // The enumerator is null as well, yet the inactive object is what gets reported, and without a
    // method name, since none was given.
    EXPECT_EQ(StartCoroutineManaged(*m_Behaviour, nullptr), nullptr);
    EXPECT_EQ(log.Errors(), (Log{"Coroutine 'Nope' couldn't be started!",
                                 "Coroutine 'Loop' couldn't be started because the the game object 'host' is inactive!",
                                 "Coroutine couldn't be started because the the game object 'host' is inactive!"}));
    // With a null label the first step would log "loop:1", so a count of zero shows that the body
    // was not entered.
    EXPECT_EQ(CountOf("loop:1"), 0u);
}

// Deactivating the component stops every coroutine it runs.
TEST_F(MonoBehaviourCoroutineTest, DeactivationStopsAllCoroutines)
{
    RunScriptTestFrame();
    StartCoroutineByName(*m_Behaviour, "Loop", System::String::New("b"));
    m_Host->Deactivate(0);
    // Activating again brings back neither coroutine, and Start is not called a second time:
    // "Start:1" stays at one and "Start:2" is not reached.
    m_Host->Activate();
    RunScriptTestFrame();
    RunScriptTestFrame();
    EXPECT_EQ(CountOf("Start:1"), 1u);
    EXPECT_EQ(CountOf("b:1"), 1u);
    EXPECT_EQ(CountOf("b:2"), 0u);
    EXPECT_EQ(CountOf("Start:2"), 0u);
}

namespace
{
// A web request that is done when the test says so.
class CoroutineTestRequest final : public WWW
{
public:
    CoroutineTestRequest()
        : WWW(false, Hash128{}, 0)
    {
    }
    const uint8_t* GetData() override { return nullptr; }
    size_t GetSize() override { return 0; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override { m_Cancelled = true; }
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }
    float GetUploadProgress() override { return 0.0f; }
    core::string GetUrl() override { return core::string("test:request"); }
    bool EnsureDataAvailable() override { return m_Done; }
    void WaitUntilDone() override {}
    int32_t GetKind() override { return kPlatformRequest; }
    bool IsRequestDone() override { return m_Done; }

    // The one switch behind progress, data availability and completion, so these three answers
    // cannot disagree.
    bool m_Done = false;
    bool m_Cancelled = false;
};

// The wrapper's finaliser releases through this native; the request here is
// the test's own.
void CoroutineTestDestroyWWW(VeltoEngine::WWW* self, int32_t)
{
    // Only detaches the wrapper and leaves the reference count alone, because the test releases
    // the request itself.
    if (self != nullptr)
        self->m_Ptr = nullptr;
}
} // namespace

// A yielded web request resumes the coroutine in the first frame after it is
// done; the wait holds its own reference on the request meanwhile.
TEST_F(MonoBehaviourCoroutineTest, AYieldedWebRequestResumesOnceItIsDone)
{
    ambrel::AddInternalCall("VeltoEngine.WWW::DestroyWWW", &CoroutineTestDestroyWWW);
    // Gets the first part of Start over with. Its second part still logs during the frames below,
    // so the checks count single lines and do not compare the whole log.
    RunScriptTestFrame();
    ScriptLog().clear();
    CoroutineTestRequest* request = VELTO_NEW(CoroutineTestRequest, kMemWebRequest);
    Ref<VeltoEngine::WWW> wrapper = New<VeltoEngine::WWW>();
    wrapper->m_Ptr = request;
    StartCoroutineByName(*m_Behaviour, "WaitForRequest", wrapper.Get());
    // One reference belongs to the test and one to the waiting coroutine; the wrapper's raw
    // pointer adds none.
    EXPECT_EQ(request->GetRefCount(), 2);
    RunScriptTestFrame();
    // Two frames pass with the request unfinished, whereas a null yield would have resumed in the
    // first of them.
    RunScriptTestFrame();
    EXPECT_EQ(CountOf("wait:1"), 1u);
    EXPECT_EQ(CountOf("wait:2"), 0u);

    request->m_Done = true;
    RunScriptTestFrame();
    EXPECT_EQ(CountOf("wait:2"), 1u);
    // The finished wait has dropped its reference, leaving the test's own.
    EXPECT_EQ(request->GetRefCount(), 1);
    EXPECT_FALSE(request->m_Cancelled);
    // The wrapper must let go before the last reference is released, or it would keep a pointer to
    // a freed request until its finaliser runs.
    wrapper->m_Ptr = nullptr;
    request->Release();
}
