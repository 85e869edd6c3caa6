// Replaying a command buffer on the device: the commands it runs, the ones
// it refuses, and the device state it gives back.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/renderers/CameraCommandBuffers.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/renderers/RenderingCommandBufferExecution.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
// Replays go through m_Context, whose global sheet is m_Globals, so global properties set by
// commands can be read back with GlobalFloat. The fixture also makes sure that the property name
// table exists.
class CommandBufferExecutionTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        RunRuntimeInitCallbacks(); // makes the set of messages logged once (first call only)
        // The set of messages already logged outlives a single test. Without this, a message some
        // earlier test had triggered would be swallowed and the counts below would be 0.
        ClearLoggedMessages();
        // The table is global and may already be there. Remembering who made it lets TearDown
        // remove just the one made here.
        m_OwnNames = !IsPropertyNameTableCreated();
        if (m_OwnNames)
            InitPropertyNameTable();
        m_Context.globalSheet = &m_Globals;
    }
    void TearDown() override
    {
        // The sheet is emptied while the name table its properties are keyed by still exists.
        m_Globals.Clear();
        if (m_OwnNames)
            CleanupPropertyNameTable();
        CameraFixture::TearDown();
    }
    // Puts a bare word into the stream without going through AppendCommand, so a value that is no
    // command kind can stand where the replay expects a command's ID.
    static void AppendWord(RenderingCommandBuffer& buffer, uint32_t word) { buffer.AppendStreamBytes(&word, 4); }
    static void SetDepthBias(RenderingCommandBuffer& buffer, float bias, float slope)
    {
        const float payload[2] = {bias, slope};
        buffer.AppendCommand(kSetDepthBias, payload, sizeof(payload));
    }
    float GlobalFloat(const char* name)
    {
        // A property that was never set reads as 0, so the tests store non-zero values to tell the
        // two apart.
        const int32_t index = m_Globals.FindProperty(FastPropertyName(name), kShaderPropFloat);
        return index >= 0 ? m_Globals.GetFloat(index) : 0.0f;
    }

    bool m_OwnNames = false;
    ShaderPropertySheet m_Globals;
    PassApplyContext m_Context;
};

TEST_F(CommandBufferExecutionTest, AnUnknownFirstCommandRunsNothingAndNamesNoPreviousCommand)
{
    RenderingCommandBuffer buffer("unknown first");
    // The replay can't know how long an unknown command's payload is, so it has no way to find the
    // next command. The float recorded after it must therefore stay unset.
    AppendWord(buffer, 40);
    buffer.SetGlobalFloat(FastPropertyName("_AfterUnknown").index, 2.0f);
    ScopedLogCapture log;
    ExecuteCommandBuffer(buffer, m_Context, nullptr, 0);
    // The unknown command is the first in the stream, and the message still carries a number in
    // the previous-command place: 33.
    EXPECT_TRUE(log.Contains("Unknown RenderingCommandBuffer command: 40 (previous command: 33) in unknown first"));
    EXPECT_EQ(0.0f, GlobalFloat("_AfterUnknown")) << "nothing after the unknown id runs";
}

TEST_F(CommandBufferExecutionTest, ACutStreamEndsTheReplayAndTheStateIsStillRestored)
{
    GfxDevice& device = *CurrentGfxDevice();
    // A known starting bias, so that the zeros checked after the replay are the restored values.
    device.SetUserDepthBias(0.0f, 0.0f);
    RenderingCommandBuffer buffer("cut");
    buffer.SetGlobalFloat(FastPropertyName("_BeforeCut").index, 3.0f);
    SetDepthBias(buffer, 4.0f, 5.0f);
    // A matrix command whose payload stops after 10 of its 68 bytes.
    const uint8_t part[10] = {};
    // This has to be the last command recorded: the stream must end inside its payload. The full
    // payload would be a 4-byte name and 64 bytes of matrix.
    buffer.AppendCommand(kSetGlobalMatrix, part, sizeof(part));
    ScopedLogCapture log;
    ExecuteCommandBuffer(buffer, m_Context, nullptr, 0);
    EXPECT_EQ(3.0f, GlobalFloat("_BeforeCut")) << "whole commands before the cut run";
    EXPECT_EQ(1u, log.Errors().size());
    // Starts at a value neither replay can leave behind, so a getter that wrote nothing would be
    // noticed.
    float bias = -1.0f;
    float slope = -1.0f;
    device.GetUserDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias) << "the depth bias is given back";
    EXPECT_EQ(0.0f, slope);

    // With the state kept the command's bias stays.
    ExecuteCommandBuffer(buffer, m_Context, nullptr, kCommandBufferKeepState);
    device.GetUserDepthBias(bias, slope);
    EXPECT_EQ(4.0f, bias);
    EXPECT_EQ(5.0f, slope);
}

