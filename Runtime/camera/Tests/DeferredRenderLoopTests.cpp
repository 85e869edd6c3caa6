// The deferred paths' object side: layer stencil bits, stencil codes, the
// split between G-buffer and forward objects, the draw order and the batch
// breaks. Plain node queues; records carry their subshader, so no shader is
// needed unless a test asks for the shader's default.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Runtime/camera/DeferredRenderLoop.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/culling/BaseRenderer.h"

namespace
{
// Bits are handed out from stencil bit 3 downwards in rising layer order: layer 2 gets bit 3,
// layer 5 bit 2, layer 9 bit 1 and layer 17 bit 0. Layer 30 comes fifth and finds none left.
TEST(DeferredLayerStencilTest, OnlyTheFourLowestExcludedLayersGetBits)
{
    LayerStencilMap map;
    // Layers 2, 5, 9, 17 and 30 are left out by some light.
    BuildLayerStencilMap(map, (1u << 2) | (1u << 5) | (1u << 9) | (1u << 17) | (1u << 30));
    // The count covers the layer that got no bit as well, so it can exceed four and can't be used
    // as the number of stencil bits in use.
    EXPECT_EQ(map.layerCount, 5);
    EXPECT_EQ(map.bits[2], 3);
    EXPECT_EQ(map.bits[5], 2);
    EXPECT_EQ(map.bits[9], 1);
    EXPECT_EQ(map.bits[17], 0);
    // -1 has two meanings here: layer 30 is excluded but came too late for a bit, while layer 0 is
    // excluded by no light. Code reading the map has to check for -1 before it shifts by the
    // value.
    EXPECT_EQ(map.bits[30], -1);
    EXPECT_EQ(map.bits[0], -1);
    // A light that leaves out layers 5 and 30 tests bit 2 only: layer 30 has
    // no bit to test.
    EXPECT_EQ(ExcludedLayerStencilBits(map, ~((1u << 5) | (1u << 30))), 1u << 2);
    // A light that reaches all layers has nothing to test, so the result is 0 whatever the map
    // holds.
    EXPECT_EQ(ExcludedLayerStencilBits(map, 0xFFFFFFFFu), 0);
}

// One row of the parameter table. The name becomes the suffix of the generated test, so it has to
// be unique and made of letters, digits or underscores.
struct ExcludedMaskCase
{
    const char* name;
    std::vector<uint32_t> masks;
    uint32_t expected;
};
// A light mask of 0 is skipped. Inverting it like the others would mark all 32 layers as excluded.
// With {0, ~(1 << 3)} the second mask alone counts and the result is 8.
const ExcludedMaskCase kExcludedMaskCases[] = {
    {"NoLights", {}, 0u},
    {"EverythingLit", {0xFFFFFFFFu}, 0u},
    {"MaskZeroIgnored", {0u, ~(1u << 3)}, 1u << 3},
    {"OnlyMaskZero", {0u}, 0u},
    {"UnionOfGaps", {~(1u << 3), ~(1u << 8)}, (1u << 3) | (1u << 8)},
};
class DeferredExcludedMaskTest : public testing::TestWithParam<ExcludedMaskCase>
{
};
TEST_P(DeferredExcludedMaskTest, IsTheInverseOfTheLitLayers)
{
    const auto& c = GetParam();
    // For the empty row data() may be null, so the function has to go by the count of 0 and not
    // read the pointer.
    EXPECT_EQ(ComputeExcludedLayerMask(c.masks.data(), static_cast<uint32_t>(c.masks.size())), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Deferred, DeferredExcludedMaskTest, testing::ValuesIn(kExcludedMaskCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(DeferredStencilCodeTest, BitsFollowLightingDistanceAndLayer)
{
    LayerStencilMap map;
    // Layer 4 is the lowest excluded layer, so it takes bit 3, worth 8. Layer 0 has no bit and
    // adds nothing to the codes below.
    BuildLayerStencilMap(map, 1u << 4);
    // 128 is present in each code here. A false first argument adds 64 and a false second argument
    // adds 32.
    EXPECT_EQ(DeferredStencilCode(true, true, 0, map), 128);
    EXPECT_EQ(DeferredStencilCode(false, true, 0, map), 128 | 64);
    EXPECT_EQ(DeferredStencilCode(true, false, 0, map), 128 | 32);
    // All parts together: 128 + 64 + 32 + 8 = 232, the 8 coming from layer 4's bit 3.
    EXPECT_EQ(DeferredStencilCode(false, false, 4, map), 128 | 64 | 32 | 8);
    // Bit 4 is the light volumes' own: the G-buffer neither writes nor sets it.
    const StencilStateDesc gbuffer = DeferredGBufferStencilState();
    EXPECT_TRUE(gbuffer.enabled);
    EXPECT_EQ(gbuffer.readMask, 255);
    // 239 is 255 - 16, all bits but bit 4.
    EXPECT_EQ(gbuffer.writeMask, 239);
    EXPECT_EQ(gbuffer.frontCompare, 8);
    EXPECT_EQ(gbuffer.frontPass, 2);
    EXPECT_EQ(gbuffer.backPass, 2);
    EXPECT_EQ(gbuffer.frontDepthFail, 0);
}

TEST(DeferredShadowMaskModeTest, NeedsFiveTargetsForItsOwnTarget)
{
    EXPECT_EQ(ChooseShadowMaskMode(false, 8), 0);
    EXPECT_EQ(ChooseShadowMaskMode(true, 5), 1);
    // One target short of five falls back to mode 2. The classification tests below show what that
    // costs: objects with a light map index leave the G-buffer.
    EXPECT_EQ(ChooseShadowMaskMode(true, 4), 2);
}

// Each Add appends one node and one record, so a node's index is also its object index. The tests
// rely on this when they index m_Objects and the output arrays with the value Add returned.
class DeferredClassifyTest : public testing::Test
{
protected:
    // A node at depth `depth` with a box of half size 1, and its record.
    uint32_t Add(float depth, uint16_t lightmapIndex = 0xFFFF, bool receives = true, int32_t layer = 0,
                 int16_t subShader = 0)
    {
        const uint32_t index = m_Queue.AddNode();
        RenderNode& node = m_Queue.GetNode(index);
        // The view runs along negative z, so depth 5 puts the centre at z = -5 and the box spans
        // -6 to -4.
        node.worldBounds = AABB(Vector3f(0, 0, -depth), Vector3f(1, 1, 1));
        node.settings.lightmapIndex = lightmapIndex;
        node.settings.flags = receives ? kRendererReceiveShadows : 0u;
        node.layer = layer;
        RenderObjectRecord record;
        record.nodeIndex = index;
        record.viewDepth = depth;
        record.subShader = subShader;
        // A distinct material key per object keeps the sort free of ties. A test that wants a tie
        // copies the key from one record to another.
        record.materialKey = index;
        m_Objects.PushBack(record);
        return index;
    }

    void Classify(const DeferredClassifyInput& input, const std::vector<uint8_t>& probeLit = {})
    {
        LayerStencilMap layers;
        // Layer 3 is the sole excluded layer and so owns bit 3, worth 8. Objects left on layer 0
        // get no layer bit in their stencil code.
        BuildLayerStencilMap(layers, 1u << 3);
        // The identity order: objects are classified as they were added, without involving the
        // sort.
        std::vector<int32_t> sorted(m_Objects.size());
        for (size_t i = 0; i < sorted.size(); ++i)
            sorted[i] = static_cast<int32_t>(i);
        ClassifyDeferredObjectsJob(m_Objects, sorted, m_Queue, input, probeLit, layers, m_Out, m_Leftovers);
    }

    // Keeps the order of the leftover list, so the comparisons in the tests check the order as
    // well as the membership.
    std::vector<uint32_t> LeftoverNodes() const
    {
        std::vector<uint32_t> nodes;
        for (const RenderObjectRecord& r : m_Leftovers)
            nodes.push_back(r.nodeIndex);
        return nodes;
    }

    RenderNodeQueue m_Queue{kMemTempJobAlloc};
    dynamic_array<RenderObjectRecord> m_Objects;
    dynamic_array<RenderObjectRecord> m_Leftovers;
    DeferredClassification m_Out;
};

TEST_F(DeferredClassifyTest, ShadowMaskModeTwoSendsStaticLightmappedObjectsForward)
{
    const uint32_t plain = Add(5.0f);
    const uint32_t lightmapped = Add(5.0f, 3);
    const uint32_t realtimeOnly = Add(5.0f, 0xFFFE);
    DeferredClassifyInput input;
    // Far beyond depth 5, so distance has no say in which objects go forward.
    input.shadowDistance = 50.0f;
    input.shadowMaskMode = 2;
    Classify(input);
    // 0xFFFE is not a light map but is not 0xFFFF either: it goes too.
    EXPECT_EQ(LeftoverNodes(), (std::vector<uint32_t>{lightmapped, realtimeOnly}));
    EXPECT_EQ(m_Out.flags[plain] & kDeferredObjectForward, 0);
    EXPECT_NE(m_Out.flags[lightmapped] & kDeferredObjectForward, 0);
    // Both leftovers were added as shadow receivers, which is what raises this flag.
    EXPECT_TRUE(m_Out.forwardReceivers);

    // Mode 1 keeps them all in the G-buffer.
    m_Leftovers.Clear();
    input.shadowMaskMode = 1;
    Classify(input);
    EXPECT_TRUE(m_Leftovers.empty());
    EXPECT_FALSE(m_Out.forwardReceivers);
}

TEST_F(DeferredClassifyTest, MixedMainLightSendsBakedObjectsForward)
{
    const uint32_t unbaked = Add(5.0f);
    // Index 0 is a real light map; 0xFFFF is the value for none. A test for non-zero would miss
    // this object.
    const uint32_t lightmapped = Add(5.0f, 0);
    const uint32_t probeLit = Add(5.0f);
    DeferredClassifyInput input;
    input.shadowDistance = 50.0f;
    input.mainLightMixed = true;
    // The probe flags are indexed by object, so the 1 marks the third one. The other tests pass an
    // empty list, which has to count as no object being probe lit.
    Classify(input, {0, 0, 1});
    EXPECT_EQ(LeftoverNodes(), (std::vector<uint32_t>{lightmapped, probeLit}));
    EXPECT_EQ(m_Out.stencilCodes[unbaked], 128 | 64);
}

TEST_F(DeferredClassifyTest, ObjectsWithoutADeferredSubshaderAreDrawnForward)
{
    const uint32_t deferred = Add(5.0f);
    // -1 is the record's way of saying that no subshader was found. It is copied to the output,
    // while 0 is a valid subshader.
    const uint32_t forwardOnly = Add(5.0f, 0xFFFF, true, 0, -1);
    DeferredClassifyInput input;
    input.shadowDistance = 50.0f;
    Classify(input);
    EXPECT_EQ(LeftoverNodes(), (std::vector<uint32_t>{forwardOnly}));
    EXPECT_EQ(m_Out.subShaders[forwardOnly], -1);
    EXPECT_EQ(m_Out.subShaders[deferred], 0);
    EXPECT_TRUE(m_Out.forwardReceivers);
}

TEST_F(DeferredClassifyTest, ShadowDistanceCountsTheBoundsReach)
{
    // Distance 10, half size 1 along the view axis: depth 10.5 still reaches
    // inside, depth 11.5 does not.
    const uint32_t reaching = Add(10.5f);
    const uint32_t beyond = Add(11.5f, 0xFFFF, true, 3);
    DeferredClassifyInput input;
    input.shadowDistance = 10.0f;
    Classify(input);
    // The nearest point counts: 10.5 - 1 = 9.5 is within 10, so the 32 bit stays off. For the
    // other object 11.5 - 1 = 10.5 is outside, and layer 3 adds its 8.
    EXPECT_EQ(m_Out.stencilCodes[reaching], 128 | 64);
    EXPECT_EQ(m_Out.stencilCodes[beyond], 128 | 64 | 32 | 8);
    // Only the reaching receiver grows the bounds.
    EXPECT_FLOAT_EQ(m_Out.receiverBounds[2], -11.5f);
    // The array holds three minima, then three maxima. In z the reaching box spans -10.5 - 1 =
    // -11.5 to -10.5 + 1 = -9.5. Had the farther object counted, the minimum would be -12.5.
    EXPECT_FLOAT_EQ(m_Out.receiverBounds[5], -9.5f);
    WidenReceiverBounds(m_Out.receiverBounds);
    EXPECT_FLOAT_EQ(m_Out.receiverBounds[0], -1.01f);
    EXPECT_FLOAT_EQ(m_Out.receiverBounds[3], 1.01f);
}

TEST_F(DeferredClassifyTest, BoundsThatNeverGrewStayInfinite)
{
    // The object doesn't receive shadows, so nothing extends the bounds although it lies well
    // inside the shadow distance.
    Add(5.0f, 0xFFFF, false);
    DeferredClassifyInput input;
    input.shadowDistance = 50.0f;
    Classify(input);
    EXPECT_TRUE(ReceiverBoundsEmpty(m_Out.receiverBounds));
    // Widening has to keep the empty marker, so that a check for emptiness gives the same answer
    // before and after it.
    WidenReceiverBounds(m_Out.receiverBounds);
    EXPECT_TRUE(ReceiverBoundsEmpty(m_Out.receiverBounds));
    EXPECT_EQ(m_Out.receiverBounds[0], std::numeric_limits<float>::infinity());
}

class DeferredOrderTest : public DeferredClassifyTest
{
};

TEST_F(DeferredOrderTest, SortsBySortingValueQueueBatchesLightmapsAndMaterial)
{
    // Records in the order the driver listed them; the sorted order below.
    const uint32_t late = Add(1.0f);
    // This object gets queue 2000 below like the others and still ends up last, which shows that
    // the sorting value is compared before the queue.
    m_Objects[late].sortingValue = 2;
    const uint32_t queue2450 = Add(1.0f);
    m_Objects[queue2450].renderQueue = 2450;
    const uint32_t lightmap1 = Add(1.0f, 1);
    const uint32_t lightmap0 = Add(1.0f, 0);
    const uint32_t batched = Add(1.0f);
    // The node has no light map, yet it comes ahead of light map 0: being in a static batch is
    // compared first.
    m_Queue.GetNode(batched).settings.staticBatchSubMeshCount = 1;
    const uint32_t sameKeySmallerBatch = Add(1.0f, 0);
    // Equal material keys and equal light maps leave the static batch key to decide. The larger
    // key goes first, so 5 comes before 1.
    m_Objects[sameKeySmallerBatch].materialKey = m_Objects[lightmap0].materialKey;
    m_Objects[sameKeySmallerBatch].staticBatchKey = 1;
    m_Objects[lightmap0].staticBatchKey = 5;
    // Records not given a queue get 2000 here. Left at 0 they would still sort before 2450, but
    // not as ordinary opaque objects.
    for (RenderObjectRecord& r : m_Objects)
        if (r.renderQueue == 0)
            r.renderQueue = 2000;
    // The result lists indices into m_Objects; the records themselves stay where they are, so the
    // index variables remain valid.
    const std::vector<int32_t> sorted = SortDeferredObjectsJob(m_Objects, m_Queue, false, false);
    const std::vector<int32_t> expected = {
        static_cast<int32_t>(batched),   static_cast<int32_t>(lightmap0), static_cast<int32_t>(sameKeySmallerBatch),
        static_cast<int32_t>(lightmap1), static_cast<int32_t>(queue2450), static_cast<int32_t>(late)};
    EXPECT_EQ(sorted, expected);
}

TEST_F(DeferredOrderTest, PrePassBreaksTiesByTheLargerCanvasOrder)
{
    const uint32_t a = Add(1.0f);
    const uint32_t b = Add(1.0f);
    // With the material keys equal, the canvas order set on the next line is the one difference
    // left between the two.
    m_Objects[b].materialKey = m_Objects[a].materialKey;
    m_Queue.GetNode(b).canvasOrder = 4;
    const RenderNode& na = m_Queue.GetNode(a);
    const RenderNode& nb = m_Queue.GetNode(b);
    EXPECT_FALSE(CompareDeferredObjects(m_Objects[b], m_Objects[a], nb, na, false));
    EXPECT_TRUE(ComparePrePassObjects(m_Objects[b], m_Objects[a], nb, na, false));
    // The swapped call has to be false too. A comparison that is true both ways is no strict weak
    // ordering, and sorting with it is undefined.
    EXPECT_FALSE(ComparePrePassObjects(m_Objects[a], m_Objects[b], na, nb, false));
}

TEST(DeferredDrawStateTest, StencilCodesBreakBatchesWithTheirReason)
{
    DrawState state;
    EXPECT_EQ(CompareDeferredDrawStates(state, 128, state, 128), 0);
    // The reason depends on which bits differ: 32 gives 8, a layer bit gives 9 and the remaining
    // 64 gives the general 1.
    EXPECT_EQ(CompareDeferredDrawStates(state, 128 | 32, state, 128), 8);
    EXPECT_EQ(CompareDeferredDrawStates(state, 128 | 2, state, 128), 9);
    EXPECT_EQ(CompareDeferredDrawStates(state, 128 | 64, state, 128), 1);
    DrawState other = state;
    other.perObject = 1;
    // Equal stencil codes hand the decision to the core comparison. The next line makes sure that
    // its answer isn't 0, or this check would prove nothing.
    EXPECT_EQ(CompareDeferredDrawStates(other, 128, state, 128), CompareDrawStateCore(other, state));
    EXPECT_NE(CompareDrawStateCore(other, state), 0);
}
} // namespace
