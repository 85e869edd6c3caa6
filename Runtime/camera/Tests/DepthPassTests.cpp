// The depth and replacement passes: their packed sort keys, which material
// slots they take, the split over draw jobs, and what they draw.
#include "Runtime/camera/DepthPass.h"

#include <cstring>

#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"

namespace
{
// Programs whose source names the second pass read one more channel, so the
// draw log tells the two passes apart (the pass result reaches the node's
// draw callback).
class PassMarkingDevice : public ShaderTestDevice
{
public:
    GpuProgram* CreateGpuProgram(int32_t type, const char* source, GpuProgramCreateOutput* output) override
    {
        GpuProgram* program = ShaderTestDevice::CreateGpuProgram(type, source, output);
        // Runs after the base call, since the mask has to replace what that call wrote to the
        // output. Source and output are checked for null before use.
        if (output != nullptr && source != nullptr && std::strstr(source, "second") != nullptr)
            output->channelMask = 7;
        return program;
    }
};

// Shared by all tests of the file, because the draw callback is a plain function with no fixture
// to write to. SetUp empties it, or draws from an earlier test would show up.
std::vector<std::string>& PassLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

void LogPassDraw(RenderNodeQueue& queue, uint32_t node, uint32_t passResult, uint32_t)
{
    // customData has to point to the node's name string. The cast is unchecked, so this callback
    // is of use only for nodes made with such a name.
    const auto* name = static_cast<const std::string*>(queue.GetNode(node).customData);
    // 7 is the channel mask that PassMarkingDevice gives to programs with "second" in their
    // source. Any other result is logged as the first pass.
    PassLog().push_back(*name + (passResult == 7 ? " second" : " first"));
}

class DepthPassTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        // Comes after the base set-up and before any shader is made, so that the tests' programs
        // are created by the marking device.
        SetCurrentGfxDevice(&m_MarkingDevice);
        PassLog().clear();
        CameraCullingOutput output;
        // Built from an empty culling output, so the scene starts without nodes. SceneNode adds
        // them, and the first has index 0.
        m_Scene = new SharedRendererScene(output);
    }
    void TearDown() override
    {
        // The nodes are released while the scene that holds them still exists; after
        // UnrefAndDelete the queue can't be touched.
        for (uint32_t i = 0; i < m_Scene->nodes.GetNodeCount(); ++i)
            ReleaseRenderNode(m_Scene->nodes.GetNode(i));
        m_Scene->UnrefAndDelete();
        RenderLoopFixture::TearDown();
    }

    // A shader of one subshader per entry: its "RenderType" value ("" none)
    // and its passes (light mode, program text).
    struct SubShaderSpec
    {
        // Must not be null: the first character is read to tell an empty value from a real one.
        const char* renderType;
        std::vector<std::pair<const char*, const char*>> passes;
    };
    Shader* TaggedShader(const char* name, const std::vector<SubShaderSpec>& specs)
    {
        std::vector<SerializedSubShader> subs;
        for (const SubShaderSpec& spec : specs)
        {
            std::vector<SerializedPass> passes;
            for (const auto& [mode, code] : spec.passes)
            {
                SerializedPass pass = MakePass(mode);
                // Replaces the first variant in program slot 1. The text is what CreateGpuProgram
                // later searches for "second".
                pass.m_Programs[1].m_SubPrograms[0] = MakeVariant(code);
                passes.push_back(pass);
            }
            SerializedSubShader sub = MakeSubShader(passes);
            // An empty value leaves the tag out altogether instead of storing an empty one, so the
            // tests can build a subshader that is really untagged.
            if (spec.renderType[0] != '\0')
                sub.m_Tags.tags[ShaderTagRegistry::Intern("RenderType")] = ShaderTagRegistry::Intern(spec.renderType);
            subs.push_back(sub);
        }
        return ShaderOf(name, subs);
    }

    RenderNode& SceneNode(const char* name, Material* material, const Vector3f& position = Vector3f(0, 0, 5))
    {
        RenderNode& node = AddNodeTo(m_Scene->nodes, name, {material}, position);
        // Without this callback the node's draws would not reach PassLog.
        node.customRender = &LogPassDraw;
        return node;
    }

    // Under an identity view the default node position z = 5 has a positive view z, which is
    // behind the camera. Entries are built for such nodes all the same, so the entry tests don't
    // depend on culling.
    static Matrix4x4f LookAlongMinusZ()
    {
        Matrix4x4f view;
        view.MakeIdentity();
        return view;
    }

    PassMarkingDevice m_MarkingDevice;
    SharedRendererScene* m_Scene = nullptr;
};

uint64_t Key(uint32_t high, uint32_t low)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}

