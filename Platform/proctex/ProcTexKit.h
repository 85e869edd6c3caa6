#pragma once
// The procedural-texture kit: a linker that joins packages of texture graphs
// into one linked data block, and a render engine that computes the outputs
// of such a block. It includes no engine header; the engine reaches it only
// through these calls and the callbacks it registers.
//
// Packages are our own format (little-endian):
//   uint32 magic kProcTexPackageMagic, uint32 input count, uint32 output count,
//   per input {uint32 UID, uint32 type, 4 x 32-bit default},
//   per output {uint32 UID, uint32 base colour RGBA}.
// Readers bound every count by the bytes given; damaged data is refused with
// kProcTexErrBadData and changes nothing.
//
// Rendering is synchronous and deterministic: each pushed output becomes a
// mip chain whose RGBA8 pixels come from a hash of (output UID, the input
// values pushed so far, the pixels of pushed images) mixed with the output's
// base colour. The size is 16 x 16 unless an integer-2 input (type 8, the
// graph's output size, log2 per axis, clamped to 0..11) says otherwise.
// Block formats 1, 7, 11 and 17 give blocks of the exact byte size filled
// with a constant pattern.
//
// Every call answers 0 on success, else an error code. Threading: a linker
// context and its handles belong to one thread at a time; a render handle is
// driven by one thread, except that its release may come from any thread and
// is refused with kProcTexErrBusy while a computation runs on it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kProcTexPackageMagic = 0x50585450u; // "PTXP"
constexpr uint32_t kProcTexLinkedMagic = 0x4C585450u;  // "PTXL"
constexpr uint32_t kProcTexFormatVersion = 0x10001u;
constexpr uint32_t kProcTexTarget = 27u;
constexpr uint32_t kProcTexCallbackUIDCollision = 4u;
constexpr int32_t kProcTexDefaultSize = 16;

enum ProcTexError : uint32_t
{
    kProcTexOk = 0,
    kProcTexErrInvalidArgument = 1,
    kProcTexErrBadData = 2,
    kProcTexErrOutOfMemory = 3,
    kProcTexErrUnknownUID = 4,
    kProcTexErrNothingSelected = 5,
    kProcTexErrIndexOutOfRange = 6,
    kProcTexErrBadVersion = 7,
    kProcTexErrBusy = 10,
    kProcTexErrInjected = 99,
};

// Input types.
enum ProcTexInputType : uint32_t
{
    kProcTexInputFloat1 = 0,
    kProcTexInputFloat2 = 1,
    kProcTexInputFloat3 = 2,
    kProcTexInputFloat4 = 3,
    kProcTexInputInteger = 4,
    kProcTexInputImage = 5,
    kProcTexInputInteger2 = 8,
    kProcTexInputInteger3 = 9,
    kProcTexInputInteger4 = 10,
};

// Kit pixel formats.
enum ProcTexFormat : uint32_t
{
    kProcTexFormatRGBA8 = 0,
    kProcTexFormatBC1 = 1,
    kProcTexFormatPVRTC4 = 7,
    kProcTexFormatETC1 = 11,
    kProcTexFormatBC3 = 17,
};

constexpr uint32_t kProcTexPushHint = 2048u;
constexpr uint32_t kProcTexOutputsList = 2u;
constexpr uint32_t kProcTexOutputsHint = 2050u;
constexpr uint32_t kProcTexSelectOne = 1u;
constexpr uint32_t kProcTexSelectClear = 2u;
constexpr size_t kProcTexHardResourcesSize = 112;
constexpr size_t kProcTexChannelMappingSize = 68;

// The output result record, 16 bytes.
struct SubstanceTextureResult
{
    void* pixels = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t format = 0;
    uint8_t unread = 0;   // carried along, never interpreted by the engine
    uint8_t mipCount = 0; // 0: the full chain
    uint8_t pad = 0;
};
static_assert(sizeof(SubstanceTextureResult) == 16, "the result record is 16 bytes");

// An image handed to an image input: RGBA8 rows, top row first.
struct ProcTexImageDesc
{
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;
};

struct ProcTexInputDesc
{
    uint32_t uid = 0;
    uint32_t type = 0;
    const void* defaultValue = nullptr; // four 32-bit values
};

// One record of a render handle's push history (for inspection).
struct ProcTexPushRecord
{
    enum Kind : uint32_t
    {
        kInput = 0,
        kOutputs = 1,
    };
    uint32_t kind = 0;
    uint32_t flags = 0;
    uint32_t index = 0; // input index, or output count
    std::vector<uint32_t> uids;
};

struct ProcTexLinkerContext;
struct ProcTexLinkerHandle;
struct ProcTexContext;
struct ProcTexHandle;

// fn(user data, kind 0 output / 1 input, old UID, new UID) → user data.
using ProcTexUIDCallback = void* (*)(void* user, uint32_t kind, uint32_t oldUID, uint32_t newUID);

