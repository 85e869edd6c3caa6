// The towers' texture-sheet animators on real mesh renderers and materials:
// which frame (texture offset) and which sheet (main texture) the part's own
// material shows for a charge, the ready loop on the game clock, and the
// strip that plays once on the engine's frame time.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/Game/Combat/TowerChargeSprite.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::TowerChargeSprite;
using VeltoEngine::Vector2;

// The base class Texture is registered before Texture2D, which derives from it.
const TestClassRegistration s_ChargeSpriteTextureClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });

class ChargeSpriteTest : public MeshEffectsFixture
{
protected:
    void SetUp() override
    {
        MeshEffectsFixture::SetUp();
        // Two separate textures, so a test can tell by pointer which sheet the material shows.
        m_Charging = NewTestObject<Texture2D>();
        m_Ready = NewTestObject<Texture2D>();
    }
    void TearDown() override
    {
        // The static reference goes before the base tear-down, and the textures it refers to are
        // destroyed only after it.
        s_Sprite = nullptr;
        MeshEffectsFixture::TearDown();
        DestroyObject(m_Charging);
        DestroyObject(m_Ready);
    }

    // A sprite over a rows x columns sheet on an active part; Init has run.
    Ref<TowerChargeSprite> MakeSprite(int32_t rows, int32_t columns, bool withReady = true)
    {
        m_Part = MakeMeshObject("ChargePart");
        Activate(m_Part);
        // Noted before Init, which gives the renderer a material of its own; the Init test
        // compares the two ids.
        m_SharedMaterial = RendererOf(m_Part)->GetMaterial(0);
        // The sheet's material has a main texture slot, as the scene's do.
        auto* material = static_cast<::Material*>(ResolveInstanceID(m_SharedMaterial));
        material->m_SavedProperties.m_TexEnvs[FastPropertyName("_MainTex")] =
            VeltoTexEnv{{1.0f, 1.0f}, {0.0f, 0.0f}, 0};
        s_Sprite = New<TowerChargeSprite>();
        s_Sprite->rows = rows;
        s_Sprite->columns = columns;
        s_Sprite->partObject = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Part));
        s_Sprite->chargingTexture = TextureRef(m_Charging);
        // Left unset when withReady is false, which is the case where a full charge has no sheet
        // to loop.
        if (withReady)
            s_Sprite->readyTexture = TextureRef(m_Ready);
        // Runs last because it works from the fields set above. It also hides the part that was
        // activated at the start.
        s_Sprite->Init();
        return s_Sprite;
    }
    static Ref<VeltoEngine::Texture> TextureRef(Texture2D* texture)
    {
        return Ref<VeltoEngine::Texture>::FromObject(ScriptWrapperOf(texture));
    }
    // Reads the sprite's own material, so it needs a sprite whose Init found a part.
    Vector2 Offset() { return s_Sprite->material->get_mainTextureOffset(); }
    Object* ShownTexture()
    {
        Ref<VeltoEngine::Texture> shown = s_Sprite->material->get_mainTexture();
        // Goes from the script object back to the native one through its instance id, so the
        // result can be compared with m_Ready or m_Charging. No texture gives null.
        return shown.GetObject() == nullptr ? nullptr : ResolveInstanceID(InstanceIDOfScriptObject(shown.GetObject()));
    }

    GameObject* m_Part = nullptr;
    InstanceID m_SharedMaterial = 0;
    Texture2D* m_Charging = nullptr;
    Texture2D* m_Ready = nullptr;
    static inline Ref<TowerChargeSprite> s_Sprite;
};