TEST_F(CommandBufferExecutionTest, AMissingTemporaryTargetIsReportedOnceAndTheTargetsStay)
{
    // A known value for the active target, which the refused command must leave as it is.
    CameraTestTextures().active = 0;
    RenderingCommandBuffer buffer("targets");
    RenderTargetIdentifier missing;
    // The name is registered in the table but no temporary was allocated under it, so the look-up
    // by name fails and the message can still print the name.
    missing.nameID = FastPropertyName("_NeverAllocated").index;
    int32_t payload[6] = {missing.textureID, missing.builtinType, missing.nameID, 0, 0, 0};
    buffer.AppendCommand(kSetRenderTarget, payload, sizeof(payload));
    ScopedLogCapture log;
    // Replaying twice shows that the message is logged once, not once a frame.
    for (int32_t frame = 0; frame < 2; ++frame)
        ExecuteCommandBuffer(buffer, m_Context, nullptr, 0);
    EXPECT_EQ(1u, log.Count("CommandBuffer: temporary render texture _NeverAllocated not found while executing targets "
                            "(SetRenderTarget)"));
    EXPECT_EQ(0, CameraTestTextures().active);
}

// A built-in target resolves through the camera being rendered and its
// stack: the camera's current target, a built-in texture the stack made; one
// it did not make is reported and the target stays.
TEST_F(CommandBufferExecutionTest, BuiltinTargetsNameTheRenderingCamerasTextures)
{
    Camera& camera = NewCamera("camera");
    // Makes the camera the one being rendered for the length of the test; the built-in types are
    // resolved through it and its stack.
    CameraStackScope scope(camera);
    const RenderTextureID made = GetCameraRegistry()->GetCurrentStack()->GetBuiltinTemporary(5, 32, 32, 0, 0, 0, 0, 1);
    ASSERT_NE(made, 0);
    camera.SetCurrentTarget(AddRenderTexture(64, 32));
    // Texture ID 0 and name -1 leave the built-in type as the only thing that identifies the
    // target. The state is kept because otherwise the old target would be back before active is
    // read.
    const auto setTarget = [&](int32_t type)
    {
        RenderingCommandBuffer buffer("built-in");
        int32_t payload[6] = {0, type, -1, 0, 0, 0};
        buffer.AppendCommand(kSetRenderTarget, payload, sizeof(payload));
        ExecuteCommandBuffer(buffer, m_Context, nullptr, kCommandBufferKeepState);
        return CameraTestTextures().active;
    };
    EXPECT_EQ(setTarget(2), camera.GetCurrentTarget());
    EXPECT_EQ(setTarget(5), made);
    ScopedLogCapture log;
    // Depends on the call before it: the kept state left the type 5 texture bound, and the failed
    // look-up of type 6 must not replace it.
    EXPECT_EQ(setTarget(6), made) << "a texture the stack never made leaves the target";
    EXPECT_EQ(1u, log.Count("CommandBuffer: built-in render texture type 6 not found while executing built-in "
                            "(SetRenderTarget)"));
}

