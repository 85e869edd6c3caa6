/*
 * Joins texture packages into a linked block and renders pixels from that block, in two halves
 * that share only the block's byte layout and a few helpers. On the linker side, packages are
 * pushed into a handle, constants and override outputs are added, outputs are selected, and the
 * link writes the block into a buffer the handle owns. On the render side, a handle copies the
 * block's records, takes input values and output requests, and computes the requested outputs
 * inside ptxHandleStart, passing them on through the context's callbacks. Handles point back to
 * their context without owning it, so the context has to outlive them. File-level atomics hold the
 * live render handle count and the failures that tests inject.
 */
#include "Platform/proctex/ProcTexKit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace
{
// One graph input, used by both halves. The four values are raw 32-bit patterns, so float inputs
// are kept bit for bit.
struct Input
{
    uint32_t uid = 0;
    uint32_t type = 0;
    int32_t value[4] = {0, 0, 0, 0};
};

// One graph output. The linker fills in source, format and mipmaps for overrides; a render handle
// reads format and mipmaps from the block and leaves source at 0.
struct Output
{
    uint32_t uid = 0;
    uint32_t source = 0; // the output an override was made from, else 0
    uint32_t baseColour = 0;
    uint32_t format = 0;
    // Zero or less asks for the full chain down to 1 x 1.
    int32_t mipmaps = 1;
};

// One slot per ProcTexCall value. The fields are atomic because handles driven by different
// threads share the slots.
struct InjectedFailure
{
    std::atomic<uint32_t> code{0};
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> skip{0};
};
InjectedFailure s_Failures[kProcTexCallCount];
std::atomic<int32_t> s_LiveHandles{0};

// Spends one planned step for this kind of call and returns the code to answer, or 0 to carry on.
// With skip 1 and count 2, the first call passes, the next two fail and the fourth passes.
uint32_t Injected(ProcTexCall call)
{
    InjectedFailure& failure = s_Failures[call];
    if (failure.count.load() <= 0)
        return kProcTexOk;
    if (failure.skip.load() > 0)
    {
        failure.skip.fetch_sub(1);
        return kProcTexOk;
    }
    // Tests the value from before the subtraction, so when two threads compete for the last
    // failure only one gets it. The count may drop below zero, which the first test also treats as
    // nothing planned.
    if (failure.count.fetch_sub(1) <= 0)
        return kProcTexOk;
    return failure.code.load();
}

// Builds the value byte by byte, so the result depends on neither the host's byte order nor the
// pointer's alignment.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void WriteU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Record sizes in bytes: an input is six 32-bit words, a package output two and a linked output
// four. The readers and writers below must change together with these.
constexpr size_t kInputRecordSize = 24;
constexpr size_t kOutputRecordSize = 8;
constexpr size_t kLinkedOutputRecordSize = 16;

// count input records {UID, type, 4 values}; the bytes after them. The
// caller has checked that they are there.
const uint8_t* ReadInputRecords(const uint8_t* p, uint64_t count, std::vector<Input>& inputs)
{
    // The pointer advances with the index, so after the loop it stands on the first output record.
    for (uint64_t i = 0; i < count; ++i, p += kInputRecordSize)
    {
        Input input;
        input.uid = ReadU32(p);
        input.type = ReadU32(p + 4);
        for (int c = 0; c < 4; ++c)
            input.value[c] = int32_t(ReadU32(p + 8 + 4 * c));
        inputs.push_back(input);
    }
    return p;
}

// Parses a package; false on damaged data (counts bounded by the bytes given).
bool ParsePackage(const uint8_t* data, size_t size, std::vector<Input>& inputs, std::vector<Output>& outputs)
{
    // The size test comes before the first read and also keeps size - 12 below from wrapping.
    if (data == nullptr || size < 12 || ReadU32(data) != kProcTexPackageMagic)
        return false;
    const uint64_t inputCount = ReadU32(data + 4);
    const uint64_t outputCount = ReadU32(data + 8);
    // The counts are widened to 64 bits so the products cannot wrap, and the total must match
    // exactly, so trailing bytes are refused too. One input and two outputs need 24 + 16 bytes
    // after the header, 52 in all.
    if (inputCount * kInputRecordSize + outputCount * kOutputRecordSize != size - 12)
        return false;
    const uint8_t* p = data + 12;
    p = ReadInputRecords(p, inputCount, inputs);
    for (uint64_t i = 0; i < outputCount; ++i, p += kOutputRecordSize)
    {
        Output output;
        output.uid = ReadU32(p);
        output.baseColour = ReadU32(p + 4);
        outputs.push_back(output);
    }
    return true;
}

// Folds one value into a running hash. The result depends on the order of the calls, so reordering
// them changes the rendered pixels.
uint64_t Mix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

bool IsBlockFormat(uint32_t format)
{
    return format == kProcTexFormatBC1 || format == kProcTexFormatBC3 || format == kProcTexFormatPVRTC4 ||
           format == kProcTexFormatETC1;
}

// Bytes of one mip level. The 4 x 4 block formats round each axis up to whole blocks: 5 x 5 in BC1
// is 2 x 2 blocks of 8 bytes, 32 in all.
size_t LevelSize(uint32_t format, int32_t width, int32_t height)
{
    const size_t w = size_t(std::max(width, 1));
    const size_t h = size_t(std::max(height, 1));
    switch (format)
    {
    case kProcTexFormatBC1:
    case kProcTexFormatETC1:
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case kProcTexFormatBC3:
        return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    case kProcTexFormatPVRTC4:
        // Each axis counts as at least 8 pixels at 4 bits per pixel, so a 4 x 4 level still takes
        // 32 bytes.
        return (std::max<size_t>(w, 8) * std::max<size_t>(h, 8) * 4 + 7) / 8;
    default:
        return w * h * 4;
    }
}

// Levels until the longer axis reaches 1, counting the first: 16 x 4 gives 16, 8, 4, 2, 1, so 5.
int32_t FullChainCount(int32_t width, int32_t height)
{
    int32_t count = 1;
    int32_t size = std::max(width, height);
    while (size > 1)
    {
        size >>= 1;
        ++count;
    }
    return count;
}
} // namespace

