#pragma once
// PauseMenu: the in-level options screen. It pauses nothing itself: it raises
// static events the level and the GUI controller follow. Quit and restart ask
// through the confirmation dialog first and only its first button (the
// answer false) confirms; each answer handler unsubscribes itself. The sound
// button cycles the one saved sound mode of the game (1 all on, 0 the
// alternate track instead of the playlist, -1 muted). Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
using MenuHandler = System::Action<>;

class PauseMenu : public SuperGUI
{
public:
    static constexpr const char* kSoundButton = "SoundButton";
    static constexpr const char* kQuitButton = "QuitButton";
    static constexpr const char* kRestartButton = "RestartButton";
    static constexpr const char* kResumeButton = "ResumeButton";
    static constexpr const char* kFullScreenButton = "FullScreenButton";

    Ref<VeltoEngine::AudioSource> resumeSound;
    Ref<VeltoEngine::AudioSource> quitSound;
    Ref<VeltoEngine::AudioSource> restartSound;
    Ref<VeltoEngine::AudioSource> soundModeSound;
    Ref<VeltoEngine::Renderer> musicOffMark;
    Ref<VeltoEngine::Renderer> soundOffMark;

    struct StaticFields
    {
        Ref<MenuHandler> ResumePressed;
        Ref<MenuHandler> RestartConfirmed;
        Ref<MenuHandler> QuitConfirmed;
        Ref<MenuHandler> SoundModePressed;
    };
    static inline StaticFields s_Statics;
    static void add_ResumePressed(Ref<MenuHandler> handler);
    static void remove_ResumePressed(Ref<MenuHandler> handler);
    static void add_RestartConfirmed(Ref<MenuHandler> handler);
    static void remove_RestartConfirmed(Ref<MenuHandler> handler);
    static void add_QuitConfirmed(Ref<MenuHandler> handler);
    static void remove_QuitConfirmed(Ref<MenuHandler> handler);
    static void add_SoundModePressed(Ref<MenuHandler> handler);
    static void remove_SoundModePressed(Ref<MenuHandler> handler);
    static void RaiseResumePressed();
    static void RaiseRestartConfirmed();

    void Init() override;
    void OnButton(Ref<System::String> buttonName) override;
    void Resume();
    void AskQuit();
    void AskRestart();
    void OnQuitAnswer(bool answer, int32_t kind);
    void OnRestartAnswer(bool answer, int32_t kind);
    void ToggleFullScreen();
    void CycleSoundMode();

    static void DescribeClass(ambrel::ClassBuilder<PauseMenu>& c);

private:
    static void PlayClick(Ref<VeltoEngine::AudioSource> sound);
    void ShowMarks(bool musicOff, bool soundOff);
    // Asks the question of that kind, the answer going to the handler.
    void Ask(Ref<System::Action<bool, int32_t>> handler, int32_t kind);
};
} // namespace tovanix
