#pragma once
// The "HalosAndFlares" owner service: after each camera's scene the lights'
// halos, then the lens flares, with the active render settings' fog. The
// lighting services register it.
void RegisterHalosAndFlaresService();
void UnregisterHalosAndFlaresService();
