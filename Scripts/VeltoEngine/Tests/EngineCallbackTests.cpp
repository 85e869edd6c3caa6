// The script entry points the engine calls by name (render callbacks of
// cameras, the driven-property event, culling-group events and finalisers,
// the render pipeline hook) and the classes the engine's core class cache
// requires of the engine image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/lighting/CullingGroup.h"
#include "Runtime/memory/MemoryManager.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/CullingGroup.h"
#include "Scripts/VeltoEngine/Gradient.h"
#include "Scripts/VeltoEngine/RenderPipelineManager.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
using VeltoEngine::Camera;
using VeltoEngine::Canvas;
using VeltoEngine::CullingGroup;
using VeltoEngine::CullingGroupEvent;
using VeltoEngine::RectTransform;
using VeltoEngine::Experimental::Rendering::IPipeline;
using VeltoEngine::Experimental::Rendering::IPipelineAsset;
using VeltoEngine::Experimental::Rendering::RenderPipelineManager;
using VeltoEngine::Experimental::Rendering::ScriptableRenderContext;

// One log shared by the pipeline, the asset and the handlers of each test. SetUp empties it, so a
// test can compare the whole list and so check order, count and the absence of extra calls at
// once. The function-local static is built on first use, whatever the order of static
// initialisation.
std::vector<std::string>& CallbackCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// A pipeline that answers its recreation query from a flag and records what
// it renders.
class RecordingPipeline : public System::Object, public IPipeline
{
public:
    bool NeedsRecreation() override { return m_Stale; }
    void RenderFrame(ScriptableRenderContext context, Ref<System::Object> argument) override
    {
        // The loop pointer is printed as a decimal number and never followed, so a test may pass
        // any made-up address: 0x40 reads "loop 64" and null reads "loop 0". The suffix appears
        // only for a non-null argument.
        CallbackCalls().push_back("render " + std::to_string(m_Serial) + " loop " +
                                  std::to_string(reinterpret_cast<uintptr_t>(context.m_Ptr)) +
                                  (argument.GetObject() != nullptr ? " with argument" : ""));
        // The raise comes after the record, so a failing frame still leaves its "render" line in
        // the log.
        if (m_Throws)
            ambrel::RaiseInvalidOperation("the pipeline failed");
    }

    bool m_Stale = false;
    bool m_Throws = false;
    // Set by RecordingAsset::NewPipeline. A pipeline that a test makes directly keeps 0, which
    // tells it apart from those an asset made.
    int32_t m_Serial = 0;

    static void DescribeClass(ambrel::ClassBuilder<RecordingPipeline>& c)
    {
        c.Implements<IPipeline>()
            .Method<&RecordingPipeline::NeedsRecreation>("NeedsRecreation")
            .Method<&RecordingPipeline::RenderFrame>("RenderFrame");
    }
};

// Labels its log lines so that a test can tell which asset was asked: the second pipeline of the
// asset labelled 1 is logged as "create 1.2", and its release as "release 1".
class RecordingAsset : public System::Object, public IPipelineAsset
{
public:
    void ReleasePipelines() override { CallbackCalls().push_back("release " + std::to_string(m_Label)); }
    Ref<IPipeline> NewPipeline() override
    {
        Ref<RecordingPipeline> pipeline = New<RecordingPipeline>();
        // The counter is raised before it is copied, so the first pipeline of an asset has serial
        // 1.
        pipeline->m_Serial = ++m_Made;
        // Kept so that a test can reach the pipeline the manager is using and mark it stale; a
        // newer pipeline replaces the reference.
        m_Last = pipeline;
        CallbackCalls().push_back("create " + std::to_string(m_Label) + "." + std::to_string(m_Made));
        return pipeline;
    }

    int32_t m_Label = 0;
    int32_t m_Made = 0;
    Ref<RecordingPipeline> m_Last;

    static void DescribeClass(ambrel::ClassBuilder<RecordingAsset>& c)
    {
        c.Implements<IPipelineAsset>()
            .Method<&RecordingAsset::ReleasePipelines>("ReleasePipelines")
            .Method<&RecordingAsset::NewPipeline>("NewPipeline");
    }
};

void DescribeCallbackTestScripts(ambrel::ImageBuilder& image)
{
    image.Add<RecordingPipeline>("CallbackTests", "RecordingPipeline");
    image.Add<RecordingAsset>("CallbackTests", "RecordingAsset");
}

