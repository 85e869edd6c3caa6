// The script-side transform and the instantiate-at forms, run against the
// engine's own natives in the script component world.
#include <cmath>
#include <functional>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::Quaternion;
using VeltoEngine::Vector3;
using ScriptTransform = VeltoEngine::Transform;

// The rotation natives come with another part of the engine; these stand-ins
// compute them with the engine's math (Z, then X, then Y).
void TransformInterfaceFromEulerRad(Vector3f* euler, Quaternionf* result)
{
    *result = QuaternionFromEulerOrder(*euler, 4);
}
void TransformInterfaceToEulerRad(Quaternionf* rotation, Vector3f* result)
{
    *result = QuaternionToEulerOrder(*rotation, 4);
}
// The conjugate equals the inverse only for a rotation of unit length, so callers must hand in
// normalised quaternions. A scaled one would give a wrong result without any error.
void TransformInterfaceInverse(Quaternionf* rotation, Quaternionf* result)
{
    *result = Conjugate(*rotation);
}

// Sine and cosine of 45 degrees: a quaternion holds half the turn's angle, so 90 degrees about y
// is (0, sin 45, 0, cos 45).
const float kTransformInterfaceHalfSqrt2 = 0.70710677f;
// 90 degrees about y.
const Quaternionf kTransformInterfaceQuarterTurnY(0.0f, kTransformInterfaceHalfSqrt2, 0.0f,
                                                  kTransformInterfaceHalfSqrt2);

// Each test builds engine objects through Make, reaches them from the script side through Wrap,
// and compares the two views. Whatever is listed in m_Objects is destroyed after the test, so a
// listed object must still be alive at that point.
class TransformInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        RuntimeApiAddInternalCall("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
                                  reinterpret_cast<const void*>(&TransformInterfaceFromEulerRad));
        RuntimeApiAddInternalCall("VeltoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad",
                                  reinterpret_cast<const void*>(&TransformInterfaceToEulerRad));
        RuntimeApiAddInternalCall("VeltoEngine.Quaternion::INTERNAL_CALL_Inverse",
                                  reinterpret_cast<const void*>(&TransformInterfaceInverse));
    }
    void TearDown() override
    {
        // Destroying a root takes its children with it: pick the roots first.
        std::vector<GameObject*> roots;
        // The parents are read in a pass of their own, before anything is destroyed. Destroying
        // inside this loop would leave later entries pointing at children that went with their
        // root. With a holder and a clone under it, only the holder is picked.
        for (GameObject* gameObject : m_Objects)
            if (gameObject->GetTransform()->GetParent() == nullptr)
                roots.push_back(gameObject);
        for (GameObject* gameObject : roots)
            DestroyScriptTestObject(gameObject);
    }

    // Records the object for TearDown. A test that destroys its object itself must call
    // NewScriptTestObject directly, or TearDown would read a dead pointer.
    GameObject* Make(const char* name)
    {
        GameObject* gameObject = NewScriptTestObject(name);
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    // Tests call this again for the same object and compare the results with ==, so two wraps of
    // one transform have to compare equal.
    static Ref<ScriptTransform> Wrap(GameObject* gameObject)
    {
        return Ref<ScriptTransform>::FromObject(ScriptWrapperOf(gameObject->GetTransform()));
    }

    // Raw pointers, including clones that a test adds by hand. A child may be listed beside its
    // parent, but its root must be listed too, or neither is destroyed.
    std::vector<GameObject*> m_Objects;
};

