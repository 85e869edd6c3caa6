// The end-of-level dialog: its results sequence on the menus' recording
// natives (frames of 0.125 s, so every 0.5 s is exactly four frames), and its
// retry help and leaving on the fixture battle with a dialog that has none of
// its optional parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/DialogEndGame.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace GameTests
{
namespace
{
using tovanix::DialogEndGame;
using tovanix::Text;
using Lines = std::vector<std::string>;

// Gives a test object a script handle, and its native stands behind the
// wrappers of the dialog's text meshes and sounds.
class EndAnchor : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<EndAnchor>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); }
};

// The level's hub with the statistics the test sets; no battle start-up.
class EndStatus : public tovanix::GameStatus
{
public:
    // With Awake, Start and OnDestroy empty the hub sets nothing up, so the fixture has to create
    // the statistics and publish the instance itself.
    void Awake() {}
    void Start() {}
    void OnDestroy() {}
    static void DescribeClass(ambrel::ClassBuilder<EndStatus>& c) { c.Parent<tovanix::GameStatus>(); }
};

// Texts are "text:" and the key.
class EndLocalizer : public tovanix::Localizer
{
public:
    // Echoing the key lets a test check which text was asked for without any language data:
    // EndDialogTotal reads "text:EndDialogTotal".
    Ref<System::String> LookUp(Ref<System::String> key) override { return Text("text:" + tovanix::Utf8(key)); }
    static void DescribeClass(ambrel::ClassBuilder<EndLocalizer>& c) { c.Parent<tovanix::Localizer>(); }
};

// The battle GUI's hint and question calls, recorded.
class EndGuiDouble : public tovanix::GUICamera
{
public:
    // Publishes itself as the battle GUI's instance, which the fixture's TearDown sets back to
    // null.
    void Awake() { Statics<tovanix::GUICamera>().Instance = Ref<tovanix::GUICamera>(this); }
    void Start() {}
    void Update() {}
    void OnDestroy() {}
    // ShowHint(true, "HintA", 5) is recorded as "Gui.ShowHint HintA 5". The "Gui." prefix matters:
    // Seen picks the GUI lines out of the record by it.
    void ShowHint(bool show, Ref<System::String> key, int32_t style) override
    {
        Calls().push_back(std::string(show ? "Gui.ShowHint " : "Gui.HideHint ") + tovanix::Utf8(key) + " " +
                          std::to_string(style));
    }
    void CloseHint() override { Calls().push_back("Gui.CloseHint"); }
    void ShowConfirmDialog(bool show, int32_t kind) override
    {
        Calls().push_back(std::string(show ? "Gui.ShowConfirm " : "Gui.HideConfirm ") + std::to_string(kind));
    }
    static void DescribeClass(ambrel::ClassBuilder<EndGuiDouble>& c) { c.Parent<tovanix::GUICamera>(); }
};

// The constant exists to run AddTestClasses during static initialisation. The adders are read when
// the game image is built, once per process, so a class added after that would be missing from it.
const bool kEndDialogClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<EndAnchor>("GameTests", "EndAnchor");
        image.Add<EndStatus>("GameTests", "EndStatus");
        image.Add<EndLocalizer>("GameTests", "EndLocalizer");
        image.Add<EndGuiDouble>("GameTests", "EndGuiDouble");
    });
// Known to the registry, so that lookups on objects without them answer null.
const TestClassRegistration s_EndDialogAnimation(&RegisterAnimationClasses);
const TestClassRegistration s_EndDialogAudio(&RegisterAudioClasses);

// The dialog's sounds by wrapper; their natives record "Play name" and so on.
std::map<System::Object*, std::string>& SoundNames()
{
    // Keys are plain addresses and keep nothing alive. The map is cleared around each test, so a
    // new sound at a reused address cannot inherit an old name. A sound not listed here is
    // recorded with an empty name.
    static std::map<System::Object*, std::string> s_Names;
    return s_Names;
}

void EndSoundPlay(VeltoEngine::AudioSource* sound, uint64_t)
{
    Calls().push_back("Play " + SoundNames()[sound]);
}

void EndSoundStop(VeltoEngine::AudioSource* sound)
{
    Calls().push_back("Stop " + SoundNames()[sound]);
}

void EndSoundLoop(VeltoEngine::AudioSource* sound, int32_t loop)
{
    Calls().push_back("Loop " + SoundNames()[sound] + (loop != 0 ? " on" : " off"));
}

// The texture each material was last given, by material.
std::map<System::Object*, System::Object*>& MaterialTextures()
{
    static std::map<System::Object*, System::Object*> s_Textures;
    return s_Textures;
}

// The texture property is ignored and the last write wins, so a test sees the texture a material
// ends up with.
void EndSetTexture(VeltoEngine::Material* material, int32_t, VeltoEngine::Texture* texture)
{
    MaterialTextures()[material] = texture;
}