struct ProcTexLinkerContext
{
    ProcTexUIDCallback callback = nullptr;
    void* userData = nullptr;
    // Linker handles still open; the context cannot be released until this is back to 0.
    int32_t handles = 0;
};

// The state of one link in progress. Inputs and outputs keep the order in which they were added,
// and the linked block lists them in that order.
struct ProcTexLinkerHandle
{
    ProcTexLinkerContext* context = nullptr;
    std::vector<Input> inputs;
    std::vector<Output> outputs;
    // Keyed by input UID; an input with an entry here is left out of the linked block's settable
    // inputs.
    std::map<uint32_t, std::array<int32_t, 4>> constants;
    std::set<uint32_t> selection;
    std::vector<uint8_t> linked;
    uint32_t packages = 0;

    // Inputs and outputs share one number space, so the highest UID is sought in both lists; 0
    // when both are empty.
    uint32_t MaxUID() const
    {
        uint32_t maximum = 0;
        for (const Input& input : inputs)
            maximum = std::max(maximum, input.uid);
        for (const Output& output : outputs)
            maximum = std::max(maximum, output.uid);
        return maximum;
    }
    bool HasUID(uint32_t uid) const
    {
        for (const Input& input : inputs)
            if (input.uid == uid)
                return true;
        for (const Output& output : outputs)
            if (output.uid == uid)
                return true;
        return false;
    }
    // The pointer goes into the outputs vector, so adding an output may invalidate it.
    Output* FindOutput(uint32_t uid)
    {
        for (Output& output : outputs)
            if (output.uid == uid)
                return &output;
        return nullptr;
    }
};

struct ProcTexContext
{
    ProcTexCallbacks callbacks;
};

