#pragma once
// Reference computations shared by the bounds and frustum geometry tests.
#include <random>

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

class GeometryRandom
{
public:
    explicit GeometryRandom(unsigned seed)
        : m_Engine(seed)
    {
    }

    float Range(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_Engine); }
    Vector3f InCube(float halfSize)
    {
        return Vector3f(Range(-halfSize, halfSize), Range(-halfSize, halfSize), Range(-halfSize, halfSize));
    }
    Quaternionf Rotation()
    {
        Quaternionf q(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (Dot(q, q) < 1e-4f)
            return Quaternionf::Identity();
        return Normalize(q);
    }

private:
    std::mt19937 m_Engine;
};

// The six face planes of a convex body given by frustum corners (near face
// first), oriented so that the body is on their inner side.
inline void PlanesFromFrustumCorners(const Vector3f (&corners)[8], Plane (&outPlanes)[6])
{
    const int faces[6][3] = {{0, 1, 2}, {4, 5, 6}, {0, 3, 7}, {1, 2, 6}, {0, 4, 5}, {3, 7, 6}};
    Vector3f centroid;
    for (const Vector3f& c : corners)
        centroid += c * 0.125f;
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f& a = corners[faces[f][0]];
        const Vector3f n = Normalize(Cross(corners[faces[f][1]] - a, corners[faces[f][2]] - a));
        Plane plane(n, -Dot(n, a));
        if (plane.GetDistanceToPoint(centroid) < 0.0f)
            plane = Plane(-n, Dot(n, a));
        outPlanes[f] = plane;
    }
}

inline Matrix4x4f RandomPose(GeometryRandom& random, float reach)
{
    Matrix4x4f m;
    m.FromRotationTranslation(random.Rotation(), random.InCube(reach));
    return m;
}