// Runs once per process and is not undone. That is why the fixtures clear the recorded lines and
// maps for each test while the natives stay in place.
void EnsureEndDialogNatives()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.AudioSource::Play", &EndSoundPlay);
    ambrel::AddInternalCall("VeltoEngine.AudioSource::Stop", &EndSoundStop);
    ambrel::AddInternalCall("VeltoEngine.AudioSource::set_loop", &EndSoundLoop);
    ambrel::AddInternalCall("VeltoEngine.Material::SetTextureImpl", &EndSetTexture);
}

// Builds the save key of the level both fixtures' results belong to: the stage key comes first,
// then the suffix. It has to match the stage key given to the level in SetUp, or the stored scores
// would not be found.
std::string Key(const char* suffix)
{
    return std::string("Stage_21") + suffix;
}

// ---- the results sequence ----

class EndDialogTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        EnsureEndDialogNatives();
        Calls().clear();
        SoundNames().clear();
        MaterialTextures().clear();
        Ref<tovanix::Level> level = MakeLevel(4);
        level->SetStageKey(Text("Stage_21"));
        // Equal to the 10 lives SetScores gives below, which makes the default result a win
        // without a lost life and so brings the perfect badge and the medal.
        level->startLives = 10;
        status = AddNew<EndStatus>("GameStatus");
        status->stats = New<tovanix::LevelStats>();
        Statics<tovanix::GameStatus>().Instance = status;
        AddNew<EndLocalizer>("Localizer");
        Statics<tovanix::MusicManager>().Instance = nullptr;
        // An eighth of a second is exact in binary, so four frames add up to 0.5 s without
        // rounding and the frame numbers in the tests can be exact.
        SetFrameDelta(0.125f);
        SetScores(10, 100, 200, 300, 400, 500); // lines 100, 200, 400, 800
        // The dialog opens with the previous score, 1000, and changes to the best, 1500, after the
        // tally. The gap between the two is what makes a win here a record.
        tovanix::SaveManager::SetInt(Key(tovanix::keys::kPreviousScoreSuffix).c_str(), 1000);
        tovanix::SaveManager::SetInt(Key(tovanix::keys::kBestScoreSuffix).c_str(), 1500);
    }

    void TearDown() override
    {
        for (VeltoEngine::Object* standIn : m_StandIns)
            standIn->m_CachedPtr = nullptr;
        m_StandIns.clear();
        dialog = nullptr;
        status = nullptr;
        materials = nullptr;
        MaterialTextures().clear();
        // These instances are static and would otherwise carry this test's level hub, texts and
        // social double into the next test.
        Statics<tovanix::GameStatus>().Instance = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::Localizer>>().m_Instance = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::SocialCenter>>().m_Instance = nullptr;
        Statics<tovanix::TouchController>().BackRequested = nullptr;
        SoundNames().clear();
        Calls().clear();
        MenuFixture::TearDown();
    }

    static void SetScores(int32_t lives, int32_t early, int32_t waveClear, int32_t towerValue, int32_t livesBonus,
                          int32_t money)
    {
        tovanix::LevelStats* stats = status->stats.Get();
        stats->lives = lives;
        stats->earlyCallScore = early;
        stats->waveClearScore = waveClear;
        stats->towerValueScore = towerValue;
        stats->livesBonusScore = livesBonus;
        stats->moneyScore = money;
    }

    // A wrapper of class T whose engine side is a test object's native, so
    // that its object can be shown and hidden; its other natives are doubles.
    template <typename T>
    Ref<T> StandIn(const char* name, Ref<EndAnchor> parent = nullptr)
    {
        GameObject* object = MakeObject(name);
        ::MonoBehaviour* native = AddScript<EndAnchor>(*object);
        // The values text needs a parent, because the panel the dialog shows and hides is reached
        // through that text's transform.
        if (parent.GetObject() != nullptr)
            ScriptOf<EndAnchor>(native)->get_transform()->SetParent(parent->get_transform(), true);
        Ref<T> wrapper = New<T>();
        wrapper->m_CachedPtr = native;
        m_StandIns.push_back(wrapper.Get());
        return wrapper;
    }
    Ref<VeltoEngine::AudioSource> Sound(const char* name)
    {
        Ref<VeltoEngine::AudioSource> sound = StandIn<VeltoEngine::AudioSource>(name);
        // The natives receive the wrapper and no name, so the name has to be filed under the
        // wrapper before the dialog first plays the sound.
        SoundNames()[sound.GetObject()] = name;
        return sound;
    }
    Ref<VeltoEngine::GameObject> Part(const char* name) { return AddNew<EndAnchor>(name)->get_gameObject(); }

    // The dialog with every part; with an intro clip, the buttons wait for it.
    void MakeDialog(bool withIntro = false, bool started = true)
    {
        GameObject* object = MakeObject("EndDialog");
        if (withIntro)
        {
            ::Animation* animation = NewTestObject<::Animation>();
            // Automatic play is off so that the one recorded play of the intro comes from Show.
            animation->m_PlayAutomatically = false;
            object->AddComponentInternal(animation);
        }
        dialog = Add<DialogEndGame>(object);
        dialog->winPanel = Part("WinPanel");
        dialog->losePanel = Part("LosePanel");
        dialog->gameOverObject = Part("GameOver");
        dialog->perfectBadge = Part("PerfectBadge");
        dialog->nextButton = Part("NextButton");
        // Closed in the scene until the dialog opens them.
        dialog->gameOverObject->SetActive(false);
        dialog->nextButton->SetActive(false);
        dialog->perfectMedal = AddNew<EndAnchor>("Medal");
        Ref<tovanix::ScaleTween> badge = AddNew<tovanix::ScaleTween>("RecordBadge");
        // Started by hand before the dialog gets it, as the tests call the scripts' methods
        // themselves.
        badge->Start();
        dialog->recordBadge = badge;
        dialog->rankText = StandIn<VeltoEngine::TextMesh>("RankText");
        dialog->bestText = StandIn<VeltoEngine::TextMesh>("BestText");
        dialog->captionText = StandIn<VeltoEngine::TextMesh>("CaptionText");
        Ref<EndAnchor> panel = AddNew<EndAnchor>("ScorePanel");
        dialog->valuesText = StandIn<VeltoEngine::TextMesh>("ValuesText", panel);
        dialog->totalText = StandIn<VeltoEngine::TextMesh>("TotalText");
        dialog->totalCaptionText = StandIn<VeltoEngine::TextMesh>("TotalCaption");
        dialog->countSound = Sound("Count");
        dialog->recordSound = Sound("Record");
        dialog->tallyEndSound = Sound("TallyEnd");
        dialog->clickSound = Sound("Click");
        dialog->retrySound = Sound("Retry");
        // On a straight curve a count-up shows the share of its 0.5 s that has passed: one frame
        // in, 0.125 / 0.5 = a quarter of the line.
        dialog->tallyCurve = LinearCurve();
        dialog->lifeTexture = StandIn<VeltoEngine::Texture2D>("LifeTexture");
        dialog->markedLifeTexture = StandIn<VeltoEngine::Texture2D>("MarkedTexture");
        dialog->lifeIcons = Array<VeltoEngine::GameObject>::New(3);
        materials = Array<VeltoEngine::Material>::New(3);
        for (int32_t i = 0; i < 3; ++i)
        {
            Ref<EndAnchor> icon = AddNew<EndAnchor>(("Icon" + std::to_string(i)).c_str());
            // Each icon's renderer has its own material of the doubles (kept
            // alive by the fixture).
            (*materials)[i] = MakeMaterial();
            MenuState().rendererMaterials[AddRenderer(icon).GetObject()] = (*materials)[i].GetObject();
            (*dialog->lifeIcons)[i] = icon->get_gameObject();
        }
        // Left out when a test needs Show to come before the first frame's start-up. The record is
        // cleared afterwards in both cases, so tests see what Show and later calls add.
        if (started)
            dialog->Start();
        Calls().clear();
    }

    static bool Active(Ref<VeltoEngine::GameObject> part) { return part->get_activeSelf(); }
    // Follows icon, renderer, material and texture. An icon whose renderer was not registered
    // throws at the lookup, while a material that was given no texture answers null.
    static System::Object* IconTexture(int32_t index)
    {
        Ref<VeltoEngine::Renderer> renderer = (*dialog->lifeIcons)[index]->GetComponent<VeltoEngine::Renderer>();
        return MaterialTextures()[MenuState().rendererMaterials.at(renderer.GetObject())];
    }
    static bool Shown(Ref<VeltoEngine::TextMesh> text) { return text->get_gameObject()->get_activeSelf(); }
    static bool ScorePanelShown()
    {
        // The dialog has no field for the score panel, so the check goes through the parent that
        // MakeDialog gave the values text.
        return dialog->valuesText->get_transform()->get_parent()->get_gameObject()->get_activeSelf();
    }
    static int32_t CountOf(const char* line)
    {
        return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), line));
    }

    static inline Ref<DialogEndGame> dialog;
    static inline Ref<EndStatus> status;
    static inline Ref<Array<VeltoEngine::Material>> materials;
    std::vector<VeltoEngine::Object*> m_StandIns;
};

