// Space conversions: world values computed by walking the parent slots, the
// setters of local and world values with their change marking and messages,
// and the scale classification of each slot.
#include <cmath>
#include <cstring>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformMath.h"
#include "Runtime/transform/TransformTree.h"
#include "Runtime/transform/WorldPose.h"

namespace
{
// Absolute tolerance for scale classification: axes are compared with each other and with 1. A
// scale of (1, 1.00005, 1) still counts as unscaled, while (1, 1.001, 1) is non-uniform.
constexpr float kTypeEpsilon = 1e-4f;

using TM = TransformMath;

// An affine map: upper 3x3 and translation.
struct Affine
{
    // A point p maps to linear · p + translation, so the linear part acts first.
    Matrix3x3f linear;
    Vector3f translation;
};

// Scaling the columns of the rotation matrix gives R · S: a point is scaled along the level's own
// axes, then rotated, then moved. InverseLocalAffine undoes these steps in the opposite order, so
// the two must change together.
Affine LocalAffine(const TransformTRS& trs)
{
    return Affine{TM::ScaleColumns(TM::RotationMatrix(trs.m_Rotation), trs.m_Scale), trs.m_Position};
}

// a · b.
Affine Compose(const Affine& a, const Affine& b)
{
    // b is applied first, then a. If a scales by 2 and moves x by 1, and b moves x by 3, the
    // combined translation is 2 · 3 + 1 = 7.
    return Affine{TM::Multiply(a.linear, b.linear), a.linear.MultiplyVector3(b.translation) + a.translation};
}

// The inverse of one level: diag(inv(s)) · transpose(Rot(q)), translated.
Affine InverseLocalAffine(const TransformTRS& trs)
{
    // The transpose stands in for the inverse rotation, which holds only for unit quaternions;
    // StoreRotation normalizes what it stores for this reason among others.
    const Matrix3x3f linear =
        TM::ScaleRows(TM::Transposed(TM::RotationMatrix(trs.m_Rotation)), TM::InverseScale(trs.m_Scale));
    // Solving p = R · S · x + t for x gives inverse · p - inverse · t, so the translation has to
    // pass through the inverse linear part as well.
    return Affine{linear, -linear.MultiplyVector3(trs.m_Position)};
}

// Writes all sixteen elements, including the bottom row (0, 0, 0, 1), so callers may pass a matrix
// that was never initialized.
void StoreAffine(const Affine& affine, Matrix4x4f& out)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            out.Get(r, c) = affine.linear.Get(r, c);
        out.Get(3, c) = 0.0f;
    }
    out.Get(0, 3) = affine.translation.x;
    out.Get(1, 3) = affine.translation.y;
    out.Get(2, 3) = affine.translation.z;
    out.Get(3, 3) = 1.0f;
}

// The slot's position already lies in its parent's space, so its own rotation and scale play no
// part. A local (1, 0, 0) below a root at (10, 0, 0) with scale 2 gives 10 + 2 · 1 = 12 on x. A
// negative parent index ends the walk.
Vector3f WorldPosition(const TransformTree& tree, int32_t slot)
{
    const TransformTRS* trs = tree.m_TRS;
    Vector3f v = trs[slot].m_Position;
    for (int32_t a = tree.m_Parents[slot]; a >= 0; a = tree.m_Parents[a])
        v = trs[a].m_Position + TM::Rotate(trs[a].m_Rotation, Scale(trs[a].m_Scale, v));
    return v;
}

Quaternionf WorldRotation(const TransformTree& tree, int32_t slot)
{
    const TransformTRS* trs = tree.m_TRS;
    Quaternionf q = trs[slot].m_Rotation;
    // Scale magnitudes do not enter a world rotation, but a mirroring ancestor changes how the
    // rotations below it appear, so q is mirrored by the ancestor's scale before that ancestor's
    // rotation is applied. The slot's own scale is left out. InverseTransformRotation undoes
    // exactly this step.
    for (int32_t a = tree.m_Parents[slot]; a >= 0; a = tree.m_Parents[a])
        q = trs[a].m_Rotation * TM::Mirror(q, trs[a].m_Scale);
    return q;
}

