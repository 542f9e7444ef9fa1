// The whole kit. Link with zavirezer::zavirezer in CMake, or with `pkg-config --cflags --libs zavirezer`.
//
// The process may exit at any time: listeners fall silent, open MP4 files are finished and the log is flushed. That
// happens after main() has returned, so a listener on its stack has to be replaced before.
#pragma once

#include "zavirezer/Api.h"
#include "zavirezer/AudioTalk.h"
#include "zavirezer/Download.h"
#include "zavirezer/Utils.h"
#include "zavirezer/VideoPlay.h"
