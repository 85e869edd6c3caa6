#pragma once
// The stored form of the avatar constant (Avatar.h) and of the records it
// reaches: skeletons, skeleton poses, bone axes and the human description.
// Walked field by field as every constant blob is (Blob.h): offset pointers
// hold no bytes of their own, arrays are stored as "vector"s. A skeleton's
// node, identifier and axes tables and the avatar's index tables are each
// stored as a counted array and linked to their count on reading.
//
// Stored data comes from outside: ValidateAvatarConstant checks every count
// and index the evaluation follows before a constant is kept.
#include <cstdint>
#include <string>

#include "Runtime/animation/sorvik/Avatar.h"
#include "Runtime/animation/sorvik/Blob.h"

namespace sorvik
{
// More nodes than skinned meshes address (int16 node indices).
constexpr uint32_t kMaxAvatarSkeletonNodes = 32767;

// The first problem found, as text; empty when the constant is sound. Checks
// every skeleton (parents before children, axes indices inside the axes
// table, one identifier per node), that every pose has one entry per node of
// its skeleton, the name identifiers, the human's bone and hand indices
// against its skeleton (the bones the retargeting needs mapped), both index
// tables between the human's and the avatar's skeletons, and the root motion
// node and its tables.
std::string ValidateAvatarConstant(const AvatarConstant& avatar);

#define VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(Record)                                                                  \
    void TransferValue(TypeTreeBuilder& transfer, Record& record);                                                     \
    void TransferValue(DirectBinaryRead& transfer, Record& record);                                                    \
    void TransferValue(SwappedBinaryRead& transfer, Record& record);                                                   \
    void TransferValue(DirectBinaryWrite& transfer, Record& record);                                                   \
    void TransferValue(TolerantBinaryRead& transfer, Record& record);

VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(AvatarConstant)
VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(Skeleton)
VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(SkeletonNode)
VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(SkeletonPose)
VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(Axes)
VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(HumanConstant)
VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS(HandConstant)
#undef VELTO_SORVIK_DECLARE_AVATAR_TRANSFERS
} // namespace sorvik

// Smallest stored sizes: they bound stored counts.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::AvatarConstant, "AvatarConstant", 160)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::Skeleton, "Skeleton", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::SkeletonNode, "Node", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::SkeletonPose, "SkeletonPose", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::Axes, "Axes", 88)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::HumanConstant, "Human", 100)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::HandConstant, "Hand", 4)
