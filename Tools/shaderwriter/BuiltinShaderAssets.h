#pragma once
// The shaders the player ships in its built-in resource file: the error
// shader (solid magenta), the clear shader (eight passes, pass = clear flags:
// bit 0 colour, bit 1 depth, bit 2 stencil), "Standard" (unlit _Color times
// _MainTex), "Hidden/Internal-StencilWrite" (stencil only) and
// "Hidden/Internal-Text" (vertex colour times _Color, alpha times the font
// atlas's coverage, alpha-blended) and "Hidden/Internal-GUITexture" (the
// texture times twice the vertex colour, alpha-blended, for screen-space
// quads such as the splash screen's), "Hidden/Internal-GUITextureClip" and
// "Hidden/Internal-GUITextureClipText" (the immediate-mode GUI's textures
// and texts, their alpha times the clip texture "_GUIClipTexture" sampled
// through velto_GUIClipTextureMatrix, alpha-blended) and "Sprites/Default" (the texture times
// the vertex colour, alpha-blended, both sides, transparent queue: the sprite
// renderers' material), and "UI/Default" and "UI/DefaultETC1" (the UI
// elements' default materials: vertex colour times _Color times the texture
// plus _TextureSampleAdd, the second with its alpha from _AlphaTex; clipped
// to _ClipRect under _UseClipRect; blended, both faces, the depth test from
// velto_GUIZTestMode, stencil and colour writes from the state properties of
// Runtime/shaders/UIShaderProperties.h), and "Hidden/Internal-DeferredShading"
// (pass 0 a directional light from the G-buffer's albedo and normals into
// the light buffer, 2^-light in LDR and linear when _LightBufferHDR is 1; pass 1 the
// LDR light buffer decoded into the camera target where a deferred object
// drew). Their GLSL
// compiles as GLSL ES 1.00 and 3.00 alike: the version line the writer puts
// first selects the spelling through the macros of each text's preamble.
//
// The content shaders, which data names by kind and materials by object:
// "unlit-colour" ("Velto/Unlit Colour": _Color), "vertex-colour" ("Velto/
// Vertex Colour": the vertex colour times _Color, unlit, with a shadow-caster
// pass so that it casts shadows onto lit surfaces), "textured" ("Velto/
// Textured": _MainTex with its tiling times _Color times the vertex colour),
// "transparent-textured" ("Velto/Transparent Textured": as textured,
// alpha-blended, no depth write, queue "Transparent" = 3000), "tinted-texture"
// ("Velto/Tinted Texture": _MainTex with its tiling and offset times _Color,
// blended as the transparent kind and seen from both sides; the vertex
// colours are not read), "fill-bar" ("Velto/Fill Bar": a bar whose fill
// travels in u of the second texture channel, the fill from _MainTex's lower
// half and the rest from its upper half, blended and seen from both sides)
// and "text"
// ("Velto/Text": the vertex colour times _Color, its alpha times _MainTex's
// alpha, blended as the transparent kind and seen from both sides), "two-layer"
// ("Velto/Two Layer": as textured, times a second texture _DetailTex with
// its own tiling and offset, white by default) and "lit"
// ("Velto/Lit": the vertex colour times _Color times the scene's lights, a
// forward base pass for the main directional light and an additive pass per
// further per-pixel light), "skybox-faces" ("Velto/Skybox Faces": six passes,
// one per cube face, each its texture _FaceZPos, _FaceZNeg, _FaceXPos,
// _FaceXNeg, _FaceYPos, _FaceYNeg times _Tint) and "skybox-gradient" ("Velto/
// Skybox Gradient": one pass, the sky by direction from _GroundColor through
// _HorizonColor to _SkyColor), both for the render settings' skybox
// material. The kinds
// with a vertex colour read it from the mesh: a mesh without colours gives
// the attribute's default (0, 0, 0, 1), so they are meant for meshes with
// colours (every generated one has them).
//
// The content builder writes them; the GPU tests compile every variant.
#include <cstdint>
#include <string>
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

// "Hidden/Internal-Halo" (the vertex colour times the falloff texture
// _HaloFalloff's alpha) and "Hidden/Internal-Flare" (the vertex colour times
// _FlareTexture), both added over the scene, the graphics settings' halo and
// lens-flare shaders.
inline constexpr int64_t kBuiltinHaloShaderID = 80;
inline constexpr int64_t kBuiltinFlareShaderID = 81;
// "Hidden/Internal-MotionVectors": pass 0 (light mode MotionVectors) the
// objects' motion, passes 1 and 2 the camera's from the depth texture; the
// graphics settings' motion-vector shader.
inline constexpr int64_t kBuiltinMotionVectorsShaderID = 82;
// "Hidden/Internal-DeferredShading", the graphics settings' deferred shader.
inline constexpr int64_t kBuiltinDeferredShadingShaderID = 83;
// "Hidden/Internal-PrePassLighting", the graphics settings' light pre-pass
// shader.
inline constexpr int64_t kBuiltinPrePassLightingShaderID = 84;
// "Hidden/Internal-DeferredReflections", the graphics settings' deferred
// reflections shader.
inline constexpr int64_t kBuiltinDeferredReflectionsShaderID = 87;
// "Hidden/Internal-CombineDepthNormals": the depth-normals texture of a
// deferred frame from its depth and G-buffer normals.
inline constexpr int64_t kBuiltinCombineDepthNormalsShaderID = 88;

// The GI debug overlay's shaders: "Unlit/Color" (_Color, alpha-blended over
// everything: the overlay's frame and the bounds outline) and
// "Hidden/GIDebug/TextureUV" (a GI system texture: _MainTex, decoded from
// RGBM by _Decode_HDR.x when it is positive, taken to gamma for display when
// _ConvertToLinearSpace is set; _StaticUV1 is the UV-layout shader's).
inline constexpr int64_t kBuiltinUnlitColorShaderID = 92;
inline constexpr int64_t kBuiltinGIDebugTextureShaderID = 93;

// "Hidden/CubeBlend" (_TexA and _TexB mixed by _value at level _Level),
// "Hidden/CubeCopy" (_MainTex at level _Level) and "Hidden/CubeBlur" (a
// Gaussian of _MainTex at level _Level, _Texel * _Scale apart within
// _Radius): the cube-map blend and mip filter, drawn into one cube face at a
// time.
inline constexpr int64_t kBuiltinCubeBlendShaderID = 89;
inline constexpr int64_t kBuiltinCubeCopyShaderID = 90;
inline constexpr int64_t kBuiltinCubeBlurShaderID = 91;

// "Hidden/BlitCopy": _MainTex through its scale and offset, the copy the
// camera stack and the image effects blit with.
inline constexpr int64_t kBuiltinBlitCopyShaderID = 94;

// Interns the shaders' tag names, so the shader registries must exist.
std::vector<BuiltinShaderAsset> MakeBuiltinShaderAssets();

struct ContentShaderKind
{
    const char* kind;
    const char* shaderName;
};

// The kinds in a fixed order.
const std::vector<ContentShaderKind>& ContentShaderKinds();
// The kind's description (program texts included); false for an unknown
// kind. Interns tag names like MakeBuiltinShaderAssets.
bool MakeContentShaderAsset(const std::string& kind, ShaderAssetDescription& out);
// Every kind's description, in the order of ContentShaderKinds.
std::vector<ShaderAssetDescription> MakeContentShaderAssets();
