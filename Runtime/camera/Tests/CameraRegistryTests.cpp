/*
 * Runs the camera registry through frames and direct calls and checks the order in which cameras
 * render, the list each belongs to, when queued callbacks run, how stacks are grouped and where
 * they draw, and how intermediate renderers are emptied. Frame tests read the order back from the
 * log that CameraMessageRecorder components fill; callback tests read the list behind QueuedRuns,
 * which is static and so is cleared at the start of each of them. The stack tests render no frame:
 * they build stacks or begin a CameraStackState directly.
 */
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
using CameraRegistryTest = CameraFixture;

// Picks the cameras out of the message log in render order. ":OnPreRender" is 12 characters long,
// so "late:OnPreRender", with 16, gives the first 4, "late". The size test keeps compare from
// starting before the beginning of a short entry.
std::vector<std::string> RenderedCameraNames()
{
    std::vector<std::string> names;
    for (const std::string& entry : CameraMessageRecorder::Log())
        if (entry.size() > 12 && entry.compare(entry.size() - 12, 12, ":OnPreRender") == 0)
            names.push_back(entry.substr(0, entry.size() - 12));
    return names;
}

// Returns the recorder so that a test can attach an action to one of its messages.
CameraMessageRecorder& AddRecorder(GameObject& gameObject, const char* name)
{
    auto* recorder = NewTestObject<CameraMessageRecorder>();
    recorder->m_Name = name;
    gameObject.AddComponentInternal(recorder);
    return *recorder;
}

// For tests in which the mere presence of an effect matters.
void NoOpImageEffect(Velto::Component&, int32_t, int32_t) {}

TEST_F(CameraRegistryTest, CamerasRenderByDepthWithEqualDepthsInAddOrder)
{
    const char* names[] = {"a", "b", "c", "d"};
    // a and c share depth 0 and keep the order they were added in, between b at -1 and d at 5.
    const float depths[] = {0.0f, -1.0f, 0.0f, 5.0f};
    for (int i = 0; i < 4; ++i)
        AddRecorder(ObjectOf(NewCamera(names[i], depths[i])), names[i]);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(RenderedCameraNames(), (std::vector<std::string>{"b", "a", "c", "d"}));
}

TEST_F(CameraRegistryTest, CameraEnabledDuringAPassRendersFromTheNextFrame)
{
    Camera& first = NewCamera("first");
    // At depth 1 this camera would come after the first one, so a pass that picked up new cameras
    // while running would still reach it in the same frame.
    Camera& late = NewCamera("late", 1.0f);
    late.SetEnabled(false);
    CameraMessageRecorder& recorder = AddRecorder(ObjectOf(first), "first");
    AddRecorder(ObjectOf(late), "late");
    // The lambda below captures nothing, so it reaches the camera through a static pointer, which
    // is assigned separately to be fresh on each run.
    static Camera* s_Late;
    s_Late = &late;
    recorder.m_ActOn = "OnPreRender";
    recorder.m_Action = [](CameraMessageRecorder&) { s_Late->SetEnabled(true); };
    CameraRegistry& registry = *GetCameraRegistry();
    registry.RenderCameras(0, nullptr);
    EXPECT_EQ(RenderedCameraNames(), (std::vector<std::string>{"first"}));
    // The second frame must show just the effect of the first, so the action is removed and the
    // log emptied.
    recorder.m_Action = nullptr;
    CameraMessageRecorder::Log().clear();
    registry.RenderCameras(0, nullptr);
    EXPECT_EQ(RenderedCameraNames(), (std::vector<std::string>{"first", "late"}));
}

TEST_F(CameraRegistryTest, TargetTextureMovesACameraOffscreenAndRemovalPicksTheNextCurrent)
{
    Camera& a = NewCamera("a", 2.0f);
    Camera& b = NewCamera("b", 1.0f);
    CameraRegistry& registry = *GetCameraRegistry();
    EXPECT_EQ(registry.GetOnscreenCameras().size(), 2u);
    a.SetTargetTexture(AddRenderTexture(32, 32));
    EXPECT_EQ(registry.GetOnscreenCameras(), std::list<int32_t>{b.GetInstanceID()});
    EXPECT_EQ(registry.GetOffscreenCameras(), std::list<int32_t>{a.GetInstanceID()});

    // The current camera is disabled while it sits in the offscreen list; b, the one camera left,
    // must take over from the onscreen list.
    registry.SetCurrentCamera(&a, nullptr);
    a.SetEnabled(false);
    EXPECT_EQ(registry.GetCurrentCamera(), &b);
}

