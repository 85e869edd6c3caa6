/*
 * Runs real cameras through whole culls and renders, then compares what scripts, the graphics
 * device and the engine services saw with exact expected lists. A test builds a camera and usually
 * a fake scene, swaps in a recording service where needed, enters through the registry, a
 * standalone render or a bare cull, and reads the logs. The message log, halo counter, grab list
 * and light-culling list are process-wide, so they are emptied before each stretch that is
 * measured. Services, callbacks and manager slots changed by a test are put back before it ends,
 * because later tests share them.
 */
#include <algorithm>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/camera/CameraMessages.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/ScriptableRenderPipeline.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// The scene lives in the fixture object, and TearDown runs before members are destroyed, so the
// base class can still take its nodes out of the culling scene while the renderers exist.
class CameraRenderTest : public CameraFixture
{
protected:
    // The name becomes the prefix of the recorder's log entries: "cam" gives "cam:OnPreCull". Two
    // recorders in one test need different names for their entries to be told apart.
    CameraMessageRecorder& Recorder(GameObject& gameObject, const char* name)
    {
        auto* recorder = NewTestObject<CameraMessageRecorder>();
        recorder->m_Name = name;
        gameObject.AddComponentInternal(recorder);
        return *recorder;
    }
    // A camera with a recorder "cam" and a visible renderer in front of it
    // whose game object listens for "OnWillRenderObject" ("obj").
    Camera& CameraWithScene(CameraMessageRecorder** cameraRecorder, CameraMessageRecorder** objectRecorder)
    {
        Camera& camera = NewCamera("camera");
        CameraMessageRecorder& recorder = Recorder(ObjectOf(camera), "cam");
        recorder.m_Camera = &camera;
        GameObject* object = NewTransformObject("object");
        // Handing the object to the fixture's list makes TearDown destroy it along with the
        // cameras.
        m_Objects.push_back(object);
        CameraMessageRecorder& listener = Recorder(*object, "obj");
        listener.m_Camera = &camera;
        // The box reaches from z = 4.5 to 5.5. The listener flag makes the cull send
        // "OnWillRenderObject", and m_GameObject is where the test's renderer service looks up the
        // receiver, so both are needed for "obj" to be logged.
        m_Scene.Add(Vector3f(0, 0, 5), 0, kSceneNodeJobFillable | kSceneNodeWillRenderListeners).m_GameObject = object;
        SetCullingSceneFake(&m_Scene);
        if (cameraRecorder != nullptr)
            *cameraRecorder = &recorder;
        if (objectRecorder != nullptr)
            *objectRecorder = &listener;
        return camera;
    }
    // The first recorded argument of a clear is its flags as text. The result keeps call order,
    // and is empty when the render cleared nothing.
    static std::vector<std::string> ClearFlagsArguments(CameraTestDevice& device)
    {
        std::vector<std::string> flags;
        for (const RecordedGfxCall& call : device.CallsOf(RecordingGfxDevice::kSlot_Clear))
            flags.push_back(call.arguments[0]);
        return flags;
    }

    CullingSceneFake m_Scene;
};

// Takes the on-demand entry with no replacement shader. Unlike a frame through the registry, it
// renders just the given camera, even a disabled one.
void RenderStandalone(Camera& camera)
{
    camera.StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                            &Camera::DefaultPerformRenderFunction::Instance());
}

