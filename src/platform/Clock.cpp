#include "platform/Clock.h"

namespace Zarvo::Platform {

using namespace std::chrono;

microseconds monotonicTime()
{
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch());
}

microseconds wallTime()
{
    return duration_cast<microseconds>(system_clock::now().time_since_epoch());
}

} // namespace Zarvo::Platform
