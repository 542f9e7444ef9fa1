#pragma once

#include <string>
#include <string_view>

// The process-wide filter with which the server's console selects optional debug lines. Any thread may use it.

namespace Zarvo::StreamSvr::Debugfile {

constexpr size_t kMaxLength = 63;

/// Sets the filter, cut to kMaxLength. An empty text turns it off.
void set(std::string_view text);
std::string get();
/// Whether the filter is on and is part of this source file's name (pass __FILE__).
bool selects(std::string_view sourceFile);

/// A second filter, on the qualified name of a function, with the same limits.
void setFunction(std::string_view name);
std::string getFunction();
/// Whether one of the two filters is on, and each that is on matches.
bool selects(std::string_view sourceFile, std::string_view function);

} // namespace Zarvo::StreamSvr::Debugfile
