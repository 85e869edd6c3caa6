#include "Runtime/animation/Tests/AnimationTestSupport.h"

#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

VELTO_IMPLEMENT_OBJECT_CLASS(AnimatedTestRenderer, "AnimatedTestRenderer", "", 9464, kClassFlagsNone)

template <typename TransferFunction>
void AnimatedTestRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(AnimatedTestRenderer)

namespace
{
const TestClassRegistration s_RegisterAnimationGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_RegisterAnimationTestClasses(&RegisterAnimationClasses);
} // namespace

AnimationCurve MakeLinearFloatCurve(float from, float to, float length)
{
    AnimationCurve curve;
    const float slope = (to - from) / length;
    Keyframe first(0.0f, from);
    first.inSlope = first.outSlope = slope;
    Keyframe last(length, to);
    last.inSlope = last.outSlope = slope;
    curve.InsertKey(first);
    curve.InsertKey(last);
    return curve;
}

AnimationCurveVec3 MakeLinearVectorCurve(const Vector3f& from, const Vector3f& to, float length)
{
    AnimationCurveVec3 curve;
    const Vector3f slope = (to - from) * (1.0f / length);
    KeyframeTpl<Vector3f> first(0.0f, from);
    first.inSlope = first.outSlope = slope;
    KeyframeTpl<Vector3f> last(length, to);
    last.inSlope = last.outSlope = slope;
    curve.InsertKey(first);
    curve.InsertKey(last);
    return curve;
}

AnimationCurveQuat MakeConstantRotationCurve(const Quaternionf& value, float length)
{
    AnimationCurveQuat curve;
    KeyframeTpl<Quaternionf> first(0.0f, value);
    first.inSlope = first.outSlope = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    KeyframeTpl<Quaternionf> last(length, value);
    last.inSlope = last.outSlope = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    curve.InsertKey(first);
    curve.InsertKey(last);
    return curve;
}

AnimationTestScene::AnimationTestScene()
{
    EnsureTransformTestEnvironment();
    GameTimeSourceSlot().Register(&m_Clock);
}

AnimationTestScene::~AnimationTestScene()
{
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        DestroyTransformObject(*it);
    for (AnimationClip* clip : m_Clips)
        DestroyObject(clip);
    GameTimeSourceSlot().Register(nullptr);
}

GameObject& AnimationTestScene::Object(const char* name, GameObject* parent)
{
    GameObject* gameObject = NewTransformObject(name);
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent->GetTransform(), kTransformWorldPositionStays);
    else
        m_Roots.push_back(gameObject);
    return *gameObject;
}

AnimationClip& AnimationTestScene::Clip(const char* name, bool legacy)
{
    auto* clip = NewTestObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(legacy);
    m_Clips.push_back(clip);
    return *clip;
}

Animation& AnimationTestScene::AddAnimation(GameObject& gameObject, const std::vector<AnimationClip*>& clips,
                                            int32_t loadMode, bool playAutomatically)
{
    auto* animation = NewTestObject<Animation>();
    animation->m_PlayAutomatically = playAutomatically;
    for (AnimationClip* clip : clips)
        animation->m_Animations.push_back(clip);
    if (!clips.empty())
        animation->m_Animation = clips.front();
    gameObject.AddComponentInternal(animation);
    animation->OnLoaded(loadMode);
    return *animation;
}

void AnimationTestScene::AdvanceTo(double time)
{
    m_Clock.m_Time = time;
    GetAnimationUpdateLists()->Update();
}
