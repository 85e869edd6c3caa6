#pragma once
// Skeletons and their poses. A Skeleton is a flat, parent-first table of nodes
// (every node's parent has a smaller index; node 0 is the root of the whole
// table) with a path-hash ID per node and optional bone axes (Axes.h). A
// SkeletonPose holds one xform per node, local (relative to the parent) or
// global (relative to the skeleton's root space). Blob records (Blob.h); poses
// are made through the caller's allocator. Pure functions over caller-owned
// records: one evaluation owns its poses; nothing is reported. Node indices
// and index arrays are the caller's to keep in range.
#include <cstdint>

#include "Runtime/animation/sorvik/Blob.h"
#include "Runtime/animation/sorvik/Xform.h"

namespace sorvik
{
// The frame and limits in which a bone's three muscle values turn into its
// rotation (Axes.h has the conversions). Only the signs of sgn are read.
struct Axes
{
    float4 preQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 postQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 sgn{1.0f, 1.0f, 1.0f, 1.0f};
    float4 min{-1.0f, -1.0f, -1.0f, 0.0f};
    float4 max{1.0f, 1.0f, 1.0f, 0.0f};
    float length = 1.0f;
    int32_t type = 0;
};

struct SkeletonNode
{
    int32_t parentIndex = -1;
    int32_t axesIndex = -1;
};

struct Skeleton
{
    uint32_t nodeCount = 0;
    OffsetPtr<SkeletonNode> nodes;
    OffsetPtr<uint32_t> ids;
    uint32_t axesCount = 0;
    OffsetPtr<Axes> axes;
};

struct SkeletonPose
{
    BlobArray<xform> m_X;
};

// Columns X, Y, Z (rotation times scale) and the translation.
struct AffineTransform
{
    float4 x{1.0f, 0.0f, 0.0f, 0.0f};
    float4 y{0.0f, 1.0f, 0.0f, 0.0f};
    float4 z{0.0f, 0.0f, 1.0f, 0.0f};
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
};

struct AffinePose
{
    BlobArray<AffineTransform> m_X;
};

// One identity element per node (none for a node count of 0); null when the
// allocator is exhausted. Destroy accepts null.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
AffinePose* CreateAffinePose(const Skeleton& skeleton, memory::Allocator& allocator);
void DestroyAffinePose(AffinePose* pose, memory::Allocator& allocator);

// min(both counts) elements.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
// destination[indices[i]] = source[i] for i < count.
void SkeletonPoseCopyToIndices(const SkeletonPose& source, SkeletonPose& destination, uint32_t count,
                               const int32_t* indices);
void SkeletonPoseToAffine(const SkeletonPose& pose, AffinePose& affine);

// Whole-pose local → global in one forward pass.
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void AffinePoseComputeGlobal(const Skeleton& skeleton, const AffinePose& local, AffinePose& global);
// The globals from stop node down to node (up to the root when stop is no
// ancestor); the global of stop's parent must be valid.
void SkeletonPoseComputeGlobalNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                   int32_t node, int32_t stopNode);
// The locals from node up to stop node (or the root) from the globals.
void SkeletonPoseComputeLocalNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                  int32_t node, int32_t stopNode);
// The same for rotations only (normalised); positions and scales untouched.
void SkeletonPoseComputeGlobalRotationNode(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global,
                                           int32_t node, int32_t stopNode);
void SkeletonPoseComputeLocalRotationNode(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local,
                                          int32_t node, int32_t stopNode);
// The node's global rotation from the local pose, an ancestor's negative
// scale lanes mirroring the rotation below it (not normalised).
float4 SkeletonGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);

// The first node with the ID; -1 when none.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id);
// map[i] = the node of to with the ID of node i of from.
void SkeletonBuildIndexMap(int32_t* map, const Skeleton& from, const Skeleton& to);
// out (one per node of to) = -1, then out[map[i]] = i (a later i wins).
void InvertIndexMap(int32_t* out, const int32_t* map, const Skeleton& from, const Skeleton& to);
} // namespace sorvik
