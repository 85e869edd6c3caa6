// The render-path driver: the object records of the culled nodes, the sort
// distances and the state the driver restores.
#include <cmath>

#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"

namespace
{
// The empty class only gives these tests a suite name of their own over the shared fixture.
class RenderLoopDriverTest : public RenderLoopFixture
{
};

// Queue 2500 is the last opaque one and 2501 the first transparent one, so the two slots of one
// node land in different lists. The opaque list then holds one record of "split" and three of
// "batched".
TEST_F(RenderLoopDriverTest, RecordsSplitByQueueAndFollowStaticBatchSubMeshes)
{
    Shader* shader = NewShader("Test/Opaque", {{""}});
    Material* opaque = NewMaterial(shader, 2500);
    Material* transparent = NewMaterial(shader, 2501);
    Material* plain = NewMaterial(shader);
    AddNode("split", {opaque, transparent});
    AddNode("shadows only", {plain});
    AddNode("batched", {plain, plain, plain});
    // The value 3 in the shadow-casting bits makes the node cast shadows without being drawn
    // itself.
    m_Queue.GetNode(1).settings.flags |= 3u << kRendererShadowCastingShift;
    RenderNode& batched = m_Queue.GetNode(2);
    // The batch covers submeshes 4 and 5. Slot 0 takes 4, slot 1 takes 5, and slot 2 would take 6
    // but is held at the last one, 5.
    batched.settings.staticBatchFirstSubMesh = 4;
    batched.settings.staticBatchSubMeshCount = 2;
    batched.staticBatchKey = 9;

    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context);
    ASSERT_EQ(context.transparentList.size(), 1u);
    EXPECT_EQ(context.transparentList[0].renderQueue, 2501);
    EXPECT_EQ(context.transparentList[0].materialIndex, 1);
    ASSERT_EQ(context.opaqueList.size(), 4u) << "the shadows-only node adds nothing";
    EXPECT_EQ(context.opaqueList[0].renderQueue, 2500);
    const uint16_t expected[3] = {4, 5, 5};
    for (int slot = 0; slot < 3; ++slot)
    {
        const RenderObjectRecord& record = context.opaqueList[1 + slot];
        EXPECT_EQ(record.nodeIndex, 2u);
        EXPECT_EQ(record.subMesh, expected[slot]) << slot;
        // The node's batch key sits in the upper 16 bits and the submesh in the lower ones: key 9
        // with submesh 4 gives 0x90004.
        EXPECT_EQ(record.staticBatchKey, (9u << 16) | expected[slot]);
        // The material has no custom queue (-1) and the shader no queue tag, so the default of
        // 2000 applies.
        EXPECT_EQ(record.renderQueue, 2000);
    }
    // The top 12 bits of the material key are the low 12 bits of the material's instance ID.
    EXPECT_EQ(context.opaqueList[1].materialKey >> 20, static_cast<uint32_t>(plain->GetInstanceID()) & 0xFFFu);
}

TEST_F(RenderLoopDriverTest, SortingGroupReplacesNodeBoundsAndValue)
{
    Shader* shader = NewShader("Test/Grouped", {{""}});
    AddNode("grouped", {NewMaterial(shader)}, Vector3f(0, 0, 2));
    AddNode("alone", {NewMaterial(shader)}, Vector3f(0, 0, 2));
    // The group index starts at bit 12 of the key, so this value names entry 1 of the table.
    m_Queue.GetNode(0).settings.sortingGroupKey = static_cast<int32_t>(1u << 12);

    // The scene takes its groups from the table when it is built; a later
    // change of the table does not reach this render.
    std::vector<SortingGroupEntry>& table = SortingGroupTable::Get().Entries();
    table.resize(2);
    table[1].bounds = AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    table[1].sortingValue = 77;
    CameraCullingOutput output;
    auto* scene = new SharedRendererScene(output);
    table.clear();
    RenderLoopContext& context = Context();
    context.scene = scene; // the context releases it
    BuildRenderObjectLists(context);
    ASSERT_EQ(context.opaqueList.size(), 2u);
    EXPECT_EQ(context.opaqueList[0].sortingValue, 77u);
    // Sort mode 1 uses the negated squared distance. The group's centre at z = 10 gives -100,
    // although the node itself stands at z = 2; the ungrouped node at the same place gives -4.
    EXPECT_FLOAT_EQ(context.opaqueList[0].sortKey, -100.0f);
    EXPECT_FLOAT_EQ(context.opaqueList[1].sortKey, -4.0f);
}

