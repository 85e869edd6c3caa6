#include "Tools/shaderwriter/BuiltinShaderAssets.h"

#include <string>
#include <utility>

#include "Runtime/shaders/UIShaderProperties.h"

namespace
{
// Each text's vertex and fragment blocks start with the spelling switch: GLSL
// ES 3.00 has in/out and texture() where 1.00 has attribute/varying,
// texture2D() and gl_FragColor.
#define BUILTIN_SHADER_VERTEX_PREAMBLE                                                                                 \
    "#ifdef VERTEX\n"                                                                                                  \
    "#if __VERSION__ >= 300\n"                                                                                         \
    "#define VELTO_ATTRIBUTE in\n"                                                                                     \
    "#define VELTO_VARYING out\n"                                                                                      \
    "#else\n"                                                                                                          \
    "#define VELTO_ATTRIBUTE attribute\n"                                                                              \
    "#define VELTO_VARYING varying\n"                                                                                  \
    "#endif\n"                                                                                                         \
    "uniform highp mat4 velto_ObjectToWorld;\n"                                                                        \
    "uniform highp mat4 velto_MatrixVP;\n"                                                                             \
    "VELTO_ATTRIBUTE highp vec4 _glesVertex;\n"

#define BUILTIN_SHADER_FRAGMENT_PREAMBLE                                                                               \
    "#ifdef FRAGMENT\n"                                                                                                \
    "#if __VERSION__ >= 300\n"                                                                                         \
    "#define VELTO_VARYING in\n"                                                                                       \
    "#define VELTO_TEXTURE2D texture\n"                                                                                \
    "out mediump vec4 velto_FragData;\n"                                                                               \
    "#define VELTO_FRAGCOLOR velto_FragData\n"                                                                         \
    "#else\n"                                                                                                          \
    "#define VELTO_VARYING varying\n"                                                                                  \
    "#define VELTO_TEXTURE2D texture2D\n"                                                                              \
    "#define VELTO_FRAGCOLOR gl_FragColor\n"                                                                           \
    "#endif\n"

#define BUILTIN_SHADER_POSITION "gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex);\n"

const char* const kBuiltinErrorGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "void main() { " BUILTIN_SHADER_POSITION "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "void main() { VELTO_FRAGCOLOR = vec4(1.0, 0.0, 1.0, 1.0); }\n"
    "#endif\n";

// The clear colour arrives as the immediate-mode vertex colour.
const char* const kBuiltinClearGlsl =
    BUILTIN_SHADER_VERTEX_PREAMBLE "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
                                   "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
                                   "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor; }\n"
                                   "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
                                   "void main() { VELTO_FRAGCOLOR = xlv_COLOR; }\n"
                                   "#endif\n";

const char* const kBuiltinStandardGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform highp vec4 _MainTex_ST;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION
    "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform lowp vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = _Color * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); }\n"
    "#endif\n";

// Text: the vertex colour times _Color, its alpha times the glyph coverage the
// font atlas keeps in its alpha channel; blended over what lies behind.
const char* const kBuiltinTextGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform lowp vec4 _Color;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION
    "xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = vec4(xlv_COLOR.rgb, xlv_COLOR.a * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0).a); }\n"
    "#endif\n";

// Screen-space GUI quads: the texture times the vertex colour, doubled, so
// that a colour halved by the caller comes out as given.
const char* const kBuiltinGUITextureGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = 2.0 * xlv_COLOR * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); }\n"
    "#endif\n";

// Immediate-mode GUI: the clip texture is sampled where the GUI coordinates
// (before projection) land through velto_GUIClipTextureMatrix; its alpha is 0
// outside the current clip, so whatever lies outside is cut off. Textures:
// the texture times the vertex colour.
const char* const kBuiltinGUITextureClipGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "uniform highp mat4 velto_MatrixV;\n"
    "uniform highp mat4 velto_GUIClipTextureMatrix;\n"
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
    "xlv_TEXCOORD1 = (velto_GUIClipTextureMatrix * (velto_MatrixV * (velto_ObjectToWorld * _glesVertex))).xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _GUIClipTexture;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
    "void main() { lowp vec4 c = xlv_COLOR * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0);\n"
    "c.a *= VELTO_TEXTURE2D(_GUIClipTexture, xlv_TEXCOORD1).a; VELTO_FRAGCOLOR = c; }\n"
    "#endif\n";

// GUI text: the vertex colour times _Color, its alpha times the font atlas's
// coverage and the clip texture's.
const char* const kBuiltinGUITextClipGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "uniform highp mat4 velto_MatrixV;\n"
    "uniform highp mat4 velto_GUIClipTextureMatrix;\n"
    "uniform lowp vec4 _Color;\n"
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
    "void main() { " BUILTIN_SHADER_POSITION
    "xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
    "xlv_TEXCOORD1 = (velto_GUIClipTextureMatrix * (velto_MatrixV * (velto_ObjectToWorld * _glesVertex))).xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _GUIClipTexture;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
    "void main() { VELTO_FRAGCOLOR = vec4(xlv_COLOR.rgb, xlv_COLOR.a * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0).a *\n"
    "VELTO_TEXTURE2D(_GUIClipTexture, xlv_TEXCOORD1).a); }\n"
    "#endif\n";

// Sprites: the texture times the vertex colour, which carries the renderer's
// tint (colour and flips are baked into the vertices of merged sprites).
const char* const kBuiltinSpriteGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = xlv_COLOR * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); }\n"
    "#endif\n";

// Halos and lens flares: view-space quads of vertex colour times a texture
// (the halo's falloff alpha, the flare's element images), added to the scene.
const char* const kBuiltinHaloGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _HaloFalloff;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { lowp float falloff = VELTO_TEXTURE2D(_HaloFalloff, xlv_TEXCOORD0).a;\n"
    "    VELTO_FRAGCOLOR = vec4(xlv_COLOR.rgb * xlv_COLOR.a * falloff, falloff); }\n"
    "#endif\n";

const char* const kBuiltinFlareGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _FlareTexture;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = xlv_COLOR * VELTO_TEXTURE2D(_FlareTexture, xlv_TEXCOORD0); }\n"
    "#endif\n";

// Motion vectors, in clip-space halves (current minus previous position).
// Pass 0, the objects: this frame's position through the camera's
// non-jittered view-projection against last frame's through the previous
// view-projection and model matrix (or, with _HasLastPositionData, last
// frame's skinned position that arrives as the normal); _ForceNoMotion zeroes
// it, _MotionVectorDepthBias pulls the draw towards the camera. Passes 1 and
// 2, the camera: each texel's world position from the depth texture and the
// camera's inverse projection, seen by both view-projections.
const char* const kBuiltinMotionObjectsGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec3 _glesNormal;\n"
    "uniform highp mat4 _NonJitteredVP;\n"
    "uniform highp mat4 _PreviousVP;\n"
    "uniform highp mat4 _PreviousM;\n"
    "uniform highp float _HasLastPositionData;\n"
    "uniform highp float _MotionVectorDepthBias;\n"
    "VELTO_VARYING highp vec4 xlv_CURRENT;\n"
    "VELTO_VARYING highp vec4 xlv_PREVIOUS;\n"
    "void main() { highp vec4 world = velto_ObjectToWorld * _glesVertex;\n"
    "    gl_Position = velto_MatrixVP * world;\n"
    "    gl_Position.z += _MotionVectorDepthBias * gl_Position.w;\n"
    "    highp vec4 last = _HasLastPositionData > 0.5 ? vec4(_glesNormal, 1.0) : _glesVertex;\n"
    "    xlv_CURRENT = _NonJitteredVP * world;\n"
    "    xlv_PREVIOUS = _PreviousVP * (_PreviousM * last); }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform highp float _ForceNoMotion;\n"
    "VELTO_VARYING highp vec4 xlv_CURRENT;\n"
    "VELTO_VARYING highp vec4 xlv_PREVIOUS;\n"
    "void main() { highp vec2 motion = (xlv_CURRENT.xy / xlv_CURRENT.w - xlv_PREVIOUS.xy / xlv_PREVIOUS.w) * 0.5;\n"
    "    VELTO_FRAGCOLOR = vec4(motion * (1.0 - _ForceNoMotion), 0.0, 1.0); }\n"
    "#endif\n";

const char* const kBuiltinMotionCameraGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform highp sampler2D _CameraDepthTexture;\n"
    "uniform highp mat4 velto_CameraInvProjection;\n"
    "uniform highp mat4 velto_CameraToWorld;\n"
    "uniform highp mat4 _NonJitteredVP;\n"
    "uniform highp mat4 _PreviousVP;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { highp float depth = VELTO_TEXTURE2D(_CameraDepthTexture, xlv_TEXCOORD0).r;\n"
    "    highp vec4 view = velto_CameraInvProjection * vec4(xlv_TEXCOORD0 * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);\n"
    "    highp vec4 world = velto_CameraToWorld * vec4(view.xyz / view.w, 1.0);\n"
    "    highp vec4 current = _NonJitteredVP * world;\n"
    "    highp vec4 previous = _PreviousVP * world;\n"
    "    VELTO_FRAGCOLOR = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0); }\n"
    "#endif\n";

// The cube shaders draw one face quad whose texture coordinate is the cube
// direction at each corner. GLSL ES 1.00 has no explicit level in the
// fragment stage, so there they read the base level.
#define BUILTIN_CUBE_FACE_VERTEX                                                                                       \
    BUILTIN_SHADER_VERTEX_PREAMBLE                                                                                     \
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"                                                                \
    "VELTO_VARYING highp vec3 xlv_DIRECTION;\n"                                                                        \
    "void main() { " BUILTIN_SHADER_POSITION "xlv_DIRECTION = _glesMultiTexCoord0.xyz; }\n"                            \
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "#if __VERSION__ >= 300\n"                                             \
    "#define VELTO_TEXCUBELOD(s, d, l) textureLod(s, d, l)\n"                                                          \
    "#else\n"                                                                                                          \
    "#define VELTO_TEXCUBELOD(s, d, l) textureCube(s, d)\n"                                                            \
    "#endif\n"                                                                                                         \
    "uniform highp float _Level;\n"                                                                                    \
    "VELTO_VARYING highp vec3 xlv_DIRECTION;\n"

// Two cubes mixed by _value (0 all A, 1 all B) at the level being drawn.
const char* const kBuiltinCubeBlendGlsl = BUILTIN_CUBE_FACE_VERTEX "uniform lowp samplerCube _TexA;\n"
                                                                   "uniform lowp samplerCube _TexB;\n"
                                                                   "uniform mediump float _value;\n"
                                                                   "void main() { VELTO_FRAGCOLOR = mix("
                                                                   "VELTO_TEXCUBELOD(_TexA, xlv_DIRECTION, _Level), "
                                                                   "VELTO_TEXCUBELOD(_TexB, xlv_DIRECTION, _Level), "
                                                                   "_value); }\n"
                                                                   "#endif\n";

// _MainTex at level _Level (fractional levels blend two mips).
const char* const kBuiltinCubeCopyGlsl =
    BUILTIN_CUBE_FACE_VERTEX "uniform lowp samplerCube _MainTex;\n"
                             "void main() { VELTO_FRAGCOLOR = VELTO_TEXCUBELOD(_MainTex, xlv_DIRECTION, _Level); }\n"
                             "#endif\n";

// A Gaussian of _MainTex at level _Level over a 7 x 7 grid of directions in
// the plane across the direction, _Texel * _Scale apart (a texel of the level
// read), cut off beyond _Radius texels. Directions near a face's edge reach
// into the neighbouring faces, so the faces blur into each other seamlessly.
const char* const kBuiltinCubeBlurGlsl =
    BUILTIN_CUBE_FACE_VERTEX "uniform lowp samplerCube _MainTex;\n"
                             "uniform highp float _Texel;\n"
                             "uniform highp float _Scale;\n"
                             "uniform highp float _Radius;\n"
                             "void main() {\n"
                             "    highp vec3 n = normalize(xlv_DIRECTION);\n"
                             "    highp vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);\n"
                             "    highp vec3 t = normalize(cross(up, n));\n"
                             "    highp vec3 b = cross(n, t);\n"
                             "    highp float radius = max(_Radius, 0.5);\n"
                             "    highp float spacing = _Texel * _Scale / max(abs(n.x), max(abs(n.y), abs(n.z)));\n"
                             "    mediump vec4 sum = vec4(0.0);\n"
                             "    highp float total = 0.0;\n"
                             "    for (int i = -3; i <= 3; ++i)\n"
                             "        for (int j = -3; j <= 3; ++j) {\n"
                             "            highp float r2 = float(i * i + j * j);\n"
                             "            if (r2 > radius * radius) continue;\n"
                             "            highp float w = exp(-2.0 * r2 / (radius * radius));\n"
                             "            highp vec3 d = n + (float(i) * t + float(j) * b) * spacing;\n"
                             "            sum += w * VELTO_TEXCUBELOD(_MainTex, d, _Level);\n"
                             "            total += w;\n"
                             "        }\n"
                             "    VELTO_FRAGCOLOR = sum / total;\n"
                             "}\n"
                             "#endif\n";
