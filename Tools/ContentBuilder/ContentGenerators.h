#pragma once
// Generated asset data: the content's meshes, textures, shaders, sounds and
// font are made by the builder, not stored in the sources. An asset's
// "generate" member names one generator, whose result joins the asset's
// fields. Colours are [r, g, b, a] of whole numbers 0 to 255.
//
// Meshes ({"class": "Mesh", "generate": {"mesh": {...}}}): positions,
// normals, one UV set (0 to 1), vertex colours, one submesh of triangles
// (clockwise seen from the side their normals face, the side back-face
// culling keeps) and the bounds, stored in the mesh's own fields by the
// mesh's own write ("m_VertexData", "m_IndexBuffer", "m_SubMeshes",
// "m_LocalAABB"). Members of every shape: "color" (default white) and
// "offset": [x, y, z] (default 0), added to every position.
//   {"shape": "quad", "size": [w, h], "plane": "xy" | "xz"}
//       centred; "xy" faces -z (GUI elements, seen by a camera looking
//       along +z), "xz" faces +y (ground). "uv": [u0, v0, u1, v1] maps a
//       sub-rectangle (v upward, as texture coordinates run), or
//       {"atlas": "<atlas texture key>", "frame": "<frame name>"} the
//       frame's rectangle in a same-file atlas (below);
//   {"shape": "box", "size": [x, y, z]}                      centred;
//   {"shape": "disc", "radius": r, "segments": n}            in the xz plane
//       facing +y, UVs mapped flat over the disc's square; "innerRadius": r0
//       (0 < r0 < r) makes a ring, such as a range outline: its outer rim's
//       n + 1 vertices come first, then the inner rim's in the same order,
//       so vertex i and i + n + 1 share an angle (what a tovanix.ProgressRing
//       lights by vertex). "plane": "xy" stands it facing -z (a GUI ring),
//       its rims starting at the top and running clockwise as that camera
//       sees them;
//   {"shape": "cylinder", "radius": r, "height": h, "segments": n}
//       base at y = 0, both ends capped;
//   {"shape": "sphere", "radius": r, "segments": n, "rings": m}  centred;
//   {"shape": "ribbon", "path": "<game object key>", "width": w, "y": 0.02,
//    "step": 0.5}
//       a flat strip facing +y, w wide, along the curve of the tovanix.RNS on
//       the named game object of the same source, evaluated by tovanix.RNS
//       itself over its child transforms' world positions (as the game's
//       Start rebuilds it), sampled every "step" metres of the path's chord
//       length and raised by "y"; u runs across (0 left, 1 right, walking
//       the path), v along it (0 at the first node, 1 at the last).
//   Sizes 0.001 to 100000, segments 3 to 256, rings 2 to 128, at most 65000
//   vertices.
//
// Textures ({"class": "Texture2D", "generate": {"texture": {...}}}), RGBA32,
// one mip level, rows stored bottom row first (as the engine's image decode
// stores them):
//   {"width", "height", "cell", "colors": [c0, c1]}  a checkerboard of cell
//       texels (one colour: solid);
//   {"png": "Textures/<file>.png"}  a PNG file below the data folder, relative
//       to the source's folder; absolute paths, ".." and paths that resolve
//       (through links) outside the data folder are refused;
//   {"width", "height", "circle": {"color": c, "edge": texels}}  a disc
//       filling the texture on transparent, its alpha falling to 0 over the
//       soft edge (default 1);
//   {"width", "height", "noise": {"colors": [c0, c1], "scale": texels per
//       cell, "seed": n}}  value noise between the colours (smoothly
//       interpolated random values at the cell corners);
//   {"width", "height", "gradient": {"colors": [top, bottom]}}  vertical.
//   Edges 1 to 2048.
//
// Sprite atlases ({"class": "Texture2D", "generate": {"atlas": {...}}}):
//   {"columns": n, "cell": [w, h], "frames": [{"name": "coin", <one image
//    recipe of a texture above: "png", or "circle"/"noise"/"gradient"/
//    "colors">}, ...]}
//   frame i fills the grid cell of column i % n and row i / n, counted from
//   the top-left; the texture is n cells wide and as many rows high as the
//   frames need. A frame's image of another size is scaled to its cell
//   (nearest texel). The frame table is the rectangle of each cell in the
//   form the game's sprite and GUI scripts read it: an "origin" and a "size"
//   in texture units with v counted downward from the top edge
//   (tovanix.SpriteFrame's fields; a GUI quad's uvMin is the origin and its
//   uvMax the origin plus the size). A field value of a component in the
//   same source can take it from the atlas by its key:
//     {"atlasFrames": "<atlas key>"}   every frame in order, as an array of
//         {"origin": {"x", "y"}, "size": {"x", "y"}} (SpriteManager.frames);
//     {"atlasFrame": "<atlas key>", "frame": "<name>", "corner": "min" |
//      "max" | "rect"}   the frame's uvMin or uvMax ({"x", "y"}, v
//         downward), or its rectangle as a Rect with v upward
//         ({"x", "y", "width", "height"}: OrientedQuad.uvRect).
//
// Shaders ({"class": "Shader", "name": "<key>", "generate": {"shader":
// "<kind>"}}): the shader writer's programs (GLSL ES 1.00 and 3.00) of one
// of the content shader kinds (Tools/shaderwriter/BuiltinShaderAssets.h):
//   "unlit-colour"          "Velto/Unlit Colour"          _Color
//   "vertex-colour"         "Velto/Vertex Colour"         vertex colour x _Color
//                                                         (unlit; casts shadows)
//   "textured"              "Velto/Textured"              _MainTex x _Color x
//                                                         vertex colour
//   "transparent-textured"  "Velto/Transparent Textured"  as textured, blended,
//                                                         no depth write, 3000
//   "tinted-texture"        "Velto/Tinted Texture"        _MainTex x _Color, blended,
//                                                         both faces, no vertex colour
//   "fill-bar"              "Velto/Fill Bar"              _MainTex's lower half where u * u
//                                                         <= u of the second channel, its
//                                                         upper half elsewhere, x _Color
//   "text"                  "Velto/Text"                  vertex colour x _Color,
//                                                         alpha x _MainTex's alpha
//   "two-layer"             "Velto/Two Layer"             as textured x _DetailTex
//                                                         (own tiling and offset)
//   "shadowed-lit"          "Velto/Shadowed Lit"          vertex colour x _Color,
//                                                         lit by the lights,
//                                                         shadows received and cast
//   "shadowed-lit-textured" "Velto/Shadowed Lit Textured" as shadowed-lit x _MainTex
// and the others the shader writer's header lists.
// The kinds with a vertex colour take black from a mesh without colours (a
// script's mesh such as GUIQuad's); every generated mesh has them. The
// object takes no fields; a material names it by its key in "m_Shader" (or
// "<file>#<key>" from another file).
//
// Other generators:
//   {"sound": {"frequency": 440, "seconds": 0.5, "rate": 22050}}
//       a mono sine tone with a short fade, Ogg Vorbis encoded, stored in the
//       file's resource file ("<file>.resource") that the clip streams from;
//   {"font": "DejaVuSans"}
//       the face's bytes from the system's DejaVu fonts (fonts-dejavu-core),
//       marked dynamic (m_ConvertCase -2); the font's fields must name its
//       atlas texture (m_Texture, an empty Texture2D the font fills) and its
//       material (m_DefaultMaterial, on "Hidden/Internal-Text" with that
//       texture as _MainTex), or the font could draw nothing;
//   {"builtinShaderNames": true}
//       the script mapper's table naming every built-in shader, each by
//       reference into the built-in resources file the builder writes;
//   {"animatorClip": {...}}, {"animatorController": {...}}
//       an Animator's clip and controller (ContentAnimatorGenerators.h).
//
// Cameras have no generator; their fields mean:
//   "m_ClearFlags"      1 skybox, 2 solid colour, 3 depth only (keeps what
//                       earlier cameras drew: a GUI camera over the battle),
//                       4 nothing;
//   "m_BackGroundColor" the solid clear colour, {"r", "g", "b", "a"} 0 to 1;
//   "m_CullingMask"     {"m_Bits": mask}, the layers the camera draws (bit n
//                       for layer n);
//   "m_Depth"           the drawing order: a higher depth draws later, over;
//   "orthographic"      true for a parallel projection, with
//   "orthographic size" half the view's height in world units (a
//                       tovanix.GUICamera's is half the screen's height in
//                       points, so GUI elements are laid out in points).
//
// Fields the source already gives are left as given. Output is a pure
// function of the parameters and the files read. Errors are "<file>: <json
// path>: <what>".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"

