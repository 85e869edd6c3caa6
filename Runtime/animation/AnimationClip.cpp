/*
 * Holds the curves, events and compiled muscle clip of one animation, moves them to and from
 * serialized data, and answers queries about time range, length, looping and speed. TransferFields
 * carries the data in both directions and upgrades older layouts while reading. The Add methods
 * and OnLoaded reset a cached time range, which GetRange rebuilds on its next call. Length,
 * looping and speeds come from the muscle clip alone and are zero or false without one. Users
 * learn of a load, a new name or deletion by message, while the states linked in m_LegacyUsers are
 * handled through StateCallback and unlinked before the clip goes away.
 */
#include "Runtime/animation/AnimationClip.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/animation/AnimationSerialization.h"
#include "Runtime/animation/HumanCurveTable.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/serialize/FieldRenameTable.h"

// OnLoaded passes the clip itself; CleanupBeforeDestroy passes null, while the user list is still
// linked. With no callback set, both skip the call.
AnimationClip::StateCallbackFunction AnimationClip::StateCallback = nullptr;

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(AnimationClip, "AnimationClip", "", 74, kClassFlagsNone,
                                            &AnimationClip::InitializeClass, nullptr, nullptr)

void AnimationClip::InitializeClass()
{
    RegisterFieldRename("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterFieldRename("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
}

namespace
{
// Each pair is the old attribute name, then the one that replaces it when TransferFields reads an
// old clip.
const char* const kAnimationClipMotionNames[7][2] = {
    {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
    {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
};
constexpr int32_t kAnimationClipAnimatorClassID = 95;
// The transfer option that leaves a compressed clip's packed rotation curves
// out (the same bit leaves an unpreloading script mapper's shader map out).
constexpr uint32_t kAnimationClipOmitCompressedCurves = 1u << 25;
constexpr uint64_t kMuscleClipBlockSize = 4096;
} // namespace

// The order of the transfer calls is the order of the fields in a binary stream, so moving, adding
// or removing one changes the format.
template <typename TransferFunction>
void AnimationClip::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 6);
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    TransferField(transfer, "m_Legacy", m_Legacy);
    // Must be transferred before the rotation curves, because its value picks the branch that
    // handles them below.
    TransferField(transfer, "m_Compressed", m_Compressed, 16);
    TransferField(transfer, "m_UseHighQualityCurve", m_UseHighQualityCurve, 16);
    // The flags above are small, so the stream is padded here before the curve lists begin.
    TransferAlign(transfer);

    // Exactly one of the two rotation lists carries the curves; the other is
    // written empty and read into a scratch list that is dropped.
    std::vector<CompressedAnimationCurve> compressed;
    if (!m_Compressed)
    {
        TransferField(transfer, "m_RotationCurves", m_RotationCurves, kMetaFlagMember);
        TransferField(transfer, "m_CompressedRotationCurves", compressed, kMetaFlagMember);
    }
    else if ((transfer.GetOptions() & kAnimationClipOmitCompressedCurves) != 0)
    {
        // Under this option a compressed clip's packed curves are left out of
        // type trees and streams, and its rotation curves stay as they are.
        std::vector<QuaternionCurve> ignored;
        // Reading into a scratch list keeps the stream position right while m_RotationCurves stays
        // untouched.
        TransferField(transfer, "m_RotationCurves", ignored, kMetaFlagMember);
    }
    else
    {
        std::vector<QuaternionCurve> ignored;
        TransferField(transfer, "m_RotationCurves", ignored, kMetaFlagMember);
        // Packing happens only for DirectBinaryWrite. Other transfers pass the list on empty, and
        // a reading one fills it.
        if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite>)
        {
            compressed.resize(m_RotationCurves.size());
            bool reported = false;
            for (size_t i = 0; i < m_RotationCurves.size(); ++i)
            {
                const auto& keys = m_RotationCurves[i].curve.m_Curve;
                // The tolerance lets rounding noise pass: a first key at -0.000005 is accepted
                // silently, one at -0.5 is reported. The message appears at most once per write of
                // the clip, and the curve is still packed afterwards.
                if (!reported && !keys.empty() && keys[0].time < -0.00001f)
                {
                    reported = true;
                    EngineLog((std::string("Animation Clip ") + GetName() +
                               " contains negative time keys. This may cause your animation to look wrong, as "
                               "negative time keys are not supported in compressed animation clips!")
                                  .c_str(),
                              0, "", 0, kLogModeLog, GetInstanceID());
                }
                CompressedAnimationCurve::Compress(compressed[i], m_RotationCurves[i]);
            }
        }
        TransferField(transfer, "m_CompressedRotationCurves", compressed, kMetaFlagMember);
        if constexpr (kReads)
        {
            // The current rotation curves are replaced only if the packed field was really read;
            // otherwise they are kept.
            if (TransferReadLastField(transfer))
            {
                // Clearing before resizing gives Decompress freshly constructed records, with no
                // keys left from earlier curves.
                m_RotationCurves.clear();
                m_RotationCurves.resize(compressed.size());
                for (size_t i = 0; i < compressed.size(); ++i)
                    CompressedAnimationCurve::Decompress(compressed[i], m_RotationCurves[i]);
            }
        }
    }
    TransferField(transfer, "m_EulerCurves", m_EulerCurves, kMetaFlagMember);
    TransferField(transfer, "m_PositionCurves", m_PositionCurves, kMetaFlagMember);
    TransferField(transfer, "m_ScaleCurves", m_ScaleCurves, kMetaFlagMember);
    TransferField(transfer, "m_FloatCurves", m_FloatCurves, kMetaFlagMember);
    TransferField(transfer, "m_PPtrCurves", m_PPtrCurves, kMetaFlagMember);
    TransferField(transfer, "m_SampleRate", m_SampleRate);
    TransferField(transfer, "m_WrapMode", m_WrapMode);
    TransferField(transfer, "m_Bounds", m_Bounds);

    // IsHumanMotion looks through m_FloatCurves, so this upgrade has to come after that list has
    // been read.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Older clips named the root motion curves of the Animator "Motion".
        if (transfer.IsVersionAtMost(4) && !IsHumanMotion())
        {
            for (FloatCurve& curve : m_FloatCurves)
            {
                // Only Animator curves are renamed; a "MotionT.x" attribute on another class is
                // left alone.
                if (curve.classInfo == nullptr || curve.classInfo->GetClassID() != kAnimationClipAnimatorClassID)
                    continue;
                for (const auto& names : kAnimationClipMotionNames)
                    if (std::strcmp(curve.attribute.c_str(), names[0]) == 0)
                    {
                        curve.attribute = core::string(names[1]);
                        // Zeroed together with the rename, so that no hash kept for the old
                        // attribute outlives it.
                        curve.hash = 0;
                        break;
                    }
            }
        }
        // Before version 6 the clip kind was a number; without it, a legacy clip.
        if (transfer.IsVersionAtMost(5))
        {
            int32_t animationType = 1;
            TransferField(transfer, "m_AnimationType", animationType);
            // Overrides the m_Legacy transferred at the top: a stored type of 1 gives a legacy
            // clip, a stored 2 does not.
            m_Legacy = animationType == 1;
        }
    }
    // The blob holds no object references: the remap pass passes it by.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        sorvik::TransferBlob(transfer, m_MuscleClip, "m_MuscleClip", m_MuscleClipSize, "m_MuscleClipSize",
                             m_MuscleClipAllocator);
        if constexpr (kReads)
        {
            // Checked right after reading, before other methods use the data. A failed check is
            // logged and the load goes on with what remains.
            if (m_MuscleClip != nullptr && !sorvik::RepairClipMuscleConstant(*m_MuscleClip))
                EngineLog((std::string("AnimationClip '") + GetName() +
                           "' has a damaged muscle clip; its damaged parts are dropped.")
                              .c_str(),
                          0, "", 0, kLogModeError, GetInstanceID());
        }
    }
    TransferField(transfer, "m_ClipBindingConstant", m_ClipBindingConstant);
    TransferField(transfer, "m_Events", m_Events, kMetaFlagMember);
}

