// The conventions every native follows, one behaviour per case: dead self
// objects, booleans, null strings, wrapper binding and colour conversion.
#include <functional>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// Makes sure the script world is there before each case, since these tests create wrappers and
// call natives through them.
class BindingConventionsTest : public testing::Test
{
protected:
    void SetUp() override { EnsureIcallWorld(); }
};

// The returned Ref lets a test go on using the wrapper after the engine object has been destroyed.
Ref<VeltoEngine::GameObject> BindingConventionsWrapperOf(GameObject* gameObject)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(gameObject));
}

TEST_F(BindingConventionsTest, EveryInstanceNativeOnADestroyedSelfRaisesNullReferenceWithAnEmptyMessage)
{
    GameObject* enemy = NewScriptTestObject("Enemy");
    Ref<VeltoEngine::GameObject> wrapper = BindingConventionsWrapperOf(enemy);
    // Fetched while the object is still alive, because get_transform on a destroyed self raises,
    // as the list below checks.
    Ref<VeltoEngine::Transform> transform = wrapper->get_transform();
    DestroyScriptTestObject(enemy);
    // Getters, setters and calls on the transform's wrapper are all included, as the transform is
    // destroyed along with its game object.
    const std::function<void()> calls[] = {
        [&] { wrapper->get_name(); },         [&] { wrapper->set_hideFlags(1); }, [&] { wrapper->get_layer(); },
        [&] { wrapper->SetActive(true); },    [&] { wrapper->get_transform(); },  [&] { transform->get_transform(); },
        [&] { transform->get_gameObject(); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>(call), "");
}

TEST_F(BindingConventionsTest, BooleanTwoActsAsTrueAndBooleanResultsAreZeroOrOne)
{
    GameObject* gameObject = NewScriptTestObject("flag");
    Ref<VeltoEngine::GameObject> wrapper = BindingConventionsWrapperOf(gameObject);
    // Bound by name with int32_t where the script has a Boolean, because a C++ bool would turn 2
    // into 1 before the call. The result is also read as int32_t, so that exactly 0 or 1 can be
    // checked.
    static InternalCall<void(VeltoEngine::GameObject*, int32_t)> s_SetActive(
        "VeltoEngine.GameObject::SetActive(System.Boolean)");
    static InternalCall<int32_t(VeltoEngine::GameObject*)> s_ActiveSelf("VeltoEngine.GameObject::get_activeSelf()");
    // Switched off first, so that the active state seen later can only come from the 2.
    s_SetActive(wrapper.Get(), 0);
    EXPECT_EQ(s_ActiveSelf(wrapper.Get()), 0);
    s_SetActive(wrapper.Get(), 2);
    EXPECT_TRUE(gameObject->IsSelfActive());
    EXPECT_EQ(s_ActiveSelf(wrapper.Get()), 1);
    DestroyScriptTestObject(gameObject);
}

TEST_F(BindingConventionsTest, ANullNameArrivesAsTheEmptyString)
{
    GameObject* gameObject = NewScriptTestObject("named");
    Ref<VeltoEngine::GameObject> wrapper = BindingConventionsWrapperOf(gameObject);
    // The object starts with a non-empty name, so the empty result shows that null replaced it and
    // was not ignored.
    wrapper->set_name(nullptr);
    EXPECT_STREQ(gameObject->GetName(), "");
    EXPECT_EQ(wrapper->get_name()->ToUtf8(), "");
    DestroyScriptTestObject(gameObject);
}

TEST_F(BindingConventionsTest, BindScriptWrapperBindsOnlyTheFirstWrapper)
{
    GameObject* gameObject = NewScriptTestObject("bound");
    ScriptingClassPtr klass = ambrel::ClassOf<VeltoEngine::GameObject>();
    ScriptingObjectPtr first = NewScriptObject(klass);
    ScriptingObjectPtr second = NewScriptObject(klass);
    EXPECT_EQ(BindScriptWrapper(first, gameObject), first);
    EXPECT_EQ(NativeObjectOrNull(first), gameObject);
    // Binding a second wrapper returns the one already bound, and the second stays without an
    // engine object. Callers must therefore go on with the returned wrapper, not the one they
    // passed in.
    EXPECT_EQ(BindScriptWrapper(second, gameObject), first);
    EXPECT_EQ(NativeObjectOrNull(second), nullptr);
    EXPECT_EQ(ScriptWrapperOf(gameObject), first);
    DestroyScriptTestObject(gameObject);
}

// Needs no script world, as only a value conversion is tested.
TEST(BindingConventionsColourTest, ChannelsAreClampedScaledAndRounded)
{
    struct Case
    {
        ColorRGBAf in;
        ColorRGBA32 out;
    };
    // 0.5 * 255 + 0.5 = 128.0 truncates to 128; NaN counts as 0.
    const Case cases[] = {
        {ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f), ColorRGBA32(255, 0, 128, 255)},
        {ColorRGBAf(0.0f, 1.0f / 255.0f, 0.998f, __builtin_nanf("")), ColorRGBA32(0, 1, 254, 0)},
    };
    for (const Case& test : cases)
    {
        const ColorRGBA32 converted = ScriptColorToColor32(test.in);
        EXPECT_EQ(converted.r, test.out.r);
        EXPECT_EQ(converted.g, test.out.g);
        EXPECT_EQ(converted.b, test.out.b);
        EXPECT_EQ(converted.a, test.out.a);
    }
}
} // namespace
