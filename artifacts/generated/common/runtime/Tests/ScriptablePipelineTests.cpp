// The hand-off of cameras to a pipeline of the scripts: the test that decides
// it, the call through the script side's render pipeline manager, and the
// context that gives back what the pipeline took, also when it raised.
#include <optional>
#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/ScriptableRenderPipeline.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/VeltoEngine/RenderPipelineManager.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::Experimental::Rendering::IPipeline;
using VeltoEngine::Experimental::Rendering::IPipelineAsset;
using VeltoEngine::Experimental::Rendering::RenderPipelineManager;

// The camera natives' tests register the camera and graphics-settings
// classes of this program.

struct PipelineRecord
{
    // Holds "render" for a frame, followed by "no storage" when the allocation fails. The tests
    // compare the whole vector, so a failed allocation breaks them as well.
    std::vector<std::string> calls;
    // Sampled from inside the frame, because the context is gone by the time the hand-off returns
    // and the count then reads 0.
    int32_t liveContextsDuringRender = 0;
    size_t cameraCount = 0;
    // Has to be set after SetUp, which replaces the whole record, and before the cameras are
    // rendered.
    bool raises = false;
};

PipelineRecord& Record()
{
    // The pipeline is made by NewPipeline out of the tests' reach, so this one static record is
    // how it reports back and how it is told to raise.
    static PipelineRecord s_Record;
    return s_Record;
}

// Takes two temporary textures and a culling output from the engine's
// context, then raises when asked.
class TestPipeline : public System::Object, public IPipeline
{
public:
    bool NeedsRecreation() override { return false; }
    void RenderFrame(VeltoEngine::Experimental::Rendering::ScriptableRenderContext context,
                     Ref<System::Object> argument) override
    {
        // The script context carries the engine's context as a bare pointer; the leading colons
        // pick the engine's class over the script struct of the same name.
        auto* engine = static_cast<::ScriptableRenderContext*>(context.m_Ptr);
        PipelineRecord& record = Record();
        record.liveContextsDuringRender = LiveScriptableRenderContextCount();
        // The cameras arrive as a plain object and the cast is unchecked; a null argument is
        // counted as 0 cameras.
        auto* cameras = static_cast<System::Array*>(argument.GetObject());
        record.cameraCount = cameras != nullptr ? static_cast<size_t>(ScriptArrayLength(cameras)) : 0;
        // Noted before anything that can raise, so the exception test still finds the frame in the
        // record.
        record.calls.push_back("render");
        RenderTextureDesc desc;
        desc.width = 16;
        desc.height = 16;
        // The descriptor is ignored by PipelineTextures, so the two calls yield 100 and 101.
        // Nothing in this method gives them back; that is left to the context.
        engine->GetTemporaryRenderTexture(desc);
        engine->GetTemporaryRenderTexture(desc);
        engine->NewCullingOutput();
        engine->AppendCommand().kind = 1;
        if (engine->Allocate(40000) == nullptr)
            record.calls.push_back("no storage");
        // Comes last on purpose: when the exception leaves, the context already holds two
        // textures, a culling output and a command.
        if (record.raises)
            ambrel::RaiseInvalidOperation("the pipeline failed");
    }

    static void DescribeClass(ambrel::ClassBuilder<TestPipeline>& c)
    {
        c.Implements<IPipeline>()
            .Method<&TestPipeline::NeedsRecreation>("NeedsRecreation")
            .Method<&TestPipeline::RenderFrame>("RenderFrame");
    }
};

class TestPipelineAsset : public VeltoEngine::ScriptableObject, public IPipelineAsset
{
public:
    void Ctor() { VeltoEngine::ScriptableObject::Ctor(); }
    // Empty because the asset keeps no reference to the pipelines it makes.
    void ReleasePipelines() override {}
    // Each call makes a new pipeline; what they share lives in Record() and not in the object.
    Ref<IPipeline> NewPipeline() override { return New<TestPipeline>(); }

    static void DescribeClass(ambrel::ClassBuilder<TestPipelineAsset>& c)
    {
        c.Parent<VeltoEngine::ScriptableObject>()
            .Constructor<&TestPipelineAsset::Ctor>()
            .Implements<IPipelineAsset>()
            .Method<&TestPipelineAsset::ReleasePipelines>("ReleasePipelines")
            .Method<&TestPipelineAsset::NewPipeline>("NewPipeline");
    }
};

