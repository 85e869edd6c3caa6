// Halos and lens flares: the halo list's handles, culling, batching and
// geometry; the flare layouts, fades and visibility rules.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Mono/IRaycast.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/HaloManager.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
const TestClassRegistration s_FlareClasses(&RegisterFlareClasses);

// Gives the handles in stored order, so comparing the result checks the order as well as the
// contents.
std::vector<int32_t> Handles(const HaloManager& list)
{
    std::vector<int32_t> handles;
    for (const HaloRecord& entry : list.GetEntries())
        handles.push_back(entry.handle);
    return handles;
}

TEST(HaloListTest, RemovingKeepsTheOrderAndNewHandlesFollowTheLast)
{
    HaloManager list;
    EXPECT_EQ(list.Add(), 1);
    EXPECT_EQ(list.Add(), 2);
    EXPECT_EQ(list.Add(), 3);
    // Handles are matched by value and are not indices: handle 2 is the entry at index 1.
    list.Update(2, Vector3f(1, 2, 3), ColorRGBA32(10, 20, 30, 40), 4, 2.5f);
    EXPECT_EQ(list.GetEntries()[1].size, 2.5f);
    // An unknown handle changes nothing in Update() or in Remove(), which the handle list below
    // confirms.
    list.Update(9, Vector3f(7, 7, 7), ColorRGBA32(1, 1, 1, 1), 1, 9.0f); // not in the list
    list.Remove(9);
    list.Remove(2);
    EXPECT_EQ(Handles(list), (std::vector<int32_t>{1, 3}));
    // A new handle is the last entry's plus one, 3 + 1 = 4, so the gap left by 2 is not filled.
    EXPECT_EQ(list.Add(), 4);
    // A removed handle comes back only when it was the last one.
    list.Remove(4);
    EXPECT_EQ(list.Add(), 4);
    // The list is now 1, 3, 4. A new entry starts at size 1, on the first layer and in opaque
    // black, with nothing left from the removed one.
    const HaloRecord& fresh = list.GetEntries()[2];
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1u);
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
}

// Builds a record directly in view space, where the camera looks along -z: z = -4 is four units in
// front.
HaloRecord HaloAt(float x, float y, float z, float size, ColorRGBA32 color)
{
    HaloRecord halo;
    halo.viewPosition = Vector3f(x, y, z);
    halo.size = size;
    halo.color = color;
    return halo;
}

