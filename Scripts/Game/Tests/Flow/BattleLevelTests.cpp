// Level: its multipliers, pause and restart, results, the cleared test, the
// placement mask and an awake with a stage the catalogue lacks.
#include <algorithm>
#include <cmath>

#include "Platform/plugins/RatingPrompt.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

// Adds a pause recorder and a key helper to the battle. The pause event belongs to the GameStatus
// class and not to one battle, so the recorder has to be taken off again after each test.
class LevelTest : public BattleFixture
{
protected:
    static inline Ref<tovanix::GameStatusPauseHandler> s_PauseRecorder;
    // A test calls this at the moment from which pauses should be seen; earlier ones stay out of
    // the log.
    void RecordPauses()
    {
        s_PauseRecorder = tovanix::GameStatusPauseHandler::FromLambda(
            [](bool paused) { Calls().push_back(std::string("PauseChanged ") + (paused ? "1" : "0")); });
        tovanix::GameStatus::add_PauseChanged(s_PauseRecorder);
    }
    void TearDown() override
    {
        // Removal needs the very handler that was added, which is why it is kept in a member. It
        // happens before the battle is destroyed, and only if the test recorded pauses.
        if (s_PauseRecorder.GetObject() != nullptr)
            tovanix::GameStatus::remove_PauseChanged(s_PauseRecorder);
        s_PauseRecorder = nullptr;
        BattleFixture::TearDown();
    }
    // Builds keys for the default stage, so it does not fit a test that changes m_StageKey.
    std::string StageKey(const char* suffix) { return std::string(kStageKey) + suffix; }
};

TEST_F(LevelTest, HealthMultiplierByDifficulty)
{
    BuildBattle();
    // The values 0, 1 and 2 have multipliers of their own; 3 and -1 stand for anything outside
    // that range, which falls back to 1. The factors are exact in binary, so a comparison without
    // tolerance works.
    const struct
    {
        int32_t difficulty;
        float multiplier;
    } cases[] = {{0, 1.0f}, {1, 1.5f}, {2, 2.0f}, {3, 1.0f}, {-1, 1.0f}};
    for (const auto& c : cases)
    {
        level->difficulty = c.difficulty;
        EXPECT_EQ(level->GetHealthMultiplier(), c.multiplier) << c.difficulty;
    }
}

TEST_F(LevelTest, PauseKeepsTheTimeScaleStandsTheScriptsStillAndResumeGivesThemBack)
{
    BuildBattle();
    StartBattle();
    RecordPauses();
    tovanix::GameClock::SetSpeed(2);
    // Lets the clock act on the requested speed before the pause. The records are cleared
    // afterwards, so only the pause and the resume remain in them.
    Frame();
    Calls().clear();
    Natives().timeScaleSets.clear();
    // Without this the check for frozen waves below could pass although the pause did nothing.
    ASSERT_TRUE(waves->get_enabled());
    level->SetPaused(true);
    // State 3 is the paused level and state 2 the one in play.
    EXPECT_EQ(level->GetState(), 3);
    // The pause leaves the time scale untouched and stops the battle by disabling its scripts.
    EXPECT_TRUE(Natives().timeScaleSets.empty());
    EXPECT_FALSE(waves->get_enabled());       // off the GUI's layer: frozen
    tovanix::PauseMenu::RaiseResumePressed(); // the level's own handler resumes
    EXPECT_EQ(level->GetState(), 2);
    EXPECT_TRUE(waves->get_enabled());
    // Resuming sets the scale exactly once, and to 1, although the speed is still 2.
    EXPECT_EQ((std::vector<float>{1.0f}), Natives().timeScaleSets);
    EXPECT_EQ(tovanix::GameClock::GetSpeed(), 2); // the clock sets it again only on its next change
    // One event for each change, the pause first.
    EXPECT_EQ((Lines{"PauseChanged 1", "PauseChanged 0"}), Calls());
}

