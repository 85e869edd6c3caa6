/*
 * Turns button names from the menu base class into static events, confirmation questions and sound
 * mode changes. OnButton picks the action; quit and restart go through Ask, which subscribes an
 * answer handler to the dialog, and that handler raises the event and then unsubscribes.
 * CycleSoundMode keeps three things in step: the saved mode, what the music manager plays, and the
 * two marks on the button. Init sets the marks from the saved mode, and later presses change only
 * the marks that differ, so Init has to run first.
 */
#include "Scripts/Game/Menus/PauseMenu.h"

#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
namespace
{
// An event without subscribers is a null delegate, so raising it does nothing.
void PauseRaise(Ref<MenuHandler> handlers)
{
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

bool PauseNamed(Ref<System::String> name, const char* text)
{
    return name.GetObject() != nullptr && Utf8(name) == text;
}
} // namespace

// The events belong to the class and not to one menu, so a subscriber stays attached when a menu
// goes away and has to call the matching remove function itself.
void PauseMenu::add_ResumePressed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    AddEventHandler(statics.ResumePressed, handler);
}
void PauseMenu::remove_ResumePressed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    RemoveEventHandler(statics.ResumePressed, handler);
}
void PauseMenu::add_RestartConfirmed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    AddEventHandler(statics.RestartConfirmed, handler);
}
void PauseMenu::remove_RestartConfirmed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    RemoveEventHandler(statics.RestartConfirmed, handler);
}
void PauseMenu::add_QuitConfirmed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    AddEventHandler(statics.QuitConfirmed, handler);
}
void PauseMenu::remove_QuitConfirmed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    RemoveEventHandler(statics.QuitConfirmed, handler);
}
void PauseMenu::add_SoundModePressed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    AddEventHandler(statics.SoundModePressed, handler);
}
void PauseMenu::remove_SoundModePressed(Ref<MenuHandler> handler)
{
    auto& statics = Statics<PauseMenu>();
    RemoveEventHandler(statics.SoundModePressed, handler);
}
// Lets other code fire the resume event without a button press; unlike Resume, it plays no click.
void PauseMenu::RaiseResumePressed()
{
    PauseRaise(Statics<PauseMenu>().ResumePressed);
}
void PauseMenu::RaiseRestartConfirmed()
{
    PauseRaise(Statics<PauseMenu>().RestartConfirmed);
}

// A sound that is unassigned or already destroyed is skipped, so a menu may leave its click sounds
// empty.
void PauseMenu::PlayClick(Ref<VeltoEngine::AudioSource> sound)
{
    if (VeltoEngine::Object::Exists(sound))
        sound->Play(0);
}

// Both marks have to be assigned, since they are used directly. Music off with sound on is (true,
// false); fully muted is (true, true).
void PauseMenu::ShowMarks(bool musicOff, bool soundOff)
{
    musicOffMark->set_enabled(musicOff);
    soundOffMark->set_enabled(soundOff);
}

void PauseMenu::Init()
{
    SuperGUI::Init();
    // Mode 1 shows no mark, 0 the music mark and -1 both. Another stored value leaves the marks as
    // the scene set them.
    switch (SaveManager::ReadIntOrReset(keys::kSoundMode, 1))
    {
    case 1:
        ShowMarks(false, false);
        break;
    case 0:
        ShowMarks(true, false);
        break;
    case -1:
        ShowMarks(true, true);
        break;
    default:
        break;
    }
    // The last button placed in the scene is never offered.
    const int32_t count = buttons.GetObject() != nullptr ? buttons->get_Length() : 0;
    // Without this return an empty or absent array would ask for a new array of length -1.
    if (count == 0)
        return;
    Ref<VeltoEngine::Collider> last = (*buttons)[count - 1];
    // With five buttons, indexes 0 to 3 are copied and the object at index 4 is destroyed. The
    // order in the scene therefore matters: a button added at the end becomes the one that is
    // removed.
    Ref<Array<VeltoEngine::Collider>> kept = Array<VeltoEngine::Collider>::New(count - 1);
    for (int32_t i = 0; i < count - 1; ++i)
        (*kept)[i] = (*buttons)[i];
    // The shorter array is in place before the object is destroyed, so the menu no longer refers
    // to the removed collider.
    buttons = kept;
    if (VeltoEngine::Object::Exists(last))
        VeltoEngine::Object::Destroy(last->get_gameObject(), 0.0f);
}