#undef BUILTIN_CUBE_FACE_VERTEX

// Colour writes are off, so the fragment's value is never seen.
const char* const kBuiltinStencilWriteGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "void main() { " BUILTIN_SHADER_POSITION "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "void main() { VELTO_FRAGCOLOR = vec4(0.0); }\n"
    "#endif\n";

// The Meta pass GI draws a renderer with to learn its albedo: each vertex is
// placed at its light-map UV inside the system's atlas (the real-time set, or
// the baked one when velto_MetaVertexControl.x is set) over the unit square,
// and the surface colour is written with alpha 1 as the texel's coverage. The
// colour is written for the sRGB target, so a gamma project's colour is
// taken to linear first; velto_OneOverOutputBoost brightens it and
// velto_MaxOutputValue keeps it below white. These shaders emit no light: in
// emission (velto_MetaFragmentControl.y) they write black. The vertex colour
// and the texture take part where the kind's own pass uses them.
#define BUILTIN_META_GLSL(defines)                                                                                     \
    defines BUILTIN_SHADER_VERTEX_PREAMBLE                                                                             \
        "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord1;\n"                                                            \
        "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord2;\n"                                                            \
        "uniform highp vec4 velto_LightmapST;\n"                                                                       \
        "uniform highp vec4 velto_DynamicLightmapST;\n"                                                                \
        "uniform highp vec4 velto_MetaVertexControl;\n"                                                                \
        "uniform lowp vec4 _Color;\n"                                                                                  \
        "VELTO_VARYING lowp vec4 xlv_COLOR;\n"                                                                         \
        "#ifdef META_VERTEX_COLOUR\n"                                                                                  \
        "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"                                                                      \
        "#endif\n"                                                                                                     \
        "#ifdef META_TEXTURE\n"                                                                                        \
        "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"                                                            \
        "uniform highp vec4 _MainTex_ST;\n"                                                                            \
        "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                                                                    \
        "#endif\n"                                                                                                     \
        "void main() {\n"                                                                                              \
        "    highp vec2 uv = velto_MetaVertexControl.x > 0.0\n"                                                        \
        "        ? _glesMultiTexCoord1.xy * velto_LightmapST.xy + velto_LightmapST.zw\n"                               \
        "        : _glesMultiTexCoord2.xy * velto_DynamicLightmapST.xy + velto_DynamicLightmapST.zw;\n"                \
        "    gl_Position = velto_MatrixVP * vec4(uv, 0.0, 1.0);\n"                                                     \
        "    xlv_COLOR = _Color;\n"                                                                                    \
        "#ifdef META_VERTEX_COLOUR\n"                                                                                  \
        "    xlv_COLOR *= _glesColor;\n"                                                                               \
        "#endif\n"                                                                                                     \
        "#ifdef META_TEXTURE\n"                                                                                        \
        "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"                              \
        "#endif\n"                                                                                                     \
        "}\n"                                                                                                          \
        "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform highp vec4 velto_MetaFragmentControl;\n"                  \
        "uniform highp float velto_OneOverOutputBoost;\n"                                                              \
        "uniform highp float velto_MaxOutputValue;\n"                                                                  \
        "uniform highp float velto_UseLinearSpace;\n"                                                                  \
        "VELTO_VARYING lowp vec4 xlv_COLOR;\n"                                                                         \
        "#ifdef META_TEXTURE\n"                                                                                        \
        "uniform sampler2D _MainTex;\n"                                                                                \
        "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                                                                    \
        "#endif\n"                                                                                                     \
        "void main() {\n"                                                                                              \
        "    highp vec3 albedo = xlv_COLOR.rgb;\n"                                                                     \
        "#ifdef META_TEXTURE\n"                                                                                        \
        "    albedo *= VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0).rgb;\n"                                                \
        "#endif\n"                                                                                                     \
        "    if (velto_UseLinearSpace < 0.5) albedo = pow(max(albedo, vec3(0.0)), vec3(2.2));\n"                       \
        "    highp vec4 result = vec4(0.0, 0.0, 0.0, 1.0);\n"                                                          \
        "    if (velto_MetaFragmentControl.x > 0.0)\n"                                                                 \
        "        result.rgb = clamp(pow(max(albedo, vec3(0.0)), vec3(velto_OneOverOutputBoost)), 0.0,\n"               \
        "                           velto_MaxOutputValue);\n"                                                          \
        "    if (velto_MetaFragmentControl.y > 0.0) result.rgb = vec3(0.0);\n"                                         \
        "    VELTO_FRAGCOLOR = result;\n"                                                                              \
        "}\n"                                                                                                          \
        "#endif\n"

const char* const kBuiltinMetaColourGlsl = BUILTIN_META_GLSL("");
const char* const kBuiltinMetaVertexColourGlsl = BUILTIN_META_GLSL("#define META_VERTEX_COLOUR 1\n");
const char* const kBuiltinMetaTextureGlsl = BUILTIN_META_GLSL("#define META_TEXTURE 1\n");
const char* const kBuiltinMetaTexturedGlsl =
    BUILTIN_META_GLSL("#define META_VERTEX_COLOUR 1\n#define META_TEXTURE 1\n");
#undef BUILTIN_META_GLSL

// The GI debug overlay: a solid colour, and a GI system texture decoded for
// display.
const char* const kBuiltinUnlitColorGlsl =
    BUILTIN_SHADER_VERTEX_PREAMBLE "void main() { " BUILTIN_SHADER_POSITION "}\n"
                                   "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform lowp vec4 _Color;\n"
                                   "void main() { VELTO_FRAGCOLOR = _Color; }\n"
                                   "#endif\n";
const char* const kBuiltinGIDebugTextureGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "uniform highp vec4 _Decode_HDR;\n"
    "uniform highp float _ConvertToLinearSpace;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "    highp vec4 texel = VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0);\n"
    "    highp vec3 colour = texel.rgb;\n"
    "    if (_Decode_HDR.x > 0.0) colour *= texel.a * _Decode_HDR.x;\n"
    "    if (_ConvertToLinearSpace > 0.5) colour = pow(max(colour, vec3(0.0)), "
    "vec3(1.0 / 2.2));\n"
    "    VELTO_FRAGCOLOR = vec4(colour, 1.0);\n"
    "}\n"
    "#endif\n";

// The copy of a texture into the active target: _MainTex at the quad's first
// texture coordinate, through the blit's scale and offset (_MainTex_ST).
const char* const kBuiltinBlitCopyGlsl =
    BUILTIN_SHADER_VERTEX_PREAMBLE "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
                                   "uniform highp vec4 _MainTex_ST;\n"
                                   "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
                                   "void main() { " BUILTIN_SHADER_POSITION
                                   "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; }\n"
                                   "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
                                   "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
                                   "void main() { VELTO_FRAGCOLOR = VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); }\n"
                                   "#endif\n";

// The content shaders. Unlit colour: _Color alone.
const char* const kContentUnlitColourGlsl =
    BUILTIN_SHADER_VERTEX_PREAMBLE "void main() { " BUILTIN_SHADER_POSITION "}\n"
                                   "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform lowp vec4 _Color;\n"
                                   "void main() { VELTO_FRAGCOLOR = _Color; }\n"
                                   "#endif\n";

// Vertex colour times _Color.
const char* const kContentVertexColourGlsl =
    BUILTIN_SHADER_VERTEX_PREAMBLE "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
                                   "uniform lowp vec4 _Color;\n"
                                   "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
                                   "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor * _Color; }\n"
                                   "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
                                   "void main() { VELTO_FRAGCOLOR = xlv_COLOR; }\n"
                                   "#endif\n";

// The vertex colour times _Color times one light's colour times max(0, n·l):
// the forward base pass with the main directional light, the additive pass
// once per further per-pixel light (point lights fade out over their range
// through the light matrix). A renderer lit by a light-probe proxy volume
// (LIGHT_PROBE_PROXY_VOLUME, base pass) adds the volume's L1 lighting at each
// pixel: the pixel's place in the volume's box picks the cells, whose red,
// green and blue vectors sit in the texture's four blocks along x.
const char* const kContentLitGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec3 _glesNormal;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform highp mat4 velto_WorldToLight;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "#ifdef LIGHT_PROBE_PROXY_VOLUME\n"
    "VELTO_VARYING lowp vec4 xlv_ALBEDO;\n"
    "VELTO_VARYING highp vec3 xlv_WORLD;\n"
    "VELTO_VARYING highp vec3 xlv_NORMAL;\n"
    "#endif\n"
    "void main() {\n"
    "    " BUILTIN_SHADER_POSITION "    highp vec4 world = velto_ObjectToWorld * _glesVertex;\n"
    "    highp vec3 n = normalize((velto_ObjectToWorld * vec4(_glesNormal, 0.0)).xyz);\n"
    "    highp vec3 l = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;\n"
    "    highp float lit = dot(l, l) > 1e-8 ? max(0.0, dot(n, normalize(l))) : 0.0;\n"
    "    if (_WorldSpaceLightPos0.w > 0.5) {\n"
    "        highp vec3 lc = (velto_WorldToLight * world).xyz;\n"
    "        lit *= max(0.0, 1.0 - dot(lc, lc));\n"
    "    }\n"
    "    xlv_COLOR = vec4(_glesColor.rgb * _Color.rgb * _LightColor0.rgb * lit, _glesColor.a * _Color.a);\n"
    "#ifdef LIGHT_PROBE_PROXY_VOLUME\n"
    "    xlv_ALBEDO = _glesColor * _Color;\n"
    "    xlv_WORLD = world.xyz;\n"
    "    xlv_NORMAL = n;\n"
    "#endif\n"
    "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "#ifdef LIGHT_PROBE_PROXY_VOLUME\n"
    "VELTO_VARYING lowp vec4 xlv_ALBEDO;\n"
    "VELTO_VARYING highp vec3 xlv_WORLD;\n"
    "VELTO_VARYING highp vec3 xlv_NORMAL;\n"
    "#if __VERSION__ >= 300\n"
    "uniform highp sampler3D velto_ProbeVolumeSH;\n"
    "uniform highp vec4 velto_ProbeVolumeParams;\n"
    "uniform highp vec4 velto_ProbeVolumeMin;\n"
    "uniform highp vec4 velto_ProbeVolumeSizeInv;\n"
    "uniform highp mat4 velto_ProbeVolumeWorldToObject;\n"
    "#endif\n"
    "#endif\n"
    "void main() {\n"
    "    lowp vec4 c = xlv_COLOR;\n"
    "#if defined(LIGHT_PROBE_PROXY_VOLUME) && __VERSION__ >= 300\n"
    "    highp vec3 p = velto_ProbeVolumeParams.y > 0.5 ? (velto_ProbeVolumeWorldToObject * vec4(xlv_WORLD, 1.0)).xyz"
    " : xlv_WORLD;\n"
    "    highp vec3 uvw = clamp((p - velto_ProbeVolumeMin.xyz) * velto_ProbeVolumeSizeInv.xyz, 0.0, 1.0);\n"
    "    highp vec3 cells = vec3(textureSize(velto_ProbeVolumeSH, 0)) / vec3(4.0, 1.0, 1.0);\n"
    "    highp vec3 at = clamp(uvw * cells, vec3(0.5), cells - vec3(0.5)) / cells;\n"
    "    highp vec4 n = vec4(normalize(xlv_NORMAL), 1.0);\n"
    "    highp vec3 sh = vec3(dot(texture(velto_ProbeVolumeSH, vec3(at.x * 0.25, at.yz)), n),\n"
    "                         dot(texture(velto_ProbeVolumeSH, vec3((at.x + 1.0) * 0.25, at.yz)), n),\n"
    "                         dot(texture(velto_ProbeVolumeSH, vec3((at.x + 2.0) * 0.25, at.yz)), n));\n"
    "    c.rgb += xlv_ALBEDO.rgb * max(sh, vec3(0.0));\n"
    "#endif\n"
    "    VELTO_FRAGCOLOR = c;\n"
    "}\n"
    "#endif\n";

// The vertex colour times _Color (and, where VELTO_LIT_TEXTURE is defined,
// times _MainTex with its tiling and offset), lit over a fixed ambient of
// 0.2, the light's share darkened by the screen-space shadow mask where
// SHADOWS_SCREEN is on.
const char* const kContentShadowedLitGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec3 _glesNormal;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING lowp vec4 xlv_LIGHT;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform highp vec4 _MainTex_ST;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "#endif\n"
    "void main() {\n"
    "    " BUILTIN_SHADER_POSITION "    highp vec3 n = normalize((velto_ObjectToWorld * vec4(_glesNormal, 0.0)).xyz);\n"
    "    highp vec3 l = _WorldSpaceLightPos0.xyz;\n"
    "    highp float lit = dot(l, l) > 1e-8 ? max(0.0, dot(n, normalize(l))) : 0.0;\n"
    "    xlv_COLOR = _glesColor * _Color;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "#endif\n"
    "    xlv_LIGHT = vec4(_LightColor0.rgb * lit, 1.0);\n"
    "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING lowp vec4 xlv_LIGHT;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "uniform sampler2D _MainTex;\n"
    "#endif\n"
    "#if defined(SHADOWS_SCREEN) && __VERSION__ >= 300\n"
    "uniform highp sampler2D _ShadowMapTexture;\n"
    "uniform highp vec4 _ScreenParams;\n"
    "#endif\n"
    "void main() {\n"
    "    lowp float shadow = 1.0;\n"
    "#if defined(SHADOWS_SCREEN) && __VERSION__ >= 300\n"
    "    shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
    "#endif\n"
    "    lowp vec4 albedo = xlv_COLOR;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "    albedo *= VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0);\n"
    "#endif\n"
    "    VELTO_FRAGCOLOR = vec4(albedo.rgb * (vec3(0.2) + xlv_LIGHT.rgb * shadow), albedo.a);\n"
    "}\n"
    "#endif\n";

