#pragma once
// kit::LocationManager: the device's position and compass. The readings come
// from a kit::LocationSource: this machine has none (location services are off,
// there is no compass, and starting updates fails with
// kLocationErrorUnavailable), and tests install a FakeLocationSource that
// answers as told and pushes readings. Main thread only: managers are made,
// started and stopped there, and the source hands readings to their delegates
// there.
#include <vector>

namespace kit
{
struct Location
{
    double timestamp = 0.0;                                    // seconds since 1970
    double latitude = 0.0, longitude = 0.0;                    // degrees
    double altitude = 0.0;                                     // metres
    double horizontalAccuracy = -1.0, verticalAccuracy = -1.0; // metres; negative: not known
};

struct Heading
{
    double magneticHeading = 0.0, trueHeading = -1.0; // degrees; a negative true heading is not known
    double x = 0.0, y = 0.0, z = 0.0;                 // raw magnetic field, microteslas
    double timestamp = 0.0;                           // seconds since 1970
};

// The accuracy a manager asks for unless told otherwise: within a kilometre.
constexpr double kLocationAccuracyKilometer = 1000.0;
// The error a source without position or compass answers a start with.
constexpr int kLocationErrorUnavailable = 1;

class LocationManager;

class LocationManagerDelegate
{
public:
    virtual ~LocationManagerDelegate() = default;
    // Oldest first; never empty.
    virtual void DidUpdateLocations(LocationManager&, const std::vector<Location>&) {}
    virtual void DidUpdateHeading(LocationManager&, const Heading&) {}
    virtual bool ShouldDisplayHeadingCalibration(LocationManager&) { return false; }
    virtual void DidFailWithError(LocationManager&, int) {}
};

class LocationSource
{
public:
    virtual ~LocationSource() = default;
    virtual bool LocationServicesEnabled() const { return false; }
    virtual bool HeadingAvailable() const { return false; }
    // Whether the source will deliver readings to the manager; false makes the
    // manager report kLocationErrorUnavailable.
    virtual bool StartLocation(LocationManager&) { return false; }
    virtual bool StartHeading(LocationManager&) { return false; }
    // The manager stopped both kinds of updates or is going away.
    virtual void Forget(LocationManager&) {}
};
// The installed source (the one without position or compass unless a test
// installed another).
LocationSource& CurrentLocationSource();
// Test observer: installs a source (null: the default); the caller keeps it
// alive and stops the managers it serves first. Only tests install one.
void SetLocationSource(LocationSource* source);

class LocationManager
{
public:
    LocationManager() = default;
    ~LocationManager(); // stops every update
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    static bool LocationServicesEnabled() { return CurrentLocationSource().LocationServicesEnabled(); }
    static bool HeadingAvailable() { return CurrentLocationSource().HeadingAvailable(); }

    // Not owned; may be null.
    void SetDelegate(LocationManagerDelegate* delegate) { m_Delegate = delegate; }
    LocationManagerDelegate* Delegate() const { return m_Delegate; }
    double DesiredAccuracy() const { return m_DesiredAccuracy; }
    void SetDesiredAccuracy(double metres) { m_DesiredAccuracy = metres; }
    double DistanceFilter() const { return m_DistanceFilter; }
    void SetDistanceFilter(double metres) { m_DistanceFilter = metres; }

    // A source that cannot deliver answers at once: the delegate's
    // DidFailWithError runs inside the call and the updates stay off.
    void StartUpdatingLocation();
    void StopUpdatingLocation();
    void StartUpdatingHeading();
    void StopUpdatingHeading();
    bool IsUpdatingLocation() const { return m_UpdatingLocation; }
    bool IsUpdatingHeading() const { return m_UpdatingHeading; }

    // The source's delivery: readings reach the delegate only while the
    // matching updates run; an error ends both kinds of updates.
    void DeliverLocations(const std::vector<Location>& locations);
    void DeliverHeading(const Heading& heading);
    void DeliverError(int code);

private:
    void ForgetIfIdle();

    LocationManagerDelegate* m_Delegate = nullptr;
    double m_DesiredAccuracy = kLocationAccuracyKilometer;
    double m_DistanceFilter = -1.0; // every movement
    bool m_UpdatingLocation = false;
    bool m_UpdatingHeading = false;
};

// A source for tests: the fields are its answers; Push… hands readings to the
// managers whose updates run, in the order they started.
class FakeLocationSource : public LocationSource
{
public:
    bool LocationServicesEnabled() const override { return enabled; }
    bool HeadingAvailable() const override { return heading; }
    bool StartLocation(LocationManager& manager) override;
    bool StartHeading(LocationManager& manager) override;
    void Forget(LocationManager& manager) override;

    void PushLocations(const std::vector<Location>& locations);
    void PushHeading(const Heading& value);
    void PushError(int code);

    bool enabled = true, heading = true;

private:
    // A delegate may stop or destroy managers during a delivery: each one is
    // looked up again before it is served.
    std::vector<LocationManager*> Managers() const { return m_Managers; }
    bool Serves(const LocationManager* manager) const;

    std::vector<LocationManager*> m_Managers;
};
} // namespace kit