TEST_F(EndDialogTest, AWinWithAllLivesRunsItsStepsOnTime)
{
    tovanix::SaveManager::SetInt(tovanix::keys::kLastLivesGain, 9); // the last 9 of 10 lives are new
    MakeDialog();
    dialog->Show(true);
    EXPECT_TRUE(dialog->IsOpenOrPending());
    EXPECT_TRUE(dialog->buttonsEnabled); // no intro to wait for
    EXPECT_TRUE(Active(dialog->winPanel));
    EXPECT_FALSE(Active(dialog->losePanel));
    EXPECT_TRUE(Active(dialog->perfectBadge));
    EXPECT_TRUE(Active(dialog->nextButton));
    EXPECT_TRUE(ScorePanelShown());
    EXPECT_FALSE(Shown(dialog->bestText));
    // The text is filled in while still hidden. It holds the previous score until the tally ends
    // and the best score takes its place.
    EXPECT_EQ(TextOf(dialog->bestText), "1000");
    EXPECT_EQ(TextOf(dialog->rankText), "text:EndDialogNoRank"); // nobody signed in

    Lines events;
    int32_t icons = 0;
    bool medal = false;
    int32_t state = dialog->state;
    // Each change is logged with its frame, in the order icon, medal, state, which is why frame 9
    // lists the third icon before state 2. The assignments inside the calls update the remembered
    // value, so a steady value is logged once.
    for (int32_t frame = 1; frame <= 40; ++frame)
    {
        dialog->Update();
        const std::string at = std::to_string(frame);
        if (dialog->iconCount != icons)
            events.push_back(at + " icon " + std::to_string(icons = dialog->iconCount));
        if (Active(dialog->perfectMedal->get_gameObject()) != medal)
        {
            medal = !medal;
            events.push_back(at + (medal ? " medal" : " medal hidden"));
        }
        if (dialog->state != state)
            events.push_back(at + " state " + std::to_string(state = dialog->state));
    }
    // Icons 0.5 s apart (the first at once), the medal 0.5 s after the last,
    // four count-ups of 0.5 s, two pauses of 0.5 s.
    EXPECT_EQ(events, (Lines{"1 icon 1", "5 icon 2", "9 icon 3", "9 state 2", "13 medal", "14 state 3", "18 state 4",
                             "22 state 6", "26 state 5", "30 state 8", "34 state 9", "38 state 0"}));
    // One looping sound covers all four count-ups: it starts with the first and stops after the
    // last. The record sound comes once, after the tally's end.
    EXPECT_EQ(Calls(), (Lines{"Loop Count on", "Play Count", "Stop Count", "Play TallyEnd", "Play Record"}));
    EXPECT_EQ(TextOf(dialog->valuesText), "100\n200\n400\n800\n");
    EXPECT_EQ(TextOf(dialog->totalText), "1500");
    EXPECT_EQ(TextOf(dialog->totalCaptionText), "text:EndDialogTotal");
    EXPECT_EQ(TextOf(dialog->captionText), "text:EndDialogCaption7");
    EXPECT_TRUE(Shown(dialog->bestText));
    EXPECT_EQ(TextOf(dialog->bestText), "1500");
    EXPECT_FALSE(Shown(dialog->rankText));
    EXPECT_EQ(dialog->recordBadge->state, tovanix::TweenState::Showing);
    EXPECT_FALSE(Active(dialog->gameOverObject)); // lives remain
    // One of the ten lives is old, 10 - 9 = 1, so the first icon keeps the plain texture and the
    // other two get the marked one.
    EXPECT_EQ(IconTexture(0), dialog->lifeTexture.GetObject());
    EXPECT_EQ(IconTexture(1), dialog->markedLifeTexture.GetObject());
    EXPECT_EQ(IconTexture(2), dialog->markedLifeTexture.GetObject());
}