VELTO_IMPLEMENT_TRANSFERS(AnimationClip)

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode /*mode*/)
    : Motion(label)
    , m_MuscleClipAllocator(kMuscleClipBlockSize, label)
{
}

// The muscle clip lives in the memory of m_MuscleClipAllocator, so it is not deleted by itself:
// the pointer is cleared and the allocator then releases everything.
AnimationClip::~AnimationClip()
{
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_MuscleClipAllocator.Release();
    // States normally left in CleanupBeforeDestroy; never leave them pointing here.
    while (m_LegacyUsers.next != &m_LegacyUsers)
        m_LegacyUsers.next->Unlink();
}

// Start above end marks the range as unknown, since the test at the top of GetRange then fails.
// Anything that changes curves or events has to call this, or GetRange keeps returning the old
// span.
void AnimationClip::InvalidateRange()
{
    m_RangeStart = std::numeric_limits<float>::infinity();
    m_RangeEnd = -std::numeric_limits<float>::infinity();
}

// Returns the span covering all curves and events, and caches it, which is why it is not const.
// For example, position keys from 0 to 2 and an event at 2.5 give (0, 2.5). An object curve whose
// last key is at 1.0 ends at 1.25 when the sample rate is 4.
std::pair<float, float> AnimationClip::GetRange()
{
    if (m_RangeStart <= m_RangeEnd)
        return {m_RangeStart, m_RangeEnd};
    float start = std::numeric_limits<float>::infinity();
    float end = -std::numeric_limits<float>::infinity();
    // A clip made for the Animator starts from its muscle clip's time range.
    if (!m_Legacy && HasMuscleClip())
    {
        start = m_MuscleClip->m_StartTime;
        end = m_MuscleClip->m_StopTime;
    }
    const auto extend = [&](float first, float last)
    {
        // With the running bound as first argument, std::min and std::max keep it when the new
        // value is NaN, so a NaN time does not spread into the range.
        start = std::min(start, first);
        end = std::max(end, last);
    };
    const auto extendCurves = [&](const auto& curves)
    {
        for (const auto& record : curves)
        {
            const auto range = record.curve.GetRange();
            extend(range.first, range.second);
        }
    };
    extendCurves(m_RotationCurves);
    extendCurves(m_EulerCurves);
    extendCurves(m_PositionCurves);
    extendCurves(m_ScaleCurves);
    extendCurves(m_FloatCurves);
    // An object key holds for one sample after its time.
    for (const PPtrCurve& curve : m_PPtrCurves)
        if (!curve.curve.empty())
            extend(curve.curve.front().time, curve.curve.back().time + 1.0f / m_SampleRate);
    // Looking at the first and last event is enough because AddEvent keeps them in time order.
    // Infinite or NaN times are passed over, as they would spoil the range.
    if (!m_Events.empty())
    {
        if (std::isfinite(m_Events.front().time))
            extend(m_Events.front().time, m_Events.front().time);
        if (std::isfinite(m_Events.back().time))
            extend(m_Events.back().time, m_Events.back().time);
    }
    // Written as a negation so that it also catches NaN. A clip with nothing to measure still has
    // start at +infinity and end at -infinity, and gets the range (0, 1).
    if (!(start <= end))
    {
        start = 0.0f;
        end = 1.0f;
    }
    m_RangeStart = start;
    m_RangeEnd = end;
    return {start, end};
}

