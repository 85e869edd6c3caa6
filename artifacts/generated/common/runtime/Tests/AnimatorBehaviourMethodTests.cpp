// The state-machine behaviour messages in the script class caches: which
// methods fill the seven slots (22-28), and the two flags the animation module
// writes into every new cache.
#include <string>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/animation/SorvikAnimation.h"
#include "Scripts/VeltoEngine/StateMachineBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace BehaviourMethodScripts
{
using VeltoEngine::AnimatorStateInfo;
using Playable = VeltoEngine::Experimental::Director::AnimatorControllerPlayable;
using AnimatorRef = Ref<VeltoEngine::Animator>;

// The baseline: three parameters of the expected types. The handler bodies in these classes are
// empty because the tests look only at whether a slot is filled and never send a message.
class EnterThree : public VeltoEngine::StateMachineBehaviour
{
public:
    static constexpr const char* kMessage = "OnStateEnter";
    void Enter(AnimatorRef, AnimatorStateInfo, int32_t) {}
};
class EnterFour : public VeltoEngine::StateMachineBehaviour
{
public:
    static constexpr const char* kMessage = "OnStateEnter";
    void Enter(AnimatorRef, AnimatorStateInfo, int32_t, Playable) {}
};
// Three parameters like EnterThree, but with an int32_t where the state information belongs. The
// count matches and the types don't, which leaves the slot empty.
class EnterWrongTypes : public VeltoEngine::StateMachineBehaviour
{
public:
    static constexpr const char* kMessage = "OnStateEnter";
    void Enter(AnimatorRef, int32_t, int32_t) {}
};
// Zero parameters is neither the three- nor the four-parameter form. The types are then not
// compared, and the method is expected in the slot all the same.
class EnterNoParameters : public VeltoEngine::StateMachineBehaviour
{
public:
    static constexpr const char* kMessage = "OnStateEnter";
    void Enter() {}
};
class MachineEnterTwo : public VeltoEngine::StateMachineBehaviour
{
public:
    static constexpr const char* kMessage = "OnStateMachineEnter";
    void Enter(AnimatorRef, int32_t) {}
};
// The count of two is right for this message, but the second parameter is a float instead of an
// int32_t.
class MachineEnterWrongTypes : public VeltoEngine::StateMachineBehaviour
{
public:
    static constexpr const char* kMessage = "OnStateMachineEnter";
    void Enter(AnimatorRef, float) {}
};
// Declares no handler, so whatever a lookup finds could only come from the parent class.
class BaseOnly : public VeltoEngine::StateMachineBehaviour
{
};
class Shared : public VeltoEngine::StateMachineBehaviour
{
};
// The counterexample for the cache flags: a script class with a different parent.
class NotABehaviour : public VeltoEngine::MonoBehaviour
{
};

namespace
{
// Needs T to have both Enter and kMessage. BaseOnly, Shared and NotABehaviour have neither and are
// therefore registered one by one below.
template <typename T>
void AddBehaviour(ambrel::ImageBuilder& image, const char* name)
{
    // The type of c depends on T, so the calls need the template keyword; otherwise the angle
    // bracket would be parsed as a less-than sign.
    image.Add<T>("BehaviourMethodTests", name,
                 [](ambrel::ClassBuilder<T>& c)
                 { c.template Parent<VeltoEngine::StateMachineBehaviour>().template Method<&T::Enter>(T::kMessage); });
}

void DescribeBehaviourMethodScripts(ambrel::ImageBuilder& image)
{
    AddBehaviour<EnterThree>(image, "EnterThree");
    AddBehaviour<EnterFour>(image, "EnterFour");
    AddBehaviour<EnterWrongTypes>(image, "EnterWrongTypes");
    AddBehaviour<EnterNoParameters>(image, "EnterNoParameters");
    AddBehaviour<MachineEnterTwo>(image, "MachineEnterTwo");
    AddBehaviour<MachineEnterWrongTypes>(image, "MachineEnterWrongTypes");
    image.Add<BaseOnly>("BehaviourMethodTests", "BaseOnly",
                        [](ambrel::ClassBuilder<BaseOnly>& c) { c.Parent<VeltoEngine::StateMachineBehaviour>(); });
    image.Add<Shared>(
        "BehaviourMethodTests", "Shared",
        [](ambrel::ClassBuilder<Shared>& c)
        { c.Parent<VeltoEngine::StateMachineBehaviour>().Attribute<VeltoEngine::SharedBetweenAnimatorsAttribute>(); });
    image.Add<NotABehaviour>("BehaviourMethodTests", "NotABehaviour",
                             [](ambrel::ClassBuilder<NotABehaviour>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
}

const bool s_BehaviourMethodScriptsAdded = VeltoEngine::AddVeltoEngineImageExtension(&DescribeBehaviourMethodScripts);

struct BehaviourSlotCase
{
    const char* name;
    // A function rather than a class pointer, because the table is filled during static
    // initialisation. The class is looked up only when the test body calls this, after SetUp has
    // run EnsureIcallWorld.
    ScriptingClassPtr (*klass)();
    int32_t slot;
    bool found;
};

template <typename T>
ScriptingClassPtr ClassFor()
{
    return ambrel::ClassOf<T>();
}

// The last row uses EnterThree again but asks for slot 23: the class fills 22 with OnStateEnter
// and has no OnStateExit, so 23 stays empty.
const BehaviourSlotCase kBehaviourSlotCases[] = {
    {"StateMessageWithThreeParameters", &ClassFor<EnterThree>, 22, true},
    {"StateMessageWithThePlayableFourth", &ClassFor<EnterFour>, 22, true},
    {"StateMessageOfOtherTypesIsAbsent", &ClassFor<EnterWrongTypes>, 22, false},
    {"OtherParameterCountIsTakenUnchecked", &ClassFor<EnterNoParameters>, 22, true},
    {"StateMachineMessageWithTwoParameters", &ClassFor<MachineEnterTwo>, 27, true},
    {"StateMachineMessageOfOtherTypesIsAbsent", &ClassFor<MachineEnterWrongTypes>, 27, false},
    {"TheBaseClassesEmptyMethodsAreAbsent", &ClassFor<BaseOnly>, 22, false},
    {"AMessageTheClassLacksStaysEmpty", &ClassFor<EnterThree>, 23, false},
};

class BehaviourSlotTest : public testing::TestWithParam<BehaviourSlotCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_BehaviourMethodScriptsAdded);
        EnsureIcallWorld();
    }
};

TEST_P(BehaviourSlotTest, FillsTheSlotByTheParameterList)
{
    const BehaviourSlotCase& c = GetParam();
    // Confirms that the row's number still belongs to the message it is meant for. Any slot other
    // than 22 or 23 is taken to be OnStateMachineEnter, so a row for another message needs its own
    // branch here.
    EXPECT_STREQ(BuiltinScriptMethodName(c.slot), c.slot == 22   ? "OnStateEnter"
                                                  : c.slot == 23 ? "OnStateExit"
                                                                 : "OnStateMachineEnter");
    // Each cache built here is handed back with ReleaseScriptCache at the end of the test.
    MonoScriptCache* cache = MonoScriptCache::Build(c.klass(), 0, 0);
    ASSERT_NE(cache, nullptr);
    // Guards the lookup below; slot 27, for example, needs at least 28 entries.
    ASSERT_GT(cache->methods.size(), static_cast<size_t>(c.slot));
    EXPECT_EQ(cache->GetMethod(c.slot).method != nullptr, c.found);
    // Holds for the rows with an empty slot too, because the flag follows from the parent class
    // and not from the handlers found.
    EXPECT_TRUE(cache->isStateMachineBehaviour);
    ReleaseScriptCache(cache);
}

// The row's name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Icall, BehaviourSlotTest, testing::ValuesIn(kBehaviourSlotCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BehaviourCacheFlagsTest, NewCachesLearnWhetherTheyAreBehavioursAndWhetherTheyAreShared)
{
    ASSERT_TRUE(s_BehaviourMethodScriptsAdded);
    EnsureIcallWorld();
    struct Expected
    {
        ScriptingClassPtr klass;
        bool behaviour;
        bool shared;
    };
    // The list is built after EnsureIcallWorld, so the classes can be stored directly. Shared and
    // BaseOnly differ only in the attribute, which ties the second flag to it, while NotABehaviour
    // shows both flags off.
    for (const Expected& e :
         {Expected{ambrel::ClassOf<Shared>(), true, true}, Expected{ambrel::ClassOf<BaseOnly>(), true, false},
          Expected{ambrel::ClassOf<NotABehaviour>(), false, false}})
    {
        MonoScriptCache* cache = MonoScriptCache::Build(e.klass, 0, 0);
        ASSERT_NE(cache, nullptr);
        // The class name is added because one loop covers all three classes and the values alone
        // would not tell which one failed.
        EXPECT_EQ(cache->isStateMachineBehaviour, e.behaviour) << ClassName(e.klass);
        EXPECT_EQ(cache->sharedBetweenAnimators, e.shared) << ClassName(e.klass);
        ReleaseScriptCache(cache);
    }
}
} // namespace
} // namespace BehaviourMethodScripts