TEST_F(ChargeSpriteTest, TheChargeRoundsToTheNearestFrameHalvesToEven)
{
    struct Case
    {
        int32_t rows, columns;
        float charge;
        int32_t frame;
        Vector2 offset;
    };
    // The frame is the charge times the last index, rounded: 0.95 on a 3x3 sheet is 0.95 x 8 =
    // 7.6, so frame 8. Its column, 8 mod 3 = 2, gives x = 2 / 3, and its row, 8 / 3 = 2, gives y =
    // 2 / 3.
    const Case cases[] = {
        {2, 4, 0.5f, 4, {0.0f, 0.5f}}, // 3.5 rounds up to the even 4: row 1, column 0
        {2, 4, 0.3f, 2, {0.5f, 0.0f}}, // 2.1
        {2, 4, 0.0f, 0, {0.0f, 0.0f}},
        {1, 6, 0.5f, 2, {2.0f / 6.0f, 0.0f}}, // 2.5 rounds down to the even 2
        {3, 3, 0.95f, 8, {2.0f / 3.0f, 2.0f / 3.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.columns << " at " << c.charge);
        MakeSprite(c.rows, c.columns);
        s_Sprite->Update(c.charge);
        EXPECT_EQ(s_Sprite->currentFrame, c.frame);
        EXPECT_FLOAT_EQ(Offset().x, c.offset.x);
        EXPECT_FLOAT_EQ(Offset().y, c.offset.y);
    }
}

TEST_F(ChargeSpriteTest, InitShowsTheLastReadyFrameOnAnOwnMaterialAndHidesThePart)
{
    MakeSprite(2, 4);
    EXPECT_FALSE(m_Part->IsSelfActive());
    // 2 x 4 frames are numbered 0 to 7. Frame 7 is column 3 of 4 and row 1 of 2, hence the offsets
    // 0.75 and 0.5 below.
    EXPECT_EQ(s_Sprite->lastFrame, 7);
    EXPECT_EQ(ShownTexture(), m_Ready);
    EXPECT_FLOAT_EQ(Offset().x, 0.75f);
    EXPECT_FLOAT_EQ(Offset().y, 0.5f);
    // The renderer now draws with an instance of its own.
    EXPECT_EQ(InstanceIDOfScriptObject(s_Sprite->material.GetObject()), RendererOf(m_Part)->GetMaterial(0));
    EXPECT_NE(RendererOf(m_Part)->GetMaterial(0), m_SharedMaterial);
}

TEST_F(ChargeSpriteTest, ReadyLoopsTheReadySheetOnTheGameClockAndChargingSwitchesBack)
{
    MakeSprite(1, 3);
    // A partial charge first, so that the full charge that follows is a real switch from charging
    // to ready.
    s_Sprite->Update(0.4f);
    s_Sprite->Update(1.0f);
    EXPECT_FALSE(s_Sprite->charging);
    EXPECT_EQ(ShownTexture(), m_Ready);
    EXPECT_EQ(s_Sprite->currentFrame, 2);

    std::vector<int32_t> frames;
    GameStep(0.25f);
    for (int32_t step = 0; step < 8; ++step)
    {
        // Each update adds 0.25 seconds, so the first one still shows the last frame, 2, and the
        // second completes 0.5 seconds and moves the loop to frame 1.
        s_Sprite->Update(1.0f);
        frames.push_back(s_Sprite->currentFrame);
    }
    // frameTime 0.5: a new loop frame every second step, from 1 on, back to
    // 0 after the last.
    EXPECT_EQ((std::vector<int32_t>{2, 1, 1, 2, 2, 0, 0, 1}), frames);

    s_Sprite->Update(0.8f);
    EXPECT_TRUE(s_Sprite->charging);
    EXPECT_EQ(ShownTexture(), m_Charging);
    EXPECT_EQ(s_Sprite->currentFrame, 2); // 2 x 0.8 = 1.6
}

TEST_F(ChargeSpriteTest, WithoutAReadySheetTheSpriteStopsOnItsLastFrame)
{
    MakeSprite(2, 2, false);
    s_Sprite->Update(1.0f);
    GameStep(1.0f);
    // Three whole seconds would move a ready loop on several times; with no ready sheet both the
    // frame and the loop counter must stay where they are.
    for (int32_t step = 0; step < 3; ++step)
        s_Sprite->Update(1.0f);
    EXPECT_EQ(s_Sprite->currentFrame, 3);
    EXPECT_EQ(s_Sprite->loopFrame, 0);
}

TEST_F(ChargeSpriteTest, ActivatingShowsThePartAtTheWeaponsCharge)
{
    MakeSprite(2, 4);
    Ref<tovanix::TowerWeapon> weapon = Add<tovanix::TowerWeapon>(MakeObject("Weapon"));
    weapon->ready = false;
    weapon->fireInterval = 1.0f;
    // Half of the one-second interval is a charge of 0.5. On eight frames that is 3.5, which
    // rounds to the even 4, and ready is false so that the weapon does not count as loaded.
    weapon->reloadTimer = 0.5f;
    s_Sprite->SetActive(true, weapon);
    EXPECT_TRUE(m_Part->IsSelfActive());
    EXPECT_EQ(s_Sprite->currentFrame, 4);
    s_Sprite->SetActive(false, weapon);
    EXPECT_FALSE(m_Part->IsSelfActive());
}

TEST_F(ChargeSpriteTest, ASpriteWithoutItsPartDoesNothing)
{
    s_Sprite = New<TowerChargeSprite>();
    // With a part, a 2x2 sheet would give a last frame of 3. The 0 checked below shows that Init
    // stopped before working anything out.
    s_Sprite->rows = 2;
    s_Sprite->columns = 2;
    s_Sprite->Init();
    s_Sprite->Update(0.5f);
    s_Sprite->SetFrame(3);
    s_Sprite->DestroyMaterial();
    EXPECT_EQ(s_Sprite->lastFrame, 0);
    EXPECT_EQ(s_Sprite->currentFrame, 0);
    EXPECT_EQ(s_Sprite->material.GetObject(), nullptr);
}

TEST_F(ChargeSpriteTest, ASheetStoredWithoutColumnsDoesNotDivideByZero)
{
    MakeSprite(1, 0);
    // The column count is the divisor for both the column and the row of a frame, and an integer
    // division by zero is undefined, so zero columns need a path of their own. The frame number is
    // still stored.
    s_Sprite->Update(0.5f);
    s_Sprite->SetFrame(3);
    EXPECT_EQ(s_Sprite->currentFrame, 3);
}

TEST_F(ChargeSpriteTest, DestroyMaterialRemovesTheOwnInstance)
{
    MakeSprite(2, 2);
    // The id is taken while the material still exists, as it is the only handle that can be looked
    // up afterwards.
    const InstanceID material = InstanceIDOfScriptObject(s_Sprite->material.GetObject());
    s_Sprite->DestroyMaterial();
    // Destruction asked for by scripts takes effect at the end of a frame, so one has to run
    // before the lookup.
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(material), nullptr);
}