// A render handle: its own copy of the linked records plus what has been pushed. Pushed input
// values and image hashes persist from one start to the next, while the pending list is used up by
// a start.
struct ProcTexHandle
{
    ProcTexContext* context = nullptr;
    void* user = nullptr;
    std::vector<Input> inputs;
    std::vector<Output> outputs;
    std::vector<uint64_t> imageHashes; // per input, 0 when none pushed
    // Output UIDs waiting for the next start, without duplicates and in the order they were first
    // pushed.
    std::vector<uint32_t> pending;
    // 1 while ptxHandleStart runs, including during its callbacks; both start and release test it.
    std::atomic<int32_t> computing{0};
    uint8_t hardResources[kProcTexHardResourcesSize] = {};
    // Guards the push history and the hard-resources record; mutable so the const inspection calls
    // can lock it.
    mutable std::mutex historyLock;
    std::vector<ProcTexPushRecord> history;
    uint32_t computed = 0;
};

// ---- Linker --------------------------------------------------------------------

uint32_t ptxLinkerContextCreate(ProcTexLinkerContext** out, uint32_t formatVersion, uint32_t target)
{
    if (out == nullptr)
        return kProcTexErrInvalidArgument;
    *out = nullptr;
    if (const uint32_t code = Injected(kProcTexCallLinkerContextCreate))
        return code;
    if (formatVersion != kProcTexFormatVersion || target != kProcTexTarget)
        return kProcTexErrBadVersion;
    *out = new ProcTexLinkerContext();
    return kProcTexOk;
}

// A null fn is accepted and turns the notices off; renumbering still takes place.
uint32_t ptxLinkerContextSetCallback(ProcTexLinkerContext* context, uint32_t slot, ProcTexUIDCallback fn,
                                     void* userData)
{
    if (context == nullptr || slot != kProcTexCallbackUIDCollision)
        return kProcTexErrInvalidArgument;
    context->callback = fn;
    context->userData = userData;
    return kProcTexOk;
}

uint32_t ptxLinkerHandleCreate(ProcTexLinkerContext* context, ProcTexLinkerHandle** out)
{
    if (context == nullptr || out == nullptr)
        return kProcTexErrInvalidArgument;
    *out = new ProcTexLinkerHandle();
    (*out)->context = context;
    ++context->handles;
    return kProcTexOk;
}

uint32_t substanceLinkerHandlePushAssemblyMemory(ProcTexLinkerHandle* handle, const void* data, size_t size)
{
    if (handle == nullptr)
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallPushPackage))
        return code;
    // Parsed into local lists first, so a damaged package leaves the handle as it was.
    std::vector<Input> inputs;
    std::vector<Output> outputs;
    if (!ParsePackage(static_cast<const uint8_t*>(data), size, inputs, outputs))
        return kProcTexErrBadData;
    // A UID already in the link is renumbered past the highest one, outputs
    // first, and the owner is told through the collision callback.
    ProcTexLinkerContext& context = *handle->context;
    // Looks only at what the handle already holds. With UIDs 5 and 9 in the link, an incoming
    // output 5 becomes 10.
    auto renumber = [&](uint32_t& uid, uint32_t kind)
    {
        if (!handle->HasUID(uid))
            return;
        const uint32_t old = uid;
        uid = handle->MaxUID() + 1;
        if (context.callback != nullptr)
            context.callback(context.userData, kind, old, uid);
    };
    for (Output& output : outputs)
    {
        renumber(output.uid, 0);
        // Added before the next record is checked, so a UID repeated within the package, or shared
        // by one of its outputs and inputs, is renumbered as well.
        handle->outputs.push_back(output);
    }
    for (Input& input : inputs)
    {
        renumber(input.uid, 1);
        handle->inputs.push_back(input);
    }
    ++handle->packages;
    return kProcTexOk;
}

