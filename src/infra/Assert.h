// Ends the process on a programming error, in every build. Never assert on what comes from outside.
#pragma once

namespace Zarvo::Infra {

[[noreturn]] void assertionFailed(const char* expression, const char* function, const char* file, long line);
[[noreturn]] void assertionFailedMsg(const char* expression, const char* message, const char* function,
                                     const char* file, long line);

} // namespace Zarvo::Infra

#define INFRA_ASSERT(expression)                                                                                       \
    ((expression) ? void() : ::Zarvo::Infra::assertionFailed(#expression, __PRETTY_FUNCTION__, __FILE_NAME__, __LINE__))

#define INFRA_ASSERT_MSG(expression, message)                                                                          \
    ((expression)                                                                                                      \
         ? void()                                                                                                      \
         : ::Zarvo::Infra::assertionFailedMsg(#expression, message, __PRETTY_FUNCTION__, __FILE_NAME__, __LINE__))
