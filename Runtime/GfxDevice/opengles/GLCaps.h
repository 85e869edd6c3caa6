#pragma once
// Capability detection for a GL context: reads the context's version, identity
// strings, limits and extensions into the engine's GraphicsCaps and settles the
// API level the device runs at (never above the requested one).
#include <cstdint>

class GLApi;
struct GraphicsCaps;

// level: in, the requested level; out, the level used. Needs a current context
// and a loaded entry-point table.
void DetectGLCaps(GLApi& api, GraphicsCaps& caps, int32_t& level);

// Probes the render-texture formats the rules of DetectGLCaps left possible:
// a 16 x 16 texture of each is attached to a new framebuffer, and a format
// whose framebuffer is incomplete is marked unsupported. Needs the format
// table (GLApi::BuildTranslation); the texture and framebuffer are deleted
// and the previous draw framebuffer bound again.
void DetectGLRenderTextureFormats(GLApi& api, GraphicsCaps& caps);
