/*
 * Builds, loads and releases the constant an Avatar holds, with all its records in the avatar's
 * own arena. A build runs a description through a check, lays out the skeleton, poses and name
 * hashes in one pass over the nodes, adds a human part if bones are mapped, and joins them into
 * the constant. A load takes the constant as a blob and drops it if validation finds a problem.
 * Both paths share the arena and the user list. Records are not freed one by one, so users are
 * told before a rebuild or cleanup releases the arena.
 */
#include "Runtime/animation/Avatar.h"

#include <cstring>
#include <new>

#include "Runtime/animation/SorvikAnimation.h"
#include "Runtime/animation/sorvik/AvatarConstantStorage.h"
#include "Runtime/animation/sorvik/XformMath.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

using sorvik::AvatarConstant;
using sorvik::HumanConstant;
using sorvik::Skeleton;
using sorvik::SkeletonPose;
using sorvik::xform;

namespace
{
// Counts what the records of a built avatar take, alignment gaps included, so
// that the stored size reserves the blob in one block when it is read.
class MeasuringAllocator final : public sorvik::memory::Allocator
{
public:
    explicit MeasuringAllocator(sorvik::memory::Allocator& target)
        : m_Target(target)
    {
    }
    // Rounds the running total up to the alignment, then adds the size: at 20 bytes, a request for
    // 8 aligned to 16 gives (20 + 15) / 16 * 16 + 8 = 40. The sum treats the block's start as
    // aligned.
    void* Allocate(size_t size, size_t alignment) override
    {
        m_Bytes = (m_Bytes + alignment - 1) / alignment * alignment + size;
        return m_Target.Allocate(size, alignment);
    }
    // Freed bytes stay in the count, so the total never shrinks.
    void Deallocate(void* pointer) override { m_Target.Deallocate(pointer); }
    uint64_t GetBytes() const { return m_Bytes; }

private:
    sorvik::memory::Allocator& m_Target;
    uint64_t m_Bytes = 0;
};

// Places count value-constructed records in one block aligned to at least 16 bytes. Null means
// either a failed allocation or a count of zero, so callers that treat null as failure must ask
// for at least one record. No destructor is run for these records; their memory goes with the
// allocator.
template <typename T>
T* NewRecords(sorvik::memory::Allocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T) < 16 ? 16 : alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* records = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (records + i) T();
    return records;
}

uint32_t NameHash(const std::string& name)
{
    return Crc32End(Crc32Update(Crc32Begin(), name.data(), name.size()));
}

// The bones the evaluation needs; the others may be missing.
constexpr int32_t kRequiredBones[] = {
    sorvik::kHips,          sorvik::kLeftUpperLeg, sorvik::kRightUpperLeg, sorvik::kLeftLowerLeg,
    sorvik::kRightLowerLeg, sorvik::kLeftFoot,     sorvik::kRightFoot,     sorvik::kSpine,
    sorvik::kHead,          sorvik::kLeftUpperArm, sorvik::kRightUpperArm, sorvik::kLeftLowerArm,
    sorvik::kRightLowerArm, sorvik::kLeftHand,     sorvik::kRightHand,
};

// Returns an empty string for a usable description, otherwise a phrase that completes the caller's
// "cannot be made from" message. The build functions index by parent and bone without further
// checks and depend on the rules kept here.
std::string CheckDescription(const AvatarSkeletonDescription& description)
{
    const size_t count = description.nodes.size();
    if (count == 0 || count > sorvik::kMaxAvatarSkeletonNodes)
        return "a skeleton of " + std::to_string(count) + " nodes";
    for (size_t i = 0; i < count; ++i)
    {
        // A parent must have a lower index than its child: node 3 may name 0, 1 or 2, but not 3 or
        // 5. This rules out cycles and lets later passes read a parent's results before its
        // children need them.
        const int32_t parent = description.nodes[i].parent;
        if (i == 0 ? parent != -1 : (parent < 0 || static_cast<size_t>(parent) >= i))
            return "node '" + description.nodes[i].name + "' has parent " + std::to_string(parent);
    }
    if (description.humanBones.empty())
        return {};
    // The size is settled before the loops below index the list by bone.
    if (description.humanBones.size() != static_cast<size_t>(sorvik::kHumanBoneCount))
        return std::to_string(description.humanBones.size()) + " human bones";
    std::vector<bool> used(count, false);
    for (int32_t bone = 0; bone < sorvik::kHumanBoneCount; ++bone)
    {
        // A node may carry one bone at most, because BuildHuman inverts this map into one bone per
        // node.
        const int32_t node = description.humanBones[static_cast<size_t>(bone)];
        if (node == -1)
            continue;
        // Node 0 is the human skeleton's own root, never a bone.
        if (node < 1 || static_cast<size_t>(node) >= count || used[static_cast<size_t>(node)])
            return std::string("human bone ") + sorvik::HumanBoneName(bone) + " names node " + std::to_string(node);
        used[static_cast<size_t>(node)] = true;
    }
    for (int32_t bone : kRequiredBones)
        if (description.humanBones[static_cast<size_t>(bone)] == -1)
            return std::string("the human bone ") + sorvik::HumanBoneName(bone) + " is not mapped";
    return {};
}

