/*
 * Holds the current device profile and the answers that depend on it. Beside the profile stand a
 * flag for a chosen screen, a flag for orientation reporting and the orientation source;
 * DeviceOrientation needs both of the last two before it reports anything but 0.
 */
#include "Platform/kit/Device.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/kit/View.h"

namespace kit
{
DeviceProfile& CurrentDevice()
{
    static DeviceProfile profile;
    return profile;
}

namespace
{
bool g_ScreenChosen = false;
bool g_GeneratingOrientation = false;
int (*g_OrientationSource)() = nullptr;
} // namespace

void SetCurrentDevice(const DeviceProfile& profile, bool screenChosen)
{
    CurrentDevice() = profile;
    g_ScreenChosen = screenChosen;
}

bool DeviceScreenChosen()
{
    return g_ScreenChosen;
}

bool SizeUnchosenDeviceScreen(double width, double height)
{
    // Written as !(x > 0.0) so that NaN is refused along with zero and negative sizes.
    if (g_ScreenChosen || !(width > 0.0) || !(height > 0.0))
        return false;
    CurrentDevice().screenWidth = width;
    CurrentDevice().screenHeight = height;
    if (Screen* main = ScreenList::Instance().MainScreen())
        main->SetBounds({width, height});
    // g_ScreenChosen stays false, so a later call may size the screen again.
    return true;
}

void BeginGeneratingDeviceOrientationNotifications()
{
    g_GeneratingOrientation = true;
}
void EndGeneratingDeviceOrientationNotifications()
{
    // A flag, not a count: one End undoes any number of Begins.
    g_GeneratingOrientation = false;
}
bool IsGeneratingDeviceOrientationNotifications()
{
    return g_GeneratingOrientation;
}
void SetDeviceOrientationSource(int (*source)())
{
    g_OrientationSource = source;
}

int DeviceOrientation()
{
    if (!g_GeneratingOrientation || g_OrientationSource == nullptr)
        return 0;
    const int orientation = g_OrientationSource();
    return orientation >= 0 && orientation <= 6 ? orientation : 0;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size())
    {
        // A part that is absent counts as 0, so "10" equals "10.0", and "9.3" is below "10.0"
        // because 9 < 10. A character that is no digit counts as the digit 0: "1b" reads as 10.
        long x = 0, y = 0;
        while (i < a.size() && a[i] != '.')
            x = x * 10 + (a[i] >= '0' && a[i] <= '9' ? a[i] - '0' : 0), ++i;
        while (j < b.size() && b[j] != '.')
            y = y * 10 + (b[j] >= '0' && b[j] <= '9' ? b[j] - '0' : 0), ++j;
        if (x != y)
            return x < y ? -1 : 1;
        if (i < a.size())
            ++i;
        if (j < b.size())
            ++j;
    }
    return 0;
}

int DeviceProcessorCount()
{
    if (CurrentDevice().processorCount > 0)
        return CurrentDevice().processorCount;
    // The processors this process may run on (a taskset or a container's
    // cpuset narrows them below the processors online).
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask is larger than cpu_set_t; the count of online
    // processors then serves.
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}
} // namespace kit