// Runs during static initialisation, so the two classes are handed over before any test starts.
// SetUp asserts the result, since New of either class depends on it.
const bool s_CallbackTestScriptsAdded = VeltoEngine::AddVeltoEngineImageExtension(&DescribeCallbackTestScripts);

class EngineCallbackTest : public testing::Test
{
protected:
    // The static fields hold delegates and the active pipeline for the whole process, so they are
    // set back to their defaults both before and after each test. A handler left behind would
    // otherwise add lines to a later test's log.
    void SetUp() override
    {
        ASSERT_TRUE(s_CallbackTestScriptsAdded);
        ApiTestScripts::EnsureApiTestWorld();
        CallbackCalls().clear();
        Statics<Camera>() = Camera::StaticFields{};
        Statics<Canvas>() = Canvas::StaticFields{};
        Statics<RectTransform>() = RectTransform::StaticFields{};
        Statics<RenderPipelineManager>() = RenderPipelineManager::StaticFields{};
    }
    void TearDown() override
    {
        Statics<Camera>() = Camera::StaticFields{};
        Statics<Canvas>() = Canvas::StaticFields{};
        Statics<RectTransform>() = RectTransform::StaticFields{};
        Statics<RenderPipelineManager>() = RenderPipelineManager::StaticFields{};
    }
};

// Every required entry of the core cache is in the engine image; a class or
// method the engine requires and the image lacks shows up here by name.
TEST_F(EngineCallbackTest, TheCoreCacheFindsEveryRequiredEntry)
{
    // The caches are cleared before the capture starts, so that the lookup below runs anew and its
    // complaints land in this log. A cache filled by an earlier test would have nothing to report.
    RunScriptClassCacheClearers();
    ScopedLogCapture log;
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ASSERT_NE(cache, nullptr);
    std::vector<std::string> missing;
    // Errors of another kind are passed over here; this test is about failed lookups only.
    for (const std::string& error : log.Errors())
        if (error.find("Unable to find") != std::string::npos)
            missing.push_back(error);
    // The streamed operand is evaluated only when the expectation fails, and then the list has at
    // least one entry, so front() is never called on an empty vector.
    EXPECT_TRUE(missing.empty()) << missing.front();
    // A handle is a struct that exists even when its lookup failed, so the method inside it is
    // what has to be checked.
    for (const ScriptMethodHandle* handle :
         {&cache->cameraFireOnPreCull, &cache->cameraFireOnPreRender, &cache->cameraFireOnPostRender,
          &cache->cullingGroupSendEvents, &cache->rectTransformSendReapplyDrivenProperties,
          &cache->renderPipelineManagerDoRenderLoopInternal, &cache->renderPipelineManagerCleanupRenderPipeline,
          &cache->gameCenterPlatformAuthenticateCallbackWrapper, &cache->gameCenterPlatformTriggerUsersCallbackWrapper})
        EXPECT_NE(handle->method, nullptr);
    for (ScriptingClassPtr klass :
         {cache->gradient, cache->playable, cache->scriptPlayable, cache->localNotification, cache->remoteNotification,
          cache->contextMenu, cache->preferBinarySerialization, cache->assemblyIsEditorAssembly,
          cache->nativeContainerAttribute, cache->writeOnlyAttribute})
        EXPECT_NE(klass, nullptr);
}

struct CameraListCase
{
    const char* name;
    // A pointer to member picks one of the three delegate lists, so that a single test body can
    // read and write the list belonging to the method under test.
    Ref<Camera::CameraEventCallback> Camera::StaticFields::*list;
    void (*fire)(Ref<Camera>);
};

class CameraCallbackTest : public EngineCallbackTest, public testing::WithParamInterface<CameraListCase>
{
};

// Each fire method runs its own list only, handlers in the order added; an
// empty list is no call at all.
TEST_P(CameraCallbackTest, FiresItsOwnListInOrder)
{
    // Fired before any handler is added, while SetUp has left the list null: the call must return
    // quietly.
    GetParam().fire(nullptr);
    EXPECT_TRUE(CallbackCalls().empty());
    for (const char* handler : {"first", "second"})
    {
        // The lambda copies the pointer to a string literal, which lives as long as the program,
        // so the handler may outlast this loop.
        Ref<Camera::CameraEventCallback> callback = Camera::CameraEventCallback::FromLambda(
            [handler](Ref<Camera> camera) {
                CallbackCalls().push_back(std::string(handler) + (camera.GetObject() == nullptr ? " null" : " camera"));
            });
        VeltoEngine::AddToDelegateField(Statics<Camera>().*(GetParam().list), callback);
    }
    // Only the list member of these rows is compared, hence the empty names and null functions.
    // The two lists not under test must still be null after the handlers were added to the third.
    for (const CameraListCase& other : {CameraListCase{"", &Camera::StaticFields::preCullCallbacks, nullptr},
                                        CameraListCase{"", &Camera::StaticFields::preRenderCallbacks, nullptr},
                                        CameraListCase{"", &Camera::StaticFields::postRenderCallbacks, nullptr}})
    {
        if (other.list != GetParam().list)
        {
            EXPECT_EQ((Statics<Camera>().*(other.list)).GetObject(), nullptr);
        }
    }
    // A null camera is handed through to the handlers as it is, which their "null" suffix shows;
    // no real camera is needed.
    GetParam().fire(nullptr);
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{"first null", "second null"}));
}

