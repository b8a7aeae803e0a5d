#include "chat/Operation.h"

#include <algorithm>

namespace chat {

bool Operation::WritesHistory() const
{
    return std::any_of(steps.begin(), steps.end(),
                       [](const Step& step) { return step.WritesHistory(); });
}

} // namespace chat
