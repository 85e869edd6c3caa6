#pragma once
// The check every playable native makes of the PlayableHandle it receives,
// before it touches the node. A failed check raises a script exception.
#include <cstdint>

// The part of the engine's playable node this check reads: its version word,
// which changes when the node is released. The playables module owns the rest
// of the node and places this record first.
struct PlayableNodeHeader
{
    uint32_t version = 1;
};

// The script-side value: the node's address and the version it was made with.
struct PlayableHandle
{
    PlayableNodeHeader* node = nullptr;
    uint32_t version = 0;
};

// True, or raises: version 0 -> ArgumentException; a node whose version moved
// on -> InvalidOperationException; no node -> ArgumentNullException unless
// acceptNull.
bool CheckPlayableArgument(const PlayableHandle& handle, bool acceptNull);
