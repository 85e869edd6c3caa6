#pragma once
// Connects the temporary render-texture pool to the player: made at start-up,
// aged once per frame (and emptied of free textures when a scene load
// completes), destroyed at shutdown. Main thread, at start-up; entries
// already set (by tests) are kept.
void InstallRenderTextureHooks();