// Compares a script vector with an engine vector, one component at a time and with an absolute
// tolerance. The checks are non-fatal, so one failure still reports the other components.
void ExpectNear(Vector3 actual, Vector3f expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Writes through the script wrapper and reads through the engine, then reads back through the
// wrapper. The later transform checks depend on the position, turn and scale set at the start.
TEST_F(TransformInterfaceTest, PosesCrossAsTheEngineValues)
{
    GameObject* tower = Make("tower");
    Ref<ScriptTransform> t = Wrap(tower);
    t->set_position(Vector3(1.0f, 2.0f, 3.0f));
    t->set_rotation(Quaternion(0.0f, kTransformInterfaceHalfSqrt2, 0.0f, kTransformInterfaceHalfSqrt2));
    t->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(tower->GetTransform()->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    // No absolute value is taken here, so the sign has to survive as well: the negated quaternion
    // is the same rotation but would give -1 and fail.
    EXPECT_NEAR(Dot(tower->GetTransform()->GetRotation(), kTransformInterfaceQuarterTurnY), 1.0f, 1e-6f);
    EXPECT_EQ(tower->GetTransform()->GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));

    const Vector3 position = t->get_position();
    EXPECT_EQ(Vector3f(position.x, position.y, position.z), Vector3f(1.0f, 2.0f, 3.0f));
    const Quaternion rotation = t->get_localRotation();
    // The expected value is read from the engine, so this exact comparison tests the crossing of
    // the four components and not the rotation arithmetic.
    EXPECT_EQ(Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w), tower->GetTransform()->GetLocalRotation());
    const Vector3 lossy = t->get_lossyScale();
    EXPECT_EQ(Vector3f(lossy.x, lossy.y, lossy.z), tower->GetTransform()->GetLossyScale());

    // Element (r, c) at r + 4c on both sides.
    const Matrix4x4f engine = tower->GetTransform()->GetWorldToLocalMatrix();
    const VeltoEngine::Matrix4x4 script = t->get_worldToLocalMatrix();
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            EXPECT_EQ(script.GetElementRowColumn(row, column), engine.Get(row, column)) << row << "," << column;

    // Scale, then turn, then move: (0, 0, 1) doubles to (0, 0, 2), the quarter turn about y takes
    // it to (2, 0, 0), and adding (1, 2, 3) gives (3, 2, 3). The next check runs the same path
    // backwards.
    ExpectNear(t->TransformPoint(Vector3(0.0f, 0.0f, 1.0f)), Vector3f(3.0f, 2.0f, 3.0f));
    ExpectNear(t->InverseTransformPoint(Vector3(3.0f, 2.0f, 3.0f)), Vector3f(0.0f, 0.0f, 1.0f));
    // Directions are only turned. The result has length 1 although the scale is 2, and the
    // position does not enter.
    ExpectNear(t->TransformDirection(Vector3(0.0f, 0.0f, 1.0f)), Vector3f(1.0f, 0.0f, 0.0f));
    ExpectNear(t->InverseTransformDirection(Vector3(1.0f, 0.0f, 0.0f)), Vector3f(0.0f, 0.0f, 1.0f));
    ExpectNear(t->ForwardDirection(), Vector3f(1.0f, 0.0f, 0.0f));
    // Up stays as it was because the turn is about y itself.
    ExpectNear(t->UpDirection(), Vector3f(0.0f, 1.0f, 0.0f));
}

// The same step along x is taken in both spaces. World adds it unchanged, ending at (6, 0, 5);
// Self turns it first, and the quarter turn takes +x to -z, ending at (5, 0, 4).
TEST_F(TransformInterfaceTest, TranslateByMovesInWorldOrOwnAxes)
{
    struct Case
    {
        VeltoEngine::Space space;
        Vector3f moved;
    };
    for (const Case& c : {Case{VeltoEngine::Space::World, Vector3f(1.0f, 0.0f, 0.0f)},
                          Case{VeltoEngine::Space::Self, Vector3f(0.0f, 0.0f, -1.0f)}})
    {
        // A fresh object for each case, so the first move cannot add to the second.
        GameObject* mover = Make("mover");
        mover->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 5.0f));
        mover->GetTransform()->SetRotation(kTransformInterfaceQuarterTurnY);
        Wrap(mover)->TranslateBy(Vector3(1.0f, 0.0f, 0.0f), c.space);
        ExpectNear(Wrap(mover)->get_position(), Vector3f(5.0f, 0.0f, 5.0f) + c.moved);
    }
}