TEST_F(EndDialogTest, CountUpsFollowTheCurveTruncatedAndTotalTheLinesDone)
{
    SetScores(10, 7, 200, 300, 400, 500); // lines 7, 200, 400 (part 4), 800 (parts 3 + 5)
    MakeDialog();
    dialog->set_HideLives(true); // no icons, no medal: counting starts on frame 3
    dialog->Show(true);
    struct Seen
    {
        int32_t frame;
        const char* values;
        const char* total;
        const char* caption;
    };
    const Seen kSeen[] = {
        {2, "", "", "text:EndDialogCaption1"},
        {3, "1", "0", "text:EndDialogCaption1"}, // 7 x 0.25 = 1.75
        {6, "7\n", "7", "text:EndDialogCaption2"},
        {7, "7\n50", "7", "text:EndDialogCaption2"},
        {11, "7\n200\n100", "207", "text:EndDialogCaption3"},
        {18, "7\n200\n400\n800\n", "1407", "text:EndDialogCaption5"},
    };
    int32_t frame = 0;
    for (const Seen& seen : kSeen)
    {
        // The loop can only move forward, so the rows have to be sorted by frame.
        while (frame < seen.frame)
        {
            dialog->Update();
            ++frame;
        }
        EXPECT_EQ(TextOf(dialog->valuesText), seen.values) << "frame " << frame;
        EXPECT_EQ(TextOf(dialog->totalText), seen.total) << "frame " << frame;
        EXPECT_EQ(TextOf(dialog->captionText), seen.caption) << "frame " << frame;
    }
    EXPECT_EQ(dialog->shownLine3, 400);
    EXPECT_EQ(dialog->shownLine4, 800);
    EXPECT_EQ(dialog->shownTotal, 1407);
}