// Multiplies rotation and scale of the whole chain, then takes the world rotation off again. What
// remains is diagonal unless a rotated level sits below a non-uniform scale. A child turned 45
// degrees about z below a scale of (2, 1, 1) gives 1.5, 1.5, 1 on the diagonal and -0.5 beside it
// in x and y.
Matrix3x3f WorldScaleMatrix(const TransformTree& tree, int32_t slot)
{
    const TransformTRS* trs = tree.m_TRS;
    Matrix3x3f rs = TM::ScaleColumns(TM::RotationMatrix(trs[slot].m_Rotation), trs[slot].m_Scale);
    for (int32_t a = tree.m_Parents[slot]; a >= 0; a = tree.m_Parents[a])
        rs = TM::Multiply(TM::ScaleColumns(TM::RotationMatrix(trs[a].m_Rotation), trs[a].m_Scale), rs);
    return TM::Multiply(TM::Transposed(TM::RotationMatrix(WorldRotation(tree, slot))), rs);
}

// Notifying setters send the flags and queue the tree; the others only add
// the flags to the slot's pending byte (pendingBits may be 0).
void Notify(TransformTree& tree, int32_t slot, int32_t flags)
{
    TransformTree::SendTransformChanged(tree, slot, flags);
    QueueTransformTree(tree);
}

// The flags are merged into what the slot already has pending, so several silent writes add up.
// The tree is not queued here.
void AddPending(TransformTree& tree, int32_t slot, int32_t pendingBits)
{
    tree.m_PendingMessages[slot] = static_cast<uint8_t>(tree.m_PendingMessages[slot] | pendingBits);
}

// The false result for an equal value travels up through the Write functions and stops the
// marking, the messages and the pending flags, so setting the same value again costs almost
// nothing.
bool StorePosition(TransformTree& tree, int32_t slot, const Vector3f& position)
{
    Vector3f& stored = tree.m_TRS[slot].m_Position;
    if (stored == position)
        return false;
    stored = position;
    return true;
}

bool StoreRotation(TransformTree& tree, int32_t slot, const Quaternionf& rotation)
{
    // Normalized before the comparison, so the test is made against the form that is actually
    // stored, and a longer quaternion for the same stored rotation does not count as a change.
    const Quaternionf normalized = TM::NormalizeSafe(rotation);
    Quaternionf& stored = tree.m_TRS[slot].m_Rotation;
    if (stored == normalized)
        return false;
    stored = normalized;
    return true;
}

bool StoreScale(TransformTree& tree, int32_t slot, const Vector3f& scale)
{
    Vector3f& stored = tree.m_TRS[slot].m_Scale;
    if (stored == scale)
        return false;
    stored = scale;
    // Must follow the store, because the type is computed from the stored scale.
    // CombineTransformTypeFlags reads the cached types and would otherwise classify by the old
    // scale.
    TransformTree::UpdateTransformType(tree, slot);
    return true;
}

// Each returns whether the stored value changed, after marking the kinds.
bool WriteLocalPosition(TransformTree& tree, int32_t slot, const Vector3f& position)
{
    if (!StorePosition(tree, slot, position))
        return false;
    TransformChangeDispatch::MarkSubtreeChanged(tree, slot, kTransformChangeKindPosition);
    return true;
}

bool WriteLocalRotation(TransformTree& tree, int32_t slot, const Quaternionf& rotation)
{
    if (!StoreRotation(tree, slot, rotation))
        return false;
    // The position kind is marked too: turning a slot swings its descendants around it, so their
    // world positions change although their local ones do not.
    TransformChangeDispatch::MarkSubtreeChanged(tree, slot,
                                                kTransformChangeKindPosition | kTransformChangeKindRotation);
    return true;
}

bool WriteLocalScale(TransformTree& tree, int32_t slot, const Vector3f& scale)
{
    if (!StoreScale(tree, slot, scale))
        return false;
    // A scale moves the descendants, changes their world scale and, when its signs change, their
    // world rotations as well, so every kind is marked.
    TransformChangeDispatch::MarkSubtreeChanged(tree, slot, kTransformChangeKindsAll);
    return true;
}