// On failure, whatever was already allocated stays with the allocator; BuildFromSkeleton reclaims
// it by releasing the arena.
Skeleton* NewSkeleton(sorvik::memory::Allocator& allocator, uint32_t count)
{
    Skeleton* skeleton = NewRecords<Skeleton>(allocator, 1);
    auto* nodes = NewRecords<sorvik::SkeletonNode>(allocator, count);
    auto* ids = NewRecords<uint32_t>(allocator, count);
    if (skeleton == nullptr || nodes == nullptr || ids == nullptr)
        return nullptr;
    skeleton->nodeCount = count;
    skeleton->nodes.Set(nodes);
    skeleton->ids.Set(ids);
    return skeleton;
}

SkeletonPose* NewPose(sorvik::memory::Allocator& allocator, uint32_t count)
{
    SkeletonPose* pose = NewRecords<SkeletonPose>(allocator, 1);
    if (pose == nullptr || !pose->m_X.Resize(count, allocator))
        return nullptr;
    return pose;
}

// The human skeleton: the avatar's root and every human bone in avatar order
// (so parents still come first), each under its nearest human ancestor; its
// reference pose and bone axes from the hierarchy's rest pose.
HumanConstant* BuildHuman(const AvatarSkeletonDescription& description, const Skeleton& avatarSkeleton,
                          const std::vector<xform>& globals, sorvik::memory::Allocator& allocator)
{
    // Two maps over avatar nodes: humanNode gives a node's index in the human skeleton,
    // humanBoneOf the bone it carries, with -1 for none in both.
    const size_t count = description.nodes.size();
    std::vector<int32_t> humanNode(count, -1);
    std::vector<int32_t> humanBoneOf(count, -1);
    for (int32_t bone = 0; bone < sorvik::kHumanBoneCount; ++bone)
        if (const int32_t node = description.humanBones[static_cast<size_t>(bone)]; node != -1)
            humanBoneOf[static_cast<size_t>(node)] = bone;
    // The reverse of humanNode: human index to avatar node. With nodes root, Armature, Hips,
    // Spine, where only the last two are bones, members becomes {0, 2, 3} and humanNode {0, -1, 1,
    // 2}.
    std::vector<size_t> members{0};
    humanNode[0] = 0;
    for (size_t i = 1; i < count; ++i)
        if (humanBoneOf[i] != -1)
        {
            humanNode[i] = static_cast<int32_t>(members.size());
            members.push_back(i);
        }
    const auto humanCount = static_cast<uint32_t>(members.size());
    HumanConstant* human = NewRecords<HumanConstant>(allocator, 1);
    Skeleton* skeleton = NewSkeleton(allocator, humanCount);
    SkeletonPose* pose = NewPose(allocator, humanCount);
    // Every human node but the root has axes. The required bones keep this count above zero, so
    // null here can only mean a failed allocation.
    auto* axes = NewRecords<sorvik::Axes>(allocator, humanCount - 1);
    auto* leftHand = NewRecords<sorvik::HandConstant>(allocator, 1);
    auto* rightHand = NewRecords<sorvik::HandConstant>(allocator, 1);
    if (human == nullptr || skeleton == nullptr || pose == nullptr || axes == nullptr || leftHand == nullptr ||
        rightHand == nullptr)
        return nullptr;
    // Bones without a node keep -1; the loop below fills in the mapped ones.
    for (int32_t& index : human->humanBoneIndex)
        index = -1;
    skeleton->axesCount = humanCount - 1;
    skeleton->axes.Set(axes);
    sorvik::SkeletonNode* nodes = skeleton->nodes.Get();
    uint32_t* ids = skeleton->ids.Get();
    for (uint32_t k = 0; k < humanCount; ++k)
    {
        const size_t node = members[k];
        ids[k] = avatarSkeleton.ids.Get()[node];
        // The root takes only its id; it has no axes, no bone and no parent to look for.
        if (k == 0)
            continue;
        // Climbs past nodes that carry no bone. It ends because parent indices fall at each step,
        // and node 0 stands in when no human ancestor is found. In the example above, Hips climbs
        // over Armature to the root, and Spine stops at once at Hips.
        int32_t ancestor = description.nodes[node].parent;
        while (ancestor > 0 && humanNode[static_cast<size_t>(ancestor)] == -1)
            ancestor = description.nodes[static_cast<size_t>(ancestor)].parent;
        const size_t parentNode = ancestor > 0 ? static_cast<size_t>(ancestor) : 0;
        nodes[k].parentIndex = humanNode[parentNode];
        nodes[k].axesIndex = static_cast<int32_t>(k - 1);
        // Taking the transform between the two globals folds in the skipped nodes, so a bone keeps
        // its rest position even when its direct parent is left out.
        pose->m_X[k] = sorvik::XformInvMul(globals[parentNode], globals[node]);
        const float length = sorvik::Length3(pose->m_X[k].t);
        // A bone lying exactly on its human parent has no length of its own and gets 1, which
        // keeps the stored length above zero.
        axes[k - 1].length = length > 0.0f ? length : 1.0f;
        const int32_t bone = humanBoneOf[node];
        human->humanBoneIndex[bone] = static_cast<int32_t>(k);
        human->humanBoneMass[bone] = 1.0f;
    }
    human->skeleton.Set(skeleton);
    human->skeletonPose.Set(pose);
    human->leftHand.Set(leftHand);
    human->rightHand.Set(rightHand);
    human->footSpacing = description.footSpacing;
    // The human scale is the height of the hips above the root.
    const float hipsHeight = globals[static_cast<size_t>(description.humanBones[sorvik::kHips])].t.y;
    // Hips level with or below the root give no usable height, so the scale falls back to 1.
    human->scale = hipsHeight > 0.0f ? hipsHeight : 1.0f;
    // The body transform is computed from the human itself, so this comes after its skeleton, bone
    // indices and masses are set. The global pose is needed only here and lives in temporary
    // memory, which keeps it out of the arena and the measured size.
    sorvik::memory::SorvikAllocator scratch(kMemTempAlloc);
    if (SkeletonPose* global = sorvik::CreateSkeletonPose(*skeleton, scratch))
    {
        sorvik::SkeletonPoseComputeGlobal(*skeleton, *pose, *global);
        human->rootX = sorvik::BodyTransform(*human, *global);
        sorvik::DestroySkeletonPose(global, scratch);
    }
    return human;
}
} // namespace

