// The TextMesh component: change-checking setters, placement by anchor and
// alignment, the character size, and the rebuild after a font change.
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"
#include "Runtime/textrendering/TextMesh.h"

using namespace TextRendering;
using TextRenderingPrivate::TextMesh;

namespace
{
// Objects come from TextTest::Make and go with its TearDown, so the tests here never destroy a
// font or a text mesh themselves.
class TextMeshTest : public TextTest
{
protected:
    // Goes through the public setters, so the mesh is already built on return. Tests that count
    // rebuilds must therefore take their baseline after this call.
    TextMesh* MakeTextMesh(Font* font, const char* text)
    {
        TextMesh* textMesh = Make<TextMesh>();
        textMesh->SetFont(font);
        textMesh->SetText(text);
        return textMesh;
    }
    // x range, y range of the component's mesh.
    void Bounds(TextMesh& textMesh, float& minX, float& maxX, float& minY, float& maxY)
    {
        Mesh* mesh = textMesh.GetMesh();
        // Sized from the vertex count first, because ExtractPositions writes through a bare
        // pointer.
        std::vector<Vector3f> positions(mesh->GetVertexCount());
        mesh->ExtractPositions(positions.data());
        // The ranges start inverted so that the first vertex replaces both ends. A mesh without
        // vertices leaves them inverted, with the minimum at 1e30 and the maximum at -1e30.
        minX = minY = 1e30f;
        maxX = maxY = -1e30f;
        for (const Vector3f& p : positions)
        {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
    }
};

TEST_F(TextMeshTest, SettersRebuildOnlyOnAChange)
{
    Font* font = MakeStaticFont();
    TextMesh* textMesh = MakeTextMesh(font, "AB");
    const int32_t rebuilds = textMesh->GetRebuildCount();
    textMesh->SetText("AB");
    textMesh->SetFont(font);
    // Size 1 and opaque white were never set on this component, so these two calls also pin the
    // default values: another default would count as a change and rebuild.
    textMesh->SetCharacterSize(1.0f);
    textMesh->SetColor(ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilds);
    textMesh->SetColor(ColorRGBA32(255, 0, 255, 255));
    textMesh->SetCharacterSize(2.0f);
    // Two changed values give two rebuilds: each setter rebuilds at once instead of leaving one
    // shared rebuild for later.
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilds + 2);
}

TEST_F(TextMeshTest, AnchorAndAlignmentPlaceTheTextAndYPointsUp)
{
    Font* font = MakeStaticFont();
    // With a pixel scale of 1 one font pixel is one unit, so "AB" is 10 + 10 = 20 wide. It is set
    // before the text mesh exists so that the first build uses it too.
    font->GetCore().m_PixelScale = 1.0f;
    TextMesh* textMesh = MakeTextMesh(font, "AB");
    float minX, maxX, minY, maxY;
    // Anchor 4 is the centre on both axes: the 20 wide text runs from -10 to 10, which makes each
    // minimum the negative of its maximum.
    textMesh->SetAnchor(4);
    textMesh->SetAlignment(1);
    textMesh->ApplyToMesh();
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(minX, -maxX);
    EXPECT_FLOAT_EQ(minY, -maxY);
    EXPECT_FLOAT_EQ(maxX - minX, 20.0f);

    textMesh->SetAnchor(0);
    textMesh->SetAlignment(0);
    textMesh->ApplyToMesh();
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(maxY, 0.0f); // the top edge at the origin, the text below
    // Alignment moves lines inside the text's own width. A single line fills that width, so
    // centring it changes nothing and the anchor alone keeps the left edge at 0.
    textMesh->SetAlignment(1);
    textMesh->ApplyToMesh();
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(minX, 0.0f);

    // No ApplyToMesh follows, since this setter rebuilds the mesh itself. Doubling the size takes
    // the width from 20 to 40 and the height from 16 to 32.
    textMesh->SetCharacterSize(2.0f);
    Bounds(*textMesh, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(maxX - minX, 40.0f);
    EXPECT_FLOAT_EQ(maxY - minY, 32.0f); // glyphs 16 high
}

TEST_F(TextMeshTest, DynamicFontRebuildRebuildsEveryTextMesh)
{
    Font* font = MakeDynamicFont("DejaVuSans.ttf");
    TextMesh* textMesh = MakeTextMesh(font, "Hi");
    ASSERT_GT(textMesh->GetMesh()->GetVertexCount(), 0u);
    const int32_t rebuilds = textMesh->GetRebuildCount();
    RebuildAllDynamicFontTextures();
    // Exactly one more: laying the text out again asks the emptied atlas for its glyphs, and that
    // request must not set off a second rebuild.
    EXPECT_EQ(textMesh->GetRebuildCount(), rebuilds + 1);
    EXPECT_GT(font->GetCore().m_CharacterRects.size(), 0u); // re-rasterised by the rebuild
}
} // namespace

#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
TEST_F(TextMeshTest, StoredFormRoundTripsInBothByteOrders)
{
    TextMesh* textMesh = Make<TextMesh>();
    textMesh->SetText("stored");
    // A negative anchor shows that neither the setter nor the transfer clamps the value.
    textMesh->SetAnchor(-3);
    textMesh->SetAlignment(2);
    textMesh->SetFontSize(40);
    textMesh->SetColor(ColorRGBA32(1, 2, 3, 4));
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { textMesh->Transfer(transfer); });
    TypeTree tree;
    // The tree is built from the same Transfer function that wrote the bytes. SwapByTree needs
    // this layout to know which bytes belong together as one value.
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    textMesh->Transfer(builder);
    for (int swapped = 0; swapped < 2; ++swapped)
    {
        // A fresh object for each byte order, so values read in the first pass cannot satisfy the
        // checks of the second.
        TextMesh* copy = Make<TextMesh>();
        bool ok = false;
        if (swapped == 0)
            ok = ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); });
        else
            ok = ReadWith<SwappedBinaryRead>(SwapByTree(tree, bytes),
                                             [&](SwappedBinaryRead& transfer) { copy->Transfer(transfer); });
        ASSERT_TRUE(ok) << swapped;
        EXPECT_STREQ(copy->GetText().c_str(), "stored");
        EXPECT_EQ(copy->GetAnchor(), -3);
        EXPECT_EQ(copy->GetAlignment(), 2);
        // The four channels differ, so a reversed word would show up as r = 4 and a = 1.
        const ColorRGBA32 colour = copy->GetColor();
        EXPECT_EQ(colour.r, 1);
        EXPECT_EQ(colour.a, 4) << "the colour word keeps its byte order";
    }
}
} // namespace