TEST_F(CameraRenderTest, MessagesArriveInRenderOrder)
{
    CameraMessageRecorder* cameraRecorder = nullptr;
    CameraWithScene(&cameraRecorder, nullptr);
    // "OnRenderObject" reaches the receiver through a registry callback and not through the
    // recorder's message handlers, so the lambda writes the entry itself in the same
    // "name:message" form.
    GetCameraRegistry()->AddRenderObjectCallback(cameraRecorder,
                                                 [](Object* receiver) {
                                                     CameraMessageRecorder::Log().push_back(
                                                         static_cast<CameraMessageRecorder*>(receiver)->m_Name +
                                                         ":OnRenderObject");
                                                 });
    // The engine-wide camera events open the cull and the render.
    auto cullBegin = [](Camera*) { CameraMessageRecorder::Log().push_back("cull begin"); };
    auto renderBegin = [](Camera*) { CameraMessageRecorder::Log().push_back("render begin"); };
    // The unary plus turns the captureless lambda into a plain function pointer, which gives
    // Unregister the same callback to look for.
    GetEngineCallbacks().CameraCullBegin.Register(+cullBegin);
    GetEngineCallbacks().CameraRenderBegin.Register(+renderBegin);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    // These callbacks are engine-wide. Left registered, they would add entries to the logs of
    // later tests.
    GetEngineCallbacks().CameraCullBegin.Unregister(+cullBegin);
    GetEngineCallbacks().CameraRenderBegin.Unregister(+renderBegin);
    EXPECT_EQ(CameraMessageRecorder::Log(),
              (std::vector<std::string>{"cull begin", "cam:OnPreCull", "obj:OnWillRenderObject", "render begin",
                                        "cam:OnPreRender", "cam:OnPostRender", "cam:OnRenderObject"}));
    // The registration keeps a pointer to the recorder, so it has to go before TearDown destroys
    // the recorder's game object.
    GetCameraRegistry()->RemoveRenderObjectCallback(cameraRecorder);
}

TEST_F(CameraRenderTest, CullingFromInsideItsOwnCullIsRefused)
{
    CameraMessageRecorder* objectRecorder = nullptr;
    CameraWithScene(nullptr, &objectRecorder);
    objectRecorder->m_ActOn = "OnWillRenderObject";
    objectRecorder->m_Action = [](CameraMessageRecorder& self)
    {
        // The nested cull gets an output of its own, so the outer cull's results are not touched.
        // Its done flag staying false is the sign of the refusal.
        CameraCullingOutput inner;
        Camera::CullWithFlags(*self.m_Camera, inner, 0);
        EXPECT_FALSE(inner.done);
    };
    ScopedLogCapture log;
    GetCameraRegistry()->RenderCameras(0, nullptr);
    // The scene has one listening node, so the action runs once in the frame and exactly one
    // message is expected.
    EXPECT_EQ(log.Count("Recursive culling with the same camera is not possible."), 1u);
}

TEST_F(CameraRenderTest, RenderingFromItsOwnPreRenderIsRefusedWithAWarning)
{
    CameraMessageRecorder* cameraRecorder = nullptr;
    CameraWithScene(&cameraRecorder, nullptr);
    cameraRecorder->m_ActOn = "OnPreRender";
    cameraRecorder->m_Action = [](CameraMessageRecorder& self)
    {
        // Cleared before rendering again: should the nested render send OnPreRender, the action
        // would not start a further render and the test would still end.
        self.m_Action = nullptr;
        RenderStandalone(*self.m_Camera);
    };
    ScopedLogCapture log;
    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(log.Count("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                        "(Camera.CopyFrom) if you wish to do this."),
              1u);
}

TEST_F(CameraRenderTest, ViewportEmptiedInPreRenderAbandonsTheRender)
{
    CameraMessageRecorder* cameraRecorder = nullptr;
    Camera& camera = CameraWithScene(&cameraRecorder, nullptr);
    cameraRecorder->m_ActOn = "OnPreRender";
    // A width of 0 leaves the camera no area to draw, though the viewport was valid when the
    // render began. This reaches the check made after the callback, not the one on entry.
    cameraRecorder->m_Action = [](CameraMessageRecorder& self)
    { self.m_Camera->SetNormalizedViewportRect(Rectf(0, 0, 0, 1)); };
    ScopedLogCapture log;
    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(log.Count("After executing OnPreRender callback Camera is no longer valid to render."), 1u);
    // The abandoned render must also drop its rendering mark, otherwise the next render of this
    // camera would be refused as recursive.
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_Clear), 0u);
}

