// A camera's target and its built-in depth textures: which textures a render
// makes for its mode, path and shadows, how they are cleared, published and
// given back, "SOFTPARTICLES_ON", and the target rules of SetTargetTexture
// and of a released render texture.
#include <optional>

#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/Tests/FakeShadowsService.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
// One Clear call together with the texture that was active when it came, so that a test can look
// up the clear of a given target by id.
struct RecordedClear
{
    int32_t target = 0;
    uint32_t flags = 0;
    ColorRGBAf color;
    float depth = 0.0f;
    uint32_t stencil = 0;
};

// Passes each clear on to the test device and keeps a copy in call order.
class ClearRecordingDevice : public ShaderTestDevice
{
public:
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        ShaderTestDevice::Clear(flags, color, depth, stencil);
        // Clear has no target argument; the target is whatever texture is active at this moment,
        // so it has to be noted with the call and cannot be recovered after the frame.
        m_Clears.push_back({CameraTestTextures().active, flags, color, depth, stencil});
    }
    std::vector<RecordedClear> m_Clears;
};

class CameraDepthTexturesTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        // Installed after the base set-up, so that this device is the current one when a test
        // renders.
        SetCurrentGfxDevice(&m_ClearDevice);
        // Format 1 is the colour format in which the depth texture is expected to be requested, so
        // it has to count as supported.
        GetGraphicsCaps().renderTextureFormatSupported[1] = true;
        // The table row with rendering path 3 expects deferred behaviour and relies on this
        // capability.
        GetGraphicsCaps().deferredShadingSupported = true;
        m_ShadowsInstalled.emplace(ShadowsServiceSlot(), &m_Shadows);
    }
    void TearDown() override
    {
        // The scope that installed the fake service ends before the base fixture goes down, while
        // m_Shadows is still alive.
        m_ShadowsInstalled.reset();
        RenderLoopFixture::TearDown();
    }
    void RenderFrame() { GetCameraRegistry()->RenderCameras(0, nullptr); }
    // The names of the built-in textures the frame asked the pool for.
    static std::vector<std::string> BuiltinRequests()
    {
        // Keeps the order of the requests. A request may have no name, so the pointer is tested
        // before it becomes a string. The prefix "Camera Depth" matches both "Camera DepthTexture"
        // and "Camera DepthNormalsTexture".
        std::vector<std::string> names;
        for (const RenderTextureDesc& desc : CameraTestTextures().requests)
            if (desc.name != nullptr && std::string(desc.name).rfind("Camera Depth", 0) == 0)
                names.push_back(desc.name);
        return names;
    }
    // Tests that expect a depth-normals texture call this before they render, so that the settings
    // hold a shader to draw it with.
    void UseDepthNormalsShader()
    {
        Settings().m_DepthNormals.m_Shader = PPtr<Shader>(NewShader("Hidden/Test Depth Normals", {{""}}));
    }
    // Reads the global keywords after the frame, so it reports the state the last render left
    // behind.
    bool SoftParticlesOn() const
    {
        return GetGlobalPassApplyContext()->keywords.Test(ShaderKeywordRegistry::Intern("SOFTPARTICLES_ON"));
    }

    ClearRecordingDevice m_ClearDevice;
    FakeShadowsService m_Shadows;
    // Declared after m_Shadows, whose address it is given, and therefore destroyed before it. The
    // optional lets SetUp and TearDown choose when the service is installed and removed.
    std::optional<ScopedOwnerService<IShadowsService>> m_ShadowsInstalled;
};

using Names = std::vector<std::string>;