// True when an Animator curve lies past the root motion slots. A clip that animates only root
// motion is therefore not human motion.
bool AnimationClip::IsHumanMotion() const
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classInfo == nullptr || curve.classInfo->GetClassID() != kAnimationClipAnimatorClassID)
            continue;
        const uint32_t slot = HumanCurveIndexFromHash(HumanCurveNameHash(curve.attribute.c_str()));
        // The value for an unknown name has to be excluded explicitly, because 0xffffffff would
        // also pass the comparison with the last root slot.
        if (slot != 0xffffffffu && slot > HumanCurveTable::kLastRootSlot)
            return true;
    }
    // A compiled clip names its curves by binding: an Animator binding past
    // the root slots is a muscle curve.
    if (HasMuscleClip())
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
            if (binding.typeID == kAnimationClipAnimatorClassID && binding.attribute > HumanCurveTable::kLastRootSlot)
                return true;
    return false;
}

// Does not consult the curves: a clip with keys but no muscle clip has length 0 here, although
// GetRange reports their span. A muscle clip from 0.5 to 2.0 gives 1.5.
float AnimationClip::GetLength() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f();
    const sorvik::float3& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

// The list has exactly one element; a null clip is represented by instance ID 0.
dynamic_array<int32_t> AnimationClip::CollectAnimationClips(const AnimationClip* clip)
{
    dynamic_array<int32_t> clips;
    clips.PushBack(clip != nullptr ? clip->GetInstanceID() : 0);
    return clips;
}

