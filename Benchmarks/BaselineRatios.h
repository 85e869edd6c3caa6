#pragma once
// Ratios against a baseline measured in the same run. The console reporter
// prints the cases as usual and keeps each case's time per iteration (the
// median when the run has repetitions): the real time of cases that measure
// it (UseRealTime: threaded work), otherwise the CPU time, which a busy
// machine's preemption does not inflate. At the end it prints one line per
// pair whose two sides both ran:
//   "ratio <measured> / <baseline>: 1.84x"                   (times the baseline)
//   "per-core efficiency <measured> vs <baseline>: 0.91"     (baseline / (cores x measured))
// Names are the full case names as the console shows them
// ("BM_JobQueue_ParallelFor/4/real_time").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

struct BaselineRatio
{
    std::string measured;
    std::string baseline;
    // 0: measured / baseline. Otherwise the per-core efficiency of a case run
    // on this many processors against the baseline run on one.
    int cores = 0;
};

class BaselineRatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colour only on a terminal: the figures are often piped into files and
    // greps, where an escape before "ratio" hides the line.
    explicit BaselineRatioReporter(std::vector<BaselineRatio> ratios)
        : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular)
        , m_Ratios(std::move(ratios))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            const bool realTime = run.run_name.time_type == "real_time";
            const double seconds = (realTime ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime()) /
                                   benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate)
            {
                if (run.aggregate_name == "median")
                    m_Medians[name] = seconds;
            }
            else
            {
                m_Singles[name] = seconds;
            }
        }
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        for (const BaselineRatio& ratio : m_Ratios)
        {
            double measured = 0.0;
            double baseline = 0.0;
            if (!Find(ratio.measured, measured) || !Find(ratio.baseline, baseline) || measured <= 0.0 ||
                baseline <= 0.0)
                continue;
            if (ratio.cores == 0)
                std::printf("ratio %s / %s: %.2fx\n", ratio.measured.c_str(), ratio.baseline.c_str(),
                            measured / baseline);
            else
                std::printf("per-core efficiency %s vs %s: %.2f\n", ratio.measured.c_str(), ratio.baseline.c_str(),
                            baseline / (ratio.cores * measured));
        }
        std::fflush(stdout);
    }

private:
    bool Find(const std::string& name, double& seconds) const
    {
        auto median = m_Medians.find(name);
        if (median != m_Medians.end())
        {
            seconds = median->second;
            return true;
        }
        auto single = m_Singles.find(name);
        if (single == m_Singles.end())
            return false;
        seconds = single->second;
        return true;
    }

    std::vector<BaselineRatio> m_Ratios;
    std::map<std::string, double> m_Medians;
    std::map<std::string, double> m_Singles;
};

// The body of a benchmark program's main with the ratios printed at the end.
// prepare (when given) runs once before the first case.
inline int RunBenchmarksWithRatios(int argc, char** argv, std::vector<BaselineRatio> ratios,
                                   void (*prepare)() = nullptr)
{
    if (prepare != nullptr)
        prepare();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BaselineRatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
