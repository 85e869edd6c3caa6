// The image's settings, sizes and alpha hit test, its whole, nine-slice,
// tiled and filled meshes, the raw image and the mesh effects, on engine
// sprites and textures under an overlay canvas.
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/renderers/Sprite.h"
#include "Runtime/transform/RectTransform.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/MeshEffects.h"
#include "Scripts/UI/Controls/RawImage.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace UITests
{
namespace
{
using namespace VeltoEngine::UI;
using VeltoEngine::Vector2;

// Checks UI components by the meshes, sizes and flags they produce, with no rendering involved.
// The fixture's factories make engine textures and sprites, place a graphic on an object under one
// root canvas, and Build runs its mesh callback into a fresh helper and copies the result into a
// BuiltMesh. The tests then compare vertex positions, quad counts and covered areas with values
// worked out by hand. Textures and sprites go into a shared asset list that is destroyed after the
// base fixture's teardown.
const TestClassRegistration s_ImageSpriteClasses(
    []
    {
        ::Texture::RegisterClass();
        ::Texture2D::RegisterClass();
        ::Sprite::RegisterClass();
    });

// What a mesh build left in the helper, copied out of the script lists.
struct BuiltMesh
{
    // Four consecutive entries form one quad, and the entry at the same index in uvs belongs to
    // the same vertex.
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    int32_t indexCount = 0;

    // Counts by vertices, not indices, so it suits builders that give each quad four vertices of
    // its own: 36 vertices are 9 quads. It does not fit a mesh that an effect has turned into six
    // vertices per quad.
    int32_t Quads() const { return static_cast<int32_t>(positions.size() / 4); }
    // The area the quads cover (each quad's corners in drawing order).
    float Area() const { return QuadArea(positions, false); }
    // Measured in texture fractions, so a quad showing the whole texture gives 1 and one showing a
    // quarter of it gives 0.25.
    float UvArea() const { return QuadArea(uvs, true); }
    bool Finite() const
    {
        // Looks at x and y but not z; an empty mesh passes, so callers check the quad count as
        // well.
        for (const Vector3f& p : positions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
        return true;
    }

private:
    // A template because positions and uvs have different vector types and the sum needs just
    // their x and y.
    template <typename V>
    static float QuadArea(const std::vector<V>& points, bool)
    {
        float total = 0.0f;
        // Adding 3 on the left avoids subtracting from an unsigned size, which would wrap round
        // for an empty mesh. An incomplete last quad is left out.
        for (size_t q = 0; q + 3 < points.size(); q += 4)
        {
            // Shoelace sum, twice the signed area. A 10 × 10 quad with corners (0,0), (0,10),
            // (10,10), (10,0) gives 0 - 100 - 100 + 0 = -200, so an area of 100.
            float twice = 0.0f;
            for (size_t i = 0; i < 4; ++i)
            {
                const V& a = points[q + i];
                // The modulo joins the fourth corner back to the first; without it the outline
                // would stay open and the sum would be wrong.
                const V& b = points[q + (i + 1) % 4];
                twice += a.x * b.y - b.x * a.y;
            }
            // The absolute value is taken per quad, so quads of opposite winding cannot cancel
            // out. Overlapping quads are counted twice, which makes double drawing show up as too
            // large an area.
            total += std::fabs(twice) * 0.5f;
        }
        return total;
    }
};

class UIImageTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        m_Root = NewRectObject("canvas", nullptr, 2000.0f, 2000.0f);
        m_Canvas = NewTestObject<UI::Canvas>();
        // The mode is set before the canvas is attached and loaded, so it loads as an overlay
        // canvas.
        m_Canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
        m_Root->AddComponentInternal(m_Canvas);
        m_Canvas->OnLoaded(0);
    }
    void TearDown() override
    {
        // The base teardown runs while the sprites and textures still exist, so nothing it takes
        // down is left pointing at a destroyed asset.
        UIWorldTest::TearDown();
        // Assets go in creation order, so a texture is destroyed before the sprites made from it.
        for (::Object* asset : m_Assets)
            DestroyObject(asset);
        m_Assets.clear();
    }

    // A readable RGBA texture; every pixel white, alpha from the function
    // of (x, y) when one is given.
    ::Texture2D* NewTexture(int32_t width, int32_t height, float (*alpha)(int32_t, int32_t) = nullptr)
    {
        auto* texture = NewTestObject<::Texture2D>();
        // An EXPECT, since a gtest ASSERT returns without a value and cannot be used in a function
        // that returns a pointer. A failure is recorded and the pixel loop still runs.
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                texture->SetPixel(0, x, y, ColorRGBAf(1.0f, 1.0f, 1.0f, alpha != nullptr ? alpha(x, y) : 1.0f));
        m_Assets.push_back(texture);
        return texture;
    }
    // A sprite over (0, 0, width, height) of the texture, or of no texture.
    Ref<VeltoEngine::Sprite> NewSprite(::Texture2D* texture, float width, float height,
                                       Vector4f border = Vector4f(0.0f, 0.0f, 0.0f, 0.0f), float pixelsPerUnit = 100.0f,
                                       uint32_t packing = 0)
    {
        auto* sprite = NewTestObject<::Sprite>();
        sprite->m_Rect = Rectf(0.0f, 0.0f, width, height);
        sprite->m_PixelsToUnits = pixelsPerUnit;
        sprite->m_Border = border;
        SpriteRenderData& data = sprite->GetRenderData();
        data.texture = texture;
        // Equal to the sprite's own rectangle, so the sprite shows the texture's lower left part
        // at one to one. A 30-pixel sprite on a 32-pixel texture therefore ends at uv 30/32.
        data.textureRect = Rectf(0.0f, 0.0f, width, height);
        // The default of 0 leaves the sprite unpacked. The tiling tests pass 3 where they need
        // separate tile quads instead of one quad with a repeating texture.
        data.settingsRaw = packing;
        m_Assets.push_back(sprite);
        // The caller gets the script-side object, while the engine object behind it stays in the
        // asset list until teardown.
        return Ref<VeltoEngine::Sprite>(static_cast<VeltoEngine::Sprite*>(ScriptWrapperOf(sprite)));
    }
    // A graphic of the class in a width × height rectangle under the canvas,
    // its pivot at the lower left corner unless given.
    template <typename T = Image>
    Ref<T> NewGraphic(float width, float height, Vector2f pivot = Vector2f(0.0f, 0.0f))
    {
        GameObject* gameObject = NewRectObject("graphic", m_Root, width, height);
        // The pivot is the origin of the mesh: at (0, 0) a 100-wide graphic spans x from 0 to 100,
        // at (0.5, 0.5) from -50 to 50. The position checks depend on this.
        static_cast<UI::RectTransform*>(gameObject->GetTransform())->SetPivot(pivot);
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        // The renderer is attached and loaded first, so the graphic joins an object that already
        // has one.
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        return Add<T>(*gameObject);
    }
    // Runs the graphic's own builder and no mesh effect, even if the object carries one; tests of
    // effects call ModifyMesh themselves.
    static BuiltMesh Build(Ref<Graphic> graphic)
    {
        Ref<VertexHelper> helper = New<VertexHelper>();
        graphic->OnPopulateMesh(helper);
        BuiltMesh mesh;
        for (int32_t i = 0; i < helper->VertexCount(); ++i)
        {
            const VeltoEngine::Vector3 p = (*helper->positions)[i];
            const Vector2 uv = (*helper->uv0)[i];
            mesh.positions.emplace_back(p.x, p.y, p.z);
            mesh.uvs.emplace_back(uv.x, uv.y);
        }
        mesh.indexCount = helper->indices->Count();
        // Comes after the copy loop and the index count, because the helper gives its lists back
        // here and they must not be read through it afterwards.
        helper->ReturnLists();
        return mesh;
    }

    GameObject* m_Root = nullptr;
    UI::Canvas* m_Canvas = nullptr;
    // Raw engine pointers that this fixture has to destroy; the factories add to it and TearDown
    // empties it.
    std::vector<::Object*> m_Assets;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST_F(UIImageTest, SettingsFollowTheirRules)
{
    Ref<Image> image = NewGraphic(100.0f, 100.0f);
    EXPECT_FALSE(image->get_FillsMeshDirectly());
    EXPECT_EQ(image->get_FillShape(), FillShape::Sweep360);
    EXPECT_EQ(image->get_FillFraction(), 1.0f);

    // A start other than 0 is needed here, or a reset and no reset would look the same.
    image->set_FillStart(2);
    image->set_FillShape(FillShape::Sweep360);
    EXPECT_EQ(image->get_FillStart(), 2) << "the same shape changes nothing";
    image->set_FillShape(FillShape::Sweep90);
    EXPECT_EQ(image->get_FillStart(), 0) << "a new shape starts again";

    for (const auto& [given, stored] : {std::pair{1.5f, 1.0f}, std::pair{-1.0f, 0.0f}, std::pair{0.25f, 0.25f}})
    {
        image->set_FillFraction(given);
        EXPECT_EQ(image->get_FillFraction(), stored) << given;
    }

    // The two properties share one stored value, seen from opposite ends: 1 - 0.25 = 0.75. Both
    // numbers are exact in binary, so equality can be tested without a tolerance.
    image->set_eventAlphaThreshold(0.25f);
    EXPECT_EQ(image->get_alphaHitTestMinimumThreshold(), 0.75f);
    EXPECT_EQ(image->get_eventAlphaThreshold(), 0.25f);

    // Loaded values are brought into range.
    struct Loaded
    {
        FillShape shape;
        int32_t start;
        float fraction;
        int32_t expectedStart;
        float expectedFraction;
    };
    // Through the engine's field copy (store, then load with the callbacks).
    {
        Ref<Image> stored = NewGraphic(10.0f, 10.0f);
        // The fields are written directly because the setters would already clamp the fraction and
        // restart the start. This way out-of-range values really reach the copy.
        stored->fillShape = FillShape::HorizontalBar;
        stored->fillStart = 3;
        stored->fillFraction = 2.0f;
        stored->drawMode = ImageDrawMode::Tile;
        Ref<Image> loaded = NewGraphic(10.0f, 10.0f);
        ASSERT_TRUE(CopyObjectFields(*static_cast<::Object*>(stored->NativePointer()),
                                     *static_cast<::Object*>(loaded->NativePointer())));
        EXPECT_EQ(loaded->drawMode, ImageDrawMode::Tile);
        EXPECT_EQ(loaded->fillShape, FillShape::HorizontalBar);
        // A horizontal bar has no start 3, so loading falls back to 0.
        EXPECT_EQ(loaded->fillStart, 0);
        EXPECT_EQ(loaded->fillFraction, 1.0f);
    }
    // An unfit start becomes 0 instead of the nearest allowed one: Sweep360 turns 4 into 0, not 3,
    // and -1 becomes 0 too. Sweep90 keeps 3, so the limit depends on the shape. The fraction is
    // clamped to 0 and 1.
    for (const Loaded& c :
         {Loaded{FillShape::HorizontalBar, 3, 2.0f, 0, 1.0f}, Loaded{FillShape::Sweep90, 3, -0.5f, 3, 0.0f},
          Loaded{FillShape::Sweep360, 4, 0.5f, 0, 0.5f}, Loaded{FillShape::VerticalBar, -1, 0.5f, 0, 0.5f}})
    {
        image->fillShape = c.shape;
        image->fillStart = c.start;
        image->fillFraction = c.fraction;
        image->OnAfterDeserialize();
        EXPECT_EQ(image->fillStart, c.expectedStart) << static_cast<int>(c.shape);
        EXPECT_EQ(image->fillFraction, c.expectedFraction) << static_cast<int>(c.shape);
    }
}
#pragma GCC diagnostic pop

TEST_F(UIImageTest, SizesComeFromTheShownSpriteOverThePixelRatio)
{
    ::Texture2D* texture = NewTexture(64, 32);
    Ref<Image> image = NewGraphic(10.0f, 10.0f);
    EXPECT_EQ(image->WidthPreferred(), 0.0f) << "no sprite";
    EXPECT_EQ(InstanceIDOf(image->get_MainTexture()), InstanceIDOf(VeltoEngine::Texture2D::get_whiteTexture()));

    // The ratio is 200 / 100 = 2, so 64 × 32 pixels become 32 × 16 units. The border is given as
    // left 4, bottom 2, right 6, top 8.
    image->set_sprite(NewSprite(texture, 64.0f, 32.0f, Vector4f(4.0f, 2.0f, 6.0f, 8.0f), 200.0f));
    image->ApplyNativeSize();
    Ref<VeltoEngine::RectTransform> rect = image->get_RectTransform();
    EXPECT_EQ(rect->get_sizeDelta().x, 32.0f) << "200 per unit on a reference of 100: half the pixels";
    EXPECT_EQ(rect->get_sizeDelta().y, 16.0f);
    EXPECT_EQ(image->WidthPreferred(), 32.0f);
    image->set_DrawMode(ImageDrawMode::NineSlice);
    EXPECT_EQ(image->WidthPreferred(), 5.0f) << "the borders (4 + 6) over the ratio";
    // Bottom and top border over the ratio: (2 + 8) / 2.
    EXPECT_EQ(image->HeightPreferred(), 5.0f);
    EXPECT_EQ(image->WidthFlexible(), -1.0f);

    // A swap sprite replaces the base everywhere; clearing it restores it.
    ::Texture2D* other = NewTexture(8, 8);
    // The image is still in nine-slice mode, so the preferred width is the sum of the borders,
    // here 0, and the mesh falls back from nine quads to a single one.
    image->set_SwapSprite(NewSprite(other, 8.0f, 8.0f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 100.0f));
    EXPECT_EQ(InstanceIDOf(image->get_MainTexture()), other->GetInstanceID());
    EXPECT_EQ(image->WidthPreferred(), 0.0f) << "the swap sprite has no border";
    EXPECT_EQ(Build(image).positions.size(), 4u) << "and is drawn whole";
    image->set_SwapSprite(nullptr);
    EXPECT_EQ(InstanceIDOf(image->get_MainTexture()), texture->GetInstanceID());
}

TEST_F(UIImageTest, ASelectableSwapsItsImagesSpriteByState)
{
    ::Texture2D* texture = NewTexture(8, 8);
    Ref<VeltoEngine::Sprite> base = NewSprite(texture, 8.0f, 8.0f);
    // Shares the base's texture, so the test can tell the two apart by sprite identity alone.
    Ref<VeltoEngine::Sprite> disabled = NewSprite(texture, 4.0f, 4.0f);
    Ref<Image> image = NewGraphic(10.0f, 10.0f);
    image->set_sprite(base);
    GameObject* object = static_cast<GameObject*>(image->get_gameObject()->NativePointer());
    Ref<Selectable> selectable = Add<Selectable>(*object);
    selectable->set_image(image);
    EXPECT_EQ(selectable->get_image().Get(), image.Get());
    selectable->set_transition(TransitionKind::ChangeSprite);
    SpriteState sprites;
    sprites.m_DisabledSprite = disabled;
    // The sprites are in place before the state changes, so the switch to disabled finds one to
    // show.
    selectable->set_spriteState(sprites);
    selectable->set_interactable(false);
    EXPECT_EQ(image->ShownSprite().Get(), disabled.Get());
    EXPECT_EQ(image->get_sprite().Get(), base.Get()) << "the base stays";
    // The normal state has no sprite of its own, so returning to it clears the swap and the base
    // shows through again.
    selectable->set_interactable(true);
    EXPECT_EQ(image->ShownSprite().Get(), base.Get()) << "no sprite for the normal state";
}

float LeftHalfOpaque(int32_t x, int32_t)
{
    // In an 8-pixel texture columns 0 to 3 are opaque and 4 to 7 clear. The row is ignored, so
    // only the pointer's x decides a hit.
    return x < 4 ? 1.0f : 0.0f;
}

TEST_F(UIImageTest, TheAlphaHitTestReadsTheSpriteUnderThePointer)
{
    ::Texture2D* texture = NewTexture(8, 8, &LeftHalfOpaque);
    Ref<Image> image = NewGraphic(80.0f, 80.0f);
    image->set_sprite(NewSprite(texture, 8.0f, 8.0f));
    // Ten units cover one pixel: x 20 falls at pixel 2 and x 70 at pixel 7, both well away from
    // the edge at 40, so rounding or blending of neighbours cannot change the answer.
    const Vector2 opaque(20.0f, 40.0f);
    const Vector2 clear(70.0f, 40.0f);
    EXPECT_TRUE(image->AcceptsRaycastAt(clear, nullptr)) << "threshold 0: no test";
    image->set_alphaHitTestMinimumThreshold(0.5f);
    EXPECT_TRUE(image->AcceptsRaycastAt(opaque, nullptr));
    EXPECT_FALSE(image->AcceptsRaycastAt(clear, nullptr));
    // No alpha can reach 1.5, so even an opaque pixel fails.
    image->set_alphaHitTestMinimumThreshold(1.5f);
    EXPECT_FALSE(image->AcceptsRaycastAt(opaque, nullptr)) << "above 1 refuses every hit";

    // An unreadable texture: logged and accepted; threshold 0 never reads it.
    texture->SetIsReadable(false);
    // Threshold 0 is tried first, while the log is still empty; the later count of exactly one
    // error then belongs to the real read attempt.
    image->set_alphaHitTestMinimumThreshold(0.0f);
    EXPECT_TRUE(image->AcceptsRaycastAt(clear, nullptr));
    EXPECT_TRUE(m_Log.Errors().empty());
    image->set_alphaHitTestMinimumThreshold(0.5f);
    // The point lies on a clear pixel that was refused while the texture was readable, so
    // accepting it now comes from the failed read.
    EXPECT_TRUE(image->AcceptsRaycastAt(clear, nullptr));
    // An ASSERT, because the next check indexes the first error.
    ASSERT_EQ(m_Log.Errors().size(), 1u);
    EXPECT_NE(m_Log.Errors()[0].find("cannot read its texture"), std::string::npos) << m_Log.Errors()[0];
}

TEST_F(UIImageTest, WholeAndNineSliceMeshes)
{
    ::Texture2D* texture = NewTexture(32, 16);
    // Keep aspect: a 2:1 sprite in a square around its centre pivot.
    Ref<Image> image = NewGraphic(100.0f, 100.0f, Vector2f(0.5f, 0.5f));
    image->set_sprite(NewSprite(texture, 32.0f, 16.0f));
    image->set_KeepAspect(true);
    BuiltMesh whole = Build(image);
    ASSERT_EQ(whole.positions.size(), 4u);
    // Corner 0 is the lower left and corner 2 the upper right. At 2:1 the 100 × 100 square holds a
    // 100 × 50 sprite, which runs from -25 to 25 in y around the centre pivot.
    EXPECT_EQ(whole.positions[0].x, -50.0f);
    EXPECT_EQ(whole.positions[0].y, -25.0f);
    EXPECT_EQ(whole.positions[2].x, 50.0f);
    EXPECT_EQ(whole.positions[2].y, 25.0f);
    EXPECT_EQ(whole.uvs[2].x, 1.0f);

    // Nine-slice without a border: the whole sprite, aspect not kept.
    image->set_DrawMode(ImageDrawMode::NineSlice);
    BuiltMesh plain = Build(image);
    ASSERT_EQ(plain.positions.size(), 4u);
    // Keep aspect is still switched on, yet the quad takes the full height of 100 and so starts at
    // -50.
    EXPECT_EQ(plain.positions[0].y, -50.0f);

    // Borders of 6 and 4 in a rectangle 5 wide: both shrink to meet.
    Ref<Image> narrow = NewGraphic(5.0f, 40.0f);
    // The horizontal borders need 6 + 4 = 10 units and have 5, so both are halved: the left takes
    // 3, the right 2, and they meet at x 3.
    narrow->set_sprite(NewSprite(texture, 32.0f, 16.0f, Vector4f(6.0f, 2.0f, 4.0f, 2.0f)));
    narrow->set_DrawMode(ImageDrawMode::NineSlice);
    BuiltMesh sliced = Build(narrow);
    // Nine quads of four vertices. They run column by column with three to a column, so vertex 12
    // opens the centre column. The centre column is emitted even though its width is 0.
    ASSERT_EQ(sliced.positions.size(), 36u);
    EXPECT_FLOAT_EQ(sliced.positions[2].x, 3.0f) << "left border 6 × 5/10";
    EXPECT_FLOAT_EQ(sliced.positions[12].x, 3.0f) << "the centre column starts where the left ends";
    EXPECT_FLOAT_EQ(sliced.positions[14].x, 3.0f) << "and has no width";
    narrow->set_DrawCentre(false);
    // Leaving out the centre quad takes away 4 of the 36 vertices.
    EXPECT_EQ(Build(narrow).positions.size(), 32u);
}

TEST_F(UIImageTest, TiledMeshes)
{
    ::Texture2D* texture = NewTexture(32, 32);
    const float span = 30.0f / 32.0f; // the sprite's share of the texture
    // 30-unit tiles in 100: three whole and a third.
    Ref<Image> image = NewGraphic(100.0f, 100.0f);
    image->set_sprite(NewSprite(texture, 30.0f, 30.0f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 100.0f, 3));
    image->set_DrawMode(ImageDrawMode::Tile);
    BuiltMesh tiles = Build(image);
    // 100 / 30 is three whole tiles and a rest, so four columns by four rows.
    ASSERT_EQ(tiles.Quads(), 16);
    // The last quad is the upper right tile. It starts at 3 × 30 = 90 and is cut at 100, so it
    // shows 10 / 30 of the sprite along both axes and its uv ends at a third of the span.
    const size_t last = tiles.positions.size() - 4;
    EXPECT_FLOAT_EQ(tiles.positions[last].x, 90.0f);
    EXPECT_FLOAT_EQ(tiles.positions[last + 2].x, 100.0f);
    EXPECT_FLOAT_EQ(tiles.positions[last + 2].y, 100.0f);
    EXPECT_NEAR(tiles.uvs[last + 2].x, span / 3.0f, 1e-5f);
    EXPECT_NEAR(tiles.uvs[last + 2].y, span / 3.0f, 1e-5f);
    EXPECT_NEAR(tiles.uvs[2].x, span, 1e-5f) << "whole tiles show the whole sprite";

    // Unpacked on a repeating texture: one quad, the texture repeats itself.
    Ref<Image> repeated = NewGraphic(100.0f, 100.0f);
    // The packing argument is left at 0, which allows the single repeating quad.
    repeated->set_sprite(NewSprite(texture, 30.0f, 30.0f));
    repeated->set_DrawMode(ImageDrawMode::Tile);
    BuiltMesh single = Build(repeated);
    ASSERT_EQ(single.Quads(), 1);
    // 0.9375 × 100 / 30 = 3.125. A uv above 1 relies on the texture's repeat wrapping.
    EXPECT_NEAR(single.uvs[2].x, span * 100.0f / 30.0f, 1e-4f);
    EXPECT_GT(single.uvs[2].x, 1.0f);
}

TEST_F(UIImageTest, TooManyTilesAreEnlargedWithinTheVertexBudget)
{
    ::Texture2D* texture = NewTexture(4, 4);
    struct Case
    {
        const char* name;
        float width;
        float height;
        float spritePixels;
        int32_t expectedVertices; // 0: only within the budget
    };
    // 1000 × 1000 one-unit tiles; 65536 tiles an axis, whose 32-bit vertex
    // count (4 × 65536²) wraps to 0; a 4:1 rectangle, whose tiles stay square.
    const Case cases[] = {
        {"square", 1000.0f, 1000.0f, 1.0f, 64516},
        {"wrapping count", 1000.0f, 1000.0f, 1000.0f / 65536.0f, 64516},
        {"wide", 2000.0f, 500.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The log is shared by all cases, so it is emptied to let the count of one error apply to
        // this case.
        m_Log.Clear();
        Ref<Image> image = NewGraphic(c.width, c.height);
        image->set_sprite(
            NewSprite(texture, c.spritePixels, c.spritePixels, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 100.0f, 3));
        image->set_DrawMode(ImageDrawMode::Tile);
        BuiltMesh mesh = Build(image);
        EXPECT_EQ(m_Log.Errors().size(), 1u);
        if (!m_Log.Errors().empty())
        {
            // The searched word is the object name that NewGraphic gives.
            EXPECT_NE(m_Log.Errors()[0].find("graphic"), std::string::npos) << "names the object";
        }
        if (c.expectedVertices != 0)
        {
            EXPECT_EQ(static_cast<int32_t>(mesh.positions.size()), c.expectedVertices);
        }
        ASSERT_LE(mesh.positions.size(), 65000u);
        // An ASSERT, since the tile size below is read from the first quad's vertices.
        ASSERT_GE(mesh.Quads(), 1);
        const float tileWidth = mesh.positions[2].x - mesh.positions[0].x;
        const float tileHeight = mesh.positions[2].y - mesh.positions[0].y;
        // The tolerance leaves room for whole tile counts, which cannot match the rectangle's
        // proportions exactly.
        EXPECT_NEAR(tileWidth / tileHeight, 1.0f, 0.05f) << "square tiles stay square";
        // Enlarging the tiles must still cover the whole rectangle without gaps or overlap; the
        // tolerance is a ten-thousandth of its area.
        EXPECT_NEAR(mesh.Area(), c.width * c.height, c.width * c.height * 1e-4f);
    }
}

TEST_F(UIImageTest, DegenerateSpritesDrawNothingOrOnlyTheirBorders)
{
    ::Texture2D* texture = NewTexture(10, 10);
    // A sprite 0.4 pixels wide rounds to no width.
    for (ImageDrawMode mode : {ImageDrawMode::Whole, ImageDrawMode::Fill})
    {
        Ref<Image> image = NewGraphic(50.0f, 50.0f);
        image->set_sprite(NewSprite(texture, 0.4f, 10.0f));
        image->set_DrawMode(mode);
        // Half a fill keeps the Fill case from being an ordinary full image.
        image->set_FillFraction(0.5f);
        EXPECT_EQ(Build(image).positions.size(), 0u) << static_cast<int>(mode);
    }
    // Borders that fill the whole sprite and rectangle: no room for tiles,
    // the four corners are still drawn.
    Ref<Image> image = NewGraphic(10.0f, 10.0f);
    // 5 + 5 uses up all 10 units on both axes, leaving a middle of size 0 and therefore tiles of
    // size 0.
    image->set_sprite(NewSprite(texture, 10.0f, 10.0f, Vector4f(5.0f, 5.0f, 5.0f, 5.0f)));
    image->set_DrawMode(ImageDrawMode::Tile);
    BuiltMesh corners = Build(image);
    EXPECT_EQ(corners.Quads(), 4);
    // A division by the empty tile size would show up here as infinity or NaN.
    EXPECT_TRUE(corners.Finite());
    // Four corners of 5 × 5.
    EXPECT_FLOAT_EQ(corners.Area(), 100.0f);

    // A rectangle without height and tiles far too small to count: nothing,
    // and no budget error.
    Ref<Image> flat = NewGraphic(100.0f, 0.0f);
    // At 1e-8 units a tile, 100 units would need 1e10 columns, more than a 32-bit count can hold.
    // The zero height has to end the build before that number matters.
    flat->set_sprite(NewSprite(texture, 1e-8f, 1e-8f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 100.0f, 3));
    flat->set_DrawMode(ImageDrawMode::Tile);
    EXPECT_EQ(Build(flat).positions.size(), 0u);
    EXPECT_TRUE(m_Log.Errors().empty());
}

TEST_F(UIImageTest, FilledMeshesCutPositionsAndTextureAlike)
{
    ::Texture2D* texture = NewTexture(16, 16);
    struct Case
    {
        FillShape shape;
        float fraction;
        int32_t start;
        int32_t quads;
        float area; // of the 100 × 100 rectangle
    };
    // A fraction of 0.0005 counts as empty, and 1 gives one quad whatever the start. Sweep360
    // works in quarters: 0.3 is 1.2 quarters, so a full 2500 plus a triangle of about 406.
    // Sweep180 works in halves: 0.75 is 1.5 halves, so 5000 plus half of the other 5000. A
    // triangle still takes four vertices and counts as a quad.
    const Case cases[] = {
        {FillShape::HorizontalBar, 0.0005f, 0, 0, 0.0f},
        {FillShape::VerticalBar, 0.0005f, 0, 0, 0.0f},
        {FillShape::Sweep90, 0.0005f, 0, 0, 0.0f},
        {FillShape::Sweep180, 0.0005f, 0, 0, 0.0f},
        {FillShape::Sweep360, 0.0005f, 0, 0, 0.0f},
        {FillShape::HorizontalBar, 1.0f, 0, 1, 10000.0f},
        {FillShape::VerticalBar, 1.0f, 1, 1, 10000.0f},
        {FillShape::Sweep90, 1.0f, 2, 1, 10000.0f},
        {FillShape::Sweep180, 1.0f, 3, 1, 10000.0f},
        {FillShape::Sweep360, 1.0f, 1, 1, 10000.0f},
        {FillShape::HorizontalBar, 0.25f, 1, 1, 2500.0f},
        {FillShape::VerticalBar, 0.4f, 0, 1, 4000.0f},
        {FillShape::Sweep90, 0.5f, 0, 1, 5000.0f},
        {FillShape::Sweep360, 0.25f, 0, 1, 2500.0f},
        // The second quarter swept by a fifth of its right angle: a triangle.
        {FillShape::Sweep360, 0.3f, 0, 2, 2500.0f + 0.5f * 50.0f * 50.0f * std::tan(0.2f * 1.5707964f)},
        {FillShape::Sweep180, 0.5f, 0, 1, 5000.0f},
        {FillShape::Sweep180, 0.75f, 1, 2, 7500.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "shape " << static_cast<int>(c.shape) << " at " << c.fraction << " from "
                                        << c.start);
        Ref<Image> image = NewGraphic(100.0f, 100.0f);
        image->set_sprite(NewSprite(texture, 16.0f, 16.0f));
        image->set_DrawMode(ImageDrawMode::Fill);
        image->set_FillShape(c.shape);
        // Must follow the shape, because choosing a new shape puts the start back to 0.
        image->set_FillStart(c.start);
        image->set_FillFraction(c.fraction);
        BuiltMesh mesh = Build(image);
        EXPECT_EQ(mesh.Quads(), c.quads);
        EXPECT_NEAR(mesh.Area(), c.area, 0.05f);
        // The sprite fills its texture, so the covered share of the uv square equals the covered
        // share of the 10000 square units.
        EXPECT_NEAR(mesh.UvArea(), c.area / 10000.0f, 1e-5f) << "the texture is cut, never stretched";
        for (size_t i = 0; i < mesh.positions.size(); ++i)
        {
            // With the pivot in the lower left corner, uv is simply the position over 100.
            // Checking it per vertex catches a wrong mapping that happens to keep the area right.
            EXPECT_NEAR(mesh.uvs[i].x, mesh.positions[i].x / 100.0f, 1e-5f);
            EXPECT_NEAR(mesh.uvs[i].y, mesh.positions[i].y / 100.0f, 1e-5f);
        }
    }

    // The right quarter; the diagonal triangle from the lower left corner.
    Ref<Image> bar = NewGraphic(100.0f, 100.0f);
    bar->set_sprite(NewSprite(texture, 16.0f, 16.0f));
    bar->set_DrawMode(ImageDrawMode::Fill);
    bar->set_FillShape(FillShape::HorizontalBar);
    bar->set_FillStart(1);
    bar->set_FillFraction(0.25f);
    // Start 1 fills from the right, so a quarter covers x from 75 to 100.
    EXPECT_EQ(Build(bar).positions[0].x, 75.0f);
    // The change of shape also resets the start from 1 to 0, the lower left corner, and half of
    // the right angle there ends on the diagonal.
    bar->set_FillShape(FillShape::Sweep90);
    bar->set_FillFraction(0.5f);
    BuiltMesh triangle = Build(bar);
    // Vertices on either side of the line y = x are counted, with a small margin so that those on
    // the line count for neither. Both counts above 0 would mean the cut missed the diagonal.
    int32_t above = 0;
    int32_t below = 0;
    for (const Vector3f& p : triangle.positions)
    {
        above += p.y > p.x + 1e-3f ? 1 : 0;
        below += p.y < p.x - 1e-3f ? 1 : 0;
    }
    EXPECT_TRUE(above == 0 || below == 0) << "one side of the diagonal only";
}

// The builders use class-wide scratch arrays and the pooled lists: once warm,
// rebuilding takes nothing from the script heap.
TEST_F(UIImageTest, WarmMeshBuildsAllocateNothingOnTheScriptHeap)
{
    ::Texture2D* texture = NewTexture(16, 16);
    Ref<Image> sliced = NewGraphic(100.0f, 50.0f);
    sliced->set_sprite(NewSprite(texture, 16.0f, 16.0f, Vector4f(4.0f, 4.0f, 4.0f, 4.0f)));
    sliced->set_DrawMode(ImageDrawMode::NineSlice);
    Ref<Image> tiled = NewGraphic(100.0f, 100.0f);
    tiled->set_sprite(NewSprite(texture, 16.0f, 16.0f, Vector4f(2.0f, 2.0f, 2.0f, 2.0f), 100.0f, 3));
    tiled->set_DrawMode(ImageDrawMode::Tile);
    Ref<Image> swept = NewGraphic(100.0f, 100.0f);
    swept->set_sprite(NewSprite(texture, 16.0f, 16.0f));
    swept->set_DrawMode(ImageDrawMode::Fill);
    // 0.6 of four quarters is 2.4, so three quarters are drawn, the last one in part.
    swept->set_FillFraction(0.6f);
    GameObject* object = static_cast<GameObject*>(swept->get_gameObject()->NativePointer());
    Ref<Outline> outline = Add<Outline>(*object);
    Ref<VertexHelper> helper = New<VertexHelper>();
    const auto build = [&]
    {
        sliced->OnPopulateMesh(helper);
        tiled->OnPopulateMesh(helper);
        swept->OnPopulateMesh(helper);
        // The outline works on whatever the helper holds, so it has to follow the swept image
        // directly. Each populate call replaces the helper's previous mesh.
        outline->ModifyMesh(helper);
    };
    // These unmeasured rounds let the scratch arrays and pooled lists grow to the size the largest
    // mesh needs.
    build();
    build();
    // The collector's running total of bytes ever allocated. It does not drop when memory is
    // collected, so an equal value afterwards means no allocation took place.
    const size_t before = GC_get_total_bytes();
    for (int32_t i = 0; i < 10; ++i)
        build();
    EXPECT_EQ(GC_get_total_bytes(), before);
    // Three quads of six stream vertices, in four offset copies plus the original: 90.
    EXPECT_EQ(helper->VertexCount(), 3 * 6 * 5) << "three sweep quarters, outlined";
    helper->ReturnLists();
}

TEST_F(UIImageTest, ARawImageDrawsItsTextureRegion)
{
    Ref<RawImage> raw = NewGraphic<RawImage>(40.0f, 20.0f);
    // Compares the script objects themselves, so the fallback must be the shared white texture and
    // not another one like it.
    EXPECT_EQ(raw->get_MainTexture().Get(), Graphic::s_Statics.whiteTexture.Get()) << "no texture: white";

    ::Texture2D* texture = NewTexture(100, 50);
    Ref<VeltoEngine::Texture> script(static_cast<VeltoEngine::Texture*>(ScriptWrapperOf(texture)));
    raw->set_texture(script);
    // The region is in fractions of the texture: half of 100 × 50 pixels gives a native size of 50
    // × 25.
    raw->set_textureRegion(VeltoEngine::Rect(0.0f, 0.0f, 0.5f, 0.5f));
    raw->ApplyNativeSize();
    Ref<VeltoEngine::RectTransform> rect = raw->get_RectTransform();
    EXPECT_EQ(rect->get_sizeDelta().x, 50.0f);
    EXPECT_EQ(rect->get_sizeDelta().y, 25.0f);
    // The anchors must coincide, otherwise the size delta would be relative to the parent and not
    // the size itself.
    EXPECT_EQ(rect->get_anchorMax().x, rect->get_anchorMin().x);

    // Twice the region of a texture that fills its storage: 0 to 2.
    ::Texture2D* square = NewTexture(64, 64);
    raw->set_texture(Ref<VeltoEngine::Texture>(static_cast<VeltoEngine::Texture*>(ScriptWrapperOf(square))));
    raw->set_textureRegion(VeltoEngine::Rect(0.0f, 0.0f, 2.0f, 2.0f));
    BuiltMesh mesh = Build(raw);
    EXPECT_EQ(mesh.uvs[0].x, 0.0f);
    EXPECT_FLOAT_EQ(mesh.uvs[2].x, 2.0f);
    EXPECT_FLOAT_EQ(mesh.uvs[2].y, 2.0f);

    // The same texture again marks nothing.
    raw->verticesDirty = false;
    raw->materialDirty = false;
    raw->set_texture(raw->get_texture());
    EXPECT_FALSE(raw->verticesDirty);
    EXPECT_FALSE(raw->materialDirty);
    raw->set_texture(nullptr);
    EXPECT_TRUE(raw->verticesDirty);
    EXPECT_TRUE(raw->materialDirty);
}

TEST_F(UIImageTest, ShadowsAndOutlinesCopyTheMeshUnderIt)
{
    Ref<Image> image = NewGraphic(10.0f, 10.0f);
    GameObject* object = static_cast<GameObject*>(image->get_gameObject()->NativePointer());
    Ref<Shadow> shadow = Add<Shadow>(*object);
    // Beyond the limit of 600 on both axes, so each component is clamped with its sign kept.
    shadow->set_shadowOffset(Vector2(700.0f, -700.0f));
    EXPECT_EQ(shadow->get_shadowOffset().x, 600.0f);
    EXPECT_EQ(shadow->get_shadowOffset().y, -600.0f);

    // One quad of alpha 128 under a shadow of alpha 128: 64 (64.25 truncated).
    image->set_Color(VeltoEngine::Color(1.0f, 1.0f, 1.0f, 128.0f / 255.0f));
    shadow->set_shadowColour(VeltoEngine::Color(0.0f, 0.0f, 0.0f, 128.0f / 255.0f));
    Ref<VertexHelper> helper = New<VertexHelper>();
    image->OnPopulateMesh(helper);
    shadow->ModifyMesh(helper);
    // The effect replaces the four shared corners with separate triangles: six vertices for the
    // shadow and six for the quad.
    ASSERT_EQ(helper->VertexCount(), 12);
    Ref<System::Collections::Generic::List<VeltoEngine::UIVertex>> stream =
        New<System::Collections::Generic::List<VeltoEngine::UIVertex>>();
    helper->GetTriangleStream(stream);
    ASSERT_EQ(stream->Count(), 12);
    EXPECT_EQ((*stream)[0].color.a, 64);
    EXPECT_EQ((*stream)[0].position.x, 600.0f) << "the shadows come first";
    // Index 6 is the first vertex of the original quad, which keeps its own alpha and place and is
    // drawn over the shadow.
    EXPECT_EQ((*stream)[6].color.a, 128);
    EXPECT_EQ((*stream)[6].position.x, 0.0f);

    // The same colour again still marks the graphic.
    image->verticesDirty = false;
    shadow->set_shadowColour(shadow->get_shadowColour());
    EXPECT_TRUE(image->verticesDirty);

    // Disabled, the shadow leaves the mesh alone and marks the graphic.
    image->verticesDirty = false;
    shadow->set_enabled(false);
    EXPECT_TRUE(image->verticesDirty);
    // Populating again drops the twelve vertices left by the shadow, so the count of 4 shows a
    // disabled effect adding nothing even when called directly.
    image->OnPopulateMesh(helper);
    shadow->ModifyMesh(helper);
    EXPECT_EQ(helper->VertexCount(), 4);

    // An outline of one quad: four shadows of six stream vertices, then the six.
    Ref<Outline> outline = Add<Outline>(*object);
    // The disabled shadow stays on the object, but effects are run one by one here, so the outline
    // alone shapes this mesh.
    outline->set_shadowOffset(Vector2(2.0f, 3.0f));
    image->OnPopulateMesh(helper);
    outline->ModifyMesh(helper);
    helper->GetTriangleStream(stream);
    // The same list held 12 entries before, so 30 also shows that reading the stream replaces its
    // contents and does not append.
    ASSERT_EQ(stream->Count(), 30);
    const float offsets[4][2] = {{2.0f, 3.0f}, {2.0f, -3.0f}, {-2.0f, 3.0f}, {-2.0f, -3.0f}};
    for (int32_t copy = 0; copy < 4; ++copy)
    {
        EXPECT_EQ((*stream)[copy * 6].position.x, offsets[copy][0]) << copy;
        EXPECT_EQ((*stream)[copy * 6].position.y, offsets[copy][1]) << copy;
    }
    // 4 × 6 = 24 is where the original begins, last in order and so on top of its copies.
    EXPECT_EQ((*stream)[24].position.x, 0.0f);
    EXPECT_EQ((*stream)[24].color.a, 128);

    // Position as uv1, disabled or not.
    Ref<PositionAsUV1> uv1 = Add<PositionAsUV1>(*object);
    // Unlike the shadow, this effect still writes its data while disabled.
    uv1->set_enabled(false);
    image->OnPopulateMesh(helper);
    uv1->ModifyMesh(helper);
    // Vertex 2 is the upper right corner of the 10 × 10 quad, so its uv1 repeats the position (10,
    // 10).
    EXPECT_EQ((*helper->uv1)[2].x, 10.0f);
    EXPECT_EQ((*helper->uv1)[2].y, 10.0f);
    helper->ReturnLists();

    // An effect on an object without a graphic does nothing.
    GameObject* bare = NewRectObject("bare", m_Root, 10.0f, 10.0f);
    Ref<Shadow> lone = Add<Shadow>(*bare);
    // Both setters would mark the graphic for a rebuild, so they have to cope with there being
    // none.
    lone->set_enabled(false);
    lone->set_shadowColour(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(lone->get_cachedGraphic().GetObject(), nullptr);
}
} // namespace
} // namespace UITests
