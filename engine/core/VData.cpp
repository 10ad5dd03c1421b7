/*
 * Gives each value class its copy, its kind tag, its text form and a raw pointer to its value.
 * Single numbers are formatted through Str, and both array classes share copyUsed and joined. A
 * clone belongs to the caller, whereas getValuePtr points into the object itself and must not
 * outlive it.
 */
#include "VData.h"

#include "NumberLocale.h"

#include <cstdio>
#include <string>

namespace Vantorel {

VData::~VData() = default;

VData* VDataReal::clone() const { return new VDataReal(value); }
int VDataReal::kind() const { return KindReal; }
Str VDataReal::toString() const
{
    Str s;
    s.format("%f", value);
    return s;
}
void* VDataReal::getValuePtr() { return &value; }

VData* VDataString::clone() const { return new VDataString(value); }
int VDataString::kind() const { return KindString; }
Str VDataString::toString() const { return value; }
// Points at the Str's own characters, so giving value another text can leave the pointer stale.
// The block ends at the NUL, with no room to write a longer text.
void* VDataString::getValuePtr() { return const_cast<char*>(value.c_str()); }

VData* VDataInt::clone() const { return new VDataInt(value); }
int VDataInt::kind() const { return KindInt; }
Str VDataInt::toString() const
{
    Str s;
    s.format("%d", value);
    return s;
}
void* VDataInt::getValuePtr() { return &value; }

VData* VDataLong::clone() const { return new VDataLong(value); }
int VDataLong::kind() const { return KindLong; }
Str VDataLong::toString() const
{
    Str s;
    s.format("%ld", value);
    return s;
}
void* VDataLong::getValuePtr() { return &value; }

namespace {

// A clone's block holds exactly the used elements and grows by the default step.
template <class T>
void copyUsed(const Array<T>& from, Array<T>& to)
{
    to.resize(from.getNumElements());
    for (int i = 0; i < from.getNumElements(); ++i)
        to.append(from.getData()[i]);
}

template <class T>
Str joined(const Array<T>& values, const char* format)
{
    // Elements follow each other with no separator: 1 and 2 under "%d" give "12".
    std::string text;
    char buffer[64];
    const CNumberScope numbers;
    for (int i = 0; i < values.getNumElements(); ++i) {
        int n = std::snprintf(buffer, sizeof buffer, format, values.getData()[i]);
        // snprintf returns the length it wanted, not what it wrote, so a longer result is cut to
        // the 63 characters present. The longest finite float under "%f" takes 47.
        text.append(buffer, n < int(sizeof buffer) ? n : int(sizeof buffer) - 1);
    }
    Str s;
    s.assign(text.c_str(), int(text.size()));
    return s;
}

} // namespace

VData* VDataRealArray::clone() const
{
    auto* copy = new VDataRealArray;
    copyUsed(value, copy->value);
    return copy;
}
// The integer array answers KindArray too, so the kind alone does not tell which element type
// getValuePtr points at.
int VDataRealArray::kind() const { return KindArray; }
Str VDataRealArray::toString() const { return joined(value, "%f"); }
void* VDataRealArray::getValuePtr() { return value.getData(); }

VData* VDataIntegerArray::clone() const
{
    auto* copy = new VDataIntegerArray;
    copyUsed(value, copy->value);
    return copy;
}
int VDataIntegerArray::kind() const { return KindArray; }
Str VDataIntegerArray::toString() const { return joined(value, "%d"); }
void* VDataIntegerArray::getValuePtr() { return value.getData(); }

} // namespace Vantorel
