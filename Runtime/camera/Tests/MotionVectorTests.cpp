// The motion-vector object pass: which objects it draws, with which material
// and pass, the per-draw values, the previous-position draw of skinned nodes,
// the sort, and the gate on the camera's depth texture mode.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/MotionVectorRenderLoop.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/shaders/DynamicPropertySheet.h"

namespace
{
// The three per-draw floats of each applied sheet that carries them.
class MotionRecordingDevice : public ShaderTestDevice
{
public:
    // Each draw's float sheet is recognised by _ForceNoMotion, and sheets without it are not
    // recorded. All sheets still go on to the base device, so recording changes nothing in how the
    // draw runs.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        const int32_t force = sheet.FindProperty(FastPropertyName("_ForceNoMotion"), kShaderPropFloat);
        if (force >= 0)
        {
            const int32_t last = sheet.FindProperty(FastPropertyName("_HasLastPositionData"), kShaderPropFloat);
            const int32_t bias = sheet.FindProperty(FastPropertyName("_MotionVectorDepthBias"), kShaderPropFloat);
            // A missing _HasLastPositionData is stored as -1, which neither expected value (0 or
            // 1) matches, so leaving it out fails a test. A missing bias is stored as 0, which the
            // -0.001 check rejects in the same way.
            draws.push_back({sheet.GetFloat(force), last >= 0 ? sheet.GetFloat(last) : -1.0f,
                             bias >= 0 ? sheet.GetFloat(bias) : 0.0f});
        }
        ShaderTestDevice::SetShaderPropertiesCopied(sheet);
    }

    struct Values
    {
        float forceNoMotion, hasLastPosition, depthBias;
    };
    std::vector<Values> draws;
};

// It writes "previous name" where the fixture's ordinary draw writes "name/submesh", so the log
// shows which of a node's two draw functions ran.
void LogPreviousPositionDraw(RenderNodeQueue& queue, uint32_t node, uint32_t, uint32_t)
{
    const auto* name = static_cast<const std::string*>(queue.GetNode(node).customData);
    RenderLoopDrawLog().push_back("previous " + *name);
}

class MotionVectorTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp makes its own device current and clears the draw log, so it has to run
        // before m_Motion takes the device's place.
        RenderLoopFixture::SetUp();
        m_Motion.SetRenderer(kGfxRendererOpenGLES3x);
        SetCurrentGfxDevice(&m_Motion);
        m_Builtin = NewShader("Hidden/Motion", {{"MOTIONVECTORS", "", ""}});
        // Plain has no motion pass, so its objects can only be drawn with the built-in material.
        // Own has one as its second pass, so an item that uses it must carry pass index 1.
        m_Plain = NewShader("Plain", {{""}});
        m_Own = NewShader("Own", {{"", "MOTIONVECTORS"}});
        m_BuiltinMaterial = NewMaterial(m_Builtin);
        m_PlainMaterial = NewMaterial(m_Plain);
        m_OwnMaterial = NewMaterial(m_Own);
        m_Loop.context = &Context();
        // This takes a reference on the material's shared data, which TearDown gives back.
        m_Loop.builtinMaterial = m_BuiltinMaterial->AcquireSharedData();
        m_PreviousVP.MakeIdentity();
        // The 7 is a marker in an otherwise identity matrix, by which a test can tell that an item
        // got this matrix and not the other one.
        m_PreviousVP.Get(0, 3) = 7.0f;
        m_NonJittered.MakeIdentity();
    }
    void TearDown() override
    {
        // The pointer is still null if SetUp stopped before the acquire, and then there is no
        // reference to give back.
        if (m_Loop.builtinMaterial != nullptr)
            m_Loop.builtinMaterial->UnrefAndDelete();
        // m_Motion is destroyed with this class, before the base fixture's members, so it must not
        // stay the current device.
        SetCurrentGfxDevice(&m_ShaderDevice);
        RenderLoopFixture::TearDown();
    }
    // A node of the mode; moved: its previous matrix differs.
    RenderNode& AddMotionNode(const char* name, Material* material, uint32_t mode, bool moved,
                              bool lastPosition = false)
    {
        RenderNode& node = AddNode(name, {material});
        node.settings.flags |= mode << kMotionVectorModeShift;
        if (lastPosition)
            node.settings.flags |= kRendererHasPreviousPositions;
        // Previous and current matrices start equal, so an unmoved node is drawn only for its
        // mode, its own pass or its previous positions. A moved one differs by 0.5 in x alone.
        node.previousWorldMatrix = node.worldMatrix;
        if (moved)
            node.previousWorldMatrix.Get(0, 3) += 0.5f;
        // Set on all nodes, skinned or not, so the log also shows when the pass picks this
        // callback for a node that should not use it.
        node.drawCallbacks[0] = &LogPreviousPositionDraw;
        RenderObjectRecord record;
        record.shader = material->GetShader();
        // The node was just appended, so it is the last one. Each call adds one node and one
        // record, which keeps object and node indices equal within a test.
        record.nodeIndex = m_Queue.GetNodeCount() - 1;
        record.renderQueue = 2000;
        m_Loop.objects.push_back(record);
        return node;
    }
    void Collect()
    {
        int32_t sub = 0;
        CollectMotionVectorItems(m_Loop, m_Builtin, m_Builtin->GetRuntime()->m_SubShaders[0]->m_Passes[0], 0, sub,
                                 m_PreviousVP, m_NonJittered);
    }
    // An item holds an index into the loop's objects, the object holds the node index, and the
    // node's custom data points at its name. The suffix tells whether the item uses the built-in
    // shader.
    std::vector<std::string> ItemNames() const
    {
        std::vector<std::string> names;
        for (const MotionVectorItem& item : m_Loop.items)
        {
            const RenderNode& node = m_Queue.GetNode(m_Loop.objects[size_t(item.object)].nodeIndex);
            names.push_back(*static_cast<const std::string*>(node.customData) +
                            (item.shader == m_Builtin ? " builtin" : " own"));
        }
        return names;
    }

    MotionRecordingDevice m_Motion;
    Shader* m_Builtin = nullptr;
    Shader* m_Plain = nullptr;
    Shader* m_Own = nullptr;
    Material* m_BuiltinMaterial = nullptr;
    Material* m_PlainMaterial = nullptr;
    Material* m_OwnMaterial = nullptr;
    MotionVectorRenderLoop m_Loop;
    Matrix4x4f m_PreviousVP;
    Matrix4x4f m_NonJittered;
};