TEST_F(TransformInterfaceTest, EulerAnglesAndTurnsComposeOnTheScriptSide)
{
    GameObject* turret = Make("turret");
    Ref<ScriptTransform> t = Wrap(turret);
    // Written as -90 and expected back as 270: the angles read back are brought into the positive
    // range, so callers cannot count on getting the number they set.
    t->SetLocalEulerDegrees(Vector3(0.0f, -90.0f, 0.0f));
    const Vector3 euler = t->LocalEulerDegrees();
    EXPECT_NEAR(euler.x, 0.0f, 1e-3f);
    EXPECT_NEAR(euler.y, 270.0f, 1e-3f);
    EXPECT_NEAR(euler.z, 0.0f, 1e-3f);

    // From a quarter turn about x, turning 90 degrees about world y: with
    // unit rotations the world form is q * R, the local form R * q.
    const Quaternionf start = QuaternionFromEulerOrder(Vector3f(1.5707964f, 0.0f, 0.0f), 4);
    // The engine helper takes radians, 1.5707964 being 90 degrees, while RotateByEuler below takes
    // degrees.
    const Quaternionf turn = QuaternionFromEulerOrder(Vector3f(0.0f, 1.5707964f, 0.0f), 4);
    struct Case
    {
        VeltoEngine::Space space;
        Quaternionf expected;
    };
    // The two turns are about different axes and so do not commute. The two products differ, and a
    // mix-up of the spaces would show.
    for (const Case& c : {Case{VeltoEngine::Space::World, turn * start}, Case{VeltoEngine::Space::Self, start * turn}})
    {
        // The rotation is put back before each case, since RotateByEuler builds on the current
        // one.
        turret->GetTransform()->SetRotation(start);
        t->RotateByEuler(0.0f, 90.0f, 0.0f, c.space);
        const Quaternionf actual = turret->GetTransform()->GetRotation();
        // A quaternion and its negative are the same rotation, and the product may come out with
        // either sign, so only the size of the dot product counts.
        EXPECT_NEAR(std::fabs(Dot(actual, c.expected)), 1.0f, 1e-5f) << static_cast<int>(c.space);
    }
}

// One hierarchy is carried through the whole test, so each step starts from the parent, position
// and sibling order the previous one left.
TEST_F(TransformInterfaceTest, ReparentingKeepsTheWorldPoseOrTheLocalValuesAndRefusesCycles)
{
    GameObject* base = Make("base");
    GameObject* arm = Make("arm");
    base->GetTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    arm->GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    Ref<ScriptTransform> b = Wrap(base);
    Ref<ScriptTransform> a = Wrap(arm);
    EXPECT_TRUE(a->get_parent() == nullptr);
    EXPECT_TRUE(a->get_root() == a);

    // Setting the parent this way keeps the world pose: the arm stays at x = 1, so under a base at
    // x = 10 its local x becomes 1 - 10 = -9.
    a->set_parent(b);
    EXPECT_TRUE(a->get_parent() == b);
    ExpectNear(a->get_position(), Vector3f(1.0f, 0.0f, 0.0f));
    ExpectNear(a->get_localPosition(), Vector3f(-9.0f, 0.0f, 0.0f));
    EXPECT_TRUE(a->IsChildOf(b));
    // A transform counts as a child of itself, so callers that want strict descendants must rule
    // out equality themselves.
    EXPECT_TRUE(a->IsChildOf(a));
    EXPECT_FALSE(b->IsChildOf(a));
    EXPECT_TRUE(a->get_root() == b);
    EXPECT_TRUE(b->Find(Ref<System::String>(System::String::New("arm"))) == a);
    EXPECT_TRUE(b->Find(Ref<System::String>(System::String::New("leg"))) == nullptr);

    // A cycle is refused silently.
    b->set_parent(a);
    EXPECT_TRUE(b->get_parent() == nullptr);
    EXPECT_TRUE(a->get_parent() == b);

    // With false the local values are kept instead. The local x of -9 becomes the world x once the
    // base's 10 is no longer added.
    a->SetParent(nullptr, false);
    ExpectNear(a->get_position(), Vector3f(-9.0f, 0.0f, 0.0f));
    // The form without the flag keeps the world pose, like set_parent: x stays at -9 in the world.
    a->SetParent(b);
    ExpectNear(a->get_position(), Vector3f(-9.0f, 0.0f, 0.0f));

    GameObject* second = Make("second");
    // A new child goes to the end, so this one lands at index 1 behind the arm. SetAsFirstSibling
    // then moves it to 0 and pushes the arm to 1.
    Wrap(second)->SetParent(b);
    EXPECT_TRUE(b->GetChild(1) == Wrap(second));
    Wrap(second)->SetAsFirstSibling();
    EXPECT_TRUE(b->GetChild(0) == Wrap(second));
    EXPECT_TRUE(b->GetChild(1) == a);
    // The current parent again changes nothing, not even the sibling order.
    Wrap(second)->set_parent(b);
    // Detaching and appending again would have put it at index 1.
    EXPECT_TRUE(b->GetChild(0) == Wrap(second));
    EXPECT_EQ(b->get_childCount(), 2);
}

