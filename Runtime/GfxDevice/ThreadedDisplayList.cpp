/*
 * Plays a recorded block of command bytes again with fresh values at its patch positions. The
 * constructor copies the bytes and keeps the patches that fit; each Call then computes one block
 * of values from the sheet and the client's built-in state. When the client serializes, the block
 * follows the call command and DisplayListApplyStreamPatches copies it into the list; otherwise
 * WritePatchValues does so at once and the worker plays the list. Block, stream and both copy
 * loops share one layout, kinds 0 to 4 and patch order within a kind, with no lengths stored, so
 * they must change together.
 */
#include "Runtime/GfxDevice/ThreadedDisplayList.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// Bytes per element for the float, vector and matrix kinds. Kinds 3 and 4 have no entry here, so
// callers must check for kind < 3 before indexing.
constexpr size_t kDisplayListElementSize[3] = {4, 16, 64};
constexpr size_t kDisplayListTextureBytes = 12;
constexpr size_t kDisplayListBufferBytes = 4;

// The bytes one patch takes in the data and in a call's value block.
size_t DisplayListPatchLength(int32_t kind, const DisplayListPatch& patch)
{
    if (kind < 3)
        return kDisplayListElementSize[kind] * patch.requiredCount;
    return kind == kDisplayListPatchTexture ? kDisplayListTextureBytes : kDisplayListBufferBytes;
}

int32_t DisplayListBuiltinKind(int32_t name)
{
    // The top two bits select the built-in array: 0x40000005 shifts down to 1 and has index 5, so
    // it names vector 5. The test for -1 comes first because that value has both top bits set and
    // would read as a built-in texture.
    return name == -1 ? 0 : static_cast<int32_t>((static_cast<uint32_t>(name) >> 30) & 3u);
}
int32_t DisplayListBuiltinIndex(int32_t name)
{
    return name & 0x3FFFFFFF;
}

// Finds a sheet property of the kind by name: offset and stored count.
bool DisplayListFindProperty(const ShaderPropertySheet* sheet, int32_t name, int32_t kind, uint32_t& offset,
                             uint32_t& count)
{
    if (sheet == nullptr || name == -1)
        return false;
    const int32_t index = sheet->FindProperty(FastPropertyName::FromIndex(name), kind);
    if (index < 0)
        return false;
    offset = sheet->OffsetAt(index);
    // A property with an array size of 0 still counts as one stored element.
    count = static_cast<uint32_t>(std::max(sheet->ArraySizeAt(index), 1));
    return true;
}

// Fills exactly requiredCount elements at out, from the built-in state or from the sheet, and pads
// what the source can't supply. Writing the full length matters because the caller moves on by
// that length whatever was found.
void DisplayListNumericValue(const DisplayListPatch& patch, int32_t kind, const ShaderPropertySheet* sheet,
                             const GfxDevice& device, uint8_t* out)
{
    const size_t element = kDisplayListElementSize[kind];
    const uint32_t required = patch.requiredCount;
    uint32_t written = 0;
    const int32_t builtin = DisplayListBuiltinKind(patch.name);
    if (builtin != 0)
    {
        const BuiltinShaderState& state = device.GetBuiltinState();
        const int32_t index = DisplayListBuiltinIndex(patch.name);
        const void* source = nullptr;
        size_t available = 0;
        // The index comes from a 30-bit mask and is never negative, so only the upper bound needs
        // a test. An index past the end leaves source null and the whole patch gets defaults.
        if (builtin == 1 && index < kBuiltinVectorCount)
        {
            source = &state.vectors[index];
            // Counts the bytes from the indexed entry to the end of its array, so a patch of
            // several elements may take consecutive entries but can't read beyond the last one.
            available = size_t(kBuiltinVectorCount - index) * sizeof(BuiltinVector4);
        }
        else if (builtin == 2 && index < kBuiltinMatrixCount)
        {
            source = &state.matrices[index];
            available = size_t(kBuiltinMatrixCount - index) * sizeof(Matrix4x4f);
        }
        else if (builtin == 3 && index < kBuiltinTextureCount)
        {
            source = &state.textures[index];
            available = size_t(kBuiltinTextureCount - index) * sizeof(BuiltinTextureSlot);
        }
        const size_t bytes = std::min(available, element * required);
        if (source != nullptr)
            std::memcpy(out, source, bytes);
        // Counted in elements of the patch's kind, not of the source array: a float patch needing
        // 4 that copies 16 bytes has 4 written. An element copied only in part is not counted, and
        // the padding loop overwrites it.
        written = static_cast<uint32_t>(bytes / element);
    }
    else
    {
        uint32_t offset = 0;
        uint32_t stored = 0;
        bool found = false;
        if (patch.sheetOffset < 0)
            found = DisplayListFindProperty(sheet, patch.name, kind, offset, stored);
        else if (sheet != nullptr)
        {
            offset = static_cast<uint32_t>(patch.sheetOffset);
            stored = patch.storedCount;
            found = true;
        }
        // A found property implies a sheet, since both ways of setting the flag require one. The
        // copy takes the smallest of three counts: with 100 bytes of data, offset 64 and 16-byte
        // vectors the limit is 36 / 16 = 2, so a patch needing 4 with 4 stored copies 2 and pads
        // 2.
        if (found)
        {
            // Never past the sheet's data.
            const size_t limit = offset < sheet->DataSize() ? (sheet->DataSize() - offset) / element : 0;
            written = static_cast<uint32_t>(std::min<size_t>({stored, required, limit}));
            std::memcpy(out, sheet->Data() + offset, written * element);
        }
    }
    // Missing floats and vectors become zero and missing matrices become identity. With no sheet
    // or no such property, this loop produces the entire value.
    for (uint32_t i = written; i < required; ++i)
    {
        uint8_t* slot = out + i * element;
        std::memset(slot, 0, element);
        if (kind == kDisplayListPatchMatrix)
        {
            Matrix4x4f identity;
            identity.MakeIdentity();
            std::memcpy(slot, &identity, sizeof(identity));
        }
    }
}

