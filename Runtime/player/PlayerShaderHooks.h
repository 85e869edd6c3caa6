#pragma once
// The shaders module finds its built-in shaders (error, clear) in the
// built-in resources. Main thread, at start-up; a lookup already set (by
// tests) is kept.
void InstallShaderHooks();