TEST_F(ChargeSpriteTest, AStripPlaysOnceOverItsDurationAndHoldsTheLastFrame)
{
    GameObject* object = MakeMeshObject("Strip");
    Activate(object);
    Ref<tovanix::TowerStripAnimation> strip = Add<tovanix::TowerStripAnimation>(object);
    strip->frameCount = 4;
    // Four frames over four seconds make one second per frame, or two updates at the delta of 0.5
    // set below.
    strip->duration = 4.0f;
    strip->Start();
    SetFrameDelta(0.5f);
    std::vector<float> offsets;
    for (int32_t frame = 0; frame < 12; ++frame)
    {
        strip->Update();
        // Sampled after every second update, once per second. The strip moves by -0.25 a frame on
        // y and stops at -0.75; the twelve updates cover six seconds, so the last samples show it
        // holding.
        if (frame % 2 == 1)
            offsets.push_back(strip->material->get_mainTextureOffset().y);
    }
    EXPECT_EQ((std::vector<float>{-0.25f, -0.5f, -0.75f, -0.75f, -0.75f, -0.75f}), offsets);
    EXPECT_EQ(strip->frame, 3);

    const InstanceID material = InstanceIDOfScriptObject(strip->material.GetObject());
    // The strip's own material must go together with its object; no explicit call destroys it
    // here.
    DestroyScriptTestObject(object);
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(material), nullptr);
}
} // namespace
} // namespace GameTests