// ---- Queued command callbacks ----

// What the queued callbacks saw, "<tag>:<camera name>" ("<tag>:-" for none).
std::vector<std::string>& QueuedRuns()
{
    static std::vector<std::string> runs;
    return runs;
}

// The user data of a queued callback. The queue gets a plain pointer to it, so the probe must
// outlive the run. What then() needs travels in the other fields, since a function pointer cannot
// capture.
struct QueuedProbe
{
    const char* tag = "";
    void (*then)(QueuedProbe& self, Camera* camera) = nullptr;
    QueuedProbe* next = nullptr; // what then() queues or uses
    std::vector<GameObject*>* objects = nullptr;
};

void RecordQueuedRun(Camera* camera, void* data)
{
    auto& probe = *static_cast<QueuedProbe*>(data);
    QueuedRuns().push_back(std::string(probe.tag) + ":" + (camera != nullptr ? camera->GetName() : "-"));
    // Called after the entry is recorded, because then() may destroy the camera whose name was
    // just read.
    if (probe.then != nullptr)
        probe.then(probe, camera);
}

TEST_F(CameraRegistryTest, QueuedCallbacksRunOnceInTheBatchPassOffscreenCamerasFirst)
{
    QueuedRuns().clear();
    Camera& screen = NewCamera("screen");
    Camera& texture = NewCamera("texture", 1.0f);
    texture.SetTargetTexture(AddRenderTexture(32, 32));
    QueuedProbe first{"first"}, second{"second"}, later{"later"}, offscreen{"off"};
    // A callback that queues more: that waits for the next run.
    second.next = &later;
    second.then = [](QueuedProbe& self, Camera* camera) { camera->QueueCommandCallback(&RecordQueuedRun, self.next); };
    screen.QueueCommandCallback(&RecordQueuedRun, &first);
    screen.QueueCommandCallback(&RecordQueuedRun, &second);
    // Queued last and on the camera with the higher depth, yet expected to run first: offscreen
    // cameras go before onscreen ones.
    texture.QueueCommandCallback(&RecordQueuedRun, &offscreen);
    screen.QueueCommandCallback(nullptr, &first); // refused: nothing to run

    CameraRegistry& registry = *GetCameraRegistry();
    // The count covers the three valid callbacks; the refused null one is not in it, nor is the
    // one queued during the run.
    EXPECT_EQ(registry.RunQueuedCallbacks(), 3u);
    EXPECT_EQ(QueuedRuns(), (std::vector<std::string>{"off:texture", "first:screen", "second:screen"}));
    // The callback queued from inside the run is still waiting, so a callback that queues itself
    // again cannot keep one run going for ever.
    EXPECT_EQ(screen.GetQueuedCallbackCount(), 1u);
    QueuedRuns().clear();
    EXPECT_EQ(registry.RunQueuedCallbacks(), 1u);
    EXPECT_EQ(QueuedRuns(), (std::vector<std::string>{"later:screen"}));
    EXPECT_EQ(registry.RunQueuedCallbacks(), 0u);
}

TEST_F(CameraRegistryTest, QueuedCallbacksRunAfterTheCameraRendersOrWhenItLeavesTheFrame)
{
    QueuedRuns().clear();
    Camera& drawn = NewCamera("drawn");
    Camera& leaving = NewCamera("leaving", 1.0f);
    QueuedProbe render{"render"}, disabled{"disabled"};
    drawn.QueueCommandCallback(&RecordQueuedRun, &render);
    // No batch pass is asked for here; rendering the camera is enough to run its queue and empty
    // it.
    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(QueuedRuns(), (std::vector<std::string>{"render:drawn"}));
    EXPECT_EQ(drawn.GetQueuedCallbackCount(), 0u);

    // A camera switched off is out of every pass: its work runs as it leaves.
    QueuedRuns().clear();
    leaving.QueueCommandCallback(&RecordQueuedRun, &disabled);
    // Disabling runs the queue on the spot, before the call returns.
    leaving.SetEnabled(false);
    EXPECT_EQ(QueuedRuns(), (std::vector<std::string>{"disabled:leaving"}));
}

