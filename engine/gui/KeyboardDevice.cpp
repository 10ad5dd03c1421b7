/*
 * Keeps one table that links key codes to names, texts, Latin-1 character codes and the current
 * state of each key. The table is built on first use, and every lookup is a linear search through
 * it in which the first match wins. The order of the entries therefore matters, and the first one
 * doubles as the answer for unknown codes. Returned references point into the table, so writing to
 * them changes the state for the whole process; they stay valid because nothing adds entries after
 * the build.
 */
#include "KeyboardDevice.h"

#include "Trace.h"

#include <vector>

namespace Vantorel {

namespace {
std::vector<KeyEntry> buildTable() {
    std::vector<KeyEntry> table;
    // The defaults leave a key out of both searches in keyCode: an empty text and character 0
    // never match, as for the shift keys. The text is never null, so its first byte can always be
    // read. An entry keeps the bare pointers, so names and texts must be literals or static data.
    auto add = [&table](int code, const char* name, const char* text = "", std::uint16_t character = 0) {
        KeyEntry entry;
        entry.code = code;
        entry.name = name;
        entry.text = text;
        entry.character = character;
        table.push_back(entry);
    };
    // Has to stay first: keyIndex answers 0 for a code it cannot find, and index 0 must be this
    // entry.
    add(0, "(void)");
    add(83, "Space", " ");
    add(86, "Numbersign", "#");
    static const char* const control[] = {"BackSpace", "Tab", "Linefeed", "Clear", "Return", "Pause", "Scroll_Lock",
                                          "Sys_Req", "Escape", "Delete", "Home", "Left", "Up", "Right", "Down",
                                          "Prior", "Page_Up", "Next", "Page_Down", "End", "Begin"};
    // Codes run from 1 for BackSpace to 21 for Begin. Tab gets its own call at its regular code, 1
    // + 1 = 2, because it alone in this group has a text and a character code. The bound 21 must
    // match the length of the array.
    for (int i = 0; i < 21; ++i) {
        if (i == 1)
            add(2, "Tab", "\t", 9);
        else
            add(1 + i, control[i]);
    }
    static const char* const functionKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int i = 0; i < 12; ++i)
        add(35 + i, functionKeys[i]);
    static const char* const digitNames[] = {"zero", "one", "two", "three", "four",
                                             "five", "six", "seven", "eight", "nine"};
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    // Code 100 plus the digit: "seven" gets 107 and the text "7".
    for (int i = 0; i < 10; ++i)
        add(100 + i, digitNames[i], digits[i]);
    add(110, "colon", ":");
    add(111, "semicolon", ";");
    add(112, "less", "<");
    add(113, "equal", "=");
    add(114, "greater", ">");
    add(115, "question", "?");
    add(116, "at", "@");
    static const char* const upper[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                        "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    // A is 117 and Z is 142, directly below the bracket at 143; the lower-case run from 149 to 174
    // ends just as tightly before 175.
    for (int i = 0; i < 26; ++i)
        add(117 + i, upper[i], upper[i]);
    add(143, "bracketleft", "[");
    add(144, "backslash", "\\");
    add(145, "bracketright", "]");
    add(146, "circumflex", "^", 94);
    add(147, "underscore", "_");
    add(148, "grave", "`", 96);
    static const char* const lower[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
    for (int i = 0; i < 26; ++i)
        add(149 + i, lower[i], lower[i]);
    add(175, "braceleft", "{");
    add(176, "bar", "|");
    add(177, "braceright", "}");
    add(178, "tilde", "~", 126);
    // Texts outside ASCII take two bytes, and many share the same first byte, so the text alone
    // cannot tell these keys apart. The explicit character code does: keyCode(235) finds
    // "ediaeresis" by its number.
    add(187, "diaeresis", "\xC2\xA8", 168);
    add(255, "ediaeresis", "\xC3\xAB", 235);
    add(254, "ecircumflex", "\xC3\xAA", 234);
    add(182, "sterling", "\xC2\xA3", 163);
    add(269, "ugrave", "\xC3\xB9", 249);
    add(270, "uacute", "\xC3\xBA", 250);
    add(271, "ucircumflex", "\xC3\xBB", 251);
    add(272, "udiaeresis", "\xC3\xBC", 252);
    add(183, "currency", "\xC2\xA4", 164);
    add(186, "section", "\xC2\xA7", 167);
    add(195, "section", "\xC2\xB0", 176);
    add(200, "mu", "\xC2\xB5", 181);
    add(276, "lower 2", "\xC2\xB2", 178);
    add(89, "ampersand", "&");
    add(252, "egrave", "\xC3\xA8", 232);
    add(85, "double quote", "\"");
    add(90, "apostrophe", "'");
    add(92, "left parenthesis", "(");
    add(97, "minus", "-");
    add(253, "eacute", "\xC3\xA9", 233);
    add(251, "c cedilla", "\xC3\xA7", 231);
    add(244, "agrave", "\xC3\xA0", 224);
    add(93, "right parenthesis", ")");
    add(34, "left numlock");
    add(70, "left shift");
    add(71, "right shift");
    add(72, "control left");
    add(73, "control right");
    add(74, "caps lock");
    add(78, "alt");
    add(79, "alt gr");
    add(80, "windows");
    add(28, "menu");
    add(23, "print");
    add(25, "insert");
    add(84, "exclamation mark", "!");
    add(96, "comma", ",");
    add(94, "asterix", "*");
    add(87, "dollar", "$", 36);
    add(88, "percent", "%", 37);
    add(98, "period", ".");
    add(296, "keypad_clear", "/");
    add(303, "divide", "/");
    add(299, "add", "+");
    // Keypad keys stand after the main keys with the same text, so a text search finds the main
    // key: '-' gives 97, not 301. Moving them up would change what keyCode returns.
    add(301, "subtract", "-");
    add(298, "multiply", "*");
    add(279, "enter");
    add(302, "decimal", ".");
    // The list comes to 163 entries, the figure entryCount states in the header; adding or
    // removing a key means changing both.
    return table;
}

std::vector<KeyEntry>& table() {
    // A function-local static is built at the first call, so other static objects may use the
    // table during their own construction.
    static std::vector<KeyEntry> entries = buildTable();
    return entries;
}
} // namespace

// Explicit character codes win over texts. Byte 9 matches Tab in the first pass and gives 2; 'a'
// has no explicit code and is found by its text, giving 149. Byte 0 matches nothing, since both
// passes skip empty values.
int KeyboardDevice::keyCode(unsigned char character) {
    for (const KeyEntry& entry : table())
        if (entry.character != 0 && entry.character == character)
            return entry.code;
    // The cast matters where char is signed: bytes above 127 would otherwise compare as negative
    // numbers and never match.
    for (const KeyEntry& entry : table())
        if (entry.text[0] != 0 && static_cast<unsigned char>(entry.text[0]) == character)
            return entry.code;
    tracef(TraceLevel::Events, "KeyboardDevice::keyCode key not found (%d) %c\n", int(character), char(character));
    return 0;
}

int KeyboardDevice::keyIndex(int code) {
    const std::vector<KeyEntry>& entries = table();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].code == code)
            return int(i);
    // The same 0 is the true index of "(void)", so only hasKey can tell a missing code from code
    // 0.
    return 0;
}

bool KeyboardDevice::hasKey(int code) {
    for (const KeyEntry& entry : table())
        if (entry.code == code)
            return true;
    return false;
}

KeyEntry& KeyboardDevice::keyEntry(int code) {
    return table()[size_t(keyIndex(code))];
}

KeyEntry& KeyboardDevice::entryAt(int index) {
    // The index is not checked; it must lie between 0 and entryCount - 1.
    return table()[size_t(index)];
}

} // namespace Vantorel
