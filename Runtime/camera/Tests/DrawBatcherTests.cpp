// The draw batcher and the per-draw state objects: which nodes share a run,
// when state changes break runs, and the values they set.
#include "Runtime/camera/DrawBatcher.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"

namespace
{
class DrawBatcherTest : public RenderLoopFixture
{
protected:
    // Reads a built-in vector back from the test device. The two top bits of the name's index are
    // masked off and the rest is the slot, so the name must belong to a built-in vector. The
    // result is a copy: a value kept from earlier doesn't change with later state calls.
    BuiltinVector4 Builtin(const char* name)
    {
        FastPropertyName id(name);
        return m_ShaderDevice.GetBuiltinState().vectors[static_cast<uint32_t>(id.index) & 0x3FFFFFFFu];
    }
};

TEST_F(DrawBatcherTest, CompareDrawStateCoreReasonsInOrder)
{
    // Invented addresses, used only as identities. The comparison may compare these pointers but
    // must not follow them.
    SharedMaterialData* m1 = reinterpret_cast<SharedMaterialData*>(0x10);
    SharedMaterialData* m2 = reinterpret_cast<SharedMaterialData*>(0x20);
    const auto* p1 = reinterpret_cast<const ShaderLab::RuntimePass*>(0x30);
    const auto* p2 = reinterpret_cast<const ShaderLab::RuntimePass*>(0x40);
    DrawState base;
    base.material = m1;
    base.pass = p1;
    base.perObject = 2;
    base.lightmapIndices = 0xFFFFFFFFu;
    struct Case
    {
        DrawState state;
        int32_t reason;
    };
    // Returns a copy of the base state with one change applied, so the rows can't affect each
    // other.
    auto with = [&](auto change)
    {
        DrawState s = base;
        change(s);
        return s;
    };
    // The early rows change two things at once to show which one is reported. Material beats pass,
    // pass beats odd negative scale, that beats shadow receiving, and that beats the light map.
    // The order is that of the checks, not of the numbers: a light map change alone gives 15, and
    // other perObject bits give 1.
    const Case cases[] = {
        {with([&](DrawState& s) { s.material = m2, s.pass = p2; }), 3},
        {with([&](DrawState& s) { s.pass = p2, s.perObject |= kDrawStateOddNegativeScale; }), 4},
        {with([&](DrawState& s) { s.perObject |= kDrawStateOddNegativeScale | kDrawStateReceiveShadows; }), 5},
        {with(
             [&](DrawState& s)
             {
                 s.perObject |= kDrawStateReceiveShadows;
                 s.lightmapIndices = 1;
             }),
         6},
        {with([&](DrawState& s) { s.perObject = 3; }), 1},
        {with([&](DrawState& s) { s.lightmapIndices = 1; }), 15},
        {base, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareDrawStateCore(c.state, base), c.reason);

    ForwardLightBlock a, b;
    // Half of the 1e-6 tolerance, so the two blocks count as equal although their bits differ. The
    // 1e-4 used further down is well outside it.
    b.fades[0] = a.fades[0] + 5e-7f;
    DrawState withA = base, withB = base;
    withA.lightBlock = &a;
    withB.lightBlock = &b;
    EXPECT_EQ(CompareDrawStates(withA, withB), 0) << "fades within 1e-6 are equal";
    b.fades[0] = a.fades[0] + 1e-4f;
    EXPECT_EQ(CompareDrawStates(withA, withB), 7);
    withB.lightBlock = nullptr;
    // A block on one side only is a difference with the same reason 7, so the comparison has to
    // cope with a null block.
    EXPECT_EQ(CompareDrawStates(withA, withB), 7);
}

TEST_F(DrawBatcherTest, CanAppendToBatchReasons)
{
    DrawBatcher batcher(nullptr, m_Queue, false, true, false);
    RenderNode node;
    // The tests set the batcher's fields directly, which tries the append rules without a pass
    // being set.
    batcher.m_CurrentPropertyKey = 5;
    node.propertyKeys[0] = 5;
    EXPECT_EQ(CanAppendToBatch(batcher, node, 3), 0);
    node.propertyKeys[0] = 6;
    EXPECT_EQ(CanAppendToBatch(batcher, node, 3), 13) << "other per-renderer values without instancing";
    // With instancing for the pass: batch flags must match, then the layout decides.
    batcher.m_Flags = DrawBatcher::kFlagInstancingForPass | (1u << DrawBatcher::kFlagNodeBatchShift);
    // The first property key still differs from the batcher's, but with instancing that no longer
    // matters. Flags 1 don't match the stored batch flag; flags 3, used below, do.
    EXPECT_EQ(CanAppendToBatch(batcher, node, 1), 1);
    node.propertyKeys[1] = 9;
    // The second key stands for values that instancing can't carry, so a different one ends the
    // run.
    EXPECT_EQ(CanAppendToBatch(batcher, node, 3), 14);
    // The refused call has a side effect: it stores the node's key, ready for the run which that
    // node is going to start.
    EXPECT_EQ(batcher.m_InstancingPropertyKey, 9);
    node.propertyKeys[1] = 0;
    // A node with key 0 has no such values to keep apart and is accepted.
    EXPECT_EQ(CanAppendToBatch(batcher, node, 3), 0);
}

TEST_F(DrawBatcherTest, RunsBreakOnPropertiesAndOnLODFadeUnderDisableBatching)
{
    Shader* plain = NewShader("Test/Batched", {{""}});
    Shader* fading = NewShader("Test/Fading", {{""}}, nullptr, "LodFading");
    Material* plainMaterial = NewMaterial(plain);
    Material* fadingMaterial = NewMaterial(fading);
    AddNode("a", {plainMaterial});
    AddNode("b", {plainMaterial});
    AddNode("c", {plainMaterial});
    RenderNode& a = m_Queue.GetNode(0);
    RenderNode& b = m_Queue.GetNode(1);
    RenderNode& c = m_Queue.GetNode(2);
    // Nodes a and b share a key and c differs, so the break has to fall between b and c.
    a.propertyKeys[0] = b.propertyKeys[0] = 1;
    c.propertyKeys[0] = 2;
    PassApplyContext context;
    {
        DrawBatcher batcher(nullptr, m_Queue, false, true, false);
        SharedMaterialData* shared = a.materials[0].shared;
        ShaderLab::RuntimePass* pass = plain->GetRuntime()->m_SubShaders[0]->m_Passes[0];
        // SetPass comes before the first Add and returns -1 when the pass can't be set. Adding
        // nodes after a failure would draw with the wrong state.
        ASSERT_NE(batcher.SetPass(context, shared, plain, pass, 0, 3, false), -1);
        batcher.Add(0, 0);
        batcher.Add(1, 0);
        EXPECT_EQ(batcher.PendingCount(), 2u);
        // Adding c draws the pending a and b first and then starts a run with c alone.
        batcher.Add(2, 0);
        EXPECT_EQ(batcher.PendingCount(), 1u) << "different per-renderer properties start a new run";
        batcher.End();
    }
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"a/0", "b/0", "c/0"}));

    // All three keys are now equal, which leaves b's fade as the only thing that can break a run.
    c.propertyKeys[0] = 1;
    b.lodFade = 0.5f;
    DrawBatcher batcher(nullptr, m_Queue, false, true, false);
    ShaderLab::RuntimePass* pass = fading->GetRuntime()->m_SubShaders[0]->m_Passes[0];
    ASSERT_NE(batcher.SetPass(context, a.materials[0].shared == nullptr ? nullptr : fadingMaterial->PeekSharedData(),
                              fading, pass, 0, 3, false),
              -1);
    batcher.Add(0, 0);
    batcher.Add(2, 0);
    EXPECT_EQ(batcher.PendingCount(), 2u) << "nodes without LOD fade still batch";
    // The fading node first flushes the two that are waiting and is then drawn at once. It never
    // stays pending, so no later node can join it.
    batcher.Add(1, 0);
    EXPECT_EQ(batcher.PendingCount(), 0u) << "a fading node draws alone";
    batcher.End();
}

