/*
 * Creates and destroys skeleton poses and converts them between parent-relative and global
 * transforms. Whole-pose conversion is one forward pass over the nodes, which needs parents stored
 * before their children; the single-node versions follow parent indices along one chain up to a
 * stop node. Nodes are matched between skeletons by id, giving index maps in which -1 means no
 * partner. Poses and maps belong to the caller, and a pose must go back to the allocator it came
 * from.
 */
#include "Runtime/animation/sorvik/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "Runtime/animation/sorvik/XformMath.h"

namespace sorvik
{
namespace
{
// Makes two allocations, the pose record and its element array. If the second fails the first is
// released, so the caller gets a complete pose or null. A skeleton without nodes gives a valid
// pose with no array.
template <typename TPose>
TPose* CreatePoseOf(const Skeleton& skeleton, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(TPose), 8);
    if (memory == nullptr)
        return nullptr;
    auto* pose = new (memory) TPose();
    using Element = std::remove_reference_t<decltype(pose->m_X[0])>;
    if (skeleton.nodeCount == 0)
        return pose;
    void* elements = allocator.Allocate(sizeof(Element) * skeleton.nodeCount, 16);
    if (elements == nullptr)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    // The allocation is raw memory, so the elements are constructed in place before the pose
    // refers to them.
    auto* typed = static_cast<Element*>(elements);
    for (uint32_t i = 0; i < skeleton.nodeCount; ++i)
        new (typed + i) Element();
    pose->m_X.m_Data.Set(typed);
    pose->m_X.m_Count = skeleton.nodeCount;
    return pose;
}

// Accepts null. The array goes first because its pointer is stored inside the pose record.
template <typename TPose>
void DestroyPoseOf(TPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (pose->m_X.data() != nullptr)
        allocator.Deallocate(pose->m_X.data());
    allocator.Deallocate(pose);
}

// Applies rotation and scale only; m.x, m.y and m.z are the columns. The caller adds the
// translation when v is a point.
float4 AffineApply3x3(const AffineTransform& m, const float4& v)
{
    return {m.x.x * v.x + m.y.x * v.y + m.z.x * v.z, m.x.y * v.x + m.y.y * v.y + m.z.y * v.z,
            m.x.z * v.x + m.y.z * v.y + m.z.z * v.z, 0.0f};
}

// Gives 1 for zero, so a product of signs is never 0. Negative zero counts as negative.
float Sign(float v)
{
    return std::signbit(v) ? -1.0f : 1.0f;
}
} // namespace

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    return CreatePoseOf<SkeletonPose>(skeleton, allocator);
}

void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator)
{
    DestroyPoseOf(pose, allocator);
}

AffinePose* CreateAffinePose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    return CreatePoseOf<AffinePose>(skeleton, allocator);
}

void DestroyAffinePose(AffinePose* pose, memory::Allocator& allocator)
{
    DestroyPoseOf(pose, allocator);
}

// Differing sizes are allowed: the shorter pose sets the count and further destination nodes keep
// their values.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination)
{
    const uint32_t count = std::min(source.m_X.size(), destination.m_X.size());
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[i] = source.m_X[i];
}

// Scatters the first count nodes. Every index must be valid in destination, so a map still holding
// -1 entries cannot be passed. If an index repeats, the later node wins.
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                               const int32_t* indices)
{
    for (uint32_t i = 0; i < count; ++i)
        destination.m_X[indices[i]] = source.m_X[i];
}

