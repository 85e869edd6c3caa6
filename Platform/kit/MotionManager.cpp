/*
 * Holds one sensor source for the process and one locked list of accelerometer subscriptions,
 * keyed by manager. Gyro and device motion are polled: a flag in the manager decides whether the
 * current source is asked. Accelerometer samples are pushed: the source hands one in, and an
 * operation goes to the queue of each subscription in the list.
 */
#include "Platform/kit/MotionManager.h"

#include <algorithm>
#include <vector>

namespace kit
{
namespace
{
MotionSensors g_NoSensors;
// Never null, since SetMotionSensors turns null into g_NoSensors; CurrentMotionSensors relies on
// this when it dereferences.
MotionSensors* g_Sensors = &g_NoSensors;

// The accelerometer subscriptions of every manager; samples may arrive from
// any thread, so the list has its own lock.
struct AccelerometerSubscription
{
    const MotionManager* manager;
    OperationQueue* queue;
    AccelerometerHandler handler;
};
std::mutex g_SubscriptionLock;
// Never destroyed: a manager owned by another file's static may unsubscribe
// while statics are destroyed at exit, in an order across files that nothing
// fixes.
std::vector<AccelerometerSubscription>& g_Subscriptions = *new std::vector<AccelerometerSubscription>();
} // namespace

MotionSensors& CurrentMotionSensors()
{
    return *g_Sensors;
}
void SetMotionSensors(MotionSensors* sensors)
{
    g_Sensors = sensors != nullptr ? sensors : &g_NoSensors;
}

MotionManager::MotionManager() = default;

MotionManager::~MotionManager()
{
    // Erasing matches by address and does nothing when no entry exists, so this is right for a
    // manager that never started.
    StopAccelerometerUpdates();
}

void MotionManager::StartAccelerometerUpdates(OperationQueue* queue, AccelerometerHandler handler)
{
    // A null queue or empty handler is ignored, and a subscription already running stays as it
    // was.
    if (queue == nullptr || !handler)
        return;
    std::lock_guard<std::mutex> lock(g_SubscriptionLock);
    for (AccelerometerSubscription& subscription : g_Subscriptions)
        if (subscription.manager == this)
        {
            // A second start replaces the entry in place, which keeps one entry per manager and so
            // one delivery per sample.
            subscription.queue = queue;
            subscription.handler = std::move(handler);
            return;
        }
    g_Subscriptions.push_back({this, queue, std::move(handler)});
}

void MotionManager::StopAccelerometerUpdates()
{
    std::lock_guard<std::mutex> lock(g_SubscriptionLock);
    g_Subscriptions.erase(std::remove_if(g_Subscriptions.begin(), g_Subscriptions.end(),
                                         [this](const AccelerometerSubscription& s) { return s.manager == this; }),
                          g_Subscriptions.end());
}

bool MotionManager::IsAccelerometerActive() const
{
    std::lock_guard<std::mutex> lock(g_SubscriptionLock);
    return std::any_of(g_Subscriptions.begin(), g_Subscriptions.end(),
                       [this](const AccelerometerSubscription& s) { return s.manager == this; });
}

bool MotionManager::GyroData(MotionVector& rate) const
{
    return m_GyroActive && CurrentMotionSensors().GyroRate(rate);
}

bool MotionManager::DeviceMotionData(DeviceMotion& motion) const
{
    return m_MotionActive && CurrentMotionSensors().Motion(motion);
}

void MotionManager::DeliverAccelerometerSample(const AccelerometerData& sample)
{
    std::lock_guard<std::mutex> lock(g_SubscriptionLock);
    for (const AccelerometerSubscription& subscription : g_Subscriptions)
    {
        // The operation carries its own copies, because the entry may be replaced or erased before
        // the queue runs it.
        AccelerometerHandler handler = subscription.handler;
        subscription.queue->AddOperation([handler, sample] { handler(sample); });
    }
}

bool FakeMotionSensors::GyroRate(MotionVector& rate) const
{
    if (hasGyroReading)
        rate = gyroRate;
    return hasGyroReading;
}

bool FakeMotionSensors::Motion(DeviceMotion& value) const
{
    if (hasMotionReading)
        value = motion;
    return hasMotionReading;
}
} // namespace kit
