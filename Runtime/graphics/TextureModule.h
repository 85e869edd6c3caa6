#pragma once
// Start-up of the textures module: registers the texture classes, puts the
// asynchronous upload queue behind the loading hooks, registers the module's
// services and has the builtin textures made when the engine's graphics are
// initialised. Called once from the engine's class registration, on the main
// thread.
void RegisterTextureModule();
// Gives the graphics back ends the module's image conversion, software
// decompression and image sizes (also called by RegisterTextureModule).
void InstallTextureImageServices();
// The graphics device's texture service ("GfxDeviceTextures": reloads, the
// back buffer as target, render-texture release, the upload queue) and the
// registry of render-texture surfaces ("RenderTextureRegistry"); also called
// by RegisterTextureModule.
void RegisterGraphicsServices();
void UnregisterGraphicsServices();
