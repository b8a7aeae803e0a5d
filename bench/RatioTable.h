#pragma once
// Runs the benchmarks and then prints each figure that matters as a ratio of two of them, measured
// in the same run: absolute times depend on the machine and its load, ratios far less. Each time
// is the median CPU time of the repetitions (--benchmark_repetitions), the kernel's share of a
// read included.
#include <string>
#include <vector>

namespace bench {

struct Ratio {
    std::string what;
    std::string numerator;  // benchmark names, as reported ("UnchangedTick/1048576")
    std::string denominator;
    std::string target;  // as a person reads it: "<= 1.2", ">= 10", or empty
    double limit = 0;    // the target's number; 0: none
    bool atMost = true;  // the ratio must stay at or below `limit`, else at or above
};

// Runs every benchmark chosen on the command line, prints the usual table and then the ratios.
// Returns the process's exit code.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace bench