void SkeletonPoseToAffine(const SkeletonPose& pose, AffinePose& affine)
{
    const uint32_t count = std::min(pose.m_X.size(), affine.m_X.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const xform& x = pose.m_X[i];
        const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
        AffineTransform& m = affine.m_X[i];
        // Columns of the rotation matrix, each multiplied by the scale of its axis; the formula
        // needs a unit quaternion. A quarter turn about y has qy = qw = 0.707, so the first column
        // is (0, 0, -1) times the x scale.
        m.x = float4{1 - 2 * qy * qy - 2 * qz * qz, 2 * qx * qy + 2 * qw * qz, 2 * qx * qz - 2 * qw * qy, 0.0f} * x.s.x;
        m.y = float4{2 * qx * qy - 2 * qw * qz, 1 - 2 * qx * qx - 2 * qz * qz, 2 * qy * qz + 2 * qw * qx, 0.0f} * x.s.y;
        m.z = float4{2 * qx * qz + 2 * qw * qy, 2 * qy * qz - 2 * qw * qx, 1 - 2 * qx * qx - 2 * qy * qy, 0.0f} * x.s.z;
        m.t = float4{x.t.x, x.t.y, x.t.z, 0.0f};
    }
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    if (skeleton.nodeCount == 0)
        return;
    const SkeletonNode* nodes = skeleton.nodes.Get();
    global.m_X[0] = local.m_X[0];
    // The parent's global transform must be finished when its child is reached, so a parent index
    // has to be smaller than the node's own. Only node 0 is treated as a root.
    for (uint32_t i = 1; i < skeleton.nodeCount; ++i)
        global.m_X[i] = XformMul(global.m_X[nodes[i].parentIndex], local.m_X[i]);
}

void AffinePoseComputeGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global)
{
    if (skeleton.nodeCount == 0)
        return;
    const SkeletonNode* nodes = skeleton.nodes.Get();
    global.m_X[0] = local.m_X[0];
    for (uint32_t i = 1; i < skeleton.nodeCount; ++i)
    {
        // The child's axes are only rotated and scaled by the parent, while its origin also
        // receives the parent's translation.
        const AffineTransform parent = global.m_X[nodes[i].parentIndex];
        const AffineTransform& child = local.m_X[i];
        AffineTransform& out = global.m_X[i];
        out.x = AffineApply3x3(parent, child.x);
        out.y = AffineApply3x3(parent, child.y);
        out.z = AffineApply3x3(parent, child.z);
        out.t = parent.t + AffineApply3x3(parent, child.t);
    }
}

namespace
{
// Walks up from node to the stop node (or the root), then calls compose on
// each node of that chain from the top down to node. Each next child on the
// path is found by walking up again: depths are small, so the quadratic walk
// is cheap and needs no scratch storage.
template <typename TCompose>
void ComposeDownToNode(const SkeletonNode* nodes, int32_t node, int32_t stopNode, TCompose compose)
{
    // The stop node is included in the chain. If it is not above node, the walk ends at the root.
    // For the chain 0, 1, 4, 6 with node 6 and stop 1, compose runs on 1, 4 and 6.
    int32_t top = node;
    while (top != stopNode && nodes[top].parentIndex >= 0)
        top = nodes[top].parentIndex;
    int32_t current = top;
    compose(current);
    while (current != node)
    {
        int32_t step = node;
        while (nodes[step].parentIndex != current)
            step = nodes[step].parentIndex;
        current = step;
        compose(current);
    }
}

} // namespace

// The topmost node is composed with its parent's entry in global, so unless it is a root that
// entry must already be up to date. Nodes off the chain are not touched.
void SkeletonPoseComputeGlobalNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                   int32_t node, int32_t stopNode)
{
    const SkeletonNode* nodes = skeleton.nodes.Get();
    ComposeDownToNode(nodes, node, stopNode,
                      [&](int32_t a)
                      {
                          const int32_t parent = nodes[a].parentIndex;
                          global.m_X[a] = parent < 0 ? local.m_X[a] : XformMul(global.m_X[parent], local.m_X[a]);
                      });
}

// Walks upwards and converts the stop node as well. An entry depends only on its own and its
// parent's global transform, and going from the bottom up means the parent is read before its own
// entry is written.
void SkeletonPoseComputeLocalNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                  int32_t node, int32_t stopNode)
{
    const SkeletonNode* nodes = skeleton.nodes.Get();
    int32_t a = node;
    while (true)
    {
        const int32_t parent = nodes[a].parentIndex;
        if (parent < 0)
        {
            local.m_X[a] = global.m_X[a];
            return;
        }
        local.m_X[a] = XformInvMul(global.m_X[parent], global.m_X[a]);
        if (a == stopNode)
            return;
        a = parent;
    }
}

