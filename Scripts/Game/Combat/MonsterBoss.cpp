/*
 * Extends the monster with what a boss adds: gem grabbing from a pile, skin textures for carrying
 * and slowness, a separate hurt object, its own sounds and fill bar, and an optional second form.
 * Die either ends the boss at once or, with a second form, starts that form's animation and leaves
 * the kill's bookkeeping to UpdateTransforming. The skin is chosen from two facts, gems carried
 * and slow running, and is put right again whenever a stun or slow ends. Static events shared by
 * all bosses tell listeners of the appearance, the transformation and the death.
 */
#include "Scripts/Game/Combat/MonsterBoss.h"

#include <algorithm>
#include <cmath>

#include "Scripts/Game/Combat/Gem.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// The number GetHitSound hands out while its cooldown runs.
constexpr int32_t kSilentSound = 50;
}

void BossProgressBar::SetFill(float value)
{
    // The raw value is kept and only the drawn one is limited: 1.2 is stored as 1.2 but shown as
    // 1.0.
    fill = value;
    // NaN, such as 0 health over a maximum of 0, needs its own test because std::clamp would pass
    // it through.
    const float shown = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    // Looked up at each fill: the bars rebuild their meshes only when the
    // value changed, and a bar added or removed later is still followed.
    Ref<VeltoEngine::GameObject> object = get_gameObject();
    if (Ref<MyProgressBar> mesh = OwnComponent<MyProgressBar>(object); VeltoEngine::Object::Exists(mesh))
        mesh->value = shown;
    if (Ref<GUICtrlProgressBar> mesh = OwnComponent<GUICtrlProgressBar>(object); VeltoEngine::Object::Exists(mesh))
        mesh->value = shown;
    if (Ref<ProgressBarScript> mesh = OwnComponent<ProgressBarScript>(object); VeltoEngine::Object::Exists(mesh))
        mesh->value = shown;
    if (!VeltoEngine::Object::Exists(bar))
        return;
    VeltoEngine::Vector3 scale = bar->get_localScale();
    scale.x = shown;
    bar->set_localScale(scale);
}

void BossProgressBar::DescribeClass(ambrel::ClassBuilder<BossProgressBar>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(BossProgressBar, fill)
        .VELTO_FIELD(BossProgressBar, bar)
        .VELTO_METHOD(BossProgressBar, SetFill);
}

void MonsterBoss::add_Appeared(Ref<MonsterBossHandler> handler)
{
    // The lists are static, so a handler hears every boss and stays subscribed until it is
    // removed.
    s_Events.Appeared = System::Delegate::Combine(s_Events.Appeared, handler);
}
void MonsterBoss::remove_Appeared(Ref<MonsterBossHandler> handler)
{
    s_Events.Appeared = System::Delegate::Remove(s_Events.Appeared, handler);
}
void MonsterBoss::add_Died(Ref<MonsterBossHandler> handler)
{
    s_Events.Died = System::Delegate::Combine(s_Events.Died, handler);
}
void MonsterBoss::remove_Died(Ref<MonsterBossHandler> handler)
{
    s_Events.Died = System::Delegate::Remove(s_Events.Died, handler);
}
void MonsterBoss::add_Transforming(Ref<MonsterBossHandler> handler)
{
    s_Events.Transforming = System::Delegate::Combine(s_Events.Transforming, handler);
}
void MonsterBoss::remove_Transforming(Ref<MonsterBossHandler> handler)
{
    s_Events.Transforming = System::Delegate::Remove(s_Events.Transforming, handler);
}

void MonsterBoss::Raise(Ref<MonsterBossHandler> handlers, MonsterBoss* boss)
{
    // The list is null while nobody is subscribed. It arrives by value and delegates are
    // immutable, so a handler that subscribes or unsubscribes during the call does not disturb
    // this round.
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(Ref<MonsterBoss>(boss));
}

void MonsterBoss::PlayBossSound(int32_t sound)
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(sound);
}

int32_t MonsterBoss::GetHitSound()
{
    // Asking for the sound has a side effect: a call that gets a real sound starts the cooldown,
    // so call this once per sound to be played. Tick counts the timer down, and it may end
    // slightly below 0.
    if (hitSoundTimer > 0.0f)
        return kSilentSound;
    hitSoundTimer = hitSoundCooldown;
    return VeltoEngine::Random::RangeInt(0, 10) < 5 ? hitSound : hitSound2;
}

void MonsterBoss::Setup()
{
    stunTime = 0.3f;
    Monster::Setup();
    healthBar2 = Cast<BossProgressBar>(get_gameObject()->GetComponentInChildren(TypeOf<BossProgressBar>(), false));
    PlayBossSound(bossSound);
    effectOffset.x = -0.25f;
    effectOffset.z = -0.25f;
    // The renderer's own instance: the skin textures change this boss only.
    if (VeltoEngine::Object::Exists(modelRenderer))
        material = modelRenderer->get_material();
    if (VeltoEngine::Object::Exists(hurtObject))
        hurtObject->SetActive(false);
}

