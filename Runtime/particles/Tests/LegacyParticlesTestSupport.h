#pragma once
// Helpers of the legacy particle tests: the object model with the transform
// module and the particle classes, a time manager on a fake clock whose frame
// delta the test sets, a delayed-call manager whose destruction rule destroys
// the game object, and game objects carrying the three components.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/objects/GameObject.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleRenderer.h"

class TimeManager;
class DelayedCallManager;

class LegacyParticlesFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The time manager's next frame has exactly this delta.
    void SetFrameDelta(float deltaTime);
    // A game object at position with an ellipsoid emitter, and an animator
    // and a renderer when asked; OnLoaded has run on each.
    GameObject& MakeEffect(const char* name, const Vector3f& position = Vector3f(), bool animator = true,
                           bool renderer = false);
    EllipsoidParticleEmitter& EmitterOf(GameObject& gameObject);
    ParticleAnimator* AnimatorOf(GameObject& gameObject);
    ParticleRenderer* RendererOf(GameObject& gameObject);
    // Runs the delayed destructions that are due.
    void RunDelayedCalls();
    bool IsAlive(InstanceID id) const;
    // The three streams back at their seeds (what a scene load gives).
    static void ReseedStreams();

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Delayed = nullptr;
    std::vector<InstanceID> m_Objects;
};
