#pragma once
// tovanix.MonsterBoss: the boss monster. A 3D model with textures instead of
// sprite frames and its own progress-bar health display, a rate-limited hit
// sound, a raid that empties the gem pile one gem per `grabDuration`, and an
// optional second form whose animation plays before the boss finally dies.
// Bosses are destroyed, never pooled.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace tovanix
{
class MonsterBoss;
using MonsterBossHandler = System::Action<Ref<MonsterBoss>>;

// The boss's health display: a fill value from 0 to 1. The mesh progress bars
// on its own object (MyProgressBar, GUICtrlProgressBar, ProgressBarScript)
// get the fill as their `value`, and `bar`, when set (a child scaled along
// its x axis, its pivot at its left end), follows it too, so a player sees
// the boss's health go down.
class BossProgressBar : public VeltoEngine::MonoBehaviour
{
public:
    float fill = 1.0f;
    Ref<VeltoEngine::Transform> bar;

    // The bar is drawn clamped to [0, 1]: a boss hit below zero never draws
    // a bar turned inside out.
    void SetFill(float value);
    float GetFill() { return fill; }

    static void DescribeClass(ambrel::ClassBuilder<BossProgressBar>& c);
};

class MonsterBoss : public Monster
{
public:
    int32_t bossSound = 14;
    float grabDuration = 1.0f;
    int32_t hitSound2 = 0;
    float hitSoundCooldown = 2.0f;
    Ref<VeltoEngine::GameObject> secondForm;
    Ref<VeltoEngine::Animation> bossAnimation;
    Ref<VeltoEngine::Texture> normalTexture;
    Ref<VeltoEngine::Texture> slowTexture;
    Ref<VeltoEngine::Texture> carryTexture;
    Ref<VeltoEngine::GameObject> hurtObject;
    Ref<VeltoEngine::Renderer> secondRenderer;
    float hitSoundTimer = 0.0f;
    Ref<VeltoEngine::GameObject> activeSecondForm;
    Ref<VeltoEngine::Material> material;
    Ref<BossProgressBar> healthBar2;
    Ref<GemsPool> grabPile;

    struct BossEvents
    {
        Ref<MonsterBossHandler> Appeared;
        Ref<MonsterBossHandler> Died;
        Ref<MonsterBossHandler> Transforming;
    };
    static inline BossEvents s_Events;
    static void add_Appeared(Ref<MonsterBossHandler> handler);
    static void remove_Appeared(Ref<MonsterBossHandler> handler);
    static void add_Died(Ref<MonsterBossHandler> handler);
    static void remove_Died(Ref<MonsterBossHandler> handler);
    static void add_Transforming(Ref<MonsterBossHandler> handler);
    static void remove_Transforming(Ref<MonsterBossHandler> handler);

    int32_t GetHitSound() override;
    float GetRadius() override { return radius; }
    void SetRadius(float value) override
    {
        radius = value;
        NoteGeometryChanged();
    }
    void Setup() override;
    void Activate() override;
    void Tick() override;
    void UpdateGrabbing() override;
    void UpdateTransforming() override;
    bool TryTakeGem(Ref<VeltoEngine::GameObject> gem, Ref<GemsPool> pile) override;
    void SyncAnimation(float time) override;
    void ReleaseGems() override;
    void SetSlowed(bool on) override;
    void SetHurt(bool on) override;
    void RefreshSkin(bool considerGems) override;
    void StartHop() override { Monster::StartHop(); }
    void Die() override;
    // A boss has no sprite frames, sprite health bar or health reset of its own.
    void SetFrame(int32_t) override {}
    void LateTick() override {}
    void ResetHealth() override {}

    static void DescribeClass(ambrel::ClassBuilder<MonsterBoss>& c);

private:
    static void Raise(Ref<MonsterBossHandler> handlers, MonsterBoss* boss);
    void PlayBossSound(int32_t sound);
    // The model's two renderers, hidden while the hurt object shows.
    void SetModelShown(bool shown);
};
} // namespace tovanix