void MonsterBoss::Activate()
{
    Monster::Activate();
    // Raised last, so listeners meet a boss whose activation is complete.
    Raise(s_Events.Appeared, this);
}

void MonsterBoss::Tick()
{
    if (!started)
        return;
    if (hitSoundTimer > 0.0f)
        hitSoundTimer -= GameClock::GetDeltaTime();
    Monster::Tick();
    // Filled after the base step so that the bar shows the health this step ended with: 5 of 10
    // gives 0.5.
    if (VeltoEngine::Object::Exists(healthBar2))
        healthBar2->SetFill(State()->health / maxHealth);
}

bool MonsterBoss::TryTakeGem(Ref<VeltoEngine::GameObject> gem, Ref<GemsPool> pile)
{
    MonsterState* s = State();
    if (s->released || !s->alive)
        return false;
    // A boss takes a gem while walking, or while grabbing once the timer stands at exactly 0, the
    // value UpdateGrabbing sets before it calls here. In the middle of a grab it refuses.
    if (!(s->stateNumber == kMonsterOnPath || (s->stateNumber == kMonsterGrabbing && s->timer == 0.0f)))
        return false;
    Ref<CarriedGem> carried = CarriedGem::Make(Ref<Monster>(this), gem, pile);
    Gems()->Add(carried);
    // The gem is already in the list, so RefreshSkin sees it and picks the carrying texture. Later
    // gems change nothing about the skin.
    if (Gems()->Count() == 1)
        RefreshSkin(true);
    // Only a record with previousState 0 starts a grab. It stops the walk for grabDuration and
    // remembers the pile, from which UpdateGrabbing then takes one gem per period.
    if (carried->previousState == 0)
    {
        s->stateNumber = kMonsterGrabbing;
        s->timer = grabDuration;
        grabPile = pile;
    }
    return true;
}

void MonsterBoss::UpdateGrabbing()
{
    MonsterState* s = State();
    s->timer -= GameClock::GetDeltaTime();
    if (s->timer > 0.0f)
        return;
    // The countdown usually ends a little below 0; TryTakeGem compares with exactly 0 and would
    // refuse the next gem without this.
    s->timer = 0.0f;
    if (grabPile->GetGemsLeft() < 1)
    {
        s->stateNumber = kMonsterOnPath;
        PlayBossSound(bossSound);
        grabPile = nullptr;
    }
    else
    {
        // A local reference, because TryTakeGem writes grabPile itself. A successful take restarts
        // the timer, so the boss goes on until the pile is empty and then walks on.
        Ref<GemsPool> pile = grabPile;
        TryTakeGem(pile->TakeGem(), pile);
    }
    // The exact test works because ApplyDamage clamps health to 0. It follows the state changes
    // above so that they cannot overwrite the state Die sets.
    if (s->health == 0.0f)
        Die();
}

void MonsterBoss::ReleaseGems()
{
    GemList* gems = Gems();
    for (int32_t i = 0; i < gems->Count(); ++i)
    {
        Ref<CarriedGem> carried = (*gems)[i];
        // Pile and gem are checked separately: a gem whose pile is gone is still scattered.
        if (VeltoEngine::Object::Exists(carried->pile))
            carried->pile->ParkLooseGem(carried->gem);
        if (VeltoEngine::Object::Exists(carried->gem))
            if (Ref<Gem> gem = Cast<Gem>(carried->gem->GetComponentInChildren(TypeOf<Gem>(), true));
                gem.GetObject() != nullptr)
                gem->Scatter(Ref<Monster>(this), VeltoEngine::Vector3());
    }
    gems->Clear();
}

void MonsterBoss::SetSlowed(bool on)
{
    if (!on)
    {
        // The end of a slow does not always mean the normal skin; a boss with gems goes back to
        // the carrying texture.
        RefreshSkin(true);
        return;
    }
    // The model is hidden during a stun, so the texture is left alone; SetHurt applies it when the
    // stun ends.
    if (State()->stateNumber != kMonsterHurt && VeltoEngine::Object::Exists(material))
        material->set_mainTexture(slowTexture);
}

void MonsterBoss::SetHurt(bool on)
{
    if (on)
    {
        if (VeltoEngine::Object::Exists(hurtObject))
            hurtObject->SetActive(true);
        SetModelShown(false);
        return;
    }
    if (VeltoEngine::Object::Exists(hurtObject))
        hurtObject->SetActive(false);
    SetModelShown(true);
    // Catches up on a slow that began during the stun. stateNumber must have left kMonsterHurt by
    // now, or SetSlowed changes nothing.
    if (IsSlowed())
        SetSlowed(true);
    else
        RefreshSkin(true);
}

