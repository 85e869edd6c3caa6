// Transform natives through declarations of the script side's shape.
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using TransformNativesScriptTransform = VeltoEngine::Transform;

// The cast gives the wrapper the script class's type, so it can be passed as a native's self
// argument and compared by pointer with what a native returns.
TransformNativesScriptTransform* TransformNativesTestWrapper(Transform* transform)
{
    return static_cast<TransformNativesScriptTransform*>(ScriptWrapperOf(transform));
}

TEST(TransformNativesTest, ChildIndexesOutsideTheListRaise)
{
    EnsureIcallWorld();
    GameObject* parent = NewScriptTestObject("parent");
    GameObject* child = NewScriptTestObject("child");
    child->GetTransform()->SetParent(parent->GetTransform(), kTransformWorldPositionStays);
    // The function type and the quoted signature are written separately, so a change to the
    // native's parameters has to be made in both.
    static InternalCall<TransformNativesScriptTransform*(TransformNativesScriptTransform*, int32_t)> s_GetChild(
        "VeltoEngine.Transform::GetChild(System.Int32)");
    static InternalCall<int32_t(TransformNativesScriptTransform*)> s_ChildCount(
        "VeltoEngine.Transform::get_childCount()");
    TransformNativesScriptTransform* self = TransformNativesTestWrapper(parent->GetTransform());
    ASSERT_EQ(s_ChildCount(self), 1);
    EXPECT_EQ(s_GetChild(self, 0), TransformNativesTestWrapper(child->GetTransform()));
    // With one child only index 0 is valid. -1 is the step below the range and 1, equal to the
    // count, the step past it, which a check written as "greater than the count" would let
    // through.
    for (int32_t index : {-1, 1})
    {
        EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { s_GetChild(self, index); }),
                  "Transform child out of bounds");
    }
    DestroyScriptTestObject(parent);
}

TEST(TransformNativesTest, PositionsCrossByReferenceAndLookAtItsOwnPositionChangesNothing)
{
    EnsureIcallWorld();
    GameObject* gameObject = NewScriptTestObject("turret");
    TransformNativesScriptTransform* self = TransformNativesTestWrapper(gameObject->GetTransform());
    static InternalCall<void(TransformNativesScriptTransform*, Vector3f*)> s_SetPosition(
        "VeltoEngine.Transform::INTERNAL_set_position(VeltoEngine.Vector3&)");
    static InternalCall<void(TransformNativesScriptTransform*, Vector3f*)> s_GetPosition(
        "VeltoEngine.Transform::INTERNAL_get_position(VeltoEngine.Vector3&)");
    static InternalCall<void(TransformNativesScriptTransform*, Vector3f*, Vector3f*)> s_LookAt(
        "VeltoEngine.Transform::INTERNAL_CALL_LookAt(VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&)");
    Vector3f position(1.0f, 2.0f, 3.0f);
    s_SetPosition(self, &position);
    // A second vector receives the answer, so equality shows the value came back from the
    // transform.
    Vector3f read;
    s_GetPosition(self, &read);
    EXPECT_EQ(read, position);

    const Quaternionf before = gameObject->GetTransform()->GetRotation();
    Vector3f up(0.0f, 1.0f, 0.0f);
    // The target equals the position set above, so the direction has length zero and nothing to
    // turn towards; the rotation must stay exactly as it was.
    s_LookAt(self, &position, &up);
    EXPECT_EQ(gameObject->GetTransform()->GetRotation(), before);

    // Straight up, parallel to the up vector: the builder refuses and the
    // shortest turn from forward is taken.
    Vector3f above(1.0f, 12.0f, 3.0f);
    s_LookAt(self, &above, &up);
    const Vector3f forward = RotateVectorByQuat(gameObject->GetTransform()->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f));
    // From (1, 2, 3) the target (1, 12, 3) lies at (0, 10, 0), so forward becomes (0, 1, 0). With
    // y this close to 1, a unit vector has almost nothing left for x and z, which need no check.
    EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
    DestroyScriptTestObject(gameObject);
}
} // namespace
