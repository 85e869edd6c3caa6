/*
 * Turns a list of render items into instanced draws and fills the per-instance property arrays
 * those draws read. InstancingLayout::Build has to run first: it scans the shader's parameter sets
 * and records the array names, their kinds and the chunk size, and with maxInstances at 0 both
 * draw paths return without drawing. For node lists, DrawInstancedNodes cuts the items into
 * ranges, has CreateInstanceSheet and FillInstanceValues produce one sheet per chunk, then issues
 * the draws. DrawMeshInstancedWithProperties instead slices arrays the caller has already filled.
 * Apart from the interned names and the atomic support flag, state lives in the arguments and
 * locals.
 */
#include "Runtime/GfxDevice/Instancing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineCallbacks.h"

namespace
{
// Stays false until CacheInstancingSupport has run, so a query made before that reports no
// support.
std::atomic<bool> g_InstancingSupported{false};

// Bytes of one array element. kInstancingNotInstanced falls to 0 and so takes no room in a sheet.
int32_t InstancingBytesForKind(int32_t kind)
{
    switch (kind)
    {
    case kInstancingFloat:
        return 4;
    case kInstancingVector:
        return 16;
    case kInstancingMatrix:
        return 64;
    default:
        return 0;
    }
}

// Kinds start at 1 for float while sheet types start one lower. kInstancingNotInstanced would give
// -1, so callers skip that kind before converting.
int32_t InstancingSheetType(int32_t kind)
{
    return kind - 1;
}

// Leaves one entry per name, in rising name order. The sort is stable and std::unique keeps the
// first of equal names, so the entry pushed earliest wins: {7, float} followed by {7, not
// instanced} leaves {7, float}. Build relies on this for its second pass.
void InstancingSortUnique(std::vector<InstancingLayout::Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const InstancingLayout::Entry& a, const InstancingLayout::Entry& b)
                     { return a.name < b.name; });
    auto last = std::unique(entries.begin(), entries.end(),
                            [](const InstancingLayout::Entry& a, const InstancingLayout::Entry& b)
                            { return a.name == b.name; });
    entries.erase(last, entries.end());
}

// The sheet element offset of an entry found in the custom sheet of a node.
const uint8_t* InstancingCustomValue(const InstancingRenderNode& node, int32_t offset)
{
    // Gives null when the node has no custom sheet or the property was not found (offset -1);
    // FillInstanceValues then writes zeros.
    return node.customSheet != nullptr && offset >= 0 ? node.customSheet->Data() + offset : nullptr;
}
} // namespace

const InstancingNames& GetInstancingNames()
{
    static InstancingNames names;
    static std::once_flag once;
    // The names are written inside call_once, so threads that arrive together wait until the
    // struct is complete before they read it.
    std::call_once(once,
                   []
                   {
                       // The table has to exist before the first Intern below.
                       if (!IsPropertyNameTableCreated())
                           InitPropertyNameTable();
                       FastPropertyName::Intern(names.drawCallInfo, "VeltoDrawCallInfo");
                       FastPropertyName::Intern(names.baseInstanceID, "velto_BaseInstanceID");
                       FastPropertyName::Intern(names.objectToWorldArray, "velto_ObjectToWorldArray");
                       FastPropertyName::Intern(names.worldToObjectArray, "velto_WorldToObjectArray");
                       FastPropertyName::Intern(names.lodFadeArray, "velto_LODFadeArray");
                       FastPropertyName::Intern(names.spriteColorArray, "velto_SpriteRendererColorArray");
                       FastPropertyName::Intern(names.spriteFlipArray, "velto_SpriteFlipArray");
                   });
    return names;
}

float InstancingLODFadeValue(float value)
{
    if (value <= 0.0f)
        return -value;
    return std::min(std::floor(value * 16.0f), 15.0f) / 16.0f;
}

// Also drops the defaults pointer, which the layout does not own; Build saves it around this call.
void InstancingLayout::Reset()
{
    maxInstances = 0;
    hasObjectToWorld = hasWorldToObject = hasLODFade = hasSpriteFlip = hasSpriteColor = false;
    defaults = nullptr;
    entries.clear();
    instancedCount = 0;
    bytesPerInstance = 0;
}