TEST_F(CameraRenderTest, DisabledCameraCullsNothingYetRendersOnDemand)
{
    Camera& camera = CameraWithScene(nullptr, nullptr);
    camera.SetEnabled(false);
    CameraCullingOutput output;
    // The cull sends OnPreCull and then stops, so the object in view is neither counted nor told.
    // The log below holds that one entry for this reason.
    Camera::CullWithFlags(camera, output, 0);
    EXPECT_FALSE(output.done);
    EXPECT_EQ(output.GetVisibleCount(), 0u);
    EXPECT_EQ(CameraMessageRecorder::Log(), std::vector<std::string>{"cam:OnPreCull"});

    CameraMessageRecorder::Log().clear();
    // The same disabled camera passes through the full cull and render when asked directly. No
    // "OnRenderObject" entry is expected, as this test registers no such callback.
    RenderStandalone(camera);
    EXPECT_EQ(CameraMessageRecorder::Log(), (std::vector<std::string>{"cam:OnPreCull", "obj:OnWillRenderObject",
                                                                      "cam:OnPreRender", "cam:OnPostRender"}));
}

TEST_F(CameraRenderTest, ClearFlagsChooseTheClearedBuffers)
{
    Camera& camera = NewCamera("camera");
    // Each case pairs the camera's setting with the flags of every clear the device should see. An
    // empty list means no clear call at all, not a clear with flags 0. 7 is 6 plus the colour bit
    // 1.
    const std::pair<uint32_t, std::vector<std::string>> cases[] = {
        {Camera::kClearNothing, {}},
        {Camera::kClearDepthOnly, {"6"}},
        {Camera::kClearSolidColor, {"7"}},
        {Camera::kClearSkybox, {"7"}}, // no skybox material: colour too
    };
    for (const auto& [flags, expected] : cases)
    {
        camera.SetClearFlags(flags);
        // Drops the calls of the previous case, so each comparison covers a single render.
        m_Device.ClearCalls();
        RenderStandalone(camera);
        EXPECT_EQ(ClearFlagsArguments(m_Device), expected) << flags;
    }
}

TEST_F(CameraRenderTest, StandaloneRenderRestoresTheDeviceState)
{
    Camera& camera = NewCamera("camera");
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    // The viewport, scissor, active texture and view matrix are given odd values before the
    // render, so that finding them afterwards shows they were restored and not merely left at a
    // default.
    const GfxRect viewport{1, 2, 30, 40};
    const GfxRect scissor{3, 4, 5, 6};
    m_Device.SetViewport(viewport);
    m_Device.SetScissorRect(scissor);
    CameraTestTextures().active = AddRenderTexture(16, 16);
    const int32_t active = CameraTestTextures().active;
    Matrix4x4f view;
    view.MakeTranslation(Vector3f(1, 2, 3));
    m_Device.StoreViewTransform(view);

    RenderStandalone(camera);

    EXPECT_EQ(m_Device.m_Viewport.x, viewport.x);
    EXPECT_EQ(m_Device.m_Viewport.width, viewport.width);
    EXPECT_TRUE(m_Device.m_ScissorOn);
    EXPECT_EQ(m_Device.m_Scissor.height, scissor.height);
    EXPECT_EQ(CameraTestTextures().active, active);
    // The tolerance of zero asks for the very same matrix back, so a view recomputed with rounding
    // differences would fail.
    EXPECT_TRUE(CompareApproximately4x4(m_Device.GetViewMatrix(), view, 0.0f));
    // The render itself used the camera's half of the screen.
    bool sawCameraViewport = false;
    // Looking for "50" in the text is enough: the camera's half starts at 0.5 * 100 = 50, while
    // the preset viewport's 1, 2, 30 and 40 do not contain it, so restoring that one cannot
    // satisfy the check.
    for (const RecordedGfxCall& call : m_Device.CallsOf(RecordingGfxDevice::kSlot_SetViewport))
        sawCameraViewport |= call.arguments[0].find("50") != std::string::npos;
    EXPECT_TRUE(sawCameraViewport);
}

// Counts across the whole process, so a test sets it to zero before it renders.
int s_HaloDraws = 0;

