#pragma once

#include "streamparser/core/FormatParser.h"

#include <memory>

namespace Zarvo::StreamParser {

/// Null for a type that has no parser. Any thread may call it.
std::unique_ptr<IStreamAnalzyer> createFormatParser(StreamType type);

} // namespace Zarvo::StreamParser
