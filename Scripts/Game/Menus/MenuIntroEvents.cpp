/*
 * Carries out the cues of an intro, one method per cue, and passes on a separately polled tap from
 * Update. Start hides the object group, ShowGroup brings it up and ResetIntro hides it again;
 * StartEmitter and ResetIntro form the same kind of pair for the emitter and its sound. Scene
 * references are tested before use, by the small helpers or in place, so a cue whose object is not
 * wired in the scene leaves that object out and the rest goes on.
 */
#include "Scripts/Game/Menus/MenuIntroEvents.h"

#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
void IntroSound(Ref<VeltoEngine::AudioSource> sound)
{
    if (VeltoEngine::Object::Exists(sound))
        sound->PlayNow();
}

void IntroStop(Ref<VeltoEngine::AudioSource> sound)
{
    if (VeltoEngine::Object::Exists(sound))
        sound->Stop();
}

void IntroEmit(Ref<VeltoEngine::ParticleEmitter> emitter, bool emit)
{
    if (VeltoEngine::Object::Exists(emitter))
        emitter->set_emit(emit);
}

// Null comes back when the object is missing, has no renderer or has no material, so callers need
// just one null test.
Ref<VeltoEngine::Material> IntroMaterialOf(Ref<VeltoEngine::GameObject> object)
{
    if (!VeltoEngine::Object::Exists(object))
        return nullptr;
    Ref<VeltoEngine::Renderer> renderer = object->GetComponent<VeltoEngine::Renderer>();
    return VeltoEngine::Object::Exists(renderer) ? renderer->get_material() : nullptr;
}
} // namespace

void MenuIntroEvents::Start()
{
    // The fallback is 1, not the muted -1, so a player without a saved mode hears sound. Any other
    // mode leaves the listener volume as it was.
    if (SaveManager::ReadIntOrReset(keys::kSoundMode, 1) == kMutedSoundMode)
        VeltoEngine::AudioListener::set_volume(0.0f);
    SetGroupActive(false);
}

// A null array ends the call, while a missing entry is skipped and the rest are still switched.
void MenuIntroEvents::SetGroupActive(bool active)
{
    if (groupObjects.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < groupObjects->get_Length(); ++i)
        if (VeltoEngine::Object::Exists((*groupObjects)[i]))
            (*groupObjects)[i]->SetActive(active);
}

void MenuIntroEvents::Update()
{
    // The target is tested before the cover is looked up: LoadingCover logs an error when the
    // scene has none, and an intro without an active target has no need to ask.
    if (!VeltoEngine::Object::Exists(tapTarget) || !tapTarget->get_gameObject()->get_activeSelf())
        return;
    Ref<GUILoadingScreen> cover = LoadingCover("MenuIntroEvents");
    if (cover.GetObject() == nullptr || cover->GetState() != GUILoadingScreen::kIdle)
        return;
    // The tap is forwarded by name, and an object with no receiver for it is not an error.
    if (IsColliderTapped(tapTarget))
        tapTarget->get_gameObject()->SendMessageWithOptions(Text(kTapMessage),
                                                            VeltoEngine::SendMessageOptions::DontRequireReceiver);
}

void MenuIntroEvents::BeginReveal()
{
    // Input is switched on before the cover is looked up, so it comes back even in a scene without
    // a cover.
    TouchController::SetInputEnabled(true);
    if (Ref<GUILoadingScreen> cover = LoadingCover("MenuIntroEvents"); cover.GetObject() != nullptr)
        cover->Reveal();
    IntroSound(startSound);
}

// Disables the sources under the muted root, then stops the start sound that BeginReveal began.
// The stop is outside the root test, so it happens without a root too. Nothing in this class
// enables the sources again.
void MenuIntroEvents::MuteChildren()
{
    if (VeltoEngine::Object::Exists(mutedRoot))
    {
        Ref<System::Array> found =
            mutedRoot->GetComponentsInternal(TypeOf<VeltoEngine::AudioSource>(), true, true, true, false, nullptr);
        Ref<Array<VeltoEngine::AudioSource>> sources =
            Ref<Array<VeltoEngine::AudioSource>>::FromObject(found.GetObject());
        for (int32_t i = 0; sources.GetObject() != nullptr && i < sources->get_Length(); ++i)
            if (VeltoEngine::Object::Exists((*sources)[i]))
                (*sources)[i]->set_enabled(false);
    }
    IntroStop(startSound);
}

void MenuIntroEvents::PlayCue()
{
    IntroSound(cueSound);
}