class Object;

// Stores bytes in the file's resource file; answers the resource file's name
// and the bytes' offset in it.
using ContentResourceSink = std::function<void(const std::vector<uint8_t>& bytes, std::string& name, uint64_t& offset)>;

// The world positions of the child transforms of the game object named name
// in the source being built, which must carry a tovanix.RNS; false with a
// message otherwise.
using ContentPathPoints =
    std::function<bool(const std::string& name, std::vector<Vector3f>& points, std::string& error)>;

// One transform of a skeleton hierarchy: its game object's name, the index
// of its parent transform (-1 for the hierarchy's own game object, node 0)
// and its local values as the source gives them.
struct ContentSkeletonNode
{
    std::string name;
    int32_t parent = -1;
    Vector3f position{0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
};

// The transforms of the same-source game object named name and all below
// it, depth first, parents before children; false with a message when there
// is no such game object.
using ContentSkeletonLookup =
    std::function<bool(const std::string& name, std::vector<ContentSkeletonNode>& nodes, std::string& error)>;

// The "atlas" recipe of the same-source Texture2D with that key, or null.
using ContentAtlasLookup = std::function<const rapidjson::Value*(const std::string& key)>;

// What a generator may reach beyond its parameters.
struct ContentGeneratorContext
{
    ContentResourceSink resources;
    // The data folder, and the folder of the source file within it (files a
    // source names are relative to it).
    std::string dataFolder;
    std::string sourceFolder;
    ContentPathPoints pathPoints;
    ContentSkeletonLookup skeleton;
    ContentAtlasLookup atlases;
    // The object being made: a Mesh for the mesh generator, which fills it.
    Object* object = nullptr;
    // Set by the shader generator: the object's whole stored data, which
    // replaces the builder's own write of it.
    std::vector<uint8_t>* objectData = nullptr;
    bool objectDataWritten = false;
};

// Adds the generated fields to fields (an object); false with error set
// ("<path>: ...") for an unknown generator or bad parameters.
bool GenerateAssetFields(const rapidjson::Value& generate, const std::string& path, rapidjson::Document& fields,
                         ContentGeneratorContext& context, std::string& error);

// A generated mesh, before it is handed to a Mesh.
struct ContentMeshData
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> indices;
    AABB bounds;
    // Bind poses (identity) of a skinned mesh; every vertex follows bone 0.
    int32_t skinBones = 0;
};

