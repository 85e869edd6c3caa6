#pragma once
// The GI module's start-up: the lights module's light-probe lookup
// ("LightmapLightProbes") answers from the active scene's light-map settings.
// The player calls it during start-up; tests call it for the modules they
// link. Main thread.

void RegisterGIServices();
void UnregisterGIServices();
