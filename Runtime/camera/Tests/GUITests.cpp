// The legacy screen-space GUI: texture drawing into screen rectangles, GUI
// texture placement, the GUI layer's draw order and hit tests, and the
// camera's GUI step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Registration is handed over as a lambda held by a static object, so it is set up during static
// initialisation, before a test body runs. Bases stand before the classes built on them.
const TestClassRegistration s_GUITestClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        GUILayer::RegisterClass();
        GUIElement::RegisterClass();
        GUITexture::RegisterClass();
    });

// Byte image of one vertex in the recorded stream: three floats, four colour bytes and two floats,
// 24 bytes without padding. Drawn() copies raw buffer bytes into it, so field order and size have
// to match what the GUI drawing code writes.
struct DrawnVertex
{
    float x, y, z;
    uint8_t color[4];
    float u, v;
};

// Gives each GUI test its own script mapper, an emptied element manager and lists of the objects
// and textures it makes. AddElement() and MakeTexture() enter what they create in those lists, and
// TearDown() destroys it from there, so a test must not destroy these itself.
class GUITest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last, so what it sets up is available to
        // everything made and destroyed in between.
        RenderLoopFixture::SetUp();
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        // The shader has a single pass, so drawing with a null material and pass -1 gives exactly
        // one recorded draw. The tests rely on that count.
        m_Mapper->AddShader(NewShader("Hidden/Internal-GUITexture", {{""}}), "Hidden/Internal-GUITexture");
        CreateGUIElementManager();
        // Emptied so that elements left in the shared manager cannot join this test's draws or hit
        // tests.
        GetGUIElementManager()->Clear();
    }
    void TearDown() override
    {
        // The elements refer to the textures, so their game objects are destroyed before the
        // textures are.
        for (GameObject* gameObject : m_GUIObjects)
            DestroyTransformObject(gameObject);
        GetGUIElementManager()->Clear();
        // The material belongs to this test's shader, so it is dropped while the mapper is still
        // in its slot. Kept longer, it would carry that shader into the next test.
        ForgetGUITextureMaterial();
        for (Object* texture : m_Textures)
            DestroyObject(texture);
        // The slot is emptied before the mapper is destroyed, so the table never holds a pointer
        // to a dead manager.
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        // The capability is process-wide. It is put back after each test, whether or not the test
        // changed it.
        GetGraphicsCaps().npotTextureSupport = m_SavedNPOT;
        RenderLoopFixture::TearDown();
    }
    // Returns a texture that the fixture owns until TearDown(). The check is EXPECT_TRUE because
    // the ASSERT macros cannot be used in a function that returns a value.
    Texture2D* MakeTexture(int32_t width, int32_t height)
    {
        auto* texture = NewTestObject<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1));
        m_Textures.push_back(texture);
        return texture;
    }
    // The vertices of recorded draw i.
    std::vector<DrawnVertex> Drawn(size_t draw)
    {
        // A draw that was not recorded makes at() throw, which fails the test instead of reading
        // past the list. Only the draw's first stream and first range are looked at.
        const RecordedDraw& d = m_ShaderDevice.m_Draws.at(draw);
        const auto* buffer = static_cast<const RecordingGfxBuffer*>(d.streams[0].buffer);
        std::vector<DrawnVertex> out(d.ranges[0].vertexCount);
        // The range may start inside a larger buffer, so the copy begins at stride times first
        // vertex. From there it takes sizeof(DrawnVertex) per vertex, which is right only while
        // the stride is 24 too.
        std::memcpy(out.data(), buffer->m_Data.data() + d.streams[0].stride * d.ranges[0].firstVertex,
                    out.size() * sizeof(DrawnVertex));
        return out;
    }
    // A GUI texture on a game object of the layer at position (x, y, z) with
    // scale 0 and the pixel inset.
    GUITexture& AddElement(const char* name, const Vector3f& position, const Rectf& inset, int32_t layer = 0)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_GUIObjects.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(position);
        // With scale 0 the position contributes only an anchor point, as a fraction of the screen,
        // and the inset alone gives the size. At 0.5 of 1024 pixels with inset x -32 and width 64,
        // the element spans 480 to 544.
        gameObject->GetTransform()->SetLocalScale(Vector3f(0, 0, 0));
        gameObject->SetLayer(layer);
        auto* element = NewTestObject<GUITexture>();
        element->SetPixelInset(inset);
        element->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        gameObject->AddComponentInternal(element);
        element->SetTexture(MakeTexture(64, 64));
        gameObject->SetActive(true);
        // Switching off and on again gives a fresh enable once the object is active and the
        // texture is set. Enabled elements are then taken up by the next layer render.
        element->SetEnabled(false);
        element->SetEnabled(true);
        return *element;
    }

    ScriptMapper* m_Mapper = nullptr;
    std::vector<GameObject*> m_GUIObjects;
    std::vector<Object*> m_Textures;
    // Read when the fixture object is constructed, before a test body can change the capability.
    int32_t m_SavedNPOT = GetGraphicsCaps().npotTextureSupport;
};

