#pragma once

#include "GUI.h"

namespace Vantorel {

// The root widget a scene node hosts in 3D: a plain container of the widgets drawn there.
class GUIProxy : public GUI {
public:
    explicit GUIProxy(const Str& name) : GUI(name, 0) {}
};

} // namespace Vantorel
