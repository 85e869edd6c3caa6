#include "Runtime/math/PolygonClipping.h"

#include <cmath>

#include "Runtime/math/AABB.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Plane.h"

namespace
{
// Sutherland-Hodgman against one plane. emit receives the points of the clipped
// polygon in order, cap the crossings of the plane. Streaming the points lets
// the projecting clip grow its box without a buffer.
template <typename Emit, typename Cap>
int ClipAgainstPlane(const Vector3f* points, int count, const Plane& plane, Emit&& emit, Cap&& cap)
{
    if (count <= 2)
        return 0;
    int emitted = 0;
    bool currentOutside = plane.GetDistanceToPoint(points[0]) < 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const Vector3f& current = points[j];
        const Vector3f& next = points[j + 1 == count ? 0 : j + 1];
        const bool nextOutside = plane.GetDistanceToPoint(next) < 0.0f;
        if (currentOutside != nextOutside)
        {
            Vector3f crossing;
            if (IntersectSegmentPlane(current, next, plane, crossing))
            {
                emit(crossing);
                cap(crossing);
                ++emitted;
            }
        }
        if (!nextOutside)
        {
            emit(next);
            ++emitted;
        }
        currentOutside = nextOutside;
    }
    return emitted;
}

inline Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return std::fabs(w) > 1e-7f ? m.MultiplyPoint3(p) / w : Vector3f::Zero();
}

// A set of polygons stored back to back, as the clipping passes hand them on.
struct PolygonSet
{
    dynamic_array<Vector3f> points{kMemTempAlloc};
    dynamic_array<int> counts{kMemTempAlloc};

    void Clear()
    {
        points.Clear();
        counts.Clear();
    }
    bool Add(const Vector3f* source, int count)
    {
        const size_t start = points.size();
        if (!points.Reserve(start + count) || !counts.Reserve(counts.size() + 1))
            return false;
        for (int i = 0; i < count; ++i)
            points.PushBack(source[i]);
        counts.PushBack(count);
        return true;
    }
};

// Clips every polygon of source into target and collects the crossings. False
// only when the working memory could not grow (already reported).
bool ClipSet(const PolygonSet& source, const Plane& plane, PolygonSet& target, dynamic_array<Vector3f>& caps)
{
    target.Clear();
    caps.Clear();
    const Vector3f* polygon = source.points.data();
    for (size_t k = 0; k < source.counts.size(); ++k)
    {
        const int count = source.counts[k];
        const size_t start = target.points.size();
        const size_t capStart = caps.size();
        // Room for the worst case, trimmed to what the clip wrote.
        target.points.Resize(start + 2 * static_cast<size_t>(count));
        caps.Resize(capStart + count);
        if (target.points.size() != start + 2 * static_cast<size_t>(count) || caps.size() != capStart + count ||
            !target.counts.Reserve(target.counts.size() + 1))
        {
            return false;
        }
        int outCount = 0;
        int capCount = static_cast<int>(capStart);
        ClipPolygonToPlane(polygon, count, plane, target.points.data() + start, outCount, caps.data(), capCount);
        target.points.Resize(start + outCount);
        caps.Resize(capCount);
        if (outCount > 0)
            target.counts.PushBack(outCount);
        polygon += count;
    }
    return true;
}

// Where the ray from origin along ray leaves the box (slab method); false when
// it misses the box or the box lies behind it.
bool RayExitFromBox(const Vector3f& origin, const Vector3f& ray, const MinMaxAABB& box, float& outExit)
{
    const float kNoLimit = 1e30f;
    float enter = 0.0f;
    float exit = kNoLimit;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(ray[i]) < 1e-10f)
        {
            if (origin[i] < box.m_Min[i] || origin[i] > box.m_Max[i])
                return false;
            continue;
        }
        float t0 = (box.m_Min[i] - origin[i]) / ray[i];
        float t1 = (box.m_Max[i] - origin[i]) / ray[i];
        if (t0 > t1)
        {
            const float swap = t0;
            t0 = t1;
            t1 = swap;
        }
        enter = t0 > enter ? t0 : enter;
        exit = t1 < exit ? t1 : exit;
        if (enter > exit)
            return false;
    }
    outExit = exit;
    return exit >= 0.0f;
}
} // namespace

bool ClipPolygonToPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* out, int& outCount,
                        Vector3f* capPoints, int& capCount)
{
    int written = 0;
    ClipAgainstPlane(
        points, count, plane, [&](const Vector3f& p) { out[written++] = p; },
        [&](const Vector3f& p)
        {
            if (capPoints != nullptr)
                capPoints[capCount++] = p;
        });
    outCount = written;
    return written > 0;
}

void ClipPolygonsToPlaneAndProject(const Vector3f* points, const int* counts, int polygonCount, const Plane& plane,
                                   const Matrix4x4f& m, MinMaxAABB& box)
{
    const Vector3f* polygon = points;
    for (int k = 0; k < polygonCount; ++k)
    {
        ClipAgainstPlane(
            polygon, counts[k], plane, [&](const Vector3f& p) { box.Encapsulate(ProjectPoint(m, p)); },
            [](const Vector3f&) {});
        polygon += counts[k] > 0 ? counts[k] : 0;
    }
    box.m_Min.x = box.m_Min.x > -1.0f ? box.m_Min.x : -1.0f;
    box.m_Min.y = box.m_Min.y > -1.0f ? box.m_Min.y : -1.0f;
    box.m_Max.x = box.m_Max.x < 1.0f ? box.m_Max.x : 1.0f;
    box.m_Max.y = box.m_Max.y < 1.0f ? box.m_Max.y : 1.0f;
}

void ClipFrustumToBoxAndExtrude(const Vector3f (&corners)[8], const Vector3f& direction, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& outPoints)
{
    const Plane boxPlanes[6] = {
        Plane(0.0f, 1.0f, 0.0f, -box.m_Min.y), Plane(0.0f, -1.0f, 0.0f, box.m_Max.y),
        Plane(1.0f, 0.0f, 0.0f, -box.m_Min.x), Plane(-1.0f, 0.0f, 0.0f, box.m_Max.x),
        Plane(0.0f, 0.0f, 1.0f, -box.m_Min.z), Plane(0.0f, 0.0f, -1.0f, box.m_Max.z),
    };
    // Near, far, left, right, bottom, top.
    const int kFaces[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 3, 7, 4}, {1, 5, 6, 2}, {0, 4, 5, 1}, {3, 2, 6, 7}};

    PolygonSet sets[2];
    dynamic_array<Vector3f> caps(kMemTempAlloc);
    for (const auto& face : kFaces)
    {
        const Vector3f quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        if (!sets[0].Add(quad, 4))
            return;
    }

    int current = 0;
    for (int k = 0; k < 6; ++k)
    {
        PolygonSet& target = sets[current ^ 1];
        if (!ClipSet(sets[current], boxPlanes[k], target, caps))
            return;
        // The cut through the body on this plane becomes a polygon of its own,
        // so that the later planes clip it too; the last plane's cut is already
        // in the clipped faces.
        if (k < 5 && !caps.empty() && !target.Add(caps.data(), static_cast<int>(caps.size())))
            return;
        current ^= 1;
        if (sets[current].counts.empty())
            return;
    }

    const dynamic_array<Vector3f>& body = sets[current].points;
    if (!outPoints.Reserve(outPoints.size() + 2 * body.size()))
        return;
    const Vector3f ray = -direction;
    for (const Vector3f& r : body)
    {
        outPoints.PushBack(r);
        float exit = 0.0f;
        if (RayExitFromBox(r, ray, box, exit))
            outPoints.PushBack(r - direction * exit);
    }
}