TEST(HaloGeometryTest, FansAroundAPulledCentreAndFadesCloserThanTwiceItsSize)
{
    const ColorRGBA32 white(200, 100, 50, 255);
    // All have size 2 and lie 4, 2 and 3 units in front, which is twice, once and one and a half
    // times the size: full, faded out and half-way.
    HaloRecord halos[3] = {HaloAt(1, 2, -4, 2, white), HaloAt(0, 0, -2, 2, white), HaloAt(0, 0, -3, 2, white)};
    HaloVertex out[3 * kHaloVertexCount];
    HaloGeometryJob(halos, 3, false, out);

    // At exactly twice its size the colour is whole.
    EXPECT_EQ(out[0].color, white);
    // The centre is pulled a third of the size towards the camera.
    EXPECT_FLOAT_EQ(out[0].position.z, -4.0f + 0.333f * 2.0f);
    EXPECT_EQ(out[0].uv, Vector2f(0.5f, 0.5f));
    // The rim starts and ends left of the centre, flanked by centre vertices.
    EXPECT_EQ(out[2].position, Vector3f(-1, 2, -4));
    EXPECT_EQ(out[2].uv, Vector2f(0.0f, 0.5f));
    EXPECT_EQ(out[4].position, Vector3f(-1, 0, -4));
    // The corner opposite to vertex 4: (1 + 2, 2 + 2), a full size away on both axes.
    EXPECT_EQ(out[12].position, Vector3f(3, 4, -4));
    EXPECT_EQ(out[12].uv, Vector2f(1.0f, 1.0f));
    EXPECT_EQ(out[18].position, out[2].position);
    // These 12 copies of the centre and the 9 rim points make up the 21 vertices of one halo.
    for (int32_t v : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
        EXPECT_EQ(out[v].position, out[0].position) << v;

    // At its own size in front it is black and transparent.
    const HaloVertex& near = out[kHaloVertexCount];
    // Here k = floor(255 - 255 + 0.5) + 1 = 1, and even 255 * 1 >> 8 is 0.
    EXPECT_EQ(near.color, ColorRGBA32(0, 0, 0, 0));
    // Half-way: k = floor(-255 * -3 / 2 - 255 + 0.5) + 1 = 129.
    const HaloVertex& middle = out[2 * kHaloVertexCount];
    EXPECT_EQ(middle.color, ColorRGBA32(200 * 129 >> 8, 100 * 129 >> 8, 50 * 129 >> 8, 255 * 129 >> 8));
}

TEST(HaloGeometryTest, LinearColourSpaceConvertsTheColourButNotTheAlpha)
{
    // Ten sizes away, so no fading mixes into the result. 0 and 255 stay as they are in the
    // conversion, while 128 / 255 = 0.502 becomes about 0.216, which is 55.
    HaloRecord halo = HaloAt(0, 0, -10, 1, ColorRGBA32(255, 128, 0, 128));
    HaloVertex out[kHaloVertexCount];
    HaloGeometryJob(&halo, 1, true, out);
    EXPECT_EQ(out[0].color, ColorRGBA32(255, 55, 0, 128));
}

// Supplies what HaloManager::Render() needs besides its arguments: a halo shader in the graphics
// settings and a current camera, whose culling mask selects the halos.
class HaloRenderTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        Settings().m_LightHalo.m_Shader = PPtr<Shader>(NewShader("Halo", {{""}}));
        m_Camera = &NewCamera("cam");
        GetCameraRegistry()->SetCurrentCamera(m_Camera, nullptr);
        m_View.MakeIdentity();
        // The sign change turns world z = 10 into view z = -10, in front of the camera.
        m_View.Get(2, 2) = -1.0f; // looking along +z
    }
    void TearDown() override
    {
        // Cleared before the base fixture comes down, so the registry does not keep pointing at a
        // camera that is gone.
        GetCameraRegistry()->SetCurrentCamera(nullptr, nullptr);
        RenderLoopFixture::TearDown();
    }
    // Add() makes an entry with default values and returns its handle; Update() then fills that
    // entry.
    void AddHalo(HaloManager& list, const Vector3f& position, float size, uint32_t layerMask = 1)
    {
        list.Update(list.Add(), position, ColorRGBA32(255, 255, 255, 255), layerMask, size);
    }
    // Gives one number per range across all draws, so a result with a single entry proves one draw
    // with one range.
    std::vector<uint32_t> DrawnVertexCounts() const
    {
        std::vector<uint32_t> counts;
        for (const RecordedDraw& draw : m_ShaderDevice.m_Draws)
            for (const DrawRange& range : draw.ranges)
                counts.push_back(range.vertexCount);
        return counts;
    }

    Camera* m_Camera = nullptr;
    Matrix4x4f m_View;
};