// The mesh recipe's geometry; false with error set for bad parameters.
bool GenerateContentMesh(const rapidjson::Value& recipe, const std::string& path,
                         const ContentGeneratorContext& context, ContentMeshData& out, std::string& error);

// One frame of an atlas: its name and its rectangle, v downward from the top.
struct ContentAtlasFrame
{
    std::string name;
    Vector2f origin;
    Vector2f size;
};

// The frame table of an atlas recipe (no images are made).
bool ContentAtlasFrames(const rapidjson::Value& recipe, const std::string& path, std::vector<ContentAtlasFrame>& frames,
                        std::string& error);

// Replaces, within fields, every {"atlasFrames": ...} and {"atlasFrame": ...}
// value by the frame data it names (see above); false with error set at the
// first bad one.
bool ExpandAtlasReferences(rapidjson::Value& fields, rapidjson::Document::AllocatorType& allocator,
                           const std::string& path, const ContentAtlasLookup& atlases, std::string& error);

// A file named by a source: relative, without "..", below the data folder
// after links are resolved. The full path in out; false with a message.
bool ResolveContentDataFile(const std::string& dataFolder, const std::string& sourceFolder, const std::string& relative,
                            std::string& out, std::string& error);

// Where the system's DejaVu faces are installed.
inline constexpr const char* kContentFontFolder = "/usr/share/fonts/truetype/dejavu";