// At file scope because the run callback is a plain function. The test clears it before drawing.
std::vector<std::string> s_RunDraws;
void LogRunDraw(RenderNodeQueue& queue, const DrawBatchEntry* entries, uint32_t count, uint32_t, bool batching,
                const InstancingLayout*)
{
    // The words record the batching argument, so the expected text checks the permission to merge
    // as well as the nodes of the run.
    std::string text = batching ? "merged" : "apart";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + *static_cast<const std::string*>(queue.GetNode(entries[i].node).customData);
    s_RunDraws.push_back(text);
}

// A pending run whose nodes carry a run callback is handed to it whole (with
// dynamic batching allowed for a single-pass shader); a lone node is drawn
// by its own callback.
TEST_F(DrawBatcherTest, RunsGoToTheirRunCallbackAndLoneNodesToTheirOwn)
{
    Shader* plain = NewShader("Test/Runs", {{""}});
    Material* material = NewMaterial(plain);
    for (const char* name : {"a", "b", "c"})
        AddNode(name, {material}).runDraw = &LogRunDraw;
    s_RunDraws.clear();
    PassApplyContext context;
    {
        // The first flag allows dynamic batching here, unlike in the other tests, and is what
        // turns the logged text into "merged".
        DrawBatcher batcher(nullptr, m_Queue, true, false, false);
        ShaderLab::RuntimePass* pass = plain->GetRuntime()->m_SubShaders[0]->m_Passes[0];
        ASSERT_NE(batcher.SetPass(context, m_Queue.GetNode(0).materials[0].shared, plain, pass, 0, 1, false), -1);
        batcher.Add(0, 0);
        batcher.Add(1, 0);
        // Ends the run by hand. Without this flush c would join a and b, and no lone node would be
        // left to test.
        batcher.Flush(0);
        batcher.Add(2, 0);
        batcher.End();
    }
    // Only the pair appears here. Node c has the same run callback, but a run of one goes to the
    // node's own draw, so its name is in the other log.
    EXPECT_EQ(s_RunDraws, (std::vector<std::string>{"merged a b"}));
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"c/0"}));
}

