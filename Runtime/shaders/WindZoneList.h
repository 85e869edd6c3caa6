#pragma once
// The terrain change message and the process-wide list of wind zones. The
// terrain message ("OnTerrainChanged", an integer of the script type
// "TerrainChangedFlags") is registered with the engine's messages before main
// runs; nothing in the engine sends it. The wind-zone list is a circular
// doubly linked list whose head exists between runtime start-up and shutdown
// (null before); particle wind walks it. Nothing in the engine adds a zone,
// so it stays empty for the whole run. Main thread.
#include "Runtime/objects/MessageRegistry.h"

struct WindZoneListNode
{
    WindZoneListNode* next = nullptr;
    WindZoneListNode* previous = nullptr;
};

extern ScriptMessageId kOnTerrainChanged;

// The list's head (its own next and previous while empty), or null outside
// start-up and shutdown.
WindZoneListNode* GetWindZoneList();

// The runtime start-up and shutdown callbacks (order 0) of the list: the head
// made once, pointing to itself; every node unlinked and the head freed.
void WindZoneListStartup(void*);
void WindZoneListShutdown(void*);