void DescribePipelineTestScripts(ambrel::ImageBuilder& image)
{
    image.Add<TestPipeline>("PipelineTests", "TestPipeline");
    image.Add<TestPipelineAsset>("PipelineTests", "TestPipelineAsset");
}

// The initialiser adds both classes to the script image during static initialisation, ahead of the
// tests; SetUp asserts the result before it touches the script world.
const bool s_PipelineScriptsAdded = VeltoEngine::AddVeltoEngineImageExtension(&DescribePipelineTestScripts);

// Hands out textures 100, 101, ... and records their return.
class PipelineTextures final : public ICameraRenderTextureService
{
public:
    bool GetInfo(RenderTextureID, RenderTextureInfo&) override { return false; }
    // Post-increment, so the first texture is 100 and the second 101. Every test has its own
    // fixture object and with it a recorder that starts at 100 again.
    RenderTextureID GetTemporary(const RenderTextureDesc&) override { return m_Next++; }
    // Keeps the order of return, and the tests compare it as {100, 101}: textures come back in the
    // order they were taken.
    void ReleaseTemporary(RenderTextureID texture) override { released.push_back(texture); }
    RenderTextureID GetActive() override { return 0; }
    void SetActive(RenderTextureID) override {}
    void DiscardContents(RenderTextureID) override {}
    bool GetSurfaces(RenderTextureID, RenderSurfaceBase*&, RenderSurfaceBase*&) override { return false; }
    void SetFilterMode(RenderTextureID, int32_t) override {}
    bool SetActiveTargets(const RenderTextureID*, int32_t, RenderTextureID, uint32_t) override { return false; }
    void ResolveAntiAliasing(RenderTextureID) override {}
    void DrawFullScreenQuad(GfxDevice&, uint32_t, const Rectf&, bool) override {}
    void GrabScreen(RenderTextureID, int32_t, int32_t, int32_t, int32_t) override {}

    std::vector<RenderTextureID> released;

private:
    RenderTextureID m_Next = 100;
};

// Surrounds each test with its own graphics settings, texture service and camera. The process-wide
// state it replaces is saved in SetUp and put back in TearDown, so new state of that kind needs
// both halves.
class ScriptablePipelineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_PipelineScriptsAdded);
        EnsureIcallWorld();
        // The record is static and outlives the fixture, so calls of an earlier test would
        // otherwise still be in it.
        Record() = PipelineRecord();
        m_ExceptionsWereFatal = ScriptExceptionsAreFatal();
        // The script side's manager keeps its state in statics; clearing them stops a pipeline of
        // an earlier test from being used here.
        Statics<RenderPipelineManager>() = RenderPipelineManager::StaticFields{};
        // The optional lets TearDown end this scope at a chosen point instead of at the
        // destruction of the members.
        m_Textures.emplace(CameraRenderTextureServiceSlot(), &m_TextureRecorder);
        // Another test of the program may have left a registry in place; only a fixture that
        // created one destroys it.
        m_OwnsRegistry = GetCameraRegistry() == nullptr;
        if (m_OwnsRegistry)
            CreateCameraRegistry();
        m_PreviousSettings = GetManagerFromTable(kGraphicsSettingsSlot);
        m_Settings = NewTestObject<GraphicsSettings>();
        SetManagerInTable(kGraphicsSettingsSlot, m_Settings);
        m_Camera = NewTestObject<::Camera>();
        m_CameraObject = NewScriptTestObject("camera");
        // The camera is attached to its object before it is loaded, and the registry already
        // exists by then. The tests count on this being the one camera handed over.
        m_CameraObject->AddComponentInternal(m_Camera);
        m_Camera->OnLoaded(0);
    }
    void TearDown() override
    {
        // Looked up by ID and not by a kept pointer, because a test may have destroyed the asset
        // itself. An ID of 0 means that none was made.
        if (Object* asset = m_AssetID != 0 ? ResolveInstanceID(m_AssetID) : nullptr)
            DestroyObject(asset);
        DestroyScriptTestObject(m_CameraObject);
        // The earlier manager goes back into the table first, so the slot does not point at
        // settings that are already destroyed.
        SetManagerInTable(kGraphicsSettingsSlot, m_PreviousSettings);
        DestroyObject(m_Settings);
        if (m_OwnsRegistry)
            DestroyCameraRegistry();
        // The recorder stays in its slot until the camera and the registry are gone.
        m_Textures.reset();
        Statics<RenderPipelineManager>() = RenderPipelineManager::StaticFields{};
        SetScriptExceptionsAreFatalForTests(m_ExceptionsWereFatal);
    }
    // A live pipeline asset named by the graphics settings.
    Ref<TestPipelineAsset> UseAsset()
    {
        Ref<TestPipelineAsset> asset = VeltoEngine::ScriptableObject::CreateInstance<TestPipelineAsset>();
        auto* engine = static_cast<Object*>(asset->NativePointer());
        // An asset without an engine object gives ID 0, which the settings take as no pipeline.
        m_AssetID = engine != nullptr ? engine->GetInstanceID() : 0;
        // The settings refer to the asset by ID, not by pointer, so a destroyed asset is noticed
        // when the ID no longer resolves.
        m_Settings->m_CustomRenderPipeline.SetInstanceID(m_AssetID);
        return asset;
    }

    PipelineTextures m_TextureRecorder;
    std::optional<ScopedOwnerService<ICameraRenderTextureService>> m_Textures;
    GraphicsSettings* m_Settings = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    bool m_OwnsRegistry = false;
    InstanceID m_AssetID = 0;
    bool m_ExceptionsWereFatal = true;
    ::Camera* m_Camera = nullptr;
    GameObject* m_CameraObject = nullptr;
};

