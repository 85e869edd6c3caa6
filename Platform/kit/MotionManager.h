#pragma once
// kit::MotionManager: the device's motion sensors (accelerometer, gyroscope,
// fused device motion) and kit::OperationQueue, the worker queue accelerometer
// samples are delivered on. The sensors themselves are a kit::MotionSensors
// source: this machine has none (every sensor reports unavailable), and tests
// install a FakeMotionSensors that reports chosen values and pushes samples.
// Managers, the source and the queues are made and read on the main thread;
// the accelerometer handler runs on its queue's thread.
#include <functional>
#include <mutex>

#include "Platform/kit/web/OperationQueue.h"

namespace kit
{
struct MotionVector
{
    double x = 0.0, y = 0.0, z = 0.0;
};
struct MotionQuaternion
{
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};
struct AccelerometerData
{
    MotionVector acceleration;
    double timestamp = 0.0;
};
struct DeviceMotion
{
    MotionQuaternion attitude;
    MotionVector rotationRate, userAcceleration, gravity;
};

using AccelerometerHandler = std::function<void(const AccelerometerData&)>;

class MotionSensors
{
public:
    virtual ~MotionSensors() = default;
    virtual bool AccelerometerAvailable() const { return false; }
    virtual bool GyroAvailable() const { return false; }
    virtual bool DeviceMotionAvailable() const { return false; }
    // The latest readings; false when the sensor has produced none.
    virtual bool GyroRate(MotionVector&) const { return false; }
    virtual bool Motion(DeviceMotion&) const { return false; }
};
// The installed source (a sensorless one unless a test installed another).
MotionSensors& CurrentMotionSensors();
// Installs a source (null: the sensorless default); the caller keeps it alive.
void SetMotionSensors(MotionSensors* sensors);

class MotionManager
{
public:
    MotionManager();
    ~MotionManager(); // stops every update
    bool IsAccelerometerAvailable() const { return CurrentMotionSensors().AccelerometerAvailable(); }
    bool IsGyroAvailable() const { return CurrentMotionSensors().GyroAvailable(); }
    bool IsDeviceMotionAvailable() const { return CurrentMotionSensors().DeviceMotionAvailable(); }

    double AccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
    void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
    double GyroUpdateInterval() const { return m_GyroInterval; }
    void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
    double DeviceMotionUpdateInterval() const { return m_MotionInterval; }
    void SetDeviceMotionUpdateInterval(double seconds) { m_MotionInterval = seconds; }

    // Each sample is handed to the handler on the queue (the queue must outlive
    // the updates).
    void StartAccelerometerUpdates(OperationQueue* queue, AccelerometerHandler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const;
    void StartGyroUpdates() { m_GyroActive = true; }
    void StopGyroUpdates() { m_GyroActive = false; }
    bool IsGyroActive() const { return m_GyroActive; }
    void StartDeviceMotionUpdates() { m_MotionActive = true; }
    void StopDeviceMotionUpdates() { m_MotionActive = false; }
    bool IsDeviceMotionActive() const { return m_MotionActive; }

    // The latest readings while their updates run; false otherwise.
    bool GyroData(MotionVector& rate) const;
    bool DeviceMotionData(DeviceMotion& motion) const;

    // Hands a sample to every manager whose accelerometer updates run (the
    // sensor source calls it from any thread).
    static void DeliverAccelerometerSample(const AccelerometerData& sample);

private:
    double m_AccelerometerInterval = 0.0;
    double m_GyroInterval = 0.0;
    double m_MotionInterval = 0.0;
    bool m_GyroActive = false;
    bool m_MotionActive = false;
};

// A source for tests: fields are the sensors' answers.
class FakeMotionSensors : public MotionSensors
{
public:
    bool AccelerometerAvailable() const override { return accelerometer; }
    bool GyroAvailable() const override { return gyro; }
    bool DeviceMotionAvailable() const override { return deviceMotion; }
    bool GyroRate(MotionVector& rate) const override;
    bool Motion(DeviceMotion& motion) const override;

    bool accelerometer = true, gyro = true, deviceMotion = true;
    bool hasGyroReading = false, hasMotionReading = false;
    MotionVector gyroRate;
    DeviceMotion motion;
};
} // namespace kit
