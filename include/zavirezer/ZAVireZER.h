// The whole kit. Link with zavirezer::zavirezer in CMake, or with `pkg-config --cflags --libs zavirezer`.
//
// The process may exit at any time: listeners fall silent, open MP4 files are finished and the log is flushed. That
// happens when main() has returned and before any static object is destroyed, so a listener on main()'s stack has to be
// replaced before. When another thread exits the process, only statics older than the first call into the kit are safe.
#pragma once

#include "zavirezer/Api.h"
#include "zavirezer/AudioTalk.h"
#include "zavirezer/Download.h"
#include "zavirezer/Utils.h"
#include "zavirezer/VideoPlay.h"
