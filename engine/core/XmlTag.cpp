/*
 * Splits a tag's text into words and stores those of the form name=value as GameVar attributes,
 * replacing the ones from an earlier split.
 */
#include "XmlTag.h"

#include <string>

namespace Vantorel {

XmlTag::XmlTag(const Str& r, const Str& c) : raw(r), content(c) {}

XmlTag::XmlTag(const Str& r, const Str& c, int s) : raw(r), content(c), standalone(s) {}

int XmlTag::parseAttributes(bool upperCaseNames)
{
    attributes.clear();
    const char* text = tagText.isEmpty() ? "" : tagText.c_str();
    int length = tagText.length();
    std::string word;
    bool quoted = false;
    // The bounds leave out '<' and '>'. From <Item a="x y" b=2> come the words Item, a=x y and
    // b=2; the last two become attributes.
    for (int i = 1; i < length - 1; ++i) {
        char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            addAttribute(word.c_str(), upperCaseNames);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        addAttribute(word.c_str(), upperCaseNames);
    return attributes.getCount();
}

bool XmlTag::addAttribute(const Str& word, bool upperCaseNames)
{
    int equals = word.indexOf('=');
    // The first '=' splits, so a value may hold further ones; "=5" gives an empty name, "a=" an
    // empty value.
    if (equals < 0)
        return false;
    Str attributeName = equals > 0 ? word.substr(0, equals) : Str("");
    if (upperCaseNames)
        attributeName.makeUpper();
    Str value = equals + 1 < word.length() ? word.substr(equals + 1) : Str("");
    GameVar& attribute = attributes.appendEmpty();
    attribute.setName(attributeName);
    attribute.setValueAndType(value, GameVar::TypeFloat);
    return true;
}

} // namespace Vantorel
