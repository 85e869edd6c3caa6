/*
 * Implements bounded steps and turns between vectors, and a normalisation that copes with extreme
 * lengths. RotateTowards splits its inputs into direction and length, turns the direction with a
 * rotation matrix and steps the length separately; where no direction or turn can be computed
 * reliably, it falls back to MoveTowards. The functions keep no state.
 */
#include "Runtime/math/VectorMath.h"

#include <algorithm>
#include <cmath>

#include "Runtime/math/Matrix3x3.h"

namespace
{
const float kVectorEpsilon = 1e-5f;

// Returns the target itself once it is within reach, so repeated steps end exactly on it instead
// of swinging around it.
float MoveTowardsScalar(float current, float target, float maxDelta)
{
    if (std::fabs(target - current) <= maxDelta)
        return target;
    return current + (target > current ? maxDelta : -maxDelta);
}
} // namespace

Vector3f OrthoNormalVector(const Vector3f& v)
{
    if (std::fabs(v.z) > 0.70710677f)
    {
        // The dot product with v cancels: v.y * (-v.z * k) + v.z * (v.y * k) = 0. For v = (0, 0,
        // 1), k is 1 and the result is (0, -1, 0).
        const float k = 1.0f / std::sqrt(v.y * v.y + v.z * v.z);
        return Vector3f(0.0f, -v.z * k, v.y * k);
    }
    const float k = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
    return Vector3f(-v.y * k, v.x * k, 0.0f);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    const Vector3f delta = target - current;
    const float sqrDistance = SqrMagnitude(delta);
    // Comparing squares spares the root when the target is in reach. It also catches current ==
    // target, where the division below would be 0 / 0.
    if (sqrDistance <= maxDistance * maxDistance)
        return target;
    const float distance = std::sqrt(sqrDistance);
    if (distance > kVectorEpsilon)
        return current + delta / distance * maxDistance;
    return current;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxLengthChange)
{
    const float currentLength = Magnitude(current);
    const float targetLength = Magnitude(target);
    // A vector this short has no dependable direction, and dividing by its length could blow up,
    // so the step is linear.
    if (currentLength <= kVectorEpsilon || targetLength <= kVectorEpsilon)
        return MoveTowards(current, target, maxLengthChange);

    const Vector3f d = current / currentLength;
    const Vector3f e = target / targetLength;
    const float cosine = Dot(d, e);
    // Within about 0.26 degrees the cross product is too close to zero to give a rotation axis, so
    // a straight step stands in for the turn.
    if (cosine > 0.99999f)
        return MoveTowards(current, target, maxLengthChange);

    Vector3f axis;
    float angle;
    if (cosine < -0.99999f)
    {
        // For opposite directions the cross product vanishes too, and any perpendicular axis will
        // serve. d has unit length here, so the root inside OrthoNormalVector stays well above
        // zero.
        axis = OrthoNormalVector(d);
        angle = maxRadians;
    }
    else
    {
        axis = Normalize(Cross(d, e));
        // The two tests above leave cosine within ±0.99999, inside the domain of acos. The minimum
        // stops the turn at the target direction.
        angle = std::min(std::acos(cosine), maxRadians);
    }
    Matrix3x3f rotation;
    rotation.FromAxisAngle(axis, angle);
    return rotation.MultiplyVector3(d) * MoveTowardsScalar(currentLength, targetLength, maxLengthChange);
}

Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength)
{
    float largest = 0.0f;
    Vector3f kept;
    for (int i = 0; i < 3; ++i)
    {
        const float magnitude = std::fabs(v[i]);
        // A NaN component fails this comparison and therefore counts as 0 as well.
        kept[i] = magnitude > kVectorEpsilon ? v[i] : 0.0f;
        largest = std::max(largest, magnitude > kVectorEpsilon ? magnitude : 0.0f);
    }
    if (largest == 0.0f)
    {
        inverseLength = 0.0f;
        return Vector3f::YAxis();
    }
    // Dividing by the largest component first keeps the squares in range.
    const Vector3f scaled = kept / largest;
    const float scaledLength = Magnitude(scaled);
    // Undoes the scaling: (3, 0, 4) has largest 4, scaled (0.75, 0, 1) and scaledLength 1.25, so
    // the inverse length is 1 / (1.25 * 4) = 0.2 and the result is (0.6, 0, 0.8).
    inverseLength = 1.0f / (scaledLength * largest);
    return scaled / scaledLength;
}