// Works in two passes over the six stages, where a null set means the stage has nothing to add.
// The first pass collects array members of buffers with type 1 and sizes the instance data. The
// second adds the remaining names as not instanced, so that CanInstanceCustomProperties can refuse
// sheets that override them.
void InstancingLayout::Build(const GpuProgramParameters* const parameterSets[6])
{
    // Reset clears defaults, yet a rebuild has to keep the sheet that was assigned before it.
    const ShaderPropertySheet* keptDefaults = defaults;
    Reset();
    defaults = keptDefaults;
    const InstancingNames& names = GetInstancingNames();
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        const GpuProgramParameters* set = parameterSets[stage];
        if (set == nullptr)
            continue;
        for (const ConstantBufferParameter& cb : set->ConstantBuffers())
        {
            if (cb.type != 1)
                continue;
            for (const ValueParameter& member : cb.block.values)
            {
                // Members that are not arrays hold no per-instance value, and their zero size
                // would also spoil the minimum below.
                if (member.arraySize == 0)
                    continue;
                const uint32_t size = static_cast<uint32_t>(member.arraySize);
                // The smallest array limits the chunk, since a larger instance index would run
                // past it. Zero means no array seen yet: sizes 500 and then 125 give 500 and then
                // 125.
                maxInstances = maxInstances == 0 ? size : std::min(maxInstances, size);
                if ((member.flags & kValueParameterMatrix) != 0)
                {
                    // The built-in arrays become flags rather than entries, because their values
                    // come from node fields and not from custom sheets.
                    if (member.name == names.objectToWorldArray)
                        hasObjectToWorld = true;
                    else if (member.name == names.worldToObjectArray)
                        hasWorldToObject = true;
                    else
                        entries.push_back({member.name.index, kInstancingMatrix});
                }
                else if (member.name == names.lodFadeArray)
                    hasLODFade = true;
                else if (member.name == names.spriteFlipArray)
                    hasSpriteFlip = true;
                else if (member.name == names.spriteColorArray)
                    hasSpriteColor = true;
                else
                    entries.push_back({member.name.index, member.columns == 1 ? kInstancingFloat : kInstancingVector});
            }
        }
    }
    // Without an instanced array, entries is still empty here and the names of the second pass are
    // not collected.
    if (maxInstances == 0)
        return;
    // Several stages can declare the same member. Duplicates have to go before the count and the
    // byte total are taken, or both would be too high.
    InstancingSortUnique(entries);
    instancedCount = static_cast<uint32_t>(entries.size());
    for (const Entry& entry : entries)
        bytesPerInstance += InstancingBytesForKind(entry.kind);
    // Byte sizes here have to match the types that CreateInstanceSheet uses for the same arrays.
    // With both matrices and the LOD fade present, this adds 3 to the count and 64 + 64 + 4 = 132
    // bytes per instance.
    const struct
    {
        bool present;
        uint32_t bytes;
    } builtins[] = {
        {hasObjectToWorld, 64}, {hasWorldToObject, 64}, {hasLODFade, 4}, {hasSpriteFlip, 16}, {hasSpriteColor, 16}};
    for (const auto& builtin : builtins)
    {
        if (builtin.present)
        {
            ++instancedCount;
            bytesPerInstance += builtin.bytes;
        }
    }
    // These entries come after the byte total on purpose, as they take no space in an instance
    // sheet.
    for (int32_t stage = 0; stage < 6; ++stage)
    {
        const GpuProgramParameters* set = parameterSets[stage];
        if (set == nullptr)
            continue;
        for (const ValueParameter& value : set->ValueParameterArray().values)
            entries.push_back({value.name.index, kInstancingNotInstanced});
        for (const ConstantBufferParameter& cb : set->ConstantBuffers())
        {
            if (cb.type == 1)
                continue;
            for (const ValueParameter& member : cb.block.values)
                entries.push_back({member.name.index, kInstancingNotInstanced});
        }
    }
    // Restores the name order that the binary search in CanInstanceCustomProperties needs. A name
    // that is both instanced and plain keeps its instanced entry, which was pushed earlier.
    InstancingSortUnique(entries);
}