bool WriteLocalPositionAndRotation(TransformTree& tree, int32_t slot, const Vector3f& position,
                                   const Quaternionf& rotation)
{
    // Both stores run before the test. Joining the calls with a short-circuiting operator would
    // skip the rotation whenever the position had changed. One marking pass over the subtree then
    // serves both values.
    const bool positionChanged = StorePosition(tree, slot, position);
    const bool rotationChanged = StoreRotation(tree, slot, rotation);
    if (!positionChanged && !rotationChanged)
        return false;
    TransformChangeDispatch::MarkSubtreeChanged(
        tree, slot, kTransformChangeKindPosition | (rotationChanged ? kTransformChangeKindRotation : 0u));
    return true;
}

// The identity rotation as stored: (+0, +0, +0, 1), compared by bits, since
// the signs of its zeros decide the signs of zeros it passes on.
bool IsPlainIdentityRotation(const Quaternionf& q)
{
    // A plain float comparison would accept -0 as +0. Here a -0 component has its sign bit set,
    // fails the test and takes the full rotation.
    uint32_t bits[4];
    std::memcpy(bits, &q, sizeof(bits));
    return bits[0] == 0u && bits[1] == 0u && bits[2] == 0u && bits[3] == 0x3f800000u;
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What the rotation by the conjugate of (+0, +0, +0, 1) does to a finite
// point: its cross products are all signed zeros, which leave every non-zero
// component as it is and, added up, turn a -0 into +0 (adding +0 does the
// same and nothing else).
Vector3f ThroughPlainIdentityRotation(const Vector3f& v)
{
    return Vector3f(v.x + 0.0f, v.y + 0.0f, v.z + 0.0f);
}

// A scale of exactly 1 inverts to 1, and multiplying by 1 changes no value.
bool IsUnitScale(const Vector3f& s)
{
    return s.x == 1.0f && s.y == 1.0f && s.z == 1.0f;
}

// A point in the space above one level, taken into the level's own space.
// Most parents (scene roots, groups of objects) are unrotated and unscaled,
// and every world write converts through them, so their levels take a short
// form with the very same bits as the full one. Inlined into the walks: a
// three-float value passed back through memory is written in pieces and read
// back whole, which stalls every write.
__attribute__((always_inline)) inline Vector3f InverseLevelPoint(const TransformTRS& trs, const Vector3f& point)
{
    // Undoes a level in reverse order: move, rotation, scale. For a level at (10, 0, 0) with scale
    // 2 and no rotation, the point (14, 0, 0) becomes offset 4 and then 2 on x.
    const Vector3f offset = point - trs.m_Position;
    // The short form needs a finite offset: in the full rotation an infinity or NaN multiplied by
    // the zero components gives NaN, which would spread to other components, while the short form
    // would pass each component through on its own.
    const Vector3f rotated = IsPlainIdentityRotation(trs.m_Rotation) && IsFinite(offset)
                                 ? ThroughPlainIdentityRotation(offset)
                                 : TM::Rotate(TM::Conj(trs.m_Rotation), offset);
    return IsUnitScale(trs.m_Scale) ? rotated : Scale(TM::InverseScale(trs.m_Scale), rotated);
}

// The point's components read one by one into registers. Left to itself
// the vectorizer reads y and z as one pair, across the two writes a caller
// stored the point with, and waits for both to land on every world write.
__attribute__((always_inline)) inline Vector3f LoadComponents(const Vector3f& point)
{
    float x = point.x;
    float y = point.y;
    float z = point.z;
#if defined(__x86_64__) || defined(__i386__)
    // An empty barrier keeping each component in an SSE register of its own.
    __asm__("" : "+x"(x), "+x"(y), "+x"(z));
#endif
    return Vector3f(x, y, z);
}

// Inlined into the setters for the reason given at InverseLevelPoint.
__attribute__((always_inline)) inline Vector3f PositionInParentSpace(const TransformTree& tree, int32_t slot,
                                                                     const Vector3f& position)
{
    // Slot 0 is the tree's root and has no parent, so world and local values are the same. Going
    // on would use its negative parent index to read the arrays.
    if (slot == 0)
        return position;
    // A child of a root, the usual case, converts right here.
    const int32_t parent = tree.m_Parents[slot];
    if (tree.m_Parents[parent] < 0)
        return InverseLevelPoint(tree.m_TRS[parent], LoadComponents(position));
    // The conversion works in place, so it gets a copy. The slot passed is the parent, because a
    // local position is expressed in the parent's space and the slot's own level must not be
    // undone.
    Vector3f local = position;
    TransformTree::InverseTransformPoint(tree, parent, local);
    return local;
}

Quaternionf RotationInParentSpace(const TransformTree& tree, int32_t slot, const Quaternionf& rotation)
{
    Quaternionf local = rotation;
    if (slot != 0)
        TransformTree::InverseTransformRotation(tree, tree.m_Parents[slot], local);
    return local;
}
} // namespace

