#include "infra/Assert.h"

#include "infra/Print.h"

#include <cstdio>
#include <cstdlib>

namespace Zarvo::Infra {

void assertionFailed(const char* expression, const char* function, const char* file, long line)
{
    assertionFailedMsg(expression, nullptr, function, file, line);
}

void assertionFailedMsg(const char* expression, const char* message, const char* function, const char* file, long line)
{
    constexpr int kAbortMark = 31;
    std::fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld)%s%s\n", expression,
                 function, file, line, message ? ": " : "", message ? message : "");
    std::perror(expression);
    printInfo("custom_abort, line : %d\n", kAbortMark);
    std::abort();
}

} // namespace Zarvo::Infra
