/*
 * Turns the engine's block of change records into callback invocations, and ties the life of the
 * native group to its script wrapper. Dispose and Finalize are the two ways the native group ends,
 * and m_Ptr decides whether the finaliser still has work.
 */
#include "Scripts/VeltoEngine/CullingGroup.h"

#include <cstring>

namespace VeltoEngine
{
void CullingGroup::SendEvents(Ref<CullingGroup> group, void* events, int32_t count)
{
    // The callback is read through the group first, so a null group fails here even when count is
    // 0.
    if (group->stateChangedCallback.GetObject() == nullptr || count <= 0)
        return;
    const auto* records = static_cast<const unsigned char*>(events);
    for (int32_t i = 0; i < count; ++i)
    {
        CullingGroupEvent record;
        // The records arrive as raw bytes, so each is copied into a local instead of being read
        // through a cast pointer. With 8 bytes per record, index 2 is read from byte 16.
        std::memcpy(&record, records + static_cast<size_t>(i) * sizeof(CullingGroupEvent), sizeof(record));
        group->stateChangedCallback->Invoke(record);
    }
}

void CullingGroup::Dispose()
{
    static InternalCall<void(CullingGroup*)> s_Call("VeltoEngine.CullingGroup::Dispose()");
    s_Call(this);
}

void CullingGroup::Finalize()
{
    // A disposed group has a null pointer, so it is neither freed a second time nor logged.
    if (m_Ptr == nullptr)
        return;
    static InternalCall<void(CullingGroup*)> s_Call("VeltoEngine.CullingGroup::FinalizerFailure()");
    s_Call(this);
}

void CullingGroup::DescribeClass(ambrel::ClassBuilder<CullingGroup>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &CullingGroup::m_Ptr, ambrel::kFieldPrivate)
        .Field("stateChangedCallback", &CullingGroup::stateChangedCallback, ambrel::kFieldPrivate)
        .Method<&CullingGroup::SendEvents>("SendEvents", ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&CullingGroup::Dispose>("Dispose")
        .Finalizer<&CullingGroup::Finalize>();
}

void DescribeCullingGroupClasses(ambrel::ImageBuilder& image)
{
    // The event struct has no DescribeClass of its own, so its fields are described in place.
    image.Add<CullingGroupEvent>("VeltoEngine", "CullingGroupEvent",
                                 [](ambrel::ClassBuilder<CullingGroupEvent>& c)
                                 {
                                     c.Field("m_Index", &CullingGroupEvent::m_Index, ambrel::kFieldPrivate)
                                         .Field("m_PrevState", &CullingGroupEvent::m_PrevState, ambrel::kFieldPrivate)
                                         .Field("m_ThisState", &CullingGroupEvent::m_ThisState, ambrel::kFieldPrivate);
                                 });
    image.Add<CullingGroup>("VeltoEngine", "CullingGroup");
    // The slash marks the delegate as a class nested in CullingGroup.
    image.Add<CullingGroup::StateChangedCallback>("VeltoEngine", "CullingGroup/StateChangedCallback");
}
} // namespace VeltoEngine