// Takes the UID as it stands in the link, which after a collision is the new one the callback
// reported. Setting the same input again replaces its value.
uint32_t ptxLinkerHandleSetConstantInput(ProcTexLinkerHandle* handle, uint32_t inputUID, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kProcTexErrInvalidArgument;
    for (const Input& input : handle->inputs)
    {
        if (input.uid == inputUID)
        {
            handle->constants[inputUID] = {value[0], value[1], value[2], value[3]};
            return kProcTexOk;
        }
    }
    return kProcTexErrUnknownUID;
}

// Adds a copy of an existing output with its own UID, format and mip count. Only the first four
// bytes of the mapping are read, as the source UID.
uint32_t ptxLinkerHandleCreateOutputWithOverride(ProcTexLinkerHandle* handle, uint32_t kitFormat, int32_t mipmaps,
                                                 uint32_t overrideKind, const uint8_t mapping[68], uint32_t* newUID)
{
    if (handle == nullptr || mapping == nullptr || newUID == nullptr || overrideKind != 2)
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallCreateOutput))
        return code;
    if (kitFormat != kProcTexFormatRGBA8 && !IsBlockFormat(kitFormat))
        return kProcTexErrInvalidArgument;
    // The red channel's source names the output whose graph the new one shows.
    const Output* source = handle->FindOutput(ReadU32(mapping));
    if (source == nullptr)
        return kProcTexErrUnknownUID;
    Output output = *source;
    // An override of an override records the original output, because the link follows source only
    // one step. If 10 was made from 3, an output made from 10 also gets source 3, and selecting 3
    // brings in both.
    output.source = source->source != 0 ? source->source : source->uid;
    output.uid = handle->MaxUID() + 1;
    output.format = kitFormat;
    output.mipmaps = mipmaps;
    handle->outputs.push_back(output);
    *newUID = output.uid;
    return kProcTexOk;
}

// Adds one output to the selection or empties it. Clearing needs uid 0; with another uid it is
// refused as an invalid argument. Selecting an output twice has no further effect.
uint32_t substanceLinkerHandleSelectOutputs(ProcTexLinkerHandle* handle, uint32_t mode, uint32_t uid)
{
    if (handle == nullptr)
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallSelect))
        return code;
    if (mode == kProcTexSelectClear && uid == 0)
    {
        handle->selection.clear();
        return kProcTexOk;
    }
    if (mode != kProcTexSelectOne)
        return kProcTexErrInvalidArgument;
    if (handle->FindOutput(uid) == nullptr)
        return kProcTexErrUnknownUID;
    handle->selection.insert(uid);
    return kProcTexOk;
}

uint32_t substanceLinkerHandleLink(ProcTexLinkerHandle* handle, const void** data, size_t* size)
{
    if (handle == nullptr || data == nullptr || size == nullptr)
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallLink))
        return code;
    if (handle->selection.empty())
        return kProcTexErrNothingSelected;
    // Linked form: magic, counts, the inputs that stay settable {UID, type,
    // default}, then the selected outputs {UID, base colour, format, mips}.
    // Constant inputs are folded into every output's colour.
    std::vector<uint8_t>& out = handle->linked;
    // The buffer is reused, so linking again replaces the bytes an earlier link handed out.
    out.clear();
    uint32_t folded = 0;
    std::vector<const Input*> open;
    for (const Input& input : handle->inputs)
    {
        auto constant = handle->constants.find(input.uid);
        if (constant == handle->constants.end())
            open.push_back(&input);
        else
            for (int32_t v : constant->second)
                folded = folded * 31u + uint32_t(v);
    }
    // Selecting an output selects the overrides made from it as well.
    std::vector<const Output*> selected;
    for (const Output& output : handle->outputs)
        if (handle->selection.count(output.uid) != 0 ||
            (output.source != 0 && handle->selection.count(output.source) != 0))
            selected.push_back(&output);
    // From here on the writes must follow the layout substanceHandleInit reads, field by field.
    WriteU32(out, kProcTexLinkedMagic);
    WriteU32(out, uint32_t(open.size()));
    WriteU32(out, uint32_t(selected.size()));
    for (const Input* input : open)
    {
        WriteU32(out, input->uid);
        WriteU32(out, input->type);
        for (int32_t v : input->value)
            WriteU32(out, uint32_t(v));
    }
    for (const Output* output : selected)
    {
        WriteU32(out, output->uid);
        // With no constants folded is 0 and the colour passes through unchanged.
        WriteU32(out, output->baseColour ^ folded);
        WriteU32(out, output->format);
        WriteU32(out, uint32_t(output->mipmaps));
    }
    *data = out.data();
    *size = out.size();
    return kProcTexOk;
}