TEST_F(CameraDepthTexturesTest, TexturesFollowTheModeThePathAndTheShadows)
{
    // One combination of settings and the textures it must request, in order. The mode is a bit
    // mask: 1 asks for depth, 2 for depth-normals, and 3 for both.
    struct Row
    {
        int32_t path;
        uint32_t mode;
        bool cascades;
        int32_t screenSpaceShadows;
        bool shadowedMainLight;
        Names expected;
    };
    const Names depth{"Camera DepthTexture"};
    const Names normals{"Camera DepthNormalsTexture"};
    // The last four rows have mode 0, so the camera itself asks for nothing. Depth is then made
    // only when cascades, screen-space shadows and a shadowed main light come together; the first
    // of the four has all three, and each of the others switches off one.
    const Row rows[] = {
        {1, 1, false, 1, false, depth},
        {1, 2, false, 1, false, normals},
        {1, 3, false, 1, false, {"Camera DepthTexture", "Camera DepthNormalsTexture"}},
        // Deferred rendering supplies normals itself and needs the depth.
        {3, 2, false, 1, false, depth},
        // Screen-space shadows of a shadowed directional light sample depth.
        {1, 0, true, 1, true, depth},
        {1, 0, true, 1, false, {}},
        {1, 0, true, 0, true, {}},
        {1, 0, false, 1, true, {}},
    };
    UseDepthNormalsShader();
    Camera& camera = NewCamera("camera");
    for (const Row& row : rows)
    {
        // One camera renders all the rows, so the requests of the row before must go, or they
        // would be counted again.
        CameraTestTextures().requests.clear();
        camera.SetRenderingPath(row.path);
        camera.SetDepthTextureMode(row.mode);
        // Cascades are a setting per graphics tier; written to any tier but the active one, the
        // value would not reach this render.
        Settings().GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = row.cascades;
        Settings().m_ScreenSpaceShadows.m_Mode = row.screenSpaceShadows;
        m_Shadows.mainLightShadows = row.shadowedMainLight;
        RenderFrame();
        EXPECT_EQ(BuiltinRequests(), row.expected) << "path " << row.path << " mode " << row.mode << " cascades "
                                                   << row.cascades << " shadowed light " << row.shadowedMainLight;
    }
}

TEST_F(CameraDepthTexturesTest, SoftParticlesNeedAPerspectiveCameraWithADepthTexture)
{
    // The first row meets all three conditions and each of the others breaks exactly one:
    // orthographic, no depth texture, quality setting off. As the first row leaves the keyword on,
    // the next one also shows that a frame turns it off again.
    struct Row
    {
        bool orthographic;
        uint32_t mode;
        bool qualitySoftParticles;
        bool expected;
    };
    const Row rows[] = {
        {false, 1, true, true},
        {true, 1, true, false},
        {false, 0, true, false},
        {false, 1, false, false},
    };
    Camera& camera = NewCamera("camera");
    camera.SetRenderingPath(1);
    for (const Row& row : rows)
    {
        camera.SetOrthographic(row.orthographic);
        camera.SetDepthTextureMode(row.mode);
        CameraTestTextures().qualitySoftParticles = row.qualitySoftParticles;
        RenderFrame();
        EXPECT_EQ(SoftParticlesOn(), row.expected)
            << "orthographic " << row.orthographic << " mode " << row.mode << " quality " << row.qualitySoftParticles;
    }
}