TEST_F(LevelTest, ARestartWhilePausedRunsItsStepsInOrderWithoutAPauseEvent)
{
    BuildBattle();
    StartBattle();
    // The pause comes before the recorder is added, so any pause line in the log would have to
    // come from the restart.
    level->SetPaused(true);
    RecordPauses();
    Ref<tovanix::LevelRestartHandler> restarted =
        tovanix::LevelRestartHandler::FromLambda([] { Calls().push_back("Restarted"); });
    // The handlers are kept in variables because the same objects are needed to remove them at the
    // end.
    tovanix::Level::add_Restarted(restarted);
    Ref<tovanix::WaveHandler> ready = tovanix::WaveHandler::FromLambda(
        [](Ref<tovanix::Wave> wave) { Calls().push_back("WaveReady " + std::to_string(wave->GetWaveNumber())); });
    tovanix::GameStatus::add_WaveReady(ready);
    // Three lives instead of ten, so that ten after the restart shows they were given back.
    status->stats->lives = 3;
    Calls().clear();
    Natives().timeScaleSets.clear();

    level->Restart();
    // The restart leaves the pause by itself; no resume is needed first.
    EXPECT_EQ(level->GetState(), 2);
    EXPECT_EQ((std::vector<float>{1.0f}), Natives().timeScaleSets);
    EXPECT_EQ(status->GetLives(), 10);
    // The managers are reset before the Restarted event, the achievement flags follow it, and the
    // first wave is announced last. The line "Places.ResetLevel" is what the places double writes
    // in SkipReveal.
    EXPECT_EQ((Lines{"Sound.StopAll", "Music.RestoreMusic", "Coins.ClearAll", "Abilities.ResetAll", "Places.ResetLevel",
                     "TowerMenu.Reset", "Gems.ResetLevel", "Restarted", "Achievements.ResetLevelFlags", "WaveReady 0"}),
              Calls());

    // A manager the scene lost (here the tower menu and the music) is logged
    // and its step skipped; every other step still runs, in order.
    Ref<tovanix::TowerMenu> menu = tovanix::TowerMenu::get_Instance();
    // Both instances are kept so that they can be put back once the reduced restart has been
    // checked.
    Ref<tovanix::MusicManager> music = tovanix::MusicManager::get_Instance();
    // Clearing the instance is enough to make a manager look lost; its script and object live on.
    Statics<tovanix::TowerMenu>().Instance = nullptr;
    Statics<tovanix::MusicManager>().Instance = nullptr;
    Calls().clear();
    {
        // The capture covers this block alone, so it sees the messages of the second restart only.
        // They come in the order of the skipped steps, the music before the menu.
        ScopedLogCapture log;
        level->Restart();
        EXPECT_EQ((Lines{"Level: Level.Restart: the scene has no MusicManager; its reset is skipped",
                         "Level: Level.Restart: the scene has no TowerMenu; its reset is skipped"}),
                  log.Errors());
    }
    // The list of the first restart without its music and tower menu lines.
    EXPECT_EQ((Lines{"Sound.StopAll", "Coins.ClearAll", "Abilities.ResetAll", "Places.ResetLevel", "Gems.ResetLevel",
                     "Restarted", "Achievements.ResetLevelFlags", "WaveReady 0"}),
              Calls());
    EXPECT_EQ(level->GetState(), 2);
    // TearDown then meets the scene as it was built, with each instance in place.
    Statics<tovanix::TowerMenu>().Instance = menu;
    Statics<tovanix::MusicManager>().Instance = music;

    // A handler left on these events would write into the log of later tests.
    tovanix::Level::remove_Restarted(restarted);
    tovanix::GameStatus::remove_WaveReady(ready);
}