TEST_F(HaloRenderTest, SixtyFiveHalosMakeTwoBatchesAndOneDraw)
{
    HaloManager list;
    for (int32_t i = 0; i < 65; ++i)
        AddHalo(list, Vector3f(float(i), 0.0f, 10.0f), 1.0f);
    // Outside the camera's layers, and less than its size in front: neither drawn.
    m_Camera->SetCullingMask(~2u);
    // This one has only layer bit 2, which the camera's mask ~2 leaves out.
    AddHalo(list, Vector3f(0, 0, 10), 1.0f, 2u);
    AddHalo(list, Vector3f(0, 0, 0.5f), 1.0f);
    list.Render(nullptr, *GetGlobalPassApplyContext(), m_View);
    // The 65 visible halos give 65 * 21 = 1365 vertices in one range; the two extra halos would
    // have made it 67 * 21.
    ASSERT_EQ(DrawnVertexCounts(), (std::vector<uint32_t>{65 * 21}));
    // The render wrote every entry's view position.
    EXPECT_EQ(list.GetEntries()[1].viewPosition, Vector3f(1, 0, -10));
    // Both batches wrote their halos in list order, the 65th after the
    // first 64: its left rim point at x = 64 - 1.
    const RecordedDraw& draw = m_ShaderDevice.m_Draws[0];
    ASSERT_FALSE(draw.streams.empty());
    const auto& bytes = static_cast<RecordingGfxBuffer*>(draw.streams[0].buffer)->m_Data;
    // Both offsets move the start of the range in the shared vertex buffer, so they are added
    // together.
    const size_t first = draw.ranges[0].firstVertex + draw.ranges[0].baseVertex;
    const auto vertexAt = [&](size_t i)
    {
        HaloVertex v;
        // Copied instead of cast, because the buffer is plain bytes with no promise of alignment
        // for a HaloVertex.
        std::memcpy(&v, bytes.data() + (first + i) * sizeof(HaloVertex), sizeof(HaloVertex));
        return v;
    };
    EXPECT_EQ(vertexAt(2).position, Vector3f(-1, 0, -10));
    // The last halo of the first batch, at x = 63, then the first of the second batch at x = 64. A
    // gap or overlap between the batches would show at this seam.
    EXPECT_EQ(vertexAt(63 * 21 + 2).position, Vector3f(62, 0, -10));
    EXPECT_EQ(vertexAt(64 * 21 + 2).position, Vector3f(63, 0, -10));
    // Vertex 20 is the last one written: a centre vertex, pulled forward by a third of size 1.
    EXPECT_EQ(vertexAt(64 * 21 + 20).position, Vector3f(64, 0, -10 + 0.333f));
}

TEST_F(HaloRenderTest, NothingIsDrawnForAReplacementCullOrWithoutTheMaterial)
{
    HaloManager list;
    AddHalo(list, Vector3f(0, 0, 10), 1.0f);
    CameraCullingOutput replaced;
    // The halo shader is still set here, so the replacement shader alone stops the drawing.
    replaced.replacementShader = NewShader("Replacement", {{""}});
    list.Render(&replaced, *GetGlobalPassApplyContext(), m_View);
    EXPECT_TRUE(m_ShaderDevice.m_Draws.empty());

    Settings().m_LightHalo.m_Shader = PPtr<Shader>();
    list.Render(nullptr, *GetGlobalPassApplyContext(), m_View);
    EXPECT_TRUE(m_ShaderDevice.m_Draws.empty());

    // With a shader set again the halo is drawn, so the earlier failure to find a material is not
    // remembered.
    Settings().m_LightHalo.m_Shader = PPtr<Shader>(NewShader("Halo2", {{""}}));
    list.Render(nullptr, *GetGlobalPassApplyContext(), m_View);
    EXPECT_EQ(DrawnVertexCounts(), (std::vector<uint32_t>{21}));
}

// ---- Lens flares ----

struct LayoutCase
{
    int32_t layout;
    uint32_t image;
    Rectf expected; // x0, y0, width, height
};

