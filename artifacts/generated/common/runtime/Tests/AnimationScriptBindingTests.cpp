// Animation curves bound to the fields of a script: float and bool fields
// through a legacy Animation, reference fields through object curves, and the
// script field tables dropped when scripts load again.
#include <string>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace BindingScripts
{
// A script with fields of each bindable sort.
class AnimatedFields : public VeltoEngine::MonoBehaviour
{
public:
    float speed = 0.0f;
    bool lit = false;
    Ref<VeltoEngine::Transform> aim;
    Ref<VeltoEngine::MonoBehaviour> helper;
};

namespace
{
void DescribeBindingScripts(ambrel::ImageBuilder& image)
{
    image.Add<AnimatedFields>("BindingTests", "AnimatedFields",
                              [](ambrel::ClassBuilder<AnimatedFields>& c)
                              {
                                  c.Parent<VeltoEngine::MonoBehaviour>()
                                      .Field("speed", &AnimatedFields::speed)
                                      .Field("lit", &AnimatedFields::lit)
                                      .Field("aim", &AnimatedFields::aim)
                                      .Field("helper", &AnimatedFields::helper);
                              });
}

// Before the runtime starts: the engine image takes the class when described.
const bool s_BindingScriptsAdded = VeltoEngine::AddVeltoEngineImageExtension(&DescribeBindingScripts);

struct ScriptBindingWorld
{
    ScriptBindingWorld()
    {
        EXPECT_TRUE(s_BindingScriptsAdded);
        EnsureIcallWorld();
        AnimationBindingRegistry::Create();
        script = CreateMonoScriptForClass(ambrel::ClassOf<AnimatedFields>());
        gameObject = NewScriptTestObject("mover");
        behaviour = AddScript<AnimatedFields>(*gameObject);
        fields = static_cast<AnimatedFields*>(behaviour->GetInstance());
    }
    ~ScriptBindingWorld()
    {
        DestroyScriptTestObject(gameObject);
        DestroyObject(script);
    }
    GenericBinding Binding(const char* attribute, bool isObjectCurve) const
    {
        return AnimationBindingRegistry::Get()->MakeGenericBinding("", ::MonoBehaviour::GetClassInfoStatic(),
                                                                   script->GetInstanceID(), attribute, isObjectCurve);
    }

    MonoScript* script = nullptr;
    GameObject* gameObject = nullptr;
    ::MonoBehaviour* behaviour = nullptr;
    AnimatedFields* fields = nullptr;
};

TEST(AnimationScriptBindingTest, ALegacyClipAnimatesTheScriptsFloatField)
{
    ScriptBindingWorld world;
    ASSERT_NE(world.fields, nullptr);
    auto* clip = NewTestObject<AnimationClip>();
    clip->SetLegacy(true);
    AnimationCurve curve;
    curve.InsertKey(Keyframe(0.0f, 2.5f));
    curve.InsertKey(Keyframe(1.0f, 2.5f));
    clip->AddFloatCurve(curve, "", ::MonoBehaviour::GetClassInfoStatic(), "speed", world.script);
    clip->SetName("Run");
    clip->OnLoaded(0);
    auto* animation = NewTestObject<Animation>();
    animation->m_PlayAutomatically = false;
    animation->m_Animations.push_back(clip);
    world.gameObject->AddComponentInternal(animation);
    animation->OnLoaded(0);
    animation->Play("Run", kStopSameLayer);
    animation->SampleAnimation();
    EXPECT_EQ(world.fields->speed, 2.5f);
    ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation->GetBoundCurves()[0].kind, kLegacyFloat);
    EXPECT_EQ(animation->GetBoundCurves()[0].targetObject, world.behaviour);
    DestroyObject(clip);
}

TEST(AnimationScriptBindingTest, EachCurveSortBindsOnlyItsOwnFieldSort)
{
    ScriptBindingWorld world;
    ASSERT_NE(world.fields, nullptr);
    const AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    Transform& transform = *world.gameObject->GetTransform();
    CurveTarget target;

    EXPECT_EQ(registry.BindFloatCurve(world.Binding("lit", false), transform, target),
              GetMessageParameterClass(kMessageParameterBool));
    EXPECT_EQ(target.kind, 6);
    EXPECT_TRUE(WriteFloatTarget(target, 0.5f));
    EXPECT_TRUE(world.fields->lit);

    // A reference field takes object curves only, a float field float curves only.
    EXPECT_EQ(registry.BindFloatCurve(world.Binding("aim", false), transform, target), nullptr);
    EXPECT_EQ(target.kind, 0);
    EXPECT_EQ(registry.BindObjectCurve(world.Binding("speed", true), transform, target), nullptr);
    EXPECT_EQ(target.kind, 0);
    // Script references to MonoBehaviour are not animated as objects.
    EXPECT_EQ(registry.BindObjectCurve(world.Binding("helper", true), transform, target), nullptr);

    ASSERT_EQ(registry.BindObjectCurve(world.Binding("aim", true), transform, target), Transform::GetClassInfoStatic());
    EXPECT_EQ(target.kind, 9);
    EXPECT_EQ(target.target, world.behaviour);
    GameObject* other = NewScriptTestObject("aimed");
    const InstanceID aimed = other->GetTransform()->GetInstanceID();
    EXPECT_TRUE(WriteObjectTarget(target, aimed));
    EXPECT_FALSE(WriteObjectTarget(target, aimed));
    ASSERT_TRUE(world.fields->aim);
    EXPECT_EQ(ReadObjectTarget(target), aimed);
    // An ID that resolves to nothing stores null.
    EXPECT_TRUE(WriteObjectTarget(target, 0));
    EXPECT_FALSE(world.fields->aim);
    EXPECT_EQ(ReadObjectTarget(target), 0);
    DestroyScriptTestObject(other);
}

TEST(AnimationScriptBindingTest, LoadingScriptsAgainDropsTheScriptFieldTables)
{
    ScriptBindingWorld world;
    ASSERT_NE(world.fields, nullptr);
    AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    CurveTarget target;
    ASSERT_NE(registry.BindFloatCurve(world.Binding("speed", false), *world.gameObject->GetTransform(), target),
              nullptr);
    EXPECT_GE(registry.GetScriptFieldTableCount(), 1u);
    GetEngineCallbacks().ScriptsLoaded.Invoke();
    EXPECT_EQ(registry.GetScriptFieldTableCount(), 0u);
    // The next bind builds the table again.
    ASSERT_NE(registry.BindFloatCurve(world.Binding("speed", false), *world.gameObject->GetTransform(), target),
              nullptr);
    EXPECT_TRUE(WriteFloatTarget(target, 4.0f));
    EXPECT_EQ(world.fields->speed, 4.0f);
}
} // namespace
} // namespace BindingScripts
