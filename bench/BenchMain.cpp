/*
 * Runs every registered benchmark through a reporter that also keeps each implementation's mean
 * real time per iteration, keyed by group and argument. It then prints one line per group and
 * argument, giving each reference's time as a ratio to "ours". Names are split at their slashes
 * into group, implementation and argument, and the printing loop relies on Key's order to print
 * each group header only once.
 */
#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Key
{
    std::string group, arg;
    bool operator< (const Key& o) const
    {
        if (group != o.group) return group < o.group;
        // Argument strings are compared by length before content, so numeric arguments sort by
        // value: "256" comes before "1024", which plain string order would reverse.
        if (arg.size() != o.arg.size()) return arg.size() < o.arg.size();
        return arg < o.arg;
    }
};

// Keeps the mean real time per iteration of every benchmark, and the counters of each.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<Key, std::vector<std::pair<std::string, double>>> times;

    void ReportRuns (const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns (reports);
        for (const auto& run : reports)
        {
            // Aggregate rows and runs skipped with an error are left out, so a failed
            // implementation gets no ratio.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.benchmark_name();
            const auto a = name.find ('/');
            const auto b = a == std::string::npos ? a : name.find ('/', a + 1);
            if (b == std::string::npos)
                continue;
            // "RealFft/fftw/1024" gives group RealFft, implementation fftw and argument 1024;
            // anything after a third slash is dropped, and a name with fewer than two slashes is
            // ignored.
            const auto c = name.find ('/', b + 1);
            Key key { name.substr (0, a), name.substr (b + 1, c == std::string::npos ? std::string::npos : c - b - 1) };
            times[key].push_back ({ name.substr (a + 1, b - a - 1), run.GetAdjustedRealTime() });
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    std::printf ("\nRatios to ours (time of the reference / time of ours; above 1 means ours is faster)\n");
    std::printf ("cores: %u\n", std::thread::hardware_concurrency());
    std::string lastGroup;
    for (const auto& [key, list] : reporter.times)
    {
        double ours = 0;
        for (const auto& [impl, t] : list)
            if (impl == "ours")
                ours = t;
        // Rows with no "ours" entry are skipped. With ours at 1.0 and fftw at 2.0, fftw prints as
        // 2.00x.
        if (ours <= 0)
            continue;
        if (key.group != lastGroup)
        {
            std::printf ("%s\n", key.group.c_str());
            lastGroup = key.group;
        }
        std::printf ("  %-8s ours %10.2f", key.arg.c_str(), ours);
        for (const auto& [impl, t] : list)
            if (impl != "ours")
                std::printf ("   %s %10.2f (%.2fx)", impl.c_str(), t, t / ours);
        std::printf ("\n");
    }
    return 0;
}