TEST_F(CameraRenderTest, ReplacementRenderSendsNoRenderMessagesAndDrawsNoHalos)
{
    struct HaloRecorder final : IHalosAndFlaresService
    {
        void Draw(Camera&, const CameraCullingOutput&) override { ++s_HaloDraws; }
    } halos;
    // Declared after the recorder it points to, so it is destroyed first and the slot never refers
    // to a dead service.
    ScopedOwnerService<IHalosAndFlaresService> installed(HalosAndFlaresServiceSlot(), &halos);
    s_HaloDraws = 0;
    Camera& camera = CameraWithScene(nullptr, nullptr);
    RenderStandalone(camera);
    // The ordinary render is the control: it shows the halo service is reached. The count staying
    // at 1 after the replacement render then proves that one drew none.
    EXPECT_EQ(s_HaloDraws, 1);
    CameraMessageRecorder::Log().clear();
    Shader* replacement = NewTestObject<Shader>();
    camera.StandaloneRender(Camera::kRenderFlagSetViewport, replacement, "RenderType",
                            &Camera::DefaultPerformRenderFunction::Instance());
    EXPECT_EQ(s_HaloDraws, 1);
    // Culling still happens and still tells scripts. The messages left out are those of the render
    // itself, OnPreRender and OnPostRender.
    EXPECT_EQ(CameraMessageRecorder::Log(), (std::vector<std::string>{"cam:OnPreCull", "obj:OnWillRenderObject"}));
    // The shader is not in the fixture's object list, so the test destroys it.
    DestroyObject(replacement);
}

struct GrabbedRect
{
    int32_t texture, x, y, width, height;
};
// Filled by the grab recorder below and emptied at the start of its test.
std::vector<GrabbedRect> s_Grabs;

TEST_F(CameraRenderTest, IntermediateStackWithoutColourClearStartsFromTheScreen)
{
    // Overrides the grab alone. The rest of the fake keeps its data in one shared global, so this
    // second instance sees the same textures and screen size as the one the fixture installed.
    struct GrabRecorder final : FakeCameraRenderTextures
    {
        void GrabScreen(RenderTextureID texture, int32_t x, int32_t y, int32_t w, int32_t h) override
        {
            s_Grabs.push_back({texture, x, y, w, h});
        }
    } grabs;
    ScopedOwnerService<ICameraRenderTextureService> installed(CameraRenderTextureServiceSlot(), &grabs);
    s_Grabs.clear();
    Camera& camera = NewCamera("camera");
    // Sends the camera through an intermediate texture even though nothing else calls for one.
    // That texture lacks the screen's pixels, so a camera that doesn't clear colour must copy them
    // in first.
    camera.SetForceIntoRT(true);
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    // Both settings render one frame each. The solid colour overwrites the target anyway, so one
    // grab in total means it came from the second frame.
    for (uint32_t flags : {uint32_t(Camera::kClearSolidColor), uint32_t(Camera::kClearNothing)})
    {
        camera.SetClearFlags(flags);
        GetCameraRegistry()->RenderCameras(0, nullptr);
    }
    // Stops the test here if the count is wrong, because the lines below index the first entry.
    ASSERT_EQ(s_Grabs.size(), 1u);
    EXPECT_NE(s_Grabs[0].texture, 0);
    // On the 100 by 50 test screen the normalized rect (0.5, 0, 0.5, 1) becomes x = 50, width 50,
    // height 50, so just the camera's half is copied.
    EXPECT_EQ(s_Grabs[0].x, 50);
    EXPECT_EQ(s_Grabs[0].width, 50);
    EXPECT_EQ(s_Grabs[0].height, 50);
}

// A script that destroys its camera from a message of the camera's own cull
// or render: the entry still reads the camera afterwards, so the camera must
// stay in memory until the entry returns (AddressSanitizer checks the reads).
struct DestroyCase
{
    const char* name;
    const char* message;
    // True when the message goes to the object being drawn and not to the camera's own object,
    // which decides which of the two recorders acts.
    bool onObject;
};
const DestroyCase kDestroyCases[] = {
    {"PreCull", "OnPreCull", false},
    {"PreRender", "OnPreRender", false},
    {"PostRender", "OnPostRender", false},
    {"WillRenderObject", "OnWillRenderObject", true},
};

class CameraDestroyDuringRenderTest : public CameraRenderTest, public testing::WithParamInterface<DestroyCase>
{
};

