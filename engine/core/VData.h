#pragma once

#include "Array.h"
#include "Str.h"

namespace Vantorel {

// Small variant family: the Ez machine's stack values and the payload of a GameVar.
// Owned by whoever holds the pointer and deleted through the virtual destructor.
class VData {
public:
    enum Kind : int { KindReal = 0, KindString = 1, KindInt = 2, KindLong = 3, KindArray = 4 };

    VData() = default;
    VData(const VData&) = default;
    VData& operator=(const VData&) = default;
    virtual ~VData();
    // A new object of the same class with the same value and an empty name.
    virtual VData* clone() const = 0;
    virtual int kind() const = 0;
    virtual Str toString() const = 0;
    virtual void* getValuePtr() = 0;

    const Str& getName() const { return name; }
    void setName(const Str& n) { name = n; }

protected:
    Str name;
};

class VDataReal : public VData {
public:
    explicit VDataReal(float v = 0.0f) : value(v) {}
    VData* clone() const override;
    int kind() const override;
    Str toString() const override;
    void* getValuePtr() override;
    float value;
};

class VDataString : public VData {
public:
    VDataString() = default;
    explicit VDataString(const Str& v) : value(v) {}
    VData* clone() const override;
    int kind() const override;
    Str toString() const override;
    // The text's characters (null for a null text).
    void* getValuePtr() override;
    Str value;
};

class VDataInt : public VData {
public:
    explicit VDataInt(int v = 0) : value(v) {}
    VData* clone() const override;
    int kind() const override;
    Str toString() const override;
    void* getValuePtr() override;
    int value;
};

// The value is held in a native long (64-bit here); only its text form is shared.
class VDataLong : public VData {
public:
    explicit VDataLong(long v = 0) : value(v) {}
    VData* clone() const override;
    int kind() const override;
    Str toString() const override;
    void* getValuePtr() override;
    long value;
};

class VDataRealArray : public VData {
public:
    VData* clone() const override;
    int kind() const override;
    Str toString() const override;
    // The element block (null while empty).
    void* getValuePtr() override;
    Array<float> value;
};

class VDataIntegerArray : public VData {
public:
    VData* clone() const override;
    int kind() const override;
    Str toString() const override;
    void* getValuePtr() override;
    Array<int> value;
};

} // namespace Vantorel
