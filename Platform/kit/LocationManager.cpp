/*
 * Connects location managers to one installed source of readings. A manager asks the source to
 * start and keeps a flag for each kind of update; the source pushes readings back through the
 * Deliver methods, which pass them to the delegate only while the matching flag is set. Once both
 * flags are off the manager has the source forget it.
 */
#include "Platform/kit/LocationManager.h"

#include <algorithm>

namespace kit
{
namespace
{
LocationSource g_NoLocation;
LocationSource* g_LocationSource = &g_NoLocation;
} // namespace

LocationSource& CurrentLocationSource()
{
    return *g_LocationSource;
}

void SetLocationSource(LocationSource* source)
{
    // The pointer is never null, so CurrentLocationSource can dereference it unchecked.
    g_LocationSource = source != nullptr ? source : &g_NoLocation;
}

LocationManager::~LocationManager()
{
    m_UpdatingLocation = false;
    m_UpdatingHeading = false;
    CurrentLocationSource().Forget(*this);
}

void LocationManager::StartUpdatingLocation()
{
    if (m_UpdatingLocation)
        return;
    m_UpdatingLocation = CurrentLocationSource().StartLocation(*this);
    if (!m_UpdatingLocation && m_Delegate != nullptr)
        m_Delegate->DidFailWithError(*this, kLocationErrorUnavailable);
}

void LocationManager::StopUpdatingLocation()
{
    m_UpdatingLocation = false;
    ForgetIfIdle();
}

void LocationManager::StartUpdatingHeading()
{
    if (m_UpdatingHeading)
        return;
    m_UpdatingHeading = CurrentLocationSource().StartHeading(*this);
    if (!m_UpdatingHeading && m_Delegate != nullptr)
        m_Delegate->DidFailWithError(*this, kLocationErrorUnavailable);
}

void LocationManager::StopUpdatingHeading()
{
    m_UpdatingHeading = false;
    ForgetIfIdle();
}

void LocationManager::ForgetIfIdle()
{
    // The source keeps one registration for both kinds, so stopping location while heading still
    // runs must not drop the manager.
    if (!m_UpdatingLocation && !m_UpdatingHeading)
        CurrentLocationSource().Forget(*this);
}

void LocationManager::DeliverLocations(const std::vector<Location>& locations)
{
    if (m_UpdatingLocation && !locations.empty() && m_Delegate != nullptr)
        m_Delegate->DidUpdateLocations(*this, locations);
}

void LocationManager::DeliverHeading(const Heading& heading)
{
    if (m_UpdatingHeading && m_Delegate != nullptr)
        m_Delegate->DidUpdateHeading(*this, heading);
}

void LocationManager::DeliverError(int code)
{
    if (!m_UpdatingLocation && !m_UpdatingHeading)
        return;
    // The state is settled before the delegate hears of the error: it may start updates again from
    // the call, and clearing the flags afterwards would undo that.
    m_UpdatingLocation = false;
    m_UpdatingHeading = false;
    CurrentLocationSource().Forget(*this);
    if (m_Delegate != nullptr)
        m_Delegate->DidFailWithError(*this, code);
}

bool FakeLocationSource::StartLocation(LocationManager& manager)
{
    if (!enabled)
        return false;
    // A manager that starts both location and heading is listed once, so that one push reaches it
    // once.
    if (!Serves(&manager))
        m_Managers.push_back(&manager);
    return true;
}

bool FakeLocationSource::StartHeading(LocationManager& manager)
{
    if (!heading)
        return false;
    if (!Serves(&manager))
        m_Managers.push_back(&manager);
    return true;
}

void FakeLocationSource::Forget(LocationManager& manager)
{
    m_Managers.erase(std::remove(m_Managers.begin(), m_Managers.end(), &manager), m_Managers.end());
}

bool FakeLocationSource::Serves(const LocationManager* manager) const
{
    return std::find(m_Managers.begin(), m_Managers.end(), manager) != m_Managers.end();
}

void FakeLocationSource::PushLocations(const std::vector<Location>& locations)
{
    for (LocationManager* manager : Managers())
    {
        if (Serves(manager))
            manager->DeliverLocations(locations);
    }
}

void FakeLocationSource::PushHeading(const Heading& value)
{
    for (LocationManager* manager : Managers())
    {
        if (Serves(manager))
            manager->DeliverHeading(value);
    }
}

void FakeLocationSource::PushError(int code)
{
    // Managers returns a copy, which this loop needs: DeliverError has the source forget the
    // manager, and that erases from m_Managers during the walk.
    for (LocationManager* manager : Managers())
    {
        if (Serves(manager))
            manager->DeliverError(code);
    }
}
} // namespace kit