// The depth of a shadow caster (the colour is not read), pushed away from
// the light by velto_LightShadowBias: x in clip space, z along the normal,
// scaled by how steeply the light grazes the surface. Both are 0 outside a
// shadow map, so the camera depth texture gets the true depths. A point
// light's cube faces (SHADOWS_CUBE) store the distance from the light instead,
// pushed away by x and over the light's range (_LightPositionRange.w).
const char* const kContentShadowCasterGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec3 _glesNormal;\n"
    "uniform highp vec4 velto_LightShadowBias;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "#ifdef SHADOWS_CUBE\n"
    "VELTO_VARYING highp vec3 xlv_TEXCOORD0;\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "#endif\n"
    "void main() {\n"
    "    highp vec4 world = velto_ObjectToWorld * _glesVertex;\n"
    "#ifdef SHADOWS_CUBE\n"
    "    xlv_TEXCOORD0 = world.xyz - _LightPositionRange.xyz;\n"
    "    gl_Position = velto_MatrixVP * world;\n"
    "#else\n"
    "    highp vec3 n = (velto_ObjectToWorld * vec4(_glesNormal, 0.0)).xyz;\n"
    "    highp vec3 l = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;\n"
    "    if (velto_LightShadowBias.z != 0.0 && dot(n, n) > 1e-12 && dot(l, l) > 1e-12) {\n"
    "        n = normalize(n);\n"
    "        highp float c = dot(n, normalize(l));\n"
    "        world.xyz -= n * (velto_LightShadowBias.z * sqrt(max(0.0, 1.0 - c * c)));\n"
    "    }\n"
    "    gl_Position = velto_MatrixVP * world;\n"
    "    gl_Position.z += clamp(velto_LightShadowBias.x / gl_Position.w, 0.0, 1.0) * gl_Position.w;\n"
    "#endif\n"
    "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "#ifdef SHADOWS_CUBE\n"
    "VELTO_VARYING highp vec3 xlv_TEXCOORD0;\n"
    "uniform highp vec4 velto_LightShadowBias;\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "void main() {\n"
    "    highp float d = (length(xlv_TEXCOORD0) + velto_LightShadowBias.x) * _LightPositionRange.w;\n"
    "    VELTO_FRAGCOLOR = vec4(d, d, d, d);\n"
    "}\n"
    "#else\n"
    "void main() { VELTO_FRAGCOLOR = vec4(0.0); }\n"
    "#endif\n"
    "#endif\n";

// One further per-pixel light, added over the base pass: the surface's
// colour (as the base pass's) times the light's colour times max(0, n·l), a
// point or spot light fading out over its range through the light matrix,
// per pixel. With SHADOWS_CUBE a point light's share is
// darkened where its cube map holds a caster nearer along the direction
// from the light; with SHADOWS_DEPTH a spot light's where its map holds a
// caster nearer along its projection; with SHADOWS_SCREEN a directional
// light's by the mask. With SHADOWS_SOFT as well, a spot or point light's
// shadow is the mean of a 3 x 3 block of comparisons one shadow-map texel
// apart, so its edge fades over a few texels instead of stepping from lit to
// shadowed. For a cube map the block lies across the direction from the
// light (one face texel at the distance of the face the direction meets),
// and each direction compares the distance at which it meets the surface's
// own plane: a curved caster lit at a grazing angle then does not shadow
// itself through its neighbours' nearer distances.
const char* const kContentShadowedLitAddGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec3 _glesNormal;\n"
    "uniform lowp vec4 _Color;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform highp vec4 _MainTex_ST;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "#endif\n"
    "VELTO_VARYING highp vec3 xlv_NORMAL;\n"
    "VELTO_VARYING highp vec4 xlv_WORLD;\n"
    "void main() {\n"
    "    " BUILTIN_SHADER_POSITION "    xlv_WORLD = velto_ObjectToWorld * _glesVertex;\n"
    "    xlv_NORMAL = (velto_ObjectToWorld * vec4(_glesNormal, 0.0)).xyz;\n"
    "    xlv_COLOR = _glesColor * _Color;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "#endif\n"
    "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "uniform sampler2D _MainTex;\n"
    "#endif\n"
    "VELTO_VARYING highp vec3 xlv_NORMAL;\n"
    "VELTO_VARYING highp vec4 xlv_WORLD;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform highp mat4 velto_WorldToLight;\n"
    "#if defined(SHADOWS_CUBE) && __VERSION__ >= 300\n"
    "uniform highp samplerCube _ShadowMapTexture;\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "uniform highp vec4 _LightShadowData;\n"
    "#elif defined(SHADOWS_DEPTH) && __VERSION__ >= 300\n"
    "uniform highp sampler2DShadow _ShadowMapTexture;\n"
    "uniform highp mat4 velto_WorldToShadow0;\n"
    "uniform highp vec4 _LightShadowData;\n"
    "#elif defined(SHADOWS_SCREEN) && __VERSION__ >= 300\n"
    "uniform highp sampler2D _ShadowMapTexture;\n"
    "uniform highp vec4 _ScreenParams;\n"
    "#endif\n"
    "void main() {\n"
    "    highp vec3 n = dot(xlv_NORMAL, xlv_NORMAL) > 1e-12 ? normalize(xlv_NORMAL) : vec3(0.0);\n"
    "    highp vec3 l = _WorldSpaceLightPos0.xyz - xlv_WORLD.xyz * _WorldSpaceLightPos0.w;\n"
    "    highp float lit = dot(l, l) > 1e-8 ? max(0.0, dot(n, normalize(l))) : 0.0;\n"
    "    if (_WorldSpaceLightPos0.w > 0.5) {\n"
    "        highp vec3 lc = (velto_WorldToLight * xlv_WORLD).xyz;\n"
    "        lit *= max(0.0, 1.0 - dot(lc, lc));\n"
    "    }\n"
    "    highp float shadow = 1.0;\n"
    "#if defined(SHADOWS_CUBE) && defined(SHADOWS_SOFT) && __VERSION__ >= 300\n"
    "    highp vec3 v = xlv_WORLD.xyz - _LightPositionRange.xyz;\n"
    "    highp float facing = dot(n, v);\n"
    "    highp vec3 across = abs(v.y) < 0.9 * length(v) ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);\n"
    "    highp vec3 t = normalize(cross(v, across));\n"
    "    highp vec3 b = normalize(cross(v, t));\n"
    "    highp float major = max(abs(v.x), max(abs(v.y), abs(v.z)));\n"
    "    highp float texel = 2.0 * major / float(textureSize(_ShadowMapTexture, 0).x);\n"
    "    highp float sum = 0.0;\n"
    "    for (int y = -1; y <= 1; ++y) {\n"
    "        for (int x = -1; x <= 1; ++x) {\n"
    "            highp vec3 d = v + (t * float(x) + b * float(y)) * texel;\n"
    "            highp float toward = dot(n, d);\n"
    "            highp float at = toward < -0.02 * length(d) ? facing * length(d) / toward : length(v);\n"
    "            sum += at * _LightPositionRange.w <= texture(_ShadowMapTexture, d).r ? 1.0 : 0.0;\n"
    "        }\n"
    "    }\n"
    "    shadow = mix(_LightShadowData.x, 1.0, sum / 9.0);\n"
    "#elif defined(SHADOWS_CUBE) && __VERSION__ >= 300\n"
    "    highp vec3 v = xlv_WORLD.xyz - _LightPositionRange.xyz;\n"
    "    highp float stored = texture(_ShadowMapTexture, v).r;\n"
    "    shadow = length(v) * _LightPositionRange.w <= stored ? 1.0 : _LightShadowData.x;\n"
    "#elif defined(SHADOWS_DEPTH) && defined(SHADOWS_SOFT) && __VERSION__ >= 300\n"
    "    highp vec4 c = velto_WorldToShadow0 * xlv_WORLD;\n"
    "    if (c.w > 0.0) {\n"
    "        highp vec3 p = c.xyz / c.w;\n"
    "        highp vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));\n"
    "        highp float sum = 0.0;\n"
    "        for (int y = -1; y <= 1; ++y)\n"
    "            for (int x = -1; x <= 1; ++x)\n"
    "                sum += texture(_ShadowMapTexture, vec3(p.xy + vec2(float(x), float(y)) * texel, p.z));\n"
    "        shadow = mix(_LightShadowData.x, 1.0, sum / 9.0);\n"
    "    }\n"
    "#elif defined(SHADOWS_DEPTH) && __VERSION__ >= 300\n"
    "    highp vec4 c = velto_WorldToShadow0 * xlv_WORLD;\n"
    "    shadow = c.w > 0.0 ? mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c.xyz / c.w)) : 1.0;\n"
    "#elif defined(SHADOWS_SCREEN) && __VERSION__ >= 300\n"
    "    shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
    "#endif\n"
    "    lowp vec4 albedo = xlv_COLOR;\n"
    "#ifdef VELTO_LIT_TEXTURE\n"
    "    albedo *= VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0);\n"
    "#endif\n"
    "    VELTO_FRAGCOLOR = vec4(albedo.rgb * _LightColor0.rgb * (lit * shadow), albedo.a);\n"
    "}\n"
    "#endif\n";

// A directional light's shadows collected into the screen: each pixel's
// world position from the camera's depth texture and either its ray to the
// far plane (camera space, +z forward; an orthographic camera's rays are
// parallel, so there the ray gives the place across the view and the depth,
// linear in it, the distance along it) or, for a camera with a projection of
// its own, the inverse projection; looked up in the cascade its view depth
// falls in, with one comparison (hard) or the mean of a 5 x 5 block of
// comparisons one shadow-map texel apart (soft); 1 lit, 0 in shadow, eased by
// the light's strength. The pass variants below define VELTO_MASK_PCF and
// VELTO_MASK_INV_PROJECTION.
#define CONTENT_SCREEN_SPACE_SHADOWS_GLSL                                                                              \
    BUILTIN_SHADER_VERTEX_PREAMBLE                                                                                     \
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"                                                                \
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord1;\n"                                                                \
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                                                                        \
    "VELTO_VARYING highp vec3 xlv_TEXCOORD1;\n"                                                                        \
    "void main() { " BUILTIN_SHADER_POSITION                                                                           \
    "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesMultiTexCoord1.xyz; }\n"                             \
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                            \
    "VELTO_VARYING highp vec3 xlv_TEXCOORD1;\n"                                                                        \
    "#if __VERSION__ >= 300\n"                                                                                         \
    "uniform highp sampler2D _CameraDepthTexture;\n"                                                                   \
    "uniform highp sampler2DShadow _ShadowMapTexture;\n"                                                               \
    "uniform highp mat4 velto_CameraToWorld;\n"                                                                        \
    "uniform highp mat4 velto_CameraInvProjection;\n"                                                                  \
    "uniform highp mat4 velto_WorldToShadow0;\n"                                                                       \
    "uniform highp mat4 velto_WorldToShadow1;\n"                                                                       \
    "uniform highp mat4 velto_WorldToShadow2;\n"                                                                       \
    "uniform highp mat4 velto_WorldToShadow3;\n"                                                                       \
    "uniform highp vec4 _LightSplitsFar;\n"                                                                            \
    "uniform highp vec4 _LightShadowData;\n"                                                                           \
    "uniform highp vec4 _ProjectionParams;\n"                                                                          \
    "uniform highp vec4 velto_OrthoParams;\n"                                                                          \
    "#endif\n"                                                                                                         \
    "void main() {\n"                                                                                                  \
    "    highp float s = 1.0;\n"                                                                                       \
    "#if __VERSION__ >= 300\n"                                                                                         \
    "    highp float d = texture(_CameraDepthTexture, xlv_TEXCOORD0).r * 2.0 - 1.0;\n"                                 \
    "#ifdef VELTO_MASK_INV_PROJECTION\n"                                                                               \
    "    highp vec4 v = velto_CameraInvProjection * vec4(xlv_TEXCOORD0 * 2.0 - 1.0, d, 1.0);\n"                        \
    "    highp vec3 camera = vec3(v.xy, -v.z) / v.w;\n"                                                                \
    "    highp float eye = camera.z;\n"                                                                                \
    "#else\n"                                                                                                          \
    "    highp float n = _ProjectionParams.y;\n"                                                                       \
    "    highp float f = _ProjectionParams.z;\n"                                                                       \
    "    highp float eye = 2.0 * f * n / ((f + n) - d * (f - n));\n"                                                   \
    "    highp vec3 camera = xlv_TEXCOORD1 * (eye / f);\n"                                                             \
    "    if (velto_OrthoParams.w > 0.5) {\n"                                                                           \
    "        eye = n + (d * 0.5 + 0.5) * (f - n);\n"                                                                   \
    "        camera = vec3(xlv_TEXCOORD1.xy, eye);\n"                                                                  \
    "    }\n"                                                                                                          \
    "#endif\n"                                                                                                         \
    "    highp vec4 world = velto_CameraToWorld * vec4(camera, 1.0);\n"                                                \
    "    highp vec4 c = velto_WorldToShadow3 * world;\n"                                                               \
    "    if (eye < _LightSplitsFar.x) c = velto_WorldToShadow0 * world;\n"                                             \
    "    else if (eye < _LightSplitsFar.y) c = velto_WorldToShadow1 * world;\n"                                        \
    "    else if (eye < _LightSplitsFar.z) c = velto_WorldToShadow2 * world;\n"                                        \
    "#ifdef VELTO_MASK_PCF\n"                                                                                          \
    "    highp vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));\n"                                          \
    "    highp float sum = 0.0;\n"                                                                                     \
    "    for (int y = -2; y <= 2; ++y)\n"                                                                              \
    "        for (int x = -2; x <= 2; ++x)\n"                                                                          \
    "            sum += texture(_ShadowMapTexture, vec3(c.xy + vec2(float(x), float(y)) * texel, c.z));\n"             \
    "    highp float lit = sum / 25.0;\n"                                                                              \
    "#else\n"                                                                                                          \
    "    highp float lit = texture(_ShadowMapTexture, c.xyz);\n"                                                       \
    "#endif\n"                                                                                                         \
    "    s = eye < _LightSplitsFar.w ? lit : 1.0;\n"                                                                   \
    "    s = mix(_LightShadowData.x, 1.0, s);\n"                                                                       \
    "#endif\n"                                                                                                         \
    "    VELTO_FRAGCOLOR = vec4(s, s, s, 1.0);\n"                                                                      \
    "}\n"                                                                                                              \
    "#endif\n"

const char* const kContentScreenSpaceShadowsGlsl = CONTENT_SCREEN_SPACE_SHADOWS_GLSL;
const char* const kContentScreenSpaceShadowsPcfGlsl = "#define VELTO_MASK_PCF 1\n" CONTENT_SCREEN_SPACE_SHADOWS_GLSL;
const char* const kContentScreenSpaceShadowsPcfInverseGlsl =
    "#define VELTO_MASK_PCF 1\n#define VELTO_MASK_INV_PROJECTION 1\n" CONTENT_SCREEN_SPACE_SHADOWS_GLSL;
const char* const kContentScreenSpaceShadowsHardInverseGlsl =
    "#define VELTO_MASK_INV_PROJECTION 1\n" CONTENT_SCREEN_SPACE_SHADOWS_GLSL;

// _MainTex (with its tiling and offset) times _Color times the vertex colour.
const char* const kContentTexturedGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform highp vec4 _MainTex_ST;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION
    "xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = xlv_COLOR * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); }\n"
    "#endif\n";

// Two textures over one set of coordinates, each with its own tiling and
// offset, so that each layer can scroll on its own: _MainTex times
// _DetailTex times _Color times the vertex colour. _DetailTex defaults to
// white, so a material without a second texture draws as "textured".
const char* const kContentTwoLayerGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform highp vec4 _MainTex_ST;\n"
    "uniform highp vec4 _DetailTex_ST;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor * _Color; "
    "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; "
    "xlv_TEXCOORD1 = _glesMultiTexCoord0.xy * _DetailTex_ST.xy + _DetailTex_ST.zw; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _DetailTex;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
    "void main() { VELTO_FRAGCOLOR = xlv_COLOR * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0) *\n"
    "                                VELTO_TEXTURE2D(_DetailTex, xlv_TEXCOORD1); }\n"
    "#endif\n";

// A sky face: its texture times _Tint (the skybox draws one pass per face).
#define CONTENT_SKY_FACE_GLSL(texture)                                                                                 \
    BUILTIN_SHADER_VERTEX_PREAMBLE                                                                                     \
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"                                                                \
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                                                                        \
    "void main() { " BUILTIN_SHADER_POSITION "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"                             \
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform lowp vec4 _Tint;\n"                                           \
    "uniform sampler2D " texture ";\n"                                                                                 \
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                                                                        \
    "void main() { VELTO_FRAGCOLOR = _Tint * VELTO_TEXTURE2D(" texture ", xlv_TEXCOORD0); }\n"                         \
    "#endif\n"

// The faces in the order the skybox draws them: +z, -z, +x, -x, +y, -y.
const char* const kContentSkyFaceTextures[6] = {"_FaceZPos", "_FaceZNeg", "_FaceXPos",
                                                "_FaceXNeg", "_FaceYPos", "_FaceYNeg"};
const char* const kContentSkyFaceGlsl[6] = {
    CONTENT_SKY_FACE_GLSL("_FaceZPos"), CONTENT_SKY_FACE_GLSL("_FaceZNeg"), CONTENT_SKY_FACE_GLSL("_FaceXPos"),
    CONTENT_SKY_FACE_GLSL("_FaceXNeg"), CONTENT_SKY_FACE_GLSL("_FaceYPos"), CONTENT_SKY_FACE_GLSL("_FaceYNeg"),
};

// A sky coloured by direction (the sphere's texture coordinate is its
// direction): _HorizonColor at the horizon blending to _SkyColor overhead
// and to _GroundColor below.
const char* const kContentSkyGradientGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING highp vec3 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform lowp vec4 _SkyColor;\n"
    "uniform lowp vec4 _HorizonColor;\n"
    "uniform lowp vec4 _GroundColor;\n"
    "VELTO_VARYING highp vec3 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "    highp float y = normalize(xlv_TEXCOORD0).y;\n"
    "    VELTO_FRAGCOLOR = y >= 0.0 ? mix(_HorizonColor, _SkyColor, sqrt(y))\n"
    "                               : mix(_HorizonColor, _GroundColor, sqrt(-y));\n"
    "}\n"
    "#endif\n";

// Vertex colour times _Color, its alpha times the atlas's alpha.
const char* const kContentTextGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform lowp vec4 _Color;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION
    "xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = vec4(xlv_COLOR.rgb, xlv_COLOR.a * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0).a); }\n"
    "#endif\n";

// _MainTex (with its tiling and offset) times _Color, blended, seen from both
// sides; the vertex colours play no part, for meshes whose colour channel is
// not a tint (ribbons built with every vertex colour cleared).
const char* const kContentTintedTextureGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "uniform highp vec4 _MainTex_ST;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION
    "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "uniform lowp vec4 _Color;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { VELTO_FRAGCOLOR = _Color * VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); }\n"
    "#endif\n";

// A bar whose fill travels in the second texture channel: u of the first
// channel runs 0 to 1 across the quad, u of the second 0 to the fill, so a
// point lies in the fill where u * u <= u2. The fill shows the lower half of
// _MainTex, the rest its upper half (the frame and the empty groove); times
// _Color, blended, seen from both sides.
const char* const kContentFillBarGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord1;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp float xlv_TEXCOORD1;\n"
    "void main() { " BUILTIN_SHADER_POSITION
    "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; xlv_TEXCOORD1 = _glesMultiTexCoord1.x; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "uniform lowp vec4 _Color;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "VELTO_VARYING highp float xlv_TEXCOORD1;\n"
    "void main() { highp float half_v = xlv_TEXCOORD0.y * 0.5; "
    "bool filled = xlv_TEXCOORD0.x * xlv_TEXCOORD0.x <= xlv_TEXCOORD1 + 0.0001; "
    "VELTO_FRAGCOLOR = _Color * VELTO_TEXTURE2D(_MainTex, vec2(xlv_TEXCOORD0.x, filled ? half_v : 0.5 + half_v)); }\n"
    "#endif\n";

// A full-screen image with a texture laid over it by the texture's alpha;
// the image keeps its own alpha.
const char* const kContentOverlayImageGlsl =
    BUILTIN_SHADER_VERTEX_PREAMBLE "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
                                   "uniform highp vec4 _MainTex_ST;\n"
                                   "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
                                   "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
                                   "void main() { " BUILTIN_SHADER_POSITION
                                   "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw; "
                                   "xlv_TEXCOORD1 = _glesMultiTexCoord0.xy; }\n"
                                   "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
                                   "uniform sampler2D _OverlayTex;\n"
                                   "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
                                   "VELTO_VARYING highp vec2 xlv_TEXCOORD1;\n"
                                   "void main() { lowp vec4 image = VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0); "
                                   "lowp vec4 overlay = VELTO_TEXTURE2D(_OverlayTex, xlv_TEXCOORD1); "
                                   "VELTO_FRAGCOLOR = vec4(mix(image.rgb, overlay.rgb, overlay.a), image.a); }\n"
                                   "#endif\n";

// Deferred shading's light pass and final pass over screen quads, which read
// the G-buffer and light buffer at their own pixel (the targets share the
// camera's size); _LightBufferHDR 1: the light buffer is the HDR camera
// target and adds linearly. The LDR light buffer holds light
// as 2^-light, so that each light multiplies it (blend destination colour
// times source) and the sum survives 8 bits; the final pass turns it back.
// A pixel no deferred object covered keeps alpha 0 in the light buffer and
// is left to the camera's clear.
// Both light shaders: the light of one light at the pixel, from the
// surface's normal (and albedo, where the buffer has one) and its position,
// which comes back from the depth. Spot (0) and point (2) lights fall off to
// nothing at their range; a spot's cone projection puts its axis at 0.5 and
// its edge at 0 and 1, in front of the light only.
#define BUILTIN_DEFERRED_LIGHT_GLSL(SURFACE_UNIFORMS, SURFACE_READS_ES3, SURFACE_READS_ES2)                            \
    BUILTIN_SHADER_VERTEX_PREAMBLE                                                                                     \
    "void main() { " BUILTIN_SHADER_POSITION "}\n"                                                                     \
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE SURFACE_UNIFORMS "uniform highp sampler2D _CameraDepthTexture;\n"      \
    "uniform highp vec4 _CameraDepthTexture_TexelSize;\n"                                                              \
    "uniform highp vec4 _LightDir;\n"                                                                                  \
    "uniform highp vec4 _LightPos;\n"                                                                                  \
    "uniform mediump vec4 _LightColor;\n"                                                                              \
    "uniform mediump float _LightBufferHDR;\n"                                                                         \
    "uniform mediump float _LightType;\n"                                                                              \
    "uniform highp mat4 velto_WorldToLight;\n"                                                                         \
    "uniform highp mat4 _DeferredClipToWorld;\n"                                                                       \
    "uniform highp vec4 _DeferredViewport;\n"                                                                          \
    "#ifdef POINT_COOKIE\n"                                                                                            \
    "uniform lowp samplerCube _LightTexture0;\n"                                                                       \
    "#else\n"                                                                                                          \
    "uniform sampler2D _LightTexture0;\n"                                                                              \
    "#endif\n"                                                                                                         \
    "uniform mediump float _LightCookie;\n"                                                                            \
    "#if defined(SHADOWS_SCREEN) && __VERSION__ >= 300\n"                                                              \
    "uniform highp sampler2D _ShadowMapTexture;\n"                                                                     \
    "#elif defined(SHADOWS_DEPTH) && __VERSION__ >= 300\n"                                                             \
    "uniform highp sampler2DShadow _ShadowMapTexture;\n"                                                               \
    "uniform highp mat4 velto_WorldToShadow0;\n"                                                                       \
    "uniform highp vec4 _LightShadowData;\n"                                                                           \
    "#elif defined(SHADOWS_CUBE) && __VERSION__ >= 300\n"                                                              \
    "uniform highp samplerCube _ShadowMapTexture;\n"                                                                   \
    "uniform highp vec4 _LightPositionRange;\n"                                                                        \
    "uniform highp vec4 _LightShadowData;\n"                                                                           \
    "#endif\n"                                                                                                         \
    "void main() {\n"                                                                                                  \
    "#if __VERSION__ >= 300\n" SURFACE_READS_ES3                                                                       \
    "    highp float depth = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;\n"                          \
    "#else\n"                                                                                                          \
    "    highp vec2 uv = gl_FragCoord.xy * _CameraDepthTexture_TexelSize.xy;\n" SURFACE_READS_ES2                      \
    "    highp float depth = texture2D(_CameraDepthTexture, uv).r;\n"                                                  \
    "#endif\n"                                                                                                         \
    "    mediump vec3 toLight = -_LightDir.xyz;\n"                                                                     \
    "    mediump float attenuation = 1.0;\n"                                                                           \
    "    highp vec2 ndc = (gl_FragCoord.xy - _DeferredViewport.xy) * _DeferredViewport.zw * 2.0 - 1.0;\n"              \
    "    highp vec4 world = _DeferredClipToWorld * vec4(ndc, depth * 2.0 - 1.0, 1.0);\n"                               \
    "    world /= world.w;\n"                                                                                          \
    "#if defined(SHADOWS_SCREEN) && __VERSION__ >= 300\n"                                                              \
    "    attenuation = texelFetch(_ShadowMapTexture, ivec2(gl_FragCoord.xy), 0).r;\n"                                  \
    "#elif defined(SHADOWS_DEPTH) && __VERSION__ >= 300\n"                                                             \
    "    highp vec4 shadowCoord = velto_WorldToShadow0 * vec4(world.xyz, 1.0);\n"                                      \
    "    attenuation = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));\n"   \
    "#elif defined(SHADOWS_CUBE) && __VERSION__ >= 300\n"                                                              \
    "    highp vec3 fromLight = world.xyz - _LightPositionRange.xyz;\n"                                                \
    "    attenuation = length(fromLight) * _LightPositionRange.w <= texture(_ShadowMapTexture, fromLight).r ? 1.0 : "  \
    "_LightShadowData.x;\n"                                                                                            \
    "#endif\n"                                                                                                         \
    "    if (_LightType != 1.0) {\n"                                                                                   \
    "        highp vec3 offset = _LightPos.xyz - world.xyz;\n"                                                         \
    "        attenuation *= clamp(1.0 - dot(offset, offset) * _LightPos.w, 0.0, 1.0);\n"                               \
    "        toLight = normalize(offset);\n"                                                                           \
    "        if (_LightType == 0.0) {\n"                                                                               \
    "            highp vec4 cone = velto_WorldToLight * vec4(world.xyz, 1.0);\n"                                       \
    "            highp vec2 spot = cone.w < 0.0 ? cone.xy / cone.w - 0.5 : vec2(1.0);\n"                               \
    "            attenuation *= clamp((0.5 - length(spot)) * 8.0, 0.0, 1.0);\n"                                        \
    "        }\n"                                                                                                      \
    "    }\n"                                                                                                          \
    "    if (_LightCookie > 0.5) {\n"                                                                                  \
    "        highp vec4 cookie = velto_WorldToLight * vec4(world.xyz, 1.0);\n"                                         \
    "#if defined(POINT_COOKIE) && __VERSION__ >= 300\n"                                                                \
    "        attenuation *= texture(_LightTexture0, cookie.xyz).a;\n"                                                  \
    "#elif defined(POINT_COOKIE)\n"                                                                                    \
    "        attenuation *= textureCube(_LightTexture0, cookie.xyz).a;\n"                                              \
    "#else\n"                                                                                                          \
    "        attenuation *= VELTO_TEXTURE2D(_LightTexture0, _LightType == 0.0 ? cookie.xy / cookie.w : "               \
    "cookie.xy).a;\n"                                                                                                  \
    "#endif\n"                                                                                                         \
    "    }\n"                                                                                                          \
    "    mediump vec3 light = albedo * _LightColor.rgb * max(dot(normalize(normal), toLight), 0.0) * "                 \
    "attenuation;\n"                                                                                                   \
    "    VELTO_FRAGCOLOR = vec4(_LightBufferHDR > 0.5 ? light : exp2(-light), 1.0);\n"                                 \
    "}\n"                                                                                                              \
    "#endif\n"

// Deferred shading reads albedo and normal from the G-buffer.
const char* const kBuiltinDeferredLightGlsl = BUILTIN_DEFERRED_LIGHT_GLSL(
    "uniform sampler2D _CameraGBufferTexture0;\n"
    "uniform sampler2D _CameraGBufferTexture2;\n",
    "    mediump vec3 albedo = texelFetch(_CameraGBufferTexture0, ivec2(gl_FragCoord.xy), 0).rgb;\n"
    "    mediump vec3 normal = texelFetch(_CameraGBufferTexture2, ivec2(gl_FragCoord.xy), 0).rgb * 2.0 - 1.0;\n",
    "    mediump vec3 albedo = texture2D(_CameraGBufferTexture0, uv).rgb;\n"
    "    mediump vec3 normal = texture2D(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0;\n");

// The light pre-pass has only normals: its light buffer holds the light
// itself, which the objects' final pass multiplies by their albedo.
const char* const kBuiltinPrePassLightGlsl = BUILTIN_DEFERRED_LIGHT_GLSL(
    "uniform sampler2D _CameraNormalsTexture;\n",
    "    mediump vec3 albedo = vec3(1.0);\n"
    "    mediump vec3 normal = texelFetch(_CameraNormalsTexture, ivec2(gl_FragCoord.xy), 0).rgb * 2.0 - 1.0;\n",
    "    mediump vec3 albedo = vec3(1.0);\n"
    "    mediump vec3 normal = texture2D(_CameraNormalsTexture, uv).rgb * 2.0 - 1.0;\n");
#undef BUILTIN_DEFERRED_LIGHT_GLSL
// A light without shadows, a directional light's screen-space mask read at
// the pixel, a spot light's map compared at the pixel's world position, a
// point light's cube cookie, and a point light's cube map of distances from
// the light (with and without the cookie).
const std::vector<std::vector<core::string>> kBuiltinDeferredLightVariants = {
    {}, {"SHADOWS_SCREEN"}, {"SHADOWS_DEPTH"}, {"POINT_COOKIE"}, {"SHADOWS_CUBE"}, {"POINT_COOKIE", "SHADOWS_CUBE"}};

// Deferred reflections, pass 0: the reflection of one cube (a probe's or the
// default one) at the pixel, from the G-buffer's specular colour and normal
// and the position the depth gives, along the view ray reflected about the
// normal (box-projected into the probe's box when its position's w is 1).
// Alpha is the blend weight: 1 from the blend distance (the w of
// velto_SpecCube1_ProbePosition) inside the box on, falling to 0 at its
// faces, so smaller probes blend over larger ones drawn before.
const char* const kBuiltinDeferredReflectionGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "void main() { " BUILTIN_SHADER_POSITION "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _CameraGBufferTexture1;\n"
    "uniform sampler2D _CameraGBufferTexture2;\n"
    "uniform highp sampler2D _CameraDepthTexture;\n"
    "uniform highp vec4 _CameraDepthTexture_TexelSize;\n"
    "uniform highp mat4 _DeferredClipToWorld;\n"
    "uniform highp vec4 _DeferredViewport;\n"
    "uniform lowp samplerCube velto_SpecCube0;\n"
    "uniform mediump vec4 velto_SpecCube0_HDR;\n"
    "uniform highp vec4 velto_SpecCube0_BoxMin;\n"
    "uniform highp vec4 velto_SpecCube0_BoxMax;\n"
    "uniform highp vec4 velto_SpecCube0_ProbePosition;\n"
    "uniform highp vec4 velto_SpecCube1_ProbePosition;\n"
    "void main() {\n"
    "#if __VERSION__ >= 300\n"
    "    mediump vec4 specular = texelFetch(_CameraGBufferTexture1, ivec2(gl_FragCoord.xy), 0);\n"
    "    mediump vec3 normal = texelFetch(_CameraGBufferTexture2, ivec2(gl_FragCoord.xy), 0).rgb * 2.0 - 1.0;\n"
    "    highp float depth = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;\n"
    "#else\n"
    "    highp vec2 uv = gl_FragCoord.xy * _CameraDepthTexture_TexelSize.xy;\n"
    "    mediump vec4 specular = texture2D(_CameraGBufferTexture1, uv);\n"
    "    mediump vec3 normal = texture2D(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0;\n"
    "    highp float depth = texture2D(_CameraDepthTexture, uv).r;\n"
    "#endif\n"
    "    highp vec2 ndc = (gl_FragCoord.xy - _DeferredViewport.xy) * _DeferredViewport.zw * 2.0 - 1.0;\n"
    "    highp vec4 world = _DeferredClipToWorld * vec4(ndc, depth * 2.0 - 1.0, 1.0);\n"
    "    world /= world.w;\n"
    "    highp vec4 nearPoint = _DeferredClipToWorld * vec4(ndc, -1.0, 1.0);\n"
    "    nearPoint /= nearPoint.w;\n"
    "    highp vec3 ray = reflect(normalize(world.xyz - nearPoint.xyz), normalize(normal));\n"
    "    if (velto_SpecCube0_ProbePosition.w > 0.0) {\n"
    "        highp vec3 safe = sign(ray) * max(abs(ray), vec3(1e-5)) + vec3(1e-5) * (1.0 - abs(sign(ray)));\n"
    "        highp vec3 exit = (mix(velto_SpecCube0_BoxMin.xyz, velto_SpecCube0_BoxMax.xyz, step(0.0, ray)) - "
    "world.xyz) / safe;\n"
    "        ray = world.xyz + ray * max(min(min(exit.x, exit.y), exit.z), 0.0) - "
    "velto_SpecCube0_ProbePosition.xyz;\n"
    "    }\n"
    "#if __VERSION__ >= 300\n"
    "    mediump vec3 colour = texture(velto_SpecCube0, ray).rgb * velto_SpecCube0_HDR.x;\n"
    "#else\n"
    "    mediump vec3 colour = textureCube(velto_SpecCube0, ray).rgb * velto_SpecCube0_HDR.x;\n"
    "#endif\n"
    "    highp vec3 inside = min(world.xyz - velto_SpecCube0_BoxMin.xyz, velto_SpecCube0_BoxMax.xyz - world.xyz);\n"
    "    mediump float weight = clamp(min(min(inside.x, inside.y), inside.z) / velto_SpecCube1_ProbePosition.w, "
    "0.0, 1.0);\n"
    "    VELTO_FRAGCOLOR = vec4(colour * specular.rgb, weight);\n"
    "}\n"
    "#endif\n";

// Pass 1: the reflections added into the light buffer (linearly in HDR, as
// 2^-reflection multiplied into the LDR one).
const char* const kBuiltinDeferredReflectionCompositeGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "void main() { " BUILTIN_SHADER_POSITION "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _CameraReflectionsTexture;\n"
    "uniform highp vec4 _CameraReflectionsTexture_TexelSize;\n"
    "uniform mediump float _LightBufferHDR;\n"
    "void main() {\n"
    "#if __VERSION__ >= 300\n"
    "    mediump vec3 reflection = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0).rgb;\n"
    "#else\n"
    "    mediump vec3 reflection = texture2D(_CameraReflectionsTexture, gl_FragCoord.xy * "
    "_CameraReflectionsTexture_TexelSize.xy).rgb;\n"
    "#endif\n"
    "    VELTO_FRAGCOLOR = _LightBufferHDR > 0.5 ? vec4(reflection, 0.0) : vec4(exp2(-reflection), 1.0);\n"
    "}\n"
    "#endif\n";

// The depth-normals texture from the deferred frame: each pixel's normal
// from the G-buffer, turned into camera space and projected
// stereographically into x, y, and its depth as a fraction of the far
// distance in two bytes (z, w). Pixels at the far plane keep the clear's
// (0.5, 0.5, 1, 1), a normal facing the camera at the far plane.
const char* const kBuiltinCombineDepthNormalsGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "void main() { " BUILTIN_SHADER_POSITION "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _CameraGBufferTexture2;\n"
    "uniform highp sampler2D _CameraDepthTexture;\n"
    "uniform highp vec4 _CameraDepthTexture_TexelSize;\n"
    "uniform highp mat4 _DepthNormalsWorldToView;\n"
    "uniform highp vec4 _DepthNormalsRange;\n"
    "void main() {\n"
    "#if __VERSION__ >= 300\n"
    "    mediump vec3 normal = texelFetch(_CameraGBufferTexture2, ivec2(gl_FragCoord.xy), 0).rgb * 2.0 - 1.0;\n"
    "    highp float depth = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;\n"
    "#else\n"
    "    highp vec2 uv = gl_FragCoord.xy * _CameraDepthTexture_TexelSize.xy;\n"
    "    mediump vec3 normal = texture2D(_CameraGBufferTexture2, uv).rgb * 2.0 - 1.0;\n"
    "    highp float depth = texture2D(_CameraDepthTexture, uv).r;\n"
    "#endif\n"
    "    if (depth >= 1.0) { VELTO_FRAGCOLOR = vec4(0.5, 0.5, 1.0, 1.0); return; }\n"
    "    highp float n = _DepthNormalsRange.x;\n"
    "    highp float f = _DepthNormalsRange.y;\n"
    "    highp float z = depth * 2.0 - 1.0;\n"
    "    highp float linear01 = clamp(2.0 * n * f / ((f + n) - z * (f - n)) / f, 0.0, 1.0);\n"
    "    highp vec3 v = normalize((_DepthNormalsWorldToView * vec4(normal, 0.0)).xyz);\n"
    "    highp vec2 encoded = v.xy / (1.0 + max(v.z, -0.999)) * 0.5 + 0.5;\n"
    "    highp float high = floor(linear01 * 255.0) / 255.0;\n"
    "    VELTO_FRAGCOLOR = vec4(encoded, high, fract(linear01 * 255.0));\n"
    "}\n"
    "#endif\n";

// The volume marking draws only stencil.
const char* const kBuiltinDeferredMarkGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "void main() { " BUILTIN_SHADER_POSITION "}\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "void main() { VELTO_FRAGCOLOR = vec4(0.0); }\n"
    "#endif\n";

const char* const kBuiltinDeferredFinalGlsl = BUILTIN_SHADER_VERTEX_PREAMBLE
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() { " BUILTIN_SHADER_POSITION "xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; }\n"
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"
    "uniform highp vec4 _MainTex_TexelSize;\n"
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "#if __VERSION__ >= 300\n"
    "    highp vec4 encoded = texelFetch(_MainTex, ivec2(gl_FragCoord.xy), 0);\n"
    "#else\n"
    "    highp vec4 encoded = texture2D(_MainTex, gl_FragCoord.xy * _MainTex_TexelSize.xy);\n"
    "#endif\n"
    "    if (encoded.a < 0.5) discard;\n"
    "    VELTO_FRAGCOLOR = vec4(-log2(max(encoded.rgb, vec3(1.0 / 65536.0))), 1.0);\n"
    "}\n"
    "#endif\n";

// UI elements: the vertex colour (the element's colour times _Color) times
// the texture plus _TextureSampleAdd (an alpha-only font atlas adds white);
// with _UseClipRect, fragments outside _ClipRect (in the canvas's space, as
// the vertices are) are dropped, and with velto_UIUseAlphaClip those all but
// transparent (a stencil mask writes only where its sprite shows). The alpha-split form takes its alpha from
// the red channel of _AlphaTex, for compressed formats without alpha.
#define BUILTIN_UI_VERTEX                                                                                              \
    BUILTIN_SHADER_VERTEX_PREAMBLE                                                                                     \
    "VELTO_ATTRIBUTE lowp vec4 _glesColor;\n"                                                                          \
    "VELTO_ATTRIBUTE highp vec4 _glesMultiTexCoord0;\n"                                                                \
    "uniform lowp vec4 _Color;\n"                                                                                      \
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"                                                                             \
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                                                                        \
    "VELTO_VARYING highp vec2 xlv_CANVASPOSITION;\n"                                                                   \
    "void main() { " BUILTIN_SHADER_POSITION "xlv_COLOR = _glesColor * _Color; xlv_TEXCOORD0 = "                       \
    "_glesMultiTexCoord0.xy; xlv_CANVASPOSITION = _glesVertex.xy; }\n"                                                 \
    "#endif\n" BUILTIN_SHADER_FRAGMENT_PREAMBLE "uniform sampler2D _MainTex;\n"                                        \
    "uniform lowp vec4 _TextureSampleAdd;\n"                                                                           \
    "uniform highp vec4 _ClipRect;\n"                                                                                  \
    "uniform lowp float _UseClipRect;\n"                                                                               \
    "uniform lowp float velto_UIUseAlphaClip;\n"                                                                       \
    "VELTO_VARYING lowp vec4 xlv_COLOR;\n"                                                                             \
    "VELTO_VARYING highp vec2 xlv_TEXCOORD0;\n"                                                                        \
    "VELTO_VARYING highp vec2 xlv_CANVASPOSITION;\n"

#define BUILTIN_UI_CLIP_AND_WRITE                                                                                      \
    "    if (_UseClipRect > 0.5 && !(all(greaterThanEqual(xlv_CANVASPOSITION, _ClipRect.xy)) && "                      \
    "all(lessThanEqual(xlv_CANVASPOSITION, _ClipRect.zw)))) discard;\n"                                                \
    "    if (velto_UIUseAlphaClip > 0.5 && xlv_COLOR.a * texel.a < 0.001) discard;\n"                                  \
    "    VELTO_FRAGCOLOR = xlv_COLOR * texel;\n"                                                                       \
    "}\n"                                                                                                              \
    "#endif\n"

const char* const kBuiltinUIDefaultGlsl = BUILTIN_UI_VERTEX
    "void main() {\n"
    "    lowp vec4 texel = VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd;\n" BUILTIN_UI_CLIP_AND_WRITE;

const char* const kBuiltinUIDefaultAlphaSplitGlsl =
    BUILTIN_UI_VERTEX "uniform sampler2D _AlphaTex;\n"
                      "void main() {\n"
                      "    lowp vec4 texel = vec4(VELTO_TEXTURE2D(_MainTex, xlv_TEXCOORD0).rgb, "
                      "VELTO_TEXTURE2D(_AlphaTex, xlv_TEXCOORD0).r) + _TextureSampleAdd;\n" BUILTIN_UI_CLIP_AND_WRITE;

#undef BUILTIN_UI_VERTEX
#undef BUILTIN_UI_CLIP_AND_WRITE

#undef BUILTIN_SHADER_VERTEX_PREAMBLE
#undef BUILTIN_SHADER_FRAGMENT_PREAMBLE
#undef BUILTIN_SHADER_POSITION

// Render-state values, as the stored form holds them.
constexpr float kBuiltinCullOff = 0.0f;
constexpr float kBuiltinCullBack = 2.0f;
constexpr float kBuiltinCompareLessEqual = 4.0f;
constexpr float kBuiltinCompareAlways = 8.0f;
constexpr float kBuiltinStencilReplace = 2.0f;
constexpr float kBuiltinBlendZero = 0.0f;
constexpr float kBuiltinBlendOne = 1.0f;
constexpr float kBuiltinBlendDstColor = 2.0f;
constexpr float kBuiltinBlendSrcAlpha = 5.0f;
constexpr float kBuiltinBlendOneMinusSrcAlpha = 10.0f;

SerializedPass& BuiltinAddPass(ShaderAssetDescription& description, const char* glsl)
{
    SerializedSubShader& subShader = description.shader.m_SubShaders.back();
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.culling.val = kBuiltinCullBack;
    pass.m_State.zTest.val = kBuiltinCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.stencilReadMask.val = 255.0f;
    pass.m_State.stencilWriteMask.val = 255.0f;
    ShaderAssetPassSource& source = description.passes.emplace_back();
    source.subShaderIndex = description.shader.m_SubShaders.size() - 1;
    source.passIndex = subShader.m_Passes.size() - 1;
    source.glsl = glsl;
    return pass;
}

// The GI Meta pass of an opaque shader: both faces (charts may be wound
// either way in the atlas), drawn over whatever the target holds.
void BuiltinAddMetaPass(ShaderAssetDescription& description, const char* glsl)
{
    SerializedPass& pass = BuiltinAddPass(description, glsl);
    pass.m_State.m_Name = "META";
    pass.m_State.culling.val = kBuiltinCullOff;
    pass.m_State.zTest.val = kBuiltinCompareAlways;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern("Meta");
}

ShaderAssetDescription BuiltinDescription(const char* name)
{
    ShaderAssetDescription description;
    description.name = name;
    description.shader.m_Name = name;
    description.shader.m_SubShaders.emplace_back();
    return description;
}

SerializedProperty BuiltinProperty(const char* name, int32_t type, float x, float y, float z, float w)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = name;
    property.m_Type = type;
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
    return property;
}

