#pragma once
// RecordingGfxDevice: the device the tests draw on. Every operation (slots 2
// to 231) appends (slot, name, arguments as text) to a log and then does what
// the base does; operations without a base body answer empty values, except
// the few the shared machinery needs: buffers live in host memory so the
// DynamicVBO and batching run on it, render targets and state objects are
// kept, and the vertex stage counts as bound unless a test says otherwise.
// The log is guarded by a mutex (the DynamicVBO may be created from any thread).
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceEmptyAnswer.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

struct RecordedGfxCall
{
    int32_t slot = 0;
    std::string name;
    std::vector<std::string> arguments;
};

// A host-memory buffer: its bytes and what was last written.
class RecordingGfxBuffer : public GfxBuffer
{
public:
    explicit RecordingGfxBuffer(const GfxBufferDesc& desc)
        : GfxBuffer(desc)
        , m_Data(desc.size)
    {
    }
    std::vector<uint8_t> m_Data;
    size_t m_WriteOffset = 0;
    size_t m_LastBytesWritten = 0;
    // Between BeginBufferWrite and EndBufferWrite.
    bool m_Mapped = false;
};

// One DrawBuffers call with copies of its ranges and of the indices they read.
struct RecordedDraw
{
    GfxBuffer* indexBuffer = nullptr;
    std::vector<VertexStream> streams;
    std::vector<DrawRange> ranges;
    VertexDeclaration* declaration = nullptr;
    uint32_t channels = 0;
};

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

    template <typename... Args>
    void RecordCall(int32_t slot, const char* name, const std::tuple<Args...>& arguments);

    std::vector<RecordedGfxCall> Calls() const;
    std::vector<RecordedGfxCall> CallsOf(int32_t slot) const;
    // Every call of the listed slots, in the order they were made.
    std::vector<RecordedGfxCall> CallsOf(std::initializer_list<int32_t> slots) const;
    size_t CountOf(int32_t slot) const;
    void ClearCalls();

    std::vector<RecordedDraw> m_Draws;
    // Stage bits (1 << stage) that IsShaderActive answers true for.
    uint32_t m_ActiveStages = 1u << kShaderStageVertex;
    bool m_SurfaceObjectsSucceed = true;
    size_t m_ColorRecordSize = sizeof(RenderSurfaceBase);
    size_t m_DepthRecordSize = sizeof(RenderSurfaceBase);
    RenderTargetSetup m_ActiveTargets;
    bool m_SRGBWrite = false;
    bool m_DrawsQuads = false;
    // Benchmarks turn the log off to time the device paths rather than the log.
    bool m_LogCalls = true;
    // Draws from, and deletions of, a buffer still mapped for a write: a real
    // device would read stale memory or free a mapping a job writes.
    size_t m_MappedBufferDraws = 0;
    size_t m_MappedBufferDeletes = 0;

#define VELTO_GFX_RECORDER_DECLARE_BASE(Ret, Name, Params, Args)                                                       \
    Ret Name Params override                                                                                           \
    {                                                                                                                  \
        RecordCall(kSlot_##Name, #Name, std::forward_as_tuple Args);                                                   \
        return GfxThreadableDevice::Name Args;                                                                         \
    }
#define VELTO_GFX_RECORDER_DECLARE_PURE(Ret, Name, Params, Args)                                                       \
    Ret Name Params override                                                                                           \
    {                                                                                                                  \
        RecordCall(kSlot_##Name, #Name, std::forward_as_tuple Args);                                                   \
        return GfxDeviceEmptyAnswer<Ret>();                                                                            \
    }
#define VELTO_GFX_RECORDER_DECLARE_PREC(Ret, Name, Params, Args) Ret Name Params override;
#define VELTO_GFX_RECORDER_DECLARE_BREC(Ret, Name, Params, Args) Ret Name Params override;
#define VELTO_GFX_RECORDER_SLOT_ID(Index, Kind, Ret, Name, Params, Args) static constexpr int32_t kSlot_##Name = Index;
#define VELTO_GFX_RECORDER_SLOT(Index, Kind, Ret, Name, Params, Args)                                                  \
    VELTO_GFX_RECORDER_DECLARE_##Kind(Ret, Name, Params, Args)

    VELTO_GFX_DEVICE_SLOTS(VELTO_GFX_RECORDER_SLOT_ID)
    VELTO_GFX_THREADABLE_SLOTS(VELTO_GFX_RECORDER_SLOT_ID)
    VELTO_GFX_DEVICE_SLOTS(VELTO_GFX_RECORDER_SLOT)
    VELTO_GFX_THREADABLE_SLOTS(VELTO_GFX_RECORDER_SLOT)

private:
    class Declarations : public VertexDeclarationCache
    {
    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };

    mutable std::mutex m_CallMutex;
    std::vector<RecordedGfxCall> m_Calls;
    std::vector<std::unique_ptr<uint8_t[]>> m_States;
    Declarations m_Declarations;

public:
    VertexDeclarationCache& GetDeclarationCache()
    {
        return m_Declarations;
    }
};

// Argument text: numbers as printed, pointers as hex (null "null"), records by
// their fields where the tests read them.
std::string RecordingArgumentText(int64_t value);
std::string RecordingArgumentText(uint64_t value);
std::string RecordingArgumentText(double value);
std::string RecordingArgumentText(const void* pointer);
std::string RecordingArgumentText(const char* text);
std::string RecordingArgumentText(const DrawRange& range);
std::string RecordingArgumentText(const GfxBufferDesc& desc);
std::string RecordingArgumentText(const GfxRect& rect);

template <typename T>
std::string RecordingArgumentTextOf(const T& value)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<U, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_enum_v<U>)
        return RecordingArgumentText(static_cast<int64_t>(value));
    else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
        return RecordingArgumentText(static_cast<int64_t>(value));
    else if constexpr (std::is_integral_v<U>)
        return RecordingArgumentText(static_cast<uint64_t>(value));
    else if constexpr (std::is_floating_point_v<U>)
        return RecordingArgumentText(static_cast<double>(value));
    else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>)
        return RecordingArgumentText(static_cast<const char*>(value));
    else if constexpr (std::is_function_v<std::remove_pointer_t<U>> && std::is_pointer_v<U>)
        return value != nullptr ? "function" : "null";
    else if constexpr (std::is_pointer_v<U>)
        return RecordingArgumentText(static_cast<const void*>(value));
    else if constexpr (std::is_same_v<U, DrawRange> || std::is_same_v<U, GfxBufferDesc> || std::is_same_v<U, GfxRect>)
        return RecordingArgumentText(value);
    else
        return RecordingArgumentText(static_cast<const void*>(&value));
}

template <typename... Args>
void RecordingGfxDevice::RecordCall(int32_t slot, const char* name, const std::tuple<Args...>& arguments)
{
    if (!m_LogCalls)
        return;
    RecordedGfxCall call;
    call.slot = slot;
    call.name = name;
    std::apply([&](const auto&... each) { (call.arguments.push_back(RecordingArgumentTextOf(each)), ...); }, arguments);
    std::lock_guard<std::mutex> lock(m_CallMutex);
    m_Calls.push_back(std::move(call));
}
