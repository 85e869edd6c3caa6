/*
 * Maps builtin shader parameter names to slot numbers and slot numbers back to names, for vectors,
 * matrices, textures and per-object matrices, and resets the values held in a state's slots. The
 * name arrays and alias lists feed one sorted table per kind, filled by Build, which the first
 * lookup calls if nobody has done so. The finished tables are published through an atomic pointer,
 * so lookups take no lock once they exist, while a mutex orders Build and Destroy. References into
 * the tables hold until Destroy, so no lookup may be running when that is called.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// The position in this array is the slot number, and the alias list below repeats those numbers as
// plain integers. Inserting or moving a name therefore means renumbering the aliases behind it.
// The array needs exactly one name per slot: the compiler rejects too many, but fills missing ones
// with null, which the sort would then pass to strcmp.
const char* const kBuiltinParamsVectorNames[kBuiltinVectorCount] = {"velto_LightColor0",
                                                                    "velto_LightColor1",
                                                                    "velto_LightColor2",
                                                                    "velto_LightColor3",
                                                                    "velto_LightColor4",
                                                                    "velto_LightColor5",
                                                                    "velto_LightColor6",
                                                                    "velto_LightColor7",
                                                                    "velto_LightPosition0",
                                                                    "velto_LightPosition1",
                                                                    "velto_LightPosition2",
                                                                    "velto_LightPosition3",
                                                                    "velto_LightPosition4",
                                                                    "velto_LightPosition5",
                                                                    "velto_LightPosition6",
                                                                    "velto_LightPosition7",
                                                                    "velto_SpotDirection0",
                                                                    "velto_SpotDirection1",
                                                                    "velto_SpotDirection2",
                                                                    "velto_SpotDirection3",
                                                                    "velto_SpotDirection4",
                                                                    "velto_SpotDirection5",
                                                                    "velto_SpotDirection6",
                                                                    "velto_SpotDirection7",
                                                                    "velto_LightAtten0",
                                                                    "velto_LightAtten1",
                                                                    "velto_LightAtten2",
                                                                    "velto_LightAtten3",
                                                                    "velto_LightAtten4",
                                                                    "velto_LightAtten5",
                                                                    "velto_LightAtten6",
                                                                    "velto_LightAtten7",
                                                                    "velto_VertexLightParams",
                                                                    "glstate_lightmodel_ambient",
                                                                    "_WorldSpaceLightPos0",
                                                                    "_LightColor0",
                                                                    "_WorldSpaceCameraPos",
                                                                    "velto_WorldTransformParams",
                                                                    "_ProjectionParams",
                                                                    "_ScreenParams",
                                                                    "_ZBufferParams",
                                                                    "velto_OrthoParams",
                                                                    "_LightPositionRange",
                                                                    "velto_Ambient",
                                                                    "velto_LightmapFade",
                                                                    "velto_OcclusionMaskSelector",
                                                                    "velto_ProbesOcclusion",
                                                                    "_ShadowOffsets0",
                                                                    "_ShadowOffsets1",
                                                                    "_ShadowOffsets2",
                                                                    "_ShadowOffsets3",
                                                                    "_LightShadowData",
                                                                    "velto_LightShadowBias",
                                                                    "_LightSplitsNear",
                                                                    "_LightSplitsFar",
                                                                    "velto_ShadowSplitSpheres0",
                                                                    "velto_ShadowSplitSpheres1",
                                                                    "velto_ShadowSplitSpheres2",
                                                                    "velto_ShadowSplitSpheres3",
                                                                    "velto_ShadowSplitSqRadii",
                                                                    "velto_ShadowCascadeScales",
                                                                    "velto_ShadowFadeCenterAndType",
                                                                    "velto_ShadowColor",
                                                                    "velto_LODFade",
                                                                    "velto_LightmapST",
                                                                    "velto_DynamicLightmapST",
                                                                    "velto_SHAr",
                                                                    "velto_SHAg",
                                                                    "velto_SHAb",
                                                                    "velto_SHBr",
                                                                    "velto_SHBg",
                                                                    "velto_SHBb",
                                                                    "velto_SHC",
                                                                    "_Time",
                                                                    "_SinTime",
                                                                    "_CosTime",
                                                                    "_PiTime",
                                                                    "velto_DeltaTime",
                                                                    "velto_4LightPosX0",
                                                                    "velto_4LightPosY0",
                                                                    "velto_4LightPosZ0",
                                                                    "velto_4LightAtten0",
                                                                    "velto_FogStart",
                                                                    "velto_FogEnd",
                                                                    "velto_FogDensity",
                                                                    "velto_FogColor",
                                                                    "velto_FogParams",
                                                                    "velto_CameraWorldClipPlanes0",
                                                                    "velto_CameraWorldClipPlanes1",
                                                                    "velto_CameraWorldClipPlanes2",
                                                                    "velto_CameraWorldClipPlanes3",
                                                                    "velto_CameraWorldClipPlanes4",
                                                                    "velto_CameraWorldClipPlanes5",
                                                                    "velto_AmbientSky",
                                                                    "velto_AmbientEquator",
                                                                    "velto_AmbientGround",
                                                                    "velto_IndirectSpecColor",
                                                                    "velto_SpecCube0_HDR",
                                                                    "velto_SpecCube0_BoxMax",
                                                                    "velto_SpecCube0_BoxMin",
                                                                    "velto_SpecCube0_ProbePosition",
                                                                    "velto_SpecCube1_HDR",
                                                                    "velto_SpecCube1_BoxMax",
                                                                    "velto_SpecCube1_BoxMin",
                                                                    "velto_SpecCube1_ProbePosition",
                                                                    "velto_BillboardNormal",
                                                                    "velto_BillboardTangent",
                                                                    "velto_BillboardCameraParams",
                                                                    "velto_ProbeVolumeMin",
                                                                    "velto_ProbeVolumeSizeInv",
                                                                    "velto_ProbeVolumeParams",
                                                                    "velto_StereoEyeIndex",
                                                                    "velto_StereoScaleOffset",
                                                                    "velto LightIndicesOffsetAndCount"};

// Slot numbers again follow the order here. The four velto_WorldToShadow entries must stay next to
// each other at 6 to 9, because an alias below presents them as one array starting at 6.
const char* const kBuiltinParamsMatrixNames[kBuiltinMatrixCount] = {"glstate_matrix_projection",
                                                                    "velto_MatrixV",
                                                                    "velto_MatrixInvV",
                                                                    "velto_MatrixVP",
                                                                    "velto_WorldToCamera",
                                                                    "velto_CameraToWorld",
                                                                    "velto_WorldToShadow0",
                                                                    "velto_WorldToShadow1",
                                                                    "velto_WorldToShadow2",
                                                                    "velto_WorldToShadow3",
                                                                    "velto_LightmapMatrix",
                                                                    "velto_Projector",
                                                                    "velto_ProjectorDistance",
                                                                    "velto_ProjectorClip",
                                                                    "velto_GUIClipTextureMatrix",
                                                                    "velto_WorldToLight",
                                                                    "velto_CameraProjection",
                                                                    "velto_CameraInvProjection",
                                                                    "velto_ProbeVolumeWorldToObject"};

// Both spellings of a colour have slots of their own, for example gray at 3 and grey at 4, so
// whoever fills one has to fill the other too. Textures have no alias list.
const char* const kBuiltinParamsTextureNames[kBuiltinTextureCount] = {"white",
                                                                      "black",
                                                                      "red",
                                                                      "gray",
                                                                      "grey",
                                                                      "grayscaleRamp",
                                                                      "greyscaleRamp",
                                                                      "bump",
                                                                      "blackCube",
                                                                      "lightmap",
                                                                      "velto_Lightmap",
                                                                      "velto_LightmapInd",
                                                                      "velto_ShadowMask",
                                                                      "velto_DynamicLightmap",
                                                                      "velto_DynamicDirectionality",
                                                                      "velto_DynamicNormal",
                                                                      "_DitherMaskLOD",
                                                                      "_DitherMaskLOD2D",
                                                                      "velto_RandomRotation16",
                                                                      "velto_NHxRoughness",
                                                                      "velto_SpecCube0",
                                                                      "velto_SpecCube1",
                                                                      "velto_ProbeVolumeSH"};

// A separate numbering from the matrix list above, although some names occur in both:
// velto_MatrixV is 2 here and 1 there. An index is meaningful only together with the lookup that
// returned it.
const char* const kBuiltinParamsObjectMatrixNames[kBuiltinObjectMatrixCount] = {
    "velto_ObjectToWorld", "velto_WorldToObject",       "velto_MatrixV",
    "velto_MatrixInvV",    "glstate_matrix_projection", "velto_MatrixVP"};

// One row of a sorted table. The name is a borrowed pointer, and the table neither copies nor
// frees it; the rows built here point at string literals, which live as long as the program.
struct BuiltinParamsNameEntry
{
    const char* name;
    int32_t index;
};

// A further name for an existing slot. A positive arraySize also says that the name stands for
// that many consecutive slots starting at index; the size is stored for the slot, not for the
// name.
struct BuiltinParamsAlias
{
    const char* name;
    int32_t index;
    int32_t arraySize; // 0 for a plain alias
};

// Numbers refer to positions in the vector name array: glstate_light2_position is 10, the same
// slot as velto_LightPosition2 (8 + 2). The rows with a size name whole runs, so
// velto_CameraWorldClipPlanes covers slots 87 to 92.
const BuiltinParamsAlias kBuiltinParamsVectorAliases[] = {{"glstate_light0_diffuse", 0, 0},
                                                          {"glstate_light1_diffuse", 1, 0},
                                                          {"glstate_light2_diffuse", 2, 0},
                                                          {"glstate_light3_diffuse", 3, 0},
                                                          {"glstate_light0_position", 8, 0},
                                                          {"glstate_light1_position", 9, 0},
                                                          {"glstate_light2_position", 10, 0},
                                                          {"glstate_light3_position", 11, 0},
                                                          {"glstate_light0_attenuation", 24, 0},
                                                          {"glstate_light1_attenuation", 25, 0},
                                                          {"glstate_light2_attenuation", 26, 0},
                                                          {"glstate_light3_attenuation", 27, 0},
                                                          {"glstate_light0_spotDirection", 16, 0},
                                                          {"glstate_light1_spotDirection", 17, 0},
                                                          {"glstate_light2_spotDirection", 18, 0},
                                                          {"glstate_light3_spotDirection", 19, 0},
                                                          {"velto_LightColor", 0, 8},
                                                          {"velto_LightPosition", 8, 8},
                                                          {"velto_SpotDirection", 16, 8},
                                                          {"velto_LightAtten", 24, 8},
                                                          {"_ShadowOffsets", 47, 4},
                                                          {"velto_ShadowSplitSpheres", 55, 4},
                                                          {"velto_CameraWorldClipPlanes", 87, 6}};

// Older and shorter spellings of the matrix names. Only the last row carries a size, but since
// sizes belong to slots, _World2Shadow and velto_World2Shadow, which also lead to slot 6, report 4
// elements as well.
const BuiltinParamsAlias kBuiltinParamsMatrixAliases[] = {
    {"_World2Shadow", 6, 0},          {"_World2Shadow0", 6, 0},      {"_World2Shadow1", 7, 0},
    {"_World2Shadow2", 8, 0},         {"_World2Shadow3", 9, 0},      {"velto_World2Shadow", 6, 0},
    {"velto_World2Shadow0", 6, 0},    {"velto_World2Shadow1", 7, 0}, {"velto_World2Shadow2", 8, 0},
    {"velto_World2Shadow3", 9, 0},    {"_WorldToCamera", 4, 0},      {"_CameraToWorld", 5, 0},
    {"_GUIClipTextureMatrix", 14, 0}, {"_LightMatrix0", 15, 0},      {"_Projector", 11, 0},
    {"_ProjectorDistance", 12, 0},    {"_ProjectorClip", 13, 0},     {"velto_WorldToShadow", 6, 4}};

// Indices into the object matrix names, not the general matrix list.
const BuiltinParamsAlias kBuiltinParamsObjectAliases[] = {{"_Object2World", 0, 0}, {"_World2Object", 1, 0}};

// Everything a lookup needs, built as one unit so that a single pointer can publish it.
struct BuiltinParamsIndexTables
{
    // Sorted by name, so a row's position says nothing about its slot; the slot is the row's index
    // field.
    std::vector<BuiltinParamsNameEntry> objects, vectors, matrices, textures;
    // Subscripted by slot number, unlike the tables above. Holds 1 unless an alias declares an
    // array starting at that slot.
    std::vector<int16_t> vectorSizes, matrixSizes;
};

// Null until the tables are complete. The release store in Build pairs with the acquire loads, so
// a thread that sees the pointer also sees the filled vectors behind it.
std::atomic<BuiltinParamsIndexTables*> g_BuiltinParamsIndex{nullptr};
// Held by Build and Destroy only; lookups that find the tables present do not touch it.
std::mutex g_BuiltinParamsBuildMutex;

// Builds one sorted table from the names, whose slot is their position, and the aliases, whose
// slot is given. With sizes non-null it also fills the array length per slot. An alias index must
// lie below count when it has a size, since it is used as a subscript without a check.
void BuiltinParamsFillTable(std::vector<BuiltinParamsNameEntry>& table, const char* const* names, int32_t count,
                            const BuiltinParamsAlias* aliases, size_t aliasCount, std::vector<int16_t>* sizes)
{
    // The final row count is known, so the vector allocates once.
    table.reserve(count + aliasCount);
    for (int32_t i = 0; i < count; ++i)
        table.push_back({names[i], i});
    // Each slot starts as a single element; the alias loop then raises those that begin an array.
    // Object matrices and textures pass null because they have no array names.
    if (sizes != nullptr)
        sizes->assign(count, 1);
    for (size_t i = 0; i < aliasCount; ++i)
    {
        table.push_back({aliases[i].name, aliases[i].index});
        // Plain aliases carry 0 and must not overwrite the size: _World2Shadow and
        // velto_WorldToShadow share slot 6, and the 4 has to survive whatever their order in the
        // list.
        if (sizes != nullptr && aliases[i].arraySize > 0)
            (*sizes)[aliases[i].index] = static_cast<int16_t>(aliases[i].arraySize);
    }
    // The order must match the strcmp search in BuiltinParamsFind, or lookups would miss names
    // that are present. Ties go to the lower index, so if a name were listed twice, the result
    // would not depend on how std::sort arranges equal rows.
    std::sort(table.begin(), table.end(),
              [](const BuiltinParamsNameEntry& a, const BuiltinParamsNameEntry& b)
              {
                  int c = std::strcmp(a.name, b.name);
                  return c != 0 ? c < 0 : a.index < b.index;
              });
}

// Returns the tables and builds them on first use. Any of the lookups below can therefore be the
// one that pays for the build and waits on the mutex.
const BuiltinParamsIndexTables& BuiltinParamsIndex()
{
    BuiltinParamsIndexTables* tables = g_BuiltinParamsIndex.load(std::memory_order_acquire);
    if (tables == nullptr)
    {
        // Several threads can get here together. Build checks again under its lock, so one of them
        // creates the tables and the others return once these are ready.
        BuiltinParamNameIndex::Build();
        // Loaded again because Build returns nothing, and the tables may have come from another
        // thread.
        tables = g_BuiltinParamsIndex.load(std::memory_order_acquire);
    }
    return *tables;
}

// Binary search for an exact, case-sensitive name. On failure it returns false and leaves index as
// it was, so a caller must test the result or set a default first.
bool BuiltinParamsFind(const std::vector<BuiltinParamsNameEntry>& table, const char* name, int32_t& index)
{
    // A null name counts as not found; strcmp must not be given one.
    if (name == nullptr)
        return false;
    // Yields the first row whose name is not less than the key, which need not be a match. The key
    // velto_LightCol, for example, lands on velto_LightColor.
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const BuiltinParamsNameEntry& entry, const char* key)
                               { return std::strcmp(entry.name, key) < 0; });
    // The end test has to come first, because a key beyond the last name leaves no row to compare.
    // The second test rejects near misses.
    if (it == table.end() || std::strcmp(it->name, name) != 0)
        return false;
    index = it->index;
    return true;
}

const char* BuiltinParamsName(const char* const* names, int32_t count, int32_t index)
{
    // The unsigned comparison covers both ends at once: -1 turns into 4294967295 and fails just
    // like an index equal to count. Callers get a printable text in that case, never a null from
    // the range check.
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(count) ? names[index] : "<noninit>";
}
} // namespace

// Puts all slots back to their defaults. The general loop over the vectors has to run before the
// special values, or it would wipe them.
void BuiltinShaderState::Reset()
{
    for (BuiltinVector4& v : vectors)
        v = BuiltinVector4();
    // The light position slots start with x = 1 instead of the plain default. The loop counts on
    // the eight being consecutive after kShaderVecLightPosition0.
    for (int32_t i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    // Starts with x and y at 1 and z and w at 0, so scaling by the first pair and adding the
    // second changes nothing.
    vectors[kShaderVecStereoScaleOffset] = {1.0f, 1.0f, 0.0f, 0.0f};
    // The matrices become all zero, not identity, so one that is used before it is set maps
    // everything to zero.
    for (Matrix4x4f& m : matrices)
        std::memset(&m, 0, sizeof(m));
    // Assigning a fresh slot drops whatever texture data the old one described.
    for (BuiltinTextureSlot& t : textures)
        t = BuiltinTextureSlot();
}

// Gives the name from the main list, never an alias: looking up glstate_light1_diffuse yields 1,
// and 1 comes back as velto_LightColor1. Reads the static array directly, so it works before Build
// and after Destroy.
const char* BuiltinVectorName(int32_t index)
{
    return BuiltinParamsName(kBuiltinParamsVectorNames, kBuiltinVectorCount, index);
}
// Slot 7 gives velto_WorldToShadow1, even if it was found as _World2Shadow1.
const char* BuiltinMatrixName(int32_t index)
{
    return BuiltinParamsName(kBuiltinParamsMatrixNames, kBuiltinMatrixCount, index);
}
// An index outside the list gives the text <noninit>, as with the other name functions.
const char* BuiltinTextureName(int32_t index)
{
    return BuiltinParamsName(kBuiltinParamsTextureNames, kBuiltinTextureCount, index);
}
// Expects an index from FindBuiltinObjectMatrix. Slot 1 is velto_WorldToObject here, but
// velto_MatrixV in BuiltinMatrixName.
const char* BuiltinObjectMatrixName(int32_t index)
{
    return BuiltinParamsName(kBuiltinParamsObjectMatrixNames, kBuiltinObjectMatrixCount, index);
}

namespace BuiltinParamNameIndex
{
// Can be called early to keep the cost out of the first lookup, and again at no harm: a second
// call finds the pointer set and leaves the tables alone.
void Build()
{
    std::lock_guard<std::mutex> lock(g_BuiltinParamsBuildMutex);
    // Checked under the lock, so a thread that waited for another's build does not replace tables
    // that readers may already hold.
    if (g_BuiltinParamsIndex.load(std::memory_order_acquire) != nullptr)
        return;
    // Filled through a local pointer, so no reader can see a table that is half built or not yet
    // sorted.
    auto* tables = new BuiltinParamsIndexTables();
    BuiltinParamsFillTable(tables->objects, kBuiltinParamsObjectMatrixNames, kBuiltinObjectMatrixCount,
                           kBuiltinParamsObjectAliases, std::size(kBuiltinParamsObjectAliases), nullptr);
    // The only two calls that pass a size vector are this one and the next; BuiltinVectorArraySize
    // and BuiltinMatrixArraySize read the results.
    BuiltinParamsFillTable(tables->vectors, kBuiltinParamsVectorNames, kBuiltinVectorCount, kBuiltinParamsVectorAliases,
                           std::size(kBuiltinParamsVectorAliases), &tables->vectorSizes);
    BuiltinParamsFillTable(tables->matrices, kBuiltinParamsMatrixNames, kBuiltinMatrixCount,
                           kBuiltinParamsMatrixAliases, std::size(kBuiltinParamsMatrixAliases), &tables->matrixSizes);
    // With an alias count of 0 the loop over the aliases never runs, so the null list is not read.
    BuiltinParamsFillTable(tables->textures, kBuiltinParamsTextureNames, kBuiltinTextureCount, nullptr, 0, nullptr);
    // Has to stay the last step: from here on other threads use the tables without taking the
    // lock.
    g_BuiltinParamsIndex.store(tables, std::memory_order_release);
}

// Frees the tables. The lock keeps out a Build in progress but not readers, so callers must make
// sure that no lookup is under way. A later lookup simply builds the tables anew.
void Destroy()
{
    std::lock_guard<std::mutex> lock(g_BuiltinParamsBuildMutex);
    // The exchange takes the pointer out before the delete, so new loads see null. Calling this
    // twice, or before any Build, deletes null, which does nothing.
    delete g_BuiltinParamsIndex.exchange(nullptr, std::memory_order_acq_rel);
}

// Only looks, and unlike the Find functions does not trigger a build.
bool IsBuilt()
{
    return g_BuiltinParamsIndex.load(std::memory_order_acquire) != nullptr;
}
} // namespace BuiltinParamNameIndex

// Accepts main names and aliases alike: velto_LightPosition, velto_LightPosition0 and
// glstate_light0_position all give 8. The tables are fetched before the name is examined, so even
// a null name causes the first build.
bool FindBuiltinVector(const char* name, int32_t& index)
{
    return BuiltinParamsFind(BuiltinParamsIndex().vectors, name, index);
}
// An array name gives its first slot: velto_WorldToShadow and velto_WorldToShadow0 both yield 6.
bool FindBuiltinMatrix(const char* name, int32_t& index)
{
    return BuiltinParamsFind(BuiltinParamsIndex().matrices, name, index);
}
// Matches the exact spelling only, so grayscaleRamp gives 5 and greyscaleRamp gives 6.
bool FindBuiltinTexture(const char* name, int32_t& index)
{
    return BuiltinParamsFind(BuiltinParamsIndex().textures, name, index);
}
// Searches the per-object names and their two aliases; _World2Object and velto_WorldToObject both
// give 1.
bool FindBuiltinObjectMatrix(const char* name, int32_t& index)
{
    return BuiltinParamsFind(BuiltinParamsIndex().objects, name, index);
}

// Number of consecutive slots that start at index, as declared by an alias. Slot 87 gives 6, while
// 88, inside the same run, gives 1. The answer depends on the slot alone, so
// velto_CameraWorldClipPlanes0 also reports 6.
int32_t BuiltinVectorArraySize(int32_t index)
{
    const auto& sizes = BuiltinParamsIndex().vectorSizes;
    // The cast makes a negative index huge, so it fails the range test and falls back to 1 like
    // one past the end.
    return static_cast<uint32_t>(index) < sizes.size() ? sizes[index] : 1;
}

// Works like the vector version: slot 6 gives 4, slots 7 to 9 give 1, and an index outside the
// list gives 1 as well. A result of 1 is thus no proof that the index was valid.
int32_t BuiltinMatrixArraySize(int32_t index)
{
    const auto& sizes = BuiltinParamsIndex().matrixSizes;
    return static_cast<uint32_t>(index) < sizes.size() ? sizes[index] : 1;
}
