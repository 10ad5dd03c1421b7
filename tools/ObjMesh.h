#pragma once

#include <string>

namespace brantel::tools {

// Writes an OBJ grid of side x side quads, each split into two triangles, without normals
// or texture coordinates: 2 x side² triangles. False when the file cannot be written.
bool writeObjGrid(const std::string& path, int side);

} // namespace brantel::tools
