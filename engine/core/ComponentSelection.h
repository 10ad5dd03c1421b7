#pragma once

#include "List.h"
#include "Vector3D.h"

#include <cstdint>

namespace Vantorel {

// One selected element of a model: which subdivision geometry, the element kind (3 a
// vertex; 1 and 2 the two other kinds), the element's index and where it was hit.
struct SelectedComponent {
    std::int32_t geometry = -1;
    std::int32_t kind = 0;
    std::int32_t element = -1;
    Vector3D position;

    SelectedComponent() = default;
    SelectedComponent(int geometryIndex, int elementKind, int elementIndex, const Vector3D& at)
        : geometry(geometryIndex), kind(elementKind), element(elementIndex), position(at) {}
};

// The elements a view selected in one model: a pointer-sized owner field (the kind of the
// selection; -1 while it belongs to no model) and the entries in selection order.
class ComponentSelection {
public:
    explicit ComponentSelection(std::intptr_t ownerKind = -1) : owner(ownerKind) {}

    void append(const SelectedComponent& entry) { entries.append(entry); }
    int count() const { return entries.getCount(); }
    // The entry at index; outside the list the default entry (geometry and element -1),
    // with an error line.
    const SelectedComponent& at(int index) const;
    void clear() { entries.clear(); }

    std::intptr_t owner = -1;
    List<SelectedComponent> entries;
};

} // namespace Vantorel
