// Reading and writing OBJ and MTL text.
#include "ObjModel.h"

#include "AssetPipeline.h"
#include "File.h"
#include "FileData.h"
#include "Log.h"
#include "Material.h"
#include "MaterialManager.h"
#include "NumberLocale.h"
#include "ShaderManager.h"
#include "ShaderProgram.h"
#include "ShaderUniform.h"
#include "Texture.h"
#include "TextureManager.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

namespace Vantorel {

namespace {

// Null when there is no current pipeline or the type has no key yet (a negative one). The cast
// relies on the pipeline keeping each manager under that manager's own type key.
template <class Manager> Manager* currentManager() {
    AssetPipeline* pipeline = AssetPipeline::current();
    if (!pipeline || Manager::typeKey() < 0)
        return nullptr;
    return static_cast<Manager*>(pipeline->manager(Manager::typeKey()));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One line of the text as [begin, end), trimmed; CR dropped with the blanks.
struct Line {
    // Both pointers lead into the text buffer and own nothing, so a Line is good only as long as
    // that buffer; text() makes a copy that can outlive it.
    const char* begin = nullptr;
    const char* end = nullptr;
    int number = 0;
    bool isEmpty() const { return begin == end; }
    Str text() const {
        Str s;
        s.assign(begin, int(end - begin));
        return s;
    }
};

// Lines of a buffer as the FileData line reader ends them: at '\n' or at a NUL byte.
class LineReader {
public:
    // Null data leaves both pointers null, and next then reports the end at once.
    LineReader(const char* data, int size) : at(data), stop(data ? data + size : nullptr) {}
    bool next(Line& line) {
        if (!at || at >= stop)
            return false;
        const char* start = at;
        while (at < stop && *at != '\n' && *at != '\0')
            ++at;
        const char* finish = at;
        // Steps over the terminator. A last line without one is still returned, because the loop
        // above also stops at the end of the buffer.
        if (at < stop)
            ++at;
        // Numbers start at 1 and count empty lines too, so they can be quoted in error texts.
        ++lineNumber;
        while (start < finish && isBlank(*start))
            ++start;
        while (finish > start && isBlank(finish[-1]))
            --finish;
        line.begin = start;
        line.end = finish;
        line.number = lineNumber;
        return true;
    }

private:
    const char* at;
    const char* stop;
    int lineNumber = 0;
};

// Keyword and rest of a trimmed line: the rest starts after the blanks behind the keyword.
void splitKeyword(const Line& line, Line& keyword, Line& rest) {
    // "usemtl  red brick" splits into "usemtl" and "red brick": only the first word is cut off, so
    // names may contain blanks. Without arguments the rest is empty and points at the line's end.
    const char* p = line.begin;
    while (p < line.end && !isBlank(*p))
        ++p;
    keyword = Line{line.begin, p, line.number};
    while (p < line.end && isBlank(*p))
        ++p;
    rest = Line{p, line.end, line.number};
}

bool keywordIs(const Line& keyword, const char* word) {
    // The keyword is not NUL-terminated, so the lengths are compared before the bytes. That also
    // keeps "v" from matching "vt".
    const size_t n = std::strlen(word);
    return size_t(keyword.end - keyword.begin) == n && std::memcmp(keyword.begin, word, n) == 0;
}

// The next word of [p, end) as [start, p); false when none is left.
bool nextWord(const char*& p, const char* end, const char*& start) {
    while (p < end && isBlank(*p))
        ++p;
    if (p >= end)
        return false;
    start = p;
    while (p < end && !isBlank(*p))
        ++p;
    return true;
}

// Up to n numbers, one per word, each converted by atof's rule in the C locale. The line
// lies inside a NUL-terminated buffer, and a number's conversion stops at the blank that
// ends its word.
int readNumbers(const Line& rest, float* out, int n) {
    const char* p = rest.begin;
    const char* start = nullptr;
    int count = 0;
    // The count is tested first, so words after the n-th are never looked at: "v 1 2 3 1" gives
    // three numbers. Each word read fills a slot whatever it holds, so a result below n means that
    // the line ran out of words.
    while (count < n && nextWord(p, rest.end, start)) {
        // A plain decimal word is converted in place, as atof would; anything else (a sign
        // in front, hexadecimal, a number running into other characters, out of range) goes
        // through atof's own rule.
        double value = 0;
        const std::from_chars_result plain = std::from_chars(start, p, value);
        // The conversion must have used the whole word; a partial one such as "1.5abc" is left to
        // the fallback.
        if (plain.ec == std::errc() && plain.ptr == p) {
            out[count++] = float(value);
            continue;
        }
        char word[64];
        // The word is copied to get a terminator of its own, and is cut to 63 characters so that
        // the terminator fits.
        const size_t length = size_t(p - start) < sizeof(word) - 1 ? size_t(p - start) : sizeof(word) - 1;
        std::memcpy(word, start, length);
        word[length] = '\0';
        out[count++] = float(parseNumber(word));
    }
    return count;
}

// sscanf's %d on [p, end): blanks, a sign, digits; saturates instead of overflowing.
bool scanInt(const char*& p, const char* end, long long& value) {
    // Works on a copy of the position: p moves only on success, so a caller that gets false still
    // stands where it was.
    const char* q = p;
    while (q < end && isBlank(*q))
        ++q;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-'))
        negative = *q++ == '-';
    if (q >= end || *q < '0' || *q > '9')
        return false;
    long long v = 0;
    while (q < end && *q >= '0' && *q <= '9') {
        // Past this bound further digits are skipped rather than added, so v * 10 cannot overflow.
        // The value kept is still far above INT_MAX, and zeroBased then turns it into -1.
        if (v < LLONG_MAX / 16)
            v = v * 10 + (*q - '0');
        ++q;
    }
    value = negative ? -v : v;
    p = q;
    return true;
}

// Consumes c only when it is the next character; on a mismatch p stays put.
bool scanLiteral(const char*& p, const char* end, char c) {
    if (p < end && *p == c) {
        ++p;
        return true;
    }
    return false;
}

// One face corner: "%d/%d/%d", and when that does not give three numbers "%d//%d"; what
// the first scan read stays unless the second reads it again.
void scanCorner(const char* begin, const char* end, long long& vertex, long long& texel, long long& normal) {
    // Zero marks a part that is absent, and zeroBased later drops it. "7/2/5" gives 7, 2, 5;
    // "7//5" gives 7, 0, 5; "7/2" gives 7, 2, 0; "7" gives 7, 0, 0.
    vertex = texel = normal = 0;
    const char* p = begin;
    if (!scanInt(p, end, vertex))
        return;
    const char* afterVertex = p;
    if (scanLiteral(p, end, '/') && scanInt(p, end, texel)) {
        if (scanLiteral(p, end, '/'))
            scanInt(p, end, normal);
        return;
    }
    // Only the vertex was read: the second scan can add nothing but a normal behind "//".
    long long n = 0;
    // The failed scan may already have consumed the first slash, as it does for "7//5", so the
    // second one starts again right behind the vertex number.
    p = afterVertex;
    if (scanLiteral(p, end, '/') && scanLiteral(p, end, '/') && scanInt(p, end, n))
        normal = n;
}

// How many lines of each kind the text holds, counted ahead so that the model's arrays are
// made once at about their size instead of grown and copied step by step. Only a guide:
// lines the reader drops or splits at a NUL byte may make it a little off.
struct LineCounts {
    int positions = 0;
    int texels = 0;
    int normals = 0;
    int faces = 0;
};

LineCounts countLines(const char* data, int size) {
    LineCounts counts;
    if (!data)
        return counts;
    const char* p = data;
    const char* const stop = data + size;
    // Reaching the end of the buffer counts as the end of a word and is tested first, so the byte
    // at stop is never read.
    const auto endsWord = [&](const char* q) { return q >= stop || isBlank(*q); };
    while (p < stop) {
        while (p < stop && *p != '\n' && isBlank(*p))
            ++p;
        if (p < stop && *p == 'v') {
            // This test also guards the p[1] reads below: they are reached only when p + 1 lies
            // inside the buffer and is not blank.
            if (endsWord(p + 1))
                ++counts.positions;
            else if (p[1] == 't' && endsWord(p + 2))
                ++counts.texels;
            else if (p[1] == 'n' && endsWord(p + 2))
                ++counts.normals;
        } else if (p < stop && *p == 'f' && endsWord(p + 1)) {
            ++counts.faces;
        }
        // Jumps to the next line without looking at the rest of this one. A last line without a
        // newline ends the scan.
        const void* newline = p < stop ? std::memchr(p, '\n', size_t(stop - p)) : nullptr;
        p = newline ? static_cast<const char*>(newline) + 1 : stop;
    }
    return counts;
}

// The number of the line that holds face f (0-based) of the text, for error texts: read
// again instead of kept for every face.
int faceLineNumber(const char* data, int size, int f) {
    // Must pick out "f" lines just as readOBJ does, or the count would drift away from the face
    // list. readFace stores a face for each such line, even one without corners, so the two agree.
    LineReader reader(data, size);
    Line line, keyword, rest;
    while (reader.next(line)) {
        if (line.isEmpty() || *line.begin == '#')
            continue;
        splitKeyword(line, keyword, rest);
        // f is counted down only on "f" lines, because && stops before it on the others. With f =
        // 2 the first two faces lower it to 0 and the third one matches.
        if (keyword.end - keyword.begin == 1 && *keyword.begin == 'f' && f-- == 0)
            return line.number;
    }
    return 0;
}

// 0-based index, or -1 for zero, relative and out-of-int OBJ numbers.
int zeroBased(long long number) {
    // Number 1 becomes 0, while 0, -1 and INT_MAX + 1 all become -1. The largest result is INT_MAX
    // - 1, which checkIndices relies on.
    return number >= 1 && number <= INT_MAX ? int(number - 1) : -1;
}

} // namespace

// The faces of a file while it is read: every face's index arrays side by side in one block,
// each kind a run as long as the face has corners (zeros behind dropped indices, as a new
// array holds), so that the faces can use the block instead of an allocation each.
struct PendingFace {
    // The runs lie in the order vertices, texels, normals, and a kind without a single valid index
    // has no run at all. The three counts say how many entries at the front of each run are real.
    int corners = 0;
    int first = 0; // of the face's runs in the block
    int vertices = 0;
    int texels = 0;
    int normals = 0;
};
// Faces refer to the block by offset, not by pointer, because the block may move while it grows.
// makeFaces turns the offsets into pointers once reading is over.
struct PendingFaces {
    LargeVector<int> indices;
    LargeVector<PendingFace> faces;
};

namespace {

// One "f" line: the corners' 0-based vertex, texel and normal indices, zero and relative ones
// dropped, so that a face's three arrays can differ in length.
void readFace(const Line& rest, PendingFaces& pending, std::vector<int>& corner) {
    // Takes two passes: the corners are first parsed into the scratch vector as vertex, texel,
    // normal triples, then each kind is gathered into its own run. For "f 1/1 2/2 -1/3" the
    // scratch holds 0 0 -1, 1 1 -1, -1 2 -1, and the block gets 0 1 0 for the vertices and 0 1 2
    // for the texels. The face then has 3 corners, 2 vertices, 3 texels and 0 normals.
    PendingFace face;
    face.first = int(pending.indices.size());
    // The caller's vector is emptied but passed in again for each face, so its storage can be
    // reused instead of allocated per line.
    corner.clear();
    const char* p = rest.begin;
    const char* start = nullptr;
    while (nextWord(p, rest.end, start)) {
        long long v = 0, t = 0, n = 0;
        scanCorner(start, p, v, t, n);
        const int vertex = zeroBased(v), texel = zeroBased(t), normal = zeroBased(n);
        // The comparison adds 1 for a valid index and 0 for a dropped one.
        face.vertices += vertex >= 0;
        face.texels += texel >= 0;
        face.normals += normal >= 0;
        corner.push_back(vertex);
        corner.push_back(texel);
        corner.push_back(normal);
    }
    face.corners = int(corner.size() / 3);
    for (int kind = 0; kind < 3; ++kind) {
        const int valid = kind == 0 ? face.vertices : (kind == 1 ? face.texels : face.normals);
        if (valid == 0)
            continue;
        // Starts at the kind's place in the first triple and steps by three, so it sees one kind
        // only. Valid indices close up, and corners behind a dropped one move forward in that run.
        for (size_t k = size_t(kind); k < corner.size(); k += 3)
            if (corner[k] >= 0)
                pending.indices.push_back(corner[k]);
        // Pads with zeros up to the number of corners. makeFaces steps by that number, so a
        // shorter run would shift the runs behind it.
        pending.indices.resize(pending.indices.size() + size_t(face.corners - valid), 0);
    }
    pending.faces.push_back(face);
}

// A face's index arrays can be shorter than its corners (dropped relative indices).
int cornerIndex(const Array<int>& indices, int k) {
    // The last index stands for all corners beyond the array: with indices 4 and 5, corner 3 gets
    // 5. The array must not be empty, which writeOBJ and print check before they call.
    return k < indices.getNumElements() ? indices.getData()[k] : indices.getData()[indices.getNumElements() - 1];
}

// Only the first face is known when the line is read; the last one follows from where the next
// entry starts.
struct PendingGroup {
    Str name;
    int first = 0;
};

} // namespace

ObjModel::ObjModel() : Model(5, Str("")) {}

// Only notes the path. Nothing is read until Load is called.
ObjModel::ObjModel(const Str& path) : Model(5, Str("")) {
    fileNameText = path;
}

ObjModel::~ObjModel() {
    for (Model* shape : ownedShapes_)
        delete shape;
}

// Brings the model back to empty before a read and after a failed one. Swapping with an empty
// temporary gives the memory back at once, where a plain clear could keep the capacity.
void ObjModel::reset() {
    Model::reset();
    positions_.resize(0);
    texels_.clear();
    normals_.clear();
    faces.clear();
    // The faces used these; they are gone.
    LargeVector<int>().swap(faceIndexBlock_);
    LargeVector<int>().swap(normalIndexBlock_);
    LargeVector<int>().swap(edgeIndexBlock_);
    faceGroups.clear();
    // Derived from the faces just dropped: stale tables would index past them.
    edges_.resize(0);
    LargeVector<Edge>().swap(edgeTable_);
    // Model::reset has let the vertex array go.
    LargeVector<Vertex>().swap(vertexBlock_);
    vertexIndices.resize(0);
    comments_.clear();
}

bool ObjModel::failLoad(const Str& why) {
    // The text is stored after the reset, so it survives whatever the reset does to the model. The
    // argument should be a string of the caller's own, not errorValue itself.
    reset();
    errorValue = why;
    Log::error(why + Str("\n"));
    return false;
}

// A hidden material suppresses the drawing altogether. Otherwise enable and disable must stay
// paired around the base class's drawing; without a material the model is drawn with whatever
// state is already set.
void ObjModel::render() {
    if (materialValue && materialValue->hidden())
        return;
    if (materialValue)
        materialValue->enable();
    Model::render();
    if (materialValue)
        materialValue->disable();
}

void ObjModel::setTime(float seconds) {
    frameTime_ = seconds;
}

// The first group wins when names repeat. The pointer leads into faceGroups, so it does not
// outlive a reset or another read.
FaceGroup* ObjModel::getFaceGroup(const Str& name) {
    for (FaceGroup& group : faceGroups)
        if (group.name() == name)
            return &group;
    return nullptr;
}

FaceGroup* ObjModel::getFaceGroup(int index) {
    if (index < 0 || index >= faceGroups.getCount())
        return nullptr;
    return &faceGroups.get(index);
}

int ObjModel::faceGroupIndex(int faceIndex) {
    int i = 0;
    for (const FaceGroup& group : faceGroups) {
        // Both ends are inclusive. A group without faces has its end one below its start, for
        // example 3 and 2, and so never matches.
        if (group.start() <= faceIndex && faceIndex <= group.end())
            return i;
        ++i;
    }
    Log::debug("faceGroupIndex() face group not found for face index\n");
    return -1;
}

// Same inclusive test as faceGroupIndex. Null means either that no group holds the face or that
// its group was given no material.
Material* ObjModel::materialForFace(int faceIndex) {
    for (int g = 0; g < materialGroupArray.getNumElements(); ++g) {
        MaterialGroup* group = materialGroupArray.get(g);
        if (group->start() <= faceIndex && faceIndex <= group->end())
            return group->material();
    }
    return nullptr;
}

MaterialManager* ObjModel::materialContext() {
    if (!useMaterialManager_)
        return nullptr;
    MaterialManager* manager = currentManager<MaterialManager>();
    // Notes how many materials the manager has before this file adds its own. readMTL and readOBJ
    // hand the mark to findFrom, so it has to be taken before the first "mtllib" line is read.
    if (manager)
        materialMark_ = manager->count();
    return manager;
}

void ObjModel::makeFaces(PendingFaces& pending) {
    // The block is moved first and its address taken afterwards. From here on it must neither grow
    // nor be freed while faces exist, since their arrays borrow from it.
    faceIndexBlock_ = std::move(pending.indices);
    int* block = faceIndexBlock_.data();
    faces.reserve(int(pending.faces.size()));
    for (const PendingFace& read : pending.faces) {
        Face& face = faces.appendEmpty();
        int at = read.first;
        // Hands the next run to one array. The order of the three calls must match the order in
        // which readFace wrote the runs.
        const auto take = [&](Array<int>& indices, int valid) {
            // readFace wrote no run for this kind, so the position must not move either.
            if (valid == 0)
                return;
            indices.borrow(block + at, read.corners, valid);
            // Moves on by the corners, not by the valid count, to pass the padding. In a face with
            // 3 corners and 2 valid vertices the texels start at offset 3.
            at += read.corners;
        };
        take(face.vertexIndices, read.vertices);
        take(face.texCoordIndices, read.texels);
        take(face.normalIndices, read.normals);
    }
}

bool ObjModel::Load() {
    FileData data(fileNameText);
    return readOBJ(data);
}

bool ObjModel::readOBJ(FileData& data) {
    reset();
    // Data that is already in memory is used as it is; the file is loaded only when there is
    // neither a size nor a buffer.
    if (data.getSize() == 0 && !data.getData() && !data.load()) {
        errorValue = data.getError();
        return false;
    }
    CNumberScope numbers;
    MaterialManager* manager = materialContext();
    const Str modelName = fileNameText;
    List<PendingGroup> materialStarts;
    PendingFaces pending;
    std::vector<int> corner;
    // This extra pass over the text only sizes the arrays. The elements themselves are added by
    // the loop below.
    const LineCounts expected = countLines(data.getData(), data.getSize());
    positions_.resize(expected.positions);
    texels_.reserve(expected.texels);
    normals_.reserve(expected.normals);
    pending.faces.reserve(size_t(expected.faces));
    // Triangles, each corner with as many indices as the file has kinds of them.
    const int kinds = 1 + (expected.texels > 0) + (expected.normals > 0);
    // 100 triangles with texels and normals reserve 100 * 3 * 3 = 900 indices. Faces with more
    // corners are still accepted; the block then grows.
    pending.indices.reserve(size_t(expected.faces) * size_t(3 * kinds));
    LineReader reader(data.getData(), data.getSize());
    Line line, keyword, rest;
    while (reader.next(line)) {
        if (line.isEmpty())
            continue;
        if (*line.begin == '#') {
            // Comments are kept with their leading '#'.
            comments_.append(line.text());
            continue;
        }
        splitKeyword(line, keyword, rest);
        const char k0 = *keyword.begin;
        if (k0 == 'v' && keyword.end - keyword.begin == 1) {
            float v[3];
            // A line with fewer than three numbers adds no position; anything after the third
            // number is ignored.
            if (readNumbers(rest, v, 3) == 3)
                positions_.append(Vector3D(v[0], v[1], v[2]));
        } else if (k0 == 'f' && keyword.end - keyword.begin == 1) {
            readFace(rest, pending, corner);
        } else if (keywordIs(keyword, "vt")) {
            float v[2];
            if (readNumbers(rest, v, 2) == 2)
                texels_.append(Vector2D(v[0], v[1]));
        } else if (keywordIs(keyword, "vn")) {
            float v[3];
            if (readNumbers(rest, v, 3) == 3)
                normals_.append(Vector3D(v[0], v[1], v[2]));
        } else if (keywordIs(keyword, "g") || keywordIs(keyword, "o")) {
            const Str name = rest.text();
            // The number of faces read so far is the index of the next face, so the group starts
            // there. The end given here is provisional and is set once all starts are known.
            const int at = int(pending.faces.size());
            faceGroups.append(FaceGroup(name, at, at, name.contains(Str("mask")) ? 1 : 0, &faces));
        } else if (keywordIs(keyword, "usemtl")) {
            materialStarts.append(PendingGroup{rest.text(), int(pending.faces.size())});
        } else if (keywordIs(keyword, "mtllib")) {
            // With material loading off, "mtllib" lines are passed over, but "usemtl" groups are
            // still recorded.
            if (!loadMaterials_)
                continue;
            // Libraries follow the texture-name rule: inside the model's folder.
            const Str folder = fileNameText.getFolder();
            Str reason;
            Str path = resolveTexturePath(folder, rest.text(), &reason);
            // An empty path means that the name was refused. That fails the whole model, not just
            // this library.
            if (path.isEmpty()) {
                Str why;
                why.format("obj %s line %d : material library %s : %s", orEmpty(modelName), line.number,
                           orEmpty(rest.text()), orEmpty(reason.trimmed()));
                return failLoad(why);
            }
            FileData library(path);
            if (!readMTL(library)) {
                // Copied before the reset and put back after it, so the caller sees why the
                // library failed.
                const Str why = errorValue;
                reset();
                errorValue = why;
                return false;
            }
        }
        // "q", "s" and anything else: ignored.
    }
    // Faces can take their pointers only now that the block has stopped growing. The index check
    // also has to wait for the end of the text, because an "f" line may come before the "v" lines
    // it names.
    makeFaces(pending);
    // Must precede everything below: the group boxes look up positions by index without testing
    // the range. On failure the model has already been reset.
    if (!checkIndices(data))
        return false;

    const int faceCount = faces.getCount();
    // Faces before the first "usemtl" are drawn with the default material like the others.
    if (materialStarts.isEmpty() || (faceCount > 0 && materialStarts.get(0).first > 0)) {
        // With the first "usemtl" at face 4, a "default" entry is put in front that covers faces 0
        // to 3. The list is rebuilt because the entry has to come first for the ranges below to
        // work out.
        List<PendingGroup> withDefault;
        withDefault.append(PendingGroup{Str("default"), 0});
        for (const PendingGroup& pending : materialStarts)
            withDefault.append(pending);
        materialStarts = withDefault;
    }
    materialGroupArray.resize(materialStarts.getCount());
    for (int g = 0; g < materialStarts.getCount(); ++g) {
        const PendingGroup& pending = materialStarts.get(g);
        // A group ends just before the next one starts: starts 0 and 4 with 10 faces give 0 to 3
        // and 4 to 9. Two "usemtl" lines in a row leave the first with an empty range that no face
        // matches.
        const int last = g + 1 < materialStarts.getCount() ? materialStarts.get(g + 1).first - 1 : faceCount - 1;
        MaterialGroup* group = new MaterialGroup(pending.name, pending.first, last);
        if (manager) {
            Material* material = manager->findFrom(pending.name, materialMark_);
            if (!material) {
                // Without libraries loaded a missing material is expected, so only the other case
                // is worth a warning.
                if (loadMaterials_)
                    Log::warningf("undefined material %s for face group (%d %d) in file %s using default material "
                                  "instead\n",
                                  orEmpty(pending.name), pending.first, last, orEmpty(modelName));
                // The fallback is looked up by name first and made only when the manager has none;
                // a new one is handed to the manager, not kept by this model.
                material = manager->find(Str("default"));
                if (!material) {
                    material = new Material(Str("default"));
                    manager->append(material);
                }
            }
            group->setMaterial(material);
        } else if (useMaterialManager_ && loadMaterials_) {
            Log::error("undefined material asset manager\n");
        }
        materialGroupArray.append(group);
    }
    if (faceGroups.isEmpty() && faceCount > 0)
        faceGroups.append(FaceGroup(Str("default"), 0, faceCount - 1, 0, &faces));
    // Faces before the first group line are drawn and hit like the others.
    if (!faceGroups.isEmpty() && faceGroups.get(0).start() > 0) {
        // As with the materials, a leading "default" group takes the faces before the first "g" or
        // "o" line. Its end of 0 is provisional too.
        List<FaceGroup> withDefault;
        withDefault.append(FaceGroup(Str("default"), 0, 0, 0, &faces));
        for (const FaceGroup& group : faceGroups)
            withDefault.append(group);
        faceGroups = withDefault;
    }
    const int groupCount = faceGroups.getCount();
    for (int g = 0; g < groupCount; ++g) {
        FaceGroup& group = faceGroups.get(g);
        group.setFaceList(&faces);
        // Needs the complete list, including a "default" group put in front, because each end is
        // derived from the start of the next group.
        group.setEnd(g + 1 < groupCount ? faceGroups.get(g + 1).start() - 1 : faceCount - 1);
        // The limits start inverted so that the first position sets both corners. A group without
        // any vertices keeps low above high.
        Vector3D low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int f = group.start(); f <= group.end() && f < faceCount; ++f) {
            const Face& face = faces.get(f);
            for (int k = 0; k < face.vertexIndices.getNumElements(); ++k) {
                widen(low, high, positions_.getData()[face.vertexIndices.getData()[k]]);
            }
        }
        group.min = low;
        group.max = high;
    }
    buildEdges();
    // Only for files without "vn" lines. It comes before createVertexArray so that the normals
    // exist by the time the vertices are put together.
    if (normals_.isEmpty()) {
        Log::debugf("computing face normals for object %s with %d vertices\n", orEmpty(modelName),
                    positions_.getNumElements());
        computeFacePlanes();
        computeVertexNormals(true);
    }
    createVertexArray(false);
    computeBoundingBox();
    return true;
}

// Every corner must name an existing position, texel and normal. Texel indices without
// any "vt" line keep their logged zero coordinates; normal indices without any "vn" line
// are replaced by the computed normals.
bool ObjModel::checkIndices(FileData& data) {
    const int positionCount = positions_.getNumElements();
    const int texelCount = texels_.getCount();
    const int normalCount = normals_.getCount();
    // Counts along with the face list, so that faceLineNumber can search the text again for the
    // line. The data must therefore still hold its text here.
    int f = 0;
    for (const Face& face : faces) {
        struct Check {
            const Array<int>& indices;
            int count;
            const char* what;
        };
        // INT_MAX as the count switches a check off, since no index can reach it. Vertices have no
        // such exception: without any "v" line each vertex index fails.
        const Check checks[3] = {{face.vertexIndices, positionCount, "vertex"},
                                 {face.texCoordIndices, texelCount > 0 ? texelCount : INT_MAX, "texel"},
                                 {face.normalIndices, normalCount > 0 ? normalCount : INT_MAX, "normal"}};
        for (const Check& check : checks)
            for (int k = 0; k < check.indices.getNumElements(); ++k)
                if (check.indices.getData()[k] >= check.count) {
                    Str why;
                    // Adds 1 to give the number as the file writes it. The text is made before
                    // failLoad, whose reset drops the faces that check.indices refers to.
                    why.format("obj %s line %d : %s index %d past the %d given", orEmpty(fileNameText),
                               faceLineNumber(data.getData(), data.getSize(), f), check.what, check.indices.getData()[k] + 1, check.count);
                    // Returns straight out of all three loops; after the reset there is no face
                    // left to go on with.
                    return failLoad(why);
                }
        ++f;
    }
    return true;
}

bool ObjModel::readMTL(FileData& data) {
    if (data.getSize() == 0 && !data.getData() && !data.load()) {
        errorValue = data.getError();
        Log::error(errorValue);
        return false;
    }
    CNumberScope numbers;
    Str folder = data.getFileName().getFolder();
    // Repeated until nothing is replaced, because one pass over "a////b" can still leave a double
    // slash behind.
    while (folder.replace("//", "/") > 0) {
    }
    const Str file = data.getFileName().getFileName();
    // Points into file, which therefore has to stay alive and unchanged for the rest of the
    // method.
    const char* fileText = orEmpty(file);
    AssetPipeline* pipeline = AssetPipeline::current();
    if (!pipeline) {
        Log::error("load mtllib no asset pipeline context found (1)\n");
        return false;
    }
    MaterialManager* materials = currentManager<MaterialManager>();
    if (!materials) {
        Log::error("load mtllib no material manager defined in asset pipeline\n");
        return false;
    }
    TextureManager* textures = currentManager<TextureManager>();
    if (!textures) {
        Log::error("load mtllib no texture manager defined in asset pipeline\n");
        return false;
    }
    // Unlike failLoad this does not reset the model. readOBJ does that itself when readMTL returns
    // false.
    auto fail = [this](const Str& why) {
        errorValue = why;
        Log::error(why);
        return false;
    };
    // A texture the MTL names, inside its folder; null (with the error text) when refused
    // or unreadable.
    auto loadTexture = [&](const Str& name) -> Texture* {
        // A null result does not fail the library: the map line is given up and reading goes on
        // with the next one.
        Str reason;
        const Str path = resolveTexturePath(folder, name, &reason);
        Texture* texture = path.isEmpty() ? nullptr : textures->load(path);
        if (!texture) {
            errorValue.format("texture not found %s\n", orEmpty(folder + name));
            Log::error(errorValue);
        }
        return texture;
    };
    Material* current = nullptr;
    bool skipping = false;
    LineReader reader(data.getData(), data.getSize());
    Line line, keyword, rest;
    while (reader.next(line)) {
        if (line.isEmpty() || *line.begin == '#')
            continue;
        splitKeyword(line, keyword, rest);
        const int number = line.number;
        Str why;
        if (keywordIs(keyword, "newmtl")) {
            const Str name = rest.text();
            Material* existing = materials->findFrom(name, materialMark_);
            if (existing) {
                Log::debugf("material '%s' in '%s' previously define\n", orEmpty(name), fileText);
                // The definition found first wins. The lines of this one are passed over, and
                // current is set only so that the test for a missing "newmtl" lets them through.
                skipping = true;
                current = existing;
            } else {
                skipping = false;
                // Handed to the manager while still empty; the lines that follow fill it through
                // current. It stays there even if the library fails further down.
                current = new Material(name);
                materials->append(current);
            }
            continue;
        }
        // A property in front of the first "newmtl" has no material to go to and fails the
        // library.
        if (!current)
            return fail(why.format("no material defined, expecting newmtl key word in file %s\n", fileText));
        // Skipped lines are not examined at all, so not even an unknown keyword in them is an
        // error.
        if (skipping)
            continue;
        float v[3] = {0, 0, 0};
        // Fills v, or else writes the error text into why for the caller to pass to fail.
        auto three = [&](const char* label) {
            if (readNumbers(rest, v, 3) == 3)
                return true;
            why.format("invlalid arguments for %s line %d in file %s", label, number, fileText);
            return false;
        };
        auto one = [&](const char* label) {
            if (readNumbers(rest, v, 1) == 1)
                return true;
            why.format("invlalid arguments for %s line %d in file %s", label, number, fileText);
            return false;
        };
        if (keywordIs(keyword, "illum")) {
            if (rest.isEmpty())
                return fail(why.format("expecting argument for illum in file %s\n", fileText));
            // Only a first word of exactly "0" turns lighting off. "2" or "01" leave the setting
            // as it is.
            if (rest.end - rest.begin >= 1 && rest.begin[0] == '0' && (rest.end - rest.begin == 1 || isBlank(rest.begin[1])))
                current->setLighted(false);
        } else if (keywordIs(keyword, "Ka") || keywordIs(keyword, "ka")) {
            if (!three("Ka"))
                return fail(why);
            // Only red, green and blue change. The alpha is read back, so an "alpha" or "Tf" line
            // has the same effect before or after this one; the other colour lines do likewise.
            current->ambient() = Color(v[0], v[1], v[2], current->ambient().a);
        } else if (keywordIs(keyword, "Kd") || keywordIs(keyword, "kd")) {
            if (!three("Kd"))
                return fail(why);
            current->diffuse() = Color(v[0], v[1], v[2], current->diffuse().a);
        } else if (keywordIs(keyword, "Ks") || keywordIs(keyword, "ks")) {
            if (!three("Ks"))
                return fail(why);
            current->setSpecular(v[0], v[1], v[2], current->specular().a);
        } else if (keywordIs(keyword, "Ke")) {
            if (!three("Ke"))
                return fail(why);
            current->setEmission(v[0], v[1], v[2], current->emission().a);
        } else if (keywordIs(keyword, "alpha")) {
            if (!one("alpha"))
                return fail(why);
            current->diffuse().a = v[0];
            current->ambient().a = v[0];
        } else if (keywordIs(keyword, "Tf")) {
            // Three numbers are demanded, but only the first is used: "Tf 0.5 0.2 0.1" sets both
            // alphas to 0.5.
            if (!three("Tf"))
                return fail(why);
            current->diffuse().a = v[0];
            current->ambient().a = v[0];
        } else if (keywordIs(keyword, "Ns")) {
            if (!one("'Ns' shine"))
                return fail(why);
            current->setShininess(v[0]);
            Log::debugf("Material \"%s\" in file \"%s\"shine parameter ignored\n", orEmpty(current->name()), fileText);
        } else if (keywordIs(keyword, "d") || keywordIs(keyword, "Tr") || keywordIs(keyword, "Ni")) {
        } else if (keywordIs(keyword, "bump") || keywordIs(keyword, "map_Bump")) {
            Str message;
            message.format("bump parameter in material ignored for material %s in %s\n", orEmpty(current->name()),
                           fileText);
            Log::debug(message);
            Log::warning(message);
            Log::info(message);
            // The texture is loaded but not attached to the material. "Untitled" is treated like
            // an empty name.
            const Str name = rest.text();
            if (!name.isEmpty() && name != "Untitled")
                loadTexture(name);
        } else if (keywordIs(keyword, "map_Ks")) {
            Log::warningf("map_Ks is not implemented line %d file %s\n", number, fileText);
            std::printf("map_Ks is not implemented line %d file %s\n", number, fileText);
        } else if (keywordIs(keyword, "map_Kd") || keywordIs(keyword, "map_Ka")) {
            const bool diffuse = keywordIs(keyword, "map_Kd");
            Color& colour = diffuse ? current->diffuse() : current->ambient();
            // Opaque black becomes opaque white as soon as a map is named, so "Kd 0 0 0" followed
            // by "map_Kd" ends up as 1 1 1. Black with another alpha is kept, and a later colour
            // line sets the colour again.
            if (colour.r == 0.0f && colour.g == 0.0f && colour.b == 0.0f && colour.a == 1.0f)
                colour = Color(1, 1, 1, 1);
            Str options = rest.text();
            float offset[2] = {0, 0}, scale[2] = {1, 1}, ignored[2] = {0, 0};
            int at = 0, used = 0;
            // Reads one option with its two numbers at position at and moves past it. In "-o 0.5 0
            // -s 2 2 brick.png" the first takes 8 characters and the second 7, so the name is what
            // follows position 15.
            auto option = [&](const char* format, float* pair) {
                char tail = 0;
                (void)tail;
                int n = 0;
                const char* from = orEmpty(options) + at;
                // %n is not counted in sscanf's result and is stored only when everything before
                // it matched. That is why n is tested as well as the two numbers.
                if (std::sscanf(from, format, &pair[0], &pair[1], &n) >= 2 && n > 0) {
                    at += n;
                    used = at;
                    return true;
                }
                return false;
            };
            // Each option only where the previous one ended.
            option(" -o %f %f%n", offset);
            // The second form, without the dash, is tried only when the first does not match.
            // Options are looked for in a fixed order: offset, scale, mm, clamp.
            if (!option(" -s %f %f%n", scale))
                option(" s %f %f%n", scale);
            if (!option(" mm %f %f%n", ignored))
                option(" -mm %f %f%n", ignored);
            {
                int n = 0;
                // The format converts nothing, so sscanf returns 0 for a match and for a mismatch
                // alike; only n tells them apart.
                if (std::sscanf(orEmpty(options) + at, " -clamp off%n", &n) >= 0 && n > 0) {
                    at += n;
                    used = at;
                    std::printf("texture clamp off not implemented\n");
                    Log::debug("texture clamp off not implemented\n");
                }
            }
            // Everything behind the last option is the name, so it may contain blanks.
            const Str name = options.substr(used).trimmed();
            if (name.isEmpty() || name == "Untitled")
                continue;
            Texture* texture = loadTexture(name);
            if (!texture)
                continue;
            // Scale and offset are set on the texture, not on the material that names it.
            texture->setScale(Vector3D(scale[0], scale[1], 1.0f));
            texture->setOffset(Vector3D(offset[0], offset[1], 0.0f));
            current->addTexture(texture, false, Str());
        } else if (keywordIs(keyword, "shader")) {
            const Str name = rest.text();
            Log::infof("loading shader %s\n", orEmpty(folder + name));
            Str reason;
            const Str source = resolveTexturePath(folder, name + Str(".vert"), &reason);
            ShaderProgram* program = new ShaderProgram(folder + name);
            // load is not tried when the name was refused. Either failure ends the whole library,
            // unlike a missing texture.
            if (source.isEmpty() || !program->load(folder + name)) {
                // The text is copied out of the program before the program is deleted. Nothing
                // else holds the program yet, so it has to be deleted here.
                errorValue = source.isEmpty() ? reason : program->error();
                Log::error(errorValue);
                std::printf("error loading shader : %s\n", orEmpty(errorValue));
                delete program;
                return false;
            }
            // Two shader names get a preset set of uniforms: the samplers receive whole numbers
            // starting at 0, the weights floating-point start values.
            if (name == "textureBlend") {
                program->addUniform(new ShaderUniform(Str("textureA"), 0));
                program->addUniform(new ShaderUniform(Str("textureB"), 1));
                program->addUniform(new ShaderUniform(Str("blend"), 1.0f));
            } else if (name == "textureMorph") {
                const char* units[] = {"textureNEUTRAL", "textureA", "textureI", "textureW",
                                       "textureMBP",     "textureCH", "textureAI", "textureFV"};
                // The place in the table is the value the sampler gets, from 0 for textureNEUTRAL
                // to 7 for textureFV, so reordering the names would change the pairing.
                for (int u = 0; u < 8; ++u)
                    program->addUniform(new ShaderUniform(Str(units[u]), u));
                // NEUTRAL starts with full weight and the others, "scale" included, at zero.
                program->addUniform(new ShaderUniform(Str("NEUTRAL"), 1.0f));
                for (const char* weight : {"A", "I", "W", "MBP", "CH", "AI", "FV", "scale"})
                    program->addUniform(new ShaderUniform(Str(weight), 0.0f));
                program->addUniform(new ShaderUniform(Str("ox"), 0.02f));
                program->addUniform(new ShaderUniform(Str("oy"), 0.02f));
            }
            program->link();
            // The material does not own its program: the shader manager does, else the
            // material's lifetime would have to end it.
            if (ShaderManager* shaders = currentManager<ShaderManager>())
                shaders->append(program);
            current->setShader(program);
        } else {
            // An unknown keyword fails the library, whereas readOBJ passes over the ones it does
            // not know.
            return fail(why.format("Unkown material key word %s line %d in file %s\n", orEmpty(keyword.text()), number,
                                   fileText));
        }
    }
    return true;
}

// Writes positions, texels, normals and faces with counts in front. Groups, materials and the
// comments that were read are not written.
bool ObjModel::writeOBJ(const Str& path) {
    FILE* out = File::create(path);
    if (!out) {
        errorValue = Str::formatSystemError(" %s", orEmpty(path));
        return false;
    }
    // printf's %f follows the C library's locale, which may use a decimal comma, while OBJ needs a
    // point. The scope has to last until the final number is written.
    CNumberScope numbers;
    std::fprintf(out, "# vverts....%d\n", positions_.getNumElements());
    std::fprintf(out, "# texels...%d\n", texels_.getCount());
    std::fprintf(out, "# normals..%d\n", normals_.getCount());
    std::fprintf(out, "# faces....%d\n", faces.getCount());
    for (int i = 0; i < positions_.getNumElements(); ++i) {
        const Vector3D& p = positions_.getData()[i];
        std::fprintf(out, "v %f %f %f\n", p.x, p.y, p.z);
    }
    for (const Vector2D& t : texels_)
        std::fprintf(out, "vt %f %f\n", t.x, t.y);
    for (const Vector3D& n : normals_)
        std::fprintf(out, "vn %f %f %f\n", n.x, n.y, n.z);
    for (const Face& face : faces) {
        std::fputs("f ", out);
        for (int k = 0; k < face.vertexIndices.getNumElements(); ++k) {
            if (k > 0)
                std::fputc(' ', out);
            // Indices go back to counting from 1.
            std::fprintf(out, "%d", face.vertexIndices.getData()[k] + 1);
            // The form depends on the face's arrays, not on the corner, so all corners of a face
            // look alike. Vertex 4, texel 1 and normal 2 give "5/2/3"; without texels it is
            // "5//3", without normals "5/2".
            const bool texels = face.texCoordIndices.getNumElements() > 0;
            const bool normals = face.normalIndices.getNumElements() > 0;
            if (texels)
                std::fprintf(out, "/%d", cornerIndex(face.texCoordIndices, k) + 1);
            if (normals)
                std::fprintf(out, texels ? "/%d" : "//%d", cornerIndex(face.normalIndices, k) + 1);
        }
        std::fputc('\n', out);
    }
    // The error flag has to be read before fclose, after which the stream may not be used.
    const bool written = !std::ferror(out);
    // fclose comes first in the test so that the file is closed in any case. It can fail itself,
    // when the last buffered bytes cannot be written.
    if (std::fclose(out) != 0 || !written) {
        errorValue = Str::formatSystemError(" %s", orEmpty(path));
        return false;
    }
    return true;
}

// Shows the same data as writeOBJ on standard output. The numbers in brackets count from 0 but the
// face indices from 1, so a face's vertex 1 is v[0].
void ObjModel::print() {
    std::printf("# verts....%d\n", positions_.getNumElements());
    std::printf("# texels...%d\n", texels_.getCount());
    std::printf("# normals..%d\n", normals_.getCount());
    std::printf("# faces....%d\n", faces.getCount());
    for (int i = 0; i < positions_.getNumElements(); ++i) {
        const Vector3D& p = positions_.getData()[i];
        std::printf("v[%d] %f %f %f\n", i, p.x, p.y, p.z);
    }
    int i = 0;
    for (const Vector2D& t : texels_)
        std::printf("vt[%d] %f %f\n", i++, t.x, t.y);
    i = 0;
    for (const Vector3D& n : normals_)
        std::printf("vn[%d] %f %f %f\n", i++, n.x, n.y, n.z);
    i = 0;
    for (const Face& face : faces) {
        std::printf("f[%d] ", i++);
        for (int k = 0; k < face.vertexIndices.getNumElements(); ++k) {
            if (k > 0)
                std::printf(" ");
            std::printf("%d", face.vertexIndices.getData()[k] + 1);
            const bool texels = face.texCoordIndices.getNumElements() > 0;
            if (texels)
                std::printf("/%d", cornerIndex(face.texCoordIndices, k) + 1);
            // Picks the separator as writeOBJ does: a double slash shows that the texel is
            // missing.
            if (face.normalIndices.getNumElements() > 0)
                std::printf(texels ? "/%d" : "//%d", cornerIndex(face.normalIndices, k) + 1);
        }
        std::printf("\n");
    }
}

} // namespace Vantorel
