#pragma once
// The effects' test world: a fresh preference file (ProgressFixture), frames
// of a chosen length through the fake frame-time native, the game clock's
// step delta set directly, a scripted touch list and a 1000 x 500 screen.
// Tests call the components' messages themselves, frame by frame.
#include <vector>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
// The effects' touch natives, after the battle's (once per process).
void EnsureEffectsNatives();

class EffectsFixture : public ProgressFixture
{
protected:
    static constexpr float kScreenWidth = 1000.0f;
    static constexpr float kScreenHeight = 500.0f;

    void SetUp() override;
    void TearDown() override;

    // The engine's frame delta seen by scripts.
    static void SetFrameDelta(float seconds);
    // The game clock's step delta, then one step event.
    static void GameStep(float seconds);
    // The touches Input reports this frame.
    static std::vector<VeltoEngine::Touch>& Touches();
    static void SetTouch(int32_t finger, float dx, float dy, int32_t phase);

    // A new active object owned by the test (destroyed in TearDown).
    GameObject* MakeObject(const char* name);
    template <typename T>
    Ref<T> Add(GameObject* object)
    {
        return ScriptOf<T>(AddScript<T>(*object));
    }
    static Ref<VeltoEngine::Transform> TransformOf(Ref<VeltoEngine::Component> component)
    {
        return component->get_transform();
    }

    std::vector<InstanceID> m_EffectObjects;
};
} // namespace GameTests