const CameraListCase kCameraListCases[] = {
    {"PreCull", &Camera::StaticFields::preCullCallbacks, &Camera::FireOnPreCull},
    {"PreRender", &Camera::StaticFields::preRenderCallbacks, &Camera::FireOnPreRender},
    {"PostRender", &Camera::StaticFields::postRenderCallbacks, &Camera::FireOnPostRender},
};
// The row's name becomes the last part of the test name, for example
// FiresItsOwnListInOrder/PreCull. It must therefore stay unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(VeltoEngine, CameraCallbackTest, testing::ValuesIn(kCameraListCases),
                         [](const testing::TestParamInfo<CameraListCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });

// The canvas frame step finds its static method in the engine image, and the
// event reaches only the listeners still subscribed; with none it is no call.
TEST_F(EngineCallbackTest, WillRenderCanvasesReachesTheListenersStillSubscribed)
{
    RunScriptClassCacheClearers();
    ScopedLogCapture log;
    UIScriptingClasses* classes = UIScriptingClassesInstance();
    ASSERT_NE(classes, nullptr);
    EXPECT_NE(classes->canvasSendWillRenderCanvases.method, nullptr);
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
    // Sent with no listeners; the log compared at the end starts with "first", so this call added
    // nothing.
    Canvas::SendWillRenderCanvases();
    using Callback = Canvas::CanvasRenderCallback;
    Ref<Callback> first = Callback::FromLambda([]() { CallbackCalls().push_back("first"); });
    Ref<Callback> second = Callback::FromLambda([]() { CallbackCalls().push_back("second"); });
    Canvas::add_willRenderCanvases(first);
    Canvas::add_willRenderCanvases(second);
    Canvas::SendWillRenderCanvases();
    // With the first listener gone, the forced send adds one more "second" to the "first",
    // "second" of the send before it. That also shows that ForceWillRenderCanvases raises the same
    // event.
    Canvas::remove_willRenderCanvases(first);
    Canvas::ForceWillRenderCanvases();
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(EngineCallbackTest, DrivenPropertiesGoToTheSubscribersStillSubscribed)
{
    // No one has subscribed yet, so this call must neither raise nor log, even with a null
    // transform.
    RectTransform::SendReapplyDrivenProperties(nullptr);
    using Handler = RectTransform::ReapplyDrivenPropertiesHandler;
    Ref<Handler> first = Handler::FromLambda([](Ref<RectTransform>) { CallbackCalls().push_back("first"); });
    Ref<Handler> second = Handler::FromLambda([](Ref<RectTransform>) { CallbackCalls().push_back("second"); });
    RectTransform::add_reapplyDrivenProperties(first);
    RectTransform::add_reapplyDrivenProperties(second);
    RectTransform::SendReapplyDrivenProperties(nullptr);
    RectTransform::remove_reapplyDrivenProperties(first);
    // The first handler was removed above, so this send adds only the third entry, another
    // "second".
    RectTransform::SendReapplyDrivenProperties(nullptr);
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(EngineCallbackTest, CullingGroupEventsReachTheCallbackRecordByRecord)
{
    // Each record is index, previous state, current state. 0x81 prints as 129, which shows that
    // the byte arrives with its top bit intact. The third record lies beyond every count passed
    // below, so reading too far would show as an extra call.
    const CullingGroupEvent records[] = {{4, 0x00, 0x81}, {9, 0x81, 0x02}, {-1, 0, 0}};
    Ref<CullingGroup> group = New<CullingGroup>();
    // No callback, or no records: nothing happens.
    CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(records), 2);
    group->stateChangedCallback = CullingGroup::StateChangedCallback::FromLambda(
        [](CullingGroupEvent change)
        {
            CallbackCalls().push_back(std::to_string(change.m_Index) + ":" + std::to_string(change.m_PrevState) + ">" +
                                      std::to_string(change.m_ThisState));
        });
    // Now the callback is set and the count is zero, the other half of the case above; the log
    // must still be empty after both calls.
    CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(records), 0);
    EXPECT_TRUE(CallbackCalls().empty());
    CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(records), 2);
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{"4:0>129", "9:129>2"}));

    // Unlike a missing callback at the start, a missing group raises as soon as there is a record
    // to deliver.
    EXPECT_THROW(CullingGroup::SendEvents(nullptr, const_cast<CullingGroupEvent*>(records), 1),
                 ambrel::ManagedExceptionThrow);
    // The callback is read again before each record: a handler that clears
    // it makes the next record raise.
    CallbackCalls().clear();
    // The handler captures the group so that it can clear the very field it was called from.
    group->stateChangedCallback = CullingGroup::StateChangedCallback::FromLambda(
        [group](CullingGroupEvent)
        {
            CallbackCalls().push_back("cleared");
            group->stateChangedCallback = nullptr;
        });
    // The first record logs "cleared" and empties the field; the second finds no callback and
    // raises, so the log ends with one entry although two records were sent.
    EXPECT_THROW(CullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(records), 2),
                 ambrel::ManagedExceptionThrow);
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{"cleared"}));
}

