#pragma once
// What a device drew in the current frame, its frame timer and the size of the
// screen buffers for memory reporting. Owned by one device, used on its thread.
#include <cstdint>

class GfxDeviceStats
{
public:
    struct Counters
    {
        int32_t drawCalls = 0;
        int32_t drawRanges = 0;
        int32_t primitives = 0;
        int32_t primitivesSecondary = 0;
        int32_t vertices = 0;
        int32_t batches = 0;
        int32_t batchedObjects = 0;
        int32_t batchedPrimitives = 0;
        int32_t batchedVertices = 0;
        int32_t setPassCalls = 0;
        uint64_t presentValue = 0;
        uint64_t batchingTicks = 0;
        uint64_t dynamicVertexBytes = 0;
        uint64_t dynamicIndexBytes = 0;
        int32_t dynamicVertexUploads = 0;
        int32_t dynamicIndexUploads = 0;
        // Copies of the current target into a render texture.
        int32_t grabs = 0;
        // Render-target setups applied that differ from the active one.
        int32_t renderTargetChanges = 0;
        // Shadow-caster draws of the frame's shadow maps.
        int32_t shadowCasters = 0;
    };

    GfxDeviceStats() = default;
    virtual ~GfxDeviceStats() = default;
    GfxDeviceStats(const GfxDeviceStats&) = default;
    GfxDeviceStats& operator=(const GfxDeviceStats&) = default;

    // A negative bytes value keeps the previous one.
    virtual void SetScreenParams(int32_t width, int32_t height, int32_t bytesA, int32_t bytesB, int32_t bytesC);

    void ResetFrameStats() { m_Counters = Counters(); }
    void BeginTimer(double now);
    void EndTimer(double now);
    void EndSecondaryTimer(double now);
    // Takes time spent waiting out of the accumulated times; never below 0.
    void SubtractFrameTime(double seconds);
    void SubtractSecondaryTime(double seconds);
    // Counters and the two accumulated times; screen buffers, start time and
    // the gathering flag stay.
    void CopyCountersFrom(const GfxDeviceStats& other);

    Counters& GetCounters() { return m_Counters; }
    const Counters& GetCounters() const { return m_Counters; }
    int32_t GetScreenWidth() const { return m_ScreenWidth; }
    int32_t GetScreenHeight() const { return m_ScreenHeight; }
    int32_t GetScreenBytes() const { return m_ScreenBytes; }
    bool IsGathering() const { return m_Gathering; }
    // Bytes of the render textures created on the device (kept across frames).
    void AddRenderTextureBytes(int64_t bytes) { m_RenderTextureBytes += bytes; }
    int64_t GetRenderTextureBytes() const { return m_RenderTextureBytes; }
    float GetFrameTime() const { return m_FrameTime; }
    float GetSecondaryTime() const { return m_SecondaryTime; }

private:
    Counters m_Counters;
    int32_t m_ScreenWidth = 64;
    int32_t m_ScreenHeight = 64;
    int32_t m_BytesPerPixel[3] = {4, 4, 4}; // second, first and third argument of SetScreenParams
    int32_t m_ScreenBytes = 49152;
    double m_StartTime = 0.0;
    float m_FrameTime = 0.0f;
    float m_SecondaryTime = 0.0f;
    bool m_Gathering = false;
    int64_t m_RenderTextureBytes = 0;
};

void BeginStatsTimer(GfxDeviceStats& stats);
void EndStatsTimer(GfxDeviceStats& stats);
void EndSecondaryStatsTimer(GfxDeviceStats& stats);