TEST_F(EndDialogTest, ATapSkipsToTheEndOnceTheIconsAreOutAndChecksTheRecordOnce)
{
    MakeDialog();
    dialog->Show(true);
    MenuState().mouseDown = true; // held down from the first frame
    // The tap is ignored during the icons: with icons due on frames 1, 5 and 9, the state has to
    // hold for eight frames although the mouse is down.
    for (int32_t frame = 1; frame < 9; ++frame)
    {
        dialog->Update();
        ASSERT_EQ(dialog->state, DialogEndGame::kLifeIcons) << "frame " << frame;
    }
    dialog->Update(); // the last icon: the medal step, and the tap takes it
    EXPECT_EQ(dialog->state, DialogEndGame::kIdle);
    EXPECT_FALSE(Active(dialog->perfectMedal->get_gameObject()));
    EXPECT_EQ(TextOf(dialog->valuesText), "100\n200\n400\n800\n");
    EXPECT_EQ(TextOf(dialog->totalText), "1500");
    EXPECT_EQ(TextOf(dialog->captionText), "text:EndDialogCaption7");
    EXPECT_EQ(TextOf(dialog->totalCaptionText), "text:EndDialogTotal");
    EXPECT_TRUE(Shown(dialog->bestText));
    EXPECT_EQ(TextOf(dialog->bestText), "1500");
    // The mouse is still down here. Twelve more frames show that a further tap does not repeat the
    // record check or stop the sound again.
    for (int32_t frame = 0; frame < 12; ++frame)
        dialog->Update();
    EXPECT_EQ(CountOf("Play Record"), 1);
    EXPECT_EQ(CountOf("Stop Count"), 1);
}

TEST_F(EndDialogTest, ALossShowsTheLosePanelOnlyAndPlaysTheGameOverAfterTheIntro)
{
    // No lives left is what makes this a loss. The score parts stay as they were, to show that
    // they are neither displayed nor compared with the stored scores.
    SetScores(0, 100, 200, 300, 400, 500);
    MakeDialog();
    dialog->Show(true);
    EXPECT_FALSE(Active(dialog->winPanel));
    EXPECT_TRUE(Active(dialog->losePanel));
    EXPECT_FALSE(ScorePanelShown());
    EXPECT_FALSE(Shown(dialog->bestText));
    EXPECT_FALSE(Active(dialog->nextButton));
    EXPECT_TRUE(dialog->noScore);
    // Without lives there are no icons to wait for: the first update goes straight to the medal
    // step and the second ends the sequence, skipping the count-ups and opening the game-over
    // object.
    dialog->Update();
    EXPECT_EQ(dialog->state, DialogEndGame::kMedal);
    EXPECT_FALSE(Active(dialog->gameOverObject));
    dialog->Update();
    EXPECT_EQ(dialog->state, DialogEndGame::kIdle);
    EXPECT_TRUE(Active(dialog->gameOverObject));
    EXPECT_EQ(dialog->iconCount, 0);
    MenuState().mouseDown = true;
    dialog->Update();
    EXPECT_TRUE(Calls().empty()); // the higher stored score is no record of a loss
}

TEST_F(EndDialogTest, ButtonsWaitForTheIntroAnimation)
{
    MakeDialog(true);
    dialog->Show(true);
    EXPECT_EQ(Calls(), (Lines{"Animation.Play EndDialogIntro"}));
    // Show switches the script itself off during the intro, so the results sequence waits along
    // with the buttons.
    EXPECT_FALSE(dialog->get_enabled());
    EXPECT_FALSE(dialog->buttonsEnabled);
    EXPECT_FALSE(Active(dialog->nextButton));
    dialog->OnButton(Name(DialogEndGame::kContinueButton)); // inert: nothing plays, nothing leaves
    EXPECT_EQ(Calls().size(), 1u);

    // No clip really plays in the test, so the call that ends the wait is made by hand.
    dialog->EnableButtons();
    EXPECT_TRUE(dialog->get_enabled());
    EXPECT_TRUE(dialog->buttonsEnabled);
    EXPECT_TRUE(Active(dialog->nextButton));
}

TEST_F(EndDialogTest, ADialogShownBeforeItsFirstFrameKeepsItsSceneScale)
{
    MakeDialog(false, false);
    dialog->get_transform()->set_localScale(VeltoEngine::Vector3(2.0f, 2.0f, 2.0f));
    dialog->Show(true); // its start-up runs here
    EXPECT_FLOAT_EQ(dialog->get_transform()->get_localScale().x, 2.0f);
    // A scale that a second start-up would pick up. If Start took its measurements again, the last
    // Show would give 3 and not the scene's 2.
    dialog->get_transform()->set_localScale(VeltoEngine::Vector3(3.0f, 3.0f, 3.0f));
    dialog->Start(); // the first frame's start-up does not run again
    dialog->Show(true);
    EXPECT_FLOAT_EQ(dialog->get_transform()->get_localScale().x, 2.0f);
}