TEST_F(DrawBatcherTest, LODFadeFlushesOnlyOnBucketOrValueChange)
{
    DrawBatcher batcher(nullptr, m_Queue, false, true, false);
    LODFadeState state;
    state.Init(batcher);
    state.Set(0.51f);
    // A copy of the values set for 0.51. x is the fade itself and y is the fade rounded down to
    // sixteenths: 0.51 * 16 = 8.16, and 8 / 16 = 0.5.
    const BuiltinVector4 fade = Builtin("velto_LODFade");
    EXPECT_FLOAT_EQ(fade.x, 0.51f);
    EXPECT_FLOAT_EQ(fade.y, 0.5f);
    EXPECT_EQ(fade.z, 0.0f);
    // Read after the first Set, since that call may flush too.
    uint32_t flushes = batcher.FlushCount();
    // 0.52 * 16 = 8.32 falls into bucket 8 like 0.51, so the pending run goes on.
    state.Set(0.52f);
    EXPECT_EQ(batcher.FlushCount(), flushes) << "same 1/16 bucket";
    state.Set(-0.51f);
    flushes = batcher.FlushCount();
    // Negative fades are compared by value and not by bucket: the same small step that was free
    // above costs a flush here. Repeating the exact value costs nothing.
    state.Set(-0.52f);
    EXPECT_EQ(batcher.FlushCount(), flushes + 1);
    state.Set(-0.52f);
    EXPECT_EQ(batcher.FlushCount(), flushes + 1);
}

TEST_F(DrawBatcherTest, LightmapScaleOffsetIdentityForStaticBatches)
{
    DrawBatcher batcher(nullptr, m_Queue, false, true, false);
    LightmapSTState state;
    state.Init(batcher);
    RenderNode node;
    node.settings.lightmapIndex = 2;
    // x and y are the scale, z and w the offset.
    node.settings.lightmapScaleOffset = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    state.Apply(node);
    EXPECT_FLOAT_EQ(Builtin("velto_LightmapST").y, 0.25f);
    // The vertex-lit passes' texture matrix: scale on the diagonal, offset in
    // the last column.
    int32_t matrixIndex = -1;
    // An ASSERT, because the index is used for the lookup on the next line and is -1 if the name
    // isn't found.
    ASSERT_TRUE(FindBuiltinMatrix("velto_LightmapMatrix", matrixIndex));
    const Matrix4x4f& matrix = m_ShaderDevice.GetBuiltinState().matrices[matrixIndex];
    EXPECT_EQ(matrix.Get(0, 0), 0.5f);
    EXPECT_EQ(matrix.Get(1, 1), 0.25f);
    EXPECT_EQ(matrix.Get(0, 3), 0.1f);
    EXPECT_EQ(matrix.Get(1, 3), 0.2f);
    // A non-zero submesh count marks the node as part of a static batch. Its own scale and offset
    // are still set but must be ignored in favour of scale 1 and offset 0.
    node.settings.staticBatchSubMeshCount = 2;
    state.Apply(node);
    const BuiltinVector4 st = Builtin("velto_LightmapST");
    EXPECT_EQ(st.x, 1.0f);
    EXPECT_EQ(st.y, 1.0f);
    EXPECT_EQ(st.z, 0.0f);
    EXPECT_EQ(st.w, 0.0f);
    const uint32_t flushes = batcher.FlushCount();
    // Applying the identity twice must not flush, or each node of a static batch would end the run
    // before it.
    state.Apply(node);
    EXPECT_EQ(batcher.FlushCount(), flushes) << "identity already set";
}

