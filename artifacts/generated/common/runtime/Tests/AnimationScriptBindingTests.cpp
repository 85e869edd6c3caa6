// Animation curves bound to the fields of a script: float and bool fields
// through a legacy Animation, reference fields through object curves, the
// script field tables dropped when scripts load again, and scripts that an
// activity curve reaches destroying the animating component.
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace BindingScripts
{
// A script with fields of each bindable sort.
class AnimatedFields : public VeltoEngine::MonoBehaviour
{
public:
    // The curve tests use one field for each outcome: speed and lit take float curves, aim takes
    // object curves, and helper is refused even though it is a reference.
    float speed = 0.0f;
    bool lit = false;
    Ref<VeltoEngine::Transform> aim;
    Ref<VeltoEngine::MonoBehaviour> helper;
};

// Destroys its target at once when it is disabled.
class DisableDestroyer : public VeltoEngine::MonoBehaviour
{
public:
    // This runs while the engine is still deactivating the game object, so the target is destroyed
    // in the middle of whatever caused the deactivation. The count goes up first and is static, so
    // it doesn't depend on the instance.
    void OnDisable()
    {
        ++s_Disables;
        VeltoEngine::Object::DestroyImmediate(target, false);
    }
    Ref<VeltoEngine::Object> target;
    static inline int s_Disables = 0;
};

namespace
{
// The names given here are what the rest of the file works with: curves look fields up as "speed",
// "lit" and so on, so renaming one means changing the curves too.
void DescribeBindingScripts(ambrel::ImageBuilder& image)
{
    image.Add<DisableDestroyer>("BindingTests", "DisableDestroyer",
                                [](ambrel::ClassBuilder<DisableDestroyer>& c)
                                {
                                    c.Parent<VeltoEngine::MonoBehaviour>()
                                        .Field("target", &DisableDestroyer::target)
                                        .Method<&DisableDestroyer::OnDisable>("OnDisable", ambrel::kMethodPrivate);
                                });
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
        // A constructor can't use the fatal checks of the test framework, because they return from
        // the function. This one is therefore non-fatal, and tests that use the fields assert that
        // the pointer is set.
        EXPECT_TRUE(s_BindingScriptsAdded);
        EnsureIcallWorld();
        // The registry is created before a test can ask for a binding, because Binding goes
        // through it. The script asset is created for the same class as the component, and its
        // instance ID is what ties a curve to that class.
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
    // The empty path means the animated object itself. The script's ID says which class the
    // attribute belongs to, and the last argument chooses between an object curve and a float
    // curve.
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
    // Both keys hold 2.5, so the curve gives that value wherever it is sampled and the test need
    // not care about the time. The field starts at 0, so the value must come from the curve.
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
    // Samples directly after Play, without an update pass, and the value must already be in the
    // script field.
    animation->SampleAnimation();
    EXPECT_EQ(world.fields->speed, 2.5f);
    // The size is asserted before the first entry is read. The entry must point at the script
    // component, not at the game object.
    ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation->GetBoundCurves()[0].kind, kLegacyFloat);
    EXPECT_EQ(animation->GetBoundCurves()[0].targetObject, world.behaviour);
    // The Animation needs no call of its own, because it sits on the game object that the world
    // destroys when the test ends.
    DestroyObject(clip);
}

TEST(AnimationScriptBindingTest, EachCurveSortBindsOnlyItsOwnFieldSort)
{
    ScriptBindingWorld world;
    ASSERT_NE(world.fields, nullptr);
    const AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    Transform& transform = *world.gameObject->GetTransform();
    CurveTarget target;

    // A successful bind returns the class of the value, and a refused one returns null. Bool
    // fields have no curve type of their own and are driven by float curves.
    EXPECT_EQ(registry.BindFloatCurve(world.Binding("lit", false), transform, target),
              GetMessageParameterClass(kMessageParameterBool));
    EXPECT_EQ(target.kind, 6);
    // The write turns the float into a bool, and 0.5 already counts as true.
    EXPECT_TRUE(WriteFloatTarget(target, 0.5f));
    EXPECT_TRUE(world.fields->lit);

    // A reference field takes object curves only, a float field float curves only.
    EXPECT_EQ(registry.BindFloatCurve(world.Binding("aim", false), transform, target), nullptr);
    // The same target held kind 6 from the bind above, so a refused bind has to clear it and not
    // leave the old binding usable.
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
    // The result says whether the value changed: the first write stores the new reference and
    // answers true, and repeating it answers false.
    EXPECT_TRUE(WriteObjectTarget(target, aimed));
    EXPECT_FALSE(WriteObjectTarget(target, aimed));
    ASSERT_TRUE(world.fields->aim);
    EXPECT_EQ(ReadObjectTarget(target), aimed);
    // An ID that resolves to nothing stores null.
    EXPECT_TRUE(WriteObjectTarget(target, 0));
    EXPECT_FALSE(world.fields->aim);
    // An empty reference reads back as ID 0, the same value that was written to clear it.
    EXPECT_EQ(ReadObjectTarget(target), 0);
    DestroyScriptTestObject(other);
}

// "m_Enabled" on a script component is served by the script component's own
// binding: a float curve switches the component, an object curve is refused.
TEST(AnimationScriptBindingTest, AnEnabledCurveSwitchesTheScriptComponent)
{
    ScriptBindingWorld world;
    const AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    Transform& transform = *world.gameObject->GetTransform();
    const GenericBinding enabled = world.Binding("m_Enabled", false);
    // The nonzero custom type shows that "m_Enabled" is not looked up among the fields of the
    // script. For an object curve the custom type stays 0, as the last check shows.
    EXPECT_EQ(enabled.customType, 24);
    CurveTarget target;
    ASSERT_EQ(registry.BindFloatCurve(enabled, transform, target), GetMessageParameterClass(kMessageParameterBool));
    EXPECT_EQ(target.target, world.behaviour);
    struct Case
    {
        float value;
        bool enabled;
    };
    // Small values count as off: 0.001 disables the component, while -0.01 enables it, so the size
    // counts and not the sign. The expected states alternate, so from the second case on each
    // write has to change the component.
    for (const Case& c : {Case{0.0f, false}, Case{0.5f, true}, Case{0.001f, false}, Case{-0.01f, true}})
    {
        WriteFloatTarget(target, c.value);
        EXPECT_EQ(world.behaviour->GetEnabled(), c.enabled) << c.value;
        // Reading gives the state of the switch, not the number written: after 0.5 the target
        // reads 1.0.
        EXPECT_EQ(ReadFloatTarget(target), c.enabled ? 1.0f : 0.0f) << c.value;
    }
    EXPECT_EQ(world.Binding("m_Enabled", true).customType, 0) << "no object curve on the switch";
}

TEST(AnimationScriptBindingTest, LoadingScriptsAgainDropsTheScriptFieldTables)
{
    ScriptBindingWorld world;
    ASSERT_NE(world.fields, nullptr);
    AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    CurveTarget target;
    // This first bind builds the field table, so there is something to drop. Without it a count of
    // 0 after the reload would prove nothing.
    ASSERT_NE(registry.BindFloatCurve(world.Binding("speed", false), *world.gameObject->GetTransform(), target),
              nullptr);
    EXPECT_GE(registry.GetScriptFieldTableCount(), 1u);
    GetEngineCallbacks().ScriptsLoaded.Invoke();
    EXPECT_EQ(registry.GetScriptFieldTableCount(), 0u);
    // The next bind builds the table again.
    ASSERT_NE(registry.BindFloatCurve(world.Binding("speed", false), *world.gameObject->GetTransform(), target),
              nullptr);
    // The write goes through the target filled by the second bind, and it shows that the rebuilt
    // table still leads to the right field.
    EXPECT_TRUE(WriteFloatTarget(target, 4.0f));
    EXPECT_EQ(world.fields->speed, 4.0f);
}
// An activity curve hides a child whose script destroys, at once, the
// animating component or its game object. The destruction goes through the
// engine's rules and the update pass stops touching the freed component; the
// rest of the pass runs on.
struct DestroyedMidBlendCase
{
    // Becomes the last part of the test's name, so it may hold only letters and digits and must
    // differ between the cases.
    const char* name;
    bool destroyGameObject;
};
const DestroyedMidBlendCase kDestroyedMidBlendCases[] = {
    {"TheAnimationComponent", false},
    {"ItsGameObject", true},
};

class AnimationDestroyedMidBlendTest : public testing::TestWithParam<DestroyedMidBlendCase>
{
protected:
    AnimationDestroyedMidBlendTest()
    {
        EXPECT_TRUE(s_BindingScriptsAdded);
        EnsureIcallWorld();
        // The test destroys objects in the middle of an update, through the script call and
        // through the engine's rules, so the destruction services are registered first. They are
        // unregistered last, after the clips are gone.
        RegisterObjectDestructionServices();
    }
    ~AnimationDestroyedMidBlendTest() override
    {
        for (AnimationClip* clip : clips)
            DestroyObject(clip);
        UnregisterObjectDestructionServices();
    }
    // Adds an Animation that is already playing a clip of constant curves. The position curve
    // always moves the animated object itself to x = 3. With activity set, a second curve holds
    // the object at path inactive. Without it, path is not used.
    Animation* AddPlayingAnimation(GameObject& gameObject, const char* path, bool activity)
    {
        auto* clip = NewTestObject<AnimationClip>();
        clip->SetLegacy(true);
        clip->SetName("Clip");
        AnimationCurve curve;
        // Both keys are 0, so the object is switched off by the first sample, whatever the time.
        curve.InsertKey(Keyframe(0.0f, 0.0f));
        curve.InsertKey(Keyframe(1.0f, 0.0f));
        if (activity)
            clip->AddFloatCurve(curve, path, GameObject::GetClassInfoStatic(), "m_IsActive");
        AnimationCurveVec3 position;
        position.InsertKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(3.0f, 0.0f, 0.0f)));
        position.InsertKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3.0f, 0.0f, 0.0f)));
        clip->AddPositionCurve(position, "");
        clip->OnLoaded(0);
        // The fixture keeps the clip, because a clip is not destroyed along with the component or
        // game object that played it.
        clips.push_back(clip);
        auto* animation = NewTestObject<Animation>();
        animation->m_PlayAutomatically = false;
        animation->m_Animations.push_back(clip);
        gameObject.AddComponentInternal(animation);
        animation->OnLoaded(0);
        animation->Play("Clip", kStopSameLayer);
        return animation;
    }

    std::vector<AnimationClip*> clips;
};

