#pragma once
// How many lines each sender of a stress test sends: `usual`, or KORVEL_STRESS_LINES where a rig
// sets it. A share that costs each send many round trips (the kernel's SMB client under the side
// lock in a one-processor guest) runs the same test with fewer lines in the time it has.
#include <cstdlib>
#include <string>

inline int StressLines(int usual)
{
    const char* set = std::getenv("KORVEL_STRESS_LINES");
    const int lines = set ? std::atoi(set) : 0;
    return lines > 0 ? lines : usual;
}
