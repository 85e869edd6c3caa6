#pragma once
// Setting one transform of a tree from a world-space pose: the local position,
// rotation and scale that reproduce the pose under the slot's ancestors.
// Reparenting with the world pose kept uses it, and so do the animation and
// canvas code. Scale components with magnitude below 1e-9 count as 1 when
// inverted. Main thread only.
#include <cstdint>

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

class Matrix3x3f;
class TransformTree;

// Stores the local values of slot that give the world position, rotation and
// world scale matrix (the world rotation-and-scale matrix with the rotation
// removed), and marks the change kinds on the slot's subtree: position, plus
// rotation when the rotation changed, plus all three when the scale changed.
// Sends no message and does not queue the tree. True when anything changed.
bool SetWorldPoseWithScaleMatrix(TransformTree& tree, int32_t slot, const Vector3f& position,
                                 const Quaternionf& rotation, const Matrix3x3f& worldScale);

// Turns a world position and rotation into the space of slot (apply it at the
// parent of the transform being set), level by level from slot 0 down.
void WorldToParentSpace(const TransformTree& tree, int32_t slot, Vector3f& position, Quaternionf& rotation);