TEST_P(AnimationDestroyedMidBlendTest, TheUpdatePassLeavesTheDestroyedComponentAlone)
{
    AnimationUpdateLists* lists = GetAnimationUpdateLists();
    ASSERT_NE(lists, nullptr);
    GameObject* tower = NewScriptTestObject("tower");
    GameObject* flag = NewScriptTestObject("flag");
    // The child relation does two jobs: the curve path "flag" is resolved from the tower, and
    // destroying the tower would normally take the flag with it.
    flag->GetTransform()->SetParent(tower->GetTransform(), kTransformWorldPositionStays);
    ::MonoBehaviour* behaviour = AddScript<DisableDestroyer>(*flag);
    auto* script = static_cast<DisableDestroyer*>(behaviour->GetInstance());
    ASSERT_NE(script, nullptr);
    Animation* animation = AddPlayingAnimation(*tower, "flag", true);
    GameObject* other = NewScriptTestObject("other");
    // This component has no part in the destruction. It is the witness that the pass goes on to
    // update the others.
    Animation* otherAnimation = AddPlayingAnimation(*other, "", false);
    ASSERT_TRUE(animation->IsInUpdateList());
    ASSERT_TRUE(otherAnimation->IsInUpdateList());

    const bool destroyGameObject = GetParam().destroyGameObject;
    ::Object* target = destroyGameObject ? static_cast<::Object*>(tower) : animation;
    script->target = Ref<VeltoEngine::Object>(static_cast<VeltoEngine::Object*>(ScriptWrapperOf(target)));
    // Both IDs are read before the update because the pointers may be dead after it. An ID that no
    // longer resolves proves the destruction without touching freed memory.
    const InstanceID animationID = animation->GetInstanceID();
    const InstanceID towerID = tower->GetInstanceID();
    // The counter is static and shared by both cases, so it starts from zero for each.
    DisableDestroyer::s_Disables = 0;
    {
        ScopedLogCapture log;
        // One call sets off the whole chain: the curve value 0 deactivates the flag, its OnDisable
        // destroys the target, and control then returns into the blend of a component that no
        // longer exists.
        lists->Update();
        // The flag's own deactivation is running: it is left out of its
        // parent's destruction (reported) and moves to the root.
        if (destroyGameObject)
            for (const std::string& error : log.Errors())
                EXPECT_NE(error.find("being activated or deactivated"), std::string::npos) << error;
        else
            EXPECT_TRUE(log.Errors().empty());
    }
    EXPECT_EQ(DisableDestroyer::s_Disables, 1);
    EXPECT_EQ(ResolveInstanceID(animationID), nullptr);
    // The tower must be gone in one case and still be there in the other, where just its Animation
    // was destroyed.
    EXPECT_EQ(ResolveInstanceID(towerID) == nullptr, destroyGameObject);
    EXPECT_FALSE(flag->IsSelfActive());
    EXPECT_EQ(flag->GetTransform()->GetParent() == nullptr, destroyGameObject);

    // The other component was updated, and the list keeps it once and has
    // lost the destroyed one.
    EXPECT_FLOAT_EQ(other->GetTransform()->GetLocalPosition().x, 3.0f);
    int32_t otherLinks = 0;
    // The list is circular and its head is a node without a component, so the walk starts behind
    // the head and ends when it comes back to it.
    for (AnimationListNode* node = lists->normal.next; node != &lists->normal; node = node->next)
    {
        // The pointer is dead by now. It is compared as an address and must not be dereferenced.
        EXPECT_NE(node->owner, animation);
        otherLinks += node->owner == otherAnimation ? 1 : 0;
    }
    EXPECT_EQ(otherLinks, 1);

    // The script no longer has a target when the cleanup below disables it once more.
    script->target = Ref<VeltoEngine::Object>();
    DestroyObjectWithRules(other, false);
    // If the tower was destroyed, the flag survived as a root object and has to be removed by
    // itself. Otherwise the flag is still a child, and destroying the tower removes both.
    if (destroyGameObject)
        DestroyObjectWithRules(flag, false);
    else
        DestroyObjectWithRules(tower, false);
}
INSTANTIATE_TEST_SUITE_P(Scripts, AnimationDestroyedMidBlendTest, testing::ValuesIn(kDestroyedMidBlendCases),
                         [](const testing::TestParamInfo<DestroyedMidBlendCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });
} // namespace
} // namespace BindingScripts