// Tells whether the values of a node's custom sheet can move into instance arrays. A property the
// layout does not know is ignored, since it does not affect this shader's entries.
bool InstancingLayout::CanInstanceCustomProperties(const ShaderPropertySheet& sheet) const
{
    // Groups 3 and 4 have to be empty: instance arrays exist just for the float, vector and matrix
    // groups that come before them.
    if (sheet.GroupStart(5) != sheet.GroupStart(3))
        return false;
    for (int32_t i = 0; i < sheet.PropertyCount(); ++i)
    {
        // One instance gets one element, so a property that is itself an array has no place in the
        // instance data.
        if (sheet.ArraySizeAt(i) != 1)
            return false;
        const int32_t name = sheet.NameAt(i).index;
        auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                   [](const Entry& entry, int32_t key) { return entry.name < key; });
        if (it == entries.end() || it->name != name)
            continue;
        // Yields the type in InstancingPropertyKind numbers. A float in the sheet gives 1, so it
        // is refused when the shader declares a vector (2), and also when the name is not
        // instanced (0), which matches no type.
        const int32_t type = i < sheet.GroupStart(1) ? 1 : i < sheet.GroupStart(2) ? 2 : 3;
        if (it->kind != type)
            return false;
    }
    return true;
}

// Lays out the arrays without writing their values; FillInstanceValues has to cover the elements
// before the sheet is used. The reserved sizes come from Build, so an array added here needs its
// count and bytes added there too.
ShaderPropertySheet* InstancingLayout::CreateInstanceSheet(uint32_t instanceCount) const
{
    auto* sheet = new ShaderPropertySheet();
    sheet->ReserveProperties(instancedCount);
    sheet->ReserveData(size_t(instanceCount) * bytesPerInstance);
    const int32_t n = static_cast<int32_t>(instanceCount);
    for (const Entry& entry : entries)
    {
        if (entry.kind != kInstancingNotInstanced)
            sheet->AddArrayProperty(FastPropertyName::FromIndex(entry.name), InstancingSheetType(entry.kind), n);
    }
    const InstancingNames& names = GetInstancingNames();
    if (hasLODFade)
        sheet->AddArrayProperty(names.lodFadeArray, kShaderPropFloat, n);
    if (hasObjectToWorld)
        sheet->AddArrayProperty(names.objectToWorldArray, kShaderPropMatrix, n);
    if (hasWorldToObject)
        sheet->AddArrayProperty(names.worldToObjectArray, kShaderPropMatrix, n);
    if (hasSpriteFlip)
        sheet->AddArrayProperty(names.spriteFlipArray, kShaderPropVector, n);
    if (hasSpriteColor)
        sheet->AddArrayProperty(names.spriteColorArray, kShaderPropVector, n);
    return sheet;
}