TEST_F(DepthPassTest, SortKeysPackSubshaderBatchDistanceAndMaterial)
{
    struct Row
    {
        int32_t subShader;
        uint16_t batchedSubMeshes;
        uint16_t firstSubMesh;
        int32_t batchKey;
        float distance;
        int32_t material;
        uint64_t expected;
    };
    // -1.0f is 0xBF800000 (bits 0-9: 0x2FE); -10.0f is 0xC1200000 (0x304).
    const Row rows[] = {
        {0, 0, 0, 0, -1.0f, 0, Key(0x00FFFC00u | 0x2FEu, 0)},
        {3, 0, 0, 0, -1.0f, 0, Key(0x03FFFC00u | 0x2FEu, 0)},
        {0, 0, 0, 0, -10.0f, 0, Key(0x00FFFC00u | 0x304u, 0)},
        {1, 2, 3, 5, -1.0f, 0x1234, Key(0x01001400u | 0x2FEu, 0x1A000000u | 0x00030000u | 5u)},
        // The key keeps 14 bits of a large batch key in the high word, 16 in the low.
        {0, 1, 0x1FF, 0x12345, 0.0f, 0x3, Key(0x008D1400u, 0x01000000u | 0x00FF0000u | 0x2345u)},
    };
    // In the high word the subshader starts at bit 24, 14 bits of batch key at bit 10, and the
    // float's top ten bits fill the rest. An unbatched node has all 14 bits set, so it sorts after
    // batches with smaller keys. In the low word the material starts at bit 23 and the first
    // submesh at bit 16: 0x1234 << 23 cut to 32 bits is 0x1A000000.
    for (const Row& row : rows)
    {
        RenderNode node;
        node.settings.staticBatchSubMeshCount = row.batchedSubMeshes;
        node.settings.staticBatchFirstSubMesh = row.firstSubMesh;
        node.staticBatchKey = row.batchKey;
        EXPECT_EQ(DepthPassSortKey(row.subShader, node, row.distance, row.material), row.expected)
            << std::hex << DepthPassSortKey(row.subShader, node, row.distance, row.material);
    }
    RenderNode node;
    // Negative floats grow as unsigned bits with their magnitude: -1 gives 0x2FE, -50 gives 0x309.
    // Ten bits hold the sign, the exponent and one mantissa bit, so distances such as -2 and -2.5
    // both give 0x300 and tie.
    EXPECT_LT(DepthPassSortKey(0, node, -1.0f, 0), DepthPassSortKey(0, node, -50.0f, 0))
        << "nearer nodes in front of the camera sort first";
}

TEST_F(DepthPassTest, DepthEntriesTakeOpaqueSlotsWithACasterPassOnly)
{
    Shader* caster = TaggedShader("Test/Caster", {{"", {{"ForwardBase", "vertex"}, {"ShadowCaster", "vertex"}}}});
    Shader* noCaster = TaggedShader("Test/NoCaster", {{"", {{"ForwardBase", "vertex"}}}});
    SceneNode("opaque", NewMaterial(caster));
    // 2501 is just past the last queue that a depth pass takes. The caster pass is there, so the
    // queue alone keeps this node out.
    SceneNode("transparent queue", NewMaterial(caster, 2501));
    SceneNode("no caster pass", NewMaterial(noCaster));
    RenderNode& shadowsOnly = SceneNode("shadows only", NewMaterial(caster));
    // Mode 3 in the shadow casting field. The node has the same shader and queue as the accepted
    // one, so the mode is what excludes it.
    shadowsOnly.settings.flags |= 3u << kRendererShadowCastingShift;

    // With no replacement shader selected, the materials' own shaders decide which slots take
    // part.
    const ReplacementShaderSelection none;
    const std::vector<DepthPassEntry> scene = DepthPass::BuildSceneEntries(m_Scene->nodes, LookAlongMinusZ(), none);
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene[0].nodeIndex, 0);

    dynamic_array<RenderObjectRecord> list(kMemTempAlloc);
    // Lists the accepted node 0 and node 1 from queue 2501, so the list path has to apply the
    // queue limit itself.
    for (uint32_t node = 0; node < 2; ++node)
    {
        RenderObjectRecord record;
        record.nodeIndex = node;
        list.PushBack(record);
    }
    const std::vector<DepthPassEntry> listed = DepthPass::BuildListEntries(list, m_Scene->nodes, none);
    ASSERT_EQ(listed.size(), 1u) << "queue 2501 never reaches a depth pass, listed or not";
    EXPECT_EQ(listed[0].nodeIndex, 0);
}

