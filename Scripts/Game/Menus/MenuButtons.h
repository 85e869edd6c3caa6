#pragma once
// Small tap components of the scenes. ClickEffect answers a tap on its own
// collider while the level runs with whatever its scene data asks for (a
// sound, an animation, particles, a message, a game sound) and counts each
// distinct one as a discovery towards an achievement. A cooldown of 0 makes
// it one-shot.
#include <cstdint>

#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class ClickEffect : public VeltoEngine::MonoBehaviour
{
public:
    // Saved per discovery number, and the number of distinct discoveries.
    static constexpr const char* kDiscoveredKeyPrefix = "Discovered";
    static constexpr const char* kDiscoveryCountKey = "DiscoveryCount";
    // The tenth distinct discovery reports the achievement.
    static constexpr int32_t kDiscoveriesForAchievement = 10;

    bool playSound = false;
    bool playAnimation = false;
    int32_t emitCount = 0;
    Ref<System::String> message;
    bool useGameSound = false;
    int32_t gameSoundId = 0;
    float cooldown = 1.0f;
    int32_t discoveryIndex = 0;
    float nextTime = 0.0f;

    // Engine message: a press on the own collider while the level runs,
    // once the cooldown has passed.
    void Update();
    void Activate();

    static void DescribeClass(ambrel::ClassBuilder<ClickEffect>& c);

private:
    bool IsTappedOn();
    void CountDiscovery();
};
} // namespace tovanix
