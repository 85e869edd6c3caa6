/*
 * Checks the pause menu on its own: which buttons it offers, how the sound modes cycle, and how
 * quitting and restarting wait for a confirmation. The menu's static events, the GUI double and
 * the social double all write into one shared call list, so a test can compare the exact order of
 * effects across them. Questions are answered by invoking the confirm dialog's static event
 * directly, so no dialog object is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/PauseMenu.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/Menus/MenuFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::PauseMenu;
using Lines = std::vector<std::string>;

// The GUI controller's question call, recorded.
class PauseGuiDouble : public tovanix::GUICamera
{
public:
    // Takes the controller's place as the shared instance, which is how the menu comes to call
    // this double.
    void Awake() { Statics<tovanix::GUICamera>().Instance = Ref<tovanix::GUICamera>(this); }
    void Start() {}
    void Update() {}
    void OnDestroy() {}
    void ShowConfirmDialog(bool show, int32_t kind) override
    {
        Calls().push_back(std::string(show ? "Gui.ShowConfirm " : "Gui.HideConfirm ") + std::to_string(kind));
    }
    static void DescribeClass(ambrel::ClassBuilder<PauseGuiDouble>& c) { c.Parent<tovanix::GUICamera>(); }
};

// Initializing this constant registers the double's class before the tests in this file run, so
// that a test can add it to an object.
const bool kPauseMenuClasses =
    AddTestClasses([](ambrel::ImageBuilder& image) { image.Add<PauseGuiDouble>("GameTests", "PauseGuiDouble"); });

class PauseMenuTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        Calls().clear();
        auto& statics = Statics<PauseMenu>();
        statics.QuitConfirmed = nullptr;
        statics.SoundModePressed = nullptr;
        // These events are static, so the handlers capture nothing and write to the shared list.
        // They stay subscribed until the teardown clears the events.
        PauseMenu::add_QuitConfirmed(tovanix::MenuHandler::FromLambda([] { Calls().push_back("Quit"); }));
        PauseMenu::add_RestartConfirmed(tovanix::MenuHandler::FromLambda([] { Calls().push_back("Restart"); }));
        PauseMenu::add_SoundModePressed(tovanix::MenuHandler::FromLambda([] { Calls().push_back("SoundMode"); }));
    }
    void TearDown() override
    {
        menu = nullptr;
        // The events outlive the fixture. A handler left on one of them would still be subscribed
        // when the next test starts.
        auto& statics = Statics<PauseMenu>();
        statics.QuitConfirmed = nullptr;
        statics.SoundModePressed = nullptr;
        statics.RestartConfirmed = nullptr;
        Statics<tovanix::ConfirmDialog>().Answered = nullptr;
        Statics<tovanix::SingletonBehaviour<tovanix::SocialCenter>>().m_Instance = nullptr;
        Calls().clear();
        MenuFixture::TearDown();
    }

    // A pause menu with N buttons (the last one is never offered).
    void MakeMenu(int32_t buttonCount)
    {
        menu = AddNew<PauseMenu>("Pause");
        menu->musicOffMark = New<VeltoEngine::Renderer>();
        menu->soundOffMark = New<VeltoEngine::Renderer>();
        menu->buttons = Array<VeltoEngine::Collider>::New(buttonCount);
        // The buttons' names and rectangles play no part in these tests, which call OnButton with
        // the menu's own button names.
        for (int32_t i = 0; i < buttonCount; ++i)
            (*menu->buttons)[i] = MakeButton(menu, ("Button" + std::to_string(i)).c_str(), 0.0f, 0.0f, 1.0f, 1.0f);
        menu->Start();
    }

    // Reads the saved value, with 1 as the result when nothing has been saved yet.
    static int32_t SoundMode() { return tovanix::SaveManager::GetInt(tovanix::keys::kSoundMode, 1); }
    static bool Shown(Ref<VeltoEngine::Renderer> mark) { return MenuState().rendererEnabled[mark.GetObject()]; }
    // Stands in for a press in the dialog. A question must be pending, because the menu subscribes
    // to this event when it asks and the event is null after the answer.
    static void Answer(bool answer, int32_t kind) { Statics<tovanix::ConfirmDialog>().Answered->Invoke(answer, kind); }

    static inline Ref<PauseMenu> menu;
};

TEST_F(PauseMenuTest, TheLastSceneButtonIsNotOfferedAndTheMarksFollowTheSavedMode)
{
    // Saved before the menu starts, since the marks are set from this value at the start. Mode 0
    // shows the music mark only.
    tovanix::SaveManager::SetInt(tovanix::keys::kSoundMode, 0);
    MakeMenu(4);
    EXPECT_EQ(menu->buttons->get_Length(), 3);
    EXPECT_TRUE(Shown(menu->musicOffMark));
    EXPECT_FALSE(Shown(menu->soundOffMark));
}

TEST_F(PauseMenuTest, ThreeSoundPressesCycleBackToAllOnAndEarnTheSoundAchievementOnce)
{
    AddNew<SocialDouble>("Social");
    MakeMenu(5);
    std::vector<int32_t> modes;
    for (int32_t i = 0; i < 3; ++i)
    {
        menu->OnButton(Name(PauseMenu::kSoundButton));
        modes.push_back(SoundMode());
        // The second press has gone from 0 to -1, the one mode that silences the listener and
        // shows the sound mark.
        if (i == 1)
        {
            EXPECT_FLOAT_EQ(MenuState().listenerVolume, 0.0f);
            EXPECT_TRUE(Shown(menu->soundOffMark));
        }
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{0, -1, 1}));
    EXPECT_FALSE(Shown(menu->musicOffMark));
    EXPECT_FALSE(Shown(menu->soundOffMark));
    EXPECT_FLOAT_EQ(MenuState().listenerVolume, 1.0f);
    const std::string unlock = std::string("Social.Unlock ") + tovanix::texts::kAchievementSoundToggle;
    // The unlock appears once, after the first press has been reported. The second and third
    // presses add only their own report.
    EXPECT_EQ(Calls(), (Lines{"SoundMode", unlock, "SoundMode", "SoundMode"}));
}

TEST_F(PauseMenuTest, OnlyTheFirstAnswerConfirmsAndEveryAnswerUnsubscribes)
{
    MakeMenu(5);
    menu->OnButton(Name(PauseMenu::kQuitButton));
    // The flag is false for the first button and true for the second, so true declines here. The
    // kind, 1, matches the quit question.
    Answer(true, 1); // the second button
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(Statics<tovanix::ConfirmDialog>().Answered.GetObject(), nullptr);

    // The declined question has unsubscribed, so this one starts afresh. Answering it with the
    // first button and kind 0 records the restart and nothing for quitting.
    menu->OnButton(Name(PauseMenu::kRestartButton));
    Answer(false, 0);
    menu->OnButton(Name(PauseMenu::kQuitButton));
    Answer(false, 1);
    EXPECT_EQ(Calls(), (Lines{"Restart", "Quit"}));
    EXPECT_EQ(Statics<tovanix::ConfirmDialog>().Answered.GetObject(), nullptr);

    // The full screen button asks no question: each press flips the state at once.
    menu->OnButton(Name(PauseMenu::kFullScreenButton));
    EXPECT_TRUE(MenuState().fullScreen);
    menu->OnButton(Name(PauseMenu::kFullScreenButton));
    EXPECT_FALSE(MenuState().fullScreen);
}

// With the battle's GUI controller the question opens its confirmation
// dialog, of the kind the answer will carry: 1 to quit, 0 to restart.
TEST_F(PauseMenuTest, QuittingAndRestartingAskThroughTheGuiControllersDialog)
{
    AddNew<PauseGuiDouble>("Gui");
    MakeMenu(5);
    menu->OnButton(Name(PauseMenu::kQuitButton));
    Answer(true, 1);
    menu->OnButton(Name(PauseMenu::kRestartButton));
    Answer(false, 0);
    // Quitting was declined, so it leaves only its dialog call. Restarting was confirmed, so its
    // dialog call is followed by the confirmation.
    EXPECT_EQ(Calls(), (Lines{"Gui.ShowConfirm 1", "Gui.ShowConfirm 0", "Restart"}));
    // The double's OnDestroy is empty and the fixture's own teardown does not reset the instance,
    // so the test clears it here.
    Statics<tovanix::GUICamera>().Instance = nullptr;
}
} // namespace
} // namespace GameTests
