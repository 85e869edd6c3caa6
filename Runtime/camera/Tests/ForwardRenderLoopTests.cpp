// The forward loop: subshader and pass choice by rendering path, the draw
// order of the sorted items, callback nodes between the queues and the split
// into draw jobs.
#include "Runtime/camera/ForwardRenderLoop.h"

#include <optional>

#include "Runtime/camera/Tests/RenderLoopTestSupport.h"

namespace
{
// Null outside a running test, which makes the event hook a no-op. During a test it points at the
// draw log itself, so events, callbacks and draws land in one list and their relative order can be
// compared.
std::vector<std::string>* s_ForwardEventLog = nullptr;

void ForwardTestCameraEvent(Camera&, int32_t event, RenderNodeQueue*)
{
    if (s_ForwardEventLog != nullptr)
        s_ForwardEventLog->push_back("event " + std::to_string(event));
}

struct ForwardTestCameraEvents final : ICameraEventsService
{
    void Execute(Camera& camera, int32_t event, RenderNodeQueue* nodes) override
    {
        ForwardTestCameraEvent(camera, event, nodes);
    }
};

class ForwardRenderLoopTest : public RenderLoopFixture
{
protected:
    ForwardTestCameraEvents m_EventRecorder;
    std::optional<ScopedOwnerService<ICameraEventsService>> m_Events;
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        // Installed after the base fixture is set up and removed before it is torn down. The slot
        // is given the address of m_EventRecorder, so the scope must end while this fixture is
        // still alive.
        m_Events.emplace(CameraEventsServiceSlot(), &m_EventRecorder);
        s_ForwardEventLog = &RenderLoopDrawLog();
    }
    void TearDown() override
    {
        s_ForwardEventLog = nullptr;
        m_Events.reset();
        RenderLoopFixture::TearDown();
    }
    // Builds the context's lists and draws them as the driver does.
    std::vector<std::string> Draw(int32_t path, bool opaque = true)
    {
        // Tests that leave m_Camera null expect logs without event lines; those that create a
        // camera see the event pair around the draws.
        RenderLoopContext& context = Context(m_Camera);
        BuildRenderObjectLists(context);
        // Cleared after the lists are built, so the result holds only what drawing logged and a
        // second Draw in the same test starts from an empty log.
        RenderLoopDrawLog().clear();
        RenderForwardObjects(context, opaque ? context.opaqueList : context.transparentList, path, opaque, false,
                             false);
        // Returned as a copy, so a test can keep one result while the next Draw clears the shared
        // log.
        return RenderLoopDrawLog();
    }
    Camera* m_Camera = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(ForwardRenderLoopTest, EmptyListStillRunsCameraEventsAndCallbackNodes)
{
    m_Camera = &NewCamera("events");
    AddCallbackNode("at 2000", 2000);
    AddCallbackNode("at 3000", 3000);
    // Each half of the frame runs only the callback nodes of its own queues: 2000 falls in the
    // opaque call and 3000 in the transparent one, each between that call's two events.
    EXPECT_EQ(Draw(1, true), (Log{"event 10", "callback at 2000", "event 11"}));
    EXPECT_EQ(Draw(1, false), (Log{"event 16", "callback at 3000", "event 17"}));
}

TEST_F(ForwardRenderLoopTest, ImageEffectEventsBracketTheOpaqueAndFinalEffects)
{
    m_Camera = &NewCamera("effects");
    RenderLoop& loop = m_Camera->GetRenderLoop();
    // This test skips Draw and runs the render path directly, so it creates the context itself and
    // must release it at the end.
    RenderLoopContext::Create(*m_Camera, nullptr, loop);
    RenderLoopDrawLog().clear();
    CameraCullingOutput output;
    RunRenderPath(loop, 1, output, false);
    // The pair 14 and 15 is expected before 12 and 13: the order follows the path's steps, not the
    // event numbers.
    EXPECT_EQ(RenderLoopDrawLog(), (Log{"event 14", "event 15", "event 12", "event 13"}));
    RenderLoopDrawLog().clear();
    RenderLoopImageEffects(loop, false);
    EXPECT_EQ(RenderLoopDrawLog(), (Log{"event 18", "event 19"}));
    RenderLoop::ReleaseContext(loop);
}

// Native callbacks of kind 1 run before event 10's commands, kind 0 before
// event 16's and kind 2 before event 17's, in list order. One that removes
// itself and adds another: the rest of the list still runs, the newcomer from
// the next call on.
struct NativeEventProbe
{
    const char* name;
    int32_t kind;
    // Non-null makes the probe swap itself out the first time it runs; null leaves it registered.
    Camera::RenderEventCallback replaceWith = nullptr;
};
void LogNativeEvent(Camera& camera, void* data)
{
    // The data pointer is the probe itself, so a probe must outlive its registration.
    auto* probe = static_cast<NativeEventProbe*>(data);
    RenderLoopDrawLog().push_back(std::string("native ") + probe->name + " on " + camera.GetName());
    if (probe->replaceWith != nullptr)
    {
        // Removal names the kind, the function and the data pointer, because several probes share
        // this one function and only the data tells them apart. It happens while the camera is
        // still going through the callbacks.
        camera.RemoveRenderEventCallback(probe->kind, &LogNativeEvent, data);
        // Static because the camera uses this pointer again on a later draw, after this call has
        // returned. Its replaceWith stays null, so the newcomer does not swap itself in turn.
        static NativeEventProbe s_Newcomer{"newcomer", 0};
        camera.AddRenderEventCallback(0, probe->replaceWith, &s_Newcomer);
    }
}

TEST_F(ForwardRenderLoopTest, NativeRenderEventCallbacksRunBeforeTheirEventsCommands)
{
    m_Camera = &NewCamera("events");
    NativeEventProbe before{"before opaque", 1}, once{"once", 0, &LogNativeEvent}, after{"after", 0},
        last{"after transparent", 2};
    // The probes "once" and "after" share kind 0, so their registration order here decides their
    // order in the log.
    for (NativeEventProbe* probe : {&before, &once, &after, &last})
        m_Camera->AddRenderEventCallback(probe->kind, &LogNativeEvent, probe);
    EXPECT_EQ(Draw(1, true), (Log{"native before opaque on events", "event 10", "event 11"}));
    // "once" removes itself during this call, yet "after" still runs behind it and the newcomer is
    // absent. A walk that lost its place on removal would skip "after"; one that read the growing
    // list would already log the newcomer.
    EXPECT_EQ(Draw(1, false), (Log{"native once on events", "native after on events", "event 16",
                                   "native after transparent on events", "event 17"}));
    // With "after" gone as well, the newcomer is the only callback of kind 0 left for the next
    // call.
    m_Camera->RemoveRenderEventCallback(0, &LogNativeEvent, &after);
    EXPECT_EQ(Draw(1, false),
              (Log{"native newcomer on events", "event 16", "native after transparent on events", "event 17"}));
}

TEST_F(ForwardRenderLoopTest, RenderingPathPicksPassesByLightMode)
{
    // Each inner list is a subshader and each string the light mode of one of its passes. Lit has
    // one subshader with two passes, while VertexLit has two subshaders with one pass each.
    Shader* lit = NewShader("Test/Lit", {{"ForwardBase", "ForwardAdd"}});
    Shader* unlit = NewShader("Test/Unlit", {{"", ""}});
    Shader* vertexLit = NewShader("Test/VertexLit", {{"ForwardBase"}, {"Vertex"}});
    AddNode("lit", {NewMaterial(lit)}, Vector3f(0, 0, 1));
    AddNode("unlit", {NewMaterial(unlit)}, Vector3f(0, 0, 2));
    AddNode("vertex", {NewMaterial(vertexLit)}, Vector3f(0, 0, 3));
    // Path 1: FORWARDBASE, but no FORWARDADD without per-pixel lights; both
    // ALWAYS passes. Path 0: the vertex-lit subshaders only.
    const Log forward = Draw(1);
    // Lines are counted instead of comparing whole logs, so the test does not depend on how the
    // three objects are sorted.
    EXPECT_EQ(std::count(forward.begin(), forward.end(), "lit/0"), 1) << ::testing::PrintToString(forward);
    EXPECT_EQ(std::count(forward.begin(), forward.end(), "unlit/0"), 2);
    EXPECT_EQ(std::count(forward.begin(), forward.end(), "vertex/0"), 1);
    const Log vertex = Draw(0);
    EXPECT_EQ(std::count(vertex.begin(), vertex.end(), "lit/0"), 0) << ::testing::PrintToString(vertex);
    EXPECT_EQ(std::count(vertex.begin(), vertex.end(), "unlit/0"), 2);
    // Still one draw, as on path 1, but from the other subshader: path 0 takes the one with the
    // Vertex pass.
    EXPECT_EQ(std::count(vertex.begin(), vertex.end(), "vertex/0"), 1);
}

TEST_F(ForwardRenderLoopTest, PassesThatRequireSoftVegetationFollowTheQualityLevel)
{
    Shader* shader = NewShader("Test/Vegetation", {{"", ""}});
    // Only the second pass gets the flag, so the first is drawn at either quality setting and the
    // count moves from 1 to 2.
    shader->GetRuntime()->m_SubShaders[0]->m_Passes[1]->m_PassFlags = 1;
    AddNode("plant", {NewMaterial(shader)});
    CameraTestTextures().qualitySoftVegetation = false;
    const Log off = Draw(1);
    EXPECT_EQ(std::count(off.begin(), off.end(), "plant/0"), 1) << ::testing::PrintToString(off);
    CameraTestTextures().qualitySoftVegetation = true;
    const Log on = Draw(1);
    EXPECT_EQ(std::count(on.begin(), on.end(), "plant/0"), 2) << ::testing::PrintToString(on);
}

TEST_F(ForwardRenderLoopTest, SlotPastSixteenBitsDrawsItsOwnMaterial)
{
    // Content may give a renderer any number of materials; a slot past 32,767
    // must still name its own material and sub-mesh.
    Shader* shader = NewShader("Test/Many", {{""}});
    // 32,769 entries make the last index 32768, one more than a signed 16-bit integer can hold;
    // narrowed to that type it would turn into -32768.
    std::vector<Material*> materials(32769, NewMaterial(shader));
    // Only the last slot sits in queue 3000, so it is the single item of the transparent list and
    // the log needs just one line.
    materials.back() = NewMaterial(shader, 3000);
    AddNode("many", materials);
    EXPECT_EQ(Draw(1, false), (Log{"many/32768"}));
    EXPECT_EQ(Context(m_Camera).transparentList[0].materialIndex, 32768);
}

TEST_F(ForwardRenderLoopTest, OpaqueOrderFollowsStateUnlessFrontToBackIsAsked)
{
    m_Camera = &NewCamera("sorter");
    Shader* shaders[2] = {NewShader("Test/First", {{""}}), NewShader("Test/Second", {{""}})};
    // The near and the far object share a shader; the middle one has the other.
    const char* names[3] = {"near", "middle", "far"};
    const int shaderOf[3] = {0, 1, 0};
    const float depth[3] = {1, 10, 50};
    Material* materials[3];
    for (int i = 0; i < 3; ++i)
    {
        materials[i] = NewMaterial(shaders[shaderOf[i]]);
        AddNode(names[i], {materials[i]}, Vector3f(0, 0, depth[i]));
    }
    // State order: shader, then material key.
    std::vector<int> order = {0, 1, 2};
    // The expected order is computed because instance ids are handed out at run time, so which
    // shader sorts first is not known in advance.
    std::sort(order.begin(), order.end(),
              [&](int a, int b)
              {
                  const int32_t sa = shaders[shaderOf[a]]->GetInstanceID(), sb = shaders[shaderOf[b]]->GetInstanceID();
                  if (sa != sb)
                      return sa < sb;
                  // Only the low 12 bits of the material id count as the key: id 0x1005 compares
                  // as 5, and so sorts before id 0x0006.
                  return (static_cast<uint32_t>(materials[a]->GetInstanceID()) & 0xFFFu) <
                         (static_cast<uint32_t>(materials[b]->GetInstanceID()) & 0xFFFu);
              });
    Log byState = {"event 10"};
    for (int i : order)
        byState.push_back(std::string(names[i]) + "/0");
    byState.push_back("event 11");
    EXPECT_EQ(Draw(1), byState);
    // Near and far share a shader, so state order puts them next to each other and can never yield
    // near, middle, far. This proves that the two sort modes give different logs for this scene.
    EXPECT_NE(order, (std::vector<int>{0, 1, 2})) << "the middle object keeps the shared shader's draws apart";
    // Mode 1 sorts by depth alone, here 1, 10 and 50, even though it switches shader twice.
    m_Camera->SetOpaqueSortMode(1);
    EXPECT_EQ(Draw(1), (Log{"event 10", "near/0", "middle/0", "far/0", "event 11"}));
}

TEST_F(ForwardRenderLoopTest, CallbackNodeRunsBetweenQueues)
{
    Shader* shader = NewShader("Test/Queues", {{""}});
    // Added in the reverse of queue order, so the expected log can only come from sorting by
    // queue.
    AddNode("q2000", {NewMaterial(shader, 2000)});
    AddNode("q1999", {NewMaterial(shader, 1999)});
    AddCallbackNode("cb2000", 2000);
    AddCallbackNode("cb2400", 2400);
    // A callback runs after all items of lower queues and before those of its own queue, so cb2000
    // comes ahead of q2000. cb2400 has no item behind it and still runs at the end of the list.
    EXPECT_EQ(Draw(1), (Log{"q1999/0", "callback cb2000", "q2000/0", "callback cb2400"}));
    Context().suppressRenderCallbacks = true;
    EXPECT_EQ(Draw(1), (Log{"q1999/0", "q2000/0"}));
}

TEST_F(ForwardRenderLoopTest, ItemsPerJobAndDistanceSortDefaults)
{
    struct Case
    {
        uint32_t items, jobs, perJob;
    };
    // The expected sizes fit items / jobs + 1 with a floor of 128. For 4000 items and 16 jobs that
    // is 250 + 1 = 251; for 1000 and 16 it is 62 + 1 = 63, raised to 128.
    const Case cases[] = {{0, 1, 128}, {127, 1, 128}, {1000, 1, 1001}, {1000, 16, 128}, {4000, 16, 251}};
    for (const Case& c : cases)
        EXPECT_EQ(ForwardItemsPerJob(c.items, c.jobs), c.perJob) << c.items << " / " << c.jobs;
    EXPECT_FALSE(ForwardOpaqueDistanceSort(0)) << "both back ends remove hidden surfaces";
    EXPECT_TRUE(ForwardOpaqueDistanceSort(1));
    EXPECT_FALSE(ForwardOpaqueDistanceSort(2));
    // Mode 0 follows this setting, while modes 1 and 2 were checked with it on. It is global, so
    // it is switched back on below to keep later tests unaffected.
    SetGpuRemovesHiddenSurfaces(false);
    EXPECT_TRUE(ForwardOpaqueDistanceSort(0));
    SetGpuRemovesHiddenSurfaces(true);
}

TEST_F(ForwardRenderLoopTest, TransparentKeysWithoutGroupCompareEqual)
{
    Shader* shader = NewShader("Test/Glass", {{""}});
    AddNode("a", {NewMaterial(shader)});
    AddNode("b", {NewMaterial(shader)});
    ForwardShaderRenderLoop loop;
    loop.context = &Context();
    loop.objects.resize(2);
    loop.objects[0].nodeIndex = 0;
    loop.objects[1].nodeIndex = 1;
    // Both keys have 0xFFFFF in their upper 20 bits and differ only in the lower 12, which must
    // not affect the comparison.
    loop.objects[0].sortingGroupKey = 0xFFFFF000u;
    loop.objects[1].sortingGroupKey = 0xFFFFF123u;
    m_Queue.GetNode(0).canvasOrder = 2;
    m_Queue.GetNode(1).canvasOrder = 1;
    const ForwardDrawItem a{nullptr, 0, kForwardItemFirstPass}, b{nullptr, 1, kForwardItemFirstPass};
    EXPECT_TRUE(CompareForwardTransparent(b, a, loop)) << "the group keys tie, so canvas order decides";
    // Group 5 is below 0xFFFFF, so b now wins on the group key, before canvas order is reached.
    // The reversed call below checks that the order is strict.
    loop.objects[1].sortingGroupKey = 5u << 12;
    EXPECT_TRUE(CompareForwardTransparent(b, a, loop));
    EXPECT_FALSE(CompareForwardTransparent(a, b, loop));
}

TEST_F(ForwardRenderLoopTest, PassFilterTable)
{
    using namespace ShaderLab;
    struct Case
    {
        int32_t mode;
        bool lightmapped, rgbm, vertexLit, additional, drawn;
    };
    // With vertexLit off, the base and always modes draw, and the add mode draws only with
    // additional lights. With it on, forward modes drop out and the lightmap flags choose: a
    // lightmapped object needs VertexLM, or VertexLMRGBM when rgbm is set, and an object without a
    // lightmap draws neither.
    const Case cases[] = {
        {kLightModeAlways, false, false, false, false, true},
        {kLightModeForwardBase, false, false, false, false, true},
        {kLightModeForwardAdd, false, false, false, false, false},
        {kLightModeForwardAdd, false, false, false, true, true},
        {kLightModeVertex, false, false, false, false, false},
        {kLightModeForwardBase, false, false, true, false, false},
        {kLightModeVertex, true, false, true, false, false},
        {kLightModeVertexLM, true, false, true, false, true},
        {kLightModeVertexLM, true, true, true, false, false},
        {kLightModeVertexLMRGBM, true, true, true, false, true},
        {kLightModeVertexLM, false, false, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            ForwardPassFilter(true, 0, c.mode, c.lightmapped, c.rgbm, c.vertexLit, c.additional, nullptr, nullptr),
            c.drawn)
            << c.mode << c.lightmapped << c.rgbm << c.vertexLit << c.additional;
    // Even an always pass, accepted in the first row of the table, is refused with these first two
    // arguments.
    EXPECT_FALSE(ForwardPassFilter(false, 1, kLightModeAlways, false, false, false, false, nullptr, nullptr));
}
} // namespace
