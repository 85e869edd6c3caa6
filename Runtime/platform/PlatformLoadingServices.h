#pragma once
// The platform layer's part of a single or first-scene load: the shell
// keyboard goes away and the level clock restarts. Registered with the
// loading code (Runtime/files/loading, PlatformLoadingServiceSlot) by the
// player's start-up; the object is static, so it never has to be removed.
// Main thread only.

void RegisterPlatformLoadingServices();
void UnregisterPlatformLoadingServices();
