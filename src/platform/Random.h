#pragma once

#include <cstdint>
#include <span>

/// The kit's random values. They are fit for keys and leave the application's rand() alone. Any thread may ask.
namespace Zarvo::Platform {

/// Aborts when the system has no randomness to give, since no caller could go on safely.
void fillRandom(std::span<uint8_t> bytes);

uint32_t random32();

} // namespace Zarvo::Platform
