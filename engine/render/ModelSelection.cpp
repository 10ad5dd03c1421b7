// The component selection a scene view makes in a model's subdivision geometries.
#include "Log.h"
#include "Model.h"

namespace Vantorel {

namespace {

const char* arrayBase(SubdGeometry& geometry) {
    return reinterpret_cast<const char*>(geometry.secondVertices.getData());
}

} // namespace

SubdGeometry& Model::subdGeometry(int index) {
    // One static object stands in for a bad index, so callers get a reference in either case.
    // Valid indices run from 0 to the count minus one.
    static SubdGeometry none;
    if (index < 0 || index >= subdList.getCount()) {
        Log::errorf("List [%d] reindexation error size 0->%d\n", index, subdList.getCount());
        return none;
    }
    return subdList.get(index);
}

void Model::prepareComponentSelection() {
    if (subdList.isEmpty())
        subdList.appendEmpty();
    SubdGeometry& geometry = subdList.get(0);
    geometry.secondVertices = vertices;
    const int n = geometry.secondVertices.getNumElements();
    geometry.secondPointers.resize(0);
    geometry.secondPointers.resize(n);
    // The pointers aim into secondVertices' own storage, so they are taken after the copy above;
    // anything that later moves that storage would leave them stale.
    for (int i = 0; i < n; ++i)
        geometry.secondPointers.append(reinterpret_cast<Vector4D*>(geometry.secondVertices.getData() + i));
    selectionBases[0] = arrayBase(geometry);
    selectionBases[1] = reinterpret_cast<const char*>(vertices.getData());
}

// Moves selected pointers from the old array bases to the new ones. A pointer changes only when it
// lies exactly kind * 16 bytes past an old base, 48 for kind 3, and it then gets the same offset
// from the new base. Entries whose geometry or element is out of range, or whose kind is not 1, 2
// or 3, are passed over.
void Model::retargetSelection(const char* oldA, const char* newC, const char* oldB, const char* newD) {
    for (const SelectedComponent& entry : selection.entries) {
        if (entry.geometry < 0 || entry.geometry >= subdList.getCount() || entry.element < 0)
            continue;
        SubdGeometry& geometry = subdList.get(entry.geometry);
        void** pointers = nullptr;
        int count = 0;
        if (entry.kind == 3) {
            pointers = reinterpret_cast<void**>(geometry.secondPointers.getData());
            count = geometry.secondPointers.getNumElements();
        } else if (entry.kind == 2 || entry.kind == 1) {
            Array<void*>& list = entry.kind == 2 ? geometry.kind2Pointers : geometry.kind1Pointers;
            pointers = list.getData();
            count = list.getNumElements();
        }
        if (!pointers || entry.element >= count)
            continue;
        const std::ptrdiff_t o = std::ptrdiff_t(entry.kind) * 16;
        const char* stored = static_cast<const char*>(pointers[entry.element]);
        // Compared as addresses only: the old bases may no longer hold anything.
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(stored);
        if (oldA && at == reinterpret_cast<std::uintptr_t>(oldA) + std::uintptr_t(o))
            pointers[entry.element] = const_cast<char*>(newC) + o;
        else if (oldB && at == reinterpret_cast<std::uintptr_t>(oldB) + std::uintptr_t(o))
            pointers[entry.element] = const_cast<char*>(newD) + o;
    }
}

void Model::clearSelection() {
    const char* second = subdList.isEmpty() ? nullptr : arrayBase(subdList.get(0));
    const char* own = reinterpret_cast<const char*>(vertices.getData());
    // Must run while the entries and the old bases still exist: it walks the entries to find the
    // pointers and compares them with the bases that the next two lines overwrite.
    retargetSelection(selectionBases[0], second, selectionBases[1], own);
    selectionBases[0] = second;
    selectionBases[1] = own;
    selection.clear();
}

void Model::copySelection(const ComponentSelection& other) {
    clearSelection();
    selection.owner = other.owner;
    for (const SelectedComponent& entry : other.entries)
        selection.append(entry);
}

// Averages the positions of kind 3 entries only: (0,0,0) and (2,4,0) give (1,2,0). An entry listed
// twice counts twice, and with nothing counted the division is skipped.
Vector3D Model::selectionCenter() {
    Vector3D sum;
    int counted = 0;
    for (const SelectedComponent& entry : selection.entries) {
        if (entry.geometry < 0 || entry.geometry >= subdList.getCount() || entry.kind != 3)
            continue;
        const Array<Vertex>& second = subdList.get(entry.geometry).secondVertices;
        if (entry.element < 0 || entry.element >= second.getNumElements())
            continue;
        sum += second.getData()[entry.element].position;
        ++counted;
    }
    return counted > 0 ? sum * (1.0f / float(counted)) : Vector3D();
}

} // namespace Vantorel
