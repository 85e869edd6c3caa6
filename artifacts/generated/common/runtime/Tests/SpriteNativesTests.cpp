// Sprite and sprite-data natives through the script side, over engine sprites
// set up field by field; and the legacy GUI texture's texture.
#include <string>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/renderers/Sprite.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Names the engine classes behind the tests; GUIElement is registered along with GUITexture.
const TestClassRegistration s_SpriteNativesClasses(
    []
    {
        ::Sprite::RegisterClass();
        ::GUIElement::RegisterClass();
        ::GUITexture::RegisterClass();
    });

using VeltoEngine::Sprites::DataUtility;

class SpriteNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Texture = NewTestObject<::Texture2D>();
        // The size matters to the expectations: a rectangle starting at x = 8 in a texture 64 wide
        // gives the coordinate 8 / 64.
        ASSERT_TRUE(m_Texture->InitTexture(64, 32, 4, 0, 1, 1));
    }
    void TearDown() override
    {
        // Sprites go first, as their render data refers to the texture.
        for (::Sprite* sprite : m_Sprites)
            DestroyObject(sprite);
        DestroyObject(m_Texture);
    }

    // A sprite of the 64 × 32 texture: the rectangle (8, 4, 32, 16), 50 pixels
    // per unit, border (2, 3, 4, 5), with the packing settings given.
    Ref<VeltoEngine::Sprite> MakeSprite(uint32_t packing, bool withTexture)
    {
        auto* sprite = NewTestObject<::Sprite>();
        m_Sprites.push_back(sprite);
        // Each field has its own value, so an accessor that answers the wrong one shows up in the
        // tests.
        sprite->m_Rect = Rectf(8.0f, 4.0f, 32.0f, 16.0f);
        sprite->m_PixelsToUnits = 50.0f;
        sprite->m_Border = Vector4f(2.0f, 3.0f, 4.0f, 5.0f);
        SpriteRenderData& data = sprite->GetRenderData();
        // Otherwise the texture stays unset, which the test of the bare sprite relies on.
        if (withTexture)
            data.texture = m_Texture;
        data.textureRect = Rectf(8.0f, 4.0f, 32.0f, 16.0f);
        // Raw bits: going by the cases tested below, 0 is unpacked, 1 is packed tightly and 3 is
        // packed as a rectangle.
        data.settingsRaw = packing;
        return Ref<VeltoEngine::Sprite>(static_cast<VeltoEngine::Sprite*>(ScriptWrapperOf(sprite)));
    }

    ::Texture2D* m_Texture = nullptr;
    // Lets TearDown destroy the sprites and gives a test the engine sprite behind the wrapper it
    // got last.
    std::vector<::Sprite*> m_Sprites;
};

TEST_F(SpriteNativesTest, MembersAnswerTheStoredValues)
{
    Ref<VeltoEngine::Sprite> sprite = MakeSprite(0, true);
    const VeltoEngine::Rect rect = sprite->get_rect();
    EXPECT_EQ(rect.m_XMin, 8.0f);
    EXPECT_EQ(rect.m_Height, 16.0f);
    EXPECT_EQ(sprite->get_pixelsPerUnit(), 50.0f);
    const VeltoEngine::Vector4 border = sprite->get_border();
    EXPECT_EQ(border.x, 2.0f);
    EXPECT_EQ(border.w, 5.0f);
    EXPECT_EQ(static_cast<Object*>(sprite->get_texture()->m_CachedPtr), m_Texture);
    EXPECT_EQ(sprite->get_associatedAlphaSplitTexture().GetObject(), nullptr);
    const VeltoEngine::Vector2 minimum = DataUtility::GetMinSize(sprite);
    // The border (2, 3, 4, 5) is left, bottom, right, top: 2 + 4 = 6 across and 3 + 5 = 8 upwards.
    EXPECT_EQ(minimum.x, 6.0f); // left + right
    EXPECT_EQ(minimum.y, 8.0f); // bottom + top

    // The data utility answers what the engine sprite computes.
    ::Sprite& engine = *m_Sprites.back();
    // Each pair sets the script's answer beside the engine's own computation, so the test does not
    // repeat the formulas.
    const std::pair<VeltoEngine::Vector4, Vector4f> uvs[] = {
        {DataUtility::GetOuterUV(sprite), engine.ComputeOuterUV()},
        {DataUtility::GetInnerUV(sprite), engine.ComputeInnerUV()},
        {DataUtility::GetPadding(sprite), engine.ComputePadding()},
    };
    for (const auto& [script, expected] : uvs)
    {
        EXPECT_EQ(script.x, expected.x);
        EXPECT_EQ(script.y, expected.y);
        EXPECT_EQ(script.z, expected.z);
        EXPECT_EQ(script.w, expected.w);
    }
    // One fixed number, 0.125, as the comparison above would also pass if both sides were wrong in
    // the same way.
    EXPECT_EQ(DataUtility::GetOuterUV(sprite).x, 8.0f / 64.0f);

    // Without a texture the outer coordinates are the whole unit square.
    Ref<VeltoEngine::Sprite> bare = MakeSprite(0, false);
    EXPECT_EQ(bare->get_texture().GetObject(), nullptr);
    const VeltoEngine::Vector4 whole = DataUtility::GetOuterUV(bare);
    EXPECT_EQ(whole.x, 0.0f);
    EXPECT_EQ(whole.z, 1.0f);
    EXPECT_EQ(whole.w, 1.0f);
}

TEST_F(SpriteNativesTest, OnlyARectanglePackedOrUnpackedSpriteHasATextureRect)
{
    struct Case
    {
        const char* name;
        uint32_t packing;
        bool packed;
        bool raises;
    };
    // The flags are separate because a packed sprite raises only when its packing is tight; packed
    // as a rectangle it still answers.
    const Case cases[] = {
        {"unpacked", 0u, false, false},
        {"packed in rectangle mode", 3u, true, false},
        {"packed tightly", 1u, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Ref<VeltoEngine::Sprite> sprite = MakeSprite(c.packing, true);
        EXPECT_EQ(sprite->get_packed(), c.packed);
        if (c.raises)
        {
            // The exception comes from reading the rectangle; get_packed above answers for the
            // same sprite without raising.
            EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { sprite->get_textureRect(); }),
                      "Sprite is not rectangle-packed. TextureRect is invalid.");
        }
        else
        {
            EXPECT_EQ(sprite->get_textureRect().m_Width, 32.0f);
        }
    }
}

TEST_F(SpriteNativesTest, AGUITextureTakesATextureAndNullClearsIt)
{
    // Not entered in m_Sprites, so the test destroys it itself at the end.
    auto* engine = NewTestObject<::GUITexture>();
    Ref<VeltoEngine::GUITexture> texture(static_cast<VeltoEngine::GUITexture*>(ScriptWrapperOf(engine)));
    texture->set_texture(Ref<VeltoEngine::Texture>(static_cast<VeltoEngine::Texture*>(ScriptWrapperOf(m_Texture))));
    EXPECT_EQ(engine->GetTexture(), m_Texture);
    // Null is accepted and drops the reference; the texture itself lives on until TearDown.
    texture->set_texture(nullptr);
    EXPECT_EQ(engine->GetTexture(), nullptr);
    DestroyObject(engine);
}
} // namespace