TEST_F(EndDialogTest, TheRankIsThePlacesBehindHigherScoresWithThisGamesBest)
{
    MakeDialog();
    AddNew<SocialDouble>("Social");
    dialog->Show(true); // best 1000
    const Ref<System::String> board = DialogEndGame::LeaderboardId();
    EXPECT_EQ(tovanix::Utf8(board), std::string(tovanix::keys::kLevelBoardPrefix) + "Stage_21");
    // Builds a board answer keyed by player id. The tests' order of entries is mixed on purpose of
    // the check: the rank has to come from the scores and not from the position in the list.
    auto entries = [](std::initializer_list<std::pair<const char*, int64_t>> scores)
    {
        Ref<tovanix::SocialRecordMap> map = New<tovanix::SocialRecordMap>();
        for (const auto& [id, score] : scores)
        {
            Ref<tovanix::SocialRecord> record = tovanix::SocialRecord::Make(id, id, false);
            record->score = score;
            map->Add(Text(id), record);
        }
        return map;
    };
    // The board does not have this game's 1000 yet: it counts for the player.
    dialog->OnScoresLoaded(board, entries({{"a", 2000}, {"player-1", 50}, {"b", 1200}, {"c", 900}}));
    // The player's 50 on the board is replaced by this game's 1000. Two scores are higher, 2000
    // and 1200, so the rank is 2 + 1 = 3; the 900 does not count.
    EXPECT_EQ(TextOf(dialog->rankText), "3");
    dialog->OnScoresLoaded(Text("another.board"), entries({{"player-1", 5000}}));
    // An answer for another board is dropped. Had it been used, the 5000 would have put the player
    // first.
    EXPECT_EQ(TextOf(dialog->rankText), "3");
    dialog->OnScoresLoaded(board, entries({{"a", 2000}}));
    // A player who is not on the board gets no rank, even with a stored score on this machine.
    EXPECT_EQ(TextOf(dialog->rankText), "text:EndDialogNoRank");
    dialog->OnScoresLoaded(board, entries({{"player-1", 3000}, {"a", 2000}}));
    // The higher of the two scores counts: with the board's 3000 the player is ahead of 2000,
    // while this game's 1000 would have given rank 2.
    EXPECT_EQ(TextOf(dialog->rankText), "1");
    dialog->ShowNoRank(board, Text("network"));
    EXPECT_EQ(TextOf(dialog->rankText), "text:EndDialogNoRank");
}

// ---- retry help and leaving, on the fixture battle ----

class EndDialogBattleTest : public BattleFixture
{
protected:
    void SetUp() override
    {
        // A script call binds its native on first use and keeps it for the
        // rest of the process, so the results cases' doubles go in place
        // before any battle case can reach the engine's own: the dialog's
        // tap check, once bound to the engine's pointer, would never see the
        // results cases' recorded taps.
        EnsureGameTestWorld();
        EnsureMenuNatives();
        EnsureEndDialogNatives();
        BattleFixture::SetUp();
        BuildBattle();
        GameObject* guiObject = NewScriptTestObject("EndGui");
        m_Objects.push_back(guiObject);
        endGui = ScriptOf<EndGuiDouble>(AddScript<EndGuiDouble>(*guiObject));
        endGui->overlay = ScriptOf<OverlayDouble>(AddScript<OverlayDouble>(*guiObject));
        stack = ScriptOf<tovanix::ScreenStack>(AddScript<tovanix::ScreenStack>(*guiObject));
        // Nothing but the dialog itself: every optional part is missing.
        GameObject* dialogObject = NewScriptTestObject("LevelEndDialog");
        m_Objects.push_back(dialogObject);
        dialog = ScriptOf<DialogEndGame>(AddScript<DialogEndGame>(*dialogObject));
        dialog->Start();
        dialog->get_gameObject()->SetActive(false); // closed until the level ends
        // The stack knows the dialog by its object's name, "LevelEndDialog", which the lost battle
        // test asks for. Renaming the object would break that lookup.
        stack->Register(dialog);
        endGui->screenStack = stack;
        endGui->levelEndScreen = dialog;
        // Kept in a field because TearDown has to hand the same handler back to remove_Restarting.
        m_Restarting = tovanix::MenuHandler::FromLambda([] { Calls().push_back("Restarting"); });
        DialogEndGame::add_Restarting(m_Restarting);
        Calls().clear();
    }

    void TearDown() override
    {
        DialogEndGame::remove_Restarting(m_Restarting);
        // These events are static, and several tests end while the dialog still waits for a hint
        // or an answer. Clearing them stops such a handler from firing in a later test on a dialog
        // that is gone.
        Statics<tovanix::GameButton>().Clicked = nullptr;
        Statics<tovanix::ConfirmDialog>().Answered = nullptr;
        Statics<tovanix::TouchController>().BackRequested = nullptr;
        // The store is destroyed only when one exists, so a test's progress does not reach the
        // next test.
        if (tovanix::ProgressStore::HasInstance())
            DestroyScriptTestObject(NativeOf(tovanix::ProgressStore::get_Instance()->get_gameObject()));
        BattleFixture::TearDown();
        Statics<tovanix::GUICamera>().Instance = nullptr;
        dialog = nullptr;
        endGui = nullptr;
        stack = nullptr;
        m_Restarting = nullptr;
    }