// Takes the camera out of its game object before destroying it, so the object's component list
// keeps no pointer to it and TearDown does not destroy it a second time.
void DestroyCameraComponent(CameraMessageRecorder& self)
{
    Camera* camera = self.m_Camera;
    // Makes the action run once, and doubles as the proof that it ran: the test later expects this
    // to be null.
    self.m_Action = nullptr;
    GameObject* gameObject = camera->GetGameObject();
    // Compares by pointer and stops after the removal, since the remaining components change their
    // indices. A camera without a game object skips the search.
    for (size_t i = 0; gameObject != nullptr && i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentAtIndex(i) == camera)
        {
            gameObject->RemoveComponentAtIndex(i);
            break;
        }
    }
    DestroyObject(camera);
}

TEST_P(CameraDestroyDuringRenderTest, CameraIsFreedOnlyWhenTheEntryReturns)
{
    // Both entries, the registry's frame and the standalone render, have to keep the camera alive
    // on their own, so each case runs once through either.
    for (bool standalone : {false, true})
    {
        CameraMessageRecorder* cameraRecorder = nullptr;
        CameraMessageRecorder* objectRecorder = nullptr;
        Camera& camera = CameraWithScene(&cameraRecorder, &objectRecorder);
        Camera& other = NewCamera("other", 1.0f);
        CameraMessageRecorder& actor = GetParam().onObject ? *objectRecorder : *cameraRecorder;
        actor.m_ActOn = GetParam().message;
        actor.m_Action = &DestroyCameraComponent;
        // Read before rendering, because the reference no longer points to a live camera
        // afterwards. From there on the camera is known by this number alone.
        const int32_t id = camera.GetInstanceID();
        if (standalone)
            RenderStandalone(camera);
        else
            GetCameraRegistry()->RenderCameras(0, nullptr);
        EXPECT_EQ(ResolveInstanceID(id), nullptr) << standalone;
        EXPECT_EQ(actor.m_Action, nullptr) << standalone;
        // The registry forgets the camera and keeps rendering the others.
        CameraMessageRecorder::Log().clear();
        GetCameraRegistry()->RenderCameras(0, nullptr);
        for (int32_t listed : GetCameraRegistry()->GetOnscreenCameras())
            EXPECT_NE(listed, id);
        EXPECT_NE(ResolveInstanceID(other.GetInstanceID()), nullptr);
        // The second round builds a new scene in the same member. Without this clean-up the first
        // round's object would be culled again. The old renderers stay in the fake's list and are
        // deleted with it.
        SetCullingSceneFake(nullptr);
        m_Scene.nodes.clear();
        m_Scene.bounds.clear();
    }
}
// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Camera, CameraDestroyDuringRenderTest, testing::ValuesIn(kDestroyCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
} // namespace

namespace
{
// One step of the light culling as the cull asked for it. The far plane is passed to "prepare"
// alone and the other steps store 0; "clear" is given no camera, so its ID is 0 too.
struct LightCullingCall
{
    std::string step;
    int32_t cameraID;
    float farPlane;
};
std::vector<LightCullingCall> s_LightCullingCalls;

// Writes each request to the list instead of culling lights. The number it claims to have gathered
// steers which way the cull goes on.
struct LightCullingRecorder final : ILightCullingService
{
    void PrepareShadowCulling(Camera& camera, CameraCullingOutput& output, float farPlane) override
    {
        s_LightCullingCalls.push_back({"prepare", camera.GetInstanceID(), farPlane});
        EXPECT_TRUE(output.parameters.cullLights);
    }
    int32_t GatherLights(Camera& camera, CameraCullingOutput&) override
    {
        s_LightCullingCalls.push_back({"gather", camera.GetInstanceID(), 0.0f});
        return gathered;
    }
    void RunExtraLightCallbacks(Camera& camera, CameraCullingOutput&) override
    {
        s_LightCullingCalls.push_back({"callbacks", camera.GetInstanceID(), 0.0f});
    }
    void ScheduleLightCulling(Camera& camera, CameraCullingOutput&) override
    {
        s_LightCullingCalls.push_back({"schedule", camera.GetInstanceID(), 0.0f});
    }
    void ClearVisibleLights(CameraCullingOutput& output) override
    {
        s_LightCullingCalls.push_back({"clear", 0, 0.0f});
        EXPECT_TRUE(output.parameters.cullLights);
    }
    // Not recorded, so the expected lists hold just the steps that belong to culling.
    void ReleaseCullingOutput(CameraCullingOutput&) override {}
    // A test sets this to 0 to act out a scene without lights.
    int32_t gathered = 1;
};

std::vector<std::string> LightCullingSteps()
{
    std::vector<std::string> steps;
    for (const LightCullingCall& call : s_LightCullingCalls)
        steps.push_back(call.step);
    return steps;
}

// Does nothing on purpose: being registered is what changes the cull's path.
void LightCullingCallbackNoop(void*, void*, void*, void*, int32_t) {}

// The renderers' side of culling: LOD masks of one data set, recorded per call.
class LODMaskRecorder final : public ICameraSceneService
{
public:
    void ComputeLODMasks(SceneCullingParameters& parameters) override
    {
        cameraIDs.push_back(parameters.cameraInstanceID);
        // Noted at the moment of the call, so the right count shows that the scene's nodes were
        // already in the parameters when the masks were asked for.
        dynamicCounts.push_back(parameters.sources[kSourceDynamicScene].count);
        // Hands out this object's own array, so the recorder has to outlive the cull that reads
        // it.
        parameters.lodMasks[0] = masks;
        parameters.lodMaskCounts[0] = 3;
    }
    void UpdateRenderers() override {}
    void CameraDestroyed(Camera&) override {}

