#pragma once
// The lights module's start-up: registers its services with the cameras
// ("Lights": forward light blocks and light constants, the light-intensity
// refresh; "LightCulling": shadow culling records and the visible lights of
// each cull; "AmbientLighting": the render settings' ambient probe and
// device ambient, the scene's light probes), the Light class, and the graphics settings' reader of the
// light-intensity switches. The player calls it during start-up; tests call
// it for the modules they link. Main thread.

void RegisterLightingServices();
void UnregisterLightingServices();