TEST_F(DepthPassTest, ReplacementSubshaderFollowsTheTagOfMaterialOrShader)
{
    Shader* replacement = TaggedShader(
        "Test/Replacement", {{"Opaque", {{"", "vertex"}}}, {"Transparent", {{"", "vertex"}, {"", "vertex second"}}}});
    Shader* untagged = TaggedShader("Test/Untagged", {{"", {{"", "vertex"}}}});
    Shader* opaque = TaggedShader("Test/Opaque", {{"Opaque", {{"", "vertex"}}}});
    SceneNode("untagged", NewMaterial(untagged));
    SceneNode("opaque", NewMaterial(opaque));
    Material* overridden = NewMaterial(opaque);
    // Set on the material alone; its shader still says Opaque. The two sources disagree, which
    // shows which of them is asked first.
    overridden->SetTagOverride(ShaderTagRegistry::Intern("RenderType"), ShaderTagRegistry::Intern("Transparent"));
    SceneNode("overridden", overridden);

    const ReplacementShaderSelection selection{replacement, ShaderTagRegistry::Intern("RenderType")};
    const std::vector<ReplacementPassEntry> entries =
        ReplacementPass::BuildSceneEntries(m_Scene->nodes, LookAlongMinusZ(), selection);
    // The last node gets the subshader with two passes and still counts once: an entry stands for
    // a node and its subshader, not for a pass.
    ASSERT_EQ(entries.size(), 2u) << "neither the shader nor the material tags the first node";
    EXPECT_EQ(entries[0].nodeIndex, 1);
    // The subshader is an index into the replacement shader. Its Opaque entry is the first, so the
    // value is 0.
    EXPECT_EQ(entries[0].subShader, 0);
    EXPECT_EQ(entries[1].nodeIndex, 2);
    EXPECT_EQ(entries[1].subShader, 1) << "the material's value wins over the shader's";
}

TEST_F(DepthPassTest, ATwoPassReplacementSubshaderDrawsEachNodeTwiceInPassOrder)
{
    Shader* replacement = TaggedShader("Test/Replacement", {{"Opaque", {{"", "vertex"}, {"", "vertex second"}}}});
    Shader* opaque = TaggedShader("Test/Opaque", {{"Opaque", {{"", "vertex"}}}});
    SceneNode("near", NewMaterial(opaque), Vector3f(0, 0, 2));
    SceneNode("far", NewMaterial(opaque), Vector3f(0, 0, 20));
    Camera& camera = NewCamera("replacing");
    ReplacementPass::RenderScene(*m_Scene, camera, replacement, "RenderType", *GetGlobalPassApplyContext());
    // Passes are the inner loop: both passes of the near node are drawn before the far node
    // starts. Grouping by pass would log "near first", "far first" and then the second passes.
    EXPECT_EQ(PassLog(), (std::vector<std::string>{"near first", "near second", "far first", "far second"}));
    EXPECT_EQ(ReplacementPass::LastStats().jobs, 1u);
}

TEST_F(DepthPassTest, DepthPassDrawsCastersAndAnEmptySceneStartsNoJobs)
{
    Camera& camera = NewCamera("depth");
    PassApplyContext& global = *GetGlobalPassApplyContext();
    DepthPass::RenderScene(*m_Scene, camera, ReplacementShaderSelection(), false, global);
    // The counters have to describe this call alone, so an empty scene must leave 0 and not the
    // count of an earlier render.
    EXPECT_EQ(DepthPass::LastStats().jobs, 0u);
    EXPECT_TRUE(PassLog().empty());

    Shader* caster = TaggedShader("Test/Caster", {{"", {{"ShadowCaster", "vertex"}}}});
    // The far node is added first, so the front-to-back order in the log can come only from the
    // sort and not from the node indices.
    SceneNode("far", NewMaterial(caster), Vector3f(0, 0, 20));
    SceneNode("near", NewMaterial(caster), Vector3f(0, 0, 2));
    DepthPass::RenderScene(*m_Scene, camera, ReplacementShaderSelection(), false, global);
    EXPECT_EQ(DepthPass::LastStats().jobs, 1u);
    EXPECT_EQ(PassLog(), (std::vector<std::string>{"near first", "far first"})) << "front to back";
}

TEST_F(DepthPassTest, EntriesSplitOverDrawJobs)
{
    using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;
    // Zero entries give no range at all instead of one empty range, which is why an empty scene
    // starts no job.
    EXPECT_TRUE(SplitPassEntries(0, 4).empty());
    EXPECT_EQ(SplitPassEntries(255, 4), (Ranges{{0, 255}}));
    // Each pair is a start and a count. Only three of the four possible jobs are used here, so the
    // number of entries limits the split as well.
    EXPECT_EQ(SplitPassEntries(600, 4), (Ranges{{0, 200}, {200, 200}, {400, 200}}));
    // 1001 / 4 is 250 with 1 left over, and the last range takes the remainder. The ranges have to
    // follow each other without a gap, or nodes would be lost or drawn twice.
    EXPECT_EQ(SplitPassEntries(1001, 4), (Ranges{{0, 250}, {250, 250}, {500, 250}, {750, 251}}));
    EXPECT_EQ(SplitPassEntries(10000, 1), (Ranges{{0, 10000}}));
}
} // namespace
