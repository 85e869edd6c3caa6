#pragma once
// kit::DeviceProfile: the facts of the simulated device (model identifier,
// interface idiom, system version, main screen, processors, language). The
// default is a 4.7-inch phone in landscape: "iPhone7,2", idiom 0, "10.0",
// 667 x 375 points at scale 2. Tests, benchmarks and the test host choose a
// device by installing a profile before the shell reads it; the player's own
// default device has a screen no one chose, which the game's settings may
// size (SizeUnchosenDeviceScreen). Main thread only.
#include <string>
#include <vector>

namespace kit
{
struct DeviceProfile
{
    std::string model = "iPhone7,2"; // what "hw.machine" answers
    std::string name = "Velto Device";
    std::string systemName = "iOS";
    std::string systemVersion = "10.0";
    int idiom = 0;              // 0 phone, 1 pad
    double screenWidth = 667.0; // points
    double screenHeight = 375.0;
    double screenScale = 2.0;
    int processorCount = 0;       // 0: the machine's
    std::string vendorIdentifier; // empty: none
    std::vector<std::string> languages = {"en"};
    bool metalAvailable = false; // no Metal framework here
    int maxGLESApi = 3;          // highest context version that can be made
    std::vector<std::string> hiddenGLExtensions;
};

DeviceProfile& CurrentDevice();
// Installs a profile; its screen counts as chosen unless screenChosen is false
// (a host putting back the default device it found).
void SetCurrentDevice(const DeviceProfile& profile, bool screenChosen = true);
// Whether the current device's screen was chosen by whoever installed it.
bool DeviceScreenChosen();
// Gives a device whose screen no one chose a main screen of width x height
// points (the device's scale stays): the profile and the screen list's main
// screen take the size. A chosen screen keeps its size; answers whether the
// size was taken.
bool SizeUnchosenDeviceScreen(double width, double height);
// Compares dotted version texts numerically (negative, 0, positive).
int CompareVersions(const std::string& a, const std::string& b);
// The profile's processor count, or the machine's when the profile says 0.
int DeviceProcessorCount();

// The device's physical orientation: 0 unknown, 1 to 4 as the screen
// orientation codes (portrait, upside down, landscape left, landscape right),
// 5 face up, 6 face down. The device reports it only while it generates
// orientation notifications, and 0 otherwise. A desktop or headless host is
// not turned by hand: it is held the way its content is shown, so the shell
// names that orientation as the source (none: unknown).
void BeginGeneratingDeviceOrientationNotifications();
void EndGeneratingDeviceOrientationNotifications();
bool IsGeneratingDeviceOrientationNotifications();
void SetDeviceOrientationSource(int (*source)());
int DeviceOrientation();
} // namespace kit
