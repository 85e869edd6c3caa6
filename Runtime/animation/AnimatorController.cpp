/*
 * Loads, holds and frees a stored animator controller. One templated field pass serves the
 * different transfer kinds: on a read it brings the compiled constant into the arena, checks it,
 * then goes on to the name table, clips and behaviours. OnLoaded afterwards builds the animation
 * set in that same arena from the clip list, so it depends on the constant having been read and
 * accepted. Small wrapper structs lend the controller's own map and array to the transfer code so
 * they can be stored in their "map" form. Clip changes come in as messages and are passed on to
 * the controller's users.
 */
#include "Runtime/animation/AnimatorController.h"

#include <type_traits>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationSetBindings.h"
#include "Runtime/animation/Motion.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

namespace
{
// The stored forms of the name table and of the behaviour ranges: "map"s of
// "pair"s.
struct ControllerNamePair
{
    uint32_t first = 0;
    core::string second;
};

struct ControllerNameTable
{
    // Borrowed from the controller under transfer. The wrapper is a local of TransferFields and
    // owns nothing, so it must not outlive that call.
    std::map<uint32_t, core::string>* names = nullptr;
};

struct StateBehaviourRanges
{
    dynamic_array<StateBehaviourRange>* ranges = nullptr;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ControllerNamePair, "pair", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ControllerNameTable, "map", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StateKey, "StateKey", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StateRange, "StateRange", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StateBehaviourRange, "pair", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StateBehaviourRanges, "map", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StateMachineBehaviourVectorDescription, "StateMachineBehaviourVectorDescription", 8)

// The behaviour description's records are global types: their transfers are
// found by argument lookup.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, StateKey& key)
{
    TransferField(transfer, "m_StateID", key.m_StateID);
    TransferField(transfer, "m_LayerIndex", key.m_LayerIndex);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StateRange& range)
{
    TransferField(transfer, "m_StartIndex", range.m_StartIndex);
    TransferField(transfer, "m_Count", range.m_Count);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StateBehaviourRange& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

namespace
{
template <typename TTransfer>
void TransferValue(TTransfer& transfer, ControllerNamePair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

// Readers empty the table and insert in stored order, so of equal keys the
// first stays; writers go in ascending unsigned key order. The tolerant reader
// leaves the table alone when the data has none.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, ControllerNameTable& table)
{
    // The type tree builder shares the writers' branch because it must not end up clearing the
    // table. Both copy the map into a flat list first, as a std::map has no contiguous elements to
    // hand to the array transfer.
    constexpr bool kWrites = std::is_same_v<TTransfer, DirectBinaryWrite> || std::is_same_v<TTransfer, TypeTreeBuilder>;
    std::vector<ControllerNamePair> stored;
    if constexpr (kWrites)
    {
        stored.reserve(table.names->size());
        for (const auto& entry : *table.names)
            stored.push_back({entry.first, entry.second});
        TransferArrayValue(transfer, stored);
    }
    else if constexpr (!std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        {
            if (TransferArrayValue(transfer, stored) == 0)
                return;
        }
        else
        {
            TransferArrayValue(transfer, stored);
        }
        // The old entries go only once the new pairs have been read. emplace does not replace an
        // entry that exists: stored pairs (7, "A") and (7, "B") leave 7 naming "A".
        table.names->clear();
        for (ControllerNamePair& pair : stored)
            table.names->emplace(pair.first, std::move(pair.second));
    }
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StateBehaviourRanges& ranges)
{
    TransferArrayValue(transfer, *ranges.ranges);
}

// The cast holds because InitializeClass registers this handler for the AnimatorController class.
// The message data is dropped: a changed clip and a deleted clip both reach the users as the same
// kDidModifyAnimatorController, so a user has to look at the clip list again to learn what
// happened.
void AnimatorControllerClipChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->SendMessageToUsers(kDidModifyAnimatorController);
}
} // namespace

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StateMachineBehaviourVectorDescription& description)
{
    StateBehaviourRanges ranges{&description.m_StateMachineBehaviourRanges};
    TransferField(transfer, "m_StateMachineBehaviourRanges", ranges);
    TransferField(transfer, "m_StateMachineBehaviourIndices", description.m_StateMachineBehaviourIndices);
}

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AnimatorController, "AnimatorController", "", 91, kClassFlagsNone,
                                            &AnimatorController::InitializeClass, nullptr, nullptr)