void BuiltinSetStencil(SerializedPass& pass, float comparison, float passOperation)
{
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
    {
        op->comp.val = comparison;
        op->pass.val = passOperation;
    }
}

// The default UI material's shader: both faces, blended, no depth writes, the
// depth test from the global the canvas sets, stencil and colour writes from
// the material's state properties.
ShaderAssetDescription BuiltinUIDescription(const char* name, const char* glsl, bool alphaSplit)
{
    ShaderAssetDescription description = BuiltinDescription(name);
    std::vector<SerializedProperty>& props = description.shader.m_PropInfo.m_Props;
    props.push_back(BuiltinProperty("_Color", kSerializedPropertyColor, 1, 1, 1, 1));
    for (const char* textureName : {"_MainTex", "_AlphaTex"})
    {
        if (!alphaSplit && std::string(textureName) == "_AlphaTex")
            continue;
        SerializedProperty texture = BuiltinProperty(textureName, kSerializedPropertyTexture, 0, 0, 0, 0);
        texture.m_DefTexture.m_DefaultName = "white";
        texture.m_DefTexture.m_TexDim = 2;
        props.push_back(texture);
    }
    for (const UIShaderStateProperty* state : kUIShaderStateProperties)
        props.push_back(BuiltinProperty(state->name, kSerializedPropertyFloat, state->defaultValue, 0, 0, 0));
    props.push_back(
        BuiltinProperty(kUIAlphaClipSwitch.name, kSerializedPropertyFloat, kUIAlphaClipSwitch.defaultValue, 0, 0, 0));
    SerializedSubShader& sub = description.shader.m_SubShaders.back();
    sub.m_Tags.tags[ShaderTagRegistry::Intern("Queue")] = ShaderTagRegistry::Intern("Transparent");
    sub.m_Tags.tags[ShaderTagRegistry::Intern("RenderType")] = ShaderTagRegistry::Intern("Transparent");
    SerializedPass& pass = BuiltinAddPass(description, glsl);
    pass.m_State.culling.val = kBuiltinCullOff;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.zTest.name = FastPropertyName(kUIDepthTestGlobal);
    pass.m_State.rtBlend[0].srcBlend.val = kBuiltinBlendSrcAlpha;
    pass.m_State.rtBlend[0].destBlend.val = kBuiltinBlendOneMinusSrcAlpha;
    pass.m_State.rtBlend[0].srcBlendAlpha.val = kBuiltinBlendSrcAlpha;
    pass.m_State.rtBlend[0].destBlendAlpha.val = kBuiltinBlendOneMinusSrcAlpha;
    pass.m_State.rtBlend[0].colMask.name = FastPropertyName(kUIColorWriteMask.name);
    pass.m_State.stencilRef.name = FastPropertyName(kUIStencilReference.name);
    pass.m_State.stencilReadMask.name = FastPropertyName(kUIStencilReadMask.name);
    pass.m_State.stencilWriteMask.name = FastPropertyName(kUIStencilWriteMask.name);
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
    {
        op->comp.name = FastPropertyName(kUIStencilCompare.name);
        op->pass.name = FastPropertyName(kUIStencilPassOperation.name);
    }
    return description;
}
} // namespace