    // A level ended with the lives and the loss streak; the buttons are on.
    void Ended(int32_t lives, int32_t failures)
    {
        // State 4 is the ended level and 2 the running one, so a test can tell from the state
        // whether a press restarted it. Calling Ended again puts a restarted level back to its
        // end.
        level->SetState(4);
        status->stats->lives = lives;
        status->SetLossStreak(failures);
        // One key in each list leaves no choice, so the hint that appears is known in advance.
        dialog->retryHints = Keys({"HintA"});
        dialog->offerHints = Keys({"OfferA"});
        // The buttons do nothing until they are enabled, so presses would be lost without this
        // call.
        dialog->EnableButtons();
        Calls().clear();
    }
    static Ref<Array<System::String>> Keys(std::initializer_list<const char*> keys)
    {
        Ref<Array<System::String>> array = Array<System::String>::New(static_cast<int32_t>(keys.size()));
        int32_t i = 0;
        for (const char* key : keys)
            (*array)[i++] = Text(key);
        return array;
    }
    static void Press(const char* button) { dialog->OnButton(Text(button)); }
    // What the dialog asked of the GUI, and whether the level restarted.
    static Lines Seen()
    {
        Lines seen;
        // Sounds, overlay changes and other recorded lines are left out, so the expected lists
        // hold just the dialog's decisions. The comparison with 0 accepts "Gui." at the start of a
        // line and nowhere else.
        for (const std::string& line : Calls())
            if (line.rfind("Gui.", 0) == 0 || line == "Restarting")
                seen.push_back(line);
        return seen;
    }

    static inline Ref<DialogEndGame> dialog;
    static inline Ref<EndGuiDouble> endGui;
    static inline Ref<tovanix::ScreenStack> stack;
    static inline Ref<tovanix::MenuHandler> m_Restarting;
};

struct RetryCase
{
    const char* name;
    int32_t failures;
    bool noRetryHints;
    bool noOfferHints;
    Lines seen;
    // True while the dialog waits for the player's reaction. The level then stays in state 4;
    // otherwise it is already running again in state 2.
    bool pending;
};

const RetryCase kRetryCases[] = {
    {"HintAtThreeFailures", 3, false, false, {"Gui.CloseHint", "Gui.ShowHint HintA 5"}, true},
    {"OfferAtFiveFailures", 5, false, false, {"Gui.CloseHint", "Gui.ShowHint OfferA 1", "Gui.ShowConfirm 2"}, true},
    {"AnyOtherCountRestarts", 4, false, false, {"Restarting"}, false},
    // Empty hint lists: restart as if the hint had been dismissed; ask the
    // offer without a hint.
    {"NoRetryHintsRestartsAtOnce", 3, true, false, {"Restarting"}, false},
    {"NoOfferHintsAsksWithoutOne", 5, false, true, {"Gui.CloseHint", "Gui.ShowConfirm 2"}, true},
};

class EndDialogRetryTest : public EndDialogBattleTest, public testing::WithParamInterface<RetryCase>
{
};

TEST_P(EndDialogRetryTest, RetryAfterALossHelpsByTheFailureCount)
{
    const RetryCase& c = GetParam();
    Ended(0, c.failures);
    // The two kinds of missing hints differ: this list is empty, while the offer's is null. The
    // dialog has to cope with both.
    if (c.noRetryHints)
        dialog->retryHints = Keys({});
    if (c.noOfferHints)
        dialog->offerHints = nullptr;
    Press(DialogEndGame::kRetryButton);
    EXPECT_EQ(Seen(), c.seen);
    EXPECT_EQ(dialog->pending, c.pending);
    EXPECT_EQ(dialog->IsOpenOrPending(), c.pending);
    EXPECT_EQ(level->GetState(), c.pending ? 4 : 2);
    if (c.failures == 5)
    {
        // Making the offer moves both counts before any answer: the streak falls from 5 to 3, the
        // count that brings the retry hint, and the next offer waits for 6 failures.
        EXPECT_EQ(status->GetLossStreak(), 3);
        EXPECT_EQ(dialog->offerAtFailures, 6);
    }
}

