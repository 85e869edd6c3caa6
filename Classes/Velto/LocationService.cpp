/*
 * Runs a location manager on demand and passes its position and compass callbacks on to the
 * engine. StartLocationService builds and configures the manager from one shared record; the
 * callbacks then update the statuses in that record and push the values through SetLastLocation
 * and SetLastHeading. A status therefore follows what the manager reports, not the start call
 * itself. StopLocationService drops both objects but leaves the accuracy and distance settings for
 * the next start.
 */
#include "Classes/Velto/LocationService.h"

#include "Classes/Velto/MotionSensors.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
LocationServiceRecord g_LocationService;
} // namespace

void LocationServiceDelegate::DidUpdateLocations(kit::LocationManager&, const std::vector<kit::Location>& locations)
{
    g_LocationService.locationStatus = kLocationServiceRunning;
    // An empty list still counts as running, but there is no last element to read, so the engine
    // keeps its previous location.
    if (locations.empty())
        return;
    const kit::Location& last = locations.back();
    SetLastLocation(last.timestamp, static_cast<float>(last.latitude), static_cast<float>(last.longitude),
                    static_cast<float>(last.altitude), static_cast<float>(last.horizontalAccuracy),
                    static_cast<float>(last.verticalAccuracy));
}

void LocationServiceDelegate::DidUpdateHeading(kit::LocationManager&, const kit::Heading& heading)
{
    g_LocationService.headingStatus = kLocationServiceRunning;
    // Read once, so that the vector and both headings are turned by the same orientation. In
    // orientation 4 a magnetic heading of 30 is stored as 300.
    const int32_t orientation = ShellContentOrientation();
    float x = static_cast<float>(heading.x);
    float y = static_cast<float>(heading.y);
    CorrectVectorForOrientation(orientation, x, y);
    // A negative true heading means "not known" (no position to correct the
    // magnetic one with); turned, it would look like a real direction.
    const float trueHeading = heading.trueHeading < 0.0
                                  ? static_cast<float>(heading.trueHeading)
                                  : CorrectHeadingForOrientation(orientation, static_cast<float>(heading.trueHeading));
    SetLastHeading(CorrectHeadingForOrientation(orientation, static_cast<float>(heading.magneticHeading)), trueHeading,
                   x, y, static_cast<float>(heading.z), heading.timestamp);
}

void LocationServiceDelegate::DidFailWithError(kit::LocationManager&, int)
{
    // The error code is not examined, so both statuses change together. The manager stays in place
    // until StopLocationService.
    g_LocationService.locationStatus = kLocationServiceFailed;
    g_LocationService.headingStatus = kLocationServiceFailed;
}

LocationServiceRecord& ShellLocationService()
{
    return g_LocationService;
}

void StartLocationService()
{
    LocationServiceRecord& record = g_LocationService;
    if (!record.delegate)
        record.delegate = std::make_unique<LocationServiceDelegate>();
    if (!record.manager)
        record.manager = std::make_unique<kit::LocationManager>();
    kit::LocationManager& manager = *record.manager;
    // Set before the updates start, so that the first callback already has a receiver.
    manager.SetDelegate(record.delegate.get());
    manager.SetDesiredAccuracy(record.desiredAccuracy);
    manager.SetDistanceFilter(record.distanceFilter);
    manager.StartUpdatingLocation();
    manager.StartUpdatingHeading();
}

void StopLocationService()
{
    LocationServiceRecord& record = g_LocationService;
    if (record.manager)
    {
        // Detached first, so that stopping cannot call back into the delegate. The manager was
        // given a plain pointer to it, which is why the manager is also released before the
        // delegate.
        record.manager->SetDelegate(nullptr);
        record.manager->StopUpdatingHeading();
        record.manager->StopUpdatingLocation();
    }
    record.manager.reset();
    record.delegate.reset();
    record.locationStatus = kLocationServiceStopped;
    record.headingStatus = kLocationServiceStopped;
}

bool IsHeadingAvailable()
{
    return kit::LocationManager::HeadingAvailable();
}
