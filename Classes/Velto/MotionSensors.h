#pragma once
// Motion sensors: accelerometer samples go from the sensor queue straight to
// the engine's accelerometer queue; once per frame the gyroscope and fused
// device-motion values are read and stored in the engine. Every vector is
// first turned into the orientation the content is shown in, so that "up" on
// the screen is "up" in the values. Main thread, except the accelerometer
// handler, which runs on the sensor queue's thread and only calls
// SendAccelerometer.
#include <cstdint>

namespace kit
{
class MotionManager;
}

// Started at graphics start-up; stopped at termination.
void StartMotionSensors();
void StopMotionSensors();
// Reads the gyroscope and device motion and stores them in the engine (zeros
// and the identity attitude without a motion manager).
void UpdateMotionSensors();
// The motion manager's gyroscope availability; false without one. (The
// engine's IsGyroAvailable asks this through the shell callbacks.)
bool MotionSensorsGyroAvailable();
// The running manager (null before start and after stop).
kit::MotionManager* ShellMotionManager();
// Waits until every accelerometer sample handed to the queue is delivered (tests).
void WaitForMotionSensorQueue();

// Orientation correction for content orientation o (1 to 4; other values
// leave the value as it is).
void CorrectVectorForOrientation(int32_t orientation, float& x, float& y);
// q becomes q x r, with r the quarter or half turn about z of the orientation.
void CorrectAttitudeForOrientation(int32_t orientation, float& x, float& y, float& z, float& w);
float CorrectHeadingForOrientation(int32_t orientation, float heading);
