#pragma once

#include "Str.h"

namespace Vantorel {

class VData;

// A named, typed variable whose value is always kept as text; the type tells readers how
// to interpret it. Element of property scripts and XML attributes, base of DicVar.
class GameVar {
public:
    // Type codes; the keywords of typeFromName and getTypeName map onto them.
    enum Type : int {
        TypeFloat = 0,
        TypeStr = 1,
        TypeInt = 2,
        TypeLong = 3,
        TypeVec2 = 4,
        TypeVec3 = 5,
        TypeVec4 = 6,
        TypeQuat = 7,
        TypeColor = 8,
        TypeBool = 9,
        TypeCustom = 10,
        TypeUndef = 11,
        TypeComment = 12,
        TypeFunction = 13,
        TypeVData = 14,
        TypeDouble = 15,
    };

    GameVar();
    // A type code and an empty value; the enum parameter keeps it apart from the int form.
    GameVar(const Str& name, Type type);
    GameVar(const Str& name, int value);
    GameVar(const Str& name, long value);
    // One line of a property script: with allowComment, the first '#' outside double
    // quotes that does not follow '&' starts the comment and the value before it is trimmed.
    GameVar(int type, const Str& name, const Str& text, bool allowComment);
    GameVar(const GameVar& other);
    GameVar& operator=(const GameVar& other);

    virtual ~GameVar();
    virtual const Str& getName() const;
    virtual const Str& getKey() const;
    virtual const Str& getValue() const;
    virtual VData* getData() const;
    virtual const Str& getComment() const;
    virtual const Str& getAuxText() const;
    virtual const Str& getAuxText2() const;
    virtual Str getWord(int index) const;
    virtual int getType() const;
    virtual Str getTypeName() const;
    virtual void setName(const Str& name);
    virtual void setValueAndType(const Str& value, int type);
    virtual void setValue(const Str& value);
    virtual void setType(int type);
    virtual void setTypeFromData(const VData* data);
    virtual void setTypeByName(const Str& keyword);
    virtual void setComment(const Str& comment);
    virtual void setAuxText(const Str& text);
    virtual void setAuxText2(const Str& text);

    // Value to the empty text, type undef, payload deleted; name and other texts stay.
    void reset();
    int getInt() const;
    bool toBool() const;
    // Takes ownership; the previous payload is deleted.
    void setData(VData* payload);

    static int typeFromName(const Str& keyword);

protected:
    int type = TypeUndef;
    Str name;
    Str value;
    Str comment;
    Str auxText;
    Str auxText2;
    VData* data = nullptr;

private:
    void copyFrom(const GameVar& other);
};

} // namespace Vantorel
