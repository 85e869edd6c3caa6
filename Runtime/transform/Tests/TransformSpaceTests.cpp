/*
 * Checks that local and world readings of position, rotation, scale and matrices agree across
 * parent chains, and that writes send, mark and queue the right changes. The tests build small
 * hierarchies through the fixture's Make helpers, act on one transform, then compare it with
 * hand-worked values, with an inverse conversion or with the full formula. The fixture records the
 * roots it creates and destroys them after the test. The message log and the change dispatch
 * outlive a single test, so the log is cleared in SetUp and the queueing test resets its marks
 * between steps. Tolerances are used where arithmetic rounds, while exact comparison is kept for
 * values that must be stored or passed through untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformMath.h"
#include "Runtime/transform/TransformTree.h"
#include "Runtime/transform/WorldPose.h"

namespace
{
// Compares component by component with an absolute tolerance, so the failure text can name the
// index that is off. Callers loosen the tolerance where errors build up over several levels.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// q and -q are one rotation.
void ExpectSameRotation(const Quaternionf& actual, const Quaternionf& expected, float tolerance = 1e-5f)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, and its
    // absolute value drops the sign difference. Both inputs must be normalized, or their length
    // shifts the result. With the default 1e-5 tolerance the accepted difference is about 0.009
    // radians, or half a degree.
    EXPECT_NEAR(std::fabs(Dot(actual, expected)), 1.0f, tolerance);
}

// Owns the hierarchies a test builds. Tests get plain Transform pointers and must not destroy
// them, because TearDown still holds the root objects.
class TransformSpaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        // The log is shared between tests, so messages left by an earlier one would otherwise show
        // up in this one.
        TransformMessageLog().clear();
    }
    void TearDown() override
    {
        // Runs from the newest root to the oldest. Children were never recorded, so the fixture
        // makes no destroy call of its own for them.
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyTransformObject(*it);
    }

    // Creates an object, parents it and then writes its local values. A null parent makes it a
    // root, which is recorded for TearDown. With listen set, the listener is attached before the
    // first write, so setup itself may log messages and a test must clear the log before it checks
    // one.
    Transform* Make(const char* name, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                    const Vector3f& scale, bool listen = false)
    {
        GameObject* gameObject = NewTransformObject(name);
        if (listen)
            AddTransformListener(*gameObject);
        Transform* transform = gameObject->GetTransform();
        if (parent != nullptr)
        {
            // EXPECT is needed here because a fatal ASSERT expands to a plain return, which does
            // not compile in a function that returns a pointer.
            EXPECT_TRUE(transform->SetParent(parent, kTransformLocalPositionStays));
        }
        else
            m_Roots.push_back(gameObject);
        // Written after parenting, so the values are the final local values under that parent
        // whatever SetParent did to the earlier ones.
        transform->SetLocalTRS(position, rotation, scale);
        return transform;
    }
    Transform* MakeAt(const char* name, Transform* parent, const Vector3f& position, const Vector3f& scale)
    {
        // The identity is spelled out because kIdentity is declared only after this class.
        return Make(name, parent, position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), scale);
    }

    // Roots in creation order; a transform made with a parent is not added.
    std::vector<GameObject*> m_Roots;
};

const Vector3f kUnit(1.0f, 1.0f, 1.0f);
const Quaternionf kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

TEST_F(TransformSpaceTest, ScaledParentPlacesAndConvertsItsChild)
{
    Transform* parent = MakeAt("parent", nullptr, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    Transform* child = MakeAt("child", parent, Vector3f(1.0f, 0.0f, 0.0f), kUnit);
    // The parent scales the child's offset before adding its own position: 10 + 2 * 1 = 12. The
    // next check runs it backwards: (12 - 10) / 2 = 1.
    ExpectNear(child->GetPosition(), Vector3f(12.0f, 0.0f, 0.0f));
    ExpectNear(parent->InverseTransformPoint(Vector3f(12.0f, 0.0f, 0.0f)), Vector3f(1.0f, 0.0f, 0.0f));
    ExpectNear(child->GetLossyScale(), Vector3f(2.0f, 2.0f, 2.0f));
    ExpectNear(child->GetLocalToWorldMatrix().GetPosition(), Vector3f(12.0f, 0.0f, 0.0f));
}

TEST_F(TransformSpaceTest, NegativeParentScaleMirrorsPositionRotationAndDirection)
{
    // The parent flips x only, a single negative sign, so the child's world frame is a mirror
    // image that no rotation alone could produce.
    Transform* parent = MakeAt("parent", nullptr, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-1.0f, 1.0f, 1.0f));
    const Quaternionf childRotation = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    Transform* child = Make("child", parent, Vector3f(1.0f, 2.0f, 3.0f), childRotation, kUnit);

    Transform* unrotated = MakeAt("unrotated", parent, Vector3f(), kUnit);
    ExpectNear(unrotated->TransformDirection(Vector3f(1.0f, 0.0f, 0.0f)), Vector3f(-1.0f, 0.0f, 0.0f));
    // The local position (1, 2, 3) times the parent scale (-1, 1, 1) gives (-1, 2, 3); the parent
    // sits at the origin, so nothing is added.
    ExpectNear(child->GetPosition(), Vector3f(-1.0f, 2.0f, 3.0f));
    // mirror(q, (-1, 1, 1)) keeps x and negates y and z.
    ExpectSameRotation(child->GetRotation(),
                       Quaternionf(childRotation.x, -childRotation.y, -childRotation.z, childRotation.w));
    ExpectNear(child->InverseTransformDirection(child->TransformDirection(Vector3f(0.3f, -0.5f, 0.8f))),
               Vector3f(0.3f, -0.5f, 0.8f));
    // The child's own scale is one, so both flags can only come from the parent.
    EXPECT_EQ(child->GetTransformType(),
              static_cast<uint32_t>(kTransformTypeNonUniformScale | kTransformTypeOddNegativeScale));
}

TEST_F(TransformSpaceTest, RootWorldValuesAreItsLocalValues)
{
    const Quaternionf rotation = Normalize(Quaternionf(0.3f, -0.2f, 0.1f, 0.9f));
    Transform* root = Make("root", nullptr, Vector3f(1.0f, 2.0f, 3.0f), rotation, Vector3f(4.0f, 4.0f, 4.0f));
    // A root has no ancestors to combine with, so its world values need no arithmetic and exact
    // equality is required in both directions, reading and writing.
    EXPECT_EQ(root->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(root->GetRotation(), root->GetLocalRotation());
    root->SetPosition(Vector3f(-7.5f, 0.25f, 3.0f));
    EXPECT_EQ(root->GetLocalPosition(), Vector3f(-7.5f, 0.25f, 3.0f));
}

TEST_F(TransformSpaceTest, ZeroScaleComponentsInvertAsOne)
{
    Transform* flat = MakeAt("flat", nullptr, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 2.0f, 1.0f));
    const Vector3f local = flat->InverseTransformPoint(Vector3f(3.0f, 4.0f, 5.0f));
    // The zero x scale is treated as one when inverting, which avoids a division by zero: x is (3
    // - 1) * 1 = 2, y is 4 / 2 = 2 and z is 5 / 1 = 5.
    ExpectNear(local, Vector3f(2.0f, 2.0f, 5.0f));
    const Matrix4x4f worldToLocal = flat->GetWorldToLocalMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(worldToLocal[i])) << "element " << i;
    // The matrix follows the same rule as the point conversion, so the zero scale leaves a 1 on
    // the diagonal. The two checks below hold the bottom row to its affine form.
    EXPECT_EQ(worldToLocal.Get(0, 0), 1.0f);
    EXPECT_EQ(worldToLocal.Get(3, 3), 1.0f);
    EXPECT_EQ(worldToLocal.Get(3, 0), 0.0f);
}

TEST_F(TransformSpaceTest, AllZeroRotationIsStoredAsIdentity)
{
    // Starts from a rotation that is not the identity, so the zero write below has to replace
    // something for the test to pass.
    Transform* t = Make("t", nullptr, Vector3f(), Quaternionf(0.3f, 0.0f, 0.0f, 0.9f), kUnit);
    t->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(t->GetLocalRotation(), kIdentity);
}

// Every reading agrees with the others on random hierarchies with mixed scale
// signs: points, matrices, inverses, directions and the world setters.
TEST_F(TransformSpaceTest, ConversionsAgreeOnRandomHierarchies)
{
    // The fixed seed makes a failing trial repeat with the same standard library. Distribution
    // results are not fixed by the standard, so another library may draw different numbers.
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_real_distribution<float> magnitude(0.5f, 2.0f);
    // Keeping w at 1 before normalizing holds the length at one or more, so there is never a
    // near-zero quaternion to divide by.
    auto randomRotation = [&] { return Normalize(Quaternionf(value(random), value(random), value(random), 1.0f)); };
    auto randomScale = [&]
    {
        // Magnitudes stay between 0.5 and 2, so four levels multiply to somewhere between 1/16 and
        // 16 and the inverses stay well conditioned. x is negative about half the time, z about a
        // quarter of the time and y never, which gives chains with both odd and even numbers of
        // flips.
        return Vector3f(magnitude(random) * (value(random) < 0.0f ? -1.0f : 1.0f), magnitude(random),
                        magnitude(random) * (value(random) < -0.5f ? -1.0f : 1.0f));
    };
    auto randomVector = [&] { return Vector3f(value(random) * 3.0f, value(random) * 3.0f, value(random) * 3.0f); };

    for (int trial = 0; trial < 20; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Transform* level = nullptr;
        // The first pass has a null parent and makes a root; each later pass hangs the new
        // transform under the previous one. The loop ends with level at the deepest of four
        // transforms.
        for (int depth = 0; depth < 4; ++depth)
            level = Make("level", level, randomVector(), randomRotation(), randomScale());

        const Vector3f point = randomVector();
        const Vector3f world = level->TransformPoint(point);
        // The matrix and the direct conversion must give the same world point, then both inverse
        // paths must return to the starting point. The looser 1e-3 leaves room for rounding across
        // four levels.
        ExpectNear(level->GetLocalToWorldMatrix().MultiplyPoint3(point), world, 1e-3f);
        ExpectNear(level->InverseTransformPoint(world), point, 1e-3f);
        ExpectNear(level->GetWorldToLocalMatrix().MultiplyPoint3(world), point, 1e-3f);
        ExpectNear(level->GetLocalToWorldMatrix().GetPosition(), level->GetPosition(), 1e-4f);

        const Vector3f direction = randomVector();
        ExpectNear(level->InverseTransformDirection(level->TransformDirection(direction)), direction, 1e-4f);

        const Vector3f target = randomVector();
        const Quaternionf turn = randomRotation();
        // The position is read back only after the rotation has been written too, so this also
        // shows that turning a transform leaves its own world position alone.
        level->SetPosition(target);
        level->SetRotation(turn);
        ExpectNear(level->GetPosition(), target, 1e-3f);
        ExpectSameRotation(level->GetRotation(), turn, 1e-4f);

        const Vector3f target2 = randomVector();
        const Quaternionf turn2 = randomRotation();
        // Fresh targets are drawn so that the combined setter cannot pass on values left by the
        // two separate setters.
        level->SetPositionAndRotation(target2, turn2);
        ExpectNear(level->GetPosition(), target2, 1e-3f);
        ExpectSameRotation(level->GetRotation(), turn2, 1e-4f);

        const Matrix4x4f rigid = level->GetLocalToWorldRigidMatrix();
        const Matrix4x4f inverseRigid = level->GetWorldToLocalRigidMatrix();
        // Only the pair is tested against each other here, so point serves as an arbitrary vector
        // and its earlier local meaning does not matter.
        ExpectNear(inverseRigid.MultiplyPoint3(rigid.MultiplyPoint3(point)), point, 1e-3f);
        ExpectNear(rigid.GetPosition(), target2, 1e-3f);
    }
}

// World points converted through plain parents (unrotated, unscaled) must
// keep the bits of the full per-level formula, signed zeros and non-finite
// values included: saved positions and replays depend on them.
TEST_F(TransformSpaceTest, ConversionThroughPlainParentsKeepsTheFullFormulasBits)
{
    using TM = TransformMath;
    const float inf = std::numeric_limits<float>::infinity();
    // Nine values per axis give 729 points for each of the three chains. They include both zeros,
    // a denormal (1e-40), a value close to the float limit (-3e38) whose products can overflow,
    // both infinities and a NaN.
    const float values[] = {0.0f, -0.0f, 1.5f, -2.25f, 1e-40f, -3e38f, inf, -inf, std::nanf("")};
    // Each chain runs root first; the last one has an identity rotation
    // stored with a -0 and a scaled level, which take the full form.
    struct Level
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    };
    // The -0 in the last chain's root rotation compares equal to the identity but has different
    // bits, so a shortcut that tests with == alone could pick the wrong path. Its last rotation
    // (0, 0.6, 0, 0.8) already has unit length, as 0.36 + 0.64 = 1.
    const std::vector<std::vector<Level>> chains = {
        {{Vector3f(0.0f, 0.0f, 0.0f), kIdentity, kUnit}},
        {{Vector3f(0.0f, 0.0f, 0.0f), kIdentity, kUnit}, {Vector3f(1.5f, -0.0f, 0.0f), kIdentity, kUnit}},
        {{Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(-0.0f, 0.0f, 0.0f, 1.0f), kUnit},
         {Vector3f(-2.25f, 0.0f, 1.5f), kIdentity, Vector3f(2.0f, 1.0f, 1.0f)},
         {Vector3f(0.0f, 1.5f, 0.0f), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f), kUnit}},
    };
    // A NaN's sign and payload follow the compiler's operand order, which
    // the full formula does not fix either; any NaN matches a NaN.
    const auto sameBits = [](const Vector3f& a, const Vector3f& b)
    {
        for (int i = 0; i < 3; ++i)
        {
            // The bytes are compared because == treats 0 and -0 as equal. If only b is NaN, the
            // bytes differ and the check fails as it should.
            const bool same = std::isnan(a[i]) ? std::isnan(b[i]) : std::memcmp(&a[i], &b[i], sizeof(float)) == 0;
            if (!same)
                return false;
        }
        return true;
    };
    for (size_t c = 0; c < chains.size(); ++c)
    {
        Transform* parent = nullptr;
        // Levels are listed root first, so each becomes the parent of the next and the loop leaves
        // parent at the innermost one.
        for (const Level& level : chains[c])
            parent = Make("level", parent, level.position, level.rotation, level.scale);
        // A world write stores the same conversion as the child's local
        // position.
        Transform* child = MakeAt("child", parent, Vector3f(), kUnit);
        for (float x : values)
            for (float y : values)
                for (float z : values)
                {
                    Vector3f expected(x, y, z);
                    // Goes from the root inwards, since a world point must first be brought into
                    // the root's space before the next level can convert it. In the second chain a
                    // world x of 1.5 stays 1.5 after the root and becomes 1.5 - 1.5 = 0 after its
                    // child.
                    for (const Level& level : chains[c])
                    {
                        // The reference starts from the normalized rotation, the form that the
                        // conversion is expected to read from storage, so both sides work with the
                        // same input bits.
                        const Quaternionf stored = TM::NormalizeSafe(level.rotation);
                        // Undoes a level in the reverse of the order that applied it: subtract the
                        // position, rotate by the conjugate, then multiply by the inverse scale.
                        // Regrouping these steps can change the rounding and the signs of zeros,
                        // and the test would then fail.
                        expected = Scale(TM::InverseScale(level.scale),
                                         TM::Rotate(TM::Conj(stored), expected - level.position));
                    }
                    const Vector3f actual = parent->InverseTransformPoint(Vector3f(x, y, z));
                    EXPECT_TRUE(sameBits(actual, expected))
                        << "chain " << c << " point (" << x << ", " << y << ", " << z << ") gave (" << actual.x << ", "
                        << actual.y << ", " << actual.z << ")";
                    // Away first: a write equal to the stored value (-0 to +0)
                    // keeps the stored bits.
                    child->SetLocalPosition(Vector3f(7.0f, 7.0f, 7.0f));
                    child->SetPosition(Vector3f(x, y, z));
                    const Vector3f stored = child->GetLocalPosition();
                    EXPECT_TRUE(sameBits(stored, expected))
                        << "chain " << c << " write (" << x << ", " << y << ", " << z << ") stored (" << stored.x
                        << ", " << stored.y << ", " << stored.z << ")";
                }
    }
}

TEST_F(TransformSpaceTest, WorldScaleMatrixRemovesTheWorldRotation)
{
    const Quaternionf turn = Normalize(Quaternionf(0.0f, 0.0f, 0.38f, 0.92f));
    Transform* parent = Make("parent", nullptr, Vector3f(), turn, Vector3f(3.0f, 3.0f, 3.0f));
    Transform* child =
        Make("child", parent, Vector3f(), Normalize(Quaternionf(0.2f, 0.1f, 0.0f, 0.97f)), Vector3f(1.0f, 2.0f, 0.5f));
    const Matrix3x3f m = child->GetWorldScaleMatrix();
    // The parent's uniform 3 multiplies the child's (1, 2, 0.5) into (3, 6, 1.5). A uniform parent
    // scale adds no shear, so once the world rotation is removed the off-diagonal elements must
    // vanish even though both transforms are turned.
    ExpectNear(Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2)), Vector3f(3.0f, 6.0f, 1.5f));
    EXPECT_NEAR(m.Get(0, 1), 0.0f, 1e-4f);
    EXPECT_NEAR(m.Get(2, 0), 0.0f, 1e-4f);
}

// ---------------------------------------------------------------------------
// Transform types

struct TypeCase
{
    const char* name;
    Vector3f scale;
    // Expected bit mask: 0 for unit scale, 1 for uniform, 2 for non-uniform, with 4 added when an
    // odd number of components is negative. A single flip therefore gives 2 + 4 = 6.
    uint32_t type;
};

// Adds the parameter through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would bring in a second copy of that base.
class TransformTypeTest : public TransformSpaceTest, public testing::WithParamInterface<TypeCase>
{
};

TEST_P(TransformTypeTest, ClassifiesTheLocalScale)
{
    Transform* t = MakeAt("t", nullptr, Vector3f(), GetParam().scale);
    // Checks the type twice: computed afresh from the stored scale, then as cached in the tree.
    // The second check fails if a scale write leaves the cached type stale.
    EXPECT_EQ(TransformTree::ComputeTransformType(*t->GetTransformTree(), t->GetTransformIndex()), GetParam().type);
    EXPECT_EQ(t->GetTransformTree()->m_TransformTypes[t->GetTransformIndex()], GetParam().type);
}

// Two negative components cancel, so that case keeps 2 without the odd-negative bit. An offset of
// 0.00005 still counts as unit scale. Negative zero counts as a negative component, which a plain
// less-than-zero test would miss.
const TypeCase kTypeCases[] = {
    {"Unit", Vector3f(1.0f, 1.0f, 1.0f), 0},          {"Uniform", Vector3f(2.0f, 2.0f, 2.0f), 1},
    {"NonUniform", Vector3f(1.0f, 2.0f, 1.0f), 2},    {"OneNegative", Vector3f(-1.0f, 1.0f, 1.0f), 6},
    {"TwoNegative", Vector3f(-1.0f, -1.0f, 1.0f), 2}, {"WithinThreshold", Vector3f(1.00005f, 1.0f, 1.0f), 0},
    {"NegativeZero", Vector3f(-0.0f, 0.0f, 0.0f), 6},
};
// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Transform, TransformTypeTest, testing::ValuesIn(kTypeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(TransformSpaceTest, CombinedTypeFollowsTheAncestors)
{
    struct Case
    {
        Vector3f parent;
        Vector3f child;
        uint32_t combined;
    };
    // The combined type is not a plain OR. Non-uniform with uniform gives 2 and not 3, and in the
    // third case the parent and the child are each 6 alone, yet their two flips cancel and leave
    // 2.
    const Case cases[] = {
        {Vector3f(1.0f, 2.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f), 2},
        {Vector3f(-1.0f, 1.0f, 1.0f), Vector3f(2.0f, 2.0f, 2.0f), 6},
        {Vector3f(-1.0f, 1.0f, 1.0f), Vector3f(1.0f, -1.0f, 1.0f), 2},
        {Vector3f(2.0f, 2.0f, 2.0f), Vector3f(1.0f, 1.0f, 1.0f), 1},
    };
    for (const Case& c : cases)
    {
        Transform* parent = MakeAt("parent", nullptr, Vector3f(), c.parent);
        Transform* child = MakeAt("child", parent, Vector3f(), c.child);
        EXPECT_EQ(child->GetTransformType(), c.combined);
    }
}

// ---------------------------------------------------------------------------
// Setters: messages, change kinds, queueing

TEST_F(TransformSpaceTest, SettersSendTheirFlagsOnlyWhenTheValueChanges)
{
    // Created with a listener, whose log entries are what the steps below compare.
    Transform* t = Make("t", nullptr, Vector3f(), kIdentity, kUnit, true);
    const Quaternionf turn = Normalize(Quaternionf(0.0f, 0.5f, 0.0f, 0.8f));
    struct Step
    {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the rotation is
        // passed in as an argument.
        void (*apply)(Transform&, const Quaternionf&);
        const char* message;
    };
    // The steps share one transform and depend on their order. SetRotation back to the identity is
    // a change only because an earlier step turned it, and the last two steps repeat the rotation
    // already held. A scale change reports 0B, which is 08 plus the position and rotation bits 01
    // and 02. The last step changes position alone but still reports 03, because SetLocalTRS
    // reports both bits together.
    const Step steps[] = {
        {"SetLocalPosition", [](Transform& x, const Quaternionf&) { x.SetLocalPosition(Vector3f(1, 0, 0)); },
         "t:Changed 01"},
        {"SetLocalRotation", [](Transform& x, const Quaternionf& q) { x.SetLocalRotation(q); }, "t:Changed 02"},
        {"SetLocalScale", [](Transform& x, const Quaternionf&) { x.SetLocalScale(Vector3f(2, 2, 2)); }, "t:Changed 0B"},
        {"SetPosition", [](Transform& x, const Quaternionf&) { x.SetPosition(Vector3f(0, 5, 0)); }, "t:Changed 01"},
        {"SetRotation", [](Transform& x, const Quaternionf&) { x.SetRotation(kIdentity); }, "t:Changed 02"},
        {"SetPositionAndRotation",
         [](Transform& x, const Quaternionf& q) { x.SetPositionAndRotation(Vector3f(0, 0, 1), q); }, "t:Changed 03"},
        {"SetLocalTRSScale",
         [](Transform& x, const Quaternionf& q) { x.SetLocalTRS(Vector3f(0, 0, 1), q, Vector3f(3, 3, 3)); },
         "t:Changed 0B"},
        {"SetLocalTRSPosition",
         [](Transform& x, const Quaternionf& q) { x.SetLocalTRS(Vector3f(0, 0, 2), q, Vector3f(3, 3, 3)); },
         "t:Changed 03"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        TransformMessageLog().clear();
        step.apply(*t, turn);
        // Comparing the whole log demands exactly one message, so a setter that notified once per
        // component would fail.
        EXPECT_EQ(TransformMessageLog(), std::vector<std::string>{step.message});
        TransformMessageLog().clear();
        // The same write again finds the value already stored and must stay silent.
        step.apply(*t, turn);
        EXPECT_TRUE(TransformMessageLog().empty());
    }
}

TEST_F(TransformSpaceTest, WritesMarkTheirKindsOnTheSubtreeAndQueueOnlyWhenNotifying)
{
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
    // Static, so running the test again in the same process reuses the ids instead of registering
    // more systems. Each id is used as a bit position in a 32-bit mask.
    static const int32_t s_PositionSystem = dispatch.RegisterSystem(kTransformChangeKindPosition);
    static const int32_t s_ScaleSystem = dispatch.RegisterSystem(kTransformChangeKindScale);
    // New slots are followed by the dispatch's own system as well.
    const uint32_t positionBit = (1u << s_PositionSystem) | dispatch.TransformSystemMask();
    const uint32_t scaleBit = 1u << s_ScaleSystem;

    Transform* parent = MakeAt("parent", nullptr, Vector3f(), kUnit);
    Transform* child = MakeAt("child", parent, Vector3f(), kUnit);
    TransformTree& tree = *parent->GetTransformTree();
    const int32_t slot = child->GetTransformIndex();
    // Interest is set on the child's slot while the writes below go to the parent, so any mark
    // found there must have spread down the subtree.
    for (int32_t system : {s_PositionSystem, s_ScaleSystem})
        dispatch.SetSystemInterested(tree, slot, system, true);
    // Returns to a known state before each step, since building the hierarchy and earlier steps
    // leave marks behind. A queue index of -1 means not queued, so removal is attempted only from
    // 0 upwards.
    auto reset = [&]
    {
        tree.m_ChangedMasks[slot] = 0;
        tree.m_CombinedChanged = 0;
        if (tree.m_QueueIndex >= 0)
            dispatch.RemoveTreeFromQueue(tree);
    };

    reset();
    parent->SetLocalPositionNoNotify(Vector3f(1.0f, 0.0f, 0.0f));
    // The write without notification still records what changed; it only leaves the tree out of
    // the queue.
    EXPECT_EQ(tree.m_ChangedMasks[slot], positionBit);
    EXPECT_EQ(tree.m_QueueIndex, -1);

    reset();
    parent->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Scaling a parent can move its descendants, so the child gets the position mark as well as
    // the scale mark. This holds even though its local position is zero and it does not actually
    // move.
    EXPECT_EQ(tree.m_ChangedMasks[slot], positionBit | scaleBit);
    EXPECT_GE(tree.m_QueueIndex, 0);

    reset();
    parent->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // Writing the scale already held neither marks nor queues anything.
    EXPECT_EQ(tree.m_ChangedMasks[slot], 0u);
    EXPECT_EQ(tree.m_QueueIndex, -1);
    // EXPECT failures do not stop the test, so this takes the tree off the queue before TearDown
    // destroys it even if a check above failed.
    reset();
}

// ---------------------------------------------------------------------------
// World pose assignment

TEST_F(TransformSpaceTest, WorldPoseOnARootIsStoredExactlyAndReportsOnlyAChange)
{
    Transform* root = MakeAt("root", nullptr, Vector3f(), kUnit);
    Matrix3x3f identity;
    identity.MakeIdentity();
    TransformTree& tree = *root->GetTransformTree();
    // Index 0 is the root of its own tree. The return value tells whether anything changed: true
    // for the new position here, false when the same pose is passed again below.
    EXPECT_TRUE(SetWorldPoseWithScaleMatrix(tree, 0, Vector3f(1.0f, 2.0f, 3.0f), kIdentity, identity));
    EXPECT_EQ(root->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(root->GetLocalRotation(), kIdentity);
    EXPECT_EQ(root->GetLocalScale(), kUnit);
    EXPECT_FALSE(SetWorldPoseWithScaleMatrix(tree, 0, Vector3f(1.0f, 2.0f, 3.0f), kIdentity, identity));

    // Turned half way round y first, so the all-zero rotation passed next, which is stored as the
    // identity, is a real change. Position and scale already match, so the true result comes from
    // the rotation alone.
    root->SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(SetWorldPoseWithScaleMatrix(tree, 0, Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0, 0, 0, 0), identity));
    EXPECT_EQ(root->GetLocalRotation(), kIdentity);
}

TEST_F(TransformSpaceTest, WorldPoseUnderAScaledParentGivesLocalValues)
{
    Transform* parent = MakeAt("parent", nullptr, Vector3f(), Vector3f(2.0f, 2.0f, 2.0f));
    Transform* child = MakeAt("child", parent, Vector3f(5.0f, 5.0f, 5.0f), Vector3f(4.0f, 4.0f, 4.0f));
    Matrix3x3f doubled;
    doubled.MakeIdentity();
    for (int i = 0; i < 3; ++i)
        doubled.Get(i, i) = 2.0f;
    // Everything is given in world space and divided by the parent's 2: position 2 / 2 = 1 and
    // scale 2 / 2 = 1. The child starts with other values in both, so neither result can be left
    // over from setup.
    EXPECT_TRUE(SetWorldPoseWithScaleMatrix(*child->GetTransformTree(), child->GetTransformIndex(),
                                            Vector3f(2.0f, 0.0f, 0.0f), kIdentity, doubled));
    ExpectNear(child->GetLocalPosition(), Vector3f(1.0f, 0.0f, 0.0f), 1e-6f);
    ExpectNear(child->GetLocalScale(), kUnit, 1e-6f);
    // The scale went from 4 to 1, so the cached type must drop from uniform (1) to unit (0) as
    // part of the pose write.
    EXPECT_EQ(child->GetTransformTree()->m_TransformTypes[child->GetTransformIndex()], 0u);
}

TEST_F(TransformSpaceTest, WorldPoseOfADeepTransformRoundTrips)
{
    // Only the last transform has a non-uniform scale. The uniform 2 and 0.5 above it multiply to
    // 1 and add no shear, so its local scale can be recovered from the world scale matrix.
    Transform* a =
        Make("a", nullptr, Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.4f, 0.0f, 0.9f)), Vector3f(2, 2, 2));
    Transform* b =
        Make("b", a, Vector3f(-1, 0, 2), Normalize(Quaternionf(0.0f, -0.3f, 0.5f, 0.8f)), Vector3f(0.5f, 0.5f, 0.5f));
    Transform* c =
        Make("c", b, Vector3f(0, 1, 0), Normalize(Quaternionf(0.6f, 0.0f, 0.1f, 0.8f)), Vector3f(1.0f, 3.0f, 2.0f));
    Vector3f position;
    Quaternionf rotation;
    // The pose and scale are saved before the overwrite below, which moves the transform far
    // enough that only a real restore can pass.
    c->GetPositionAndRotation(position, rotation);
    const Matrix3x3f scale = c->GetWorldScaleMatrix();
    const Vector3f local = c->GetLocalScale();

    c->SetLocalTRS(Vector3f(9, 9, 9), kIdentity, kUnit);
    EXPECT_TRUE(SetWorldPoseWithScaleMatrix(*c->GetTransformTree(), c->GetTransformIndex(), position, rotation, scale));
    ExpectNear(c->GetPosition(), position, 1e-4f);
    ExpectSameRotation(c->GetRotation(), rotation);
    ExpectNear(c->GetLocalScale(), local, 1e-4f);
}
} // namespace