namespace
{
// How a pass blends into its first target. The blend factors are the stored
// form's; "colour" forms set only the colour factors and leave alpha's as the
// pass's defaults.
enum class BuiltinBlend
{
    kNone,
    // Source alpha over what lies behind, colour and alpha alike.
    kAlpha,
    // Source alpha over what lies behind, colour factors only.
    kAlphaColour,
    // Added, colour and alpha alike.
    kAdd,
    // Added, colour factors only.
    kAddColour,
    // The target times the source colour, colour factors only.
    kMultiplyColour,
    // The colour factors from the material's "_SrcBlend" and "_DstBlend".
    kFromProperties,
};

// Marks a pass field that keeps the pass's default.
constexpr float kBuiltinKeep = -1.0f;

struct BuiltinPassRecord
{
    const char* glsl;
    float culling = kBuiltinCullBack;
    float zTest = kBuiltinCompareLessEqual;
    float zWrite = 1.0f;
    float colourMask = kBuiltinKeep;
    BuiltinBlend blend = BuiltinBlend::kNone;
    // Stencil always passes and replaces with the reference.
    bool stencilReplace = false;
    // The stencil reference comes from this material property.
    const char* stencilReferenceProperty = nullptr;
    const char* lightMode = nullptr;
    // The screen-space shadow filter the pass is found by.
    const char* shadowmapFilter = nullptr;
    std::vector<std::vector<core::string>> variants = {};
    // The GI Meta pass of an opaque shader (the rest of the record is not read).
    bool meta = false;
};

struct BuiltinPropertyRecord
{
    const char* name;
    int32_t type;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    // A texture's default.
    const char* defaultTexture = "white";
};

// A shader of the built-in table, or one of the UI shaders that are written
// by BuiltinUIDescription.
enum class BuiltinShaderForm
{
    kTable,
    kUIDefault,
    kUIDefaultAlphaSplit,
};

struct BuiltinShaderRecord
{
    // The content kinds leave these two out: they are stored by the content.
    const char* resourceName = nullptr;
    int64_t localIdentifier = 0;
    const char* name;
    BuiltinShaderForm form = BuiltinShaderForm::kTable;
    std::vector<BuiltinPropertyRecord> properties = {};
    const char* queue = nullptr;
    const char* renderType = nullptr;
    std::vector<BuiltinPassRecord> passes = {};
};

constexpr BuiltinPropertyRecord kBuiltinWhiteColor = {"_Color", kSerializedPropertyColor, 1, 1, 1, 1};
constexpr BuiltinPropertyRecord kBuiltinMainTexture = {"_MainTex", kSerializedPropertyTexture};

// Pass i of the clear shader writes what bits 0 to 2 of i ask for (colour,
// depth, stencil), whatever lies in front.
BuiltinPassRecord BuiltinClearPass(int32_t flags)
{
    return {.glsl = kBuiltinClearGlsl,
            .culling = kBuiltinCullOff,
            .zTest = kBuiltinCompareAlways,
            .zWrite = (flags & 2) != 0 ? 1.0f : 0.0f,
            .colourMask = (flags & 1) != 0 ? 15.0f : 0.0f,
            .stencilReplace = (flags & 4) != 0};
}

// A pass drawn over whatever the target holds: both faces, no depth.
BuiltinPassRecord BuiltinOverlayPass(const char* glsl, BuiltinBlend blend = BuiltinBlend::kNone)
{
    return {.glsl = glsl, .culling = kBuiltinCullOff, .zTest = kBuiltinCompareAlways, .zWrite = 0.0f, .blend = blend};
}

// Marks a light's or probe's volume in stencil for the deferred paths.
const BuiltinPassRecord kBuiltinDeferredMarkPass = {
    .glsl = kBuiltinDeferredMarkGlsl, .culling = kBuiltinCullOff, .zWrite = 0.0f, .colourMask = 0.0f};

const std::vector<BuiltinShaderRecord>& BuiltinShaderRecords()
{
    static const std::vector<BuiltinShaderRecord> records = {
        {.resourceName = "Internal-ErrorShader.shader",
         .localIdentifier = 17,
         .name = "Hidden/InternalErrorShader",
         .passes = {{.glsl = kBuiltinErrorGlsl}}},
        {.resourceName = "Internal-Clear.shader",
         .localIdentifier = 68,
         .name = "Hidden/InternalClear",
         .passes = {BuiltinClearPass(0), BuiltinClearPass(1), BuiltinClearPass(2), BuiltinClearPass(3),
                    BuiltinClearPass(4), BuiltinClearPass(5), BuiltinClearPass(6), BuiltinClearPass(7)}},
        {.resourceName = nullptr,
         .localIdentifier = 45,
         .name = "Standard",
         .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
         .renderType = "Opaque",
         .passes = {{.glsl = kBuiltinStandardGlsl}, {.glsl = kBuiltinMetaTextureGlsl, .meta = true}}},
        {.resourceName = nullptr,
         .localIdentifier = 46,
         .name = "Hidden/Internal-StencilWrite",
         .properties = {{"_StencilRef", kSerializedPropertyFloat, 1}},
         .passes = {{.glsl = kBuiltinStencilWriteGlsl,
                     .zWrite = 0.0f,
                     .colourMask = 0.0f,
                     .stencilReplace = true,
                     .stencilReferenceProperty = "_StencilRef"}}},
        // Text meshes are seen from both sides and drawn over the scene
        // without hiding what follows.
        {.resourceName = nullptr,
         .localIdentifier = 47,
         .name = "Hidden/Internal-Text",
         .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
         .passes =
             {{.glsl = kBuiltinTextGlsl, .culling = kBuiltinCullOff, .zWrite = 0.0f, .blend = BuiltinBlend::kAlpha}}},
        // GUI quads are drawn over whatever the screen holds, facing either
        // way, without depth; the immediate-mode GUI's clip materials too, cut
        // to the clip by the clip texture.
        {.resourceName = nullptr,
         .localIdentifier = 48,
         .name = "Hidden/Internal-GUITexture",
         .properties = {kBuiltinMainTexture},
         .passes = {BuiltinOverlayPass(kBuiltinGUITextureGlsl, BuiltinBlend::kAlpha)}},
        {.resourceName = nullptr,
         .localIdentifier = 70,
         .name = "Hidden/Internal-GUITextureClip",
         .properties = {kBuiltinMainTexture},
         .passes = {BuiltinOverlayPass(kBuiltinGUITextureClipGlsl, BuiltinBlend::kAlpha)}},
        {.resourceName = nullptr,
         .localIdentifier = 71,
         .name = "Hidden/Internal-GUITextureClipText",
         .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
         .passes = {BuiltinOverlayPass(kBuiltinGUITextClipGlsl, BuiltinBlend::kAlpha)}},
        // Sprites are flat, seen from both sides (a flipped sprite turns its
        // triangles), blended over what lies behind in the transparent queue.
        {.resourceName = nullptr,
         .localIdentifier = 49,
         .name = "Sprites/Default",
         .properties = {kBuiltinMainTexture},
         .queue = "Transparent",
         .renderType = "Transparent",
         .passes =
             {{.glsl = kBuiltinSpriteGlsl, .culling = kBuiltinCullOff, .zWrite = 0.0f, .blend = BuiltinBlend::kAlpha}}},
        // Deferred shading: pass 0 adds a light into the light buffer (blend
        // from "_SrcBlend" / "_DstBlend", which the light pass sets), pass 1
        // decodes the LDR light buffer into the camera target. Both only touch
        // pixels a deferred object covered. Pass 2 marks a light's volume in
        // stencil.
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinDeferredShadingShaderID,
         .name = "Hidden/Internal-DeferredShading",
         .properties = {{"_SrcBlend", kSerializedPropertyFloat, 1},
                        {"_DstBlend", kSerializedPropertyFloat, 1},
                        kBuiltinMainTexture},
         .passes = {{.glsl = kBuiltinDeferredLightGlsl,
                     .zWrite = 0.0f,
                     .blend = BuiltinBlend::kFromProperties,
                     .variants = kBuiltinDeferredLightVariants},
                    BuiltinOverlayPass(kBuiltinDeferredFinalGlsl),
                    kBuiltinDeferredMarkPass}},
        // Deferred reflections: pass 0 draws a cube's reflection into the
        // reflections texture (blend from "_SrcBlend" / "_DstBlend": overwrite
        // for the default, by alpha for the probes), pass 1 adds the texture
        // into the light buffer, pass 2 marks a probe's box in stencil.
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinDeferredReflectionsShaderID,
         .name = "Hidden/Internal-DeferredReflections",
         .properties = {{"_SrcBlend", kSerializedPropertyFloat, 1}, {"_DstBlend", kSerializedPropertyFloat, 0}},
         .passes = {{.glsl = kBuiltinDeferredReflectionGlsl, .zWrite = 0.0f, .blend = BuiltinBlend::kFromProperties},
                    {.glsl = kBuiltinDeferredReflectionCompositeGlsl,
                     .zWrite = 0.0f,
                     .blend = BuiltinBlend::kFromProperties},
                    kBuiltinDeferredMarkPass}},
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinCombineDepthNormalsShaderID,
         .name = "Hidden/Internal-CombineDepthNormals",
         .passes = {BuiltinOverlayPass(kBuiltinCombineDepthNormalsGlsl)}},
        // The light pre-pass's lights: pass 0 multiplies into the LDR light
        // buffer, pass 1 adds into the HDR one; pass 2 marks a light's volume.
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinPrePassLightingShaderID,
         .name = "Hidden/Internal-PrePassLighting",
         .passes = {{.glsl = kBuiltinPrePassLightGlsl,
                     .zWrite = 0.0f,
                     .blend = BuiltinBlend::kMultiplyColour,
                     .variants = kBuiltinDeferredLightVariants},
                    {.glsl = kBuiltinPrePassLightGlsl,
                     .zWrite = 0.0f,
                     .blend = BuiltinBlend::kAddColour,
                     .variants = kBuiltinDeferredLightVariants},
                    kBuiltinDeferredMarkPass}},
        {.resourceName = nullptr, .localIdentifier = 50, .name = "UI/Default", .form = BuiltinShaderForm::kUIDefault},
        {.resourceName = nullptr,
         .localIdentifier = 51,
         .name = "UI/DefaultETC1",
         .form = BuiltinShaderForm::kUIDefaultAlphaSplit},
        // Halos and flares glow over the scene: added, seen from both sides,
        // without depth writes; flares lie on the lens, over everything. Their
        // textures are globals (the render settings' falloff, the flare's
        // texture per run): no material property may hide them.
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinHaloShaderID,
         .name = "Hidden/Internal-Halo",
         .passes =
             {{.glsl = kBuiltinHaloGlsl, .culling = kBuiltinCullOff, .zWrite = 0.0f, .blend = BuiltinBlend::kAdd}}},
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinFlareShaderID,
         .name = "Hidden/Internal-Flare",
         .passes = {BuiltinOverlayPass(kBuiltinFlareGlsl, BuiltinBlend::kAdd)}},
        // The motion-vector shader: pass 0 the objects (depth-tested against
        // the scene, no depth writes), passes 1 and 2 the camera over the
        // whole texture (with the camera's depth buffer attached, and with its
        // own).
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinMotionVectorsShaderID,
         .name = "Hidden/Internal-MotionVectors",
         .passes = {{.glsl = kBuiltinMotionObjectsGlsl, .zWrite = 0.0f, .lightMode = "MotionVectors"},
                    BuiltinOverlayPass(kBuiltinMotionCameraGlsl),
                    BuiltinOverlayPass(kBuiltinMotionCameraGlsl)}},
        // The GI debug overlay draws over the camera's image: both faces, no
        // depth; the solid colour blends (the bounds outline is translucent).
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinUnlitColorShaderID,
         .name = "Unlit/Color",
         .properties = {kBuiltinWhiteColor},
         .passes = {BuiltinOverlayPass(kBuiltinUnlitColorGlsl, BuiltinBlend::kAlphaColour)}},
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinGIDebugTextureShaderID,
         .name = "Hidden/GIDebug/TextureUV",
         .properties = {kBuiltinMainTexture,
                        {"_StaticUV1", kSerializedPropertyFloat},
                        {"_Decode_HDR", kSerializedPropertyVector, -1, 1},
                        {"_ConvertToLinearSpace", kSerializedPropertyFloat}},
         .passes = {BuiltinOverlayPass(kBuiltinGIDebugTextureGlsl)}},
        // The cube-map utilities write every texel of the face they draw,
        // whatever it held, facing either way (cube faces are drawn
        // mirrored), without depth.
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinCubeBlendShaderID,
         .name = "Hidden/CubeBlend",
         .passes = {BuiltinOverlayPass(kBuiltinCubeBlendGlsl)}},
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinCubeCopyShaderID,
         .name = "Hidden/CubeCopy",
         .passes = {BuiltinOverlayPass(kBuiltinCubeCopyGlsl)}},
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinCubeBlurShaderID,
         .name = "Hidden/CubeBlur",
         .passes = {BuiltinOverlayPass(kBuiltinCubeBlurGlsl)}},
        // The texture copy of the camera stack and the image effects: every
        // texel of the target, whatever it held, without depth.
        {.resourceName = nullptr,
         .localIdentifier = kBuiltinBlitCopyShaderID,
         .name = "Hidden/BlitCopy",
         .properties = {kBuiltinMainTexture},
         .passes = {BuiltinOverlayPass(kBuiltinBlitCopyGlsl)}},
    };
    return records;
}