TEST_F(TransformInterfaceTest, TheChildWalkReadsTheCountAtEveryStep)
{
    GameObject* parent = Make("parent");
    Ref<ScriptTransform> p = Wrap(parent);
    Ref<ScriptTransform> children[3];
    for (Ref<ScriptTransform>& child : children)
    {
        child = Wrap(Make("child"));
        // Attaching in array order makes the array index equal the child index, which the walk
        // below relies on.
        child->SetParent(p);
    }
    // The walk starts before the first child, so MoveNext has to succeed before the current child
    // is read.
    Ref<ScriptTransform::ChildEnumerator> walk = p->GetEnumerator();
    for (int32_t index = 0; index < 3; ++index)
    {
        ASSERT_TRUE(walk->MoveNext());
        EXPECT_TRUE(walk->CurrentTransform() == children[index]);
        EXPECT_EQ(walk->get_Current().GetObject(), children[index].GetObject());
    }
    EXPECT_FALSE(walk->MoveNext());
    // Once MoveNext has returned false the position is past the last child, and reading the
    // current one raises instead of repeating it.
    EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { walk->get_Current(); }),
              "Transform child out of bounds");

    walk->Reset();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_TRUE(walk->CurrentTransform() == children[0]);
    // A child added during the walk is visited.
    Ref<ScriptTransform> late = Wrap(Make("late"));
    late->SetParent(p);
    int32_t rest = 0;
    while (walk->MoveNext())
        ++rest;
    // One of the three children was already visited when the fourth was attached, which leaves 2 +
    // 1 = 3 steps. A count taken at the start of the walk would give 2.
    EXPECT_EQ(rest, 3);
    // With four children the valid indices are 0 to 3, so these are the nearest values outside on
    // either side.
    for (int32_t index : {-1, 4})
        EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { p->GetChild(index); }),
                  "Transform child out of bounds");
}

