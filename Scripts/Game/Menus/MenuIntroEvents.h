#pragma once
// MenuIntroEvents: the targets of the title scene's intro clip events
// (sounds, emitters, objects, a shader swap and the reset at the end) and
// the intro's one tap target, which takes presses only while the loading
// cover is idle and the target is active. With the muted sound mode saved
// the scene starts silent. Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Physics.h"

namespace tovanix
{
class MenuIntroEvents : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kMutedSoundMode = -1;
    static constexpr const char* kSwapShader = "Tovanix/IntroGlow";
    static constexpr const char* kResetScreen = "TitleMenu";
    static constexpr const char* kResetClip = "IntroReset";
    static constexpr const char* kCueMessage = "OnIntroCue";
    static constexpr const char* kTapMessage = "OnIntroTapped";
    static constexpr const char* kColorProperty = "_Color";

    Ref<VeltoEngine::AudioSource> resetSound;
    Ref<VeltoEngine::AudioSource> cueSound;
    Ref<VeltoEngine::AudioSource> startSound;
    Ref<VeltoEngine::AudioSource> emitterSound;
    Ref<VeltoEngine::GameObject> hideOnReset;
    Ref<VeltoEngine::GameObject> messageTarget;
    Ref<VeltoEngine::GameObject> shaderTarget;
    Ref<VeltoEngine::ParticleEmitter> emitter;
    Ref<VeltoEngine::GameObject> mutedRoot;
    Ref<VeltoEngine::GameObject> fadeTarget;
    Ref<VeltoEngine::GameObject> scaleTarget;
    Ref<VeltoEngine::Collider> tapTarget;
    Ref<Array<VeltoEngine::GameObject>> groupObjects;
    Ref<VeltoEngine::ParticleEmitter> burstEmitter;

    void Start();
    void Update();

    void BeginReveal();
    void MuteChildren();
    void PlayCue();
    void ShowGroup();
    void StartEmitter();
    void SwapShader();
    void SendCue();
    void Burst();
    void ResetIntro();
    static void ReportIntroSeen();

    static void DescribeClass(ambrel::ClassBuilder<MenuIntroEvents>& c);

private:
    void SetGroupActive(bool active);
};
} // namespace tovanix