// The engine's group hands its changes to its script object's callback through
// the cached event method when no other sender is installed; a group whose
// script object is gone sends nothing.
TEST_F(EngineCallbackTest, NativeGroupChangesReachTheScriptObjectsCallback)
{
    Ref<CullingGroup> group = New<CullingGroup>();
    group->stateChangedCallback = CullingGroup::StateChangedCallback::FromLambda(
        [](CullingGroupEvent change)
        { CallbackCalls().push_back(std::to_string(change.m_Index) + ">" + std::to_string(change.m_ThisState)); });
    CullingGroupStateChange changes[2];
    changes[0].index = 3;
    changes[0].currentState = 0x81;
    changes[1].index = 5;
    changes[1].previousState = 0x81;
    changes[1].currentState = 0x01;
    ::CullingGroup native;
    // The native group exists without a script object here, and the changes are dropped, not kept
    // for later: the list checked after linking holds only the second send.
    native.SendStateChanges(changes, 2);
    EXPECT_TRUE(CallbackCalls().empty()) << "no script object yet";
    native.SetScriptObject(group.GetObject());
    EXPECT_EQ(native.GetScriptObject(), group.GetObject());
    native.SendStateChanges(changes, 2);
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{"3>129", "5>1"}));
    // Unlinking stops the delivery again, so the count stays at the two entries of the send
    // before.
    native.SetScriptObject(nullptr);
    native.SendStateChanges(changes, 2);
    EXPECT_EQ(CallbackCalls().size(), 2u);
}