// Layouts 0 and 1 mix cell sizes, layout 2 is the whole texture, and 3 and 5 are even grids of 2 x
// 2 and 4 x 4. In layout 5, image 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so it starts at (0.25,
// 0.25).
TEST(FlareLayoutTest, ImagesSitInTheirLayoutsCells)
{
    const float t = 0.0f;
    const LayoutCase cases[] = {
        {0, 0, Rectf(0.0f, 0.0f, 1.0f, 0.5f)},    {0, 1, Rectf(0.0f, 0.5f, 0.5f, 0.25f)},
        {0, 4, Rectf(0.5f, 0.75f, 0.5f, 0.25f)},  {1, 2, Rectf(0.0f, 0.75f, 0.5f, 0.25f)},
        {1, 3, Rectf(0.5f, 0.5f, 0.25f, 0.125f)}, {1, 6, Rectf(0.75f, 0.625f, 0.25f, 0.125f)},
        {3, 3, Rectf(0.5f, 0.5f, 0.5f, 0.5f)},    {5, 5, Rectf(0.25f, 0.25f, 0.25f, 0.25f)},
        {2, 0, Rectf(0.0f, 0.0f, 1.0f, 1.0f)},
    };
    for (const LayoutCase& c : cases)
        EXPECT_EQ(FlareImageRect(c.layout, c.image, t, t), c.expected) << c.layout << " " << c.image;
    // The inset: half a texel on every side of a grid cell.
    EXPECT_EQ(FlareImageRect(3, 3, 0.01f, 0.02f), Rectf(0.51f, 0.52f, 0.48f, 0.46f));
}

TEST(FlareLayoutTest, ANegativeLayoutIsDrawnAsTheFirstLayout)
{
    // INT_MIN is the extreme case, as it cannot be negated without overflow. The largest image
    // index is tried as well, and the results are compared with layout 0 instead of fixed numbers.
    for (int32_t layout : {INT_MIN, -1})
        for (uint32_t image : {0u, 3u, 0xFFFFFFFFu})
            EXPECT_EQ(FlareImageRect(layout, image, 0.01f, 0.01f), FlareImageRect(0, image, 0.01f, 0.01f))
                << layout << " " << image;
}

// A stored flare is outside input: an element count beyond the bytes that
// follow fails the read instead of allocating for it.
TEST_F(CameraFixture, AStoredFlareKeepsItsElementsAndRefusesACountPastItsBytes)
{
    auto* flare = NewTestObject<Flare>();
    flare->Reset();
    flare->m_TextureLayout = 3;
    flare->m_Elements.resize(2);
    // A distinctive value that the byte search below can find again in the stored data.
    flare->m_Elements[0].m_ImageIndex = 0x5EED0001u;
    flare->m_Elements[1].m_Rotate = true;
    ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { flare->Transfer(transfer); });
    auto* copy = NewTestObject<Flare>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    ASSERT_EQ(copy->m_Elements.size(), 2u);
    EXPECT_EQ(copy->m_TextureLayout, 3);
    EXPECT_EQ(copy->m_Elements[0].m_ImageIndex, 0x5EED0001u);
    EXPECT_TRUE(copy->m_Elements[1].m_Rotate);

    // The count sits just before the first element's image index.
    size_t marker = 0;
    // Moves one byte at a time, so the search does not depend on how the fields are aligned.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i, 4);
        if (word == 0x5EED0001u)
        {
            marker = i;
            break;
        }
    }
    // Also catches a marker that was not found, which leaves 0. Without this check the write below
    // would land before the buffer.
    ASSERT_GE(marker, 4u);
    const uint32_t huge = 0x7FFFFFFFu;
    std::memcpy(bytes.data() + marker - 4, &huge, 4);
    auto* broken = NewTestObject<Flare>();
    EXPECT_FALSE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { broken->Transfer(transfer); }));
    // The failed read must not have grown the list to the claimed 2147483647 elements.
    EXPECT_LE(broken->m_Elements.size(), 2u);
    DestroyObject(broken);
    DestroyObject(copy);
    DestroyObject(flare);
}