    // Group 1 draws level bit 0, group 2 level bit 1.
    uint8_t masks[3] = {0, 1, 2};
    std::vector<int32_t> cameraIDs;
    std::vector<int32_t> dynamicCounts;
};
} // namespace

// Cameras cull the culling scene itself; only the LOD masks come from the
// renderers' service, after the scene's sources are in place. Without that
// service a node in a LOD group is never drawn, and the others still are.
TEST_F(CameraRenderTest, CameraCullsTheSceneWithTheRenderersLODMasks)
{
    struct LODCase
    {
        int32_t lodGroup;
        uint8_t lodMask;
        bool visibleWithMasks;
    };
    // A grouped node is drawn when its mask shares a bit with its group's. Group 1 has mask 1, so
    // 1 & 1 passes and 1 & 2 = 0 does not; group 2 has mask 2, and 2 & 3 = 2 passes. Group 0 is
    // exempt, since its 0 & 0 would fail. Group 5 lies beyond the three entries.
    const LODCase cases[] = {
        {0, 0, true},  // in no LOD group
        {1, 1, true},  // group 1's level drawn
        {1, 2, false}, // group 1, another level
        {2, 3, true},  // group 2, one of its levels drawn
        {5, 1, false}, // group beyond the mask table
    };
    Camera& camera = NewCamera("camera");
    for (const LODCase& c : cases)
    {
        m_Scene.Add(Vector3f(0, 0, 5));
        m_Scene.nodes.back().lodGroup = c.lodGroup;
        m_Scene.nodes.back().lodMask = c.lodMask;
    }
    m_Scene.Add(Vector3f(0, 0, -50)); // behind the camera
    // Installing copies the nodes into the culling scene, so the LOD fields have to be filled in
    // before this line.
    SetCullingSceneFake(&m_Scene);
    auto visibleCases = [&]
    {
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
        // One slot for each case in the order added, and a last one for the node behind the
        // camera.
        std::vector<bool> visible(std::size(cases) + 1, false);
        // The visible list need not follow the order of adding, so each entry is matched to its
        // renderer by pointer to find its case.
        for (size_t i = 0; i < output.visible[kSourceDynamicScene].size(); ++i)
            for (size_t r = 0; r < m_Scene.renderers.size(); ++r)
                if (output.GetVisibleRenderer(kSourceDynamicScene, static_cast<int32_t>(i)) == m_Scene.renderers[r])
                    visible[r] = true;
        return visible;
    };
    {
        LODMaskRecorder recorder;
        ScopedOwnerService<ICameraSceneService> installed(CameraSceneServiceSlot(), &recorder);
        const std::vector<bool> visible = visibleCases();
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(visible[i], cases[i].visibleWithMasks) << "case " << i;
        EXPECT_FALSE(visible.back());
        // A list with a single ID shows that the masks were asked for once, for this camera.
        EXPECT_EQ(recorder.cameraIDs, std::vector<int32_t>{camera.GetInstanceID()});
        EXPECT_EQ(recorder.dynamicCounts, std::vector<int32_t>{static_cast<int32_t>(std::size(cases)) + 1});
    }
    // The recorder's scope has ended by now. An empty slot takes its place for the rest of the
    // test.
    ScopedOwnerService<ICameraSceneService> none(CameraSceneServiceSlot(), nullptr);
    const std::vector<bool> visible = visibleCases();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(visible[i], cases[i].lodGroup == 0) << "case " << i;
    EXPECT_FALSE(visible.back());
}

