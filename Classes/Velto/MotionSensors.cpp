/*
 * Feeds accelerometer, gyroscope and fused motion values to the engine, turned to match the
 * content orientation. Two paths run side by side: accelerometer samples are pushed from the
 * sensor queue's thread as they arrive, while UpdateMotionSensors polls the rest on the main
 * thread. They share the content orientation through an atomic, which the main thread writes and
 * the sensor thread reads. StartMotionSensors sets up the queue and the manager, and
 * StopMotionSensors takes them down in the reverse order.
 */
#include "Classes/Velto/MotionSensors.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "Classes/Velto/DeviceSettings.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/MotionManager.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
std::unique_ptr<kit::OperationQueue> g_SensorQueue;
std::unique_ptr<kit::MotionManager> g_MotionManager;
// Gyroscope and device-motion update interval, applied only when the
// gyroscope feature flag is set.
constexpr double kMotionSensorsUpdateInterval = 0.0;
// The content orientation as the main thread last saw it, for the sensor
// queue's thread, which must not reach into the views.
std::atomic<int32_t> g_SensorContentOrientation{0};
} // namespace

void CorrectVectorForOrientation(int32_t orientation, float& x, float& y)
{
    // Both inputs are copied first, since x is overwritten before y is computed. For (0.2, 0.9),
    // orientation 3 gives (-0.9, 0.2) and orientation 4 gives (0.9, -0.2); z is unaffected, as the
    // turn is about that axis.
    const float ox = x, oy = y;
    switch (orientation)
    {
    case 2:
        x = -ox;
        y = -oy;
        break;
    case 3:
        x = -oy;
        y = ox;
        break;
    case 4:
        x = oy;
        y = -ox;
        break;
    default:
        break;
    }
}

void CorrectAttitudeForOrientation(int32_t orientation, float& x, float& y, float& z, float& w)
{
    float rx = 0.0f, ry = 0.0f, rz = 0.0f, rw = 0.0f;
    switch (orientation)
    {
    case 2:
        rz = 1.0f;
        rw = 0.0f;
        break;
    case 3:
        // Sine and cosine of 45 degrees, half of the quarter turn, as unit quaternions use the
        // half angle. Negating all four components gives the same rotation, so the negative w is
        // only a choice of sign.
        rz = 0.70710677f;
        rw = -0.70710677f;
        break;
    case 4:
        rz = -0.70710677f;
        rw = -0.70710677f;
        break;
    default:
        return;
    }
    // Hamilton product q x r.
    const float qx = x, qy = y, qz = z, qw = w;
    x = qw * rx + qx * rw + qy * rz - qz * ry;
    y = qw * ry - qx * rz + qy * rw + qz * rx;
    z = qw * rz + qx * ry - qy * rx + qz * rw;
    w = qw * rw - qx * rx - qy * ry - qz * rz;
}

float CorrectHeadingForOrientation(int32_t orientation, float heading)
{
    const float turn = orientation == 2 ? -180.0f : orientation == 3 ? -270.0f : orientation == 4 ? -90.0f : 0.0f;
    // fmod keeps the sign of its first argument, so 360 is added beforehand to keep the result
    // from going negative. A heading of 10 in orientation 3 gives 10 + 360 - 270 = 100; 350 in
    // orientation 1 gives 710, which wraps back to 350.
    return std::fmod(heading + 360.0f + turn, 360.0f);
}