// Compares names exactly, case included, and starts at node 1 because the root can't be a bone.
// The inner loop stops at the first match. Missing bones are not reported here; BuildFromSkeleton
// refuses the description if a required one is still -1.
void AvatarSkeletonDescription::MapHumanBonesByName()
{
    humanBones.assign(sorvik::kHumanBoneCount, -1);
    for (int32_t bone = 0; bone < sorvik::kHumanBoneCount; ++bone)
        for (size_t i = 1; i < nodes.size() && humanBones[static_cast<size_t>(bone)] == -1; ++i)
            if (nodes[i].name == sorvik::HumanBoneName(bone))
                humanBones[static_cast<size_t>(bone)] = static_cast<int32_t>(i);
}

VELTO_IMPLEMENT_OBJECT_CLASS(Avatar, "Avatar", "", Avatar::kClassID, kClassFlagsNone)

template <typename TransferFunction>
void Avatar::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    // The blob holds no object references: the remap pass passes it by.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        sorvik::TransferBlob(transfer, m_Avatar, "m_Avatar", m_AvatarSize, "m_AvatarSize", m_Arena);
        // Validation runs only for transfers that bring values in; other passes leave the constant
        // as it is.
        if constexpr (kTransferReadsValues<TransferFunction>)
        {
            if (m_Avatar != nullptr)
            {
                const std::string problem = sorvik::ValidateAvatarConstant(*m_Avatar);
                if (!problem.empty())
                {
                    EngineLog((std::string("Avatar '") + GetName() + "' is damaged (" + problem +
                               "); it is loaded without its skeleton.")
                                  .c_str(),
                              0, "", 0, kLogModeError, GetInstanceID());
                    ReleaseConstant();
                }
            }
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(Avatar)

Avatar::Avatar(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
    , m_Arena(kArenaBlockSize, label)
    , m_UserList(this)
{
}

Avatar::~Avatar()
{
    ReleaseConstant();
}

// The constant and its records share the arena, so pointer and memory go together. Any pointer
// taken earlier from GetConstant dangles afterwards, which is why users are told first.
void Avatar::ReleaseConstant()
{
    m_Avatar = nullptr;
    m_Arena.Release();
}

// The message goes out while the constant still exists, so users can let go of records that refer
// to it. Only then are the list emptied and the arena released.
void Avatar::CleanupBeforeDestroy()
{
    m_UserList.SendMessage(sorvik::kDidModifyAvatar);
    m_UserList.Clear();
    ReleaseConstant();
    Super::CleanupBeforeDestroy();
}

// Runs after the fields are read, so users who ask again see the new constant, or null if
// validation refused it.
void Avatar::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    m_UserList.SendMessage(sorvik::kDidModifyAvatar);
}

bool Avatar::IsHuman() const
{
    // The null test comes first because an avatar may hold no constant.
    return m_Avatar != nullptr && sorvik::IsHuman(*m_Avatar);
}

bool Avatar::BuildFromSkeleton(const AvatarSkeletonDescription& description, std::string& error)
{
    // Checked before anything is touched, so a refused description leaves the current constant in
    // place and sends no message.
    error = CheckDescription(description);
    if (!error.empty())
    {
        EngineLog((std::string("Avatar::BuildFromSkeleton: '") + GetName() + "' cannot be made from " + error).c_str(),
                  0, "", 0, kLogModeError, GetInstanceID());
        return false;
    }
    // The Animators release their records of the old constant first.
    m_UserList.SendMessage(sorvik::kDidModifyAvatar);
    ReleaseConstant();
    // All records below, including those made by BuildHuman and CreateAvatarConstant, go through
    // this wrapper; one allocated directly from the arena would be missing from the stored size.
    MeasuringAllocator allocator(m_Arena);
    const auto count = static_cast<uint32_t>(description.nodes.size());
    Skeleton* skeleton = NewSkeleton(allocator, count);
    SkeletonPose* pose = NewPose(allocator, count);
    SkeletonPose* defaultPose = NewPose(allocator, count);
    auto* names = NewRecords<uint32_t>(allocator, count);
    if (skeleton == nullptr || pose == nullptr || defaultPose == nullptr || names == nullptr)
    {
        error = "out of memory";
        ReleaseConstant();
        return false;
    }
    // Node identifiers are the paths below the root ("" for the root itself);
    // the name table holds each node's own name.
    std::vector<std::string> paths(count);
    std::vector<xform> globals(count);
    // One pass is enough, since each parent's path and global are ready before its children are
    // reached.
    for (uint32_t i = 0; i < count; ++i)
    {
        const AvatarSkeletonNode& node = description.nodes[i];
        skeleton->nodes.Get()[i].parentIndex = node.parent;
        if (i > 0)
        {
            const std::string& parentPath = paths[static_cast<size_t>(node.parent)];
            // Children of the root start a path without a slash or the root's name: Hips under the
            // root gives "Hips", and Spine below it "Hips/Spine". Equal names under different
            // parents therefore get different paths, though their entries in the name table match.
            paths[i] = parentPath.empty() ? node.name : parentPath + "/" + node.name;
        }
        skeleton->ids.Get()[i] = i == 0 ? 0 : NameHash(paths[i]);
        names[i] = NameHash(node.name);
        pose->m_X[i] = node.local;
        // Both poses start as the same rest pose but are separate records.
        defaultPose->m_X[i] = node.local;
        // The globals are taken in the root's own space.
        globals[i] = i == 0 ? xform{} : sorvik::XformMul(globals[static_cast<size_t>(node.parent)], node.local);
    }
    // Stays null for a generic avatar and is passed on that way.
    const HumanConstant* human = nullptr;
    if (!description.humanBones.empty())
    {
        human = BuildHuman(description, *skeleton, globals, allocator);
        if (human == nullptr)
        {
            error = "out of memory";
            ReleaseConstant();
            return false;
        }
    }
    m_Avatar = sorvik::CreateAvatarConstant(skeleton, pose, defaultPose, human, nullptr, -1, xform{}, allocator);
    if (m_Avatar == nullptr)
    {
        error = "out of memory";
        ReleaseConstant();
        return false;
    }
    m_Avatar->m_SkeletonNameIDCount = count;
    m_Avatar->m_SkeletonNameIDArray.Set(names);
    // Read after the last allocation, so the size also covers what CreateAvatarConstant took.
    m_AvatarSize = static_cast<uint32_t>(allocator.GetBytes());
    // The second message of a build: the first let users drop the old constant, this one tells
    // them the new one is in place.
    m_UserList.SendMessage(sorvik::kDidModifyAvatar);
    return true;
}