void BuiltinSetBlend(SerializedPass& pass, BuiltinBlend blend)
{
    SerializedShaderRTBlendState& target = pass.m_State.rtBlend[0];
    switch (blend)
    {
    case BuiltinBlend::kNone:
        break;
    case BuiltinBlend::kAlpha:
        target.srcBlendAlpha.val = kBuiltinBlendSrcAlpha;
        target.destBlendAlpha.val = kBuiltinBlendOneMinusSrcAlpha;
        [[fallthrough]];
    case BuiltinBlend::kAlphaColour:
        target.srcBlend.val = kBuiltinBlendSrcAlpha;
        target.destBlend.val = kBuiltinBlendOneMinusSrcAlpha;
        break;
    case BuiltinBlend::kAdd:
        target.srcBlendAlpha.val = kBuiltinBlendOne;
        target.destBlendAlpha.val = kBuiltinBlendOne;
        [[fallthrough]];
    case BuiltinBlend::kAddColour:
        target.srcBlend.val = kBuiltinBlendOne;
        target.destBlend.val = kBuiltinBlendOne;
        break;
    case BuiltinBlend::kMultiplyColour:
        target.srcBlend.val = kBuiltinBlendDstColor;
        target.destBlend.val = kBuiltinBlendZero;
        break;
    case BuiltinBlend::kFromProperties:
        target.srcBlend.name = FastPropertyName("_SrcBlend");
        target.destBlend.name = FastPropertyName("_DstBlend");
        break;
    }
}

