#pragma once
// Vector utilities that need more than the inline operators of Vector3.h.
#include "Runtime/math/Vector3.h"

// A unit vector perpendicular to v (v need not be normalised, but not zero).
Vector3f OrthoNormalVector(const Vector3f& v);

// Steps from current towards target by at most maxDistance; a step that would
// reach or pass the target returns the target.
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);

// Turns current towards target by at most maxRadians while its length moves
// towards the target's length by at most maxLengthChange.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxLengthChange);

// Normalises without overflow or underflow: components of magnitude 1e-5 or
// less count as 0. Returns the unit vector and stores 1 / length; a vector with
// no larger component gives (0, 1, 0) and an inverse length of 0.
Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength);