// ---------------------------------------------------------------------------
// TransformTree: slot forms

uint32_t TransformTree::ComputeTransformType(const TransformTree& tree, int32_t slot)
{
    const Vector3f& s = tree.m_TRS[slot].m_Scale;
    // True for an odd number of negative axes, which is when the scale mirrors. (-1, 1, 1) and
    // (-1, -1, -1) count as odd; (-1, -1, 1) does not, since two flips make a rotation. The sign
    // bit is read, so -0 counts as negative.
    const bool negative = (std::signbit(s.x) != std::signbit(s.y)) != std::signbit(s.z);
    const bool nonUniform = std::fabs(s.x - s.y) > kTypeEpsilon || std::fabs(s.y - s.z) > kTypeEpsilon ||
                            std::fabs(s.z - s.x) > kTypeEpsilon;
    // An odd negative scale is treated as non-uniform even when its axes are equal: (-2, -2, -2)
    // gets both flags. (-1, -1, 1) gets the non-uniform flag alone, from the difference between
    // its axes.
    if (nonUniform || negative)
        return kTransformTypeNonUniformScale | (negative ? kTransformTypeOddNegativeScale : 0u);
    // The axes are already within the tolerance of each other here. All three must differ from 1
    // for the scale to count: (1.00005, 1.00012, 1.00012) is still reported as no scale because x
    // is too close to 1.
    const bool scaled = std::fabs(s.x - 1.0f) > kTypeEpsilon && std::fabs(s.y - 1.0f) > kTypeEpsilon &&
                        std::fabs(s.z - 1.0f) > kTypeEpsilon;
    return scaled ? kTransformTypeUniformScale : kTransformTypeNoScale;
}

void TransformTree::UpdateTransformType(TransformTree& tree, int32_t slot)
{
    tree.m_TransformTypes[slot] = ComputeTransformType(tree, slot);
}

// Folds the cached types of the slot and its ancestors into one. It depends on UpdateTransformType
// having run after every scale store.
uint32_t TransformTree::CombineTransformTypeFlags(const TransformTree& tree, int32_t slot)
{
    uint32_t f = tree.m_TransformTypes[slot];
    for (int32_t a = tree.m_Parents[slot]; a >= 0; a = tree.m_Parents[a])
    {
        const uint32_t t = tree.m_TransformTypes[a];
        // The mirror flag is combined by exclusive or, the others by or. Two mirroring levels
        // cancel out: (-1, 1, 1) below (-1, 1, 1) loses the odd flag but stays non-uniform.
        f = ((f ^ t) & kTransformTypeOddNegativeScale) | ((f | t) & ~kTransformTypeOddNegativeScale);
    }
    // A chain can hold both uniform and non-uniform levels. Non-uniform wins, so the result never
    // carries both flags.
    if (f & kTransformTypeNonUniformScale)
        f &= ~kTransformTypeUniformScale;
    return f;
}

void TransformTree::InverseTransformPoint(const TransformTree& tree, int32_t slot, Vector3f& point)
{
    // A root converts through its one level without listing the path.
    if (tree.m_Parents[slot] < 0)
    {
        point = InverseLevelPoint(tree.m_TRS[slot], point);
        return;
    }
    // A world point must shed the root's level first and the slot's last, but the parent links
    // lead only upwards, so the path is listed first and then read from the root.
    const TransformAncestorPath path(tree, slot);
    Vector3f converted = point;
    for (uint32_t i = 0; i < path.Count(); ++i)
        converted = InverseLevelPoint(tree.m_TRS[path.FromRoot(i)], converted);
    point = converted;
}

