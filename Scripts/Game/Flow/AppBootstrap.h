#pragma once
// tovanix.AppBootstrap: the start-up component of the first scene. Its awake
// step sets the process-wide settings once (60 frames per second, the screen
// never sleeps), grows the script heap once before any level, adds the two
// service components its object carries and keeps that object for the whole
// run. Its start step connects the game-centre service unless the player opted
// out. Two static device queries: online, and the operating-system version.
//
// A second copy in a later scene would run the awake step again: the class
// does not look for duplicates. Main thread only.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class AppBootstrap : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kTargetFrameRate = 60;
    // The engine's never-sleep value.
    static constexpr int32_t kSleepNever = -1;
    // The heap warm-up: this many byte arrays of this many bytes (8 MiB).
    static constexpr int32_t kWarmUpArrays = 8192;
    static constexpr int32_t kWarmUpArrayBytes = 1024;
    static constexpr const char* kVersionErrorPrefix = "AppBootstrap: cannot read the version of \"";
    static constexpr const char* kVersionErrorMiddle = "\": ";

    void Awake();
    void Start();

    // The engine reports the internet as reachable.
    static bool IsOnline();
    // The operating system's version (the third word of its text, dotted
    // pieces weighted 1, 0.1, 0.01, ...) is at least version. Never raises:
    // a text with fewer than three words is false; an unreadable version is
    // false with one error line.
    static bool IsOsVersionAtLeast(float version);

    static void DescribeClass(ambrel::ClassBuilder<AppBootstrap>& c);
};
} // namespace tovanix