TEST_F(RenderLoopDriverTest, ReplacementShaderSkipsSlotsWithoutMatchingSubShader)
{
    const int32_t renderType = ShaderTagRegistry::Intern("RenderType");
    Shader* tagged = NewShader("Test/Tagged", {{""}});
    Shader* untagged = NewShader("Test/Untagged", {{""}});
    Material* taggedMaterial = NewMaterial(tagged);
    // The tag is set on the material, not on its shader, so the match has to take material
    // overrides into account.
    taggedMaterial->SetTagOverride(renderType, ShaderTagRegistry::Intern("Opaque"));
    Shader* replacement = NewShader("Test/Replacement", {{""}});
    // NewShader offers no way to pass this tag, so it is written straight into the parsed runtime.
    replacement->GetRuntime()->m_SubShaders[0]->m_Tags[renderType] = ShaderTagRegistry::Intern("Opaque");
    AddNode("tagged", {taggedMaterial});
    AddNode("untagged", {NewMaterial(untagged)});

    RenderLoopContext& context = Context();
    context.replacementShader = replacement;
    context.replacementTag = renderType;
    BuildRenderObjectLists(context);
    ASSERT_EQ(context.opaqueList.size(), 1u);
    EXPECT_EQ(context.opaqueList[0].nodeIndex, 0u);
    EXPECT_EQ(context.opaqueList[0].shader, replacement);
    EXPECT_EQ(context.opaqueList[0].subShader, 0);
    EXPECT_EQ(FindReplacementSubShaderForTag(untagged, replacement, 0, 0), 0) << "no tag: the first subshader";
    EXPECT_EQ(FindReplacementSubShaderForTag(untagged, nullptr, renderType, 0), 0);
}

// Mode 1 negates the square of distance plus fudge: 5 + 1 gives -36. When the sum is negative the
// sign flips, so 5 - 6 = -1 gives +1. Mode 2 negates view depth plus fudge: 4 + 1.5 gives -5.5.
// Mode 3 adds the fudge to the square root of the axis projection before squaring, so without
// fudge it gives back -3, and with 1 about -7.46.
TEST_F(RenderLoopDriverTest, SortDistanceByMode)
{
    RenderLoopContext& context = Context();
    context.cameraPosition = Vector3f(0, 0, 0);
    context.sortAxis = Vector3f(0, 1, 0);
    struct Case
    {
        int32_t mode;
        float fudge;
        float key;
    };
    // Centre (0, 3, 4): camera z -4, distance 5, axis projection 3.
    const Case cases[] = {
        {1, 0.0f, -25.0f},
        {1, 1.0f, -36.0f},
        {1, -6.0f, 1.0f},
        {2, 0.0f, -4.0f},
        {2, 1.5f, -5.5f},
        {3, 0.0f, -3.0f},
        {3, 1.0f, -((1.0f + std::sqrt(3.0f)) * (1.0f + std::sqrt(3.0f)))},
    };
    for (const Case& c : cases)
    {
        context.sortMode = c.mode;
        float key = 0, z = 0;
        CalculateSortDistance(context, Vector3f(0, 3, 4), c.fudge, key, z);
        EXPECT_NEAR(key, c.key, 1e-4f) << c.mode << " " << c.fudge;
        // The second output is the camera-space z, the same in all modes and unaffected by the
        // fudge.
        EXPECT_FLOAT_EQ(z, -4.0f);
    }
    // An unknown mode writes neither output, so the values the caller put there stay.
    context.sortMode = 7;
    float key = 42, z = 43;
    CalculateSortDistance(context, Vector3f(0, 3, 4), 0.0f, key, z);
    EXPECT_EQ(key, 42.0f);
    EXPECT_EQ(z, 43.0f);
}

// A setting of 0 picks the mode from the camera: perspective gives 1, orthographic gives 2. Any
// other setting wins over the projection, as the 3 does while the camera is still orthographic.
TEST_F(RenderLoopDriverTest, DefaultSortModeFollowsProjection)
{
    Camera& camera = NewCamera("sorting");
    RenderLoopContext& context = Context(&camera);
    Settings().m_TransparencySortMode = 0;
    SetupRenderLoopCamera(context, camera, false);
    EXPECT_EQ(context.sortMode, 1);
    camera.SetOrthographic(true);
    SetupRenderLoopCamera(context, camera, false);
    EXPECT_EQ(context.sortMode, 2);
    Settings().m_TransparencySortMode = 3;
    SetupRenderLoopCamera(context, camera, false);
    EXPECT_EQ(context.sortMode, 3);
}

// It keeps the last wireframe state so that the render path can read it and put it back. Calls
// still reach the base device, which records them.
class WireframeDevice : public ShaderTestDevice
{
public:
    void SetWireframe(bool enabled) override
    {
        ShaderTestDevice::SetWireframe(enabled);
        m_Wireframe = enabled;
    }
    bool GetWireframe() override { return m_Wireframe; }
    bool m_Wireframe = false;
};

