// Collider natives through the script classes: the trigger flag of any
// collider and a sphere collider's radius reach the engine's collider and read
// back from it; a dead collider raises instead of reaching the engine.
#include <functional>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// The physics classes are registered once for the whole program (the mesh
// natives' tests do it); registering them twice only logs class conflicts.
class PhysicsNativesTest : public testing::Test
{
protected:
    void SetUp() override { EnsureIcallWorld(); }

    // A collider of the class on a script-visible object of its own.
    template <typename T>
    T* AddCollider(const char* name)
    {
        m_Object = NewScriptTestObject(name);
        T* collider = NewTestObject<T>();
        m_Object->AddComponentInternal(collider);
        return collider;
    }
    void TearDown() override
    {
        if (m_Object != nullptr)
            DestroyScriptTestObject(m_Object);
    }
    template <typename W>
    static Ref<W> WrapperOf(::Object* collider)
    {
        return Ref<W>::FromObject(ScriptWrapperOf(collider));
    }

    GameObject* m_Object = nullptr;
};

TEST_F(PhysicsNativesTest, TheTriggerFlagOfAnyColliderReachesTheEngineAndReadsBack)
{
    struct Case
    {
        const char* name;
        bool sphere;
    };
    const Case cases[] = {{"sphere", true}, {"box", false}};
    for (const Case& c : cases)
    {
        ::Collider* collider = c.sphere ? static_cast<::Collider*>(AddCollider<::SphereCollider>(c.name))
                                        : AddCollider<::BoxCollider>(c.name);
        Ref<VeltoEngine::Collider> wrapper = WrapperOf<VeltoEngine::Collider>(collider);
        ASSERT_TRUE(wrapper.Get() != nullptr) << c.name;
        EXPECT_FALSE(wrapper->get_isTrigger()) << c.name;
        wrapper->set_isTrigger(true);
        EXPECT_TRUE(collider->GetIsTrigger()) << c.name;
        EXPECT_TRUE(wrapper->get_isTrigger()) << c.name;
        // The engine's own changes are what the script reads.
        collider->SetIsTrigger(false);
        EXPECT_FALSE(wrapper->get_isTrigger()) << c.name;
        DestroyScriptTestObject(m_Object);
        m_Object = nullptr;
    }
}

TEST_F(PhysicsNativesTest, ASphereRadiusReachesTheEngineUnscaledAndReadsBack)
{
    auto* sphere = AddCollider<::SphereCollider>("sphere");
    m_Object->GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Ref<VeltoEngine::SphereCollider> wrapper = WrapperOf<VeltoEngine::SphereCollider>(sphere);
    EXPECT_FLOAT_EQ(wrapper->get_radius(), 0.5f);
    wrapper->set_radius(0.7f);
    EXPECT_FLOAT_EQ(sphere->GetRadius(), 0.7f);
    EXPECT_FLOAT_EQ(wrapper->get_radius(), 0.7f);
    sphere->SetRadius(1.25f);
    EXPECT_FLOAT_EQ(wrapper->get_radius(), 1.25f);
}

TEST_F(PhysicsNativesTest, ADestroyedOrNullColliderRaisesNullReferenceWithAnEmptyMessage)
{
    auto* sphere = AddCollider<::SphereCollider>("doomed");
    Ref<VeltoEngine::SphereCollider> dead = WrapperOf<VeltoEngine::SphereCollider>(sphere);
    DestroyScriptTestObject(m_Object);
    m_Object = nullptr;
    static InternalCall<int32_t(VeltoEngine::Collider*)> s_GetTrigger("VeltoEngine.Collider::get_isTrigger()");
    static InternalCall<float(VeltoEngine::SphereCollider*)> s_GetRadius("VeltoEngine.SphereCollider::get_radius()");
    const std::function<void()> calls[] = {
        [&] { dead->get_isTrigger(); },  [&] { dead->set_isTrigger(true); }, [&] { dead->get_radius(); },
        [&] { dead->set_radius(1.0f); }, [] { s_GetTrigger(nullptr); },      [] { s_GetRadius(nullptr); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>(call), "");
}
} // namespace