// Writes count elements, from firstElement on, into the arrays of a sheet made by
// CreateInstanceSheet. One chunk may need several calls, one for each run of nodes with the same
// custom sheet layout.
void InstancingLayout::FillInstanceValues(ShaderPropertySheet& sheet, uint32_t firstElement,
                                          const InstancingItem* items, uint32_t count,
                                          const InstancingRenderNode* nodes) const
{
    if (count == 0)
        return;
    const InstancingNames& names = GetInstancingNames();
    const InstancingRenderNode& first = nodes[items[0].nodeIndex];
    for (int32_t p = 0; p < sheet.PropertyCount(); ++p)
    {
        const FastPropertyName name = sheet.NameAt(p);
        const int32_t type = p < sheet.GroupStart(1)   ? kShaderPropFloat
                             : p < sheet.GroupStart(2) ? kShaderPropVector
                                                       : kShaderPropMatrix;
        // Past the matrix group the type worked out above would be wrong, so the loop ends.
        if (p >= sheet.GroupStart(3))
            break;
        const int32_t elementSize = ShaderPropertySheet::ElementSize(type);
        const uint32_t capacity = static_cast<uint32_t>(sheet.ArraySizeAt(p));
        if (firstElement >= capacity)
            continue;
        // Clamps the write to the array: with capacity 100 and firstElement 90, a count of 20
        // writes 10 elements.
        const uint32_t writable = std::min(count, capacity - firstElement);
        uint8_t* out = sheet.Data() + sheet.OffsetAt(p) + size_t(firstElement) * elementSize;
        // Built-ins are matched by type as well as name, because a property that shares the name
        // but has another element size must not take this path.
        if (type == kShaderPropFloat && name == names.lodFadeArray)
        {
            for (uint32_t i = 0; i < writable; ++i)
            {
                const float v = InstancingLODFadeValue(nodes[items[i].nodeIndex].lodFade);
                std::memcpy(out + i * 4, &v, 4);
            }
            continue;
        }
        if (type == kShaderPropVector && name == names.spriteColorArray)
        {
            for (uint32_t i = 0; i < writable; ++i)
                std::memcpy(out + i * 16, nodes[items[i].nodeIndex].spriteColor, 16);
            continue;
        }
        if (type == kShaderPropVector && name == names.spriteFlipArray)
        {
            for (uint32_t i = 0; i < writable; ++i)
            {
                const InstancingRenderNode& node = nodes[items[i].nodeIndex];
                // The sign is a scale factor for x and y; the last two components are unused
                // padding set to zero.
                const float flip[4] = {node.flipX ? -1.0f : 1.0f, node.flipY ? -1.0f : 1.0f, 0.0f, 0.0f};
                std::memcpy(out + i * 16, flip, 16);
            }
            continue;
        }
        if (type == kShaderPropMatrix && (name == names.objectToWorldArray || name == names.worldToObjectArray))
        {
            const bool inverse = name == names.worldToObjectArray;
            for (uint32_t i = 0; i < writable; ++i)
            {
                Matrix4x4f m = nodes[items[i].nodeIndex].objectToWorld;
                // Inverts the local copy in place, so the node keeps its matrix. The routine
                // expects an affine transform.
                if (inverse)
                    InverseOfAffine(m, m);
                std::memcpy(out + i * 64, &m, 64);
            }
            continue;
        }
        // User properties: the offset is looked up once, in the first node's
        // custom sheet; all items of one call share its layout.
        const int32_t offset = first.customSheet != nullptr
                                   ? (type == kShaderPropFloat    ? first.customSheet->FindFloatValueOffset(name)
                                      : type == kShaderPropVector ? first.customSheet->FindVectorValueOffset(name)
                                                                  : first.customSheet->FindMatrixValueOffset(name))
                                   : -1;
        // An offset of -1 means the first node has no such property; the whole run then takes the
        // shader default below.
        if (offset >= 0)
        {
            for (uint32_t i = 0; i < writable; ++i)
            {
                const uint8_t* value = InstancingCustomValue(nodes[items[i].nodeIndex], offset);
                if (value != nullptr)
                    std::memcpy(out + size_t(i) * elementSize, value, elementSize);
                else
                    std::memset(out + size_t(i) * elementSize, 0, elementSize);
            }
            continue;
        }
        // Sized for the largest element, a matrix. It stays zero when there is no defaults sheet
        // or the property is not in it.
        uint8_t fallback[64] = {};
        if (defaults != nullptr)
        {
            const int32_t index = defaults->FindProperty(name, type);
            if (index >= 0)
                std::memcpy(fallback, defaults->Data() + defaults->OffsetAt(index), elementSize);
        }
        for (uint32_t i = 0; i < writable; ++i)
            std::memcpy(out + size_t(i) * elementSize, fallback, elementSize);
    }
}

