/*
 * Folds the platform's touch events into a fixed set of live records and once per frame copies
 * them to a published set that the touch queries read. FoldTouch stamps a record with the frame
 * number at each event; UpdatePhases uses the stamp to tell which fingers got no event, publishes,
 * advances the number and only then frees finished slots. An end that arrives in the frame a
 * finger began is held back one frame, so both phases get published. Acceleration samples use the
 * same frame number but sit behind their own lock.
 */
#include "Runtime/platform/TouchTable.h"

#include <algorithm>
#include <set>

#include "Runtime/core/EngineLog.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"

namespace
{
struct TouchRecord
{
    Touch touch;
    uint64_t touchId; // 0: the slot is free
    uint32_t frameStamp;
    double lastEventTime;
    // An end phase waiting for the next UpdatePhases that finds the record untouched; 0, which is
    // also kTouchBegan, means none waits.
    int32_t pendingEndPhase;
};

bool IsEndPhase(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCancelled;
}

struct TouchTableState
{
    uint32_t frameNumber = 1;
    TouchRecord live[TouchTable::kMaxTouches] = {};
    uint32_t liveCount = 0;
    TouchRecord published[TouchTable::kMaxTouches] = {};
    uint32_t publishedCount = 0;
    std::set<const void*> ignoredViews;
    std::set<const void*> mainViewViews;
    MainViewTouchLocator locator = nullptr;
    bool forceTouchAvailable = false;

