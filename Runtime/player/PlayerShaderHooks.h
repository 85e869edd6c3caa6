#pragma once
// Connects the shaders module to the player: the global pass state and the
// error shader at graphics start-up, the per-frame time values, the shader
// fix-ups at the end of each frame, the material sheets dropped when a lost
// device was restored, the builtin shaders from the built-in resources, and
// their clean-up. Main thread, at
// start-up; entries already set (by tests) are kept.
void InstallShaderHooks();