// A cull that culls lights prepares shadow culling, then schedules the light
// culling after the scene culling, once each; a cull without the request bit
// asks nothing of the lights module.
TEST_F(CameraRenderTest, LightCullingRunsOncePerCullThatAsksForIt)
{
    LightCullingRecorder recorder;
    ScopedOwnerService<ILightCullingService> installed(LightCullingServiceSlot(), &recorder);
    s_LightCullingCalls.clear();
    Camera& camera = CameraWithScene(nullptr, nullptr);
    // An unusual distance, so that finding it in the first recorded step shows it came from this
    // camera.
    camera.SetFar(250.0f);
    {
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
        EXPECT_TRUE(output.done);
    }
    ASSERT_EQ(LightCullingSteps(), (std::vector<std::string>{"prepare", "gather", "callbacks", "schedule"}));
    EXPECT_EQ(s_LightCullingCalls[0].cameraID, camera.GetInstanceID());
    EXPECT_EQ(s_LightCullingCalls[0].farPlane, 250.0f);

    s_LightCullingCalls.clear();
    // Built by hand with no flags set, unlike CullWithFlags, which asks for light culling even
    // when given 0.
    CameraCullingRequest request;
    request.camera = &camera;
    CameraCullingOutput withoutLights;
    camera.Cull(request, withoutLights);
    EXPECT_TRUE(withoutLights.done);
    EXPECT_TRUE(s_LightCullingCalls.empty());

    // A frame through the registry culls each camera once.
    GetCameraRegistry()->RenderCameras(0, nullptr);
    // Four steps make one full cull. A second cull in the frame would give eight.
    EXPECT_EQ(s_LightCullingCalls.size(), 4u);
}

// Without lights and without light-culling callbacks the output's list is
// emptied and nothing is scheduled; with a callback the lights module runs
// the callbacks and the jobs are scheduled even with no light of the
// engine's own.
TEST_F(CameraRenderTest, LightCullingWithoutLightsEmptiesTheListUnlessACallbackAddsSome)
{
    LightCullingRecorder recorder;
    recorder.gathered = 0;
    ScopedOwnerService<ILightCullingService> installed(LightCullingServiceSlot(), &recorder);
    s_LightCullingCalls.clear();
    Camera& camera = CameraWithScene(nullptr, nullptr);
    {
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
    }
    EXPECT_EQ(LightCullingSteps(), (std::vector<std::string>{"prepare", "gather", "clear"}));

    s_LightCullingCalls.clear();
    GetEngineCallbacks().LightCulling.Register(&LightCullingCallbackNoop);
    {
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
    }
    // Removed before the check, so a failing comparison cannot leave the callback behind for other
    // tests.
    GetEngineCallbacks().LightCulling.Unregister(&LightCullingCallbackNoop);
    EXPECT_EQ(LightCullingSteps(), (std::vector<std::string>{"prepare", "gather", "callbacks", "schedule"}));
}

