#pragma once
// Helpers of the animation tests: the object model with transforms and the
// animation classes, a fake game clock, legacy clips built from constant or
// keyed curves, and a scene that owns its game objects.
#include <string>
#include <vector>

#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/transform/Transform.h"

// The game clock tests move by hand; installed while an AnimationTestScene lives.
class FakeAnimationClock : public GameTimeSource
{
public:
    double GetFixedTime() const override { return m_Time; }
    double GetFrameTime() const override { return m_Time; }
    double GetActiveTime() const override { return m_Time; }
    int32_t GetFrameCount() const override { return 0; }
    double m_Time = 0.0;
};

// The smallest concrete renderer (registered by the tests that use it).
class AnimatedTestRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(AnimatedTestRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()
public:
    AnimatedTestRenderer(MemoryLabel label, ObjectCreationMode mode)
        : Renderer(kRendererMesh, label, mode)
    {
    }
};

// Two keys (0, value) and (length, value), or (0, from) and (length, to) with
// linear slopes.
AnimationCurve MakeLinearFloatCurve(float from, float to, float length);
AnimationCurveVec3 MakeLinearVectorCurve(const Vector3f& from, const Vector3f& to, float length);
AnimationCurveQuat MakeConstantRotationCurve(const Quaternionf& value, float length);

class AnimationTestScene
{
public:
    AnimationTestScene();
    ~AnimationTestScene();
    AnimationTestScene(const AnimationTestScene&) = delete;
    AnimationTestScene& operator=(const AnimationTestScene&) = delete;

    GameObject& Object(const char* name, GameObject* parent = nullptr);
    // A legacy clip named name (loaded, range computed), owned by the scene.
    AnimationClip& Clip(const char* name, bool legacy = true);
    // An Animation on the game object listing the clips, default clip first,
    // loaded with the given mode (0: no automatic play).
    Animation& AddAnimation(GameObject& gameObject, const std::vector<AnimationClip*>& clips, int32_t loadMode = 0,
                            bool playAutomatically = false);
    // Sets the clock and runs the frame phase of the animation update lists.
    void AdvanceTo(double time);

    FakeAnimationClock m_Clock;

private:
    std::vector<GameObject*> m_Roots;
    std::vector<AnimationClip*> m_Clips;
};