namespace
{
// A run of items whose custom sheets share one layout, filled by one FillInstanceValues call.
// elementOffset counts from the start of the chunk, not of the item list.
struct InstancingValueRange
{
    uint32_t firstItem;
    uint32_t count;
    uint32_t elementOffset;
};

// A run of items drawn by one DrawBuffers call. instanceOffset counts within the chunk, and setup
// says that the prepare callback has to run before the draw.
struct InstancingDrawRange
{
    uint32_t firstItem;
    uint32_t count;
    uint32_t instanceOffset;
    bool setup;
};

// Stands for the layout of a custom sheet. Two nodes may share property offsets only if both the
// hash and the data size agree.
struct InstancingSheetKey
{
    int32_t layoutHash;
    size_t dataSize;
    bool operator!=(const InstancingSheetKey& other) const
    {
        return layoutHash != other.layoutHash || dataSize != other.dataSize;
    }
};

InstancingSheetKey InstancingKeyOf(const InstancingRenderNode& node)
{
    // Nodes without a custom sheet share one key, so they stay together in one value range.
    if (node.customSheet == nullptr)
        return {0, 0};
    return {node.customLayoutHash, node.customSheet->DataSize()};
}

// The base differs between draw ranges of a chunk, so this has to run before the DrawBuffers call
// it belongs to.
void InstancingApplyBaseInstance(GfxDevice& device, ShaderPropertySheet& drawCallSheet, float value)
{
    drawCallSheet.SetFloat(GetInstancingNames().baseInstanceID, 0, value);
    device.SetShaderPropertiesCopied(drawCallSheet);
}
} // namespace