INSTANTIATE_TEST_SUITE_P(EndDialog, EndDialogRetryTest, testing::ValuesIn(kRetryCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EndDialogBattleTest, TheRetryHintRestartsOnlyWhenDismissed)
{
    Ended(0, 3);
    Press(DialogEndGame::kRetryButton);
    Press(DialogEndGame::kRetryButton); // again while it waits: still one handler
    // Drops the hint lines of the two presses. One "Restarting" after a single click then proves
    // that the second press did not subscribe a second handler.
    Calls().clear();
    Statics<tovanix::GameButton>().Clicked->Invoke();
    EXPECT_EQ(Seen(), (Lines{"Restarting"}));
    EXPECT_FALSE(dialog->pending);
    EXPECT_EQ(Statics<tovanix::GameButton>().Clicked.GetObject(), nullptr);
    EXPECT_EQ(level->GetState(), 2);
}

TEST_F(EndDialogBattleTest, ARetryRestartsTheLevelOnce)
{
    int32_t restarts = 0;
    Ref<tovanix::LevelRestartHandler> counter = tovanix::LevelRestartHandler::FromLambda([&restarts] { ++restarts; });
    tovanix::Level::add_Restarted(counter);
    Ended(0, 0);
    Press(DialogEndGame::kRetryButton);
    // The handler refers to a local variable, so it is unsubscribed before the test returns.
    tovanix::Level::remove_Restarted(counter);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(Seen(), (Lines{"Restarting"}));
}

struct OfferCase
{
    const char* name;
    // The value the confirm dialog reports: false for its first button, true for its second.
    bool answer;
    Lines seen;
    bool eased;
    bool pending;
};

// In the second row the first "Gui.CloseHint" comes from the answer itself. The two lines after it
// are the usual retry at three failures, since the offer has already set the streak back to 3.
const OfferCase kOfferCases[] = {
    // The first button takes the easier level and restarts at once.
    {"FirstButtonEasesAndRestarts", false, {"Gui.CloseHint", "Restarting"}, true, false},
    // The second declines: the count is back at the hint's, so the hint comes.
    {"SecondButtonShowsTheRetryHint", true, {"Gui.CloseHint", "Gui.CloseHint", "Gui.ShowHint HintA 5"}, false, true},
};

class EndDialogOfferTest : public EndDialogBattleTest, public testing::WithParamInterface<OfferCase>
{
};

TEST_P(EndDialogOfferTest, TheOffersAnswerDecides)
{
    const OfferCase& c = GetParam();
    Ended(0, 5);
    Press(DialogEndGame::kRetryButton);
    // Read after the offer was made, so a change in the factor can only come from the answer.
    const float before = waves->GetDifficultyFactor();
    Calls().clear();
    Statics<tovanix::ConfirmDialog>().Answered->Invoke(c.answer, DialogEndGame::kOfferKind);
    EXPECT_EQ(Seen(), c.seen);
    EXPECT_FLOAT_EQ(waves->GetDifficultyFactor(), c.eased ? -0.4f : before);
    // The easier level has a price: taking the offer switches scoring off, and declining leaves it
    // on.
    EXPECT_EQ(status->IsScoreDisabled(), c.eased);
    EXPECT_EQ(dialog->pending, c.pending);
    EXPECT_EQ(Statics<tovanix::ConfirmDialog>().Answered.GetObject(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EndDialog, EndDialogOfferTest, testing::ValuesIn(kOfferCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EndDialogBattleTest, ARetryWithLivesLeftEndsTheEasingOrResetsTheOfferCount)
{
    Ended(4, 0);
    // Scoring that is switched off marks a level made easier by the offer. Retrying with lives
    // left then sets the factor to -0.2 and turns scoring on again.
    status->SetScoreDisabled(true);
    Press(DialogEndGame::kRetryButton);
    EXPECT_EQ(Seen(), (Lines{"Restarting"}));
    EXPECT_FLOAT_EQ(waves->GetDifficultyFactor(), -0.2f);
    EXPECT_FALSE(status->IsScoreDisabled());

    Ended(4, 0);
    // With scoring on there is no easing to end, so the same press lowers the raised offer count
    // from 6 to 5 and leaves the factor alone.
    dialog->offerAtFailures = 6;
    Press(DialogEndGame::kRetryButton);
    EXPECT_EQ(dialog->offerAtFailures, 5);
    EXPECT_FLOAT_EQ(waves->GetDifficultyFactor(), -0.2f);
}

TEST_F(EndDialogBattleTest, ALostBattleShowsTheBareDialogOnceAndTheBackKeyLeaves)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        waveAt(i)->m_MonsterMode = 2; // every monster escapes on its first step
        waveAt(i)->m_MonsterGems = 5;
    }
    StartBattle();
    // The limit of 600 frames makes a battle that does not end fail at the check below and not
    // hang the run.
    for (int32_t frame = 0; frame < 600 && level->GetState() == 2; ++frame)
        Frame();
    ASSERT_EQ(level->GetState(), 4);
    Calls().clear();
    // Several frames pass after the end so that a repeated evaluation would show up as a second
    // sound or overlay line in the counts below.
    Frames(5);
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_TRUE(stack->IsShown(Text("LevelEndDialog")));
    // The evaluation ran once: the shown dialog holds the level's end.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Sound.Play 19"), 1);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "Overlay.SetShown 1"), 1);

    // A loss needs two updates to reach idle, one to the medal step and one to the end, so three
    // are enough.
    for (int32_t frame = 0; frame < 3; ++frame)
        dialog->Update();
    EXPECT_EQ(dialog->state, DialogEndGame::kIdle);
    EXPECT_TRUE(dialog->buttonsEnabled);

    Calls().clear();
    // The shown dialog listens to the back key through this static event; invoking it stands for
    // the key press.
    Statics<tovanix::TouchController>().BackRequested->Invoke();
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Loading.Cover"), Calls().end());
    // Leaving goes back to the level select, as the dialog's continue does.
    EXPECT_EQ(tovanix::Utf8(tovanix::SaveManager::GetString(Text(tovanix::keys::kPendingScene), Text(""))),
              "StageSelect");
}
} // namespace
} // namespace GameTests
