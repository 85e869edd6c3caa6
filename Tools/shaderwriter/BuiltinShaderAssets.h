#pragma once
// The shaders the player ships in its built-in resource file: the error
// shader (solid magenta), the clear shader (eight passes, pass = clear flags:
// bit 0 colour, bit 1 depth, bit 2 stencil), "Standard" (unlit _Color times
// _MainTex), "Hidden/Internal-StencilWrite" (stencil only) and
// "Hidden/Internal-Text" (vertex colour times _Color, alpha times the font
// atlas's coverage, alpha-blended) and "Hidden/Internal-GUITexture" (the
// texture times twice the vertex colour, alpha-blended, for screen-space
// quads such as the splash screen's). Their GLSL
// compiles as GLSL ES 1.00 and 3.00 alike: the version line the writer puts
// first selects the spelling through the macros of each text's preamble.
//
// The content builder writes them; the GPU tests compile every variant.
#include <cstdint>
#include <vector>

#include "Tools/shaderwriter/ShaderAssetWriter.h"

struct BuiltinShaderAsset
{
    // The catalogue name for the shaders the built-in table serves, else null
    // (those are found by shader name through the ScriptMapper).
    const char* resourceName;
    int64_t localIdentifier;
    ShaderAssetDescription description;
};

// Interns the shaders' tag names, so the shader registries must exist.
std::vector<BuiltinShaderAsset> MakeBuiltinShaderAssets();
