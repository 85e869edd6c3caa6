#pragma once
// tovanix.FrameProfiler: a developer's timing utility. Named sections are
// timed between Begin and End on the engine's real-time clock (the hook tests
// replace with a fake clock), counted per call and per frame, and summed up in
// one text report written to the log. Nothing in the game calls it.
//
// An End without a Begin logs one error and changes nothing; a Begin without
// an End is overwritten by the next Begin. The state is process-wide (no
// script references: names are kept as UTF-8); Reset and ResetFrameCounter
// start a new measurement. Main thread only, no lock.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CommonClasses.h"
#include "Scripts/VeltoEngine/Object.h"

namespace tovanix
{
struct ProfilePoint
{
    System::DateTime lastRecorded;
    System::TimeSpan totalTime;
    int32_t totalCalls = 0;
    System::DateTime firstRecorded;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;

    double TotalMilliseconds() const { return static_cast<double>(totalTime.ticks) / 10000.0; }
    double TimePerCall() const { return TotalMilliseconds() / static_cast<double>(totalCalls); }
    int32_t FramesSpanned() const { return lastFrame - firstFrame; }
    double WallTime() const { return static_cast<double>(lastRecorded.ticks - firstRecorded.ticks) / 10000.0; }
    double Share() const { return TotalMilliseconds() / WallTime(); }
};

// One entry of the table: a section name and its record.
struct ProfileEntry
{
    std::string name;
    ProfilePoint point;
};

// Begins its section when made; Dispose (or leaving the scope) ends it once.
class ProfileScope
{
public:
    explicit ProfileScope(Ref<System::String> name);
    ~ProfileScope() { Dispose(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
    ProfileScope(ProfileScope&& other) noexcept;
    ProfileScope& operator=(ProfileScope&&) = delete;
    void Dispose();
    Ref<System::String> name;
};

class FrameProfiler : public System::Object
{
public:
    static void Begin(Ref<System::String> name);
    static void End(Ref<System::String> name);
    // The section named by the scope prefix and name.
    static ProfileScope Scope(Ref<System::String> name);
    // The section named by the object's name, a separator and the label.
    static ProfileScope Scope(Ref<VeltoEngine::Object> object, Ref<System::String> label);
    static void Reset();
    static void ResetFrameCounter();
    static void Report();
    // The report's text (what Report logs).
    static std::string ReportText();
    // The time per call of b compared with that of a: sorting with it puts
    // the slowest sections first.
    static int32_t CompareByTimePerCall(const ProfileEntry& a, const ProfileEntry& b);

    // The table in its order, and one section's record (null when absent).
    static const std::vector<ProfileEntry>& Points();
    static const ProfilePoint* Find(const std::string& name);

    static void DescribeClass(ambrel::ClassBuilder<FrameProfiler>& c);
};
} // namespace tovanix