TEST_F(GUITest, DrawTextureSnapsEdgesAndShowsTheImageTopAtTheRectangleTop)
{
    Texture2D* texture = MakeTexture(64, 64);
    // Each edge is rounded by itself: left 10.4 to 10, right 110.4 to 110, top 20.6 to 21, bottom
    // 70.6 to 71.
    DrawGUITextureSimple(Rectf(10.4f, 20.6f, 100, 50), texture, ColorRGBA32(1, 2, 3, 4), nullptr, -1);
    ASSERT_EQ(m_ShaderDevice.m_Draws.size(), 1u);
    const std::vector<DrawnVertex> v = Drawn(0);
    ASSERT_EQ(v.size(), 4u);
    // (left, bottom), (right, bottom), (left, top), (right, top); y grows down.
    EXPECT_EQ(v[0].x, 10.0f);
    EXPECT_EQ(v[1].x, 110.0f);
    EXPECT_EQ(v[0].y, 71.0f);
    EXPECT_EQ(v[2].y, 21.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[2].v, 1.0f);
    // The colour reaches the vertex bytes unscaled and in the order red, green, blue, alpha, so
    // the third byte is the 3 passed in.
    EXPECT_EQ(v[3].color[2], 3);
}

TEST_F(GUITest, BordersPutTheInnerCoordinatesAtTheirTexelDistance)
{
    Texture2D* texture = MakeTexture(64, 64);
    DrawGUITextureWithBorders(Rectf(0, 0, 200, 100), texture, 8, 8, 8, 8, ColorRGBA32(255, 255, 255, 255), nullptr, -1);
    ASSERT_EQ(m_ShaderDevice.m_Draws.size(), 1u);
    // The borders cut the rectangle into 3 x 3 cells of two triangles: 9 * 2 * 3 = 54 indices over
    // a 4 x 4 grid of 16 vertices.
    EXPECT_EQ(m_ShaderDevice.m_Draws[0].ranges[0].indexCount, 54u);
    const std::vector<DrawnVertex> v = Drawn(0);
    ASSERT_EQ(v.size(), 16u);
    // A border of 8 texels on a 64 texel image lies at 8 / 64 = 0.125 from one side and at 1 -
    // 0.125 = 0.875 from the other, however large the rectangle is.
    EXPECT_FLOAT_EQ(v[1].u, 0.125f);
    EXPECT_FLOAT_EQ(v[2].u, 0.875f);
    EXPECT_FLOAT_EQ(v[1].x, 8.0f);
    // Vertices run row by row from the bottom, four to a row, so index 4 starts the second row:
    // 100 - 8 = 92.
    EXPECT_FLOAT_EQ(v[4].y, 92.0f);
    EXPECT_FLOAT_EQ(v[4].v, 0.125f);
}

TEST_F(GUITest, PassSelectionDrawsEveryPassOrOneAndRefusesAMissingOne)
{
    Texture2D* texture = MakeTexture(64, 64);
    // One string stands for one pass, so the valid pass numbers are 0 and 1, and 2 is the first
    // one refused.
    Material* twoPasses = NewMaterial(NewShader("TwoPasses", {{"", ""}}));
    twoPasses->SetName("Outline");
    DrawGUITextureSimple(Rectf(0, 0, 10, 10), texture, ColorRGBA32(), twoPasses, -1);
    EXPECT_EQ(m_ShaderDevice.m_Draws.size(), 2u);
    // The device keeps adding to its list, so it is cleared for the next count to cover one call
    // only.
    m_ShaderDevice.m_Draws.clear();
    DrawGUITextureSimple(Rectf(0, 0, 10, 10), texture, ColorRGBA32(), twoPasses, 1);
    EXPECT_EQ(m_ShaderDevice.m_Draws.size(), 1u);
    m_ShaderDevice.m_Draws.clear();
    ScopedLogCapture log;
    DrawGUITextureSimple(Rectf(0, 0, 10, 10), texture, ColorRGBA32(), twoPasses, 2);
    EXPECT_TRUE(m_ShaderDevice.m_Draws.empty());
    // The message names the material by the name set above, not by its shader's name.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "Invalid pass number (2) for Graphics.DrawTexture. Material=Outline, npasses=2"}));
    log.Clear();
    // A null texture is refused with its own message before anything is drawn, even though the
    // material is null as well.
    DrawGUITextureSimple(Rectf(0, 0, 10, 10), nullptr, ColorRGBA32(), nullptr, -1);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"DrawGUITexture: texture is null"}));
    EXPECT_TRUE(m_ShaderDevice.m_Draws.empty());
}