TEST_F(CameraDepthTexturesTest, BuiltinTexturesAreClearedPublishedAndGivenBack)
{
    UseDepthNormalsShader();
    Camera& camera = NewCamera("camera");
    camera.SetRenderingPath(1);
    // Mode 3 asks for both textures, so a single frame covers the two of them.
    camera.SetDepthTextureMode(3);
    RenderFrame();

    // Zero stands for "not requested"; the assertions after the loop stop the test if either id is
    // still zero.
    int32_t depth = 0;
    int32_t normals = 0;
    for (size_t i = 0; i < CameraTestTextures().requests.size(); ++i)
    {
        const RenderTextureDesc& desc = CameraTestTextures().requests[i];
        const std::string name = desc.name != nullptr ? desc.name : "";
        // Request descriptions carry no id, so it is worked out from the position: the test pool
        // numbers its textures from 5000 in request order, which makes the request at index 2
        // texture 5002.
        const int32_t id = 5000 + static_cast<int32_t>(i);
        if (name == "Camera DepthTexture")
        {
            depth = id;
            EXPECT_EQ(desc.colorFormat, 1);
            EXPECT_EQ(desc.depthFormat, 2);
        }
        else if (name == "Camera DepthNormalsTexture")
        {
            normals = id;
            EXPECT_EQ(desc.colorFormat, 0);
            EXPECT_EQ(desc.depthFormat, 2);
        }
        // The read-write mode is checked for every named request, not just for the two depth
        // textures.
        if (!name.empty())
        {
            EXPECT_EQ(desc.readWrite, 1) << name;
        }
    }
    ASSERT_NE(depth, 0);
    ASSERT_NE(normals, 0);
    // A later clear of the same texture overwrites an earlier one, so the checks below see the
    // last clear each texture got.
    std::optional<RecordedClear> depthClear, normalsClear;
    for (const RecordedClear& clear : m_ClearDevice.m_Clears)
    {
        if (clear.target == depth)
            depthClear = clear;
        if (clear.target == normals)
            normalsClear = clear;
    }
    ASSERT_TRUE(depthClear.has_value());
    ASSERT_TRUE(normalsClear.has_value());
    EXPECT_EQ(depthClear->flags, 7u);
    EXPECT_EQ(depthClear->color, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(depthClear->depth, 1.0f);
    EXPECT_EQ(depthClear->stencil, 0u);
    EXPECT_EQ(normalsClear->color, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(normalsClear->depth, 1.0f);
    EXPECT_EQ(CameraTestTextures().filterModes[depth], 0) << "point filtering";

    ShaderPropertySheet& global = *GetGlobalPassApplyContext()->globalSheet;
    // A property the sheet does not hold has a negative offset and is reported as 0. Both expected
    // ids are known to be non-zero by now, so an unpublished texture cannot pass for a published
    // one.
    const auto published = [&](const char* name)
    {
        const int32_t offset = global.FindTextureValueOffset(FastPropertyName(name));
        return offset < 0 ? 0 : global.GetTextureValue(offset).textureID;
    };
    // The frame is over, yet the global properties still hold the ids. Both depth names must point
    // at the same texture.
    EXPECT_EQ(published("_CameraDepthTexture"), depth);
    EXPECT_EQ(published("_LastCameraDepthTexture"), depth);
    EXPECT_EQ(published("_CameraDepthNormalsTexture"), normals);

    // Giving back has two sides: the pool must have received both ids, and the camera must have
    // dropped its own, so that its getters return 0.
    const std::vector<int32_t>& released = CameraTestTextures().released;
    EXPECT_NE(std::find(released.begin(), released.end(), depth), released.end());
    EXPECT_NE(std::find(released.begin(), released.end(), normals), released.end());
    EXPECT_EQ(camera.GetDepthTexture(), 0);
    EXPECT_EQ(camera.GetDepthNormalsTexture(), 0);
}

// A render on demand publishes and releases its own depth textures; unless
// it is told not to save the state, the textures published before come back.
TEST_F(CameraDepthTexturesTest, AStandaloneRenderGivesBackTheGlobalDepthTextures)
{
    UseDepthNormalsShader();
    Camera& camera = NewCamera("camera");
    camera.SetRenderingPath(1);
    camera.SetDepthTextureMode(3);
    ShaderPropertySheet& global = *GetGlobalPassApplyContext()->globalSheet;
    const auto published = [&](const char* name)
    {
        const int32_t offset = global.FindTextureValueOffset(FastPropertyName(name));
        return offset < 0 ? 0 : global.GetTextureValue(offset).textureID;
    };
    // The first pass renders with kRenderFlagSetViewport and expects the old textures back; the
    // second uses kRenderFlagStandalone and expects them to stay replaced.
    for (const bool saveState : {true, false})
    {
        // 4242 and 4343 are marker ids standing for textures published earlier. They are written
        // before each render so that both passes start from the same state.
        global.SetTextureByID(FastPropertyName("_CameraDepthTexture"), 4242, 2, 0);
        global.SetTextureByID(FastPropertyName("_CameraDepthNormalsTexture"), 4343, 2, 0);
        camera.StandaloneRender(saveState ? Camera::kRenderFlagSetViewport : Camera::kRenderFlagStandalone, nullptr, "",
                                &Camera::DefaultPerformRenderFunction::Instance());
        // Comparing the equality with saveState checks both directions: the marker must be back
        // when it is true and must be gone when it is false.
        EXPECT_EQ(published("_CameraDepthTexture") == 4242, saveState);
        EXPECT_EQ(published("_CameraDepthNormalsTexture") == 4343, saveState);
    }
}

TEST_F(CameraDepthTexturesTest, AnEmptyPoolSkipsTheTextureSilently)
{
    Camera& camera = NewCamera("camera");
    camera.SetRenderingPath(1);
    camera.SetDepthTextureMode(1);
    // From here on the pool turns down each request.
    CameraTestTextures().refuse = true;
    ScopedLogCapture log;
    RenderFrame();
    // A refused request is still listed, which shows that the camera did ask and that the texture
    // is missing because of the refusal, not because the mode was ignored.
    EXPECT_EQ(BuiltinRequests(), Names{"Camera DepthTexture"});
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(camera.GetDepthTexture(), 0);
}

TEST_F(CameraDepthTexturesTest, SettingTheSameTargetAgainChangesNothing)
{
    Camera& camera = NewCamera("camera");
    const int32_t texture = AddRenderTexture(64, 32);
    camera.SetTargetTexture(texture);
    const std::list<int32_t>& offscreen = GetCameraRegistry()->GetOffscreenCameras();
    // Counting, rather than just finding, also shows that the camera is not listed twice.
    EXPECT_EQ(std::count(offscreen.begin(), offscreen.end(), camera.GetInstanceID()), 1);
    EXPECT_EQ(camera.GetCurrentTarget(), texture);
    // 999 is a marker. A call that really changes the target overwrites the current target, as the
    // first one did, so a marker that survives shows that the repeated call returned early.
    camera.SetCurrentTarget(999);
    camera.SetTargetTexture(texture);
    EXPECT_EQ(camera.GetCurrentTarget(), 999) << "the second call did nothing";

    // Going back to 0 is a real change: the camera must move to the onscreen list, and only the
    // call after that is a repeat.
    camera.SetTargetTexture(0);
    const std::list<int32_t>& onscreen = GetCameraRegistry()->GetOnscreenCameras();
    EXPECT_EQ(std::count(onscreen.begin(), onscreen.end(), camera.GetInstanceID()), 1);
    camera.SetCurrentTarget(999);
    camera.SetTargetTexture(0);
    EXPECT_EQ(camera.GetCurrentTarget(), 999) << "null again with the same back-buffer surfaces does nothing";
}

TEST_F(CameraDepthTexturesTest, AReleasedTargetDetachesAndOnlyEnabledCamerasComplain)
{
    Camera& enabled = NewCamera("enabled");
    Camera& disabled = NewCamera("disabled");
    const int32_t texture = AddRenderTexture(64, 32);
    enabled.SetTargetTexture(texture);
    disabled.SetTargetTexture(texture);
    // Disabled after its target was set, so it still refers to the texture when that is released.
    disabled.SetEnabled(false);
    // Capturing starts after the set-up, so the single entry expected below can come only from the
    // detach call.
    ScopedLogCapture log;
    // The function is static and gets just the texture id, so it has to find the cameras using it
    // by itself, disabled ones included: both must end up with target 0.
    Camera::DetachReleasedTargetTexture(texture);
    EXPECT_EQ(enabled.GetTargetTexture(), 0);
    EXPECT_EQ(disabled.GetTargetTexture(), 0);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "Releasing render texture that is set as Camera.targetTexture!");
    // The entry carries the camera's instance id, which tells the enabled camera from the disabled
    // one; the message text is the same for any camera.
    EXPECT_EQ(entries[0].instanceID, enabled.GetInstanceID());
}
// What a command buffer's built-in targets name: the camera's current target
// always; the active texture and the stack's built-in textures only while a
// stack renders, each slot by its own type.
TEST_F(CameraDepthTexturesTest, BuiltinTargetsResolveThroughTheRenderingStack)
{
    Camera& camera = NewCamera("camera");
    const int32_t active = AddRenderTexture(16, 16);
    // With a texture active, type 1 would have something to return; the 0 expected below is
    // therefore due to the absent stack and not to an empty slot.
    CameraTestTextures().active = active;
    camera.SetCurrentTarget(AddRenderTexture(64, 32));
    EXPECT_EQ(GetBuiltinRenderTarget(&camera, 2), camera.GetCurrentTarget());
    // Type 2 is read from the camera, so without a camera there is nothing to name and the result
    // is 0.
    EXPECT_EQ(GetBuiltinRenderTarget(nullptr, 2), 0);
    for (int32_t type : {1, 5})
        EXPECT_EQ(GetBuiltinRenderTarget(&camera, type), 0) << "type " << type << " without a stack";

    // Makes a current stack that lasts to the end of the test, so the order matters: the checks
    // without a stack had to come first.
    CameraStackScope scope(camera);
    CameraStackState* stack = GetCameraRegistry()->GetCurrentStack();
    ASSERT_NE(stack, nullptr);
    const RenderTextureID made = stack->GetBuiltinTemporary(5, 32, 32, 0, 0, 0, 0, 1);
    ASSERT_NE(made, 0);
    // Set once more, so that the row for type 1 does not depend on what opening the stack and
    // making the texture did to the active texture.
    CameraTestTextures().active = active;
    struct Row
    {
        int32_t type;
        RenderTextureID expected;
    };
    // Type 5 is the one made above. Type 6 was not requested from this stack and gives 0 although
    // its neighbour is filled; 19, 20 and the negative type must give 0 as well.
    const Row rows[] = {{1, active}, {2, camera.GetCurrentTarget()}, {5, made}, {6, 0}, {19, 0}, {20, 0}, {-1, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(GetBuiltinRenderTarget(&camera, row.type), row.expected) << "type " << row.type;
}
} // namespace
