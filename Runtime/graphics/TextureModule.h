#pragma once
// Start-up of the textures module: registers the texture classes and puts the
// asynchronous upload queue behind the texture, device and loading hooks.
// Called once from the engine's class registration, on the main thread.
void RegisterTextureModule();