// Updates rotations only: positions and scales in global stay as they were and may no longer
// match. Normalizing at each step keeps rounding errors from growing along the chain.
void SkeletonPoseComputeGlobalRotationNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                           int32_t node, int32_t stopNode)
{
    const SkeletonNode* nodes = skeleton.nodes.Get();
    ComposeDownToNode(nodes, node, stopNode,
                      [&](int32_t a)
                      {
                          const int32_t parent = nodes[a].parentIndex;
                          global.m_X[a].q = parent < 0 ? local.m_X[a].q
                                                       : QuatNormalize(QuatMul(global.m_X[parent].q, local.m_X[a].q));
                      });
}

// Rotation-only counterpart of SkeletonPoseComputeLocalNode; positions and scales in local are
// kept.
void SkeletonPoseComputeLocalRotationNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                          int32_t node, int32_t stopNode)
{
    const SkeletonNode* nodes = skeleton.nodes.Get();
    int32_t a = node;
    while (true)
    {
        const int32_t parent = nodes[a].parentIndex;
        if (parent < 0)
        {
            local.m_X[a].q = global.m_X[a].q;
            return;
        }
        local.m_X[a].q = QuatNormalize(QuatMul(QuatConj(global.m_X[parent].q), global.m_X[a].q));
        if (a == stopNode)
            return;
        a = parent;
    }
}

// Computes one global rotation from local data without a global pose. Only the signs of the
// ancestors' scales matter, not their sizes, and the node's own scale is not used.
float4 SkeletonGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
{
    const SkeletonNode* nodes = skeleton.nodes.Get();
    float4 r = local.m_X[node].q;
    for (int32_t p = nodes[node].parentIndex; p >= 0; p = nodes[p].parentIndex)
    {
        const float3& s = local.m_X[p].s;
        const float sx = Sign(s.x), sy = Sign(s.y), sz = Sign(s.z);
        // Moving a rotation through a mirroring scale flips the parts whose two other axes differ
        // in sign. For a scale of (-1, 1, 1), y and z flip and x stays. This must precede the
        // multiplication, since a parent's scale acts before its rotation.
        if (sy * sz < 0.0f)
            r.x = -r.x;
        if (sx * sz < 0.0f)
            r.y = -r.y;
        if (sx * sy < 0.0f)
            r.z = -r.z;
        r = QuatMul(local.m_X[p].q, r);
    }
    return r;
}

// Linear search; the first match wins if an id occurs twice.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.ids.Get();
    for (uint32_t i = 0; i < skeleton.nodeCount; ++i)
        if (ids[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}

// map needs from.nodeCount entries. A node whose id is absent in the target gets -1, and each
// lookup searches the whole target in the worst case.
void SkeletonBuildIndexMap(int32_t* map, const Skeleton& from, const Skeleton& to)
{
    const uint32_t* ids = from.ids.Get();
    for (uint32_t i = 0; i < from.nodeCount; ++i)
        map[i] = SkeletonFindNode(to, ids[i]);
}

// out needs to.nodeCount entries and must not overlap map, because it is filled with -1 before map
// is read. A map of {1, -1, 2} onto four nodes gives {-1, 0, 2, -1}. If two nodes map to the same
// target, the later one stays.
void InvertIndexMap(int32_t* out, const int32_t* map, const Skeleton& from, const Skeleton& to)
{
    for (uint32_t j = 0; j < to.nodeCount; ++j)
        out[j] = -1;
    for (uint32_t i = 0; i < from.nodeCount; ++i)
        if (map[i] >= 0 && static_cast<uint32_t>(map[i]) < to.nodeCount)
            out[map[i]] = static_cast<int32_t>(i);
}
} // namespace sorvik