TEST_F(ScriptablePipelineTest, AnEmptyOrDestroyedAssetLeavesTheBuiltInLoops)
{
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    Ref<TestPipelineAsset> asset = UseAsset();
    ASSERT_TRUE(asset);
    // Shows that the setting is filled, so the answer after the destruction comes from a dead
    // asset and not from an empty setting.
    ASSERT_NE(m_Settings->GetCustomRenderPipeline(), 0);
    EXPECT_TRUE(IsScriptableRenderPipelineActive());
    // Only the engine object goes; the script reference is still held and the settings still carry
    // the ID.
    DestroyObject(static_cast<Object*>(asset->NativePointer()));
    EXPECT_FALSE(IsScriptableRenderPipelineActive());

    // The registry's pass then renders through the built-in loops: nothing
    // reaches the scripts.
    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_TRUE(Record().calls.empty());
}

TEST_F(ScriptablePipelineTest, TheRegistryHandsItsCamerasToThePipeline)
{
    Ref<TestPipelineAsset> asset = UseAsset();
    ASSERT_TRUE(asset);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"render"}));
    EXPECT_EQ(Record().cameraCount, 1u);
    EXPECT_EQ(Record().liveContextsDuringRender, 1);
    // The context went with the hand-off and gave its textures back.
    EXPECT_EQ(LiveScriptableRenderContextCount(), 0);
    EXPECT_EQ(m_TextureRecorder.released, (std::vector<RenderTextureID>{100, 101}));
}

TEST_F(ScriptablePipelineTest, ACamerasOwnRenderHandsItAloneToThePipeline)
{
    Ref<TestPipelineAsset> asset = UseAsset();
    ASSERT_TRUE(asset);
    m_Camera->StandaloneRender(::Camera::kRenderFlagSetViewport, nullptr, "",
                               &::Camera::DefaultPerformRenderFunction::Instance());
    // One entry means that one frame was rendered, and also that the allocation in it succeeded.
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"render"}));
    EXPECT_EQ(Record().cameraCount, 1u);
    EXPECT_EQ(LiveScriptableRenderContextCount(), 0);
}

TEST_F(ScriptablePipelineTest, AScriptExceptionStillDestroysTheContextAndReturnsItsTextures)
{
    // The exception has to be logged and survived here; TearDown restores the setting found in
    // SetUp.
    SetScriptExceptionsAreFatalForTests(false);
    Ref<TestPipelineAsset> asset = UseAsset();
    ASSERT_TRUE(asset);
    Record().raises = true;
    ScopedLogCapture log;
    ::Camera* cameras[] = {m_Camera};
    // Called directly with an array and its length, without the registry in between.
    RenderCamerasWithScriptablePipeline(cameras, 1);
    EXPECT_EQ(Record().calls, (std::vector<std::string>{"render"}));
    EXPECT_EQ(LiveScriptableRenderContextCount(), 0);
    EXPECT_EQ(m_TextureRecorder.released, (std::vector<RenderTextureID>{100, 101}));
    bool logged = false;
    // Searches for the text within each error, as the log may add to it; the or-assignment keeps
    // an earlier match.
    for (const std::string& error : log.Errors())
        logged |= error.find("the pipeline failed") != std::string::npos;
    EXPECT_TRUE(logged);
}
} // namespace
