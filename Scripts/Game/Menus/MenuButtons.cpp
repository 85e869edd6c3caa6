#include "Scripts/Game/Menus/MenuButtons.h"

#include <string>

#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
} // namespace

void ClickEffect::Update()
{
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level) || level->GetState() != kLevelRunning)
        return;
    if (!VeltoEngine::Input::GetMouseButtonDown(0) || !(VeltoEngine::Time::get_time() > nextTime))
        return;
    if (!IsTappedOn())
        return;
    nextTime = VeltoEngine::Time::get_time() + cooldown;
    Activate();
}

bool ClickEffect::IsTappedOn()
{
    Ref<VeltoEngine::Collider> own =
        Ref<VeltoEngine::Collider>::FromObject(GetComponentOfType(TypeOf<VeltoEngine::Collider>()).GetObject());
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    if (!VeltoEngine::Object::Exists(own) || !VeltoEngine::Object::Exists(camera))
        return false;
    VeltoEngine::RaycastHit hit;
    return own->Raycast(camera->ScreenPointToRay(VeltoEngine::Input::get_mousePosition()), hit,
                        VeltoEngine::Mathf::Infinity);
}

void ClickEffect::Activate()
{
    if (playSound)
    {
        GetComponent<VeltoEngine::AudioSource>()->PlayNow();
        if (playAnimation)
            GetComponent<VeltoEngine::Animation>()->PlayDefault();
    }
    else if (playAnimation)
    {
        GetComponent<VeltoEngine::Animation>()->PlayDefault();
    }
    if (emitCount > 0)
        GetComponent<VeltoEngine::ParticleEmitter>()->Emit(emitCount);
    if (message.GetObject() != nullptr && message->Length() > 0)
        get_gameObject()->SendMessageWithOptions(message, VeltoEngine::SendMessageOptions::DontRequireReceiver);
    if (useGameSound)
    {
        Ref<SoundPlayer> player = SoundPlayer::get_Instance();
        if (VeltoEngine::Object::Exists(player))
            player->Play(gameSoundId);
    }
    if (cooldown == 0.0f)
        set_enabled(false);
    CountDiscovery();
}

void ClickEffect::CountDiscovery()
{
    const std::string flagKey = kDiscoveredKeyPrefix + std::to_string(discoveryIndex);
    if (SaveManager::GetInt(flagKey.c_str(), 0) != 0)
        return;
    SaveManager::SetInt(flagKey.c_str(), 1);
    const int32_t found = SaveManager::GetInt(kDiscoveryCountKey, 0);
    SaveManager::SetInt(kDiscoveryCountKey, found + 1);
    if (found == kDiscoveriesForAchievement - 1)
        AchievementTracker::ReportSecretsFound();
}

void ClickEffect::DescribeClass(ambrel::ClassBuilder<ClickEffect>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ClickEffect, playSound)
        .VELTO_FIELD(ClickEffect, playAnimation)
        .VELTO_FIELD(ClickEffect, emitCount)
        .VELTO_FIELD(ClickEffect, message)
        .VELTO_FIELD(ClickEffect, useGameSound)
        .VELTO_FIELD(ClickEffect, gameSoundId)
        .VELTO_FIELD(ClickEffect, cooldown)
        .VELTO_FIELD(ClickEffect, discoveryIndex)
        .VELTO_FIELD(ClickEffect, nextTime, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .VELTO_METHOD(ClickEffect, Update)
        .VELTO_METHOD(ClickEffect, Activate);
}
} // namespace tovanix