// Applies no positions and no scale magnitudes, just rotations and sign flips, so the length of
// the direction is kept. parentLevel asks for the space the slot's children live in, rather than
// the slot's own unflipped axes.
Vector3f TransformTree::InverseTransformDirection(const TransformTree& tree, int32_t slot, const Vector3f& direction,
                                                  bool parentLevel)
{
    const TransformAncestorPath path(tree, slot);
    Vector3f v = direction;
    for (uint32_t i = 0; i < path.Count(); ++i)
    {
        const TransformTRS& trs = tree.m_TRS[path.FromRoot(i)];
        v = TM::Rotate(TM::Conj(trs.m_Rotation), v);
        // Every level above the slot flips by its scale signs; the slot itself
        // only at parent level.
        if (i + 1 < path.Count() || parentLevel)
            v = TM::Flip(v, trs.m_Scale);
    }
    return v;
}

void TransformTree::InverseTransformRotation(const TransformTree& tree, int32_t slot, Quaternionf& rotation)
{
    const TransformAncestorPath path(tree, slot);
    for (uint32_t i = 0; i < path.Count(); ++i)
    {
        const TransformTRS& trs = tree.m_TRS[path.FromRoot(i)];
        // Inverts the step of WorldRotation: the level's rotation comes off first, then the
        // mirroring. The last slot's scale signs are included, so the result is relative to that
        // slot as a parent; callers after a local rotation pass the parent slot.
        rotation = TM::Mirror(TM::Conj(trs.m_Rotation) * rotation, trs.m_Scale);
    }
}

void TransformTree::GetWorldToLocalMatrix(const TransformTree& tree, int32_t slot, Matrix4x4f& out)
{
    // The inverse of a product reverses its order, so the slot's inverse stands leftmost and each
    // ancestor's is appended on the right. That lets this walk go upwards without a listed path.
    Affine n = InverseLocalAffine(tree.m_TRS[slot]);
    for (int32_t a = tree.m_Parents[slot]; a >= 0; a = tree.m_Parents[a])
        n = Compose(n, InverseLocalAffine(tree.m_TRS[a]));
    StoreAffine(n, out);
}

// ---------------------------------------------------------------------------
// Transform: reads

Vector3f Transform::GetLocalPosition() const
{
    // The getters and setters from here on use m_Tree without a check, so the transform must
    // already have its tree. Code that may run without one, such as MergeDuplicateTransform, tests
    // m_Tree and uses the stored fields instead.
    return m_Tree->m_TRS[m_Index].m_Position;
}

Quaternionf Transform::GetLocalRotation() const
{
    return m_Tree->m_TRS[m_Index].m_Rotation;
}

Vector3f Transform::GetLocalScale() const
{
    return m_Tree->m_TRS[m_Index].m_Scale;
}

Vector3f Transform::GetPosition() const
{
    return WorldPosition(*m_Tree, m_Index);
}

Quaternionf Transform::GetRotation() const
{
    return WorldRotation(*m_Tree, m_Index);
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    // Does the walks of WorldPosition and WorldRotation in one pass. The formulas must stay equal
    // to theirs, or this would disagree with GetPosition and GetRotation.
    const TransformTree& tree = *m_Tree;
    const TransformTRS* trs = tree.m_TRS;
    Vector3f v = trs[m_Index].m_Position;
    Quaternionf q = trs[m_Index].m_Rotation;
    for (int32_t a = tree.m_Parents[m_Index]; a >= 0; a = tree.m_Parents[a])
    {
        v = trs[a].m_Position + TM::Rotate(trs[a].m_Rotation, Scale(trs[a].m_Scale, v));
        q = trs[a].m_Rotation * TM::Mirror(q, trs[a].m_Scale);
    }
    position = v;
    rotation = q;
}