uint32_t ptxLinkerHandleRelease(ProcTexLinkerHandle* handle)
{
    if (handle == nullptr)
        return kProcTexErrInvalidArgument;
    // Must come before the delete, as the context is reached through the handle.
    --handle->context->handles;
    delete handle;
    return kProcTexOk;
}

uint32_t ptxLinkerContextRelease(ProcTexLinkerContext* context)
{
    if (context == nullptr)
        return kProcTexErrInvalidArgument;
    // An open handle still points to this context, so releasing it now would leave that pointer
    // dangling.
    if (context->handles != 0)
        return kProcTexErrBusy;
    delete context;
    return kProcTexOk;
}

uint32_t ptxLinkerHandlePushedPackageCount(const ProcTexLinkerHandle* handle)
{
    return handle != nullptr ? handle->packages : 0;
}

// ---- Render engine -------------------------------------------------------------

uint32_t ptxContextCreate(ProcTexContext** out, const ProcTexCallbacks& callbacks)
{
    if (out == nullptr)
        return kProcTexErrInvalidArgument;
    *out = new ProcTexContext();
    (*out)->callbacks = callbacks;
    return kProcTexOk;
}

// The context must outlive its render handles, because ptxHandleStart reads the callbacks through
// it. Null is accepted, as deleting null does nothing.
uint32_t ptxContextRelease(ProcTexContext* context)
{
    delete context;
    return kProcTexOk;
}

uint32_t substanceHandleInit(ProcTexContext* context, const void* data, size_t size, void* handleUser,
                             ProcTexHandle** out)
{
    if (context == nullptr || out == nullptr || data == nullptr || (reinterpret_cast<uintptr_t>(data) & 7) != 0)
        return kProcTexErrInvalidArgument;
    *out = nullptr;
    if (const uint32_t code = Injected(kProcTexCallHandleInit))
        return code;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Needs the linked magic, so a package that has not been through the linker is refused here.
    if (size < 12 || ReadU32(bytes) != kProcTexLinkedMagic)
        return kProcTexErrBadData;
    const uint64_t inputCount = ReadU32(bytes + 4);
    const uint64_t outputCount = ReadU32(bytes + 8);
    // The same exact-size rule as for packages, but with 16-byte outputs: one input and two
    // outputs make 12 + 24 + 32 = 68 bytes. Checking before the allocation means a refusal has
    // nothing to free.
    if (inputCount * kInputRecordSize + outputCount * kLinkedOutputRecordSize != size - 12)
        return kProcTexErrBadData;
    ProcTexHandle* handle = new ProcTexHandle();
    handle->context = context;
    handle->user = handleUser;
    const uint8_t* p = bytes + 12;
    p = ReadInputRecords(p, inputCount, handle->inputs);
    for (uint64_t i = 0; i < outputCount; ++i, p += kLinkedOutputRecordSize)
    {
        Output output;
        output.uid = ReadU32(p);
        output.baseColour = ReadU32(p + 4);
        output.format = ReadU32(p + 8);
        output.mipmaps = int32_t(ReadU32(p + 12));
        handle->outputs.push_back(output);
    }
    // Must stay as long as the inputs list, since both are read with the same index.
    handle->imageHashes.assign(handle->inputs.size(), 0);
    s_LiveHandles.fetch_add(1);
    *out = handle;
    return kProcTexOk;
}

