/*
 * Drives small menu screens, popups and HUD texts one component at a time, without a running game
 * loop. A test adds the components, fills in their fields and then calls Start, Update or an input
 * method by hand, so the order of those calls stands in for the engine's frame order. Events
 * travel through static delegate slots reached with Statics<T>(), and the handlers append lines to
 * the shared Calls() log, which shows both what happened and in which order. Those slots and the
 * log outlive a single test, so the fixture empties them between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/HintButton.h"
#include "Scripts/Game/Menus/HudCounters.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;
using VeltoEngine::Vector3;

// A wave manager whose battle start-up does not run; tests set its counts.
class MenuWaveManager : public tovanix::WaveManager
{
public:
    // Publishes the double as the shared instance in place of the base class's own Awake. The
    // counters are never handed a manager by the tests; they reach its counts through this slot.
    void Awake() { Statics<tovanix::WaveManager>().Instance = Ref<tovanix::WaveManager>(this); }
    void Start() {}
    void OnDestroy() {}
    static void DescribeClass(ambrel::ClassBuilder<MenuWaveManager>& c) { c.Parent<tovanix::WaveManager>(); }
};

// The GUI controller's help page call, recorded.
class HintGuiDouble : public tovanix::GUICamera
{
public:
    // Filling the slot here lets the hint button test go from no controller to a working one just
    // by adding this component.
    void Awake() { Statics<tovanix::GUICamera>().Instance = Ref<tovanix::GUICamera>(this); }
    void Start() {}
    void Update() {}
    void OnDestroy() {}
    void ShowHelpPage(bool show, int32_t page) override
    {
        // Direction and page go into one line, so a single comparison covers both:
        // ShowHelpPage(true, 4) logs "Gui.ShowHelpPage 4".
        Calls().push_back(std::string(show ? "Gui.ShowHelpPage " : "Gui.HideHelpPage ") + std::to_string(page));
    }
    static void DescribeClass(ambrel::ClassBuilder<HintGuiDouble>& c) { c.Parent<tovanix::GUICamera>(); }
};

// The value itself is not read; initializing the constant runs the registration during static
// initialization, before any test body adds one of the doubles.
const bool kSmallScreenClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<MenuWaveManager>("GameTests", "MenuWaveManager");
        image.Add<HintGuiDouble>("GameTests", "HintGuiDouble");
    });

// Keeps tests independent of each other: the log starts empty, and the static slots the screens
// and handlers use are emptied afterwards.
class SmallScreenTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        Calls().clear();
    }
    void TearDown() override
    {
        // Static slots keep their delegates when a test ends. A handler left in HintScreen's
        // Closed, for example, would still write to Calls() when a later test closes a hint
        // screen, and a left-over Instance would hide the case of a missing manager.
        auto& hints = Statics<tovanix::HintScreen>();
        hints.Closed = nullptr;
        hints.CloseRequested = nullptr;
        hints.HintVisible = nullptr;
        Statics<tovanix::TouchController>().BackRequested = nullptr;
        Statics<tovanix::HintButton>().HintOpened = nullptr;
        Statics<tovanix::TapPopup>().Closed = nullptr;
        Statics<tovanix::WaveManager>().Instance = nullptr;
        Statics<tovanix::GUICamera>().Instance = nullptr;
        Statics<tovanix::Wave>().Arrived = nullptr;
        Statics<tovanix::Level>().Restarted = nullptr;
        Calls().clear();
        MenuFixture::TearDown();
    }
};

TEST_F(SmallScreenTest, ACountdownStartedBeforeItWakesKeepsCounting)
{
    // A timer screen shown and started in one frame wakes on the next: its
    // wake-up must not switch the started countdown off. One that was
    // switched on and off again before it woke stays off.
    MakeLevel(2);
    // beforeWake lists the SetEnabled calls made before Start, and counts is the enabled state
    // expected after it. The empty list is the default: a countdown nobody switched on is switched
    // off by Start.
    struct
    {
        std::vector<bool> beforeWake;
        bool counts;
    } const cases[] = {{{true}, true}, {{true, false}, false}, {{}, false}};
    for (const auto& c : cases)
    {
        Ref<tovanix::CountdownLabel> countdown = AddNew<tovanix::CountdownLabel>("Countdown");
        countdown->label = MakeText();
        for (bool on : c.beforeWake)
            countdown->SetEnabled(on);
        // The time is set before Start as well, as a caller does that shows and starts the timer
        // in one frame. Setting a time does not count as switching on: the two cases expected to
        // stay off also pass through here.
        countdown->SetTime(5.0f);
        countdown->Start();
        EXPECT_EQ(countdown->GetEnabled(), c.counts);
        // Started after the wake-up, it counts as before.
        countdown->SetEnabled(true);
        EXPECT_TRUE(countdown->GetEnabled());
    }
}

TEST_F(SmallScreenTest, TheCountdownShowsWholeSecondsRoundedUpAndStopsAtZero)
{
    // State 2 is the one in which the countdown runs; the same Update calls change nothing once
    // the level is put in state 3 below.
    MakeLevel(2);
    Ref<tovanix::CountdownLabel> countdown = AddNew<tovanix::CountdownLabel>("Countdown");
    countdown->label = MakeText();
    countdown->Start();
    EXPECT_FALSE(countdown->GetEnabled());
    countdown->SetEnabled(true);
    countdown->SetTime(3.2f);
    // SetTime does not round up: 3.2 is written as 3. Rounding up happens in Update, which is why
    // the text goes to 4 at 3.075 although time has passed, and to 3 at 2.95.
    EXPECT_EQ(TextOf(countdown->label), "3");
    SetFrameDelta(0.125f);
    countdown->Update(); // 3.075 left
    EXPECT_EQ(TextOf(countdown->label), "4");
    countdown->Update(); // 2.95 left
    EXPECT_EQ(TextOf(countdown->label), "3");

    Statics<tovanix::Level>().Instance->SetState(3); // paused: frozen
    countdown->Update();
    EXPECT_FLOAT_EQ(countdown->timeLeft, 3.2f - 0.25f);
    Statics<tovanix::Level>().Instance->SetState(2);
    SetFrameDelta(1.0f);
    // Five one-second steps from 2.95 give 1.95, 0.95 and then 0, because the third step would go
    // below zero and is clamped. The last two calls check that a finished countdown stays at 0,
    // and it has switched itself off by then.
    for (int32_t i = 0; i < 5; ++i)
        countdown->Update();
    EXPECT_EQ(TextOf(countdown->label), "0");
    EXPECT_FLOAT_EQ(countdown->timeLeft, 0.0f);
    EXPECT_FALSE(countdown->GetEnabled());
}

TEST_F(SmallScreenTest, AHintPageHoldsTheLevelAndClosingAlwaysSetsItRunning)
{
    // Starting from state 3 separates the two possible rules for closing: restoring the earlier
    // state would give 3 again, while the screen is expected to set 2 whatever was there before.
    Ref<tovanix::Level> level = MakeLevel(3); // shown while paused
    Ref<tovanix::HintScreen> hints = AddNew<tovanix::HintScreen>("Hints");
    // HintButton only serves here as a component to hang a game object on; the pages are the
    // children of this root. They must be parented before Start, after which the test reads them
    // from the pages array.
    hints->pagesRoot = AddNew<tovanix::HintButton>("Pages")->get_gameObject();
    for (const char* name : {"Page0", "Page1"})
        AddNew<tovanix::HintButton>(name)->get_transform()->SetParent(hints->pagesRoot->get_transform(), true);
    hints->Start();
    tovanix::HintScreen::add_HintVisible(tovanix::HintVisibleHandler::FromLambda(
        [](bool visible) { Calls().push_back(visible ? "Visible 1" : "Visible 0"); }));
    tovanix::HintScreen::add_Closed(tovanix::SmallScreenHandler::FromLambda([] { Calls().push_back("Closed"); }));

    // Pages count from zero, so 1 selects the second child and the first must be inactive.
    hints->ShowPage(1, true);
    EXPECT_EQ(level->GetState(), 1);
    EXPECT_FALSE((*hints->pages)[0]->page->get_activeSelf());
    EXPECT_TRUE((*hints->pages)[1]->page->get_activeSelf());
    hints->OnButton(Name("Elsewhere"));
    EXPECT_TRUE(hints->IsVisible());
    hints->OnButton(Name(tovanix::HintScreen::kCloseButton));
    EXPECT_FALSE(hints->IsVisible());
    EXPECT_EQ(level->GetState(), 2);
    // Closed is raised before the visibility change is reported, so a Closed handler runs ahead of
    // the listeners that learn the screen is gone.
    EXPECT_EQ(Calls(), (Lines{"Visible 1", "Closed", "Visible 0"}));
}

TEST_F(SmallScreenTest, TheBackKeyClosesTheHintScreenOnlyWhileItIsShown)
{
    MakeLevel(2);
    Ref<tovanix::HintScreen> hints = AddNew<tovanix::HintScreen>("Hints");
    hints->Start();
    tovanix::HintScreen::add_CloseRequested(
        tovanix::SmallScreenHandler::FromLambda([] { Calls().push_back("CloseRequested"); }));
    // Stands in for the back key. It reads the slot afresh on each press because showing the
    // screen fills it and hiding empties it, and an empty slot means nobody is listening.
    auto back = []
    {
        Ref<tovanix::TouchBackHandler> handlers = Statics<tovanix::TouchController>().BackRequested;
        if (handlers.GetObject() != nullptr)
            handlers->Invoke();
    };

    back();
    EXPECT_TRUE(Calls().empty());
    hints->Show(true);
    hints->Show(true); // shown twice: still one handler
    back();
    EXPECT_EQ(Calls(), Lines{"CloseRequested"});
    EXPECT_FALSE(hints->IsVisible());
    back();
    EXPECT_EQ(Calls(), Lines{"CloseRequested"});
    // Also proves that the second Show(true) added nothing: a handler subscribed twice would leave
    // one copy behind after a single removal.
    EXPECT_EQ(Statics<tovanix::TouchController>().BackRequested.GetObject(), nullptr);
}

TEST_F(SmallScreenTest, ATapPopupTakesEveryPressAndClosesWhenShown)
{
    Ref<tovanix::TapPopup> popup = AddNew<tovanix::TapPopup>("Note");
    popup->Start();
    tovanix::TapPopup::add_Closed(tovanix::SmallScreenHandler::FromLambda([] { Calls().push_back("Closed"); }));
    // True means the press was taken. The popup counts as shown after Start alone, so this first
    // press closes it.
    EXPECT_TRUE(popup->OnPointerDown(0, MakeCamera(), Vector3(900.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(popup->IsVisible());
    EXPECT_EQ(Calls(), Lines{"Closed"});
    EXPECT_TRUE(popup->OnPointerDown(0, MakeCamera(), Vector3(900.0f, 0.0f, 0.0f)));
    EXPECT_EQ(Calls(), Lines{"Closed"}); // closed already: taken, nothing more
}

TEST_F(SmallScreenTest, AchievementsUnlockedTogetherShowOneAfterAnotherForTwoSecondsEach)
{
    Ref<tovanix::AchievementPopup> popup = AddNew<tovanix::AchievementPopup>("Achievements");
    popup->itemsRoot = AddNew<tovanix::HintButton>("Banners")->get_gameObject();
    for (const char* id : {"first", "second", "third"})
        AddNew<tovanix::HintButton>(id)->get_transform()->SetParent(popup->itemsRoot->get_transform(), true);
    Ref<tovanix::AlphaTween> fade = AddNew<tovanix::AlphaTween>("AchievementFade");
    // With an empty renderer array the fade still runs through its states and timing but has
    // nothing to draw.
    fade->renderers = Array<VeltoEngine::Renderer>::New(0);
    fade->Start();
    popup->transition = fade;
    popup->Start();

    // The popup follows the tracker's reports.
    for (const char* id : {"first", "second", "third"})
        tovanix::AchievementTracker::RaiseReported(Name(id));
    SetFrameDelta(0.5f);
    // Shown order and seconds on screen (fully shown) of each banner.
    std::vector<std::string> shown;
    std::vector<float> fullyShown;
    std::string current;
    // 40 frames of 0.5 s give 20 s, enough for three banners with their fades. Each frame is
    // sampled before it is advanced, so a banner's time is the number of samples in which the
    // popup was interactive, times 0.5 s.
    for (int32_t frame = 0; frame < 40; ++frame)
    {
        // A banner is recorded when an active item's name differs from the last one seen. This
        // must come before the time is added, since fullyShown.back() needs the entry made here.
        for (int32_t i = 0; i < popup->items->get_Length(); ++i)
            if ((*popup->items)[i]->get_activeSelf() && popup->IsVisible() &&
                tovanix::Utf8((*popup->items)[i]->get_name()) != current)
            {
                current = tovanix::Utf8((*popup->items)[i]->get_name());
                shown.push_back(current);
                fullyShown.push_back(0.0f);
            }
        if (popup->IsInteractive())
            fullyShown.back() += 0.5f;
        popup->Update();
        fade->Update();
    }
    EXPECT_EQ(shown, (Lines{"first", "second", "third"}));
    // Four samples of 0.5 s make 2.0. Sums of halves are exact in a float, so comparing with plain
    // equality works.
    EXPECT_EQ(fullyShown, (std::vector<float>{2.0f, 2.0f, 2.0f}));
    EXPECT_FALSE(popup->get_gameObject()->get_activeSelf());

    // A destroyed popup leaves the screen stack and hears no further reports.
    Ref<tovanix::ScreenStack> stack = AddNew<tovanix::ScreenStack>("Screens");
    stack->Register(Ref<tovanix::SuperGUI>(popup));
    ASSERT_EQ(stack->get_ScreenCount(), 1);
    popup->OnDestroy();
    EXPECT_EQ(stack->get_ScreenCount(), 0);
    tovanix::AchievementTracker::RaiseReported(Name("fourth"));
    EXPECT_EQ(popup->queue->get_Count(), 0);
}

TEST_F(SmallScreenTest, TheHintButtonPulsesWhileHintsWaitAndHidesWhenNoneIsLeft)
{
    MakeLevel(2);
    Ref<tovanix::HintButton> button = AddNew<tovanix::HintButton>("HintButton");
    Ref<tovanix::AlphaTween> fade = AddNew<tovanix::AlphaTween>("HintButtonFade");
    fade->renderers = Array<VeltoEngine::Renderer>::New(0);
    fade->Start();
    button->tween = fade;
    // The base scale is set to 2 before Start so that the pulse can be told apart from one that
    // swings around 1.
    button->get_transform()->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    button->Start();
    tovanix::HintButton::add_HintOpened(tovanix::HintButtonHandler::FromLambda([] { Calls().push_back("Opened"); }));

    button->Queue(4);
    button->Queue(7);
    button->Show(true);
    SetFrameDelta(0.125f);
    for (int32_t i = 0; i < 4; ++i)
        fade->Update();
    EXPECT_TRUE(button->IsPulsing());

    // The swing: 0.9 to 1.1 of the base scale, period 2 pi / 7.
    const float period = 2.0f * 3.14159265f / 7.0f;
    EXPECT_NEAR(period, 0.8976f, 1e-4f);
    // A step of a quarter period lands on the extremes of the swing: after one step the scale is
    // 2.0 * 1.1 = 2.2, and after three it is 2.0 * 0.9 = 1.8.
    SetFrameDelta(period / 4.0f);
    button->Update();
    EXPECT_NEAR(button->get_transform()->get_localScale().x, 2.2f, 1e-4f);
    button->Update();
    button->Update();
    EXPECT_NEAR(button->get_transform()->get_localScale().x, 1.8f, 1e-4f);

    Statics<tovanix::Level>().Instance->SetState(3); // paused: taps do nothing
    button->OnTap();
    EXPECT_TRUE(Calls().empty());
    Statics<tovanix::Level>().Instance->SetState(2);
    // Without a GUI controller to show it, the hint stays queued.
    Statics<tovanix::GUICamera>().Instance = nullptr;
    button->OnTap();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(button->pending->get_Count(), 2);
    AddNew<HintGuiDouble>("GUICamera");
    // The hint queued first is shown first, so page 4 comes before page 7. The GUI call precedes
    // the Opened event, and the tap stops the pulse and puts the scale back to its base.
    button->OnTap();
    EXPECT_EQ(Calls(), (Lines{"Gui.ShowHelpPage 4", "Opened"}));
    EXPECT_FALSE(button->IsPulsing());
    EXPECT_FLOAT_EQ(button->get_transform()->get_localScale().x, 2.0f);

    // No hint screen exists in this test; invoking the button's own subscription to Closed plays
    // the part of the player closing the page. The pulse resumes if a hint still waits, otherwise
    // the button fades out.
    Ref<tovanix::SmallScreenHandler> closed = Statics<tovanix::HintScreen>().Closed;
    closed->Invoke(); // one hint still waits
    EXPECT_TRUE(button->IsPulsing());
    button->OnTap();
    EXPECT_EQ(Calls(), (Lines{"Gui.ShowHelpPage 4", "Opened", "Gui.ShowHelpPage 7", "Opened"}));
    closed->Invoke();
    EXPECT_FALSE(button->IsPulsing());
    EXPECT_EQ(fade->state, tovanix::TweenState::Hiding);

    // Unlike 4 and 7 above, neither of these leaves a hint waiting.
    button->Queue(1);
    button->Queue(-1);
    EXPECT_EQ(button->pending->get_Count(), 0);
}

TEST_F(SmallScreenTest, TheCreditsRollAdvancesOnlyWhileTheButtonIsUpAndStartsAgainAtItsEnd)
{
    Ref<tovanix::CreditsRollScreen> credits = AddNew<tovanix::CreditsRollScreen>("Credits");
    Ref<tovanix::KineticScrollGlide> glide = AddNew<tovanix::KineticScrollGlide>("Roll");
    glide->target = AddNew<tovanix::HintButton>("RollContent")->get_transform();
    glide->range = 1.0f;
    glide->ResetOrigin();
    // The parent is set before Awake because Awake finds the roll on its own; the assertion below
    // checks that it picked this glide.
    glide->get_transform()->SetParent(credits->get_transform(), true);
    credits->Awake();
    ASSERT_EQ(credits->roll.GetObject(), glide.GetObject());
    credits->scroll = glide;
    credits->speed = 0.25f;
    credits->StartRoll();
    SetFrameDelta(1.0f);
    credits->Update();
    EXPECT_FLOAT_EQ(glide->GetPosition(), 0.25f);
    MenuState().mouseHeld = true;
    credits->Update();
    EXPECT_FLOAT_EQ(glide->GetPosition(), 0.25f);
    MenuState().mouseHeld = false;
    // At 0.25 per one-second update the position goes 0.5, 0.75 and then 1.0, the full range, and
    // that same update puts it back to 0.
    for (int32_t i = 0; i < 3; ++i)
        credits->Update();
    EXPECT_FLOAT_EQ(glide->GetPosition(), 0.0f); // reached the end: from the top again
    // Unlike the tap popup, the credits screen leaves the press to others.
    EXPECT_FALSE(credits->OnPointerDown(0, MakeCamera(), Vector3(0.0f, 0.0f, 0.0f)));
}

TEST_F(SmallScreenTest, WaveCountersFollowArrivalsAndRestartsAndStopWhenDestroyed)
{
    // The manager and its ten waves must exist before the counter starts, because Start writes the
    // first text from them.
    Ref<MenuWaveManager> manager = AddNew<MenuWaveManager>("WaveManager");
    manager->waveCount = 10;
    for (int32_t i = 0; i < 10; ++i)
        manager->Waves()->Add(nullptr);
    Ref<tovanix::TextWavesNum> counter = AddNew<tovanix::TextWavesNum>("WavesLeft");
    counter->text = MakeText();
    counter->Start();
    EXPECT_EQ(TextOf(counter->text), "10");

    std::vector<std::string> texts;
    for (int32_t wave = 1; wave <= 10; ++wave)
    {
        manager->announcedCount = wave;
        // The counter shows waves still to come, waveCount minus announcedCount: the first arrival
        // gives 10 - 1 = 9, the ninth gives 1, and the tenth gives the end text instead of 0.
        Statics<tovanix::Wave>().Arrived->Invoke(nullptr);
        texts.push_back(TextOf(counter->text));
    }
    EXPECT_EQ(texts.front(), "9");
    EXPECT_EQ(texts[8], "1");
    EXPECT_EQ(texts.back(), tovanix::TextWavesNum::kEndText);

    // announcedCount is still 10 here, so the restart has to write the full count rather than
    // subtract again.
    Statics<tovanix::Level>().Restarted->Invoke();
    EXPECT_EQ(TextOf(counter->text), "10");

    counter->OnDestroy();
    // The counter was the only subscriber, so empty slots show that it removed both of its
    // handlers.
    EXPECT_EQ(Statics<tovanix::Wave>().Arrived.GetObject(), nullptr);
    EXPECT_EQ(Statics<tovanix::Level>().Restarted.GetObject(), nullptr);
}

// The wave number a person reads: wave 1 from the start through the first
// wave, then each wave's own number as it starts, the end text after the last.
TEST_F(SmallScreenTest, WaveNumberShowsTheCurrentWaveCountingFromOne)
{
    Ref<MenuWaveManager> manager = AddNew<MenuWaveManager>("WaveManager");
    manager->waveCount = 3;
    for (int32_t i = 0; i < 3; ++i)
        manager->Waves()->Add(nullptr);
    Ref<tovanix::WaveNumberText> number = AddNew<tovanix::WaveNumberText>("WaveNumber");
    number->text = MakeText();
    number->Start();
    EXPECT_EQ(TextOf(number->text), "1");

    std::vector<std::string> texts;
    for (int32_t wave = 0; wave < 3; ++wave)
    {
        // A wave starts once announced; the index moves on when it has spawned.
        manager->currentIndex = wave;
        manager->announcedCount = wave + 1;
        tovanix::GameStatus::RaiseWaveStarted(nullptr);
        texts.push_back(TextOf(number->text));
    }
    // With three waves the third start makes announcedCount equal waveCount, and the end text is
    // written in place of "3".
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "2", tovanix::TextWavesNum::kEndText}));

    // The double does not reset its counts on a restart, so the test does it before raising the
    // event that makes the text read them.
    manager->currentIndex = 0;
    manager->announcedCount = 0;
    Statics<tovanix::Level>().Restarted->Invoke();
    EXPECT_EQ(TextOf(number->text), "1");
    number->OnDestroy();
}

// The GUI scene loaded from the loader starts before the stage it brings in:
// the counters keep the scene's texts until the stage's waves tell them more.
TEST_F(SmallScreenTest, WaveCountersStartingBeforeTheirStageKeepTheirTextsUntilTheFirstWave)
{
    // No wave manager exists yet, so Start has no counts to read; it must neither throw nor
    // overwrite the text, yet still subscribe, as the arrival further down reaches this counter.
    Ref<tovanix::TextWavesNum> left = AddNew<tovanix::TextWavesNum>("WavesLeft");
    left->text = MakeText();
    left->text->set_text(tovanix::Text("3"));
    Ref<tovanix::WaveNumberText> number = AddNew<tovanix::WaveNumberText>("WaveNumber");
    number->text = MakeText();
    number->text->set_text(tovanix::Text("1"));
    EXPECT_NO_THROW(left->Start());
    EXPECT_NO_THROW(number->Start());
    EXPECT_EQ(TextOf(left->text), "3");
    EXPECT_EQ(TextOf(number->text), "1");

    Ref<MenuWaveManager> manager = AddNew<MenuWaveManager>("WaveManager");
    manager->waveCount = 5;
    for (int32_t i = 0; i < 5; ++i)
        manager->Waves()->Add(nullptr);
    manager->announcedCount = 1;
    Statics<tovanix::Wave>().Arrived->Invoke(nullptr);
    // The manager added after Start is looked up when the wave arrives: 5 - 1 = 4.
    EXPECT_EQ(TextOf(left->text), "4");
    left->OnDestroy();
    number->OnDestroy();
}

// Money and lives are changed from many places: the texts follow the level's
// figures and are rewritten only when the whole number changes.
TEST_F(SmallScreenTest, StatusTextsFollowMoneyAndLivesAndRewriteOnlyOnAChange)
{
    Ref<tovanix::GameStatus> status = AddNew<tovanix::GameStatus>("Battle");
    status->stats = New<tovanix::LevelStats>();
    Statics<tovanix::GameStatus>().Instance = status;
    Ref<tovanix::HudStatusText> money = AddNew<tovanix::HudStatusText>("Money");
    money->text = MakeText();
    money->prefix = tovanix::Text("$ ");
    Ref<tovanix::HudStatusText> lives = AddNew<tovanix::HudStatusText>("Lives");
    lives->text = MakeText();
    // The figure field selects what is shown; the money text keeps the default.
    lives->figure = tovanix::HudStatusText::kLives;
    lives->prefix = tovanix::Text("Lives ");

    status->stats->money = 800.0f;
    status->stats->lives = 10;
    money->Update();
    lives->Update();
    EXPECT_EQ(TextOf(money->text), "$ 800");
    EXPECT_EQ(TextOf(lives->text), "Lives 10");

    // A refund's fraction does not change the coins shown, so the text is left.
    status->stats->money = 800.75f;
    // The marker text would be overwritten by any write. 800.75 still counts as 800, so the
    // fraction is cut off; rounding to the nearest whole number would give 801 and a rewrite.
    money->text->set_text(tovanix::Text("untouched"));
    money->Update();
    EXPECT_EQ(TextOf(money->text), "untouched");

    status->stats->money = 620.0f;
    status->stats->lives = 9;
    money->Update();
    lives->Update();
    EXPECT_EQ(TextOf(money->text), "$ 620");
    EXPECT_EQ(TextOf(lives->text), "Lives 9");

    // Without a battle nothing is written.
    Statics<tovanix::GameStatus>().Instance = nullptr;
    // The figure changes while no battle is published. The text keeps 9, which shows that it goes
    // through the static instance on each update instead of holding on to the earlier status.
    status->stats->lives = 3;
    lives->Update();
    EXPECT_EQ(TextOf(lives->text), "Lives 9");
}
} // namespace
} // namespace GameTests