namespace
{
// Whether item i starts a new draw after the range that began at item first.
using InstancingDrawKeyChanged = bool (*)(const InstancingRenderNode* nodes, const InstancingItem& first,
                                          const InstancingItem& item);

// Compares mesh and submesh alone. Items that differ in material or pass are not told apart here,
// so the caller has to group them beforehand.
bool MeshDrawKeyChanged(const InstancingRenderNode* nodes, const InstancingItem& first, const InstancingItem& item)
{
    return nodes[item.nodeIndex].meshKey != nodes[first.nodeIndex].meshKey || item.subMeshIndex != first.subMeshIndex;
}

// The lowest bit of the key is shifted out: keys 6 and 7 count as equal, 7 and 8 do not. Draw
// parameters are measured against the first item of the range, so small steps cannot add up along
// a long run.
bool SpriteDrawKeyChanged(const InstancingRenderNode* nodes, const InstancingItem& first, const InstancingItem& item)
{
    const InstancingRenderNode& a = nodes[first.nodeIndex];
    const InstancingRenderNode& b = nodes[item.nodeIndex];
    // The whole key: render data told apart only in high bits must not
    // share one sprite's buffers.
    if ((a.spriteDataKey >> 1) != (b.spriteDataKey >> 1))
        return true;
    float distance = 0.0f;
    for (int32_t k = 0; k < 4; ++k)
    {
        const float d = a.spriteDrawParameters[k] - b.spriteDrawParameters[k];
        distance += d * d;
    }
    // The distance is squared: a difference of 0.00002 in one parameter gives 4e-10 and splits the
    // draw, while 0.000005 gives 2.5e-11 and does not.
    return distance > kInstancedSpriteParameterTolerance;
}

// First cuts the items into value ranges and draw ranges, both of which also end at chunk borders,
// then walks the draw ranges. With m = 3 and meshes A A B B B, the draws are A at offset 0 (2
// instances), B at 2 (1 instance), and in the next chunk B at 0 (2 instances).
void DrawInstancedNodes(GfxDevice& device, const InstancingLayout& layout, const InstancingRenderNode* nodes,
                        const InstancingItem* items, uint32_t itemCount, uint32_t channels,
                        PrepareInstancedMeshDraw prepare, InstancingDrawKeyChanged drawKeyChangedAt,
                        bool prepareEveryRange)
{
    const uint32_t m = layout.maxInstances;
    if (itemCount == 0 || m == 0)
        return;
    // The winding is set once from the first item, so the items of one call have to agree on this
    // flag.
    device.SetTransformWinding((nodes[items[0].nodeIndex].flags & 4) != 0);

    std::vector<InstancingValueRange> valueRanges;
    std::vector<InstancingDrawRange> drawRanges;
    uint32_t placed = 0;
    for (uint32_t i = 0; i < itemCount; ++i)
    {
        const InstancingRenderNode& node = nodes[items[i].nodeIndex];
        // The chunk holds m items, so this item opens a new one and offsets start again from 0.
        const bool full = i > 0 && placed == m;
        if (full)
            placed = 0;
        const bool keyChanged =
            i == 0 || InstancingKeyOf(node) != InstancingKeyOf(nodes[items[valueRanges.back().firstItem].nodeIndex]);
        if (i == 0 || full || keyChanged)
        {
            const uint32_t offset = full || i == 0 ? 0 : valueRanges.back().elementOffset + valueRanges.back().count;
            valueRanges.push_back({i, 0, offset});
        }
        ++valueRanges.back().count;
        // This stays false when just the chunk is full, so a mesh range that continues in the next
        // chunk gets setup = false and reuses the prepared draw.
        const bool drawKeyChanged = i == 0 || drawKeyChangedAt(nodes, items[drawRanges.back().firstItem], items[i]);
        if (i == 0 || full || drawKeyChanged)
        {
            const uint32_t offset = full || i == 0 ? 0 : drawRanges.back().instanceOffset + drawRanges.back().count;
            drawRanges.push_back({i, 0, offset, drawKeyChanged || prepareEveryRange});
        }
        ++drawRanges.back().count;
        ++placed;
    }

    ShaderPropertySheet drawCallSheet;
    drawCallSheet.SetFloat(GetInstancingNames().baseInstanceID, 0, 0.0f);
    // Moves forward across chunks. No value range crosses a chunk border, so the fill loop below
    // stops exactly at chunkCount.
    size_t nextValueRange = 0;
    bool prepared = false;
    InstancedMeshDraw mesh;
    for (const InstancingDrawRange& range : drawRanges)
    {
        // Offset 0 marks the first draw range of a chunk, as later ones start after at least one
        // instance. The sheet has to be set here, before the chunk's first draw.
        if (range.instanceOffset == 0)
        {
            // The last chunk may be short: 5 items with m = 3 give chunks of 3 and 2.
            const uint32_t chunkCount = std::min(m, itemCount - range.firstItem);
            ShaderPropertySheet* sheet = layout.CreateInstanceSheet(chunkCount);
            uint32_t filled = 0;
            while (filled < chunkCount && nextValueRange < valueRanges.size())
            {
                const InstancingValueRange& values = valueRanges[nextValueRange++];
                layout.FillInstanceValues(*sheet, values.elementOffset, items + values.firstItem, values.count, nodes);
                filled += values.count;
            }
            device.SetShaderPropertiesShared(*sheet);
            // Gives up the reference from CreateInstanceSheet; the sheet must not be touched here
            // afterwards.
            sheet->UnrefAndDelete();
        }
        if (range.setup)
        {
            const InstancingItem& item = items[range.firstItem];
            mesh = InstancedMeshDraw();
            // If prepare is null or fails, this range and the following ones without setup are
            // skipped. Their values still occupy the sheet, so the offsets of later ranges stay
            // right.
            prepared = prepare != nullptr && prepare(nodes[item.nodeIndex], item.subMeshIndex, channels, mesh);
        }
        if (!prepared)
            continue;
        // The added half keeps the float away from a whole number, so that truncating it gives the
        // offset even after slight rounding: 3.5 gives 3.
        InstancingApplyBaseInstance(device, drawCallSheet, static_cast<float>(range.instanceOffset) + 0.5f);
        // Edits a copy, because mesh may serve another range in the next chunk.
        DrawRange draw = mesh.range;
        draw.instanceCount = range.count;
        draw.baseInstance = range.instanceOffset;
        device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, &draw, 1, mesh.declaration, channels);
    }
}
} // namespace