uint32_t ptxHandleGetInputDesc(ProcTexHandle* handle, uint32_t index, ProcTexInputDesc* out)
{
    if (handle == nullptr || out == nullptr)
        return kProcTexErrInvalidArgument;
    if (index >= handle->inputs.size())
        return kProcTexErrIndexOutOfRange;
    out->uid = handle->inputs[index].uid;
    out->type = handle->inputs[index].type;
    // Points into the handle's own record: it is valid while the handle lives, and a later push of
    // a non-image value shows through it.
    out->defaultValue = handle->inputs[index].value;
    return kProcTexOk;
}

// Stores a value for one input, to be used by later starts. The type must equal the one in the
// linked block.
uint32_t ptxHandlePushInput(ProcTexHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value)
{
    if (handle == nullptr)
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallPushInput))
        return code;
    if (index >= handle->inputs.size())
        return kProcTexErrIndexOutOfRange;
    Input& input = handle->inputs[index];
    if (type != input.type)
        return kProcTexErrInvalidArgument;
    // A hint is only written to the history; the stored value stays and value may be null.
    if ((flags & kProcTexPushHint) == 0)
    {
        if (value == nullptr)
            return kProcTexErrInvalidArgument;
        if (type == kProcTexInputImage)
        {
            const ProcTexImageDesc& image = *static_cast<const ProcTexImageDesc*>(value);
            // Only a hash of the size and pixels is kept, so the caller may free the image after
            // the call. Without pixels the hash covers the size alone.
            uint64_t hash = Mix(uint64_t(image.width), uint64_t(image.height));
            if (image.pixels != nullptr && image.width > 0 && image.height > 0)
                for (size_t i = 0; i < size_t(image.width) * size_t(image.height) * 4; ++i)
                    hash = Mix(hash, image.pixels[i]);
            handle->imageHashes[index] = hash;
        }
        else
            std::memcpy(input.value, value, sizeof(input.value));
    }
    std::lock_guard<std::mutex> lock(handle->historyLock);
    ProcTexPushRecord record;
    record.kind = ProcTexPushRecord::kInput;
    record.flags = flags;
    record.index = index;
    handle->history.push_back(record);
    return kProcTexOk;
}

uint32_t ptxHandlePushOutputs(ProcTexHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count)
{
    if (handle == nullptr || (count > 0 && uids == nullptr) ||
        (flags != kProcTexOutputsList && flags != kProcTexOutputsHint))
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallPushOutputs))
        return code;
    // The whole list is checked before anything is queued, so one unknown UID leaves the pending
    // list and the history untouched.
    for (uint32_t i = 0; i < count; ++i)
    {
        bool known = false;
        for (const Output& output : handle->outputs)
            known = known || output.uid == uids[i];
        if (!known)
            return kProcTexErrUnknownUID;
    }
    // A hint is recorded below but queues nothing, so no output is computed for it.
    if (flags == kProcTexOutputsList)
        for (uint32_t i = 0; i < count; ++i)
            if (std::find(handle->pending.begin(), handle->pending.end(), uids[i]) == handle->pending.end())
                handle->pending.push_back(uids[i]);
    std::lock_guard<std::mutex> lock(handle->historyLock);
    ProcTexPushRecord record;
    record.kind = ProcTexPushRecord::kOutputs;
    record.flags = flags;
    record.index = count;
    record.uids.assign(uids, uids + count);
    handle->history.push_back(record);
    return kProcTexOk;
}

uint32_t ptxHandleSetHardResources(ProcTexHandle* handle, uint32_t flags, const uint8_t record[112])
{
    if (handle == nullptr || record == nullptr || flags != 0)
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallSetHardResources))
        return code;
    // The record is kept for inspection; rendering does not read it.
    std::lock_guard<std::mutex> lock(handle->historyLock);
    std::memcpy(handle->hardResources, record, kProcTexHardResourcesSize);
    return kProcTexOk;
}