// A lens flare component keeps its manager entry while enabled and moves it
// with its transform; disabled, the entry stays for reuse but is not in use.
TEST_F(CameraFixture, ALensFlareFollowsItsTransformWhileEnabled)
{
    GameObject* owner = NewTransformObject("sun");
    m_Objects.push_back(owner);
    owner->SetLayer(4);
    auto* flare = NewTestObject<LensFlare>();
    flare->Reset();
    flare->m_Brightness = 2.0f;
    owner->AddComponentInternal(flare);
    flare->OnLoaded(0);
    ASSERT_GE(flare->GetHandle(), 0);
    // Reads the handle and copies the entry afresh on every call, so no reference into the
    // manager's list is held while that list may change.
    const auto entry = [&]() { return GetFlareManager().GetEntries()[size_t(flare->GetHandle())]; };
    EXPECT_TRUE(entry().used);
    // The owner's layer is the number 4, but the entry holds it as a bit, 1 << 4 = 16.
    EXPECT_EQ(entry().layer, 1u << 4);
    EXPECT_EQ(entry().ignoredLayers, 6u);
    EXPECT_EQ(entry().brightness, 2.0f);
    owner->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(entry().position, Vector3f(1.0f, 2.0f, 3.0f));
    // Saved first, because disabling sets the component's handle to -1 and the entry could not be
    // found any more.
    const int32_t handle = flare->GetHandle();
    flare->SetEnabled(false);
    EXPECT_EQ(flare->GetHandle(), -1);
    EXPECT_FALSE(GetFlareManager().GetEntries()[size_t(handle)].used);
    // Destroyed while enabled, its entry goes too.
    flare->SetEnabled(true);
    const int32_t again = flare->GetHandle();
    ASSERT_GE(again, 0);
    // Taken off the fixture's list before the object is destroyed by hand; otherwise the tear-down
    // would destroy it a second time.
    m_Objects.pop_back();
    DestroyTransformObject(owner);
    EXPECT_FALSE(GetFlareManager().GetEntries()[size_t(again)].used);
}

// A camera draws flares while its flare layer is enabled and in place.
TEST_F(CameraFixture, AFlareLayerRegistersItsCameraUntilDisabledOrDestroyed)
{
    Camera& camera = NewCamera("cam");
    auto* layer = NewTestObject<FlareLayer>();
    ObjectOf(camera).AddComponentInternal(layer);
    layer->OnLoaded(0);
    // Saved now, because the camera no longer exists when the last lookup is made.
    const int32_t id = camera.GetInstanceID();
    // The manager holds fade values only for registered cameras, so a null result is how the test
    // sees that a camera is not registered.
    EXPECT_NE(GetFlareManager().GetFadeValues(id), nullptr);
    layer->SetEnabled(false);
    EXPECT_EQ(GetFlareManager().GetFadeValues(id), nullptr);
    layer->SetEnabled(true);
    // Has to hold before the destruction below; otherwise the final null would prove nothing.
    ASSERT_NE(GetFlareManager().GetFadeValues(id), nullptr);
    GameObject* owner = &ObjectOf(camera);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), owner));
    DestroyTransformObject(owner);
    EXPECT_EQ(GetFlareManager().GetFadeValues(id), nullptr);
}