void MenuIntroEvents::ShowGroup()
{
    SetGroupActive(true);
}

void MenuIntroEvents::StartEmitter()
{
    IntroEmit(emitter, true);
    IntroSound(emitterSound);
}

void MenuIntroEvents::SwapShader()
{
    Ref<VeltoEngine::Material> material = IntroMaterialOf(shaderTarget);
    if (material.GetObject() != nullptr)
        material->set_shader(VeltoEngine::Shader::Find(Text(kSwapShader)));
}

void MenuIntroEvents::SendCue()
{
    if (VeltoEngine::Object::Exists(messageTarget))
        messageTarget->SendMessageWithOptions(Text(kCueMessage), VeltoEngine::SendMessageOptions::DontRequireReceiver);
}

void MenuIntroEvents::Burst()
{
    if (VeltoEngine::Object::Exists(burstEmitter))
        burstEmitter->Emit();
}

// Undoes what the earlier cues left running or visible, and brings up the reset screen and clip.
// The swapped shader and the sources disabled by MuteChildren are not restored.
void MenuIntroEvents::ResetIntro()
{
    IntroEmit(emitter, false);
    ScreenStack::get_Instance()->Show(Text(kResetScreen));
    if (Ref<VeltoEngine::Animation> animation = GetComponent<VeltoEngine::Animation>();
        VeltoEngine::Object::Exists(animation))
        animation->PlayByName(Text(kResetClip));
    // White with alpha 0 is fully transparent on a blending shader; the object itself stays
    // active, as does the one scaled to zero below.
    if (Ref<VeltoEngine::Material> material = IntroMaterialOf(fadeTarget); material.GetObject() != nullptr)
        material->SetColor(Text(kColorProperty), VeltoEngine::Color(1.0f, 1.0f, 1.0f, 0.0f));
    if (VeltoEngine::Object::Exists(scaleTarget))
        scaleTarget->get_transform()->set_localScale(VeltoEngine::Vector3(0.0f, 0.0f, 0.0f));
    IntroSound(resetSound);
    IntroStop(emitterSound);
    if (VeltoEngine::Object::Exists(hideOnReset))
        hideOnReset->SetActive(false);
    if (VeltoEngine::Object::Exists(mutedRoot))
        mutedRoot->SetActive(false);
    SetGroupActive(false);
}

void MenuIntroEvents::ReportIntroSeen()
{
    AchievementTracker::ReportIntroSeen();
}

// A new cue method has to be listed here like its siblings to be known to the class description.
void MenuIntroEvents::DescribeClass(ambrel::ClassBuilder<MenuIntroEvents>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MenuIntroEvents, resetSound)
        .VELTO_FIELD(MenuIntroEvents, cueSound)
        .VELTO_FIELD(MenuIntroEvents, startSound)
        .VELTO_FIELD(MenuIntroEvents, emitterSound)
        .VELTO_FIELD(MenuIntroEvents, hideOnReset)
        .VELTO_FIELD(MenuIntroEvents, messageTarget)
        .VELTO_FIELD(MenuIntroEvents, shaderTarget)
        .VELTO_FIELD(MenuIntroEvents, emitter)
        .VELTO_FIELD(MenuIntroEvents, mutedRoot)
        .VELTO_FIELD(MenuIntroEvents, fadeTarget)
        .VELTO_FIELD(MenuIntroEvents, scaleTarget)
        .VELTO_FIELD(MenuIntroEvents, tapTarget)
        .VELTO_FIELD(MenuIntroEvents, groupObjects)
        .VELTO_FIELD(MenuIntroEvents, burstEmitter)
        .VELTO_METHOD(MenuIntroEvents, Start)
        .VELTO_METHOD(MenuIntroEvents, Update)
        .VELTO_METHOD(MenuIntroEvents, BeginReveal)
        .VELTO_METHOD(MenuIntroEvents, MuteChildren)
        .VELTO_METHOD(MenuIntroEvents, PlayCue)
        .VELTO_METHOD(MenuIntroEvents, ShowGroup)
        .VELTO_METHOD(MenuIntroEvents, StartEmitter)
        .VELTO_METHOD(MenuIntroEvents, SwapShader)
        .VELTO_METHOD(MenuIntroEvents, SendCue)
        .VELTO_METHOD(MenuIntroEvents, Burst)
        .VELTO_METHOD(MenuIntroEvents, ResetIntro)
        .VELTO_METHOD(MenuIntroEvents, ReportIntroSeen);
}
} // namespace tovanix