TEST_F(LevelTest, AFirstPerfectWinIsRecordedOnceAndALaterLesserWinChangesNothing)
{
    BuildBattle();
    // No wave is played: the result is taken from the lives, and all ten left make the win a
    // perfect one.
    level->RecordResult();
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kStateSuffix)), tovanix::keys::kStatusPerfect);
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kPlayedSuffix)), 1);
    EXPECT_EQ(PrefInt(tovanix::keys::kPerfectCountKey), 1);
    // The win unlocks the stage that follows the default one, Stage_21.
    EXPECT_EQ(PrefInt(std::string(tovanix::keys::kUnlockPrefix) + "Stage_22"), 1);
    // SetUp resets the prompt, so the count starts at 0. The test stops here without a request,
    // because the next lines read the last one.
    ASSERT_EQ(plugins::RatingPrompt::RequestCount(), 1);
    EXPECT_EQ(plugins::RatingPrompt::LastRequest().launchCount, 20);
    EXPECT_EQ(plugins::RatingPrompt::LastRequest().hoursUntilFirstPrompt, 48);
    EXPECT_EQ(plugins::RatingPrompt::LastRequest().hoursBetweenPrompts, 168);
    // The first win shows the level select's stage arrows, spends the
    // stage's items of the remaining panel and has it open once.
    EXPECT_EQ(PrefInt(tovanix::keys::kStageArrowsUnlocked), 1);
    EXPECT_EQ(PrefInt(tovanix::keys::kRemainingFeature), 1);
    EXPECT_EQ(PrefInt(tovanix::keys::kRemainingShowOnce), 1);
    EXPECT_EQ(PrefInt(tovanix::keys::kRemainingSpent), tovanix::keys::kRemainingItemsPerStage);

    // Won again with a life lost: status 4 stops before anything is written.
    tovanix::SaveManager::DeleteKey(tovanix::Text(std::string(tovanix::keys::kUnlockPrefix) + "Stage_22"));
    // With nine of ten lives the new result is lower than the stored perfect one.
    status->stats->lives = 9;
    level->RecordResult();
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kStateSuffix)), tovanix::keys::kStatusPerfect);
    EXPECT_EQ(PrefInt(tovanix::keys::kPerfectCountKey), 1);
    // The key was deleted before the second win, so the marker for a missing key shows that
    // nothing was unlocked again.
    EXPECT_EQ(PrefInt(std::string(tovanix::keys::kUnlockPrefix) + "Stage_22"), -12345);
    EXPECT_EQ(plugins::RatingPrompt::RequestCount(), 1);
    EXPECT_EQ(PrefInt(tovanix::keys::kRemainingSpent), tovanix::keys::kRemainingItemsPerStage);
}

TEST_F(LevelTest, AWinAfterACompletedOneSpendsNoFurtherItems)
{
    BuildBattle();
    // One lost life makes this first win a completed one and not a perfect one.
    status->stats->lives = 9;
    level->RecordResult();
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kStateSuffix)), tovanix::keys::kStatusCompleted);
    // The first win spends one stage's share of the items, whatever its grade.
    EXPECT_EQ(PrefInt(tovanix::keys::kRemainingSpent), tovanix::keys::kRemainingItemsPerStage);
    // The panel has shown itself; a perfect replay upgrades the stage but is
    // not its first win.
    tovanix::SaveManager::SetInt(tovanix::keys::kRemainingShowOnce, 0);
    // Full lives again, so the second result is higher than the stored one and is written.
    status->stats->lives = 10;
    level->RecordResult();
    EXPECT_EQ(PrefInt(StageKey(tovanix::keys::kStateSuffix)), tovanix::keys::kStatusPerfect);
    // Still a single share: a second spending would have doubled the amount.
    EXPECT_EQ(PrefInt(tovanix::keys::kRemainingSpent), tovanix::keys::kRemainingItemsPerStage);
    // The test set this to 0 after the first win, so a win that opened the panel again would show
    // as 1.
    EXPECT_EQ(PrefInt(tovanix::keys::kRemainingShowOnce), 0);
}

TEST_F(LevelTest, ClearedOnlyWithNoLiveMonsterNoWaveLeftAndNothingDying)
{
    BuildBattle();
    EXPECT_FALSE(tovanix::Level::IsLevelCleared()); // waves left
    // Puts the index one past the last wave, here 3, which leaves no wave to come without playing
    // any.
    waves->currentIndex = waves->GetWaveCount();
    EXPECT_TRUE(tovanix::Level::IsLevelCleared());
    GameObject* object = NewScriptTestObject("Monster");
    // The monster comes from the test and not from a wave, so it is listed here for TearDown.
    m_Objects.push_back(object);
    // It has no wave and keeps mode 0, which is enough because this test never steps it.
    Ref<MonsterDouble> monster = ScriptOf<MonsterDouble>(AddScript<MonsterDouble>(*object));
    monsters->Add(monster);
    EXPECT_FALSE(tovanix::Level::IsLevelCleared());
    monsters->AddDying(monster);
    // A dying monster holds the level open just as a live one does.
    EXPECT_FALSE(tovanix::Level::IsLevelCleared());
    monsters->RemoveDying(monster);
    // Taking the monster off the dying ones suffices; the test does not have to remove it from the
    // live ones as well.
    EXPECT_TRUE(tovanix::Level::IsLevelCleared());
}

