#pragma once
// VeltoEngine.CullingGroup: carries the engine's visibility changes of a set
// of spheres to one script callback. The engine calls SendEvents by name with
// the group, a pointer to its change records and their count, on the main
// thread after its culling jobs have finished. Nothing in the player creates
// a group yet; the records' layout is the engine's (8 bytes each). The wrapper
// owns its native group until Dispose; a group never disposed of is freed by
// the finaliser, which logs that it should have been.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine
{
// One sphere's change: its index, and its previous and current state (bit 7
// visible, bits 0-6 the distance band).
struct CullingGroupEvent
{
    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;
};
static_assert(sizeof(CullingGroupEvent) == 8);

class CullingGroup : public System::Object
{
public:
    class StateChangedCallback : public ScriptAction<StateChangedCallback, CullingGroupEvent>
    {
    };

    // The native group; zero once disposed.
    void* m_Ptr = nullptr;
    Ref<StateChangedCallback> stateChangedCallback;

    // Invokes the group's callback once per record, in order, reading the
    // callback again before each call (a handler may clear it, which then
    // raises NullReferenceException). A null group raises
    // NullReferenceException; no callback or a count of 0 or less does nothing.
    static void SendEvents(Ref<CullingGroup> group, void* events, int32_t count);

    // Frees the native group; nothing once it is gone.
    void Dispose();
    void Finalize();

    static void DescribeClass(ambrel::ClassBuilder<CullingGroup>& c);
};

void DescribeCullingGroupClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
