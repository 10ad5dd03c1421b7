/*
 * Stores and loads a named face range, and adds a variant that refers to a material. MaterialGroup
 * inherits both record methods unchanged, so its record is the plain group's, and the material
 * must be set again after a load.
 */
#include "FaceGroup.h"

#include "BinaryRecord.h"
#include "Face.h"
#include "Material.h"

#include <cstdio>

namespace Vantorel {

FaceGroup::FaceGroup(const Str& name, int start, int end, std::uint8_t maskFlag, List<Face>* list)
    : nameText(name), startIndex(start), endIndex(end), mask(maskFlag), faces(list) {}

bool FaceGroup::saveBin(File& file) const {
    // loadBin reads these fields in this same order. The face list pointer and indexLists are not
    // written, and && stops at the first failed write.
    return record::writeString(file, nameText) && record::write(file, startIndex)
        && record::write(file, endIndex) && record::write(file, mask) && record::write(file, min)
        && record::write(file, max);
}

bool FaceGroup::loadBin(File& file) {
    return record::readString(file, nameText) && record::read(file, startIndex)
        && record::read(file, endIndex) && record::read(file, mask) && record::read(file, min)
        && record::read(file, max);
}

MaterialGroup::MaterialGroup(const Str& name, int start, int end) : FaceGroup(name, start, end, 0, nullptr) {}

MaterialGroup::MaterialGroup(const Str& name, int start, int end, Material* material)
    : FaceGroup(name, start, end, 0, nullptr), materialValue(material) {}

bool MaterialGroup::isLighted() const {
    // A group without a material counts as unlighted.
    return materialValue && materialValue->isLighted();
}

void MaterialGroup::print(const Str& prefix) const {
    // A null string must not reach %s, so an empty one replaces it.
    const char* p = prefix.c_str() ? prefix.c_str() : "";
    std::printf("%smaterial group name : %s\n", p, nameText.c_str() ? nameText.c_str() : "");
    std::printf("%s   face start index : %d\n", p, startIndex);
    std::printf("%s     face end index : %d\n", p, endIndex);
    if (materialValue)
        materialValue->print(prefix);
}

} // namespace Vantorel