// Seven nodes give four items, in the order they were added. The camera-only node is left out
// although it moved, and the forced one is kept although it did not.
TEST_F(MotionVectorTest, OnlyMovedForcedOwnPassOrSkinnedObjectsAreDrawn)
{
    AddMotionNode("camera-only", m_PlainMaterial, kMotionVectorCameraOnly, true);
    AddMotionNode("static", m_PlainMaterial, kMotionVectorPerObject, false);
    AddMotionNode("moved", m_PlainMaterial, kMotionVectorPerObject, true);
    AddMotionNode("forced", m_PlainMaterial, kMotionVectorForceZero, false);
    AddMotionNode("own", m_OwnMaterial, kMotionVectorPerObject, false);
    AddMotionNode("skinned", m_PlainMaterial, kMotionVectorPerObject, false, true);
    // Moved by less than 1e-5 per element counts as static.
    AddMotionNode("still", m_PlainMaterial, kMotionVectorPerObject, false).previousWorldMatrix.Get(1, 3) += 5e-6f;
    Collect();
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"moved builtin", "forced builtin", "own own", "skinned builtin"}));
    const MotionVectorItem& own = m_Loop.items[2];
    EXPECT_EQ(own.passIndex, 1);
    EXPECT_EQ(own.material, m_Queue.GetNode(m_Loop.objects[size_t(own.object)].nodeIndex).materials[0].shared);
    EXPECT_EQ(m_Loop.items[0].previousVP.Get(0, 3), 7.0f);
    // The node stands at x = 0 and its previous matrix was shifted by 0.5, so the item carries the
    // previous matrix, not the current one.
    EXPECT_EQ(m_Loop.items[0].previousM.Get(0, 3), 0.5f);
}

TEST_F(MotionVectorTest, EachDrawCarriesItsModeItsPositionsAndTheDepthBias)
{
    AddMotionNode("moved", m_PlainMaterial, kMotionVectorPerObject, true);
    AddMotionNode("forced", m_PlainMaterial, kMotionVectorForceZero, false);
    AddMotionNode("skinned", m_PlainMaterial, kMotionVectorPerObject, false, true);
    Collect();
    ASSERT_EQ(m_Loop.items.size(), 3u);
    DrawMotionVectorItems(m_Loop, 0, 3);
    // The skinned node goes through drawCallbacks[0] and the other two through their ordinary
    // draw.
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"moved/0", "forced/0", "previous skinned"}));
    ASSERT_EQ(m_Motion.draws.size(), 3u);
    EXPECT_EQ(m_Motion.draws[0].forceNoMotion, 0.0f);
    EXPECT_EQ(m_Motion.draws[1].forceNoMotion, 1.0f);
    EXPECT_EQ(m_Motion.draws[0].hasLastPosition, 0.0f);
    EXPECT_EQ(m_Motion.draws[2].hasLastPosition, 1.0f);
    for (const MotionRecordingDevice::Values& values : m_Motion.draws)
        EXPECT_FLOAT_EQ(values.depthBias, -0.001f);
}

