/*
 * Carries the avatar constant and the records it points at through a transfer, and checks a
 * constant that has been read. One template per record names its stored fields in order, and that
 * single walk serves reading, writing and type tree building; steps that put read values back into
 * the record sit behind kReads. Each count arrives with its own array, so a table can be read
 * whole and still not fit its skeleton. ValidateAvatarConstant therefore runs after the read, and
 * takes the avatar skeleton first because the poses, the index tables and the human are measured
 * against its node count.
 */
#include "Runtime/animation/sorvik/AvatarConstantStorage.h"

#include <vector>

#include "Runtime/animation/sorvik/RecordTransfers.h"

namespace sorvik
{
namespace
{
// True for a transfer that brings values in. For the others the locals used below hold nothing to
// copy back, so that step is compiled out.
template <typename TTransfer>
constexpr bool kReads = kTransferReadsValues<TTransfer>;

// A count and a data pointer of a record, stored as one "vector". On reading
// the pair takes the stored array.
template <typename TTransfer, typename T>
void TransferLinkedArray(TTransfer& transfer, const char* name, uint32_t& count, OffsetPtr<T>& data)
{
    // A null pointer counts as zero entries whatever the count says, so a writer is not led
    // through a table that is not there. The local array borrows the record's data for the length
    // of the call.
    BlobArray<T> array;
    array.m_Count = data.IsNull() ? 0 : count;
    array.m_Data.Set(data.Get());
    TransferField(transfer, name, array);
    if constexpr (kReads<TTransfer>)
    {
        // Count and pointer are replaced together; a count kept from before would describe another
        // table.
        count = array.m_Count;
        data.Set(array.data());
    }
}

// A fixed table stored as a "vector"; entries the data lacks read as missing,
// entries past the table are dropped.
template <typename TTransfer, typename T, size_t N>
void TransferFixedArray(TTransfer& transfer, const char* name, T (&values)[N], T missing)
{
    // The copy starts from the record's values, which gives a writer all N entries. On reading, 2
    // stored entries for a table of 3 fill the first two and leave the third as missing.
    std::vector<T> stored(values, values + N);
    TransferField(transfer, name, stored);
    if constexpr (kReads<TTransfer>)
        for (size_t i = 0; i < N; ++i)
            values[i] = i < stored.size() ? stored[i] : missing;
}

// Here and in the records below, the quoted names and the order of the calls form the stored
// layout. The C++ member names can change without touching it.
template <typename TTransfer>
void TransferRecord(TTransfer& transfer, SkeletonNode& node)
{
    TransferField(transfer, "m_ParentId", node.parentIndex);
    TransferField(transfer, "m_AxesId", node.axesIndex);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, Axes& axes)
{
    TransferField(transfer, "m_PreQ", axes.preQ);
    TransferField(transfer, "m_PostQ", axes.postQ);
    TransferField(transfer, "m_Sgn", axes.sgn);
    TransferField(transfer, "m_Min", axes.min);
    TransferField(transfer, "m_Max", axes.max);
    TransferField(transfer, "m_Length", axes.length);
    // The type picks the formula in the muscle conversions: 1, 2 and 3 have their own, and any
    // other value takes the plain half-tangent one.
    TransferField(transfer, "m_Type", axes.type);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, Skeleton& skeleton)
{
    // The record keeps its old node count until both tables have gone through. The new count is
    // held apart so that it can be compared with the number of identifiers.
    uint32_t nodeCount = skeleton.nodeCount;
    TransferLinkedArray(transfer, "m_Node", nodeCount, skeleton.nodes);
    // The identifiers share the node count: a table of another length is
    // kept as none, which the validation refuses.
    uint32_t idCount = skeleton.ids.IsNull() ? 0 : skeleton.nodeCount;
    TransferLinkedArray(transfer, "m_ID", idCount, skeleton.ids);
    TransferLinkedArray(transfer, "m_AxesArray", skeleton.axesCount, skeleton.axes);
    if constexpr (kReads<TTransfer>)
    {
        skeleton.nodeCount = nodeCount;
        // Five nodes with four identifiers lose the identifiers, and CheckSkeleton then reports
        // the missing table. Without this step the node count would promise a fifth identifier
        // that was not stored.
        if (idCount != nodeCount)
            skeleton.ids.Set(nullptr);
    }
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, SkeletonPose& pose)
{
    TransferField(transfer, "m_X", pose.m_X);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, HandConstant& hand)
{
    // Entries the data lacks must read as -1, meaning no node; 0 would name the skeleton's root.
    TransferFixedArray(transfer, "m_HandBoneIndex", hand.m_HandBoneIndex, -1);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, HumanConstant& human)
{
    TransferField(transfer, "m_RootX", human.rootX);
    TransferField(transfer, "m_Skeleton", human.skeleton);
    TransferField(transfer, "m_SkeletonPose", human.skeletonPose);
    TransferField(transfer, "m_LeftHand", human.leftHand);
    TransferField(transfer, "m_RightHand", human.rightHand);
    // Bones beyond the end of a shorter table read as not mapped. CheckHuman then refuses the
    // constant only if one of them is a required bone.
    TransferFixedArray(transfer, "m_HumanBoneIndex", human.humanBoneIndex, -1);
    TransferFixedArray(transfer, "m_HumanBoneMass", human.humanBoneMass, 0.0f);
    TransferField(transfer, "m_Scale", human.scale);
    TransferField(transfer, "m_ArmTwist", human.armTwist);
    TransferField(transfer, "m_ForeArmTwist", human.forearmTwist);
    TransferField(transfer, "m_UpperLegTwist", human.upperLegTwist);
    TransferField(transfer, "m_LegTwist", human.legTwist);
    TransferField(transfer, "m_ArmStretch", human.armStretch);
    TransferField(transfer, "m_LegStretch", human.legStretch);
    TransferField(transfer, "m_FeetSpacing", human.footSpacing);
    TransferField(transfer, "m_HasLeftHand", human.hasLeftHand);
    TransferField(transfer, "m_HasRightHand", human.hasRightHand);
    TransferField(transfer, "m_HasTDoF", human.hasTDoF);
    // The alignment is part of the stored layout and has to follow the last flag.
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferRecord(TTransfer& transfer, AvatarConstant& avatar)
{
    TransferField(transfer, "m_AvatarSkeleton", avatar.m_AvatarSkeleton);
    TransferField(transfer, "m_AvatarSkeletonPose", avatar.m_AvatarSkeletonPose);
    TransferField(transfer, "m_DefaultPose", avatar.m_DefaultPose);
    // The counts passed with the index tables have no stored field of their own; each is the
    // length of its array.
    TransferLinkedArray(transfer, "m_SkeletonNameIDArray", avatar.m_SkeletonNameIDCount, avatar.m_SkeletonNameIDArray);
    TransferField(transfer, "m_Human", avatar.m_Human);
    TransferLinkedArray(transfer, "m_HumanSkeletonIndexArray", avatar.m_HumanSkeletonIndexCount,
                        avatar.m_HumanSkeletonIndexArray);
    TransferLinkedArray(transfer, "m_HumanSkeletonReverseIndexArray", avatar.m_HumanSkeletonReverseIndexCount,
                        avatar.m_HumanSkeletonReverseIndexArray);
    TransferField(transfer, "m_RootMotionBoneIndex", avatar.m_RootMotionBoneIndex);
    TransferField(transfer, "m_RootMotionBoneX", avatar.m_RootMotionBoneX);
    TransferField(transfer, "m_RootMotionSkeleton", avatar.m_RootMotionSkeleton);
    TransferField(transfer, "m_RootMotionSkeletonPose", avatar.m_RootMotionSkeletonPose);
    TransferLinkedArray(transfer, "m_RootMotionSkeletonIndexArray", avatar.m_RootMotionSkeletonIndexCount,
                        avatar.m_RootMotionSkeletonIndexArray);
}

// ---- Validation ---------------------------------------------------------------------

// The bones the retargeting and the limb solvers read without checking.
constexpr int32_t kRequiredHumanBones[] = {
    kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine,
    kHead, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand,
};

// Refuses -1 as well, so callers for which -1 means none test for it first.
bool InRange(int32_t index, uint32_t count)
{
    return index >= 0 && static_cast<uint32_t>(index) < count;
}

// Returns empty text when the skeleton passes. One without nodes passes without tables; otherwise
// the node count is bounded and the tables are known to exist before the loop reads them.
std::string CheckSkeleton(const Skeleton* skeleton, const char* what)
{
    const std::string name(what);
    if (skeleton == nullptr)
        return name + " is missing";
    if (skeleton->nodeCount > kMaxAvatarSkeletonNodes)
        return name + " has " + std::to_string(skeleton->nodeCount) + " nodes";
    if (skeleton->nodeCount > 0 && (skeleton->nodes.IsNull() || skeleton->ids.IsNull()))
        return name + " has no node or identifier table for its " + std::to_string(skeleton->nodeCount) + " nodes";
    if (skeleton->axesCount > 0 && skeleton->axes.IsNull())
        return name + " has no axes table";
    const SkeletonNode* nodes = skeleton->nodes.Get();
    for (uint32_t i = 0; i < skeleton->nodeCount; ++i)
    {
        // Node 3 may name parent 0, 1 or 2. A parent of 3 or more is refused, and so is a second
        // root with -1. A forward pass over the nodes thus meets each parent before its children,
        // and no cycle can form.
        const int32_t parent = nodes[i].parentIndex;
        // Parents come first; node 0 is the root of the whole table.
        if (i == 0 ? parent != -1 : !InRange(parent, i))
            return name + " node " + std::to_string(i) + " has parent " + std::to_string(parent);
        // -1 marks a node without axes, for which the muscle conversions have their own branch.
        if (nodes[i].axesIndex != -1 && !InRange(nodes[i].axesIndex, skeleton->axesCount))
            return name + " node " + std::to_string(i) + " names axes " + std::to_string(nodes[i].axesIndex);
    }
    return {};
}

std::string CheckPose(const SkeletonPose* pose, const Skeleton& skeleton, const char* what)
{
    // A null pose counts as zero entries: accepted for a skeleton without nodes, refused for any
    // other.
    const uint32_t entries = pose != nullptr ? pose->m_X.size() : 0;
    if (entries != skeleton.nodeCount)
        return std::string(what) + " has " + std::to_string(entries) + " entries for " +
               std::to_string(skeleton.nodeCount) + " nodes";
    return {};
}

// expected is the length the table must have, bound the node count of the skeleton its entries
// point into. Repeats pass: two entries may name the same node.
std::string CheckIndexTable(const int32_t* table, uint32_t count, uint32_t expected, uint32_t bound, const char* what)
{
    if (count != expected || (count > 0 && table == nullptr))
        return std::string(what) + " has " + std::to_string(count) + " entries for " + std::to_string(expected);
    for (uint32_t i = 0; i < count; ++i)
        if (table[i] != -1 && !InRange(table[i], bound))
            return std::string(what) + " entry " + std::to_string(i) + " is " + std::to_string(table[i]);
    return {};
}

std::string CheckHuman(const AvatarConstant& avatar, const Skeleton& skeleton)
{
    const HumanConstant& human = *avatar.m_Human.Get();
    const Skeleton* humanSkeleton = human.skeleton.Get();
    // Such a human counts as none for the humanoid routines, so its remaining tables are not
    // looked at.
    if (humanSkeleton == nullptr || humanSkeleton->nodeCount == 0)
        return {};
    std::string problem = CheckSkeleton(humanSkeleton, "the human skeleton");
    if (problem.empty())
        problem = CheckPose(human.skeletonPose.Get(), *humanSkeleton, "the human reference pose");
    if (!problem.empty())
        return problem;
    const uint32_t humanNodes = humanSkeleton->nodeCount;
    // The range test covers all bones first, so the required ones below need only the test against
    // -1.
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        if (human.humanBoneIndex[bone] != -1 && !InRange(human.humanBoneIndex[bone], humanNodes))
            return std::string("human bone ") + HumanBoneName(bone) + " names node " +
                   std::to_string(human.humanBoneIndex[bone]);
    for (int32_t bone : kRequiredHumanBones)
        if (human.humanBoneIndex[bone] == -1)
            return std::string("the human bone ") + HumanBoneName(bone) + " is not mapped";
    // A hand is looked at only when its flag is set. One that is flagged but null is skipped by
    // the loop and reported after it.
    const HandConstant* hands[2] = {human.hasLeftHand ? human.leftHand.Get() : nullptr,
                                    human.hasRightHand ? human.rightHand.Get() : nullptr};
    for (const HandConstant* hand : hands)
        for (int32_t i = 0; hand != nullptr && i < HandConstant::kPhalanxNodeCount; ++i)
            if (hand->m_HandBoneIndex[i] != -1 && !InRange(hand->m_HandBoneIndex[i], humanNodes))
                return "a hand phalanx names node " + std::to_string(hand->m_HandBoneIndex[i]);
    if ((human.hasLeftHand && human.leftHand.IsNull()) || (human.hasRightHand && human.rightHand.IsNull()))
        return "a hand is missing";
    // The two tables are sized crosswise. With 20 human nodes and 50 avatar nodes, the first has
    // 20 entries holding -1 or 0 to 49, the second 50 entries holding -1 or 0 to 19. The human
    // skeleton has nodes at this point, so once the first table passes, its entry 0 exists for the
    // root test below.
    problem = CheckIndexTable(avatar.m_HumanSkeletonIndexArray.Get(), avatar.m_HumanSkeletonIndexCount, humanNodes,
                              skeleton.nodeCount, "the human-bone-to-node table");
    if (problem.empty())
        problem =
            CheckIndexTable(avatar.m_HumanSkeletonReverseIndexArray.Get(), avatar.m_HumanSkeletonReverseIndexCount,
                            skeleton.nodeCount, humanNodes, "the node-to-human-bone table");
    // The human root is placed under the avatar node of the human skeleton's
    // root.
    if (problem.empty() && avatar.m_HumanSkeletonIndexArray.Get()[0] == -1)
        problem = "the human skeleton's root has no avatar node";
    return problem;
}
} // namespace

// Later checks run only while the text is empty, so the caller gets the first problem and each
// check can rely on those before it.
std::string ValidateAvatarConstant(const AvatarConstant& avatar)
{
    std::string problem = CheckSkeleton(avatar.m_AvatarSkeleton.Get(), "the avatar skeleton");
    if (!problem.empty())
        return problem;
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton.Get();
    problem = CheckPose(avatar.m_AvatarSkeletonPose.Get(), skeleton, "the avatar pose");
    if (problem.empty())
        problem = CheckPose(avatar.m_DefaultPose.Get(), skeleton, "the default pose");
    // Having no names is allowed; a table that is present must match the nodes one for one.
    if (problem.empty() && avatar.m_SkeletonNameIDCount != 0 &&
        (avatar.m_SkeletonNameIDCount != skeleton.nodeCount || avatar.m_SkeletonNameIDArray.IsNull()))
        problem = "the name table has " + std::to_string(avatar.m_SkeletonNameIDCount) + " entries for " +
                  std::to_string(skeleton.nodeCount) + " nodes";
    if (problem.empty() && !avatar.m_Human.IsNull())
        problem = CheckHuman(avatar, skeleton);
    if (!problem.empty())
        return problem;
    // -1 stands for an avatar without a root motion node.
    if (avatar.m_RootMotionBoneIndex != -1 && !InRange(avatar.m_RootMotionBoneIndex, skeleton.nodeCount))
        return "the root motion node is " + std::to_string(avatar.m_RootMotionBoneIndex);
    if (const Skeleton* motion = avatar.m_RootMotionSkeleton.Get())
    {
        problem = CheckSkeleton(motion, "the root motion skeleton");
        // The table is optional. When present it has one entry per root motion node, naming an
        // avatar node or -1.
        if (problem.empty() && avatar.m_RootMotionSkeletonIndexCount != 0)
            problem =
                CheckIndexTable(avatar.m_RootMotionSkeletonIndexArray.Get(), avatar.m_RootMotionSkeletonIndexCount,
                                motion->nodeCount, skeleton.nodeCount, "the root motion table");
    }
    else if (avatar.m_RootMotionSkeletonIndexCount != 0)
    {
        // Without a skeleton nothing fixes the length the table should have.
        problem = "the root motion table has no skeleton";
    }
    return problem;
}

// The records named here match those declared in the header. The templates above are visible in
// this file only, so a record added to the header's list needs its line here too.
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(AvatarConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(Skeleton)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(SkeletonNode)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(SkeletonPose)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(Axes)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(HumanConstant)
VELTO_SORVIK_DEFINE_RECORD_TRANSFERS(HandConstant)
} // namespace sorvik
