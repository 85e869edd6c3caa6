#pragma once
// The location service: a location manager and its delegate, which stores the
// position and compass updates in the engine (the compass values turned to the
// orientation the content is shown in, as the motion values are). Nothing in
// the player starts it, so the engine's location and heading stay at their
// initial values; on this machine the source has neither position nor compass
// and a start ends in the failed state. Main thread only.
#include <cstdint>
#include <memory>

#include "Platform/kit/LocationManager.h"

enum LocationServiceStatus : int32_t
{
    kLocationServiceStopped = 0,
    kLocationServiceRunning = 2,
    kLocationServiceFailed = 3,
};

class LocationServiceDelegate : public kit::LocationManagerDelegate
{
public:
    // The last location of the list goes to the engine; location status running.
    void DidUpdateLocations(kit::LocationManager& manager, const std::vector<kit::Location>& locations) override;
    // Heading status running; raw x and y and both headings turned.
    void DidUpdateHeading(kit::LocationManager& manager, const kit::Heading& heading) override;
    bool ShouldDisplayHeadingCalibration(kit::LocationManager&) override { return false; }
    // Both statuses failed.
    void DidFailWithError(kit::LocationManager& manager, int code) override;
};

struct LocationServiceRecord
{
    std::unique_ptr<kit::LocationManager> manager;
    std::unique_ptr<LocationServiceDelegate> delegate;
    int32_t locationStatus = kLocationServiceStopped;
    int32_t headingStatus = kLocationServiceStopped;
    float desiredAccuracy = static_cast<float>(kit::kLocationAccuracyKilometer);
    float distanceFilter = 500.0f;
};

LocationServiceRecord& ShellLocationService();
// Makes the manager and the delegate when missing, applies the record's
// accuracy and distance filter and starts location and heading updates.
void StartLocationService();
// Stops the updates and releases the manager and the delegate; the statuses
// return to stopped.
void StopLocationService();
// Whether the device has a compass (the analytics capability bits ask).
bool IsHeadingAvailable();