TEST_F(CameraRegistryTest, ACameraDestroyedByItsQueuedWorkHandsTheRestNoCamera)
{
    QueuedRuns().clear();
    Camera& camera = NewCamera("doomed");
    QueuedProbe destroyer{"destroy"}, after{"after"};
    destroyer.objects = &m_Objects;
    destroyer.then = [](QueuedProbe& self, Camera* target)
    {
        GameObject* gameObject = target->GetGameObject();
        // Taken out of the fixture's list first, so that no pointer to a destroyed object stays in
        // it.
        std::erase(*self.objects, gameObject);
        DestroyTransformObject(gameObject);
    };
    camera.QueueCommandCallback(&RecordQueuedRun, &destroyer);
    camera.QueueCommandCallback(&RecordQueuedRun, &after);
    // The second callback still runs and is counted, but gets a null camera, which RecordQueuedRun
    // logs as "-".
    EXPECT_EQ(GetCameraRegistry()->RunQueuedCallbacks(), 2u);
    EXPECT_EQ(QueuedRuns(), (std::vector<std::string>{"destroy:doomed", "after:-"}));
}

// ---- Stacks ----

TEST_F(CameraRegistryTest, StacksGroupCamerasByTargetAndDecideTheirTargetType)
{
    Camera& a = NewCamera("a");
    Camera& b = NewCamera("b", 1.0f);
    // HDR can call for an intermediate target by itself, so it is switched off to leave the image
    // effect as the one reason for it.
    a.SetHDR(false);
    b.SetHDR(false);
    dynamic_array<int32_t> ids;
    ids.PushBack(a.GetInstanceID());
    ids.PushBack(b.GetInstanceID());
    dynamic_array<CameraStack> stacks;

    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(stacks.size(), 1u);
    {
        // The block ends the life of this state before the stacks it was begun from are rebuilt.
        CameraStackState state;
        state.Begin(stacks[0]);
        EXPECT_EQ(state.GetTargetType(), kCameraTargetBackBuffer);
        EXPECT_EQ(state.GetTarget(), 0);
    }
    // Drawing straight to the back buffer must not have asked the pool for a texture.
    EXPECT_TRUE(CameraTestTextures().requests.empty());

    ImageEffectRecord effect;
    effect.component = &b;
    effect.invoke = &NoOpImageEffect;
    // The effect is on the second camera, yet the stack as a whole moves to an intermediate
    // texture, since its cameras share one target.
    AddImageEffect(b, effect);
    BuildCameraStacks(ids, stacks);
    // Still one stack although the array was not emptied by the test: building replaces the old
    // contents.
    ASSERT_EQ(stacks.size(), 1u);
    {
        CameraStackState state;
        state.Begin(stacks[0]);
        EXPECT_EQ(state.GetTargetType(), kCameraTargetIntermediate);
        EXPECT_NE(state.GetTarget(), 0);
    }
    RemoveImageEffect(b, effect);

    // Both cameras still draw to the same target, but b now covers just the right half, and a
    // different viewport is enough to split the stack.
    b.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    BuildCameraStacks(ids, stacks);
    EXPECT_EQ(stacks.size(), 2u);
}

TEST_F(CameraRegistryTest, HDRTargetTextureNeedsAFloatFormatToBeDrawnDirectly)
{
    Settings().m_TierSettings[GetGraphicsCaps().activeTier].useHDR = true;
    Camera& camera = NewCamera("camera");
    struct Case
    {
        int32_t format;
        CameraTargetType expected;
    };
    // With HDR on, a target of format 7 cannot be drawn to directly and an intermediate is used; a
    // target of format 2 is drawn to as it is.
    for (const Case& test : {Case{7, kCameraTargetIntermediate}, Case{2, kCameraTargetOwn}})
    {
        camera.SetTargetTexture(AddRenderTexture(64, 64, test.format));
        CameraStackState state;
        state.BeginForCamera(camera);
        EXPECT_EQ(state.GetTargetType(), test.expected) << test.format;
    }
}