void StartMotionSensors()
{
    if (!g_SensorQueue)
        g_SensorQueue = std::make_unique<kit::OperationQueue>();
    // Remembered before the manager is created: a repeated call may start the gyroscope parts
    // again, but must not install a second accelerometer handler.
    const bool existed = g_MotionManager != nullptr;
    if (!existed)
        g_MotionManager = std::make_unique<kit::MotionManager>();
    kit::MotionManager& manager = *g_MotionManager;
    // Stored before the accelerometer starts, so that the first sample is already turned
    // correctly.
    g_SensorContentOrientation.store(ShellContentOrientation(), std::memory_order_relaxed);
    if (ShellUsesGyroscope())
    {
        if (manager.IsGyroAvailable())
        {
            manager.SetGyroUpdateInterval(kMotionSensorsUpdateInterval);
            manager.StartGyroUpdates();
        }
        if (manager.IsDeviceMotionAvailable())
        {
            manager.SetDeviceMotionUpdateInterval(kMotionSensorsUpdateInterval);
            manager.StartDeviceMotionUpdates();
        }
    }
    if (existed || !manager.IsAccelerometerAvailable())
        return;
    const int32_t frequency = AccelerometerFrequency();
    // A frequency below 1 leaves the accelerometer off and also keeps zero out of the division
    // below, where 60 becomes an interval of about 0.0167 seconds.
    if (frequency < 1)
        return;
    manager.StartAccelerometerUpdates(
        g_SensorQueue.get(),
        [](const kit::AccelerometerData& sample)
        {
            // A sample taken during a rotation may be turned either way, as on a
            // real device.
            float x = static_cast<float>(sample.acceleration.x);
            float y = static_cast<float>(sample.acceleration.y);
            // Relaxed order is enough, as the orientation is a single value that publishes no
            // other data.
            CorrectVectorForOrientation(g_SensorContentOrientation.load(std::memory_order_relaxed), x, y);
            SendAccelerometer(x, y, static_cast<float>(sample.acceleration.z), sample.timestamp);
        });
    manager.SetAccelerometerUpdateInterval(1.0 / frequency);
}

void StopMotionSensors()
{
    if (g_MotionManager)
    {
        g_MotionManager->StopGyroUpdates();
        g_MotionManager->StopDeviceMotionUpdates();
        g_MotionManager->StopAccelerometerUpdates();
    }
    // The manager goes before the queue because it was given a plain pointer to it for delivering
    // samples.
    g_MotionManager.reset();
    g_SensorQueue.reset(); // delivers what is queued, then ends its thread
}

void UpdateMotionSensors()
{
    kit::MotionVector gyroRate;
    kit::DeviceMotion motion;
    if (g_MotionManager)
    {
        // A failed read is replaced by default values, so the engine gets neutral data and not a
        // partly filled or stale sample.
        if (!g_MotionManager->GyroData(gyroRate))
            gyroRate = kit::MotionVector();
        if (!g_MotionManager->DeviceMotionData(motion))
            motion = kit::DeviceMotion();
    }
    const int32_t orientation = ShellContentOrientation();
    // Refreshed on each update, so the accelerometer handler follows a rotation by the next call.
    g_SensorContentOrientation.store(orientation, std::memory_order_relaxed);
    auto corrected = [orientation](const kit::MotionVector& v, float out[3])
    {
        out[0] = static_cast<float>(v.x);
        out[1] = static_cast<float>(v.y);
        out[2] = static_cast<float>(v.z);
        CorrectVectorForOrientation(orientation, out[0], out[1]);
    };
    float rate[3], unbiased[3], user[3], gravity[3];
    corrected(gyroRate, rate);
    corrected(motion.rotationRate, unbiased);
    corrected(motion.userAcceleration, user);
    corrected(motion.gravity, gravity);
    float qx = static_cast<float>(motion.attitude.x), qy = static_cast<float>(motion.attitude.y);
    float qz = static_cast<float>(motion.attitude.z), qw = static_cast<float>(motion.attitude.w);
    // Attitude is a quaternion and needs its own correction; the vector turn applies only to the
    // four vectors above.
    CorrectAttitudeForOrientation(orientation, qx, qy, qz, qw);
    SetGyroRotationRate(rate[0], rate[1], rate[2]);
    SetGyroRotationRateUnbiased(unbiased[0], unbiased[1], unbiased[2]);
    SetGyroUserAcceleration(user[0], user[1], user[2]);
    SetGyroGravity(gravity[0], gravity[1], gravity[2]);
    SetGyroAttitude(qx, qy, qz, qw);
}

bool MotionSensorsGyroAvailable()
{
    return g_MotionManager != nullptr && g_MotionManager->IsGyroAvailable();
}

kit::MotionManager* ShellMotionManager()
{
    return g_MotionManager.get();
}

void WaitForMotionSensorQueue()
{
    if (g_SensorQueue)
        g_SensorQueue->WaitUntilAllOperationsAreFinished();
}
