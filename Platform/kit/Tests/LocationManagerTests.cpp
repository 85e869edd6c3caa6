/*
 * Checks how location managers pass on readings and errors, with a fake source that the fixture
 * installs for the whole library. A reading pushed into the source travels to the started managers
 * and from there to their delegates, which count what they get. One test destroys a manager in the
 * middle of such a delivery; the other removes the fake source and expects starting to fail.
 */
#include "Platform/kit/LocationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Counts what it is told; on the first location it destroys the other
// manager, as a delegate that shuts a service down may.
struct CountingDelegate : kit::LocationManagerDelegate
{
    void DidUpdateLocations(kit::LocationManager&, const std::vector<kit::Location>& locations) override
    {
        ++locationCalls;
        // Takes the newest entry, which needs a list that is not empty; the first test checks that
        // an empty one is not delivered.
        lastLatitude = locations.back().latitude;
        if (destroyOnLocation != nullptr)
            destroyOnLocation->reset();
    }
    void DidFailWithError(kit::LocationManager&, int code) override { errors.push_back(code); }
    int locationCalls = 0;
    double lastLatitude = 0.0;
    std::vector<int> errors;
    // Points at the test's owning pointer, not at the manager, so the test can see afterwards that
    // the manager is gone.
    std::unique_ptr<kit::LocationManager>* destroyOnLocation = nullptr;
};

class LocationManagerTest : public testing::Test
{
protected:
    void SetUp() override { kit::SetLocationSource(&m_Source); }
    // The library holds just the address of m_Source, so it is withdrawn before the fixture is
    // destroyed.
    void TearDown() override { kit::SetLocationSource(nullptr); }
    kit::FakeLocationSource m_Source;
};

TEST_F(LocationManagerTest, ReadingsReachOnlyRunningManagersEvenWhenADelegateDestroysOne)
{
    CountingDelegate first, second;
    auto a = std::make_unique<kit::LocationManager>();
    auto b = std::make_unique<kit::LocationManager>();
    a->SetDelegate(&first);
    b->SetDelegate(&second);
    a->StartUpdatingLocation();
    b->StartUpdatingLocation();
    // The first manager's delegate destroys the second while the source is still handing out this
    // reading. The second delegate must then hear nothing, and the delivery must not touch the
    // destroyed manager.
    first.destroyOnLocation = &b;
    kit::Location location;
    location.latitude = 12.0;
    m_Source.PushLocations({location});
    EXPECT_EQ(first.locationCalls, 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(second.locationCalls, 0);

    // Stopped: nothing more arrives; an empty list never arrives.
    a->StopUpdatingLocation();
    m_Source.PushLocations({location});
    // Started again so that the empty list meets a running manager; otherwise the unchanged count
    // would prove no more than the stop did.
    a->StartUpdatingLocation();
    m_Source.PushLocations({});
    EXPECT_EQ(first.locationCalls, 1);
}

TEST_F(LocationManagerTest, ThisMachinesSourceAnswersUnavailable)
{
    // Takes the fixture's fake away, which leaves the machine's own source to answer.
    kit::SetLocationSource(nullptr);
    EXPECT_FALSE(kit::LocationManager::LocationServicesEnabled());
    EXPECT_FALSE(kit::LocationManager::HeadingAvailable());
    CountingDelegate delegate;
    kit::LocationManager manager;
    manager.SetDelegate(&delegate);
    EXPECT_DOUBLE_EQ(manager.DesiredAccuracy(), kit::kLocationAccuracyKilometer);
    manager.StartUpdatingLocation();
    manager.StartUpdatingHeading();
    EXPECT_FALSE(manager.IsUpdatingLocation());
    EXPECT_FALSE(manager.IsUpdatingHeading());
    // One error for the location start and one for the heading start, both delivered during the
    // call: no run loop is turned here.
    EXPECT_EQ(delegate.errors, (std::vector<int>{kit::kLocationErrorUnavailable, kit::kLocationErrorUnavailable}));
}
} // namespace
