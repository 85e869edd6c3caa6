#pragma once
// Start-up of the shaders module. The unit registers two runtime start-up
// callbacks (order 0) while statics are built: the property-name table, and
// the shader system (builtin keywords, then the tag registry). The shader
// system's clean-up frees the keywords, then the tags.
// RegisterShaderModule registers the module's classes; the engine's class
// registration calls it once, on the main thread.
void RegisterShaderModule();
// The services the module owns for the graphics device (the graphics job
// threads, from the global pass state's job flag); RegisterShaderModule
// calls it.
void RegisterShaderModuleServices();

// The shader system's start-up and clean-up callbacks (order 0).
void ShaderSystemStartup(void* userData);
void ShaderSystemShutdown(void* userData);
void ShaderPropertyNamesStartup(void* userData);
void ShaderPropertyNamesShutdown(void* userData);