Vector3f Transform::GetLossyScale() const
{
    // Keeps the diagonal and drops any skew, which is what makes the result lossy: in the 45
    // degree case described at WorldScaleMatrix it returns (1.5, 1.5, 1).
    const Matrix3x3f m = WorldScaleMatrix(*m_Tree, m_Index);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Matrix3x3f Transform::GetWorldScaleMatrix() const
{
    return WorldScaleMatrix(*m_Tree, m_Index);
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f out;
    out.FromMatrix4x4(GetLocalToWorldMatrix());
    return out;
}

void Transform::GetLocalToWorldMatrix(Matrix4x4f& out) const
{
    const TransformTree& tree = *m_Tree;
    Affine m = LocalAffine(tree.m_TRS[m_Index]);
    // Ancestors are multiplied on the left, so a point passes through the slot's own level first
    // and the root's last.
    for (int32_t a = tree.m_Parents[m_Index]; a >= 0; a = tree.m_Parents[a])
        m = Compose(LocalAffine(tree.m_TRS[a]), m);
    StoreAffine(m, out);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f out;
    GetLocalToWorldMatrix(out);
    return out;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    Matrix4x4f out;
    TransformTree::GetWorldToLocalMatrix(*m_Tree, m_Index, out);
    return out;
}

Matrix4x4f Transform::GetLocalToWorldRigidMatrix() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    Matrix4x4f out;
    // Leaves scale out of the axes but not out of the position: a child at (1, 0, 0) below a scale
    // of 2 is placed at (2, 0, 0) with a pure rotation beside it.
    StoreAffine(Affine{TM::RotationMatrix(rotation), position}, out);
    return out;
}

Matrix4x4f Transform::GetWorldToLocalRigidMatrix() const
{
    Vector3f position;
    Quaternionf rotation;
    GetPositionAndRotation(position, rotation);
    // Without scale the linear part is a pure rotation, so its transpose inverts it and no
    // division is needed.
    const Matrix3x3f inverse = TM::Transposed(TM::RotationMatrix(rotation));
    Matrix4x4f out;
    StoreAffine(Affine{inverse, -inverse.MultiplyVector3(position)}, out);
    return out;
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    const TransformTree& tree = *m_Tree;
    const TransformTRS* trs = tree.m_TRS;
    Vector3f v = point;
    // Starts at the slot itself, unlike WorldPosition, because the point is given in this
    // transform's own space. With position (1, 0, 0) and scale 3 on a root, the point (2, 0, 0)
    // maps to 1 + 3 · 2 = 7 on x.
    for (int32_t a = m_Index; a >= 0; a = tree.m_Parents[a])
        v = trs[a].m_Position + TM::Rotate(trs[a].m_Rotation, Scale(trs[a].m_Scale, v));
    return v;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    Vector3f local = point;
    TransformTree::InverseTransformPoint(*m_Tree, m_Index, local);
    return local;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    const TransformTree& tree = *m_Tree;
    const TransformTRS* trs = tree.m_TRS;
    // The transform's own scale signs are not applied, just those of its ancestors.
    // InverseTransformDirection passes false for parentLevel to match; changing one side alone
    // would break the round trip.
    Vector3f d = TM::Rotate(trs[m_Index].m_Rotation, direction);
    for (int32_t a = tree.m_Parents[m_Index]; a >= 0; a = tree.m_Parents[a])
        d = TM::Rotate(trs[a].m_Rotation, TM::Flip(d, trs[a].m_Scale));
    return d;
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return TransformTree::InverseTransformDirection(*m_Tree, m_Index, direction, false);
}

uint32_t Transform::GetTransformType() const
{
    return TransformTree::CombineTransformTypeFlags(*m_Tree, m_Index);
}

// ---------------------------------------------------------------------------
// Transform: writes

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (WriteLocalPosition(*m_Tree, m_Index, position))
        Notify(*m_Tree, m_Index, kTransformChangedPosition);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (WriteLocalRotation(*m_Tree, m_Index, rotation))
        Notify(*m_Tree, m_Index, kTransformChangedRotation);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    // Sends all three flags, since a new scale can also move and turn what lies below.
    if (WriteLocalScale(*m_Tree, m_Index, scale))
        Notify(*m_Tree, m_Index, kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale);
}

