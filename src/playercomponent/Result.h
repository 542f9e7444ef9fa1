#pragma once

namespace Zarvo::QMCommon {

// What the operations of players and talkers answer. Listeners get these numbers too.
inline constexpr int kSucceeded = 1;
inline constexpr int kFailed = -1;

constexpr int resultOf(bool succeeded)
{
    return succeeded ? kSucceeded : kFailed;
}

} // namespace Zarvo::QMCommon
