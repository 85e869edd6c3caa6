/*
 * Drives one tower button by hand and checks its gauge, its sounds and effect, its response to
 * presses and its wobble. SetUp builds the scene, starts the camera and the button, and sets the
 * level and clock running. The tests then set money through status, advance the button with Frames
 * or call Press, and read the outcome from the button, the shared drag object and Calls(). Since
 * Calls() is cleared at the end of SetUp, the counts cover the test's own actions.
 */
#include <algorithm>

#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Tests/Flow/GuiFixture.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
int32_t ButtonCallCount(const std::string& call)
{
    return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), call));
}
} // namespace

// One shown button for a tower of cost 100, woken and started, in a running
// level at clock speed 1; its fill quad is 2 x 1 with v from 0.25 to 0.75.
class GuiTowerButtonTest : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        BuildGui({"TowerA"}, 1);
        camera->Start();
        StepRoutines();
        button = ButtonOf("TowerA");
        button->Start();
        level->SetState(2);
        Statics<tovanix::GameClock>().speed = 1;
        Calls().clear();
    }
    void TearDown() override
    {
        // The reference is static, so it is released before the base teardown instead of lasting
        // into the next test.
        button = nullptr;
        GuiFixture::TearDown();
    }
    // Calls Update directly, so no other object advances with the button.
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            button->Update();
    }
    static inline Ref<tovanix::GUITowerButton> button;
};

TEST_F(GuiTowerButtonTest, HalfTheCostEasesTheGaugeDownFromFullToNinetyPercentOfHalf)
{
    // 50 money against a cost of 100 gives the target fill 0.5.
    status->SetMoney(50.0f);
    float previous = button->GetShownFill();
    for (int32_t i = 0; i < 60; ++i)
    {
        Frames(1);
        EXPECT_EQ(button->GetTargetFill(), 0.5f);
        EXPECT_LE(button->GetShownFill(), previous);
        EXPECT_GE(button->GetShownFill(), 0.5f) << "approached from above";
        previous = button->GetShownFill();
    }
    // Exact equality: within 60 frames the easing has to land on the target, not just come close.
    EXPECT_EQ(button->GetShownFill(), 0.5f);
    // Full height 1 × 0.5 × 0.9, and the top 0.75 − 0.5 × 0.9 × 0.5 from the top edge.
    EXPECT_EQ(button->fillQuad->size.y, 1.0f * 0.5f * 0.9f);
    // Seen from the bottom, the top edge is 0.25 + 0.5 × 0.9 × 0.5 = 0.475, and 1 − 0.475 gives
    // 0.525. The comparison allows for float rounding.
    EXPECT_FLOAT_EQ(1.0f - button->fillQuad->uvMax.y, 0.525f);
    EXPECT_TRUE(button->waitingOverlay->get_enabled());
    EXPECT_EQ(ButtonCallCount("Sound.Play 44"), 0);
}

TEST_F(GuiTowerButtonTest, MoneyReachingTheCostCompletesTheGaugeOnce)
{
    status->SetMoney(50.0f);
    Frames(60);
    status->SetMoney(100.0f);
    int32_t frames = 0;
    // The cap of 200 frames turns a gauge that never fills into failed expectations instead of an
    // endless loop.
    while (button->GetShownFill() != 1.0f && frames < 200)
    {
        Frames(1);
        ++frames;
    }
    // Extra frames at full gauge would expose a sound or effect that repeats.
    Frames(10);
    EXPECT_EQ(ButtonCallCount("Sound.Play 44"), 1);
    const VeltoEngine::Vector3 own = button->get_transform()->get_position();
    char effect[96];
    // The effect belongs 1 unit right of the button's origin, half the quad's width of 2, at the
    // button's own height.
    std::snprintf(effect, sizeof(effect), "Fx.PlayAt 19 (%g,%g,%g)", own.x + 1.0f, own.y, own.z);
    EXPECT_EQ(ButtonCallCount(effect), 1);
    EXPECT_FALSE(button->waitingOverlay->get_enabled());
    // A full gauge takes the whole height; the 0.9 factor of a partial fill no longer applies.
    EXPECT_EQ(button->fillQuad->size.y, 1.0f);
    EXPECT_FLOAT_EQ(button->fillQuad->uvMax.y, 0.75f);
}

TEST_F(GuiTowerButtonTest, APressPlaysTheRefusalOrNothingUnlessTheLevelRunsWithMoney)
{
    struct PressCase
    {
        const char* name;
        bool locked;
        bool available;
        float money;
        int32_t state;
        int32_t speed;
        std::vector<std::string> calls;
    };
    // Failing the button's own conditions plays the refusal sound, while a paused level or stopped
    // clock stays silent. 99 is one short of the cost.
    const PressCase cases[] = {
        {"locked, with money", true, true, 200.0f, 2, 1, {"Sound.Play 42"}},
        {"not available", false, false, 200.0f, 2, 1, {"Sound.Play 42"}},
        {"money short", false, true, 99.0f, 2, 1, {"Sound.Play 42"}},
        {"paused level", false, true, 200.0f, 3, 1, {}},
        {"stopped clock", false, true, 200.0f, 2, 0, {}},
    };
    for (const PressCase& c : cases)
    {
        // The cases share one button, so each sets all five inputs, then clears the log in case a
        // setter recorded something.
        button->SetLocked(c.locked);
        button->SetAvailable(c.available);
        status->SetMoney(c.money);
        level->SetState(c.state);
        Statics<tovanix::GameClock>().speed = c.speed;
        Calls().clear();
        button->Press(5);
        EXPECT_EQ(Calls(), c.calls) << c.name;
        // -1 means that no finger holds a tower, so a refused press must leave it so.
        EXPECT_EQ(drag->fingerId, -1) << c.name;
    }
}

TEST_F(GuiTowerButtonTest, AValidPressSpawnsADraggedTowerAtTheQuadsCentre)
{
    status->SetMoney(100.0f);
    // The quad's centre (2, 0.5, 2) lies 2 units right of and above the
    // ground camera's centre.
    button->get_transform()->set_position(VeltoEngine::Vector3(1.0f, 0.0f, 2.0f));
    const VeltoEngine::Vector3 expected = ScreenOf(2.0f, 2.0f);
    button->Press(5);
    EXPECT_EQ(ButtonCallCount("Sound.Play 43"), 1);
    EXPECT_EQ(drag->fingerId, 5);
    EXPECT_EQ(drag->grabPoint, VeltoEngine::Vector3(expected.x, expected.y, 0.0f));
    ASSERT_TRUE(VeltoEngine::Object::Exists(drag->heldObject));
    EXPECT_NE(drag->heldObject, PrefabOf("TowerA")) << "a new tower, not the prefab";
    Ref<tovanix::Tower> tower = drag->heldObject->GetComponent<tovanix::Tower>();
    // The dragged tower takes the index after the counted ones, so it is not counted itself yet.
    EXPECT_EQ(tower->GetBuildIndex(), towers->GetTowerCount() + 1);
}

TEST_F(GuiTowerButtonTest, ClearingTheWobbleRestoresTheScaleExactly)
{
    status->SetMoney(100.0f);
    const VeltoEngine::Vector3 rest = button->get_transform()->get_localScale();
    button->SetWobbling(true);
    Frames(7);
    // Proves that the wobble really changed the scale; otherwise the restore check below would
    // pass without testing anything.
    EXPECT_NE(button->get_transform()->get_localScale(), rest);
    button->SetWobbling(false);
    EXPECT_EQ(button->get_transform()->get_localScale(), rest);
    EXPECT_EQ(button->wobbleAngle, 0.0f);
}
} // namespace GameTests