void AnimatorController::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(GetClassInfoStatic(), kDidModifyMotion, &AnimatorControllerClipChanged,
                             kDidModifyMotion.GetParameterClass());
    registry.RegisterHandler(GetClassInfoStatic(), kDidDeleteMotion, &AnimatorControllerClipChanged,
                             kDidDeleteMotion.GetParameterClass());
}

// The order of the fields here is the order in the stored data, so moving a line changes the
// format. The remap pass needs just the fields that hold object references, which are the clips
// and the behaviours; the others are compiled out for it.
template <typename TransferFunction>
void AnimatorController::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, kVersion);
    TransferAlign(transfer);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    // The blob holds no object references: the remap pass passes it by, and
    // the name table with it.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        sorvik::TransferBlob(transfer, m_Controller, "m_Controller", m_ControllerSize, "m_ControllerSize", m_Arena);
        if constexpr (kReads)
        {
            // The check runs before other code follows the constant's indices. When it finds a
            // problem, m_Controller becomes null but the fields after the blob are still read, so
            // the stream stays in step and the name table, clips and behaviours are loaded all the
            // same.
            if (m_Controller != nullptr)
            {
                const std::string problem = sorvik::ValidateControllerConstant(*m_Controller);
                if (!problem.empty())
                {
                    EngineLog((std::string("AnimatorController '") + GetName() + "' is damaged (" + problem +
                               "); it is loaded without its state machines.")
                                  .c_str(),
                              0, "", 0, kLogModeError, GetInstanceID());
                    ReleaseConstant();
                }
            }
        }
        ControllerNameTable names{&m_TOS};
        TransferField(transfer, "m_TOS", names);
    }
    TransferField(transfer, "m_AnimationClips", m_AnimationClips);
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
        TransferField(transfer, "m_StateMachineBehaviourVectorDescription", m_StateMachineBehaviourVectorDescription);
    TransferField(transfer, "m_StateMachineBehaviours", m_StateMachineBehaviours);
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        TransferField(transfer, "m_MultiThreadedStateMachine", m_MultiThreadedStateMachine, kMetaFlagMember);
        TransferAlign(transfer);
    }
}

VELTO_IMPLEMENT_TRANSFERS(AnimatorController)

AnimatorController::AnimatorController(MemoryLabel label, ObjectCreationMode /*mode*/)
    : RuntimeAnimatorController(label)
    , m_Arena(kArenaBlockSize, label)
{
}

AnimatorController::~AnimatorController()
{
    ReleaseConstant();
}

void AnimatorController::ReleaseConstant()
{
    // The set and the constant live in the arena: releasing it frees both.
    m_AnimationSet = nullptr;
    m_Controller = nullptr;
    m_Arena.Release();
}

void AnimatorController::CleanupBeforeDestroy()
{
    ReleaseConstant();
    m_TOS.clear();
    m_AnimationClips.Clear();
    m_StateMachineBehaviours.Clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.Clear();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.Clear();
    // Back to the member's initial value, in line with the containers emptied above.
    m_MultiThreadedStateMachine = true;
    Super::CleanupBeforeDestroy();
}

void AnimatorController::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    if (m_AnimationSet != nullptr || m_Controller == nullptr)
        return;
    // The user links are brought up to date before the set is built from the same clip list. The
    // set is allocated in m_Arena, which is why ReleaseConstant forgets both pointers together.
    UpdateClipUsers();
    m_AnimationSet = BuildAnimationSetBindings(m_AnimationClips.data(), m_AnimationClips.size(), m_Arena);
}

std::string AnimatorController::StringFromID(uint32_t id) const
{
    // An unknown id gives an empty string, just as a name stored empty does, so a caller cannot
    // tell the two apart.
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? std::string(found->second.c_str()) : std::string();
}
