#pragma once

#include "Array.h"
#include "List.h"
#include "Str.h"
#include "Vector3D.h"

#include <cstdint>

namespace Vantorel {

class Face;
class File;
class Material;

// A named range of a mesh's faces (start to end, end inclusive), kept by value in the
// mesh's face-group list.
class FaceGroup {
public:
    FaceGroup() = default;
    FaceGroup(const Str& name, int start, int end, std::uint8_t maskFlag, List<Face>* faces);

    virtual bool saveBin(File& file) const;
    virtual bool loadBin(File& file);

    const Str& name() const { return nameText; }
    int start() const { return startIndex; }
    int end() const { return endIndex; }
    void setEnd(int index) { endIndex = index; }
    std::uint8_t maskFlag() const { return mask; }
    List<Face>* faceList() const { return faces; }
    void setFaceList(List<Face>* list) { faces = list; }

    Vector3D min;
    Vector3D max;
    Array<Array<int>> indexLists;

protected:
    Str nameText;
    std::int32_t startIndex = 0;
    std::int32_t endIndex = 0;
    std::uint8_t mask = 0;
    List<Face>* faces = nullptr;
    std::int32_t reserved = -1;
};

// A face group drawn with one material (not owned; not part of the record).
class MaterialGroup : public FaceGroup {
public:
    MaterialGroup(const Str& name, int start, int end);
    MaterialGroup(const Str& name, int start, int end, Material* material);
    virtual ~MaterialGroup() = default;

    Material* material() const { return materialValue; }
    void setMaterial(Material* value) { materialValue = value; }
    bool isLighted() const;
    void print(const Str& prefix) const;

private:
    Material* materialValue = nullptr;
};

} // namespace Vantorel
