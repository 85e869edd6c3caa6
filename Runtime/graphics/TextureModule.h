#pragma once
// Start-up of the textures module: registers the texture classes, puts the
// asynchronous upload queue behind the texture, device and loading hooks, and
// has the builtin textures made when the engine's graphics are initialised.
// Called once from the engine's class registration, on the main thread.
void RegisterTextureModule();
// Gives the graphics back ends the module's image conversion, software
// decompression and image sizes (also called by RegisterTextureModule).
void InstallTextureImageServices();