void BuiltinAddRecordPass(ShaderAssetDescription& description, const BuiltinPassRecord& record)
{
    if (record.meta)
    {
        BuiltinAddMetaPass(description, record.glsl);
        return;
    }
    SerializedPass& pass = BuiltinAddPass(description, record.glsl);
    description.passes.back().variants = record.variants;
    pass.m_State.culling.val = record.culling;
    pass.m_State.zTest.val = record.zTest;
    pass.m_State.zWrite.val = record.zWrite;
    if (record.colourMask != kBuiltinKeep)
        pass.m_State.rtBlend[0].colMask.val = record.colourMask;
    BuiltinSetBlend(pass, record.blend);
    if (record.stencilReferenceProperty != nullptr)
        pass.m_State.stencilRef.name = FastPropertyName(record.stencilReferenceProperty);
    if (record.stencilReplace)
        BuiltinSetStencil(pass, kBuiltinCompareAlways, kBuiltinStencilReplace);
    if (record.lightMode != nullptr)
        pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern(record.lightMode);
    if (record.shadowmapFilter != nullptr)
        pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("ShadowmapFilter")] =
            ShaderTagRegistry::Intern(record.shadowmapFilter);
}

ShaderAssetDescription BuiltinRecordDescription(const BuiltinShaderRecord& record)
{
    if (record.form == BuiltinShaderForm::kUIDefault)
        return BuiltinUIDescription(record.name, kBuiltinUIDefaultGlsl, false);
    if (record.form == BuiltinShaderForm::kUIDefaultAlphaSplit)
        return BuiltinUIDescription(record.name, kBuiltinUIDefaultAlphaSplitGlsl, true);
    ShaderAssetDescription description = BuiltinDescription(record.name);
    for (const BuiltinPropertyRecord& property : record.properties)
    {
        SerializedProperty& added = description.shader.m_PropInfo.m_Props.emplace_back(
            BuiltinProperty(property.name, property.type, property.x, property.y, property.z, property.w));
        if (property.type == kSerializedPropertyTexture)
        {
            added.m_DefTexture.m_DefaultName = property.defaultTexture;
            added.m_DefTexture.m_TexDim = 2;
        }
    }
    SerializedSubShader& subShader = description.shader.m_SubShaders.back();
    if (record.queue != nullptr)
        subShader.m_Tags.tags[ShaderTagRegistry::Intern("Queue")] = ShaderTagRegistry::Intern(record.queue);
    if (record.renderType != nullptr)
        subShader.m_Tags.tags[ShaderTagRegistry::Intern("RenderType")] = ShaderTagRegistry::Intern(record.renderType);
    for (const BuiltinPassRecord& pass : record.passes)
        BuiltinAddRecordPass(description, pass);
    return description;
}
} // namespace

