/*
 * Registers the polling waits and implements the wait on real time. MoveNext asks the virtual
 * KeepWaiting, so RealtimeWait only has to fix an end time in Ctor and compare the clock with it.
 */
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"

#include "Scripts/VeltoEngine/Time.h"

namespace VeltoEngine
{
void PollingYieldInstruction::DescribeClass(ambrel::ClassBuilder<PollingYieldInstruction>& c)
{
    c.Implements<System::Collections::IEnumerator>()
        .Method<&PollingYieldInstruction::KeepWaiting>("KeepWaiting", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PollingYieldInstruction::MoveNext>("MoveNext", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PollingYieldInstruction::get_Current>("get_Current", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PollingYieldInstruction::Reset>("Reset", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void RealtimeWait::Ctor(float seconds)
{
    // An absolute end time, counted from construction and not from the yield: built at 12.0 with
    // 2.5 seconds, it still waits at 14.4 and ends at the first step at or after 14.5.
    m_WaitUntil = Time::get_realtimeSinceStartup() + seconds;
}

bool RealtimeWait::KeepWaiting()
{
    return Time::get_realtimeSinceStartup() < m_WaitUntil;
}

void RealtimeWait::DescribeClass(ambrel::ClassBuilder<RealtimeWait>& c)
{
    c.Parent<PollingYieldInstruction>()
        .Field("m_WaitUntil", &RealtimeWait::m_WaitUntil, ambrel::kFieldPrivate)
        .Constructor<&RealtimeWait::Ctor>()
        .Method<&RealtimeWait::KeepWaiting>("KeepWaiting", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}
} // namespace VeltoEngine