TEST(FlareFadeTest, HiddenFlaresFadeOutAtHalfTheSpeedTheyFadeIn)
{
    // One step is speed times time, 3 * 0.1 = 0.3, on the way in and half of it, 0.15, on the way
    // out.
    EXPECT_FLOAT_EQ(StepFlareFade(0.0f, 1.0f, 3.0f, 0.1f), 0.3f);
    EXPECT_FLOAT_EQ(StepFlareFade(1.0f, 0.0f, 3.0f, 0.1f), 0.85f);
    // A step stops at its target: 0.9 + 0.3 gives 1 and not 1.2, and below 0.05 - 0.15 gives 0.
    EXPECT_FLOAT_EQ(StepFlareFade(0.9f, 1.0f, 3.0f, 0.1f), 1.0f);
    EXPECT_FLOAT_EQ(StepFlareFade(0.05f, 0.0f, 3.0f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(StepFlareFade(0.5f, 0.5f, 3.0f, 0.1f), 0.5f);
}

TEST(FlareGeometryTest, RotatedQuadsLieAlongTheFlareAxis)
{
    FlareElement element;
    element.m_Rotate = true;
    element.m_Zoom = false;
    element.m_Size = 100.0f;
    element.m_Color = ColorRGBAf(1, 1, 1, 1);
    FlareGeometryInput input;
    input.worldToCamera.MakeIdentity();
    // In the view plane the position has length 5, so the axis from the screen centre is (3, 4) /
    // 5 = (0.6, 0.8).
    input.position = Vector3f(3.0f, 4.0f, -1.0f);
    input.color = ColorRGBAf(1, 0.5f, 0, 1);
    // With fog off, the vertex colour is the plain product of colours and brightness.
    input.useFog = false;
    // The input holds a pointer only, so the element has to live until the job has run.
    input.elements = &element;
    input.elementCount = 1;
    FlareVertex out[4];
    FlareGeometryJob(input, out);
    // s = z * size * 0.01 = -1; the half extents are 1.4 s along (0.6, 0.8).
    EXPECT_NEAR(out[0].position.x, 3.0f + 1.4f * 0.6f, 1e-5f);
    EXPECT_NEAR(out[0].position.y, 4.0f + 1.4f * 0.8f, 1e-5f);
    EXPECT_NEAR(out[2].position.x, 3.0f - 1.4f * 0.6f, 1e-5f);
    EXPECT_NEAR(out[2].position.y, 4.0f - 1.4f * 0.8f, 1e-5f);
    EXPECT_EQ(out[0].position.z, -1.0f);
    // Element colour times flare colour times the brightness (1).
    EXPECT_EQ(out[0].color, ColorRGBA32(255, 128, 0, 255));
    // Layout 0, image 0, v flipped: u from x1 to x0, v = 1 - y.
    EXPECT_FLOAT_EQ(out[0].u, 1.0f);
    EXPECT_FLOAT_EQ(out[0].v, 1.0f);
    EXPECT_FLOAT_EQ(out[2].u, 0.0f);
    // Image 0 of layout 0 fills y from 0 to 0.5, so the flipped v runs from 1 down to 0.5.
    EXPECT_FLOAT_EQ(out[2].v, 0.5f);
}

// Stands in for the physics raycaster. Only Raycast() does something: it counts the call, keeps
// the layer mask and answers with the value of blocks. It leaves the hit record untouched, so a
// caller can go by the return value alone.
class CountingRaycast final : public IRaycast
{
public:
    void SweepParticles(const CollisionQueryBatch*, int32_t, std::vector<ParticleCollisionHit>&, int32_t, bool, int32_t,
                        int32_t, bool) override
    {
    }
    void TestParticles(TriggerQueryBatch*, size_t, Velto::Component* const*, int32_t) override {}
    bool Raycast(const PhysicsRay&, int32_t layerMask, int32_t, RaycastHit&, float) override
    {
        ++rays;
        lastMask = layerMask;
        return blocks;
    }
    void RaycastAll(const PhysicsRay&, int32_t, int32_t, std::vector<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) const override { return nullptr; }

    int32_t rays = 0;
    int32_t lastMask = 0;
    bool blocks = false;
};

// Uses a flare manager of its own, so entry indices start at 0 in each test and do not mix with
// those of the global manager.
class FlareVisibilityTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_Camera = &NewCamera("cam");
        // An orthographic camera at the origin looking along +z in the
        // world: viewport x = 0 at world x = -5, 1 at x = 5.
        m_Camera->SetOrthographic(true);
        // The size is half the view height; with aspect 1 the view reaches 5 units to each side.
        m_Camera->SetOrthographicSize(5.0f);
        m_Camera->SetAspect(1.0f);
        m_Camera->SetFar(100.0f);
        // The raycaster is a global, so the old one is kept and put back in TearDown() before
        // m_Raycast is destroyed.
        m_Previous = ModuleRegistry::Raycast();
        ModuleRegistry::SetRaycast(&m_Raycast);
        m_Manager.AddCamera(*m_Camera);
    }
    void TearDown() override
    {
        ModuleRegistry::SetRaycast(m_Previous);
        CameraFixture::TearDown();
    }
    // AddFlare() only reserves an entry and UpdateFlare() fills it. The last argument, 2, is the
    // fade speed: 0.25 seconds of visibility give a fade of 0.5.
    int32_t AddFlareAt(const Vector3f& position, bool directional = false)
    {
        const int32_t index = m_Manager.AddFlare();
        m_Manager.UpdateFlare(index, 0, position, directional, ColorRGBAf(1, 1, 1, 1), 1, 6, 1.0f, 2.0f);
        return index;
    }
    // Valid only while the camera is registered, since the pointer from GetFadeValues() is used
    // unchecked.
    float Fade(int32_t index) const { return (*m_Manager.GetFadeValues(m_Camera->GetInstanceID()))[size_t(index)]; }

    FlareManager m_Manager;
    CountingRaycast m_Raycast;
    IRaycast* m_Previous = nullptr;
    Camera* m_Camera = nullptr;
};

