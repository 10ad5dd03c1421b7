/*
 * Reads line-tag files into a flat list of XmlTag records and writes such a list back as text.
 * load hands the file to parse, which cuts out each piece from '<' to '>' and appends a record
 * with its raw text, tag text, content and name. Both save calls share write, which builds the
 * whole text in memory before the file is touched. Attributes stay unsplit until parseAttributes
 * runs over the tag texts that parse has filled in.
 */
#include "XmlDocument.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>


#include "AtomicFile.h"
#include "File.h"
#include "Log.h"

namespace Vantorel {

namespace {

void trimTrailingSpaces(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The closing tag of an element written with its opening tag: "<Name a=1>" gives "</Name>".
std::string closingTag(const std::string& raw)
{
    // White space around the raw text is left out first, so that the search below stops at the end
    // of the name and not at a leading blank.
    size_t first = 0;
    size_t last = raw.size();
    while (first < last && isWhiteSpace(raw[first]))
        ++first;
    while (last > first && isWhiteSpace(raw[last - 1]))
        --last;
    std::string closing;
    for (size_t i = first; i < last; ++i) {
        if (raw[i] == '<')
            closing += "</";
        else
            closing += raw[i];
    }
    // Cuts the attributes off: "</Name a=1>" is cut to "</Name" and gets a '>' again. Without
    // white space the '>' of the opening tag is still in place.
    for (size_t i = 0; i < closing.size(); ++i) {
        if (isWhiteSpace(closing[i])) {
            closing.resize(i);
            closing += '>';
            break;
        }
    }
    return closing;
}

} // namespace

void XmlDocument::clear()
{
    // With the path empty again, a later parse takes the name of its own file.
    path = Str();
    errorText = Str();
    tags.clear();
}

bool XmlDocument::load(const Str& p)
{
    path = p;
    FileData file(p);
    if (!file.load()) {
        errorText = file.getError();
        return false;
    }
    return parse(file);
}

bool XmlDocument::parse(FileData& file)
{
    // A path set by load stays; a direct parse on a document without one takes the file's name.
    if (path.isEmpty())
        path = file.getFileName();

    Str lineText;
    std::string line;
    int lineCount = -1;
    auto nextLine = [&]() {
        if (!file.readLine(lineText))
            return false;
        ++lineCount;
        line = lineText.isEmpty() ? "" : lineText.c_str();
        return true;
    };

    while (nextLine()) {
        size_t pos = 0;
        while (pos < line.size()) {
            size_t open = line.find('<', pos);
            // Text after the last tag of a line also ends up here; it has already been stored as
            // that tag's content.
            if (open == std::string::npos) {
                Log::debugf("Empty tag found line %d, skipping line\n", lineCount);
                Log::infof("Empty tag found line %d, skipping line\n", lineCount);
                break;
            }

            // A tag may run over several lines; the raw text keeps the line breaks.
            std::string raw;
            size_t from = open;
            size_t close = line.find('>', from);
            while (close == std::string::npos) {
                raw.append(line, from, std::string::npos);
                raw += '\n';
                // The file ended inside a tag: what was read is kept as raw text alone, and parse
                // still succeeds.
                if (!nextLine()) {
                    XmlTag& unfinished = tags.appendEmpty();
                    unfinished.raw = raw.c_str();
                    unfinished.standalone = 1;
                    return true;
                }
                from = 0;
                close = line.find('>', 0);
            }
            raw.append(line, from, close + 1 - from);
            size_t next = line.find('<', close + 1);
            std::string content = line.substr(close + 1, next == std::string::npos ? std::string::npos : next - close - 1);
            pos = close + 1;

            std::string tagText;
            std::string name;
            size_t lt = raw.find('<');
            // Pieces starting with "<!" get no name or tag text here; for CDATA the content is
            // what lies between the marker and "]]".
            if (raw[lt + 1] != '!') {
                bool named = false;
                for (size_t i = lt + 1; i < raw.size(); ++i) {
                    if (raw[i] == ' ' && !named) {
                        // The slice takes the space along and trimTrailingSpaces drops it below:
                        // in "<Name a=1>" i is 5, so five characters from index 1 give "Name ".
                        name = raw.substr(lt + 1, i - lt);
                        named = true;
                    } else if (raw[i] == '>') {
                        tagText = raw.substr(lt, i - lt + 1);
                        if (!named)
                            name = raw.substr(lt + 1, i - lt - 1);
                        break;
                    }
                }
            } else if (raw.compare(lt, 9, "<![CDATA[") == 0) {
                size_t end = raw.find("]]", lt + 9);
                content = raw.substr(lt + 9, end == std::string::npos ? std::string::npos : end - lt - 9);
            }
            trimTrailingSpaces(name);

            // Key= names the element by its value; it is expected as the tag's last attribute.
            size_t key = raw.find("Key=");
            // For Key="Door"> the slice is "Door"> with its quotes; the two pops drop '>' and the
            // closing quote, the erase drops the opening one, and Door remains. Each step tests
            // for empty because pop_back on an empty string is undefined.
            if (key != std::string::npos) {
                name = raw.substr(key + 4);
                if (!name.empty())
                    name.pop_back();
                if (!name.empty())
                    name.pop_back();
                if (!name.empty())
                    name.erase(0, 1);
                trimTrailingSpaces(name);
            }

            if (raw.empty() && tagText.empty() && content.empty() && name.empty()) {
                Log::debugf("Empty tag found line %d, skipping line\n", lineCount);
                Log::infof("Empty tag found line %d, skipping line\n", lineCount);
                break;
            }
            XmlTag& tag = tags.appendEmpty();
            tag.raw = raw.c_str();
            tag.tagText = tagText.c_str();
            tag.content = content.c_str();
            tag.name = name.c_str();
            tag.standalone = 1;
        }
    }
    return true;
}

XmlTag& XmlDocument::getTag(int index) { return tags.get(index); }

void XmlDocument::addTag(const XmlTag& tag) { tags.append(tag); }

bool XmlDocument::parseAttributes(bool upperCaseNames)
{
    for (XmlTag& tag : tags)
        tag.parseAttributes(upperCaseNames);
    return true;
}

bool XmlDocument::save(const Str& p)
{
    return write(p, true);
}

bool XmlDocument::saveReplacingLink(const Str& p)
{
    return write(p, false);
}

bool XmlDocument::write(const Str& p, bool followLink)
{
    if (p.isEmpty())
        return false;
    printf("tag count %d\n", tags.getCount());

    std::string text;
    for (const XmlTag& tag : tags) {
        std::string raw = tag.raw.isEmpty() ? "" : tag.raw.c_str();
        // A closing tag that is not standalone is skipped, since the opening tag's own entry
        // writes one below.
        if (!tag.standalone && raw.compare(0, 2, "</") == 0)
            continue;
        if (!raw.empty()) {
            text += raw;
            if (tag.standalone || (raw.size() > 1 && raw[1] == '/'))
                text += '\n';
        }
        if (!tag.content.isEmpty())
            text += tag.content.c_str();
        // Raw "<Name a=1>" with content 5 becomes the single line "<Name a=1>5</Name>".
        if (!tag.standalone) {
            text += closingTag(raw);
            text += '\n';
        }
    }
    // Replaced in one rename, so a reader in another thread or process sees the old file or the
    // new one, never a part of it.
    if (followLink ? AtomicFile::write(p, text.data(), text.size())
                   : AtomicFile::writeReplacingLink(p, text.data(), text.size()))
        return true;
    // errno must be read right after the failed write. The failure is only logged; errorText keeps
    // its former value.
    Log::errorf("XmlDocument::save(\"%s\") : %s\n", p.c_str(), strerror(errno));
    return false;
}

} // namespace Vantorel
