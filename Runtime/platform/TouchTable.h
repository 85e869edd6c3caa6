#pragma once
// TouchTable: where the platform's touches become the engine's. The shell hands
// every touch event of its rendering view to ProcessTouchEvents; the table folds
// the events that arrive between two frames into one record per finger, and
// once per frame (UpdatePhases, before the player loop) settles the phases of
// the fingers that did not move and publishes a frozen copy. Script code and
// the input manager's mouse emulation read only the published copy, so every
// script of a frame sees the same touches. The table also keeps the queue of
// accelerometer samples the motion sensors deliver, and the per-view rules
// deciding which views' touches reach the engine.
//
// Touch events, UpdatePhases, the queries and the view rules run on the main
// thread without locks; AddAccelerationSample may run on the sensor thread and
// holds the sample lock, as do ClearAccelerationSamples and GetLastAcceleration.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The 68-byte record script code receives by copy (the script value type
// VeltoEngine.Touch has the same layout, little-endian, 4 bytes per field).
struct Touch
{
    int32_t fingerId;
    float positionX, positionY;       // screen pixels, origin bottom left
    float rawPositionX, rawPositionY; // view points, origin top left
    float deltaX, deltaY;             // summed pixel movement in this frame
    float deltaTime;                  // summed event time steps in this frame
    int32_t tapCount;
    int32_t phase; // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled
    int32_t type;  // 0 direct, 1 indirect, 2 stylus
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(Touch) == 68, "the script touch is a 68-byte record");
static_assert(offsetof(Touch, positionX) == 4 && offsetof(Touch, rawPositionX) == 12 && offsetof(Touch, deltaX) == 20 &&
                  offsetof(Touch, deltaTime) == 28 && offsetof(Touch, tapCount) == 32 && offsetof(Touch, phase) == 36 &&
                  offsetof(Touch, type) == 40 && offsetof(Touch, pressure) == 44 &&
                  offsetof(Touch, maximumPossiblePressure) == 48 && offsetof(Touch, radius) == 52 &&
                  offsetof(Touch, radiusVariance) == 56 && offsetof(Touch, altitudeAngle) == 60 &&
                  offsetof(Touch, azimuthAngle) == 64,
              "the script side copies the touch byte for byte");

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
};

// One platform touch as the shell hands it over. The id is the platform touch
// object's identity: the same for every event of one finger, never 0, and not
// reused while the table may still hold it. Locations are in the points of the
// touch's own view, origin at the top left.
struct PlatformTouch
{
    uint64_t id = 0;
    const void* view = nullptr;
    int32_t phase = kTouchBegan;
    int32_t type = 0;
    int32_t tapCount = 1;
    double timestamp = 0.0;
    float x = 0.0f, y = 0.0f;
    float previousX = 0.0f, previousY = 0.0f;
    float viewWidth = 0.0f, viewHeight = 0.0f; // the view's bounds
    float force = 1.0f;
    float maximumPossibleForce = 1.0f;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
};

// Locates a touch in the shell's main view (for views registered with mode 1):
// writes the location, the previous location and that view's bounds.
using MainViewTouchLocator = void (*)(const PlatformTouch& touch, float* x, float* y, float* previousX,
                                      float* previousY, float* width, float* height);

class TouchTable
{
public:
    static constexpr int32_t kMaxTouches = 128;
    static constexpr size_t kMaxAccelerationSamples = 120;

    struct AccelerationSample
    {
        float x, y, z, deltaTime;
    };

    // Folds the events of one delivery into the live table; all is the set of
    // every touch of the event (for the stale-touch check).
    static void ProcessTouchEvents(const PlatformTouch* touches, size_t count, const PlatformTouch* all,
                                   size_t allCount);
    // Once per frame: settles and publishes, then runs the input manager's
    // touch-to-mouse step (display 0).
    static void UpdatePhases();
    static void Reset();
    // Frame number 1, Reset, no samples.
    static void Initialize();
    static void Shutdown();

    static uint32_t GetTouchCount();
    // Copies the published touch at the index; false (nothing written) past the count.
    static bool GetTouch(uint32_t index, Touch& out);
    static int32_t CountActiveDirectTouches();

    // Mode 0 ignores the view's touches, 1 locates them in the main view, any
    // other mode processes them normally.
    static void SetViewTouchProcessing(const void* view, int32_t mode);
    static void SetMainViewLocator(MainViewTouchLocator locator);
    // The screen size in pixels positions are converted to (the screen manager's
    // current size; the shell keeps it up to date).
    static bool TouchPressureSupported();
    // Whether the shell's rendering view takes more than one touch at a time.
    static bool IsMultiTouchEnabled();
    static void SetMultiTouchEnabled(bool enabled);
    // The platform reports force (fills pressure from it); computed by the shell.
    static void SetForceTouchAvailable(bool available);

    static void AddAccelerationSample(float x, float y, float z, double timestamp);
    static void ClearAccelerationSamples();
    static void GetLastAcceleration(float* xyz);
    static std::vector<AccelerationSample> GetAccelerationSamples();

    static uint32_t GetFrameNumber();
};

// View point (points, origin top left) → screen pixels (origin bottom left),
// against the screen manager's current size. A view without size converts to (0, 0).
void ConvertViewPointToScreen(float x, float y, float viewWidth, float viewHeight, float* outX, float* outY);