// Recording stand-ins for the physics query and the mask texture's natives.
struct MaskNatives
{
    // The first five fields are answers that a test prepares; those from raycasts on record what
    // the level asked for.
    bool hits = true;
    VeltoEngine::Vector2 textureCoord{};
    int32_t width = 0;
    int32_t height = 0;
    ColorRGBAf pixel{};
    int32_t raycasts = 0;
    Vector3f origin{};
    Vector3f direction{};
    float distance = 0.0f;
    int32_t layerMask = 0;
    // Starts at a value no test expects, so a query that was never made cannot pass for one with
    // 0.
    int32_t triggers = -1;
    // The pixel tests expect coordinates down to -2, so the mark for "not read" lies far below
    // that.
    int32_t pixelX = -1000;
    int32_t pixelY = -1000;
};
// The fakes are free functions without access to the fixture, so their state is global and is
// renewed in each SetUp.
MaskNatives s_MaskNatives;

// Answers with hits and copies its arguments. The hit itself is left unfilled, because the texture
// coordinates come from MaskTextureCoord whatever was hit.
int32_t MaskRaycast(Vector3f* origin, Vector3f* direction, VeltoEngine::RaycastHit*, float distance, int32_t mask,
                    int32_t triggers)
{
    ++s_MaskNatives.raycasts;
    s_MaskNatives.origin = *origin;
    s_MaskNatives.direction = *direction;
    s_MaskNatives.distance = distance;
    s_MaskNatives.layerMask = mask;
    s_MaskNatives.triggers = triggers;
    return s_MaskNatives.hits ? 1 : 0;
}
// Ignores the collider, the point and the triangle and returns the coordinates the test chose.
void MaskTextureCoord(Vector2f* result, VeltoEngine::Object*, Vector2f*, Vector3f*, int32_t, int32_t)
{
    *result = Vector2f(s_MaskNatives.textureCoord.x, s_MaskNatives.textureCoord.y);
}
int32_t MaskWidth(VeltoEngine::Texture*)
{
    return s_MaskNatives.width;
}
int32_t MaskHeight(VeltoEngine::Texture*)
{
    return s_MaskNatives.height;
}
// Records the coordinates as they arrive, without limiting them to the texture, so a test sees
// exactly what the level computed.
void MaskGetPixel(VeltoEngine::Texture2D*, int32_t x, int32_t y, ColorRGBAf* pixel)
{
    s_MaskNatives.pixelX = x;
    s_MaskNatives.pixelY = y;
    *pixel = s_MaskNatives.pixel;
}

// Adds a mask texture and fake physics to the level. Only the managed texture object is real; its
// size and its pixels come from s_MaskNatives.
class LevelMaskTest : public LevelTest
{
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        // A local static runs its initializer once, so the natives are registered by the first
        // mask test and stay for the process.
        static const bool s_Registered = []
        {
            ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", &MaskRaycast);
            ambrel::AddInternalCall("VeltoEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord",
                                    &MaskTextureCoord);
            ambrel::AddInternalCall("VeltoEngine.Texture::Internal_GetWidth", &MaskWidth);
            ambrel::AddInternalCall("VeltoEngine.Texture::Internal_GetHeight", &MaskHeight);
            ambrel::AddInternalCall("VeltoEngine.Texture2D::INTERNAL_CALL_GetPixel", &MaskGetPixel);
            return true;
        }();
        (void)s_Registered;
        // Clears what the previous test prepared and recorded; the registered functions keep
        // working on the same object.
        s_MaskNatives = MaskNatives{};
        BuildBattle();
        s_Mask = New<VeltoEngine::Texture2D>();
        // Any non-null address will do, since the fakes never read through it.
        s_Mask->m_CachedPtr = &m_MaskNative; // a live engine texture
        level->maskTexture = s_Mask;
    }
    void TearDown() override
    {
        // The pointer leads into this test object, which is about to end, so it is cut before the
        // battle is destroyed.
        s_Mask->m_CachedPtr = nullptr;
        s_Mask = nullptr;
        LevelTest::TearDown();
    }
    static inline Ref<VeltoEngine::Texture2D> s_Mask;
    int m_MaskNative = 0;
};