TEST_F(DrawBatcherTest, UnchangedProbeStatesSetNothing)
{
    DrawBatcher batcher(nullptr, m_Queue, false, true, false);
    ReflectionProbeState reflections;
    reflections.Init(batcher);
    // Starting from a copy of the current data makes the first call a true no-change case,
    // whatever the initial values are.
    ReflectionProbeData same = reflections.current;
    EXPECT_FALSE(reflections.SetIfChanged(same));
    // One field of the second probe is enough, so the comparison can't stop at the first probe.
    same.probes[1].textureID = 4;
    EXPECT_TRUE(reflections.SetIfChanged(same));

    ProbeOcclusionState occlusion;
    occlusion.Init(batcher);
    // The state starts at all ones. The squared distance is 5e-6 * 5e-6 = 2.5e-11, below the limit
    // of 1e-10; the moved vector further down is 0.25 away.
    const float tiny[4] = {1.0f, 1.0f, 1.0f, 1.0f - 5e-6f};
    EXPECT_FALSE(occlusion.SetProbesOcclusionVector(tiny)) << "moved by less than 1e-10 squared";
    const float moved[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    EXPECT_TRUE(occlusion.SetProbesOcclusionVector(moved));
    EXPECT_FLOAT_EQ(Builtin("velto_ProbesOcclusion").x, 0.5f);

    SHState sh;
    sh.Init(batcher);
    float coefficients[kProbeSHFloats] = {};
    // Zero coefficients equal the initial state, so nothing is set even on the first call.
    EXPECT_FALSE(sh.SetIfChanged(coefficients));
    coefficients[0] = 1.0f;
    EXPECT_TRUE(sh.SetIfChanged(coefficients));
    // The same values again: the call before has to have stored them, or each node would set them
    // anew.
    EXPECT_FALSE(sh.SetIfChanged(coefficients));
}

std::vector<std::string> s_InstancedRuns;
void LogInstancedRunDraw(RenderNodeQueue& queue, const DrawBatchEntry* entries, uint32_t count, uint32_t, bool,
                         const InstancingLayout* instancing)
{
    // A null layout means the ordinary path and is logged as "run". Otherwise the text names the
    // layout's instance limit, so a wrong layout would fail the comparison too.
    std::string text = instancing != nullptr ? "instanced(" + std::to_string(instancing->maxInstances) + ")" : "run";
    for (uint32_t i = 0; i < count; ++i)
        text += " " + *static_cast<const std::string*>(queue.GetNode(entries[i].node).customData);
    s_InstancedRuns.push_back(text);
}

// With the caps' instancing support, a material that enables instancing and
// a pass with an instanced variant, runs go to their run draw with the
// layout of the variant's arrays, a single node too. Blocks the arrays can
// carry share a draw whatever their values; a block with values they cannot
// carry (a texture) joins only a run whose block holds the same.
TEST_F(DrawBatcherTest, InstancedPassesHandRunsWithTheirLayoutAndKeepOtherSharedValuesApart)
{
    GetGraphicsCaps().instancingSupported = true;
    // Support is cached, so changing the caps flag has no effect until this call. The end of the
    // test repeats the pair to switch support off again for later tests.
    CacheInstancingSupport();
    SerializedPass pass = MakePass("");
    // The default variants are dropped so that the pass holds exactly two: one without keywords
    // and one for INSTANCING_ON.
    pass.m_Programs[1].m_SubPrograms.clear();
    pass.m_Programs[1].m_SubPrograms.push_back(MakeVariant("vertex"));
    pass.m_Programs[1].m_SubPrograms.push_back(MakeVariant("vertex INSTANCED", {"INSTANCING_ON"}));
    pass.m_HasInstancingVariant = true;
    Shader* shader = ShaderOf("Test/Instanced", {MakeSubShader({pass})});
    Material* material = NewMaterial(shader);
    material->m_EnableInstancingVariants = true;
    // Follows the change of the switch, so that loading sees the new value.
    material->OnLoaded(0);
    // Same shader with the switch left alone, so a difference between the two materials' runs can
    // come only from the switch.
    Material* plainMaterial = NewMaterial(shader);

    ShaderPropertySheet tintA, tintB, textureA, textureA2, textureB;
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    tintA.SetVector(FastPropertyName("_InstTint"), red, 0);
    tintB.SetVector(FastPropertyName("_InstTint"), green, 0);
    // Two separate sheets get texture 7 and one gets texture 8. Sheets A and A2 must share a run
    // because their contents match, not because they are the same object.
    for (ShaderPropertySheet* sheet : {&textureA, &textureA2, &textureB})
        sheet->SetTextureByID(FastPropertyName("_MainTex"), sheet == &textureB ? 8 : 7, 2, 0);
    // The hashes have to be computed after the last value is set; otherwise they would not
    // describe the sheets' contents.
    for (ShaderPropertySheet* sheet : {&tintA, &tintB, &textureA, &textureA2, &textureB})
        sheet->ComputeHashes();
    struct NodeSpec
    {
        const char* name;
        ShaderPropertySheet* block;
    };
    const NodeSpec specs[] = {{"a", &tintA},    {"b", &tintB},     {"c", nullptr},
                              {"d", &textureA}, {"e", &textureA2}, {"f", &textureB}};
    for (const NodeSpec& spec : specs)
    {
        RenderNode& node = AddNode(spec.name, {material});
        node.runDraw = &LogInstancedRunDraw;
        node.settings.propertyBlock = spec.block;
    }
    auto drawAll = [&](Material* with, uint32_t batchFlags)
    {
        s_InstancedRuns.clear();
        PassApplyContext context;
        DrawBatcher batcher(nullptr, m_Queue, false, true, false);
        ShaderLab::RuntimePass* runtimePass = shader->GetRuntime()->m_SubShaders[0]->m_Passes[0];
        EXPECT_NE(batcher.SetPass(context, with->PeekSharedData(), shader, runtimePass, 0, batchFlags, false), -1);
        // The count matches the six rows of specs, which the lambda adds in order.
        for (uint32_t i = 0; i < 6; ++i)
            batcher.Add(i, 0);
        batcher.End();
    };
    drawAll(material, 3);
    // Nodes a, b and c differ in tint or have no block, and the arrays can carry that. Node d
    // brings a texture and starts a run, e has the same one and joins, f has another. The runs
    // hold three nodes at most, so the limit of 4 isn't what breaks them.
    EXPECT_EQ(s_InstancedRuns, (std::vector<std::string>{"instanced(4) a b c", "instanced(4) d e", "instanced(4) f"}));

    // The layout carries per-instance LOD fades: a fade change keeps the run
    // (the ordinary path draws it first) and sets the device's value.
    {
        s_InstancedRuns.clear();
        PassApplyContext context;
        DrawBatcher batcher(nullptr, m_Queue, false, true, false);
        LODFadeState fade;
        fade.Init(batcher);
        ShaderLab::RuntimePass* runtimePass = shader->GetRuntime()->m_SubShaders[0]->m_Passes[0];
        batcher.SetPass(context, material->PeekSharedData(), shader, runtimePass, 0, 3, false);
        // The rest of the block makes sense only for a layout with fades, so the test stops here
        // if there is none.
        ASSERT_TRUE(batcher.GetInstancingLayout().hasLODFade);
        batcher.Add(0, 0);
        fade.Set(0.75f);
        batcher.Add(1, 0);
        // The fade changed between the two nodes, and still nothing was flushed. Without a fade
        // array the first node would have to be drawn before the new value is set.
        EXPECT_EQ(batcher.FlushCount(), 0u);
        EXPECT_FLOAT_EQ(Builtin("velto_LODFade").x, 0.75f);
        batcher.End();
        EXPECT_EQ(s_InstancedRuns, (std::vector<std::string>{"instanced(4) a b"}));
    }

    // Without the material's switch, or for nodes that do not ask for
    // instancing, the same nodes take the ordinary path.
    drawAll(plainMaterial, 3);
    // The ordinary path compares the nodes' property keys, which this test never sets. They are
    // all equal, so the different blocks don't split the run.
    EXPECT_EQ(s_InstancedRuns, (std::vector<std::string>{"run a b c d e f"}));
    // The material allows instancing, but flags 1 lack the bit that flags 3 had, and that alone is
    // enough to leave the instanced path.
    drawAll(material, 1);
    EXPECT_EQ(s_InstancedRuns, (std::vector<std::string>{"run a b c d e f"}));
    // The blocks are locals of this test, while the queue belongs to the fixture and outlives
    // them. Clearing the pointers keeps the teardown from seeing dangling ones.
    for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
        m_Queue.GetNode(i).settings.propertyBlock = nullptr;
    GetGraphicsCaps().instancingSupported = false;
    CacheInstancingSupport();
}
} // namespace