// The names must match the constants exactly, including case. A null or unknown name falls through
// all the tests and does nothing.
void PauseMenu::OnButton(Ref<System::String> buttonName)
{
    if (PauseNamed(buttonName, kSoundButton))
        CycleSoundMode();
    else if (PauseNamed(buttonName, kQuitButton))
        AskQuit();
    else if (PauseNamed(buttonName, kRestartButton))
        AskRestart();
    else if (PauseNamed(buttonName, kResumeButton))
        Resume();
    else if (PauseNamed(buttonName, kFullScreenButton))
        ToggleFullScreen();
}

void PauseMenu::Resume()
{
    PlayClick(resumeSound);
    PauseRaise(Statics<PauseMenu>().ResumePressed);
}

// Subscribes before the dialog is shown, so an answer cannot arrive ahead of its handler. Each
// handler passed here has to remove itself once answered.
void PauseMenu::Ask(Ref<System::Action<bool, int32_t>> handler, int32_t kind)
{
    ConfirmDialog::add_Answered(handler);
    // The GUI controller owns the dialog; a menu shown without one (a test
    // scene) only waits for an answer.
    if (GUICamera::HasLiveInstance())
        GUICamera::get_Instance()->ShowConfirmDialog(true, kind);
}

void PauseMenu::AskQuit()
{
    PlayClick(quitSound);
    // Kind 1 selects the quit question and kind 0, in AskRestart, the restart question. The answer
    // handlers ignore the kind they get back, as each is subscribed for one question only.
    Ask(ConfirmAnswerHandler::Create<&PauseMenu::OnQuitAnswer>(Ref<PauseMenu>(this)), 1);
}

void PauseMenu::AskRestart()
{
    PlayClick(restartSound);
    Ask(ConfirmAnswerHandler::Create<&PauseMenu::OnRestartAnswer>(Ref<PauseMenu>(this)), 0);
}

// An answer of true only plays the click and unsubscribes. An answer of false raises QuitConfirmed
// first and records the tutorial result afterwards, and only if a level still exists by then.
void PauseMenu::OnQuitAnswer(bool answer, int32_t)
{
    PlayClick(quitSound);
    if (!answer)
    {
        PauseRaise(Statics<PauseMenu>().QuitConfirmed);
        // Leaving the tutorial level counts as having played it; the
        // listeners above may have torn the level down already.
        Ref<Level> level = Level::get_Instance();
        if (VeltoEngine::Object::Exists(level) && level->IsTutorial())
            level->RecordResult();
    }
    // Delegates compare by target and method, so a newly created one removes the one AskQuit
    // added. This runs for either answer: the dialog's event is shared, and a handler left behind
    // would also react to the next restart question.
    ConfirmDialog::remove_Answered(ConfirmAnswerHandler::Create<&PauseMenu::OnQuitAnswer>(Ref<PauseMenu>(this)));
}

// Follows the same pattern as OnQuitAnswer, without touching the level. The removal comes last,
// after the listeners of RestartConfirmed have run.
void PauseMenu::OnRestartAnswer(bool answer, int32_t)
{
    PlayClick(restartSound);
    if (!answer)
        PauseRaise(Statics<PauseMenu>().RestartConfirmed);
    ConfirmDialog::remove_Answered(ConfirmAnswerHandler::Create<&PauseMenu::OnRestartAnswer>(Ref<PauseMenu>(this)));
}

void PauseMenu::ToggleFullScreen()
{
    VeltoEngine::Screen::set_fullScreen(!VeltoEngine::Screen::get_fullScreen());
}

