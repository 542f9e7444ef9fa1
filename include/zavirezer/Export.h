#pragma once

/// Marks what libzavirezer.so exports.
#define ZAVIREZER_EXPORT __attribute__((visibility("default")))
