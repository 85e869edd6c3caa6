/*
 * Keeps the one head node of a circular wind-zone list, made at start-up and freed at shutdown.
 * The static pointer to it doubles as the state: null means no list, so a repeated start-up or
 * shutdown does nothing.
 */
#include "Runtime/shaders/WindZoneList.h"

#include <new>

#include "Runtime/memory/MemoryManager.h"

ScriptMessageId kOnTerrainChanged("OnTerrainChanged", kMessageSendToScripts,
                                  GetMessageParameterClass(kMessageParameterInt), "TerrainChangedFlags");

namespace
{
WindZoneListNode* s_WindZoneList = nullptr;
} // namespace

void WindZoneListStartup(void*)
{
    if (s_WindZoneList != nullptr)
        return;
    void* memory = AllocateLabeled(sizeof(WindZoneListNode), 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
    // A failed allocation leaves the pointer null, and callers get null as before start-up.
    if (memory == nullptr)
        return;
    s_WindZoneList = new (memory) WindZoneListNode();
    s_WindZoneList->next = s_WindZoneList;
    s_WindZoneList->previous = s_WindZoneList;
}

void WindZoneListShutdown(void*)
{
    if (s_WindZoneList == nullptr)
        return;
    // Every node still linked leaves the list with its links cleared, so no
    // zone keeps pointing at the freed head.
    WindZoneListNode* node = s_WindZoneList->next;
    while (node != nullptr && node != s_WindZoneList)
    {
        // Read before the links are cleared, or the walk would lose its way.
        WindZoneListNode* next = node->next;
        node->next = nullptr;
        node->previous = nullptr;
        node = next;
    }
    // The head was built by placement new, so it is destroyed by hand and freed under its
    // allocation label.
    s_WindZoneList->~WindZoneListNode();
    FreeLabeled(s_WindZoneList, kMemPhysics);
    s_WindZoneList = nullptr;
}

WindZoneListNode* GetWindZoneList()
{
    return s_WindZoneList;
}
