#pragma once
// Polling waits: enumerators a coroutine yields that the engine runs as nested
// coroutines, stepped once per frame until KeepWaiting turns false. Current
// is always null and Reset does nothing.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class PollingYieldInstruction : public System::Object, public System::Collections::IEnumerator
{
public:
    // Subclasses answer whether the wait goes on.
    virtual bool KeepWaiting() { return false; }

    bool MoveNext() override { return KeepWaiting(); }
    Ref<System::Object> get_Current() override { return nullptr; }
    void Reset() override {}

    static void DescribeClass(ambrel::ClassBuilder<PollingYieldInstruction>& c);
};

// Waits for that many seconds of real time (it also ends while the time scale
// is 0).
class RealtimeWait : public PollingYieldInstruction
{
public:
    void Ctor(float seconds);
    bool KeepWaiting() override;

    float m_WaitUntil = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<RealtimeWait>& c);
};
} // namespace VeltoEngine