// Calls prepare when the mesh or submesh changes, and not for a chunk border alone.
void DrawInstancedMeshNodes(GfxDevice& device, const InstancingLayout& layout, const InstancingRenderNode* nodes,
                            const InstancingItem* items, uint32_t itemCount, uint32_t channels,
                            PrepareInstancedMeshDraw prepare)
{
    DrawInstancedNodes(device, layout, nodes, items, itemCount, channels, prepare, &MeshDrawKeyChanged, false);
}

// Unlike the mesh form, a chunk border inside a run of the same sprite also calls prepare again.
void DrawInstancedSpriteNodes(GfxDevice& device, const InstancingLayout& layout, const InstancingRenderNode* nodes,
                              const InstancingItem* items, uint32_t itemCount, uint32_t channels,
                              PrepareInstancedMeshDraw prepare)
{
    DrawInstancedNodes(device, layout, nodes, items, itemCount, channels, prepare, &SpriteDrawKeyChanged, true);
}

// Nothing is drawn if sheet lacks the object-to-world array. Other instanced properties may be
// shorter or absent: gaps are filled from the layout's defaults, or with zeros.
void DrawMeshInstancedWithProperties(GfxDevice& device, const InstancingLayout& layout,
                                     const ShaderPropertySheet& sheet, const InstancedMeshDraw& mesh, uint32_t channels)
{
    const InstancingNames& names = GetInstancingNames();
    const uint32_t m = layout.maxInstances;
    const int32_t matrixIndex = sheet.FindProperty(names.objectToWorldArray, kShaderPropMatrix);
    const uint32_t c = matrixIndex >= 0 ? static_cast<uint32_t>(sheet.ArraySizeAt(matrixIndex)) : 0;
    if (c == 0 || m == 0)
        return;
    ShaderPropertySheet drawCallSheet;
    // One base serves the whole call, since the arrays set for a chunk begin at element 0.
    InstancingApplyBaseInstance(device, drawCallSheet, 0.0f);

    // An instanced property present in sheet, with its index and length kept so that the chunk
    // loop need not search again.
    struct Found
    {
        InstancingLayout::Entry entry;
        int32_t index;
        uint32_t arraySize;
    };
    std::vector<Found> found;
    std::vector<InstancingLayout::Entry> missing;
    for (const InstancingLayout::Entry& entry : layout.entries)
    {
        if (entry.kind == kInstancingNotInstanced)
            continue;
        const int32_t index =
            sheet.FindProperty(FastPropertyName::FromIndex(entry.name), InstancingSheetType(entry.kind));
        if (index >= 0)
            found.push_back({entry, index, static_cast<uint32_t>(sheet.ArraySizeAt(index))});
        else
            missing.push_back(entry);
    }
    // Writes one element, so out needs room for up to 64 bytes.
    auto defaultValue = [&](const InstancingLayout::Entry& entry, uint8_t* out)
    {
        const int32_t size = InstancingBytesForKind(entry.kind);
        std::memset(out, 0, size);
        if (layout.defaults == nullptr)
            return;
        const int32_t index =
            layout.defaults->FindProperty(FastPropertyName::FromIndex(entry.name), InstancingSheetType(entry.kind));
        if (index >= 0)
            std::memcpy(out, layout.defaults->Data() + layout.defaults->OffsetAt(index), size);
    };
    if (!missing.empty())
    {
        // The size of the largest chunk. These arrays hold one repeated value, so they are set
        // once before the loop and also suit a shorter last chunk.
        const uint32_t n = std::min(c, m);
        auto* defaultsSheet = new ShaderPropertySheet();
        for (const InstancingLayout::Entry& entry : missing)
        {
            const int32_t type = InstancingSheetType(entry.kind);
            const int32_t size = InstancingBytesForKind(entry.kind);
            uint8_t value[64];
            defaultValue(entry, value);
            std::vector<uint8_t> values(size_t(n) * size);
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(values.data() + size_t(i) * size, value, size);
            defaultsSheet->SetArray(FastPropertyName::FromIndex(entry.name), type, values.data(),
                                    static_cast<int32_t>(n));
        }
        device.SetShaderPropertiesShared(*defaultsSheet);
        defaultsSheet->UnrefAndDelete();
    }
    const uint8_t* matrices = sheet.Data() + sheet.OffsetAt(matrixIndex);
    for (uint32_t f = 0; f < c; f += m)
    {
        const uint32_t n = std::min(c - f, m);
        // The caller's sheet can be used directly just for the first chunk, whose elements start
        // at 0, and if no found array is shorter than the chunk. With c = 250 and m = 100, chunk 0
        // may use it, while the chunks at 100 and 200 are copied.
        const bool wholeSheet =
            f == 0 && std::all_of(found.begin(), found.end(), [&](const Found& x) { return x.arraySize >= n; });
        ShaderPropertySheet* built = nullptr;
        if (wholeSheet)
        {
            device.SetShaderPropertiesShared(sheet);
            // The inverses are computed here, so they need an extra sheet beside the caller's.
            if (layout.hasWorldToObject)
                built = new ShaderPropertySheet();
        }
        else
        {
            built = new ShaderPropertySheet();
            for (const Found& x : found)
            {
                const int32_t size = InstancingBytesForKind(x.entry.kind);
                std::vector<uint8_t> values(size_t(n) * size);
                uint8_t fallback[64];
                defaultValue(x.entry, fallback);
                const uint8_t* source = sheet.Data() + sheet.OffsetAt(x.index);
                for (uint32_t i = 0; i < n; ++i)
                {
                    const uint32_t element = f + i;
                    // Elements past the end of a short array take the default. With 130 values and
                    // the chunk at 100, instances 0 to 29 are copied and the rest get the
                    // fallback.
                    std::memcpy(values.data() + size_t(i) * size,
                                element < x.arraySize ? source + size_t(element) * size : fallback, size);
                }
                built->SetArray(FastPropertyName::FromIndex(x.entry.name), InstancingSheetType(x.entry.kind),
                                values.data(), static_cast<int32_t>(n));
            }
            // Build keeps this array out of entries, so the loop over found does not cover it.
            if (layout.hasObjectToWorld)
                built->SetArray(names.objectToWorldArray, kShaderPropMatrix, matrices + size_t(f) * 64,
                                static_cast<int32_t>(n));
        }
        // Null when the caller's sheet was enough and the shader has no inverse array.
        if (built != nullptr)
        {
            if (layout.hasWorldToObject)
            {
                std::vector<Matrix4x4f> inverses(n);
                for (uint32_t i = 0; i < n; ++i)
                {
                    Matrix4x4f mtx;
                    std::memcpy(&mtx, matrices + size_t(f + i) * 64, 64);
                    InverseOfAffine(mtx, inverses[i]);
                }
                built->SetArray(names.worldToObjectArray, kShaderPropMatrix, inverses.data(), static_cast<int32_t>(n));
            }
            device.SetShaderPropertiesShared(*built);
            built->UnrefAndDelete();
        }
        DrawRange draw = mesh.range;
        draw.instanceCount = n;
        device.DrawBuffers(mesh.indexBuffer, mesh.streams, mesh.streamCount, &draw, 1, mesh.declaration, channels);
    }
}

void CacheInstancingSupport()
{
    // The release store pairs with the acquire load in IsInstancingSupported.
    g_InstancingSupported.store(GetGraphicsCaps().instancingSupported, std::memory_order_release);
}
bool IsInstancingSupported()
{
    return g_InstancingSupported.load(std::memory_order_acquire);
}

void RegisterInstancingSupportCallback()
{
    // Registered once however often the composition root runs.
    GetEngineCallbacks().GfxDeviceCreated.Unregister(&CacheInstancingSupport, nullptr);
    // The function and the null pointer have to match what Unregister is given, or the entry would
    // not be found again.
    GetEngineCallbacks().GfxDeviceCreated.Register(&CacheInstancingSupport, nullptr, nullptr);
}

// Ends the updates but leaves the cached flag at its last value.
void UnregisterInstancingSupportCallback()
{
    GetEngineCallbacks().GfxDeviceCreated.Unregister(&CacheInstancingSupport, nullptr);
}