TEST_F(GUITest, NonPowerOfTwoImageInALargerTextureShowsOnlyTheImage)
{
    // Has to be set before the texture is made: at 0, a 100 x 50 image gets 128 x 64 storage, the
    // next powers of two.
    GetGraphicsCaps().npotTextureSupport = 0;
    Texture2D* texture = MakeTexture(100, 50);
    ASSERT_EQ(texture->GetGPUWidth(), 128);
    ASSERT_EQ(texture->GetGPUHeight(), 64);
    // The sheet is reference counted, so it is made with new and given up through UnrefAndDelete()
    // instead of a plain delete.
    ShaderPropertySheet* sheet = new ShaderPropertySheet();
    SetGUITextureMainTex(*sheet, texture);
    float st[4] = {};
    const int32_t offset = sheet->FindTextureValueOffset(FastPropertyName("_MainTex"));
    // A negative offset means the sheet has no such texture property, and the lookup below needs a
    // valid one.
    ASSERT_GE(offset, 0);
    ASSERT_TRUE(sheet->GetTextureAuxiliary(offset, "_ST", st));
    EXPECT_FLOAT_EQ(st[0], 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(st[1], 50.0f / 64.0f);
    EXPECT_EQ(st[2], 0.0f);
    EXPECT_EQ(st[3], 0.0f);
    sheet->UnrefAndDelete();
    Texture2D* square = MakeTexture(64, 64);
    EXPECT_EQ(ComputeGUITextureScale(*square), Vector2f(1, 1));
    // With mip maps the sizes are taken at the global mip limit, each at
    // least 1: 100 >> 7 and 50 >> 7 are 0, 128 >> 7 is 1, 64 >> 7 is 0.
    auto* mipped = NewTestObject<Texture2D>();
    ASSERT_TRUE(mipped->InitTexture(100, 50, 4, 0, 1, 7));
    m_Textures.push_back(mipped);
    ASSERT_TRUE(mipped->HasMipMap());
    // At limit 1 the image is 100 >> 1 by 50 >> 1, or 50 x 25, and the storage 64 x 32. At limit 7
    // all four sizes end at 1, so the scale is 1.
    const struct
    {
        int32_t mipLimit;
        Vector2f scale;
    } limits[] = {{1, Vector2f(50.0f / 64.0f, 25.0f / 32.0f)}, {7, Vector2f(1, 1)}};
    for (const auto& row : limits)
    {
        SetTextureMipLimit(row.mipLimit, false);
        EXPECT_EQ(ComputeGUITextureScale(*mipped), row.scale) << "mip limit " << row.mipLimit;
    }
    // The limit is global, so it goes back to 0 for later tests. The loop uses EXPECT only, so a
    // mismatch still reaches this line.
    SetTextureMipLimit(0, false);
}

TEST_F(GUITest, ElementRectangleAndItsHalfOpenHitTest)
{
    GUITexture& element = AddElement("button", Vector3f(0.5f, 0.5f, 0), Rectf(-32, -32, 64, 64));
    const Rectf screen(0, 0, 1024, 768);
    const Rectf r = element.GetScreenRect(screen);
    // 0.5 * 1024 - 32 = 480 and 0.5 * 768 - 32 = 352.
    EXPECT_EQ(r, Rectf(480, 352, 64, 64));
    struct Probe
    {
        Vector2f point;
        bool hit;
    };
    // The left and top edges belong to the element; the right edge at 480 + 64 = 544 and the
    // bottom edge at 352 + 64 = 416 do not. Neighbouring elements therefore never both claim a
    // shared edge.
    const Probe probes[] = {{Vector2f(480, 352), true},
                            {Vector2f(543.9f, 415.9f), true},
                            {Vector2f(544, 400), false},
                            {Vector2f(500, 416), false},
                            {Vector2f(479.9f, 400), false}};
    for (const Probe& p : probes)
        EXPECT_EQ(element.HitTest(p.point, screen), p.hit) << p.point.x << ", " << p.point.y;
    // Without a camera the screen is the reference; with one, its pixel
    // rectangle (here the left half of the screen: the element moves left).
    SetCameraTestScreen(1024, 768);
    // HitTest() also has a form taking a rectangle, so the cast states that the null is a camera.
    EXPECT_TRUE(element.HitTest(Vector2f(500, 400), static_cast<const Camera*>(nullptr)));
    Camera& camera = NewCamera("half");
    // The camera is 512 pixels wide, so the element now spans x from 256 - 32 = 224 to 288: 250
    // hits and 500 misses.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_FALSE(element.HitTest(Vector2f(500, 400), &camera));
    EXPECT_TRUE(element.HitTest(Vector2f(250, 400), &camera));
}

TEST_F(GUITest, LayerDrawsByLocalZAndHitsTheNearestOutsideLayerTwo)
{
    SetCameraTestScreen(1024, 768);
    Camera& camera = NewCamera("gui camera");
    GUILayer* layer = NewTestObject<GUILayer>();
    ObjectOf(camera).AddComponentInternal(layer);
    // All three are centred on (512, 384). In x, front covers 480 to 544, back 472 to 552 and
    // ignored 462 to 562, so 475 lies outside front and 465 lies in ignored alone.
    GUITexture& front = AddElement("front", Vector3f(0.5f, 0.5f, 2), Rectf(-32, -32, 64, 64));
    GUITexture& back = AddElement("back", Vector3f(0.5f, 0.5f, 1), Rectf(-40, -40, 80, 80));
    GUITexture& ignored = AddElement("ignored", Vector3f(0.5f, 0.5f, 3), Rectf(-50, -50, 100, 100), 2);
    (void)ignored;
    // Enabled elements join at the next render; until then nothing is hit.
    EXPECT_EQ(layer->HitTest(Vector2f(512, 384)), nullptr);
    PassApplyContext* context = GetGlobalPassApplyContext();
    ASSERT_NE(context, nullptr);
    // Besides drawing, this call takes the pending elements into the layer's list, which the hit
    // tests below depend on.
    layer->Render(camera.GetCullingMask(), *context, camera.GetPixelRect());
    ASSERT_EQ(m_ShaderDevice.m_Draws.size(), 3u);
    // Ascending z: back (80 px), front (64 px), then the layer-2 element.
    EXPECT_EQ(Drawn(0)[15].x - Drawn(0)[0].x, 80.0f);
    EXPECT_EQ(Drawn(1)[15].x - Drawn(1)[0].x, 64.0f);
    EXPECT_EQ(Drawn(2)[15].x - Drawn(2)[0].x, 100.0f);
    // The higher z wins, as it is drawn later and so on top. The layer-2 element has the highest z
    // of all but is passed over.
    EXPECT_EQ(layer->HitTest(Vector2f(512, 384)), &front);
    EXPECT_EQ(layer->HitTest(Vector2f(475, 384)), &back);
    // Only the layer-2 element covers this point: nothing is hit.
    EXPECT_EQ(layer->HitTest(Vector2f(465, 384)), nullptr);
    EXPECT_EQ(layer->HitTest(Vector2f(2000, 384)), nullptr);

    // Disabled, it is still hit until the next render applies the change.
    front.SetEnabled(false);
    EXPECT_EQ(layer->HitTest(Vector2f(512, 384)), &front);
    layer->Render(camera.GetCullingMask(), *context, camera.GetPixelRect());
    EXPECT_EQ(layer->HitTest(Vector2f(512, 384)), &back);
}

TEST_F(GUITest, CameraDrawsTheElementsOnlyWithAnEnabledLayerAndNoReplacement)
{
    SetCameraTestScreen(1024, 768);
    Camera& camera = NewCamera("gui camera");
    AddElement("element", Vector3f(0.5f, 0.5f, 0), Rectf(-32, -32, 64, 64));
    // Tells GUI draws from the camera's other draws by their shape: one range with the 54 indices
    // of a bordered rectangle.
    const auto guiDraws = [&]
    {
        size_t n = 0;
        for (const RecordedDraw& d : m_ShaderDevice.m_Draws)
            n += d.ranges.size() == 1 && d.ranges[0].indexCount == 54 ? 1 : 0;
        return n;
    };
    // The element exists and is enabled, but without a GUI layer on the camera nothing draws it.
    camera.StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                            &Camera::DefaultPerformRenderFunction::Instance());
    EXPECT_EQ(guiDraws(), 0u);
    GUILayer* layer = NewTestObject<GUILayer>();
    ObjectOf(camera).AddComponentInternal(layer);
    camera.StandaloneRender(Camera::kRenderFlagSetViewport, nullptr, "",
                            &Camera::DefaultPerformRenderFunction::Instance());
    EXPECT_EQ(guiDraws(), 1u);
    // The GUI draw just counted would otherwise be counted again and hide the result of the
    // replacement render.
    m_ShaderDevice.m_Draws.clear();
    Shader* replacement = NewShader("Replacement", {{""}});
    camera.StandaloneRender(Camera::kRenderFlagSetViewport, replacement, "RenderType",
                            &Camera::DefaultPerformRenderFunction::Instance());
    EXPECT_EQ(guiDraws(), 0u);
}
} // namespace