// Groups nobody disposed of are freed when the collector finds them, each
// with the error once, and only when the main thread drains the finalisers;
// gradients free their records the same way (the sanitizer build checks that
// none is lost).
TEST_F(EngineCallbackTest, CollectedGroupsAndGradientsGiveBackTheirRecordsOnTheMainThread)
{
    // Several objects are made because the conservative scan may keep some of them alive; the test
    // needs just one to be collected.
    constexpr int kGroups = 16;
    // Finalisers still waiting from earlier tests are run first, so that their errors do not enter
    // the count taken below.
    RuntimeDrainFinalizers();
    std::vector<uint32_t> groups;
    std::vector<uint32_t> gradients;
    // The objects are made on another thread, so that their references lie on that thread's stack
    // and not on this one, where the scan could find them.
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            for (int i = 0; i < kGroups; ++i)
            {
                Ref<VeltoEngine::CullingGroup> group = New<VeltoEngine::CullingGroup>();
                // The group's native record is attached by hand, whereas a gradient already has
                // one when New returns.
                group->m_Ptr = VELTO_NEW(::CullingGroup, kMemCulling);
                // A weak handle does not keep its object alive, and its target reads null once the
                // object is collected. The loops below use that to tell collected objects from
                // kept ones.
                groups.push_back(RuntimeApiGcHandleNewWeak(group.GetObject(), false));
                Ref<VeltoEngine::Gradient> gradient = New<VeltoEngine::Gradient>();
                EXPECT_NE(gradient->m_Ptr, nullptr);
                gradients.push_back(RuntimeApiGcHandleNewWeak(gradient.GetObject(), false));
            }
        });
    ScopedLogCapture log;
    ambrel_test::RunOnAttachedThread([] { ambrel_test::CollectThoroughly(); });
    size_t collected = 0;
    for (uint32_t handle : groups)
    {
        // One the conservative scan kept is disposed of here, so that its
        // record is not lost when the test program ends.
        if (auto* kept = static_cast<VeltoEngine::CullingGroup*>(RuntimeApiGcHandleGetTarget(handle)))
            kept->Dispose();
        else
            ++collected;
        RuntimeApiGcHandleFree(handle);
    }
    for (uint32_t handle : gradients)
    {
        if (auto* kept = static_cast<VeltoEngine::Gradient*>(RuntimeApiGcHandleGetTarget(handle)))
            kept->Finalize();
        RuntimeApiGcHandleFree(handle);
    }
    // Without this, a run in which nothing was collected would pass the last check with zero
    // errors against zero groups.
    EXPECT_GT(collected, 0u);
    // The collection has finished but no finaliser has run yet, so nothing may have been logged.
    EXPECT_TRUE(log.Errors().empty());

    RuntimeDrainFinalizers();
    // The count must match exactly: one error for each collected group, and none for the kept
    // ones, which were disposed of explicitly.
    EXPECT_EQ(log.Count("Culling group was not disposed. You have to call Dispose explicitly from the main thread. "
                        "This will likely result in a crash."),
              collected);
}
// Follows the manager through creating, reusing, recreating, switching and dropping pipelines. The
// return value tells whether a frame was rendered, and the log compared at the end gives the order
// of the calls.
TEST_F(EngineCallbackTest, ThePipelineIsMadeOncePerAssetAndAnewWhenItAsks)
{
    Ref<RecordingAsset> first = New<RecordingAsset>();
    first->m_Label = 1;
    Ref<RecordingAsset> second = New<RecordingAsset>();
    second->m_Label = 2;
    void* loop = reinterpret_cast<void*>(uintptr_t{0x40});

    // With neither an asset nor an active pipeline there is nothing to release, so this call
    // leaves no line in the log.
    EXPECT_FALSE(RenderPipelineManager::DoRenderLoop_Internal(nullptr, nullptr, loop));
    EXPECT_TRUE(RenderPipelineManager::DoRenderLoop_Internal(first, nullptr, loop));
    EXPECT_TRUE(RenderPipelineManager::DoRenderLoop_Internal(first, New<System::Object>(), loop));
    // The pipeline now answers that it needs recreation, so the next frame logs "create 1.2" and
    // renders with serial 2. No "release 1" comes between, so recreation does not go through the
    // asset's ReleasePipelines.
    first->m_Last->m_Stale = true;
    EXPECT_TRUE(RenderPipelineManager::DoRenderLoop_Internal(first, nullptr, loop));
    // Another asset releases the first one's pipelines; null releases it and
    // renders nothing.
    EXPECT_TRUE(RenderPipelineManager::DoRenderLoop_Internal(second, nullptr, loop));
    EXPECT_FALSE(RenderPipelineManager::DoRenderLoop_Internal(nullptr, nullptr, loop));
    EXPECT_EQ(RenderPipelineManager::get_activePipeline().Get(), nullptr);
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{
                                   "create 1.1", "render 1 loop 64", "render 1 loop 64 with argument", "create 1.2",
                                   "render 2 loop 64", "release 1", "create 2.1", "render 1 loop 64", "release 2"}));
}

TEST_F(EngineCallbackTest, APipelineThatThrowsPassesTheExceptionOn)
{
    Ref<RecordingAsset> asset = New<RecordingAsset>();
    // Makes the asset the current one and logs "create 0.1". The next frame then finds its asset
    // unchanged and keeps the pipeline put in place below.
    ASSERT_TRUE(RenderPipelineManager::EnsurePipeline(asset));
    Ref<RecordingPipeline> pipeline = New<RecordingPipeline>();
    pipeline->m_Throws = true;
    // Replaces the asset's own pipeline with the throwing one, whose serial was never set; that is
    // why the log says "render 0" and not "render 1".
    RenderPipelineManager::set_activePipeline(pipeline);
    EXPECT_THROW(RenderPipelineManager::DoRenderLoop_Internal(asset, nullptr, nullptr), ambrel::ManagedExceptionThrow);
    // The exception must leave the manager able to clean up: the current asset is still known and
    // gets its release call.
    RenderPipelineManager::CleanupRenderPipeline();
    EXPECT_EQ(CallbackCalls(), (std::vector<std::string>{"create 0.1", "render 0 loop 0", "release 0"}));
}
} // namespace