// All four are force-zero, so they are collected without having moved. The order follows in three
// steps: d has the largest sorting value and goes last, a has queue 2100 against 2000 and follows
// b and c, and c with batch key 9 comes before b with 5. That gives 2, 1, 0, 3.
TEST_F(MotionVectorTest, ItemsSortBySortingValueQueueThenStaticBatchKeyDescending)
{
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* name : names)
        AddMotionNode(name, m_PlainMaterial, kMotionVectorForceZero, false);
    m_Loop.objects[0].renderQueue = 2100;
    m_Loop.objects[1].staticBatchKey = 5;
    m_Loop.objects[2].staticBatchKey = 9;
    // The top bit must count as a large unsigned value; compared as signed it would be negative
    // and put d first.
    m_Loop.objects[3].sortingValue = 1u << 31;
    Collect();
    std::vector<MotionVectorItem> items = m_Loop.items;
    std::sort(items.begin(), items.end(),
              [this](const MotionVectorItem& x, const MotionVectorItem& y)
              { return CompareMotionVectorItems(x, y, m_Loop); });
    std::vector<int32_t> order;
    for (const MotionVectorItem& item : items)
        order.push_back(item.object);
    EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 0, 3}));
}

TEST_F(MotionVectorTest, TheCameraNeedsBothTheDepthAndTheMotionBits)
{
    Camera& camera = NewCamera("cam");
    RenderLoopContext& context = Context();
    context.camera = &camera;
    CameraStackState stack;
    stack.BeginForCamera(camera);
    GetCameraRegistry()->SetCurrentCamera(&camera, &stack);
    Settings().m_MotionVectors.m_Shader = PPtr<Shader>(m_Builtin);
    GetGraphicsCaps().renderTextureFormatSupported[13] = true;
    AddMotionNode("moved", m_PlainMaterial, kMotionVectorPerObject, true);
    // This test runs the whole pass, which takes its objects from the context's opaque list;
    // m_Loop only served to build the record.
    context.opaqueList.PushBack(m_Loop.objects[0]);
    const FastPropertyName motionTexture("_CameraMotionVectorsTexture");
    const PassApplyContext* global = GetGlobalPassApplyContext();

    // 4 sets bit 2 alone and 5 adds bit 0. With 4 nothing may be drawn and the global texture must
    // stay unset.
    camera.SetDepthTextureMode(4u);
    RenderMotionVectors(context);
    EXPECT_TRUE(RenderLoopDrawLog().empty());
    EXPECT_FALSE(global->globalSheet->HasProperty(motionTexture));

    camera.SetDepthTextureMode(5u);
    RenderMotionVectors(context);
    EXPECT_EQ(RenderLoopDrawLog(), (std::vector<std::string>{"moved/0"}));
    EXPECT_TRUE(global->globalSheet->HasProperty(motionTexture));
    // The registry holds pointers to this test's camera and local stack, so it is cleared before
    // they go.
    GetCameraRegistry()->SetCurrentCamera(nullptr, nullptr);
    stack.End();
}
// No object is added here, so the texture is requested even when there is nothing to draw into it.
// One sample asks for no depth, four samples for depth format 2.
TEST_F(MotionVectorTest, AMultisampledTargetGetsAMotionTextureWithItsOwnDepth)
{
    Camera& camera = NewCamera("cam");
    RenderLoopContext& context = Context();
    context.camera = &camera;
    Settings().m_MotionVectors.m_Shader = PPtr<Shader>(m_Builtin);
    GetGraphicsCaps().renderTextureFormatSupported[13] = true;
    camera.SetDepthTextureMode(5u);
    struct Case
    {
        int32_t antiAliasing;
        int32_t depthFormat;
    };
    for (const Case& c : {Case{1, 0}, Case{4, 2}})
    {
        CameraStackState stack;
        stack.BeginForCamera(camera);
        GetCameraRegistry()->SetCurrentCamera(&camera, &stack);
        camera.SetCurrentTarget(AddRenderTexture(64, 32, 7, c.antiAliasing));
        // Cleared just before the pass, so the single request counted below is the pass's own and
        // not one left from the previous case.
        CameraTestTextures().requests.clear();
        RenderMotionVectors(context);
        ASSERT_EQ(CameraTestTextures().requests.size(), 1u) << c.antiAliasing;
        const RenderTextureDesc& request = CameraTestTextures().requests[0];
        EXPECT_EQ(request.colorFormat, 13);
        EXPECT_EQ(request.depthFormat, c.depthFormat) << c.antiAliasing;
        GetCameraRegistry()->SetCurrentCamera(nullptr, nullptr);
        stack.End();
    }
}
} // namespace