// Only the texture ID is looked up for the call; unit and sampler come from the patch itself. If
// no source is found, all three become 0, not just the ID.
void DisplayListTextureValue(const DisplayListPatch& patch, const ShaderPropertySheet* sheet, const GfxDevice& device,
                             uint8_t* out)
{
    TextureBinding binding;
    binding.textureID = 0;
    bool found = false;
    if (DisplayListBuiltinKind(patch.name) == 3)
    {
        const int32_t index = DisplayListBuiltinIndex(patch.name);
        if (index < kBuiltinTextureCount)
        {
            binding.textureID = device.GetBuiltinState().textures[index].values[0];
            found = true;
        }
    }
    else if (sheet != nullptr)
    {
        // At the recorded offset, or the call's sheet's property of the name.
        const int32_t offset = patch.sheetOffset >= 0 ? patch.sheetOffset
                               : patch.name != -1
                                   ? sheet->FindTextureValueOffset(FastPropertyName::FromIndex(patch.name))
                                   : -1;
        // The whole property value must lie inside the sheet's data, otherwise the texture counts
        // as not found.
        if (offset >= 0 && size_t(offset) + sizeof(TexturePropertyValue) <= sheet->DataSize())
        {
            TexturePropertyValue value;
            std::memcpy(&value, sheet->Data() + offset, sizeof(value));
            binding.textureID = value.textureID;
            found = true;
        }
    }
    if (found)
    {
        binding.unit = patch.textureValueA;
        binding.sampler = patch.textureValueB;
    }
    else
        binding = TextureBinding{0, 0, 0};
    std::memcpy(out, &binding, sizeof(binding));
}

// Writes 4 bytes in every case, 0 when nothing is found. A recorded offset that doesn't fit the
// sheet does not fall back to the lookup by name.
void DisplayListBufferValue(const DisplayListPatch& patch, const ShaderPropertySheet* sheet, uint8_t* out)
{
    int32_t value = 0;
    uint32_t offset = 0;
    uint32_t count = 0;
    if (patch.sheetOffset >= 0 && sheet != nullptr && size_t(patch.sheetOffset) + 4 <= sheet->DataSize())
        std::memcpy(&value, sheet->Data() + patch.sheetOffset, 4);
    else if (patch.sheetOffset < 0 && DisplayListFindProperty(sheet, patch.name, kShaderPropBuffer, offset, count) &&
             size_t(offset) + 4 <= sheet->DataSize())
        std::memcpy(&value, sheet->Data() + offset, 4);
    std::memcpy(out, &value, 4);
}
} // namespace

// Bindings are copied whole into 12-byte slots, so a change in the struct's size would shift each
// value that follows in the block.
static_assert(sizeof(TextureBinding) == kDisplayListTextureBytes);

