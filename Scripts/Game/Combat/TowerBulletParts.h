#pragma once
// The pieces the straight shell and the lobbed shell share: creation of the
// trail and shell, the launch from the tower's muzzle, the tracer, the burst
// into a blast and the blast's steps, hit test and falloff. Both shell
// classes carry the same-named fields in their own serialized order, so the
// pieces are templates over the shell class. Internal to the combat code.
#include <algorithm>

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Quaternion.h"

namespace tovanix::bulletparts
{
using VeltoEngine::Vector3;

// The names of a tracer's or ray's two anchors: the tail child of the
// instance, and the head child of the tail.
inline constexpr const char* kTailName = "Tail";
inline constexpr const char* kHeadName = "Head";

inline Ref<VeltoEngine::Transform> ChildNamed(Ref<VeltoEngine::GameObject> parent, const char* name)
{
    if (!VeltoEngine::Object::Exists(parent))
        return nullptr;
    return parent->get_transform()->Find(Text(name));
}

// The instance of a prefab at a point, made a child of the shot.
inline Ref<VeltoEngine::GameObject> SpawnChild(Ref<VeltoEngine::GameObject> prefab, Vector3 position,
                                               VeltoEngine::Quaternion rotation, Ref<VeltoEngine::Transform> parent)
{
    Ref<VeltoEngine::GameObject> instance = VeltoEngine::Object::InstantiateAt(prefab, position, rotation);
    instance->get_transform()->SetParent(parent);
    return instance;
}

inline Ref<VeltoEngine::Renderer> RendererOf(Ref<VeltoEngine::GameObject> instance)
{
    return instance->GetComponent<VeltoEngine::Renderer>();
}

// Half the renderer's world width; a shot without the renderer reaches nobody.
inline float ReachOf(Ref<VeltoEngine::Renderer> renderer)
{
    return renderer->get_bounds().GetExtents().x;
}

// The battlefield's heights: the helper's values, or their defaults in a
// scene without one.
inline float GroundBase()
{
    Ref<HelperClass> helper = HelperClass::get_Instance();
    return VeltoEngine::Object::Exists(helper) ? helper->baseHeight : 0.1f;
}
inline float GroundRise()
{
    Ref<HelperClass> helper = HelperClass::get_Instance();
    return VeltoEngine::Object::Exists(helper) ? helper->heightRange : 0.3f;
}
inline void SnapToGround(Vector3& point)
{
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
        helper->ApplyDepthHeight(point);
}

inline void PlayEffect(int32_t effectId, Vector3 position)
{
    if (FxManager::HasLiveInstance())
        FxManager::get_Instance()->PlayAt(effectId, position);
}

inline void PlaySound(int32_t soundId)
{
    if (SoundPlayer::HasLiveInstance())
        SoundPlayer::get_Instance()->Play(soundId);
}

inline Ref<MonsterManager> Monsters()
{
    Ref<MonsterManager> manager = MonsterManager::get_Instance();
    return VeltoEngine::Object::Exists(manager) ? manager : Ref<MonsterManager>(nullptr);
}

// Damage on the monster, credited to the owner when it kills. The kill
// callback may remove the tower: the owner is tested after the damage.
inline void CreditKill(bool died, Ref<Tower> owner)
{
    if (died && VeltoEngine::Object::Exists(owner))
        owner->OnKill();
}

// The rotation that turns (-1, 0, 0), the way strips and anchors are drawn,
// into the direction.
inline VeltoEngine::Quaternion AlongDirection(Vector3 direction)
{
    return VeltoEngine::Quaternion::FromToRotation(Vector3(-1.0f, 0.0f, 0.0f), direction);
}

// Removes the shot without a further step: at raised game speed several
// steps run in one frame before the deferred destruction takes effect.
inline void DestroyShot(TowerBulletBase& shot)
{
    shot.UnsubscribeClock();
    VeltoEngine::Object::Destroy(shot.get_gameObject(), 0.0f);
}

// List::Contains compares through corlib::ValueEquals and Object::Equals,
// which for monsters come to identity (a null on either side, or the same
// object): the same answer without the virtual call per entry.
inline bool ContainsMonster(System::Collections::Generic::List<Monster>* list, const Ref<Monster>& monster)
{
    const System::Object* wanted = monster.GetObject();
    for (int32_t i = 0; i < list->Count(); ++i)
        if ((*list)[i].GetObject() == wanted)
            return true;
    return false;
}

template <typename Shell>
void EnsureLists(Shell& s)
{
    if (s.hitMonsters.GetObject() == nullptr)
        s.hitMonsters = New<typename Shell::MonsterList>();
    if (s.queryHits.GetObject() == nullptr)
        s.queryHits = New<typename Shell::DistanceList>();
}

// Creation: clock handlers, trail with its emitters, and the shell.
template <typename Shell>
void Create(Shell& s)
{
    s.TowerBulletBase::SubscribeClock();
    s.cachedTransform = s.get_transform();
    EnsureLists(s);
    const Vector3 position = s.cachedTransform->get_position();
    if (VeltoEngine::Object::Exists(s.trailPrefab))
    {
        s.trail = SpawnChild(s.trailPrefab, position, VeltoEngine::Quaternion::Identity(), s.cachedTransform);
        s.trailEmitters = FxManager::EmittersIn(s.trail);
    }
    if (!VeltoEngine::Object::Exists(s.shellPrefab))
    {
        VeltoEngine::Debug::LogAsErrorWithContext(Text("Tower bullet has no shell prefab"), s.get_gameObject());
        return;
    }
    s.shell = SpawnChild(s.shellPrefab, position, s.shellPrefab->get_transform()->get_rotation(), s.cachedTransform);
    s.shellRenderer = RendererOf(s.shell);
}

// The tracer's head follows the shot, its tail stays at the muzzle.
template <typename Shell>
void UpdateTracer(Shell& s)
{
    if (!VeltoEngine::Object::Exists(s.tracer))
        return;
    if (VeltoEngine::Object::Exists(s.tracerHead))
        s.tracerHead->get_transform()->set_position(s.cachedTransform->get_position());
    if (VeltoEngine::Object::Exists(s.tracerTail))
        s.tracerTail->get_transform()->set_position(s.startPoint);
}

// The launch common to both shells; returns the muzzle-to-point distance.
template <typename Shell>
float Launch(Shell& s, Ref<TowerWeapon> weapon, Ref<Tower> owner, Vector3 point)
{
    s.owner = owner;
    s.targetPoint = point;
    s.startPoint = owner->get_transform()->get_position() + weapon->bulletOffset;
    s.cachedTransform->set_position(s.startPoint);
    const Vector3 toTarget = s.targetPoint - s.startPoint;
    const float distance = Vector3::LengthOfVector(toTarget);
    s.direction = Vector3::NormalizeVector(toTarget);
    s.damage = weapon->damage;
    s.speed = weapon->bulletParamA;
    s.blastScale = weapon->bulletParamB;
    s.blastTime = weapon->bulletParamC;
    s.slowFactor = weapon->slowFactor;
    s.slowTime = weapon->slowDuration;
    if (VeltoEngine::Object::Exists(s.tracerPrefab))
    {
        s.tracer = VeltoEngine::Object::Instantiate(s.tracerPrefab);
        s.tracer->get_transform()->SetParent(s.cachedTransform);
        Ref<VeltoEngine::Transform> tail = ChildNamed(s.tracer, kTailName);
        Ref<VeltoEngine::Transform> head =
            tail.GetObject() != nullptr ? ChildNamed(tail->get_gameObject(), kHeadName) : Ref<VeltoEngine::Transform>();
        if (tail.GetObject() == nullptr || head.GetObject() == nullptr)
        {
            VeltoEngine::Debug::LogAsMessage(Text("Tracer anchors not found"));
        }
        else
        {
            s.tracerTail = tail->get_gameObject();
            s.tracerHead = head->get_gameObject();
            tail->set_rotation(AlongDirection(s.direction));
            const Vector3 anchor(s.startPoint.x, GroundRise(), s.startPoint.z);
            tail->set_position(anchor);
            head->set_position(anchor);
        }
    }
    return distance;
}

template <typename Shell>
void SetTrailEmission(Shell& s, bool emit)
{
    if (!VeltoEngine::Object::Exists(s.trail) || s.trailEmitters.GetObject() == nullptr)
        return;
    for (Ref<VeltoEngine::ParticleEmitter> emitter : *s.trailEmitters)
        if (VeltoEngine::Object::Exists(emitter))
            emitter->set_emit(emit);
}

// The trail and the tracer go to the effect pool and outlive the shot.
template <typename Shell>
void ReleaseLeftovers(Shell& s)
{
    const bool pool = FxManager::HasLiveInstance();
    if (VeltoEngine::Object::Exists(s.trail) && pool)
        FxManager::get_Instance()->Adopt(s.trail);
    if (VeltoEngine::Object::Exists(s.tracerPrefab))
    {
        UpdateTracer(s);
        if (s.tracerLifetime > 0.0f && VeltoEngine::Object::Exists(s.tracer))
        {
            s.tracer->template AddComponent<LifeTime>()->SetTime(s.tracerLifetime);
            if (pool)
                FxManager::get_Instance()->Adopt(s.tracer);
        }
    }
}

template <typename Shell>
void PlayImpact(Shell& s)
{
    if (s.impactFxId != 0)
        PlayEffect(s.impactFxId, s.cachedTransform->get_position());
}

template <typename Shell>
void StartBlast(Shell& s)
{
    if (VeltoEngine::Object::Exists(s.shellRenderer))
        VeltoEngine::Object::Destroy(s.shellRenderer->get_gameObject(), 0.0f);
    if (VeltoEngine::Object::Exists(s.blastPrefab))
    {
        Ref<VeltoEngine::GameObject> blast =
            SpawnChild(s.blastPrefab, s.cachedTransform->get_position(), s.blastPrefab->get_transform()->get_rotation(),
                       s.cachedTransform);
        s.blastRenderer = RendererOf(blast);
    }
    else
    {
        VeltoEngine::Debug::LogAsErrorWithContext(Text("Tower bullet has no blast prefab"), s.get_gameObject());
    }
    s.state = BulletBlast;
    s.baseScale = s.cachedTransform->get_localScale();
    s.damage = s.damage / s.blastTime;
    SetTrailEmission(s, false);
    ReleaseLeftovers(s);
    PlayImpact(s);
    if (s.blastGrowTime > 0.0f)
        s.blastScaleSpeed = (s.blastScale - s.blastCurrentScale) / s.blastGrowTime;
    else
        s.cachedTransform->set_localScale(s.baseScale * s.blastScale);
}

template <typename Shell>
void BlastStep(Shell& s)
{
    const float delta = GameClock::GetDeltaTime();
    s.blastTime -= delta;
    if (s.blastTime <= 0.0f)
        return;
    if (s.blastGrowTime > 0.0f)
    {
        s.blastGrowTime -= delta;
        if (s.blastGrowTime > 0.0f)
            s.blastCurrentScale += s.blastScaleSpeed * delta;
        else
            s.blastCurrentScale = s.blastScale;
        const float scale = s.blastCurrentScale;
        s.cachedTransform->set_localScale(Vector3(scale, scale, scale));
    }
}

// The blast's centre and reach read once for one hit check: the query and
// each hit's falloff read the same transform and bounds, and a world box is
// recomputed on every read while its transform is marked changed (until the
// next culling pass), one per monster hit. Nothing between the query and
// the hits moves, turns or scales a blast. A check inside another's
// callbacks keeps its own values.
struct BlastCheck
{
    const void* shell = nullptr;
    Vector3 centre{};
    float reach = 0.0f;
};
inline BlastCheck g_BlastCheck;

class BlastCheckScope
{
public:
    BlastCheckScope(const void* shell, Vector3 centre, float reach)
        : m_Saved(g_BlastCheck)
    {
        g_BlastCheck = {shell, centre, reach};
    }
    ~BlastCheckScope() { g_BlastCheck = m_Saved; }
    BlastCheckScope(const BlastCheckScope&) = delete;
    BlastCheckScope& operator=(const BlastCheckScope&) = delete;

private:
    BlastCheck m_Saved;
};

// Every monster inside the blast; the first step a monster is inside is its
// first contact. Returns false when the blast is over (the caller ends it).
template <typename Shell>
bool BlastHits(Shell& s)
{
    if (s.blastTime <= 0.0f)
        return false;
    Ref<MonsterManager> monsters = Monsters();
    if (!VeltoEngine::Object::Exists(s.blastRenderer) || monsters.GetObject() == nullptr)
        return true;
    EnsureLists(s);
    const BlastCheckScope check(&s, s.cachedTransform->get_position(), ReachOf(s.blastRenderer));
    monsters->CollectInRangeSorted(s.queryHits, g_BlastCheck.centre, g_BlastCheck.reach);
    const int32_t count = s.queryHits->Count();
    for (int32_t i = 0; i < count && i < s.queryHits->Count(); ++i)
    {
        Ref<Monster> monster = (*s.queryHits)[i]->monster;
        const bool firstContact = !ContainsMonster(s.hitMonsters.Get(), monster);
        if (firstContact)
            s.hitMonsters->Add(monster);
        s.HitIfTargetable(monster, firstContact);
    }
    // The records are the shell's alone; the manager looked up again, as a
    // hit's callbacks may have ended the battle.
    if (Ref<MonsterManager> again = Monsters(); again.GetObject() != nullptr)
        again->RecycleDistances(s.queryHits);
    else
        s.queryHits->Clear();
    return true;
}

// Damage of one step: outside a blast the whole damage; inside it the
// per-second rate for this step, falling off with the distance from the
// blast's centre to nothing at the edge of reach.
template <typename Shell>
float Damage(Shell& s, Ref<Monster> monster)
{
    if (s.state != BulletBlast)
        return s.damage;
    const float delta = GameClock::GetDeltaTime();
    if (!VeltoEngine::Object::Exists(s.blastRenderer))
        return s.damage * delta;
    const bool checking = g_BlastCheck.shell == &s;
    const Vector3 centre = checking ? g_BlastCheck.centre : s.cachedTransform->get_position();
    const float distance = Vector3::DistanceBetween(centre, monster->GetCenter());
    const float reach = (checking ? g_BlastCheck.reach : ReachOf(s.blastRenderer)) + monster->GetRadius();
    // The query measures on the ground; a centre lifted above the blast can
    // lie further than the reach, which must not heal the monster.
    const float falloff = reach > 0.0f ? std::max(0.0f, 1.0f - distance / reach) : 0.0f;
    return s.damage * delta * falloff;
}

// A first contact slows (and may sound); later contacts only damage.
template <typename Shell>
void HitWithSlow(Shell& s, Ref<Monster> monster, bool firstContact, bool playSound)
{
    bool died;
    if (firstContact)
    {
        if (playSound)
            PlaySound(monster->GetHitSound());
        died = monster->TakeDamageAndSlow(s.GetDamage(monster), s.slowTime, s.slowFactor);
    }
    else
    {
        died = monster->TakeDamage(s.GetDamage(monster));
    }
    CreditKill(died, s.owner);
}
// The editor's spheres of a shell: its burst's reach in green while it
// bursts, the shell itself while it flies.
template <typename Shell>
void DrawShellGizmos(Shell& s)
{
    const VeltoEngine::Vector3 here = s.get_transform()->get_position();
    if (s.state == BulletBlast && VeltoEngine::Object::Exists(s.blastRenderer))
    {
        EffectGizmos::SetColor(VeltoEngine::Color(0.0f, 1.0f, 0.0f, 1.0f));
        EffectGizmos::DrawSphere(here, s.blastRenderer->get_bounds().GetExtents().x);
    }
    else if (s.state == BulletTravel && VeltoEngine::Object::Exists(s.shellRenderer))
    {
        EffectGizmos::DrawSolidSphere(here, s.shellRenderer->get_bounds().GetExtents().x);
    }
}
} // namespace tovanix::bulletparts