TEST(CommandBufferDrawSubMeshTest, ASubMeshPastTheNodesCountDrawsItsLast)
{
    struct Case
    {
        int32_t first;
        int32_t count;
        int32_t subMesh;
        uint32_t drawn;
    };
    // The index is clamped to count - 1 and then added to first: {3, 2, 5} gives 3 + min(5, 1) =
    // 4. A count of 0 turns the clamp off: {0, 0, 5} gives 5 and {2, 0, 1} gives 3.
    const Case cases[] = {{0, 2, 5, 1}, {0, 2, 1, 1}, {3, 2, 5, 4}, {0, 0, 5, 5}, {2, 0, 1, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(c.drawn, CommandBufferDrawSubMesh(c.first, c.count, c.subMesh))
            << c.first << " + " << c.subMesh << " of " << c.count;
}

// A clear inside a smaller viewport on a device that clears whole targets
// only goes through the shader clear, as every other clear of the engine.
TEST_F(CommandBufferExecutionTest, ClearsOfAViewportFollowTheDevicesClearRules)
{
    // The caps are global, so the value is put back at the end. The loop uses EXPECT, which
    // doesn't return early, so the restoring line is reached after a failed check too.
    const bool saved = GetGraphicsCaps().viewportClearSupported;
    for (const bool viewportClears : {true, false})
    {
        GetGraphicsCaps().viewportClearSupported = viewportClears;
        RenderingCommandBuffer buffer("clear");
        const int32_t viewport[4] = {1, 2, 30, 40};
        buffer.AppendCommand(kSetViewportRect, viewport, sizeof(viewport));
        const float colour[4] = {0, 0, 0, 1};
        buffer.ClearRenderTarget(colour, 7, 1.0f, 0);
        // Drops calls made earlier, so the count covers this replay alone.
        m_Device.ClearCalls();
        ExecuteCommandBuffer(buffer, m_Context, nullptr, 0);
        // The device's own clear is called once when it can clear a viewport and not at all when
        // it can't, as the shader clear then does the work.
        EXPECT_EQ(m_Device.CountOf(8), viewportClears ? 1u : 0u) << "device clears, viewport clears " << viewportClears;
    }
    GetGraphicsCaps().viewportClearSupported = saved;
}

TEST_F(CommandBufferExecutionTest, TheDevicesMatricesAreTheSameBeforeAndAfter)
{
    GfxDevice& device = *CurrentGfxDevice();
    Matrix4x4f world;
    world.MakeIdentity();
    // The three matrices all differ, so a restore that swapped two of them would fail the
    // comparison.
    world.Get(0, 3) = 3.0f;
    Matrix4x4f view;
    view.MakeIdentity();
    view.Get(1, 3) = -2.0f;
    Matrix4x4f projection;
    projection.MakePerspective(50.0f, 1.5f, 0.5f, 80.0f);
    // A new view resets the world matrix: the world comes last.
    device.StoreProjection(projection);
    device.StoreViewTransform(view);
    device.StoreWorldTransform(world);

    RenderingCommandBuffer buffer("matrices");
    // These commands change the depth bias and viewport and clear a part of the target, without
    // setting a matrix themselves. A matrix that differs afterwards was left behind by the replay.
    SetDepthBias(buffer, 1.0f, 1.0f);
    const int32_t viewport[4] = {1, 2, 30, 40};
    buffer.AppendCommand(kSetViewportRect, viewport, sizeof(viewport));
    const float colour[4] = {0, 0, 0, 1};
    buffer.ClearRenderTarget(colour, 7, 1.0f, 0);
    ExecuteCommandBuffer(buffer, m_Context, nullptr, 0);
    EXPECT_TRUE(CompareApproximately4x4(world, device.GetWorldMatrix(), 1e-6f));
    EXPECT_TRUE(CompareApproximately4x4(view, device.GetViewMatrix(), 1e-6f));
    EXPECT_TRUE(CompareApproximately4x4(projection, device.GetProjectionMatrix(), 1e-6f));
}
} // namespace

namespace
{
// One list for both the buffers and the skybox, so their order relative to each other can be
// checked.
std::vector<std::string> s_CameraEventLog;

// Stands in for the real executor: it notes the buffer's name and runs none of its commands.
void RecordReplay(RenderingCommandBuffer& buffer, void*, void*)
{
    s_CameraEventLog.push_back(buffer.GetName().c_str());
}

class RecordingSkybox final : public ISkyboxService
{
public:
    // The object's own address serves as a non-null answer. There is no Material behind it, so the
    // result must not be dereferenced.
    Material* SkyboxMaterial(Camera&) override { return reinterpret_cast<Material*>(this); }
    void DrawSkybox(Camera&) override { s_CameraEventLog.push_back("skybox"); }
};

TEST_F(CommandBufferExecutionTest, CameraBuffersRunAroundTheSkyboxAndOnceAfterEachRender)
{
    s_CameraEventLog.clear();
    RegisterCameraCommandBufferService();
    SetCommandBufferExecutor(&RecordReplay);
    RecordingSkybox skybox;
    SkyboxServiceSlot().Register(&skybox);
    Camera& camera = NewCamera("camera");
    camera.SetClearFlags(Camera::kClearSkybox);
    auto* beforeSky = new RenderingCommandBuffer("before sky");
    auto* afterSky = new RenderingCommandBuffer("after sky");
    auto* afterAll = new RenderingCommandBuffer("after everything");
    // Events 14 and 15 lie just before and after the skybox, and 20 comes after everything else.
    EXPECT_TRUE(AddCameraCommandBuffer(camera, 14, beforeSky));
    EXPECT_TRUE(AddCameraCommandBuffer(camera, 15, afterSky));
    EXPECT_TRUE(AddCameraCommandBuffer(camera, 20, afterAll));
    // Events run from 0 to 22, so 23 is the first one refused.
    EXPECT_FALSE(AddCameraCommandBuffer(camera, 23, afterAll)) << "a camera has 23 events";
    // The test gives up its own references here, yet the buffers run in both renders below: the
    // camera has to hold references of its own.
    for (RenderingCommandBuffer* buffer : {beforeSky, afterSky, afterAll})
        buffer->UnrefAndDelete();

    // Two renders give the sequence twice, so a buffer stays attached after it has run.
    for (int32_t frame = 0; frame < 2; ++frame)
        camera.StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                                &Camera::DefaultPerformRenderFunction::Instance());
    const std::vector<std::string> once = {"before sky", "skybox", "after sky", "after everything"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(twice, s_CameraEventLog);

    // The skybox is a local object and the executor a global setting, so both are taken out before
    // the test returns.
    SkyboxServiceSlot().Unregister(&skybox);
    SetCommandBufferExecutor(nullptr);
    UnregisterCameraCommandBufferService();
}
} // namespace
