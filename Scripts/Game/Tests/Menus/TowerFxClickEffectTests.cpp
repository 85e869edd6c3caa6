// Tap effects on the menu test world: a press on the own collider while the
// level runs, the cooldown against the engine time, the one-shot form, the
// message and game sound, and the count of distinct discoveries that reports
// the achievement to the game centre once.
#include <gtest/gtest.h>

#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"

namespace GameTests
{
namespace
{
using tovanix::ClickEffect;

// The game centre as far as achievements go: records each report and keeps
// the progress the unlocked test reads.
class ClickFxSocialCenter : public tovanix::SocialCenter
{
public:
    using tovanix::SocialCenter::ReportAchievementProgress;
    // Writes the report as "Achievement <id> 100", the form Achievements() looks for, and stores
    // the percentage so that a later check for an unlocked achievement finds it. The using line
    // above keeps the base class's other overloads visible, which this override would otherwise
    // hide.
    void ReportAchievementProgress(Ref<System::String> id, float percent) override
    {
        Calls().push_back("Achievement " + tovanix::Utf8(id) + " " + std::to_string(static_cast<int>(percent)));
        achievementProgress->set_Item(id, percent);
    }
    static void DescribeClass(ambrel::ClassBuilder<ClickFxSocialCenter>& c) { c.Parent<tovanix::SocialCenter>(); }
};

// Receives the effect's message.
class ClickFxReceiver : public VeltoEngine::MonoBehaviour
{
public:
    void OnSecretTapped() { Calls().push_back("OnSecretTapped"); }
    static void DescribeClass(ambrel::ClassBuilder<ClickFxReceiver>& c)
    {
        // Registers the method under its name. The effect holds its message as text, so the name
        // has to be known to the runtime for the call to arrive.
        c.Parent<VeltoEngine::MonoBehaviour>().VELTO_METHOD(ClickFxReceiver, OnSecretTapped);
    }
};

// The initialiser runs before main, so both classes are registered before the first test; the
// constant exists to trigger that call.
const bool kClickFxClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<ClickFxSocialCenter>("GameTests", "ClickFxSocialCenter");
        image.Add<ClickFxReceiver>("GameTests", "ClickFxReceiver");
    });

// The engine time and the main camera the effect reads.
float s_ClickFxTime = 0.0f;
// A raw pointer that keeps nothing alive. The fixture's s_Camera holds the reference, so the two
// are set and cleared together.
VeltoEngine::Camera* s_ClickFxCamera = nullptr;
float ClickFxTime()
{
    return s_ClickFxTime;
}
VeltoEngine::Camera* ClickFxMainCamera()
{
    return s_ClickFxCamera;
}

// Replaces the engine's time and main camera with values the tests set, so cooldowns are checked
// without waiting.
class ClickEffectTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // These come after the base SetUp, so they are the entries in force for time and camera
        // during the test.
        ambrel::AddInternalCall("VeltoEngine.Time::get_time", &ClickFxTime);
        ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &ClickFxMainCamera);
        s_Camera = MakeCamera();
        s_ClickFxCamera = s_Camera.Get();
        s_ClickFxTime = 5.0f;
        AddNew<ClickFxSocialCenter>("Centre");
        AddNew<SoundDouble>("Sounds");
        // Level state 2 is the running one in which effects answer; the paused case below switches
        // to 3.
        MakeLevel(2);
        Calls().clear();
    }
    void TearDown() override
    {
        // The raw pointer is cleared before the reference that keeps the camera alive. The sound
        // player's static instance is reset after the base TearDown, so the double does not reach
        // later tests.
        s_ClickFxCamera = nullptr;
        s_Camera = nullptr;
        MenuFixture::TearDown();
        Statics<tovanix::SoundPlayer>().Instance = nullptr;
        Calls().clear();
    }

    // An effect on a button covering x and y in [0, 10] (shifted by `at`).
    Ref<ClickEffect> MakeEffect(int32_t discoveryIndex, float at = 0.0f)
    {
        Ref<VeltoEngine::Collider> collider = MakeButton(nullptr, "Secret", at, 0.0f, at + 10.0f, 10.0f);
        GameObject* object = NativeOf(collider->get_gameObject());
        // The receiver sits on the same object as the effect, where the effect's message is
        // delivered.
        Add<ClickFxReceiver>(object);
        Ref<ClickEffect> effect = Add<ClickEffect>(object);
        effect->discoveryIndex = discoveryIndex;
        return effect;
    }
    // A primary press at the point this frame, then the effect's update.
    static void Tap(Ref<ClickEffect> effect, float x, float y)
    {
        // The press lasts for this one Update and is taken back at once, so a later plain Update()
        // sees no press.
        MenuState().mouseDown = true;
        MenuState().mousePosition = VeltoEngine::Vector3(x, y, 0.0f);
        effect->Update();
        MenuState().mouseDown = false;
    }
    static std::vector<std::string> Achievements()
    {
        std::vector<std::string> reports;
        for (const std::string& call : Calls())
            if (call.rfind("Achievement ", 0) == 0)
                reports.push_back(call);
        return reports;
    }

    static inline Ref<VeltoEngine::Camera> s_Camera;
};