#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// A static object, so the registration is in place before any SetUp runs
// EnsureObjectModelForTests.
const TestClassRegistration s_TextMeshRendererClasses(
    []
    {
        Shader::RegisterClass();
        Material::RegisterClass();
        Renderer::RegisterClass();
        MeshFilter::RegisterClass();
        MeshRenderer::RegisterClass();
    });

// A text mesh next to a mesh renderer on one active game object.
class TextMeshRendererTest : public TextMeshTest
{
protected:
    void SetUp() override
    {
        TextMeshTest::SetUp();
        EnsureTransformTestEnvironment();
    }
    // Game objects go first, then the culling scene applies what their removal left pending. Only
    // after that does the base class destroy the fonts, text meshes and materials in m_Objects and
    // detach the device.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyTransformObject(gameObject);
        m_GameObjects.clear();
        GetCullingScene().ApplyPendingChanges();
        TextMeshTest::TearDown();
    }
    Material* MakeMaterial()
    {
        auto* material = static_cast<Material*>(
            Object::Produce(Material::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // TextTest::TearDown destroys from the back, so an object at the front goes last. A font
        // made earlier and pointing at this material is destroyed before it: the list reads
        // material, font.
        m_Objects.insert(m_Objects.begin(), material);
        return material;
    }
    GameObject& NewObject()
    {
        m_GameObjects.push_back(NewTransformObject("text"));
        return *m_GameObjects.back();
    }
    MeshRenderer& AddRenderer(GameObject& gameObject, int32_t slots)
    {
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(slots);
        gameObject.AddComponentInternal(renderer);
        return *renderer;
    }
    TextMesh& AddTextMesh(GameObject& gameObject, Font* font, const char* text)
    {
        auto* textMesh = NewTestObject<TextMesh>();
        // Attached before the setters run, so the rebuilds they cause already happen on a
        // component that has a game object.
        gameObject.AddComponentInternal(textMesh);
        textMesh->SetFont(font);
        textMesh->SetText(text);
        return *textMesh;
    }
    // What adding a component sends to every component of its game object.
    static void SendDidAddComponent(GameObject& gameObject, Velto::Component& added)
    {
        MessageData data;
        // The payload is typed as the base class and carries a plain pointer, so a receiver has to
        // find out for itself which kind of component was added.
        data.m_ParameterClass = Velto::Component::GetClassInfoStatic();
        data.m_Pointer = &added;
        gameObject.DispatchMessage(kOnDidAddComponent, data);
    }

    // Kept apart from m_Objects because these are destroyed through DestroyTransformObject.
    std::vector<GameObject*> m_GameObjects;
};

TEST_F(TextMeshRendererTest, AddedRendererTakesTheMeshAndTheFontMaterialOnlyInAnEmptyFirstSlot)
{
    Font* font = MakeStaticFont();
    Material* fontMaterial = MakeMaterial();
    // The font refers to its material by instance ID, the same form in which the renderer's slots
    // are compared below.
    font->m_DefaultMaterial.SetInstanceID(fontMaterial->GetInstanceID());
    Material* own = MakeMaterial();

    struct Case
    {
        int32_t slots;
        bool ownMaterial;
        InstanceID expected; // slot 0 afterwards; -1: no slot
    };
    // One empty slot takes the font material; of two empty slots just the first does; a material
    // already set stays; and a renderer without slots is not given one.
    const Case cases[] = {
        {1, false, fontMaterial->GetInstanceID()},
        {2, false, fontMaterial->GetInstanceID()},
        {1, true, own->GetInstanceID()},
        {0, false, -1},
    };
    for (const Case& c : cases)
    {
        GameObject& gameObject = NewObject();
        TextMesh& textMesh = AddTextMesh(gameObject, font, "AB");
        MeshRenderer& renderer = AddRenderer(gameObject, c.slots);
        if (c.ownMaterial)
            renderer.SetMaterialAt(own->GetInstanceID(), 0);
        SendDidAddComponent(gameObject, renderer);
        // The mesh is handed over in each case, even with no material slot to fill.
        EXPECT_EQ(renderer.GetCachedMesh(), textMesh.GetMesh()) << c.slots;
        ASSERT_EQ(renderer.GetMaterialCount(), c.slots);
        if (c.slots > 0)
        {
            EXPECT_EQ(renderer.GetMaterial(0), c.expected) << c.slots << c.ownMaterial;
        }
        if (c.slots > 1)
        {
            EXPECT_EQ(renderer.GetMaterial(1), 0) << "only the first slot is filled";
        }
    }
}

TEST_F(TextMeshRendererTest, RendererBoundsFollowEveryRebuildAndAnInactiveObjectIsLeftAlone)
{
    Font* font = MakeStaticFont();
    font->GetCore().m_PixelScale = 1.0f;
    Material* fontMaterial = MakeMaterial();
    font->m_DefaultMaterial.SetInstanceID(fontMaterial->GetInstanceID());
    GameObject& gameObject = NewObject();
    MeshRenderer& renderer = AddRenderer(gameObject, 1);
    TextMesh& textMesh = AddTextMesh(gameObject, font, "A");
    // Calls the set-up directly, without the message. The renderer was added before the text mesh
    // here, the reverse of the order in the test above.
    textMesh.SetupRenderer();
    ASSERT_EQ(renderer.GetCachedMesh(), textMesh.GetMesh());
    AABB bounds;
    renderer.GetLocalAABB(bounds);
    // The extent is half the size: "A" is 10 wide and gives 5, and "AAA" gives 15 for a width of
    // 30.
    EXPECT_FLOAT_EQ(2.0f * bounds.m_Extent.x, 10.0f);
    // No second SetupRenderer: the rebuild inside the setter has to pass the new bounds on to the
    // renderer.
    textMesh.SetText("AAA");
    renderer.GetLocalAABB(bounds);
    EXPECT_FLOAT_EQ(2.0f * bounds.m_Extent.x, 30.0f) << "the renderer holds the rebuilt mesh's bounds";

    GameObject& inactive = NewObject();
    inactive.SetActive(false);
    MeshRenderer& idle = AddRenderer(inactive, 1);
    TextMesh& hidden = AddTextMesh(inactive, font, "A");
    // Both routes are tried on the inactive object, the message and the direct call. The font has
    // a default material, so a slot still at 0 means that neither one ran the set-up.
    SendDidAddComponent(inactive, idle);
    hidden.SetupRenderer();
    EXPECT_EQ(idle.GetMaterial(0), 0) << "set-up waits for the object to be active";
}
} // namespace