struct ProcTexCallbacks
{
    void* (*allocate)(size_t size, size_t alignment) = nullptr; // null: the kit's own heap
    void (*release)(void* memory) = nullptr;
    // Called on the computing thread for each finished output; the result's
    // pixels then belong to the callee (allocated through allocate).
    void (*outputComputed)(ProcTexHandle* handle, void* handleUser, uint32_t outputUID,
                           const SubstanceTextureResult& result) = nullptr;
};

// ---- Linker --------------------------------------------------------------------

uint32_t ptxLinkerContextCreate(ProcTexLinkerContext** out, uint32_t formatVersion, uint32_t target);
uint32_t ptxLinkerContextSetCallback(ProcTexLinkerContext* context, uint32_t slot, ProcTexUIDCallback fn,
                                     void* userData);
uint32_t ptxLinkerHandleCreate(ProcTexLinkerContext* context, ProcTexLinkerHandle** out);
uint32_t substanceLinkerHandlePushAssemblyMemory(ProcTexLinkerHandle* handle, const void* data, size_t size);
uint32_t ptxLinkerHandleSetConstantInput(ProcTexLinkerHandle* handle, uint32_t inputUID, const int32_t value[4]);
uint32_t ptxLinkerHandleCreateOutputWithOverride(ProcTexLinkerHandle* handle, uint32_t kitFormat, int32_t mipmaps,
                                                 uint32_t overrideKind, const uint8_t mapping[68], uint32_t* newUID);
uint32_t substanceLinkerHandleSelectOutputs(ProcTexLinkerHandle* handle, uint32_t mode, uint32_t uid);
// data and size stay valid until the handle is released.
uint32_t substanceLinkerHandleLink(ProcTexLinkerHandle* handle, const void** data, size_t* size);
uint32_t ptxLinkerHandleRelease(ProcTexLinkerHandle* handle);
uint32_t ptxLinkerContextRelease(ProcTexLinkerContext* context);
// Packages pushed into the handle so far.
uint32_t ptxLinkerHandlePushedPackageCount(const ProcTexLinkerHandle* handle);

// ---- Render engine -------------------------------------------------------------

uint32_t ptxContextCreate(ProcTexContext** out, const ProcTexCallbacks& callbacks);
uint32_t ptxContextRelease(ProcTexContext* context);
// data must be 8-byte aligned; the handle keeps its own copy.
uint32_t substanceHandleInit(ProcTexContext* context, const void* data, size_t size, void* handleUser,
                             ProcTexHandle** out);
uint32_t ptxHandleGetInputDesc(ProcTexHandle* handle, uint32_t index, ProcTexInputDesc* out);
uint32_t ptxHandlePushInput(ProcTexHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value);
uint32_t ptxHandlePushOutputs(ProcTexHandle* handle, uint32_t flags, const uint32_t* uids, uint32_t count);
uint32_t ptxHandleSetHardResources(ProcTexHandle* handle, uint32_t flags, const uint8_t record[112]);
uint32_t ptxHandleStart(ProcTexHandle* handle, uint32_t flags);
uint32_t ptxHandleFlush(ProcTexHandle* handle);
uint32_t ptxHandleRelease(ProcTexHandle* handle);

// Inspection: the last hard-resources record set, the push history since the
// handle was made, and the number of outputs computed so far.
void ptxHandleLastHardResources(const ProcTexHandle* handle, uint8_t out[112]);
std::vector<ProcTexPushRecord> ptxHandlePushHistory(const ProcTexHandle* handle);
uint32_t ptxHandleComputedOutputCount(const ProcTexHandle* handle);
// Process-wide count of live render handles.
int32_t ptxLiveHandleCount();

// Bytes of a mip chain of the kit format; mipCount 0 is the full chain.
size_t ptxMipChainSize(uint32_t kitFormat, int32_t width, int32_t height, int32_t mipCount);

// ---- Fault injection (tests) ---------------------------------------------------

enum ProcTexCall : uint32_t
{
    kProcTexCallLinkerContextCreate,
    kProcTexCallPushPackage,
    kProcTexCallCreateOutput,
    kProcTexCallSelect,
    kProcTexCallLink,
    kProcTexCallHandleInit,
    kProcTexCallSetHardResources,
    kProcTexCallStart,
    kProcTexCallPushInput,
    kProcTexCallPushOutputs,
    kProcTexCallCount,
};
// The next `count` calls of that kind, after `skip` successful ones, answer
// code. count 0 clears.
void ptxInjectFailure(ProcTexCall call, uint32_t code, int32_t count, int32_t skip = 0);
void ptxClearInjectedFailures();

// ---- Package writer (fixtures, content) -----------------------------------------

struct ProcTexPackageInput
{
    uint32_t uid = 0;
    uint32_t type = 0;
    int32_t defaultValue[4] = {0, 0, 0, 0};
};
struct ProcTexPackageOutput
{
    uint32_t uid = 0;
    uint32_t baseColour = 0xFFFFFFFFu;
};
std::vector<uint8_t> ptxWritePackage(const std::vector<ProcTexPackageInput>& inputs,
                                     const std::vector<ProcTexPackageOutput>& outputs);
