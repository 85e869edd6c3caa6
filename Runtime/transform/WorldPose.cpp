/*
 * Converts a world-space pose into the local values of one transform by undoing its ancestors from
 * the root down. SetWorldPoseWithScaleMatrix gets position and rotation from WorldToParentSpace,
 * then takes the scale through the same ancestors as a 3x3 matrix, because it can be read off only
 * once the new local rotation is known. New values are compared with the stored ones, so an
 * unchanged transform marks nothing.
 */
#include "Runtime/transform/WorldPose.h"

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/transform/TransformChangeDispatch.h"
#include "Runtime/transform/TransformMath.h"
#include "Runtime/transform/TransformTree.h"

void WorldToParentSpace(const TransformTree& tree, int32_t slot, Vector3f& position, Quaternionf& rotation)
{
    const TransformAncestorPath path(tree, slot);
    for (uint32_t i = 0; i < path.Count(); ++i)
    {
        const TransformTRS& trs = tree.m_TRS[path.FromRoot(i)];
        // A level's position comes off first, then its rotation, then its scale. Under an
        // unrotated root at x = 10 with scale 2, world x = 14 becomes (14 - 10) / 2 = 2.
        const Quaternionf inverse = TransformMath::Conj(trs.m_Rotation);
        position =
            Scale(TransformMath::Rotate(inverse, position - trs.m_Position), TransformMath::InverseScale(trs.m_Scale));
        rotation = TransformMath::Mirror(inverse * rotation, trs.m_Scale);
    }
}

bool SetWorldPoseWithScaleMatrix(TransformTree& tree, int32_t slot, const Vector3f& position,
                                 const Quaternionf& rotation, const Matrix3x3f& worldScale)
{
    const int32_t parent = tree.m_Parents[slot];
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    if (parent >= 0)
        WorldToParentSpace(tree, parent, localPosition, localRotation);
    localRotation = TransformMath::NormalizeSafe(localRotation);

    TransformTRS& trs = tree.m_TRS[slot];
    // Both comparisons must come before the store below overwrites the old values.
    const bool positionChanged = trs.m_Position != localPosition;
    const bool rotationChanged = !(trs.m_Rotation == localRotation);
    trs.m_Position = localPosition;
    trs.m_Rotation = localRotation;
    if (positionChanged || rotationChanged)
    {
        TransformChangeDispatch::MarkSubtreeChanged(
            tree, slot, kTransformChangeKindPosition | (rotationChanged ? kTransformChangeKindRotation : 0u));
    }

    // The world rotation-and-scale matrix brought into the parent's space: the
    // root's rotation and scale are undone first (they were applied last), the
    // parent's last.
    Matrix3x3f local =
        TransformMath::Multiply(TransformMath::RotationMatrix(TransformMath::NormalizeSafe(rotation)), worldScale);
    if (parent >= 0)
    {
        const TransformAncestorPath path(tree, parent);
        for (uint32_t i = 0; i < path.Count(); ++i)
        {
            const TransformTRS& level = tree.m_TRS[path.FromRoot(i)];
            const Matrix3x3f undo =
                TransformMath::ScaleRows(TransformMath::Transposed(TransformMath::RotationMatrix(level.m_Rotation)),
                                         TransformMath::InverseScale(level.m_Scale));
            local = TransformMath::Multiply(undo, local);
        }
    }
    // With the local rotation taken off, the scale is on the diagonal. Skew, which a rotated child
    // of an unevenly scaled parent can have, sits off the diagonal and is dropped.
    const Matrix3x3f withoutRotation =
        TransformMath::Multiply(TransformMath::Transposed(TransformMath::RotationMatrix(localRotation)), local);
    const Vector3f scale(withoutRotation.Get(0, 0), withoutRotation.Get(1, 1), withoutRotation.Get(2, 2));
    if (trs.m_Scale == scale)
        return positionChanged || rotationChanged;
    trs.m_Scale = scale;
    // Gets only the tree and the slot, so the new scale has to be stored first.
    TransformTree::UpdateTransformType(tree, slot);
    TransformChangeDispatch::MarkSubtreeChanged(tree, slot, kTransformChangeKindsAll);
    return true;
}