TEST_F(RenderLoopDriverTest, WireframeAndCameraMatricesRestoredWhenNothingDraws)
{
    WireframeDevice device;
    SetCurrentGfxDevice(&device);
    Camera& camera = NewCamera("empty");
    RenderLoop& loop = camera.GetRenderLoop();
    RenderLoopContext::Create(camera, nullptr, loop);
    // The field is written directly, so setting the starting state adds no call to the record.
    device.m_Wireframe = true;
    device.ClearCalls();
    CameraCullingOutput output;
    RunRenderPath(loop, 1, output, false);
    RenderLoop::ReleaseContext(loop);
    EXPECT_TRUE(device.m_Wireframe);
    const auto calls = device.Calls();
    ASSERT_FALSE(calls.empty());
    // Restoring wireframe is the very last device call, after the matrices have been put back.
    EXPECT_EQ(calls.back().name, "SetWireframe");
    // The camera's projection, then its view, are the last matrices set.
    int lastProjection = -1, lastView = -1;
    for (int i = 0; i < static_cast<int>(calls.size()); ++i)
    {
        if (calls[static_cast<size_t>(i)].name == "StoreProjection")
            lastProjection = i;
        if (calls[static_cast<size_t>(i)].name == "StoreViewTransform")
            lastView = i;
    }
    EXPECT_GE(lastProjection, 0);
    // Both indices start at -1, so a missing view call fails here as well as one that came too
    // early.
    EXPECT_GT(lastView, lastProjection);
    // The device is a local of this test, so the fixture's one must be current again before it
    // goes out of scope.
    SetCurrentGfxDevice(&m_ShaderDevice);
}
// Shader fix-ups run after a camera's render, so the next camera draws
// without the variants found unusable; never inside an outer camera's
// render, whose loops may still hold passes of the runtime.
Shader* s_FixupShader = nullptr;
// The recorder's action captures nothing, so it passes its finding to the test through this
// variable.
bool s_OwnRuntimeAfterInnerRender = false;

// The outer camera's OnPreRender queues the removal and then renders the inner camera to its end.
// The shader must still have its own runtime at that point, and the default one only once the
// outer render has returned.
TEST_F(RenderLoopDriverTest, ShaderFixupsRunAfterTheOutermostCameraRender)
{
    s_FixupShader = NewShader("Test/Fixed", {{""}});
    // Without a runtime of its own to start with, the final comparison would pass with no removal
    // at all.
    ASSERT_NE(s_FixupShader->GetRuntime(), Shader::GetDefaultRuntime());
    Camera& outer = NewCamera("outer");
    Camera& inner = NewCamera("inner");
    auto* recorder = NewTestObject<CameraMessageRecorder>();
    recorder->m_Name = "outer";
    recorder->m_Camera = &inner;
    recorder->m_ActOn = "OnPreRender";
    recorder->m_Action = [](CameraMessageRecorder& self)
    {
        Shader::QueueRuntimeRemoval(s_FixupShader);
        self.m_Camera->StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                                        &Camera::DefaultPerformRenderFunction::Instance());
        s_OwnRuntimeAfterInnerRender = s_FixupShader->GetRuntime() != Shader::GetDefaultRuntime();
    };
    ObjectOf(outer).AddComponentInternal(recorder);
    outer.StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                           &Camera::DefaultPerformRenderFunction::Instance());
    EXPECT_TRUE(s_OwnRuntimeAfterInnerRender);
    EXPECT_EQ(s_FixupShader->GetRuntime(), Shader::GetDefaultRuntime());
    // TearDown destroys the shader, so the static pointer must not outlive this test.
    s_FixupShader = nullptr;
}
// The high-dynamic-range keyword follows the target each render draws into.
TEST_F(RenderLoopDriverTest, SetupRenderSetsTheHDRKeywordFromTheTarget)
{
    Camera& camera = NewCamera("hdr");
    const int32_t keyword = ShaderKeywordRegistry::Intern("VELTO_HDR_ON");
    PassApplyContext& global = *GetGlobalPassApplyContext();
    const CameraMatrices matrices = camera.GetCameraMatrices();
    struct Row
    {
        int32_t colorFormat; // 0: no target
        bool hdr;
    };
    // The rows alternate between on and off, so the keyword must be cleared as well as set. It is
    // cleared both by having no target and by a target whose format is not high dynamic range.
    for (const Row& row : {Row{2, true}, Row{0, false}, Row{2, true}, Row{7, false}})
    {
        camera.SetCurrentTarget(row.colorFormat != 0 ? AddRenderTexture(8, 8, row.colorFormat) : 0);
        camera.SetupRender(matrices, 0);
        EXPECT_EQ(camera.GetRendersHDR(), row.hdr) << row.colorFormat;
        EXPECT_EQ(global.keywords.Test(keyword), row.hdr) << row.colorFormat;
    }
    camera.SetCurrentTarget(0);
    SetActiveRenderTextureID(0);
}
} // namespace