TEST_F(TransformInterfaceTest, EveryMemberOfADestroyedTransformRaisesNullReference)
{
    // Not made through Make, because the test destroys it itself and TearDown must not see it
    // again.
    GameObject* doomed = NewScriptTestObject("doomed");
    // The wrapper is taken while the engine object still exists. The reference then keeps the
    // script object reachable after its engine side is gone.
    Ref<ScriptTransform> t = Wrap(doomed);
    Ref<ScriptTransform> live = Wrap(Make("live"));
    DestroyScriptTestObject(doomed);
    const Vector3 v(1.0f, 0.0f, 0.0f);
    // The calls are only stored here and run in the loop below. One of them passes the destroyed
    // transform as the argument to a live one, which must raise just the same.
    const std::function<void()> calls[] = {
        [&] { t->get_position(); },
        [&] { t->set_position(v); },
        [&] { t->get_localPosition(); },
        [&] { t->set_localPosition(v); },
        [&] { t->get_rotation(); },
        [&] { t->set_rotation(Quaternion::Identity()); },
        [&] { t->get_localRotation(); },
        [&] { t->set_localRotation(Quaternion::Identity()); },
        [&] { t->get_localScale(); },
        [&] { t->set_localScale(v); },
        [&] { t->get_lossyScale(); },
        [&] { t->get_worldToLocalMatrix(); },
        [&] { t->TranslateBy(v, VeltoEngine::Space::Self); },
        [&] { t->LookAt(v); },
        [&] { t->TransformPoint(v); },
        [&] { t->InverseTransformPoint(v); },
        [&] { t->TransformDirection(v); },
        [&] { t->InverseTransformDirection(v); },
        [&] { t->get_parent(); },
        [&] { t->set_parent(live); },
        [&] { t->SetParent(live, false); },
        [&] { t->get_root(); },
        [&] { t->get_childCount(); },
        [&] { t->GetChild(0); },
        [&] { t->Find(Ref<System::String>(System::String::New("x"))); },
        [&] { t->IsChildOf(live); },
        [&] { live->IsChildOf(t); },
        [&] { t->SetAsFirstSibling(); },
        [&] { t->GetEnumerator()->MoveNext(); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>(call), "");
}

TEST_F(TransformInterfaceTest, InstantiateAtPlacesTheCloneAtThePose)
{
    GameObject* prefab = Make("prefab");
    GameObject* holder = Make("holder");
    // The offset tells world from local placement: if the pose were taken as local to the holder,
    // the clone would end at (1, 12, 3) instead of (1, 2, 3).
    holder->GetTransform()->SetPosition(Vector3f(0.0f, 10.0f, 0.0f));
    Ref<VeltoEngine::Object> source = Ref<VeltoEngine::Object>::FromObject(ScriptWrapperOf(prefab));
    const Vector3 at(1.0f, 2.0f, 3.0f);
    const Quaternion turned(0.0f, kTransformInterfaceHalfSqrt2, 0.0f, kTransformInterfaceHalfSqrt2);

    struct Case
    {
        Ref<ScriptTransform> parent;
    };
    for (const Case& c : {Case{nullptr}, Case{Wrap(holder)}})
    {
        Ref<VeltoEngine::GameObject> clone =
            c.parent == nullptr ? VeltoEngine::Object::InstantiateAt(
                                      Ref<VeltoEngine::GameObject>(Cast<VeltoEngine::GameObject>(source)), at, turned)
                                : VeltoEngine::Object::InstantiateAtInParent(Cast<VeltoEngine::GameObject>(source), at,
                                                                             turned, c.parent);
        // Fatal on purpose: the lines below dereference the engine pointer behind the clone.
        ASSERT_TRUE(VeltoEngine::Object::Exists(clone));
        EXPECT_NE(clone.GetObject(), source.GetObject());
        GameObject* native = static_cast<GameObject*>(NativeObjectOrNull(clone.Get()));
        // Clones do not pass through Make, so they are listed by hand. The one under the holder
        // has a parent and goes with it at TearDown.
        m_Objects.push_back(native);
        EXPECT_EQ(native->GetTransform()->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_NEAR(std::fabs(Dot(native->GetTransform()->GetRotation(), kTransformInterfaceQuarterTurnY)), 1.0f,
                    1e-6f);
        EXPECT_TRUE(clone->get_transform()->get_parent() == c.parent);
    }
}

// The kind of exception depends on the form called: a null source is an argument error in
// InstantiateAt and in the parented call, but a null reference when InstantiateAtInParent gets no
// parent.
TEST_F(TransformInterfaceTest, InstantiateAtRefusesScriptableObjectsAndNullSources)
{
    using VeltoEngine::Object;
    const Vector3 at(0.0f, 0.0f, 0.0f);
    // An unbound scriptable object is enough: the refusal comes before the engine.
    Ref<Object> asset = Ref<Object>::FromObject(
        static_cast<System::Object*>(ambrel::AllocateObject(ambrel::ClassOf<GameScripts::Asset>())));
    EXPECT_NE(
        RaisedMessage<System::ArgumentException>([&] { Object::InstantiateAt(asset, at, Quaternion::Identity()); }),
        "");
    EXPECT_NE(
        RaisedMessage<System::ArgumentException>([&] { Object::InstantiateAt(nullptr, at, Quaternion::Identity()); }),
        "");

    // Without a parent the null source reaches the engine, which refuses it.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                  [&] { Object::InstantiateAtInParent(nullptr, at, Quaternion::Identity(), nullptr); }),
              "");
    Ref<ScriptTransform> parent = Wrap(Make("parent"));
    // Differs from the call before it only in having a live parent, and that alone turns the null
    // reference into an argument error.
    EXPECT_NE(RaisedMessage<System::ArgumentException>(
                  [&] { Object::InstantiateAtInParent(nullptr, at, Quaternion::Identity(), parent); }),
              "");
}
} // namespace
