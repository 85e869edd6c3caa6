#pragma once
// The process-wide map from texture IDs to native texture objects, shared by
// the thread that registers textures and the thread that draws with them.
// Guarded by a readers-writer spin lock; nothing else is locked while it is
// held. Exists between device creation and teardown; without it lookups
// answer null and registrations are dropped.
#include <cstddef>
#include <cstdint>

namespace TextureIdMap
{
void Create();
void Destroy();
bool Exists();

// Inserts or replaces.
void Register(int32_t textureID, void* nativeTexture);
// True when an entry was erased.
bool Unregister(int32_t textureID);
void* Query(int32_t textureID);
size_t Count();
} // namespace TextureIdMap
