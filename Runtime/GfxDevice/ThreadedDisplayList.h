#pragma once
// Display lists: a recorded run of device commands replayed many times with
// per-call shader values. A device client records one between
// BeginDisplayListRecording and EndDisplayListRecording; the recorded bytes
// keep the positions of the values that depend on the call (patches). Each
// call computes those values from the caller's property sheet and the
// device's built-in state and writes them in before the list runs: behind the
// call command in the stream when the client serializes (the render thread
// patches and replays), straight into the list when it plays on the caller.
//
// Ownership: reference counted (ThreadSharedObject, label GfxDevice). Every
// queued call holds a reference until the render thread has replayed it; a
// list that calls another list holds one reference on it for its own life, so
// any number of replays of the outer list find the inner one alive.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/ThreadSharedObject.h"

class GfxDeviceClient;
class ShaderPropertySheet;
class ThreadedStreamBuffer;

enum DisplayListPatchKind : int32_t
{
    kDisplayListPatchFloat = 0,
    kDisplayListPatchVector = 1,
    kDisplayListPatchMatrix = 2,
    kDisplayListPatchTexture = 3,
    kDisplayListPatchBuffer = 4,
    kDisplayListPatchKinds = 5,
};

// Where one call-dependent value lies in the recorded bytes and where its
// value comes from. name: -1 none; bits 30-31 1/2/3 = built-in vector, matrix,
// texture (index in bits 0-29); 0 = a property of the caller's sheet, at the
// sheet offset, or looked up by name when the offset is negative.
struct DisplayListPatch
{
    uint64_t dataPosition = 0;
    int32_t name = -1;
    int32_t sheetOffset = -1;
    int32_t textureValueA = 0;
    int16_t textureValueB = 0;
    uint16_t storedCount = 0;
    uint16_t requiredCount = 1;
};

using DisplayListPatches = std::vector<DisplayListPatch>[kDisplayListPatchKinds];

class GfxDisplayList : public ThreadSharedObject
{
public:
    // Runs the list with the properties; answers what SetRecordedValue does.
    virtual void Call(const ShaderPropertySheet* properties) = 0;

protected:
    GfxDisplayList() = default;
    ~GfxDisplayList() override = default;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    ThreadedDisplayList(GfxDeviceClient& client, const void* data, uint32_t size, const DisplayListPatches& patches,
                        std::vector<ThreadedDisplayList*> nested);
    ~ThreadedDisplayList() override;

    void Call(const ShaderPropertySheet* properties) override;
    // Render thread: copies the values written behind a call into the data.
    void DisplayListApplyStreamPatches(ThreadedStreamBuffer& stream);
    void Release();

    const uint8_t* GetData() const { return m_Data.data(); }
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Data.size()); }
    const std::vector<DisplayListPatch>& GetPatches(int32_t kind) const { return m_Patches[kind]; }
    bool HasPatches() const;

    bool m_ShadersSet = false;
    bool m_ActiveStages[6] = {};
    int32_t m_RecordedValue = 0;

private:
    // The patch values of one call, kind by kind, as they travel.
    std::vector<uint8_t> DisplayListComputePatches(const ShaderPropertySheet* properties) const;
    void WritePatchValues(const uint8_t* values);
    size_t PatchBlockSize() const;

    GfxDeviceClient& m_Client;
    std::vector<uint8_t> m_Data;
    DisplayListPatches m_Patches;
    uint64_t m_Counts[3] = {}; // floats, vectors, matrices all patches need
    std::vector<ThreadedDisplayList*> m_Nested;
};
