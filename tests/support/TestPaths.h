#pragma once

#include <QString>

namespace brantel::test {

// The checkout and the build folder the tests were built from. They are compiled into one source
// of their own (TestPaths.cpp.in) so that no other compile names a path of this checkout and the
// compiler cache serves every checkout alike.
QString sourceDir();
QString binaryDir();
// The folder of the running test program.
QString programDir();
// The history rewrite's sequence-editor helper, built beside the program.
QString rebaseTodoHelper();

} // namespace brantel::test
