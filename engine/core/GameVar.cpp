/*
 * Holds one named value as text with a type number, an optional comment and an optional binary
 * payload. The type says how the text is to be read; conversion happens on demand in the getters,
 * so the text remains the single source for the value. The payload is a separate object that the
 * variable owns: copying duplicates it, while resetting, replacing or destroying the variable
 * deletes it.
 */
#include "GameVar.h"

#include "List.h"
#include "Log.h"
#include "VData.h"

#include <cstring>

namespace Vantorel {

namespace {

// The position is the type number: typeFromName returns the index and getTypeName looks it up
// again, so "bool" gives 9 and 9 gives "bool". The order must stay in step with the Type values,
// and a new keyword goes in at its type's number.
const char* const typeKeywords[] = {
    "float", "str",    "int",   "long",    "vec2",    "vec3",     "vec4",  "quat",
    "color", "bool",   "custom", "undef",  "comment", "function", "vdata", "double",
};
constexpr int typeKeywordCount = int(sizeof(typeKeywords) / sizeof(typeKeywords[0]));

// A payload of its own for a copied variable. Unlike VData::clone this keeps the name and,
// for the arrays, the capacity and growth step, with an element block that is never shared.
VData* copyPayload(const VData* source)
{
    if (!source)
        return nullptr;
    // These casts also match derived classes, which would be copied as the base alone. A class
    // derived from one of these needs a test of its own ahead of its base.
    if (auto p = dynamic_cast<const VDataReal*>(source))
        return new VDataReal(*p);
    if (auto p = dynamic_cast<const VDataString*>(source))
        return new VDataString(*p);
    if (auto p = dynamic_cast<const VDataInt*>(source))
        return new VDataInt(*p);
    if (auto p = dynamic_cast<const VDataLong*>(source))
        return new VDataLong(*p);
    if (auto p = dynamic_cast<const VDataRealArray*>(source))
        return new VDataRealArray(*p);
    if (auto p = dynamic_cast<const VDataIntegerArray*>(source))
        return new VDataIntegerArray(*p);
    // A class defined elsewhere: its clone is the only copy there is; the name is restored.
    VData* copy = source->clone();
    if (copy)
        copy->setName(source->getName());
    return copy;
}

} // namespace

GameVar::GameVar() = default;

GameVar::GameVar(const Str& n, Type t) : type(t), name(n) {}

GameVar::GameVar(const Str& n, int v) : type(TypeInt), name(n)
{
    value.format("%d", v);
}

GameVar::GameVar(const Str& n, long v) : type(TypeLong), name(n)
{
    value.format("%ld", v);
}

// Splits an inline comment off the text at the first '#' that is outside double quotes and not
// directly after '&'. For "5 # lives" hash is 2, the value becomes "5" and the comment "# lives";
// "a&#b" stays whole.
GameVar::GameVar(int t, const Str& n, const Str& text, bool allowComment) : type(t), name(n)
{
    const char* line = text.c_str();
    int length = text.length();
    int hash = -1;
    if (allowComment && line) {
        bool quoted = false;
        for (int i = 0; i < length; ++i) {
            char c = line[i];
            if (c == '"')
                quoted = !quoted;
            else if (c == '#' && !quoted && (i == 0 || line[i - 1] != '&')) {
                hash = i;
                break;
            }
        }
    }
    if (hash < 0) {
        // Without a comment the text is kept as given, surrounding spaces included; only the other
        // path trims.
        value = text;
        return;
    }
    Str before;
    before.assign(line, hash);
    value = before.trimmed();
    comment = Str(line + hash);
    Log::debugf("found inline comment : data '%s' comment '%s'\n", orEmpty(value), orEmpty(comment));
}

GameVar::GameVar(const GameVar& other)
{
    copyFrom(other);
}

GameVar& GameVar::operator=(const GameVar& other)
{
    // On self-assignment reset would wipe the value and payload about to be copied.
    if (this == &other)
        return *this;
    reset();
    copyFrom(other);
    return *this;
}

// Overwrites the data pointer without deleting it, so an old payload must be gone by now;
// assignment calls reset first for that reason.
void GameVar::copyFrom(const GameVar& other)
{
    type = other.type;
    name = other.name;
    value = other.value;
    comment = other.comment;
    auxText = other.auxText;
    auxText2 = other.auxText2;
    data = copyPayload(other.data);
}

GameVar::~GameVar()
{
    delete data;
}

const Str& GameVar::getName() const { return name; }
const Str& GameVar::getKey() const { return name; }
const Str& GameVar::getValue() const { return value; }
// The variable still owns the payload, so the caller must not delete it, and the pointer dies with
// the next reset, assignment or setData of another payload.
VData* GameVar::getData() const { return data; }
const Str& GameVar::getComment() const { return comment; }
const Str& GameVar::getAuxText() const { return auxText; }
const Str& GameVar::getAuxText2() const { return auxText2; }

// Splits the value afresh on each call. For "1.0 2.0 3.0" index 1 gives "2.0"; an index outside
// the words gives an empty text.
Str GameVar::getWord(int index) const
{
    List<Str> words;
    value.splitWords(words);
    if (index < 0 || index >= words.getCount())
        return Str("");
    return words.at(index);
}

int GameVar::getType() const { return type; }

Str GameVar::getTypeName() const
{
    if (type >= 0 && type < typeKeywordCount)
        return Str(typeKeywords[type]);
    Log::errorf("uknown name for basic type %d\n", type);
    return Str("space");
}

// The setters go through the C string: a null text stays null, an embedded NUL cuts.
void GameVar::setName(const Str& n) { name = n.c_str(); }

void GameVar::setValueAndType(const Str& v, int t)
{
    value = v.c_str();
    type = t;
}

void GameVar::setValue(const Str& v) { value = v.c_str(); }
void GameVar::setType(int t) { type = t; }

void GameVar::setTypeFromData(const VData* d)
{
    int k = d ? d->kind() : -1;
    // The kind number is stored directly as the type, so these three kinds must share their
    // numbers with the matching types. Null and other kinds become TypeUndef.
    type = (k == VData::KindReal || k == VData::KindString || k == VData::KindInt) ? k : int(TypeUndef);
}

void GameVar::setTypeByName(const Str& keyword) { type = typeFromName(keyword); }
void GameVar::setComment(const Str& c) { comment = c.c_str(); }
void GameVar::setAuxText(const Str& t) { auxText = t.c_str(); }
void GameVar::setAuxText2(const Str& t) { auxText2 = t.c_str(); }

// Name, comment and auxiliary texts survive; only value, type and payload go.
void GameVar::reset()
{
    value.clear();
    type = TypeUndef;
    delete data;
    data = nullptr;
}

// Ignores the type and reads a leading integer, so "12 34" gives 12. Text with no number at its
// start logs an error and gives 0.
int GameVar::getInt() const
{
    // A copy starts with its cursor at 0, which is the rewind the reading needs.
    Str text(value);
    text.rewind();
    int result = 0;
    if (text.scanf("%d", &result) != 1) {
        Str message;
        message.format("GameVar::getInt error in data format for var %s\n", orEmpty(name));
        Log::error(message);
        return 0;
    }
    return result;
}

bool GameVar::toBool() const
{
    switch (type) {
    case TypeBool:
        // Exact match: "TRUE" is false here, yet true for a TypeStr variable, which is lowered
        // first and also accepts "1".
        return value == "true";
    case TypeInt:
        return value.toInt() != 0;
    case TypeStr: {
        Str lower = value.toLower();
        return lower == "true" || lower == "1";
    }
    default:
        return false;
    }
}

// Takes ownership, so the payload must come from new and belong to no other variable. Null drops
// the present one. Passing the payload already held does nothing, as deleting it would leave a
// dangling pointer.
void GameVar::setData(VData* payload)
{
    if (payload == data)
        return;
    delete data;
    data = payload;
}

int GameVar::typeFromName(const Str& keyword)
{
    if (keyword.isEmpty())
        return TypeUndef;
    for (int i = 0; i < typeKeywordCount; ++i)
        if (keyword == typeKeywords[i])
            return i;
    // An unknown keyword cannot be told apart from a literal "undef".
    return TypeUndef;
}

} // namespace Vantorel