TEST_F(CameraRegistryTest, QualityAntiAliasingIsClampedToOneThroughEight)
{
    GetGraphicsCaps().msaaRenderTexturesSupported = true;
    // Quality value and the samples it must give: 16 is cut to 8, 0 is raised to 1, and 4 lies in
    // the range and stays.
    const std::pair<int32_t, int32_t> cases[] = {{16, 8}, {0, 1}, {4, 4}};
    for (const auto& [quality, samples] : cases)
    {
        CameraTestTextures().qualityAntiAliasing = quality;
        EXPECT_EQ(GetQualityAntiAliasingSamples(), samples) << quality;
    }
    // Without multisampled render textures the answer is 1, even for the valid quality 4.
    GetGraphicsCaps().msaaRenderTexturesSupported = false;
    CameraTestTextures().qualityAntiAliasing = 4;
    EXPECT_EQ(GetQualityAntiAliasingSamples(), 1);
}

TEST_F(CameraRegistryTest, RefusedBuiltinTemporaryWarnsOnEveryRequest)
{
    Camera& camera = NewCamera("camera");
    CameraTestTextures().refuse = true;
    ScopedLogCapture log;
    CameraStackState state;
    state.BeginForCamera(camera);
    // The arguments start with type, width, height, depth format and colour format; the message
    // names the colour format first, so 2 and 7 appear there the other way round.
    EXPECT_EQ(state.GetBuiltinTemporary(10, 64, 32, 2, 7, 0, 0, 1), 0);
    // Repeated on purpose: a refusal is not remembered, so the pool is asked again and a second
    // warning follows.
    EXPECT_EQ(state.GetBuiltinTemporary(10, 64, 32, 2, 7, 0, 0, 1), 0);
    const std::string expected =
        "Failed to create temporary builtin render texture (type 10 size 64x32 color format 7 depth format 2)";
    EXPECT_EQ(log.Count(expected), 2u);

    CameraTestTextures().refuse = false;
    const int32_t texture = state.GetBuiltinTemporary(10, 64, 32, 2, 7, 0, 0, 1);
    EXPECT_NE(texture, 0);
    // Once granted, the texture stays in the stack's slot for type 10 and the same request returns
    // it again.
    EXPECT_EQ(state.GetBuiltinTemporary(10, 64, 32, 2, 7, 0, 0, 1), texture);
    state.End();
    // Two requests shared one texture, so ending the stack must release it exactly once.
    EXPECT_EQ(CameraTestTextures().released, std::vector<int32_t>{texture});
}
// The device's release of transient resources empties the scene-wide and
// every camera's intermediate renderers.
TEST_F(CameraRegistryTest, DeviceReleaseEmptiesEveryIntermediateRendererList)
{
    Camera& camera = NewCamera("camera");
    Matrix4x4f identity;
    identity.MakeIdentity();
    // A null owner puts the renderer into the scene-wide list, and a camera puts it into its own.
    // The null is cast so that both entries of the list have the type Camera*.
    for (Camera* owner : {static_cast<Camera*>(nullptr), &camera})
        CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, nullptr, 0, nullptr, identity, 0, AABB(), 0, 0, 0, 0,
                                                owner);
    // Checked before the release, so that the zero counts afterwards cannot come from lists that
    // were empty all along.
    ASSERT_EQ(GetGlobalIntermediateRenderers().GetCount(), 1u);
    ASSERT_EQ(camera.GetIntermediateRenderers().GetCount(), 1u);
    GetGfxDeviceCallbackLists().cameraAndCanvas.Invoke();
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 0u);
    EXPECT_EQ(camera.GetIntermediateRenderers().GetCount(), 0u);
}
} // namespace