TEST_F(LevelMaskTest, WithoutAMaskOrAHitThePointIsSolid)
{
    level->maskTexture = nullptr;
    EXPECT_TRUE(level->IsMaskSolidAt(VeltoEngine::Vector3(1.0f, 2.0f, 3.0f)));
    // The mask is checked first, so without one there is no physics query at all.
    EXPECT_EQ(s_MaskNatives.raycasts, 0);

    // A mask whose engine texture is gone counts as none.
    level->maskTexture = s_Mask;
    s_Mask->m_CachedPtr = nullptr;
    EXPECT_TRUE(level->IsMaskSolidAt(VeltoEngine::Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(s_MaskNatives.raycasts, 0);
    // With the engine texture back, the last case differs from the ones before only in that the
    // ray misses.
    s_Mask->m_CachedPtr = &m_MaskNative;

    s_MaskNatives.hits = false;
    EXPECT_TRUE(level->IsMaskSolidAt(VeltoEngine::Vector3(1.5f, 2.5f, -3.5f)));
    // A miss costs one query; the values recorded for it are checked below.
    ASSERT_EQ(s_MaskNatives.raycasts, 1);
    EXPECT_EQ(s_MaskNatives.pixelX, -1000) << "no pixel read without a hit";
    // Straight down from the point, endless, the placement layer alone.
    EXPECT_EQ(s_MaskNatives.origin, Vector3f(1.5f, 2.5f, -3.5f));
    EXPECT_EQ(s_MaskNatives.direction, Vector3f(0.0f, -1.0f, 0.0f));
    // isinf also accepts negative infinity, so the sign is checked as well.
    EXPECT_TRUE(std::isinf(s_MaskNatives.distance) && s_MaskNatives.distance > 0.0f);
    // 1024 is 1 shifted left by 10, a mask with a single layer bit set.
    EXPECT_EQ(s_MaskNatives.layerMask, 1024);
    EXPECT_EQ(s_MaskNatives.triggers, 0);
}

TEST_F(LevelMaskTest, OnlyAFullyTransparentPixelRefusesThePoint)
{
    s_MaskNatives.width = 8;
    s_MaskNatives.height = 8;
    // On a texture of 8 by 8 this gives 8 × 0.5 = 4 and 8 × 0.25 = 2, the pixel expected in each
    // case below.
    s_MaskNatives.textureCoord = VeltoEngine::Vector2(0.5f, 0.25f);
    const struct
    {
        ColorRGBAf pixel;
        bool solid;
    } cases[] = {
        {ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), false},
        {ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), false}, // colour without alpha is still transparent
        {ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f / 255.0f), true},
        {ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), true},
    };
    // Alpha alone decides, and the limit is exactly zero: even 1/255, the smallest step of an
    // 8-bit channel, makes the point solid.
    for (const auto& c : cases)
    {
        s_MaskNatives.pixel = c.pixel;
        EXPECT_EQ(level->IsMaskSolidAt(VeltoEngine::Vector3(0.0f, 5.0f, 0.0f)), c.solid) << c.pixel.a;
        EXPECT_EQ(s_MaskNatives.pixelX, 4);
        EXPECT_EQ(s_MaskNatives.pixelY, 2);
    }
}

TEST_F(LevelMaskTest, PixelCoordinatesAreSinglePrecisionProductsTruncatedTowardZero)
{
    // An opaque pixel makes each case solid, so the cases differ in their coordinates alone.
    s_MaskNatives.pixel = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    const struct
    {
        float u, v;
        int32_t width, height;
        int32_t x, y;
    } cases[] = {
        // 0.7f × 10 is 6.9999999 exactly but 7 in single precision; 0.95 × 4
        // is 3.8, which rounding would make 4.
        {0.7f, 0.95f, 10, 4, 7, 3},
        // Toward zero, not down: -2.5 gives -2.
        {-0.25f, 0.0f, 10, 4, -2, 0},
        {0.999f, 0.999f, 512, 256, 511, 255},
    };
    // In the last case 0.999 × 512 is 511.488 and 0.999 × 256 is 255.744. Cut to 511 and 255 they
    // stay inside the texture, where rounding the second would give 256, one past its end.
    for (const auto& c : cases)
    {
        s_MaskNatives.textureCoord = VeltoEngine::Vector2(c.u, c.v);
        s_MaskNatives.width = c.width;
        s_MaskNatives.height = c.height;
        EXPECT_TRUE(level->IsMaskSolidAt(VeltoEngine::Vector3(0.0f, 1.0f, 0.0f)));
        EXPECT_EQ(s_MaskNatives.pixelX, c.x) << c.u;
        EXPECT_EQ(s_MaskNatives.pixelY, c.y) << c.v;
    }
}