std::vector<BuiltinShaderAsset> MakeBuiltinShaderAssets()
{
    std::vector<BuiltinShaderAsset> assets;
    for (const BuiltinShaderRecord& record : BuiltinShaderRecords())
        assets.push_back({record.resourceName, record.localIdentifier, BuiltinRecordDescription(record)});
    return assets;
}

namespace
{
// The shadowed lit kind with its texture: the lighting passes define
// VELTO_LIT_TEXTURE; the caster pass is the same for both.
const char* ContentTexturedLitGlsl(bool additive)
{
    static const std::string kBase = std::string("#define VELTO_LIT_TEXTURE 1\n") + kContentShadowedLitGlsl;
    static const std::string kAdd = std::string("#define VELTO_LIT_TEXTURE 1\n") + kContentShadowedLitAddGlsl;
    return additive ? kAdd.c_str() : kBase.c_str();
}

// Blended over what lies behind, after the opaque queue, without hiding what
// follows.
BuiltinPassRecord ContentTransparentPass(const char* glsl, float culling)
{
    return {.glsl = glsl, .culling = culling, .zWrite = 0.0f, .blend = BuiltinBlend::kAlpha};
}

// Drawn around the camera after the opaque queue: seen from inside, behind
// everything drawn so far, hiding nothing that follows.
BuiltinPassRecord ContentSkyPass(const char* glsl)
{
    return {.glsl = glsl, .culling = kBuiltinCullOff, .zWrite = 0.0f};
}

// The lit kinds' forward passes: the base pass for the main directional
// light, and an additive pass per further per-pixel light.
BuiltinPassRecord ContentForwardBasePass(const char* glsl, std::vector<std::vector<core::string>> variants)
{
    return {.glsl = glsl, .lightMode = "ForwardBase", .variants = std::move(variants)};
}

BuiltinPassRecord ContentForwardAddPass(const char* glsl, std::vector<std::vector<core::string>> variants)
{
    return {.glsl = glsl,
            .zWrite = 0.0f,
            .blend = BuiltinBlend::kAddColour,
            .lightMode = "ForwardAdd",
            .variants = std::move(variants)};
}

// Soft spot and point shadows have variants of their own; a soft sun's mask
// is filtered already, so its lights read it as hard.
const std::vector<std::vector<core::string>> kContentShadowedAddVariants = {{},
                                                                            {"SHADOWS_CUBE"},
                                                                            {"SHADOWS_CUBE", "SHADOWS_SOFT"},
                                                                            {"SHADOWS_DEPTH"},
                                                                            {"SHADOWS_DEPTH", "SHADOWS_SOFT"},
                                                                            {"SHADOWS_SCREEN"}};

// Drawn unlit or lit, the opaque kinds still cast shadows where a light has
// them: onto the lit surfaces around them.
const BuiltinPassRecord kContentShadowCasterPass = {
    .glsl = kContentShadowCasterGlsl, .lightMode = "ShadowCaster", .variants = {{}, {"SHADOWS_CUBE"}}};

struct ContentShaderRecord
{
    const char* kind;
    BuiltinShaderRecord shader;
};

const std::vector<ContentShaderRecord>& ContentShaderRecords()
{
    static const std::vector<ContentShaderRecord> records = {
        {"unlit-colour",
         {.name = "Velto/Unlit Colour",
          .properties = {kBuiltinWhiteColor},
          .renderType = "Opaque",
          .passes = {{.glsl = kContentUnlitColourGlsl}, {.glsl = kBuiltinMetaColourGlsl, .meta = true}}}},
        {"vertex-colour",
         {.name = "Velto/Vertex Colour",
          .properties = {kBuiltinWhiteColor},
          .renderType = "Opaque",
          .passes = {{.glsl = kContentVertexColourGlsl},
                     kContentShadowCasterPass,
                     {.glsl = kBuiltinMetaVertexColourGlsl, .meta = true}}}},
        {"textured",
         {.name = "Velto/Textured",
          .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
          .renderType = "Opaque",
          .passes = {{.glsl = kContentTexturedGlsl}, {.glsl = kBuiltinMetaTexturedGlsl, .meta = true}}}},
        {"transparent-textured",
         {.name = "Velto/Transparent Textured",
          .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
          .queue = "Transparent",
          .renderType = "Transparent",
          .passes = {ContentTransparentPass(kContentTexturedGlsl, kBuiltinCullBack)}}},
        {"tinted-texture",
         {.name = "Velto/Tinted Texture",
          .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
          .queue = "Transparent",
          .renderType = "Transparent",
          .passes = {ContentTransparentPass(kContentTintedTextureGlsl, kBuiltinCullOff)}}},
        {"fill-bar",
         {.name = "Velto/Fill Bar",
          .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
          .queue = "Transparent",
          .renderType = "Transparent",
          .passes = {ContentTransparentPass(kContentFillBarGlsl, kBuiltinCullOff)}}},
        // Text is seen from both sides, as text meshes are.
        {"text",
         {.name = "Velto/Text",
          .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
          .queue = "Transparent",
          .renderType = "Transparent",
          .passes = {ContentTransparentPass(kContentTextGlsl, kBuiltinCullOff)}}},
        {"two-layer",
         {.name = "Velto/Two Layer",
          .properties = {kBuiltinWhiteColor, kBuiltinMainTexture, {"_DetailTex", kSerializedPropertyTexture}},
          .renderType = "Opaque",
          .passes = {{.glsl = kContentTwoLayerGlsl}}}},
        {"lit",
         {.name = "Velto/Lit",
          .properties = {kBuiltinWhiteColor},
          .renderType = "Opaque",
          .passes = {ContentForwardBasePass(kContentLitGlsl, {{}, {"LIGHT_PROBE_PROXY_VOLUME"}}),
                     ContentForwardAddPass(kContentLitGlsl, {}),
                     {.glsl = kBuiltinMetaVertexColourGlsl, .meta = true}}}},
        {"shadowed-lit",
         {.name = "Velto/Shadowed Lit",
          .properties = {kBuiltinWhiteColor},
          .renderType = "Opaque",
          .passes = {ContentForwardBasePass(kContentShadowedLitGlsl, {{}, {"SHADOWS_SCREEN"}}),
                     ContentForwardAddPass(kContentShadowedLitAddGlsl, kContentShadowedAddVariants),
                     kContentShadowCasterPass,
                     {.glsl = kBuiltinMetaVertexColourGlsl, .meta = true}}}},
        {"shadowed-lit-textured",
         {.name = "Velto/Shadowed Lit Textured",
          .properties = {kBuiltinWhiteColor, kBuiltinMainTexture},
          .renderType = "Opaque",
          .passes = {ContentForwardBasePass(ContentTexturedLitGlsl(false), {{}, {"SHADOWS_SCREEN"}}),
                     ContentForwardAddPass(ContentTexturedLitGlsl(true), kContentShadowedAddVariants),
                     kContentShadowCasterPass,
                     {.glsl = kBuiltinMetaVertexColourGlsl, .meta = true}}}},
        // Pass 0 is the hard filter with the far-plane rays; the others are
        // found by their "ShadowmapFilter" tag. Each is drawn over the whole
        // mask: both faces, no depth.
        {"screen-space-shadows",
         {.name = "Hidden/Velto Screen-space Shadows",
          .properties = {kBuiltinWhiteColor},
          .passes = {BuiltinOverlayPass(kContentScreenSpaceShadowsGlsl),
                     {.glsl = kContentScreenSpaceShadowsPcfGlsl,
                      .culling = kBuiltinCullOff,
                      .zTest = kBuiltinCompareAlways,
                      .zWrite = 0.0f,
                      .shadowmapFilter = "PCF_5x5"},
                     {.glsl = kContentScreenSpaceShadowsPcfInverseGlsl,
                      .culling = kBuiltinCullOff,
                      .zTest = kBuiltinCompareAlways,
                      .zWrite = 0.0f,
                      .shadowmapFilter = "PCF_5x5_FORCE_INV_PROJECTION_IN_PS"},
                     {.glsl = kContentScreenSpaceShadowsHardInverseGlsl,
                      .culling = kBuiltinCullOff,
                      .zTest = kBuiltinCompareAlways,
                      .zWrite = 0.0f,
                      .shadowmapFilter = "HardShadow_FORCE_INV_PROJECTION_IN_PS"}}}},
        // Drawn by a blit over the whole target: both faces, no depth.
        {"overlay-image",
         {.name = "Velto/Overlay Image",
          .properties = {kBuiltinWhiteColor,
                         kBuiltinMainTexture,
                         {"_OverlayTex", kSerializedPropertyTexture, 0, 0, 0, 0, "black"}},
          .passes = {BuiltinOverlayPass(kContentOverlayImageGlsl)}}},
        // One pass per cube face, each with its texture.
        {"skybox-faces",
         {.name = "Velto/Skybox Faces",
          .properties = {{"_Tint", kSerializedPropertyColor, 1, 1, 1, 1},
                         {kContentSkyFaceTextures[0], kSerializedPropertyTexture},
                         {kContentSkyFaceTextures[1], kSerializedPropertyTexture},
                         {kContentSkyFaceTextures[2], kSerializedPropertyTexture},
                         {kContentSkyFaceTextures[3], kSerializedPropertyTexture},
                         {kContentSkyFaceTextures[4], kSerializedPropertyTexture},
                         {kContentSkyFaceTextures[5], kSerializedPropertyTexture}},
          .queue = "Background",
          .renderType = "Background",
          .passes = {ContentSkyPass(kContentSkyFaceGlsl[0]), ContentSkyPass(kContentSkyFaceGlsl[1]),
                     ContentSkyPass(kContentSkyFaceGlsl[2]), ContentSkyPass(kContentSkyFaceGlsl[3]),
                     ContentSkyPass(kContentSkyFaceGlsl[4]), ContentSkyPass(kContentSkyFaceGlsl[5])}}},
        {"skybox-gradient",
         {.name = "Velto/Skybox Gradient",
          .properties = {{"_SkyColor", kSerializedPropertyColor, 0.35f, 0.55f, 0.9f, 1},
                         {"_HorizonColor", kSerializedPropertyColor, 0.85f, 0.9f, 0.95f, 1},
                         {"_GroundColor", kSerializedPropertyColor, 0.3f, 0.28f, 0.25f, 1}},
          .queue = "Background",
          .renderType = "Background",
          .passes = {ContentSkyPass(kContentSkyGradientGlsl)}}},
    };
    return records;
}
} // namespace

const std::vector<ContentShaderKind>& ContentShaderKinds()
{
    static const std::vector<ContentShaderKind> kinds = []
    {
        std::vector<ContentShaderKind> list;
        for (const ContentShaderRecord& record : ContentShaderRecords())
            list.push_back({record.kind, record.shader.name});
        return list;
    }();
    return kinds;
}

bool MakeContentShaderAsset(const std::string& kind, ShaderAssetDescription& out)
{
    for (const ContentShaderRecord& record : ContentShaderRecords())
    {
        if (kind == record.kind)
        {
            out = BuiltinRecordDescription(record.shader);
            return true;
        }
    }
    return false;
}

std::vector<ShaderAssetDescription> MakeContentShaderAssets()
{
    std::vector<ShaderAssetDescription> assets;
    for (const ContentShaderKind& kind : ContentShaderKinds())
        MakeContentShaderAsset(kind.kind, assets.emplace_back());
    return assets;
}