TEST_F(FlareVisibilityTest, FlaresOnTheEdgeOrBeyondTheFarPlaneAreHiddenWithoutARay)
{
    const int32_t inside = AddFlareAt(Vector3f(0, 0, 10));
    // x = -5 maps to viewport x = 0, which already counts as outside.
    const int32_t edge = AddFlareAt(Vector3f(-5, 0, 10));
    const int32_t far = AddFlareAt(Vector3f(0, 0, 200));
    m_Manager.UpdateVisibility(*m_Camera, 0.25f);
    // Only the flare inside the view costs a ray; the other two are ruled out before.
    EXPECT_EQ(m_Raycast.rays, 1);
    // The ray ignores the flare's ignored layers.
    EXPECT_EQ(m_Raycast.lastMask, ~6);
    EXPECT_FLOAT_EQ(Fade(inside), 0.5f);
    EXPECT_EQ(Fade(edge), 0.0f);
    EXPECT_EQ(Fade(far), 0.0f);
    // A blocked ray fades the flare out again, at half speed.
    m_Raycast.blocks = true;
    m_Manager.UpdateVisibility(*m_Camera, 0.25f);
    // 0.5 - 2 * 0.25 / 2 = 0.25.
    EXPECT_FLOAT_EQ(Fade(inside), 0.25f);
}

TEST_F(FlareVisibilityTest, ADirectionalFlareIsNeverBeyondTheFarPlane)
{
    // The viewport point is the direction from the camera, never beyond the
    // far plane.
    const int32_t sun = AddFlareAt(Vector3f(0, 0, 1), true);
    m_Manager.UpdateVisibility(*m_Camera, 0.5f);
    EXPECT_EQ(m_Raycast.rays, 1);
    // 2 * 0.5 = 1, so one step reaches full strength.
    EXPECT_FLOAT_EQ(Fade(sun), 1.0f);
}

TEST_F(FlareVisibilityTest, AddingReusesFreedEntriesWithAFreshFade)
{
    const int32_t first = AddFlareAt(Vector3f(0, 0, 10));
    AddFlareAt(Vector3f(0, 0, 10));
    // Brings the first flare's fade to 0.5, so that the 0 expected after its entry is reused shows
    // a real reset.
    m_Manager.UpdateVisibility(*m_Camera, 0.25f);
    m_Manager.DeleteFlare(first);
    EXPECT_EQ(m_Manager.AddFlare(), first);
    EXPECT_EQ(Fade(first), 0.0f);
    // Entries 0 and 1 are both in use again, so the list grows, and the camera's fade values grow
    // with it to three.
    EXPECT_EQ(m_Manager.AddFlare(), 2);
    EXPECT_EQ(m_Manager.GetFadeValues(m_Camera->GetInstanceID())->size(), 3u);
}
} // namespace