void Transform::SetPosition(const Vector3f& position)
{
    // The world value is converted with the ancestors' current values and stored as a local one.
    // Whether anything changed is decided on that local value, and a later move of an ancestor
    // carries this transform along.
    if (WriteLocalPosition(*m_Tree, m_Index, PositionInParentSpace(*m_Tree, m_Index, position)))
        Notify(*m_Tree, m_Index, kTransformChangedPosition);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    if (WriteLocalRotation(*m_Tree, m_Index, RotationInParentSpace(*m_Tree, m_Index, rotation)))
        Notify(*m_Tree, m_Index, kTransformChangedRotation);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    // Position and rotation are converted together against the parent before either is written.
    // The root is skipped because it has no parent slot to convert through.
    if (m_Index != 0)
        WorldToParentSpace(*m_Tree, m_Tree->m_Parents[m_Index], localPosition, localRotation);
    if (WriteLocalPositionAndRotation(*m_Tree, m_Index, localPosition, localRotation))
        Notify(*m_Tree, m_Index, kTransformChangedPosition | kTransformChangedRotation);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Both writes run in full before any message goes out, so receivers see the complete new state
    // and get one notification instead of two. The scale flags already cover a move. A move alone
    // reports position and rotation even if just one of them differed.
    const bool moved = WriteLocalPositionAndRotation(*m_Tree, m_Index, position, rotation);
    const bool scaled = WriteLocalScale(*m_Tree, m_Index, scale);
    if (scaled)
        Notify(*m_Tree, m_Index, kTransformChangedPosition | kTransformChangedRotation | kTransformChangedScale);
    else if (moved)
        Notify(*m_Tree, m_Index, kTransformChangedPosition | kTransformChangedRotation);
}

void Transform::SetLocalPositionNoNotify(const Vector3f& position)
{
    SetLocalPositionNoNotify(*m_Tree, m_Index, position);
}

void Transform::SetLocalRotationNoNotify(const Quaternionf& rotation)
{
    SetLocalRotationNoNotify(*m_Tree, m_Index, rotation);
}

void Transform::SetLocalScaleNoNotify(const Vector3f& scale)
{
    SetLocalScaleNoNotify(*m_Tree, m_Index, scale);
}

void Transform::SetLocalPositionNoNotify(TransformTree& tree, int32_t slot, const Vector3f& position)
{
    // The subtree is marked as changed by the write itself; what is held back is the message,
    // whose flag is left in the slot's pending byte.
    if (WriteLocalPosition(tree, slot, position))
        AddPending(tree, slot, kTransformChangedPosition);
}

void Transform::SetLocalRotationNoNotify(TransformTree& tree, int32_t slot, const Quaternionf& rotation)
{
    if (WriteLocalRotation(tree, slot, rotation))
        AddPending(tree, slot, kTransformChangedRotation);
}

void Transform::SetLocalScaleNoNotify(TransformTree& tree, int32_t slot, const Vector3f& scale)
{
    if (WriteLocalScale(tree, slot, scale))
        AddPending(tree, slot, kTransformChangedScale);
}

void Transform::SetPositionNoNotify(const Vector3f& position)
{
    // The result is dropped on purpose of the silent form: the subtree is still marked, but no
    // message is sent and no pending flag is added, unlike SetLocalPositionNoNotify.
    WriteLocalPosition(*m_Tree, m_Index, PositionInParentSpace(*m_Tree, m_Index, position));
}

void Transform::SetRotationNoNotify(const Quaternionf& rotation)
{
    WriteLocalRotation(*m_Tree, m_Index, RotationInParentSpace(*m_Tree, m_Index, rotation));
}

void Transform::SetPositionAndRotationNoNotify(const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (m_Index != 0)
        WorldToParentSpace(*m_Tree, m_Tree->m_Parents[m_Index], localPosition, localRotation);
    // As with the other silent world setters, the marks are the sole trace of the change; a caller
    // that needs messages has to raise them itself.
    WriteLocalPositionAndRotation(*m_Tree, m_Index, localPosition, localRotation);
}