// Computes the pending outputs one after another on the calling thread and returns when the last
// callback is done. The input hash is taken once up front, so values pushed from a callback count
// only from the next start.
uint32_t ptxHandleStart(ProcTexHandle* handle, uint32_t flags)
{
    if (handle == nullptr || flags != 0)
        return kProcTexErrInvalidArgument;
    if (const uint32_t code = Injected(kProcTexCallStart))
        return code;
    int32_t expected = 0;
    // Claims the handle in one atomic step. A start or release made from inside outputComputed
    // finds the flag set and answers busy.
    if (!handle->computing.compare_exchange_strong(expected, 1))
        return kProcTexErrBusy;
    const ProcTexCallbacks& callbacks = handle->context->callbacks;
    int32_t log2w = 4, log2h = 4;
    uint64_t inputHash = 0x243F6A8885A308D3ull;
    for (size_t i = 0; i < handle->inputs.size(); ++i)
    {
        const Input& input = handle->inputs[i];
        if (input.type == kProcTexInputInteger2)
        {
            // Each axis is a power of two: {9, 8} gives 512 x 256, and 20 is held at 11, or 2048.
            // If several inputs have this type, the last one decides.
            log2w = std::clamp(input.value[0], 0, 11);
            log2h = std::clamp(input.value[1], 0, 11);
        }
        for (int32_t v : input.value)
            inputHash = Mix(inputHash, uint32_t(v));
        inputHash = Mix(inputHash, handle->imageHashes[i]);
    }
    // Moved out so that outputs pushed from a callback queue for the next start and do not disturb
    // this loop.
    const std::vector<uint32_t> pending = std::move(handle->pending);
    handle->pending.clear();
    for (uint32_t uid : pending)
    {
        const Output* output = nullptr;
        for (const Output& candidate : handle->outputs)
            if (candidate.uid == uid)
                output = &candidate;
        if (output == nullptr)
            continue;
        const int32_t width = 1 << log2w, height = 1 << log2h;
        // A request beyond the full chain is cut to it: 8 levels at 16 x 16 become 5.
        const int32_t mips = output->mipmaps <= 0 ? FullChainCount(width, height)
                                                  : std::min(output->mipmaps, FullChainCount(width, height));
        const size_t bytes = ptxMipChainSize(output->format, width, height, mips);
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: a
        // full 16 x 16 RGBA8 chain of 1364 bytes asks for 1376.
        uint8_t* pixels =
            static_cast<uint8_t*>(callbacks.allocate != nullptr ? callbacks.allocate(bytes, 16)
                                                                : std::aligned_alloc(16, (bytes + 15) & ~size_t(15)));
        // An output that gets no memory has no callback and is not counted; the remaining ones
        // still run.
        if (pixels == nullptr)
            continue;
        if (IsBlockFormat(output->format))
            std::memset(pixels, 0x5A ^ int(output->format), bytes);
        else
        {
            const uint64_t hash = Mix(inputHash, uid);
            size_t offset = 0;
            // Levels lie one after another, largest first, without gaps; offset runs on across
            // them to match ptxMipChainSize.
            for (int32_t level = 0; level < mips; ++level)
            {
                const int32_t w = std::max(width >> level, 1), h = std::max(height >> level, 1);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x, offset += 4)
                    {
                        // An axis is at most 2048, so x stays below bit 16 and each (x, y) pair
                        // gives a distinct value. Mixing in the level makes the levels differ.
                        const uint64_t texel = Mix(Mix(hash, uint64_t(x) | uint64_t(y) << 16), uint64_t(level));
                        for (int c = 0; c < 4; ++c)
                            pixels[offset + c] = uint8_t(((output->baseColour >> (8 * c)) & 0xFF) ^ (texel >> (8 * c)));
                    }
            }
        }
        SubstanceTextureResult result;
        result.pixels = pixels;
        result.width = uint16_t(width);
        result.height = uint16_t(height);
        result.format = uint8_t(output->format);
        // 0 is passed on when the full chain was asked for; otherwise this is the number of levels
        // really written.
        result.mipCount = output->mipmaps <= 0 ? 0 : uint8_t(mips);
        ++handle->computed;
        // The callback takes over the pixels, so they are freed here only when none is set.
        if (callbacks.outputComputed != nullptr)
            callbacks.outputComputed(handle, handle->user, uid, result);
        else if (callbacks.release != nullptr)
            callbacks.release(pixels);
        else
            std::free(pixels);
    }
    // Cleared after the last callback, so the handle cannot be released while a callback still
    // uses it.
    handle->computing.store(0);
    return kProcTexOk;
}