// Three taps at 5.0, 6.0 and 6.5 s. The first sets nextTime to 6.0, the second falls exactly on it
// and is refused, and the third fires again.
TEST_F(ClickEffectTest, ATapOnTheOwnColliderWhileTheLevelRunsFiresOncePerCooldown)
{
    Ref<ClickEffect> effect = MakeEffect(3);
    effect->message = tovanix::Text("OnSecretTapped");
    effect->useGameSound = true;
    effect->gameSoundId = 12;
    Tap(effect, 5.0f, 5.0f);
    // The order counts too: the message is sent before the sound is played.
    EXPECT_EQ((std::vector<std::string>{"OnSecretTapped", "Sound.Play 12"}), Calls());
    EXPECT_FLOAT_EQ(effect->nextTime, 6.0f);
    EXPECT_TRUE(effect->get_enabled());

    Calls().clear();
    s_ClickFxTime = 6.0f; // the cooldown ends after, not at, nextTime
    Tap(effect, 5.0f, 5.0f);
    EXPECT_TRUE(Calls().empty());
    s_ClickFxTime = 6.5f;
    Tap(effect, 5.0f, 5.0f);
    EXPECT_EQ((std::vector<std::string>{"OnSecretTapped", "Sound.Play 12"}), Calls());
}

// Each case breaks one condition of a valid tap. Besides the missing message, the discovery count
// must stay at 0, so a refused tap cannot count towards the achievement.
TEST_F(ClickEffectTest, PressesElsewhereWithoutAPressOrOutsideARunningLevelDoNothing)
{
    struct Case
    {
        const char* name;
        void (*act)(Ref<ClickEffect> effect);
    };
    const Case cases[] = {
        {"outside the collider", [](Ref<ClickEffect> effect) { Tap(effect, 20.0f, 5.0f); }},
        {"no press this frame", [](Ref<ClickEffect> effect) { effect->Update(); }},
        {"level paused",
         [](Ref<ClickEffect> effect)
         {
             tovanix::Level::get_Instance()->SetState(3);
             Tap(effect, 5.0f, 5.0f);
         }},
        {"no level",
         [](Ref<ClickEffect> effect)
         {
             Statics<tovanix::Level>().Instance = nullptr;
             Tap(effect, 5.0f, 5.0f);
         }},
        {"within the cooldown",
         [](Ref<ClickEffect> effect)
         {
             // The clock stands at 5.0 s, so a nextTime of 5.5 leaves the effect half a second
             // short.
             effect->nextTime = 5.5f;
             Tap(effect, 5.0f, 5.0f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The level is made anew for each case, since the paused case changes its state and the
        // next one removes its instance.
        MakeLevel(2);
        Ref<ClickEffect> effect = MakeEffect(1);
        effect->message = tovanix::Text("OnSecretTapped");
        c.act(effect);
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(tovanix::SaveManager::GetInt(ClickEffect::kDiscoveryCountKey, 0), 0);
    }
}

// A cooldown of 0 does not mean unlimited use: the effect fires once, disables itself and still
// counts as a discovery. No message is set, so the sound is the one call recorded.
TEST_F(ClickEffectTest, ACooldownOfZeroWorksOnceAndThenStaysDisabled)
{
    Ref<ClickEffect> effect = MakeEffect(4);
    effect->cooldown = 0.0f;
    effect->useGameSound = true;
    effect->gameSoundId = 7;
    Tap(effect, 5.0f, 5.0f);
    EXPECT_EQ((std::vector<std::string>{"Sound.Play 7"}), Calls());
    EXPECT_FALSE(effect->get_enabled());
    EXPECT_EQ(tovanix::SaveManager::GetInt(ClickEffect::kDiscoveryCountKey, 0), 1);
}

TEST_F(ClickEffectTest, TenDistinctDiscoveriesReportTheAchievementExactlyOnce)
{
    // Eleven effects, one more than the ten needed, show that going past the limit does not report
    // again. They stand 20 apart, so index 3 covers x 60 to 70 and index 9 covers 180 to 190.
    Ref<Array<ClickEffect>> effects = Array<ClickEffect>::New(11);
    for (int32_t index = 0; index < 11; ++index)
        (*effects)[index] = MakeEffect(index, 20.0f * static_cast<float>(index));
    // Activate() is called directly, without a press. Indices 0 to 8 give nine discoveries, one
    // short of the report.
    for (int32_t index = 0; index < 9; ++index)
        (*effects)[index]->Activate();
    EXPECT_TRUE(Achievements().empty());
    // A second tap on one already found counts nothing.
    (*effects)[3]->Activate();
    Tap((*effects)[3], 65.0f, 5.0f);
    EXPECT_EQ(tovanix::SaveManager::GetInt(ClickEffect::kDiscoveryCountKey, 0), 9);
    EXPECT_TRUE(Achievements().empty());

    // The tenth distinct discovery, made by a real tap, brings the report with 100 percent.
    Tap((*effects)[9], 185.0f, 5.0f);
    EXPECT_EQ((std::vector<std::string>{std::string("Achievement ") + tovanix::texts::kAchievementSecrets + " 100"}),
              Achievements());
    (*effects)[10]->Activate();
    (*effects)[9]->Activate();
    // Index 10 raises the count to 11 while the repeated 9 adds nothing. The count goes on past
    // ten, but the number of reports stays at one.
    EXPECT_EQ(tovanix::SaveManager::GetInt(ClickEffect::kDiscoveryCountKey, 0), 11);
    EXPECT_EQ(1u, Achievements().size());
}
} // namespace
} // namespace GameTests