    std::recursive_mutex sampleLock;
    std::vector<TouchTable::AccelerationSample> samples;
    float lastAcceleration[3] = {0.0f, 0.0f, 0.0f};
    double lastSampleTime = -1.0;
    uint32_t frameAtLastSample = 0;
};

TouchTableState& State()
{
    static TouchTableState state;
    return state;
}

// Restarts the per-frame sums and the phase; fingerId, touchId and lastEventTime stay, so the
// first event of a new frame still measures its time step from the previous event.
void StartFrameEntry(TouchRecord& record, int32_t phase)
{
    record.touch.deltaX = record.touch.deltaY = 0.0f;
    record.touch.deltaTime = 0.0f;
    record.touch.tapCount = 0;
    record.touch.phase = phase;
    record.pendingEndPhase = 0;
    record.touch.pressure = record.touch.maximumPossiblePressure = 1.0f;
    record.touch.altitudeAngle = record.touch.azimuthAngle = 0.0f;
}

// The live slot of a touch: its own while it is still this frame's or active,
// else a free one. -1 when all slots are taken.
int32_t FindSlot(TouchTableState& s, uint64_t id)
{
    for (uint32_t i = 0; i < s.liveCount; ++i)
    {
        const TouchRecord& r = s.live[i];
        // A record whose end is already known is passed over, so a further event with the same id
        // takes another slot and can't overwrite an end still to be published.
        if (r.touchId == id && !IsEndPhase(r.pendingEndPhase) &&
            (r.frameStamp < s.frameNumber || !IsEndPhase(r.touch.phase)))
            return static_cast<int32_t>(i);
    }
    for (int32_t i = 0; i < TouchTable::kMaxTouches; ++i)
    {
        if (s.live[i].touchId == 0)
        {
            s.live[i].touchId = id;
            s.liveCount = std::max(s.liveCount, static_cast<uint32_t>(i + 1));
            return i;
        }
    }
    return -1;
}

void FoldTouch(TouchTableState& s, const PlatformTouch& t)
{
    if (s.ignoredViews.count(t.view) != 0)
        return;
    const int32_t slot = FindSlot(s, t.id);
    if (slot < 0)
    {
        EngineLog("Out of free touches!", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    TouchRecord& r = s.live[slot];
    const int32_t p = t.phase;
    if (p == kTouchBegan)
    {
        // Starting from this event's own time makes the first step 0: began at 10.00 and moved at
        // 10.02 in the same frame gives a deltaTime of 0.02.
        r.lastEventTime = t.timestamp;
        StartFrameEntry(r, p);
    }
    else if (r.frameStamp < s.frameNumber)
    {
        StartFrameEntry(r, p);
    }
    else if (p == kTouchMoved && r.touch.phase == kTouchStationary)
    {
        r.touch.phase = kTouchMoved;
    }
    else if (IsEndPhase(p))
    {
        // A finger that began in this frame keeps "began" and ends in the next.
        if (r.touch.phase == kTouchBegan)
            r.pendingEndPhase = p;
        else
            r.touch.phase = p;
    }

    float x = t.x, y = t.y, px = t.previousX, py = t.previousY, w = t.viewWidth, h = t.viewHeight;
    if (s.mainViewViews.count(t.view) != 0 && s.locator != nullptr)
        s.locator(t, &x, &y, &px, &py, &w, &h);
    r.touch.type = t.type;

    float sx, sy, spx, spy;
    ConvertViewPointToScreen(x, y, w, h, &sx, &sy);
    ConvertViewPointToScreen(px, py, w, h, &spx, &spy);
    r.touch.positionX = sx;
    r.touch.positionY = sy;
    r.touch.rawPositionX = x;
    r.touch.rawPositionY = y;
    // Both points are converted with the same bounds and the movement is summed: events that go
    // from 10 to 14 and from 14 to 20 pixels leave 10.
    r.touch.deltaX += sx - spx;
    r.touch.deltaY += sy - spy;
    r.touch.radius = t.majorRadius;
    r.touch.radiusVariance = t.majorRadiusTolerance;
    r.touch.tapCount = t.tapCount;
    r.touch.deltaTime += std::max(0.0f, static_cast<float>(t.timestamp - r.lastEventTime));
    r.lastEventTime = t.timestamp;
    r.frameStamp = s.frameNumber;
    if (t.type == 2 || s.forceTouchAvailable)
    {
        r.touch.pressure = t.force;
        r.touch.maximumPossiblePressure = t.maximumPossibleForce;
    }
    if (r.touch.deltaTime < 0.0f)
        r.touch.deltaTime = 0.0f;
    if (r.lastEventTime < 0.0)
        r.lastEventTime = 0.0;
}

void CheckStaleTouches(TouchTableState& s, const PlatformTouch* all, size_t allCount)
{
    for (uint32_t i = 0; i < s.liveCount; ++i)
    {
        TouchRecord& r = s.live[i];
        if (r.touchId == 0 || IsEndPhase(r.touch.phase) || IsEndPhase(r.pendingEndPhase))
            continue;
        bool present = false;
        for (size_t k = 0; k < allCount && !present; ++k)
            present = all[k].id == r.touchId;
        if (!present)
        {
            // The slot isn't freed here: UpdatePhases publishes the cancelled phase once and then
            // releases it.
            r.touch.phase = kTouchCancelled;
            EngineLog("Stale touch detected!", 0, __FILE__, __LINE__, kLogModeError);
        }
    }
}

// The caller holds sampleLock. lastSampleTime stays, so the next sample's step can span the
// clearing.
void ClearSamplesLocked(TouchTableState& s)
{
    s.samples.clear();
    s.lastAcceleration[0] = s.lastAcceleration[1] = s.lastAcceleration[2] = 0.0f;
}

} // namespace

void ConvertViewPointToScreen(float x, float y, float viewWidth, float viewHeight, float* outX, float* outY)
{
    // A view without size has no points to map; answering (0, 0) keeps a
    // division by zero out of the touch positions.
    if (viewWidth == 0.0f || viewHeight == 0.0f)
    {
        *outX = *outY = 0.0f;
        return;
    }
    // With an 800 x 1600 pixel screen and a 400 x 800 point view, (100, 200) becomes (200, 1200):
    // the point lies a quarter of the way down, so three quarters up.
    const float screenWidth = static_cast<float>(GetScreenState().width);
    const float screenHeight = static_cast<float>(GetScreenState().height);
    *outX = x * screenWidth / viewWidth;
    *outY = screenHeight * (1.0f - y / viewHeight);
}

void TouchTable::ProcessTouchEvents(const PlatformTouch* touches, size_t count, const PlatformTouch* all,
                                    size_t allCount)
{
    TouchTableState& s = State();
    // Folding comes first so that a finger ending in this delivery already carries its end when
    // the stale check runs.
    for (size_t i = 0; i < count; ++i)
        FoldTouch(s, touches[i]);
    CheckStaleTouches(s, all, allCount);
}

void TouchTable::UpdatePhases()
{
    TouchTableState& s = State();
    const uint32_t n = s.liveCount;
    for (uint32_t i = 0; i < n; ++i)
    {
        TouchRecord& r = s.live[i];
        if (r.touchId == 0 || r.frameStamp >= s.frameNumber || IsEndPhase(r.touch.phase))
            continue;
        // No event came this frame, so a held-back end takes effect now: began is published in
        // frame 5 and ended in frame 6.
        if (IsEndPhase(r.pendingEndPhase))
        {
            r.touch.phase = r.pendingEndPhase;
            r.pendingEndPhase = 0;
        }
        else
        {
            r.touch.phase = kTouchStationary;
        }
        r.touch.deltaX = r.touch.deltaY = 0.0f;
        r.frameStamp = s.frameNumber;
    }
    // Published entries are packed without holes, so a published index isn't a slot number;
    // fingerId still tells the slot.
    uint32_t published = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (s.live[i].touchId != 0)
            s.published[published++] = s.live[i];
    s.publishedCount = published;
    // From here each live record counts as older than the current frame, so those just published
    // as finished can be freed; one with a waiting end still has phase began and stays.
    ++s.frameNumber;
    uint32_t highest = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        TouchRecord& r = s.live[i];
        if (r.frameStamp < s.frameNumber && (r.touchId == 0 || IsEndPhase(r.touch.phase)))
            r.touchId = 0;
        if (r.touchId != 0)
            highest = i + 1;
    }
    // Freed slots at the top shrink the range, inner ones don't: with slots 0 to 2 in use, freeing
    // slot 2 gives 2 and freeing slot 1 leaves 3.
    s.liveCount = highest;
    if (InputManager* input = InputManagerInstance())
        input->TouchToMouse(0);
    if (GetShellCallbacks().pollGameControllers != nullptr)
        GetShellCallbacks().pollGameControllers();
}

void TouchTable::Reset()
{
    TouchTableState& s = State();
    s.liveCount = 0;
    s.publishedCount = 0;
    for (int32_t i = 0; i < kMaxTouches; ++i)
    {
        TouchRecord& r = s.live[i];
        // fingerId is the slot index and is set only here, so a reset has to run before touches
        // are folded.
        r.touch.fingerId = i;
        r.touchId = 0;
        r.frameStamp = 0;
        r.touch.phase = kTouchCancelled;
        r.pendingEndPhase = 0;
    }
}

void TouchTable::Initialize()
{
    State().frameNumber = 1;
    Reset();
    ClearAccelerationSamples();
}

void TouchTable::Shutdown()
{
    Reset();
    ClearAccelerationSamples();
    ShellViewServiceSlot().Get().StopDeviceOrientationNotifications();
}

uint32_t TouchTable::GetTouchCount()
{
    return State().publishedCount;
}

bool TouchTable::GetTouch(uint32_t index, Touch& out)
{
    const TouchTableState& s = State();
    if (index >= s.publishedCount)
        return false;
    out = s.published[index].touch;
    return true;
}

int32_t TouchTable::CountActiveDirectTouches()
{
    const TouchTableState& s = State();
    int32_t count = 0;
    for (uint32_t i = 0; i < s.publishedCount; ++i)
    {
        const TouchRecord& r = s.published[i];
        // Type 1 is left out, so a stylus counts along with direct touches.
        if (r.touchId != 0 && !IsEndPhase(r.touch.phase) && r.touch.type != 1)
            ++count;
    }
    return count;
}

void TouchTable::SetViewTouchProcessing(const void* view, int32_t mode)
{
    TouchTableState& s = State();
    // Leaving both sets first means a changed mode can't keep the view registered under its old
    // one.
    s.ignoredViews.erase(view);
    s.mainViewViews.erase(view);
    if (mode == 1)
        s.mainViewViews.insert(view);
    else if (mode == 0)
        s.ignoredViews.insert(view);
}

void TouchTable::SetMainViewLocator(MainViewTouchLocator locator)
{
    State().locator = locator;
}
bool TouchTable::TouchPressureSupported()
{
    return State().forceTouchAvailable;
}
bool TouchTable::IsMultiTouchEnabled()
{
    return ShellViewServiceSlot().Get().IsMultipleTouchEnabled();
}
void TouchTable::SetMultiTouchEnabled(bool enabled)
{
    ShellViewServiceSlot().Get().SetMultipleTouchEnabled(enabled);
}
void TouchTable::SetForceTouchAvailable(bool available)
{
    State().forceTouchAvailable = available;
}

void TouchTable::AddAccelerationSample(float x, float y, float z, double timestamp)
{
    TouchTableState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.sampleLock);
    // The first sample of a new frame drops those of earlier frames, so the queue holds one
    // frame's samples at most; while no new sample comes, the old ones stay readable.
    if (s.frameAtLastSample != s.frameNumber)
        ClearSamplesLocked(s);
    if (s.samples.size() < kMaxAccelerationSamples)
    {
        // Samples at 5.00 and 5.02 give a step of 0.02, across a frame change too; after
        // ClearAccelerationSamples the time is -1 and the step is 0.
        const float delta = s.lastSampleTime > 0.0 ? static_cast<float>(timestamp - s.lastSampleTime) : 0.0f;
        s.samples.push_back({x, y, z, delta});
    }
    // Runs for a full queue as well, so the latest reading and its time keep up when the sample
    // itself is dropped.
    s.lastAcceleration[0] = x;
    s.lastAcceleration[1] = y;
    s.lastAcceleration[2] = z;
    s.lastSampleTime = timestamp;
    s.frameAtLastSample = s.frameNumber;
}

// Also forgets the last sample's time: the first sample after a start or a
// shutdown has no step, not one spanning the time the table was idle.
void TouchTable::ClearAccelerationSamples()
{
    TouchTableState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.sampleLock);
    ClearSamplesLocked(s);
    s.lastSampleTime = -1.0;
}

// Read under the lock: the sensor thread writes the three floats together, and
// an unlocked read could mix two samples.
void TouchTable::GetLastAcceleration(float* xyz)
{
    TouchTableState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.sampleLock);
    xyz[0] = s.lastAcceleration[0];
    xyz[1] = s.lastAcceleration[1];
    xyz[2] = s.lastAcceleration[2];
}

std::vector<TouchTable::AccelerationSample> TouchTable::GetAccelerationSamples()
{
    TouchTableState& s = State();
    std::lock_guard<std::recursive_mutex> lock(s.sampleLock);
    return s.samples;
}

uint32_t TouchTable::GetFrameNumber()
{
    return State().frameNumber;
}
