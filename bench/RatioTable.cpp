/*
 * Runs the chosen benchmarks through a console reporter that also remembers a CPU time under each
 * benchmark's name, then divides pairs of those times and prints the quotients below the usual
 * table. The reporter has to see the runs before any ratio can be looked up.
 */
#include "RatioTable.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>

namespace bench {
namespace {

// Keeps each benchmark's median time (or its only time, when it ran once), in seconds.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that a log of the run reads plainly.
    MedianReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            // The run name carries no aggregate suffix, so a median and its single repetitions
            // share one key.
            const std::string name = run.run_name.str();
            if (!median && medians_.count(name) != 0) continue;
            // The adjusted time is in the run's own unit and the multiplier is units per second:
            // 250 us / 1e6 = 0.00025 s. Benchmarks reported in different units can thus be
            // divided.
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median)
                medians_[name] = seconds;
            else
                singles_[name] = seconds;
        }
    }

    bool Find(const std::string& name, double& seconds) const
    {
        // Medians come first: a single time, the last one stored under that name, serves only when
        // no median exists.
        for (const auto* times : {&medians_, &singles_}) {
            const auto found = times->find(name);
            if (found == times->end()) continue;
            seconds = found->second;
            return true;
        }
        return false;
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> singles_;
};

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool headed = false;
    for (const Ratio& ratio : ratios) {
        double top = 0, bottom = 0;
        // A benchmark filtered out or failed has no time, so its ratio is dropped; the last test
        // prevents division by zero.
        if (!reporter.Find(ratio.numerator, top) || !reporter.Find(ratio.denominator, bottom) ||
            bottom <= 0)
            continue;
        if (!headed) {
            std::printf("\n%-58s %9s %9s\n", "ratio (median CPU times)", "figure", "target");
            headed = true;
        }
        const double figure = top / bottom;
        const char* verdict = "";
        // With limit 1.2 and atMost, 1.15 prints "met" and 1.3 "MISSED"; limit 0 leaves the
        // verdict blank.
        if (ratio.limit > 0)
            verdict =
                (ratio.atMost ? figure <= ratio.limit : figure >= ratio.limit) ? "met" : "MISSED";
        std::printf("%-58s %9.3f %9s  %s\n", ratio.what.c_str(), figure, ratio.target.c_str(),
                    verdict);
    }
    std::fflush(stdout);
    // A missed target does not change the exit code.
    return 0;
}

}  // namespace bench