void MonsterBoss::SetModelShown(bool shown)
{
    if (VeltoEngine::Object::Exists(modelRenderer))
        modelRenderer->set_enabled(shown);
    if (VeltoEngine::Object::Exists(secondRenderer))
        secondRenderer->set_enabled(shown);
}

void MonsterBoss::RefreshSkin(bool considerGems)
{
    if (!VeltoEngine::Object::Exists(material))
        return;
    // Passing false gives the normal texture even with gems in hand.
    material->set_mainTexture(considerGems && GetGemCount() > 0 ? carryTexture : normalTexture);
}

void MonsterBoss::SyncAnimation(float time)
{
    if (!VeltoEngine::Object::Exists(bossAnimation) || bossAnimation->GetStateCount() < 1)
        return;
    Ref<VeltoEngine::AnimationState> clip = bossAnimation->GetStateAtIndex(0);
    // Sets the clip to the given time plus one clock step: time 0.3, speed 0.5 and a step of 0.02
    // give 0.31.
    clip->set_normalizedTime(clip->get_normalizedSpeed() * GameClock::GetDeltaTime() + time);
}

void MonsterBoss::Die()
{
    if (!VeltoEngine::Object::Exists(secondForm))
    {
        Monster::Die();
        Raise(s_Events.Died, this);
        return;
    }
    // With a second form the base Die is not called: the kill report, gems, wave count and release
    // all wait for UpdateTransforming. The form is shown before its animation starts, and
    // UpdateTransforming waits on that animation.
    activeSecondForm = secondForm;
    activeSecondForm->SetActive(true);
    Ref<VeltoEngine::Animation> animation = activeSecondForm->GetComponent<VeltoEngine::Animation>();
    if (VeltoEngine::Object::Exists(animation))
        animation->PlayDefault();
    State()->stateNumber = kMonsterTransforming;
    MonsterManager::get_Instance()->AddDying(Ref<Monster>(this));
    if (VeltoEngine::Object::Exists(body))
        body->SetActive(false);
    if (VeltoEngine::Object::Exists(healthBar2))
        healthBar2->get_gameObject()->SetActive(false);
    Raise(s_Events.Transforming, this);
}

void MonsterBoss::UpdateTransforming()
{
    Ref<VeltoEngine::Animation> animation = VeltoEngine::Object::Exists(activeSecondForm)
                                                ? activeSecondForm->GetComponent<VeltoEngine::Animation>()
                                                : nullptr;
    // A second form without an animation, or with one that has stopped, ends the transformation on
    // the first call.
    if (VeltoEngine::Object::Exists(animation) && animation->get_isPlaying())
        return;
    // Held through the whole sequence, since the boss leaves the dying list at the start of it.
    Ref<MonsterBoss> self(this);
    MonsterManager::get_Instance()->RemoveDying(self);
    PlayDeathEffect();
    GameStatus::get_Instance()->OnMonsterKilled(self);
    // Gems go back and the wave counts the kill before Release gives the boss up; Died is raised
    // after all of it, as in the plain death.
    ReleaseGems();
    if (VeltoEngine::Object::Exists(wave))
        wave->OnMonsterKilled();
    Release();
    Raise(s_Events.Died, this);
}

void MonsterBoss::DescribeClass(ambrel::ClassBuilder<MonsterBoss>& c)
{
    // Marks what a running boss fills in for itself, so it is not stored with the prefab.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<Monster>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Stage/Monster Boss">)
        .VELTO_FIELD(MonsterBoss, bossSound)
        .VELTO_FIELD(MonsterBoss, grabDuration)
        .VELTO_FIELD(MonsterBoss, hitSound2)
        .VELTO_FIELD(MonsterBoss, hitSoundCooldown)
        .VELTO_FIELD(MonsterBoss, secondForm)
        .VELTO_FIELD(MonsterBoss, bossAnimation)
        .VELTO_FIELD(MonsterBoss, normalTexture)
        .VELTO_FIELD(MonsterBoss, slowTexture)
        .VELTO_FIELD(MonsterBoss, carryTexture)
        .VELTO_FIELD(MonsterBoss, hurtObject)
        .VELTO_FIELD(MonsterBoss, secondRenderer)
        .VELTO_FIELD(MonsterBoss, hitSoundTimer, kRunTime)
        .VELTO_FIELD(MonsterBoss, activeSecondForm, kRunTime)
        .VELTO_FIELD(MonsterBoss, material, kRunTime)
        .VELTO_FIELD(MonsterBoss, healthBar2, kRunTime)
        .VELTO_FIELD(MonsterBoss, grabPile, kRunTime)
        .StaticField("Appeared", &s_Events.Appeared, ambrel::kFieldPrivate)
        .StaticField("Died", &s_Events.Died, ambrel::kFieldPrivate)
        .StaticField("Transforming", &s_Events.Transforming, ambrel::kFieldPrivate);
}
} // namespace tovanix