// Without a boss the saved mode goes 1, 0, -1 and back to 1. With a boss present, 1 goes straight
// to -1, and further presses alternate between 0 and -1, so 1 is not reached.
void PauseMenu::CycleSoundMode()
{
    PlayClick(soundModeSound);
    // Listeners run before the mode is read and changed, so they still see the old mode, and a
    // change they make themselves is the one the cycle continues from.
    PauseRaise(Statics<PauseMenu>().SoundModePressed);
    // The sound button's own achievement, earned by a press (once).
    AchievementTracker::ReportSoundToggle();
    const int32_t mode = SaveManager::ReadIntOrReset(keys::kSoundMode, 1);
    // A scene without music (a bare menu) still cycles the modes.
    Ref<MusicManager> music = MusicManager::get_Instance();
    const bool hasMusic = VeltoEngine::Object::Exists(music);
    // While a boss is on the field the manager plays its alternate clip,
    // so "music on" cannot come back until the boss is gone.
    const bool specialTrack = hasMusic && music->IsBossPresent();
    // Both helpers do nothing without a music manager, so the saved mode, the listener and the
    // marks still change in a silent scene.
    auto fadeOut = [&]
    {
        if (hasMusic)
            music->FadeOut();
    };
    auto playAlternate = [&]
    {
        if (hasMusic)
            music->PlayClip(music->alternateClip, 1);
    };
    if (!specialTrack)
    {
        switch (mode)
        {
        case 1:
            SaveManager::SetInt(keys::kSoundMode, 0);
            playAlternate();
            // The sound mark is already hidden in mode 1, so showing the music mark is enough.
            musicOffMark->set_enabled(true);
            break;
        case 0:
            fadeOut();
            SaveManager::SetInt(keys::kSoundMode, -1);
            MusicManager::SetListenerOn(false);
            // The music mark is still showing from mode 0, so this leaves both visible, as Init
            // would show them for -1.
            soundOffMark->set_enabled(true);
            break;
        case -1:
            SaveManager::SetInt(keys::kSoundMode, 1);
            // The current track is asked for only when there is a manager to ask; the mode is
            // already saved as 1 by then.
            if (hasMusic)
                music->PlayClip(music->GetCurrentTrack(), 0);
            MusicManager::SetListenerOn(true);
            ShowMarks(false, false);
            break;
        // An unknown saved mode is left as it is, though the click, the event and the achievement
        // report have already happened.
        default:
            break;
        }
        return;
    }
    switch (mode)
    {
    // Skipping mode 0 means neither mark is showing yet, so both are set here, unlike the step
    // from 0 to -1 below.
    case 1:
        SaveManager::SetInt(keys::kSoundMode, -1);
        MusicManager::SetListenerOn(false);
        fadeOut();
        ShowMarks(true, true);
        break;
    // Sound returns with the alternate clip, so the music mark stays and only the sound mark is
    // cleared.
    case -1:
        SaveManager::SetInt(keys::kSoundMode, 0);
        MusicManager::SetListenerOn(true);
        playAlternate();
        ShowMarks(true, false);
        break;
    case 0:
        SaveManager::SetInt(keys::kSoundMode, -1);
        MusicManager::SetListenerOn(false);
        fadeOut();
        soundOffMark->set_enabled(true);
        break;
    default:
        break;
    }
}

// The event names are plain strings paired with the addresses of the static fields, so renaming a
// field means changing its string by hand.
void PauseMenu::DescribeClass(ambrel::ClassBuilder<PauseMenu>& c)
{
    c.Parent<SuperGUI>()
        .VELTO_FIELD(PauseMenu, resumeSound)
        .VELTO_FIELD(PauseMenu, quitSound)
        .VELTO_FIELD(PauseMenu, restartSound)
        .VELTO_FIELD(PauseMenu, soundModeSound)
        .VELTO_FIELD(PauseMenu, musicOffMark)
        .VELTO_FIELD(PauseMenu, soundOffMark)
        .StaticField("ResumePressed", &s_Statics.ResumePressed, ambrel::kFieldPrivate)
        .StaticField("RestartConfirmed", &s_Statics.RestartConfirmed, ambrel::kFieldPrivate)
        .StaticField("QuitConfirmed", &s_Statics.QuitConfirmed, ambrel::kFieldPrivate)
        .StaticField("SoundModePressed", &s_Statics.SoundModePressed, ambrel::kFieldPrivate)
        .VELTO_METHOD(PauseMenu, add_ResumePressed)
        .VELTO_METHOD(PauseMenu, remove_ResumePressed)
        .VELTO_METHOD(PauseMenu, add_RestartConfirmed)
        .VELTO_METHOD(PauseMenu, remove_RestartConfirmed)
        .VELTO_METHOD(PauseMenu, add_QuitConfirmed)
        .VELTO_METHOD(PauseMenu, remove_QuitConfirmed)
        .VELTO_METHOD(PauseMenu, add_SoundModePressed)
        .VELTO_METHOD(PauseMenu, remove_SoundModePressed)
        .VELTO_METHOD(PauseMenu, Resume)
        .VELTO_METHOD(PauseMenu, AskQuit)
        .VELTO_METHOD(PauseMenu, AskRestart)
        .VELTO_METHOD(PauseMenu, OnQuitAnswer)
        .VELTO_METHOD(PauseMenu, OnRestartAnswer)
        .VELTO_METHOD(PauseMenu, ToggleFullScreen)
        .VELTO_METHOD(PauseMenu, CycleSoundMode);
}
} // namespace tovanix