// Takes over one reference for each entry of nested without adding its own; the destructor gives
// them back. The client is held by reference and must outlive any Call.
ThreadedDisplayList::ThreadedDisplayList(GfxDeviceClient& client, const void* data, uint32_t size,
                                         const DisplayListPatches& patches, std::vector<ThreadedDisplayList*> nested)
    : m_Client(client)
    , m_Data(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
    , m_Nested(std::move(nested))
{
    for (int32_t kind = 0; kind < kDisplayListPatchKinds; ++kind)
    {
        // A patch must lie inside the recorded bytes, or writing it would
        // overrun the list.
        for (const DisplayListPatch& patch : patches[kind])
        {
            const uint64_t length = DisplayListPatchLength(kind, patch);
            // Testing the position first keeps the subtraction from wrapping. In a list of 100
            // bytes, a 32-byte patch at 64 is kept because 36 bytes remain, while one at 72 is
            // skipped because only 28 do; the recorded bytes there then stay as they are.
            if (patch.dataPosition > size || length > size - patch.dataPosition)
                continue;
            m_Patches[kind].push_back(patch);
            if (kind < 3)
                m_Counts[kind] += patch.requiredCount;
        }
    }
}

ThreadedDisplayList::~ThreadedDisplayList()
{
    for (ThreadedDisplayList* nested : m_Nested)
        nested->Release();
}

void ThreadedDisplayList::Release()
{
    Unref(kMemGfxDevice);
}

bool ThreadedDisplayList::HasPatches() const
{
    for (const auto& patches : m_Patches)
    {
        if (!patches.empty())
            return true;
    }
    return false;
}

// Must equal the sum of DisplayListPatchLength over the kept patches, since the block is filled
// without further bounds checks. One patch of 3 floats, one matrix and one texture give 12 + 64 +
// 12 = 88 bytes.
size_t ThreadedDisplayList::PatchBlockSize() const
{
    return m_Counts[0] * 4 + m_Counts[1] * 16 + m_Counts[2] * 64 + m_Patches[3].size() * kDisplayListTextureBytes +
           m_Patches[4].size() * kDisplayListBufferBytes;
}

// Reads the built-in state at the time of the call, so a queued call carries the values that held
// when it was made.
std::vector<uint8_t> ThreadedDisplayList::DisplayListComputePatches(const ShaderPropertySheet* properties) const
{
    std::vector<uint8_t> values(PatchBlockSize());
    GfxDevice& device = m_Client;
    uint8_t* out = values.data();
    for (int32_t kind = 0; kind < 3; ++kind)
    {
        for (const DisplayListPatch& patch : m_Patches[kind])
        {
            DisplayListNumericValue(patch, kind, properties, device, out);
            out += kDisplayListElementSize[kind] * patch.requiredCount;
        }
    }
    for (const DisplayListPatch& patch : m_Patches[3])
    {
        DisplayListTextureValue(patch, properties, device, out);
        out += kDisplayListTextureBytes;
    }
    for (const DisplayListPatch& patch : m_Patches[4])
    {
        DisplayListBufferValue(patch, properties, out);
        out += kDisplayListBufferBytes;
    }
    return values;
}

// Overwrites the list's own bytes. Nothing is restored afterwards, because the next call writes
// the same positions again.
void ThreadedDisplayList::WritePatchValues(const uint8_t* values)
{
    for (int32_t kind = 0; kind < kDisplayListPatchKinds; ++kind)
    {
        for (const DisplayListPatch& patch : m_Patches[kind])
        {
            const size_t length = DisplayListPatchLength(kind, patch);
            std::memcpy(m_Data.data() + patch.dataPosition, values, length);
            values += length;
        }
    }
}

// Must read exactly what Call wrote, one read per patch. No count is needed in the stream: both
// sides walk the same patches, which don't change after construction.
void ThreadedDisplayList::DisplayListApplyStreamPatches(ThreadedStreamBuffer& stream)
{
    for (int32_t kind = 0; kind < kDisplayListPatchKinds; ++kind)
    {
        for (const DisplayListPatch& patch : m_Patches[kind])
        {
            const size_t length = DisplayListPatchLength(kind, patch);
            if (const void* source = stream.GetReadData(static_cast<uint32_t>(length)))
                std::memcpy(m_Data.data() + patch.dataPosition, source, length);
        }
    }
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    GfxDeviceClient& client = m_Client;
    if (client.IsSerializing())
    {
        // The stream carries only a raw pointer, so the reference is taken before the pointer is
        // written.
        AddRef();
        client.WriteCommandId(kGfxCmdDisplayListCall);
        ThreadedStreamBuffer& stream = *client.GetCurrentStream();
        stream.WriteValueType<ThreadedDisplayList*>(this);
        if (HasPatches())
        {
            const std::vector<uint8_t> values = DisplayListComputePatches(properties);
            // Kind by kind, in patch order, as DisplayListApplyStreamPatches reads them.
            const uint8_t* cursor = values.data();
            for (int32_t kind = 0; kind < kDisplayListPatchKinds; ++kind)
            {
                for (const DisplayListPatch& patch : m_Patches[kind])
                {
                    const size_t length = DisplayListPatchLength(kind, patch);
                    if (void* target = stream.GetWriteData(static_cast<uint32_t>(length)))
                        std::memcpy(target, cursor, length);
                    cursor += length;
                }
            }
        }
        client.NoteDisplayListCall(this);
        client.Submit();
    }
    else
    {
        // The temporary vector lives until the end of this statement, so the pointer stays valid
        // during the copy.
        if (HasPatches())
            WritePatchValues(DisplayListComputePatches(properties).data());
        if (GfxDeviceWorker* worker = client.GetWorker())
            worker->PlayDisplayList(this);
    }
    // Both paths end by setting the client's own state to what the list leaves behind, without
    // waiting for a queued replay. A list that set no shaders leaves the active stages alone.
    if (m_ShadersSet)
    {
        for (int32_t i = 0; i < 6; ++i)
            client.GetCurrentContext().activeStages[i] = m_ActiveStages[i];
    }
    client.SetRecordedValue(m_RecordedValue);
}