// Has nothing to wait for, because a start finishes its work before it returns.
uint32_t ptxHandleFlush(ProcTexHandle* handle)
{
    return handle != nullptr ? kProcTexOk : kProcTexErrInvalidArgument;
}

uint32_t ptxHandleRelease(ProcTexHandle* handle)
{
    if (handle == nullptr)
        return kProcTexErrInvalidArgument;
    if (handle->computing.load() != 0)
        return kProcTexErrBusy;
    s_LiveHandles.fetch_sub(1);
    delete handle;
    return kProcTexOk;
}

void ptxHandleLastHardResources(const ProcTexHandle* handle, uint8_t out[112])
{
    std::lock_guard<std::mutex> lock(handle->historyLock);
    std::memcpy(out, handle->hardResources, kProcTexHardResourcesSize);
}

// Returns a copy made under the lock, so later pushes do not change the caller's list. The handle
// must not be null.
std::vector<ProcTexPushRecord> ptxHandlePushHistory(const ProcTexHandle* handle)
{
    std::lock_guard<std::mutex> lock(handle->historyLock);
    return handle->history;
}

// Adds up over all starts of this handle, not just the latest.
uint32_t ptxHandleComputedOutputCount(const ProcTexHandle* handle)
{
    return handle->computed;
}

int32_t ptxLiveHandleCount()
{
    return s_LiveHandles.load();
}

size_t ptxMipChainSize(uint32_t kitFormat, int32_t width, int32_t height, int32_t mipCount)
{
    if (width <= 0 || height <= 0)
        return 0;
    // A positive count is taken as given, and levels past 1 x 1 each add the size of a 1 x 1
    // level; ptxHandleStart limits its count before calling.
    const int32_t count = mipCount <= 0 ? FullChainCount(width, height) : mipCount;
    size_t total = 0;
    for (int32_t level = 0; level < count; ++level)
        total += LevelSize(kitFormat, std::max(width >> level, 1), std::max(height >> level, 1));
    return total;
}

void ptxInjectFailure(ProcTexCall call, uint32_t code, int32_t count, int32_t skip)
{
    s_Failures[call].code.store(code);
    s_Failures[call].skip.store(skip);
    // Stored last because Injected tests count first: a thread that sees the new count also finds
    // the new code and skip.
    s_Failures[call].count.store(count);
}

void ptxClearInjectedFailures()
{
    for (InjectedFailure& failure : s_Failures)
    {
        // The code may stay, as it is not read while count is 0.
        failure.count.store(0);
        failure.skip.store(0);
    }
}

// Writes the layout ParsePackage reads, 12 bytes plus 24 per input and 8 per output. UIDs go out
// unchecked; the linker renumbers repeated ones when the package is pushed.
std::vector<uint8_t> ptxWritePackage(const std::vector<ProcTexPackageInput>& inputs,
                                     const std::vector<ProcTexPackageOutput>& outputs)
{
    std::vector<uint8_t> out;
    WriteU32(out, kProcTexPackageMagic);
    WriteU32(out, uint32_t(inputs.size()));
    WriteU32(out, uint32_t(outputs.size()));
    for (const ProcTexPackageInput& input : inputs)
    {
        WriteU32(out, input.uid);
        WriteU32(out, input.type);
        for (int32_t v : input.defaultValue)
            WriteU32(out, uint32_t(v));
    }
    for (const ProcTexPackageOutput& output : outputs)
    {
        WriteU32(out, output.uid);
        WriteU32(out, output.baseColour);
    }
    return out;
}