// Depends on the muscle clip's loop flag; m_WrapMode plays no part.
bool AnimationClip::IsLooping() const
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

// Scales the linear speed by 1 + (angular / 2)². An average speed of (0, 0, 2) with angular speed
// 1 gives 2 * 1.25 = 2.5. A clip that only turns on the spot yields 0, since the linear speed is a
// factor.
float AnimationClip::GetApparentSpeed() const
{
    const Vector3f speed = GetAverageSpeed();
    const float angular = GetAverageAngularSpeed() * 0.5f;
    return std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z) * (1.0f + angular * angular);
}

void AnimationClip::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    SendMessageToUsers(kDidModifyMotion);
    // Loading fills the curve lists without going through the Add methods, so a range cached
    // earlier no longer applies.
    InvalidateRange();
    if (StateCallback != nullptr)
        StateCallback(this, m_LegacyUsers);
}

void AnimationClip::SetName(const char* name)
{
    // Kept as a copy, since the text behind GetName may change in the call below. Setting the same
    // name again sends no message.
    const std::string previous = GetName();
    Super::SetName(name);
    if (previous != GetName())
        SendMessageToUsers(kDidModifyMotion);
}

// The callback has to run before the unlinking, because it is handed the list of states and would
// find it empty afterwards.
void AnimationClip::CleanupBeforeDestroy()
{
    if (StateCallback != nullptr)
        StateCallback(nullptr, m_LegacyUsers);
    // The list is circular with m_LegacyUsers as its head, so it is empty once next points back at
    // the head. Each Unlink removes the first node, which moves next on and ends the loop.
    while (m_LegacyUsers.next != &m_LegacyUsers)
        m_LegacyUsers.next->Unlink();
    SendMessageToUsers(kDidDeleteMotion);
    Super::CleanupBeforeDestroy();
}

// Paths are not compared with existing records: adding a curve twice for one path stores two
// records. The same holds for the other curve kinds.
void AnimationClip::AddRotationCurve(const AnimationCurveQuat& curve, const char* path)
{
    m_RotationCurves.push_back({curve, core::string(path), 0});
    InvalidateRange();
}

void AnimationClip::AddEulerCurve(const AnimationCurveVec3& curve, const char* path)
{
    m_EulerCurves.push_back({curve, core::string(path), 0});
    InvalidateRange();
}

void AnimationClip::AddPositionCurve(const AnimationCurveVec3& curve, const char* path)
{
    m_PositionCurves.push_back({curve, core::string(path), 0});
    InvalidateRange();
}

void AnimationClip::AddScaleCurve(const AnimationCurveVec3& curve, const char* path)
{
    m_ScaleCurves.push_back({curve, core::string(path), 0});
    InvalidateRange();
}

// The class may be null; such a curve is stored, but IsHumanMotion and the rename of old motion
// curves skip it.
void AnimationClip::AddFloatCurve(const AnimationCurve& curve, const char* path, const RuntimeClassInfo* classInfo,
                                  const char* attribute, Object* script)
{
    FloatCurve record;
    record.curve = curve;
    record.path = path;
    record.classInfo = classInfo;
    record.attribute = attribute;
    record.script = script;
    m_FloatCurves.push_back(std::move(record));
    InvalidateRange();
}

// Keys must already be in ascending time, because GetRange takes the first and last key as the
// curve's limits.
void AnimationClip::AddPPtrCurve(PPtrCurve curve)
{
    m_PPtrCurves.push_back(std::move(curve));
    InvalidateRange();
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    // Events are kept in ascending time.
    auto it = m_Events.begin();
    // The <= puts a new event behind those with the same time, so equal times keep the order of
    // adding. With events at 1, 2 and 3, a second one at 2 lands just before 3.
    while (it != m_Events.end() && it->time <= event.time)
        ++it;
    // Inserting at the end position appends, which also covers an empty list.
    m_Events.insert(it, event);
    InvalidateRange();
}
