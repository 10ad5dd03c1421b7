#pragma once

#include "Str.h"

namespace Vantorel {

// A named particle system. Nothing simulates or draws particles yet: the manager only holds,
// finds and releases these by name.
class ParticleSystem {
public:
    explicit ParticleSystem(const Str& name) : nameText(name) {}
    virtual ~ParticleSystem() = default;

    const Str& name() const { return nameText; }

private:
    Str nameText;
};

} // namespace Vantorel
