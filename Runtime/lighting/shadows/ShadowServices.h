#pragma once
// The lights module's side of the cameras' "Shadows" service: shadow
// keywords, the shadows of visible lights, shadow-map jobs and their maps,
// the screen-space mask and the receivers' constants. Registered with the
// module's other services (RegisterLightingServices). Main thread.

void RegisterShadowsService();
void UnregisterShadowsService();
