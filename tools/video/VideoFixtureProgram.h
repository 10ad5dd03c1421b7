#pragma once

#include <string>

#include "VideoFixtureColours.h"

namespace brantel::tools {

// The fixture videos written by make_video_fixtures in a process of its own, so that a test
// program that only reads videos does not load FFmpeg's encoders at every start. False with
// the writer's own message in error.

// The decoder's test set in folder (see writeFixtureSet).
bool writeFixtureSetByProgram(const std::string& folder, std::string& error);
// One clip of the default fixture shape (64 x 48, 40 flat-coloured frames) in the codec given.
bool writeClipByProgram(const std::string& path, const std::string& codec, std::string& error);

} // namespace brantel::tools