// A canvas batch of the scene-wide list in front of the test camera.
CanvasBatchIntermediateRenderer* AddBatchInView()
{
    Matrix4x4f at;
    at.MakeTranslation(Vector3f(0, 0, 5));
    const AABB unit(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    return CanvasBatchIntermediateRenderer::Create(nullptr, nullptr, nullptr, 0, nullptr, at, 0, unit, 0, 0, 0, 0,
                                                   nullptr);
}

// A listener that adds intermediate renderers while the cull dispatches
// "OnWillRenderObject" moves the list's storage; the cull reads what the list
// held when it began, and the added batches wait for the next cull.
TEST_F(CameraRenderTest, BatchesAddedByWillRenderListenersLeaveTheCullIntact)
{
    CameraMessageRecorder* objectRecorder = nullptr;
    Camera& camera = CameraWithScene(nullptr, &objectRecorder);
    CanvasBatchIntermediateRenderer* first = AddBatchInView();
    objectRecorder->m_ActOn = "OnWillRenderObject";
    objectRecorder->m_Action = [](CameraMessageRecorder& self)
    {
        // The second cull below sends the message again; without this it would add another 100
        // batches.
        self.m_Action = nullptr;
        for (int32_t i = 0; i < 100; ++i)
            AddBatchInView();
    };
    CameraCullingOutput output;
    Camera::CullWithFlags(camera, output, 0);
    EXPECT_TRUE(output.done);
    // The first batch plus the 100 added by the listener. They are in the list at once, though
    // this cull reports just the one it started with.
    EXPECT_EQ(GetGlobalIntermediateRenderers().GetCount(), 101u);
    ASSERT_EQ(output.visible[kSourceGlobalIntermediate].size(), 1u);
    EXPECT_EQ(output.GetVisibleRenderer(kSourceGlobalIntermediate, 0), first);
    // The scene's object and the first batch.
    EXPECT_EQ(output.GetVisibleCount(), 2u);

    CameraCullingOutput next;
    Camera::CullWithFlags(camera, next, 0);
    EXPECT_EQ(next.visible[kSourceGlobalIntermediate].size(), 101u);
}

namespace
{
// Adds the script classes to those the shared camera support registers, so the test below can
// create their objects.
const TestClassRegistration s_ScriptablePipelineClasses(
    []
    {
        MonoManager::RegisterClass();
        MonoBehaviour::RegisterClass();
    });
} // namespace

// The built-in loops give way only to a pipeline asset that is alive while
// scripting runs.
TEST_F(CameraRenderTest, TheScriptablePipelineNeedsScriptingAndALiveAsset)
{
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no pipeline asset";
    auto* asset = NewTestObject<MonoBehaviour>();
    // The setting stores an instance ID and not a pointer. Once the asset is destroyed the ID
    // finds nothing, which is why the setting can stay as it is and still count as having no
    // pipeline.
    Settings().m_CustomRenderPipeline.SetInstanceID(asset->GetInstanceID());
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no scripting";
    auto* scripting = NewTestObject<MonoManager>();
    SetManagerInTable(kMonoManagerSlot, scripting);
    EXPECT_TRUE(IsScriptableRenderPipelineActive());
    DestroyObject(asset);
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "the asset was destroyed";
    Settings().m_CustomRenderPipeline.SetInstanceID(0);
    // The table is emptied before the manager is destroyed, so it never points to a dead object.
    SetManagerInTable(kMonoManagerSlot, nullptr);
    DestroyObject(scripting);
}

// Whatever the script side does with the context (a raising call leaves the
// same scope), its temporaries go back and its culling outputs go.
TEST_F(CameraRenderTest, TheRenderContextGivesBackWhatItHolds)
{
    RenderTextureDesc desc;
    desc.width = 8;
    desc.height = 8;
    // Kept outside the block, because the check happens after the context is gone.
    RenderTextureID texture = 0;
    {
        ScriptableRenderContext context;
        EXPECT_EQ(LiveScriptableRenderContextCount(), 1);
        texture = context.GetTemporaryRenderTexture(desc);
        ASSERT_NE(texture, 0);
        context.NewCullingOutput();
        // The large request makes the context hold more than one page, so its destruction has
        // several to give back.
        EXPECT_NE(context.Allocate(40000, 16), nullptr) << "past the first page";
    }
    EXPECT_EQ(LiveScriptableRenderContextCount(), 0);
    // The fake notes each temporary handed back, so finding the ID here shows the context's
    // destructor returned it; the test itself never does.
    const std::vector<int32_t>& released = CameraTestTextures().released;
    EXPECT_NE(std::find(released.begin(), released.end(), texture), released.end());
}
