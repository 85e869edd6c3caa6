/*
 * Measures named code sections and turns the totals into a text table. Begin finds or adds the
 * record of a name and stamps its start; End adds the time since that stamp and counts one call;
 * ReportText walks the records in the order in which they were first begun. ProfileScope wraps
 * such a pair so that leaving a C++ scope ends the section. All of it shares the one state behind
 * ProfilerState, where a vector holds the records and a map gives each name its position.
 */
#include "Scripts/Game/Flow/FrameProfiler.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
struct FrameProfilerState
{
    std::vector<ProfileEntry> points;
    // Positions are stored instead of pointers because the vector may move its records when it
    // grows.
    std::unordered_map<std::string, size_t> indexByName;
    System::DateTime startTime;
    int32_t startFrame = 0;
};

System::DateTime ProfilerNow()
{
    // The engine's real-time clock in ticks of 100 ns.
    return System::DateTime{static_cast<int64_t>(std::llround(ElapsedRealtime() * 1e7))};
}

FrameProfilerState& ProfilerState()
{
    // The first use stands for the class's static initialiser.
    static FrameProfilerState state = []
    {
        FrameProfilerState fresh;
        fresh.startTime = ProfilerNow();
        return fresh;
    }();
    return state;
}

std::string ProfilerNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}
} // namespace

ProfileScope::ProfileScope(Ref<System::String> sectionName)
    : name(std::move(sectionName))
{
    FrameProfiler::Begin(name);
}

ProfileScope::ProfileScope(ProfileScope&& other) noexcept
    : name(std::move(other.name))
{
    // The emptied name keeps the moved-from scope's destructor from ending the section a second
    // time.
    other.name = nullptr;
}

void ProfileScope::Dispose()
{
    if (name.GetObject() == nullptr)
        return;
    // The name is taken out before End runs, so a later Dispose, such as the destructor's after an
    // explicit call, finds null and returns.
    Ref<System::String> ended = std::move(name);
    name = nullptr;
    FrameProfiler::End(ended);
}

void FrameProfiler::Begin(Ref<System::String> name)
{
    FrameProfilerState& state = ProfilerState();
    const std::string key = Utf8(name);
    const System::DateTime now = ProfilerNow();
    auto found = state.indexByName.find(key);
    if (found == state.indexByName.end())
    {
        ProfileEntry entry{key, ProfilePoint{}};
        entry.point.firstRecorded = now;
        entry.point.firstFrame = VeltoEngine::Time::get_frameCount();
        // The size is read before push_back, so it is the position the new record is about to
        // take. With three records stored, the fourth gets index 3.
        found = state.indexByName.emplace(key, state.points.size()).first;
        state.points.push_back(std::move(entry));
    }
    // Until End runs, lastRecorded holds the start of the current call; afterwards it holds its
    // end. Begin therefore has to come before each End for the difference to be one call's time.
    state.points[found->second].point.lastRecorded = now;
}

void FrameProfiler::End(Ref<System::String> name)
{
    FrameProfilerState& state = ProfilerState();
    const std::string key = Utf8(name);
    auto found = state.indexByName.find(key);
    if (found == state.indexByName.end())
    {
        VeltoEngine::Debug::LogAsError(
            Text(std::string(texts::kProfilerEndWithoutBegin) + key + texts::kProfilerEndWithoutBeginTail));
        return;
    }
    const System::DateTime now = ProfilerNow();
    ProfilePoint& point = state.points[found->second].point;
    point.totalTime.ticks += now.ticks - point.lastRecorded.ticks;
    point.totalCalls += 1;
    point.lastRecorded = now;
    point.lastFrame = VeltoEngine::Time::get_frameCount();
}

ProfileScope FrameProfiler::Scope(Ref<System::String> name)
{
    return ProfileScope(Text(texts::kProfilerScopePrefix + Utf8(name)));
}

ProfileScope FrameProfiler::Scope(Ref<VeltoEngine::Object> object, Ref<System::String> label)
{
    return ProfileScope(Text(Utf8(object->get_name()) + texts::kProfilerObjectSeparator + Utf8(label)));
}

void FrameProfiler::Reset()
{
    FrameProfilerState& state = ProfilerState();
    state.points.clear();
    // Both containers must be emptied together, or a remembered name would point past the end of
    // the vector. startFrame is left alone; ResetFrameCounter sets that.
    state.indexByName.clear();
    state.startTime = ProfilerNow();
}

void FrameProfiler::ResetFrameCounter()
{
    ProfilerState().startFrame = VeltoEngine::Time::get_frameCount();
}

std::string FrameProfiler::ReportText()
{
    const FrameProfilerState& state = ProfilerState();
    const int32_t frames = VeltoEngine::Time::get_frameCount() - state.startFrame;
    const std::string framesText = std::to_string(frames);
    const char* separator = texts::kProfilerSeparator;
    std::string text = texts::kProfilerHeader;
    text += '\n';
    for (const ProfileEntry& entry : state.points)
    {
        const ProfilePoint& point = entry.point;
        // A section that was begun but not yet ended has no calls, and skipping it keeps
        // TimePerCall from dividing by zero.
        if (point.totalCalls <= 0)
            continue;
        text += entry.name;
        // As an example, 30,000 ticks in 2 calls print 3.000 in total and 1.500 per call. If
        // 60,000 ticks passed from the first Begin to the last End, the wall time is 6.000 and the
        // share 0.500.
        text += separator + ProfilerNumber(point.TotalMilliseconds());
        text += separator + std::to_string(point.totalCalls) + "/" + framesText;
        text += separator + ProfilerNumber(point.TimePerCall());
        text += separator + std::to_string(point.FramesSpanned()) + "/" + framesText;
        text += separator + ProfilerNumber(point.WallTime());
        text += separator + ProfilerNumber(point.Share());
        text += '\n';
    }
    const double sinceStart = static_cast<double>(ProfilerNow().ticks - state.startTime.ticks) / 10000.0;
    text += texts::kProfilerTotal + ProfilerNumber(sinceStart) + texts::kProfilerTotalUnit + texts::kProfilerFrames +
            framesText;
    return text;
}

void FrameProfiler::Report()
{
    VeltoEngine::Debug::LogAsMessage(Text(ReportText()));
}

int32_t FrameProfiler::CompareByTimePerCall(const ProfileEntry& a, const ProfileEntry& b)
{
    // The operands are swapped on purpose: with 2 ms for a and 5 ms for b the result is 1, which
    // sorts b first.
    const double first = b.point.TimePerCall();
    const double second = a.point.TimePerCall();
    return first < second ? -1 : (first > second ? 1 : 0);
}

const std::vector<ProfileEntry>& FrameProfiler::Points()
{
    return ProfilerState().points;
}

const ProfilePoint* FrameProfiler::Find(const std::string& name)
{
    const FrameProfilerState& state = ProfilerState();
    auto found = state.indexByName.find(name);
    // The pointer leads into the vector, so it holds only until a Begin adds a new name or Reset
    // clears the table.
    return found != state.indexByName.end() ? &state.points[found->second].point : nullptr;
}

void FrameProfiler::DescribeClass(ambrel::ClassBuilder<FrameProfiler>& c)
{
    c.VELTO_METHOD(FrameProfiler, Begin)
        .VELTO_METHOD(FrameProfiler, End)
        .VELTO_METHOD(FrameProfiler, Reset)
        .VELTO_METHOD(FrameProfiler, ResetFrameCounter)
        .VELTO_METHOD(FrameProfiler, Report);
}
} // namespace tovanix