// Every stage, one with a successor in the catalogue as well as the last,
// leaves for the level select (which starts a stage the bot stored).
TEST_F(LevelTest, LeavingForTheMenuPicksTheReturnSceneByTheLastLivesGain)
{
    // Set before the build, because BuildBattle stores it as the pending scene the level reads.
    m_StageKey = "Stage_13";
    BuildBattle();
    // Without a gain of lives the usual return scene is stored, with a gain of 3 the alternative
    // one.
    const struct
    {
        int32_t livesGain;
        const char* pending;
    } cases[] = {{0, tovanix::keys::kReturnScene}, {3, tovanix::keys::kAlternativeReturnScene}};
    for (const auto& c : cases)
    {
        // Set to 1 in each round, so the 0 found afterwards was written by leaving.
        tovanix::SaveManager::SetInt(tovanix::keys::kResumeFlag, 1);
        tovanix::SaveManager::SetInt(tovanix::keys::kLastLivesGain, c.livesGain);
        Calls().clear();
        tovanix::Level::ExitToMenu();
        EXPECT_EQ(tovanix::Utf8(
                      tovanix::SaveManager::GetString(tovanix::Text(tovanix::keys::kPendingScene), tovanix::Text(""))),
                  c.pending);
        EXPECT_EQ(PrefInt(tovanix::keys::kResumeFlag), 0);
        // Covering the screen is the only recorded call; no sound, coin or menu step takes part in
        // leaving.
        EXPECT_EQ((Lines{"Loading.Cover"}), Calls());
    }
    // A missing key would read as -12345, so this 0 is a stored value.
    EXPECT_EQ(PrefInt(tovanix::keys::kShowLivesGain), 0);
}

TEST_F(LevelTest, WithoutAnIntroZoomTheLevelLogsItOnceAndBeginsTheBattleAtOnce)
{
    // Has to come before the build, which decides there what the camera carries.
    m_WithoutIntro = true;
    // Opened before the build, because the message is logged while the battle is being set up.
    ScopedLogCapture log;
    BuildBattle();
    // Fetches the messages anew on each call, so the same check serves after the build and after
    // the restart.
    const auto introErrors = [&]
    {
        const auto errors = log.Errors();
        return std::count(errors.begin(), errors.end(),
                          "Level: Level.cameraZoom: the main camera has no CameraIntroZoom; the battle begins "
                          "without the intro");
    };
    EXPECT_EQ(introErrors(), 1);
    Ref<tovanix::WaveHandler> ready = tovanix::WaveHandler::FromLambda(
        [](Ref<tovanix::Wave> wave) { Calls().push_back("WaveReady " + std::to_string(wave->GetWaveNumber())); });
    tovanix::GameStatus::add_WaveReady(ready);
    Calls().clear();
    // As an intro of no length: the first wave is announced and the places
    // revealed at once.
    level->BeginPlay();
    EXPECT_EQ(level->GetState(), 2);
    EXPECT_EQ((Lines{"WaveReady 0", "Places.StartReveal"}), Calls());
    // Fifty frames are about 0.83 s, longer than the waves' start delay of 0.5 s, so the restart
    // meets a battle under way.
    Frames(50);
    level->Restart();
    EXPECT_EQ(level->GetState(), 2);
    // The restart also begins without the intro, and it must not log the missing zoom a second
    // time.
    EXPECT_EQ(introErrors(), 1);
    tovanix::GameStatus::remove_WaveReady(ready);
}

TEST_F(LevelTest, AStageTheCatalogueLacksIsLoggedAndTheAwakeFinishes)
{
    m_StageKey = "Stage_99"; // not a level of the catalogue
    ScopedLogCapture log;
    BuildBattle();
    // An unknown stage gets the id 0 but keeps its key.
    EXPECT_EQ(level->stageId, 0);
    EXPECT_EQ(tovanix::Utf8(level->GetStageKey()), "Stage_99");
    const auto errors = log.Errors();
    // Searches for the stage's name and not for a whole sentence, so the wording of the message is
    // free as long as one error names it.
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.find("Stage_99") != std::string::npos; }),
              1);
    // The pending scene was cleared and the pause screen reaches the level.
    EXPECT_EQ(tovanix::Utf8(
                  tovanix::SaveManager::GetString(tovanix::Text(tovanix::keys::kPendingScene), tovanix::Text("unset"))),
              "");
    level->SetPaused(true);
    // The level answers this press only if its handler was added, which shows that the awake went
    // on after the failed lookup.
    tovanix::PauseMenu::RaiseResumePressed();
    EXPECT_EQ(level->GetState(), 2);
}
} // namespace
} // namespace GameTests
