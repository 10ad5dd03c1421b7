// The engine's binary model file: magic, version, lump table, the raw vertex block, the base
// tag and one material and one geometry record per geometry.
#include "AtomicFile.h"
#include "BinaryRecord.h"
#include "Geometry.h"
#include "GeometryIndexed.h"
#include "Log.h"
#include "Material.h"
#include "Model.h"
#include "TimeUnit.h"
#include "VertexAttribute.h"

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>

namespace Vantorel {

namespace {

constexpr std::uint32_t magic = record::modelMagic;
// Travels from saveBin through writeInOneStep as the in-memory file's user value, which writeHead
// reads back and stores in the header.
constexpr std::int32_t writtenVersion = 2;

} // namespace

// Bytes of one element of a device data-type code; 0 for codes no draw understands.
static int elementBytes(int type) {
    switch (type) {
    case 0: case 7: return 2;
    case 1: case 2: case 8: return 4;
    case 3: return 8;
    case 4: case 6: return 1;
    // A zero width makes attributeFits refuse the attribute, so an unknown code ends the load
    // instead of being measured wrongly.
    default: return 0;
    }
}

// The elements a draw can ask of the attribute (vertices 0 to reach - 1 from its first byte)
// must lie inside the vertex block.
bool Model::attributeFits(const VertexAttribute& attribute, std::int64_t offset, std::int64_t reach,
                   std::int64_t vertexCount) {
    if (attribute.components < 1 || attribute.components > 4)
        return false;
    const int bytes = elementBytes(attribute.type) * attribute.components;
    // Sizes are taken in 64 bits so that a large count times the vertex size is not cut to 32.
    const std::int64_t block = vertexCount * std::int64_t(sizeof(Vertex));
    if (bytes == 0 || attribute.stride < 0 || offset < 0 || offset > block)
        return false;
    // A stride of 0 means tightly packed elements, so the step is the element's own size.
    const std::int64_t stride = attribute.stride == 0 ? bytes : attribute.stride;
    // Only the last element's end needs checking. With 80-byte vertices, 10 of them, type 2, 3
    // components, offset 24, stride 80 and reach 10, it ends at 24 + 9 * 80 + 12 = 756, within
    // 800. Offset 72 would end at 804 and is refused. A reach of 0 reads nothing, so even an
    // offset equal to the block size passes.
    return reach == 0 || offset + (reach - 1) * stride + bytes <= block;
}

// Shared failure exit of readFile: it records and logs the text, empties the model and returns
// false, so a caller can return its result directly. Geometries and materials read so far must not
// be touched afterwards. Index 3 turns "geometry" into "geometry 3"; a negative index leaves the
// name bare.
bool Model::damaged(const char* what, int index) {
    Str where;
    if (index >= 0)
        where.format("%s %d", what, index);
    else
        where = what;
    errorValue.format("%s::loadBin %s : the %s record is damaged or cut short", kindValue == 5 ? "ObjModel" : "Model", orEmpty(fileNameText),
                      orEmpty(where));
    Log::error(errorValue + Str("\n"));
    reset();
    return false;
}

bool Model::writeInOneStep(const Str& path, int version, const std::function<bool(File&)>& body) {
    char* bytes = nullptr;
    size_t size = 0;
    // The whole file is made in memory and then replaces the old one in one step, so no
    // reader ever sees half of it.
    FILE* stream = open_memstream(&bytes, &size);
    if (!stream) {
        errorValue = Str::formatSystemError(" %s", orEmpty(path));
        return false;
    }
    record::BorrowedFile file(stream, version);
    bool ok = body(file);
    // open_memstream brings bytes and size up to date only on a flush or close, so this must come
    // before they are used. The flush stands first in the expression and so runs even when body
    // has failed.
    ok = std::fflush(stream) == 0 && ok;
    // Detached before the close, so the wrapper does not keep a handle to a closed stream.
    file.setHandle(nullptr);
    std::fclose(stream);
    if (ok && !AtomicFile::write(path, bytes, size)) {
        errorValue = Str::formatSystemError(" %s", orEmpty(path));
        ok = false;
    }
    // The buffer belongs to the caller of open_memstream and outlives fclose, so it is released
    // here on success and failure alike.
    std::free(bytes);
    return ok;
}

bool Model::writeHead(File& file, int tagBytes) {
    const std::int32_t v = vertices.getNumElements();
    const std::int32_t m = materialGroupArray.getNumElements();
    const std::int32_t g = geometryList.getCount();
    // In 64 bits, then cut to the record's 32: the table is informative only.
    auto cut = [](std::int64_t value) { return std::int32_t(std::uint32_t(std::uint64_t(value))); };
    const std::int64_t block = std::int64_t(v) * 80, groups = std::int64_t(m) * 128;
    // With 10 vertices, 2 material groups and 3 geometries the entries are {8, 800}, {808, 256}
    // and {1064, 3}. The last length is a count of geometries, not of bytes.
    const Lump lumps[3] = {{8, cut(block)}, {cut(block + 8), cut(groups)}, {cut(block + groups + 8), g}};
    for (const Lump& lump : lumps) {
        std::printf("lump offset = %d\n", lump.offset);
        std::printf("lump length = %d\n", lump.length);
    }
    const std::int32_t lumpCount = 3, version = file.getUserValue();
    // The vertex array's address would make every save differ: 0 stands in for it, and the
    // attribute tags are plain offsets.
    const std::uint64_t base = 0;
    // The order is the one readFile consumes and must change together with it. An empty model
    // writes the count 0 and no block. The tag is copied out of the 8-byte base, so tagBytes may
    // not exceed 8.
    return record::write(file, magic) && record::write(file, version) && record::write(file, lumpCount)
        && record::writeBytes(file, lumps, sizeof(lumps)) && record::write(file, v)
        && (v == 0 || record::writeBytes(file, vertices.getData(), size_t(v) * sizeof(Vertex)))
        && record::writeBytes(file, &base, size_t(tagBytes)) && record::write(file, g);
}

bool Model::writeGeometries(File& file) {
    bool ok = true;
    // Shared state for the records written below: it has to be set before the first geometry is
    // saved and is cleared again after the loop, whether or not a record failed.
    record::vertexBlockBase = vertices.getData();
    for (int i = 0; ok && i < geometryList.getCount(); ++i) {
        Geometry* geometry = geometryList.get(i);
        // The reader expects a material before every geometry.
        Material fallback("default");
        // The fallback lives on the stack for this one pass; it is written but never attached to
        // the geometry.
        Material* material = geometry->material() ? geometry->material() : &fallback;
        ok = material->saveBin(file);
        Log::infof("...Goemetry [%d] : type %d numIndicies %d material %s\n", i, geometry->primitive().code,
                   geometry->indexCount(), orEmpty(material->name()));
        ok = ok && geometry->saveBin(file);
    }
    record::vertexBlockBase = nullptr;
    return ok;
}

bool Model::saveBin(File& target) {
    const Str path = target.getPath();
    Log::infof("Model saveBin %s format version %d\n", orEmpty(path), writtenVersion);
    // The tag is 4 bytes wide because readFile reads a 32-bit base. A failed head skips the
    // geometries, and a false result keeps writeInOneStep from replacing the old file.
    return writeInOneStep(path, writtenVersion, [this](File& file) { return writeHead(file, 4) && writeGeometries(file); });
}

bool Model::loadBin(File& file) {
    const auto started = std::chrono::steady_clock::now();
    // The old content goes first, so a file that cannot be opened also leaves the model emptied by
    // reset().
    reset();
    if (!file.getPath().isEmpty())
        fileNameText = file.getPath();
    if (!file.open()) {
        errorValue = file.getError();
        return false;
    }
    if (!readFile(file))
        return false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("total load time %s %.4f\n", orEmpty(fileNameText.getFileName()), seconds);
    return true;
}

bool Model::readFile(File& file) {
    std::uint32_t fileMagic = 0;
    std::int32_t version = 0, lumpCount = 0, v = 0, g = 0;
    std::uint32_t base = 0;
    if (!record::read(file, fileMagic) || !record::read(file, version))
        return damaged("header");
    Log::infof("Model loadBin %s format version %d\n", orEmpty(fileNameText), version);
    if (!record::read(file, lumpCount) || !record::fits(file, lumpCount, sizeof(Lump)))
        return damaged("lump table");
    Log::infof("loading %d lumps\n", lumpCount);
    // The offsets are not used for seeking; the entries are read one after another, however many
    // there are, to bring the file to the vertex count. Only the first three are printed.
    for (int i = 0; i < lumpCount; ++i) {
        Lump lump;
        if (!record::read(file, lump))
            return damaged("lump table");
        if (i < 3) {
            std::printf("lump offset = %d\n", lump.offset);
            std::printf("lump length = %d\n", lump.length);
        }
    }
    if (!record::read(file, v))
        return damaged("vertex count");
    std::printf("loading %d verticies\n", v);
    if (v > 0) {
        // Checked before the resize, so a damaged count is turned down before it decides how much
        // memory is requested.
        if (!record::fits(file, v, sizeof(Vertex)))
            return damaged("vertex block");
        vertices.resize(v);
        if (!record::readBytes(file, vertices.getData(), size_t(v) * sizeof(Vertex)))
            return damaged("vertex block");
        // Set once the bytes have arrived. The vertexCount used for the index and attribute checks
        // below is taken from this number.
        vertices.setNumElements(v);
    }
    if (!record::read(file, base))
        return damaged("vertex base tag");
    std::printf("verticies_ address %d\n", int(base));
    // A material record and a geometry record take at least 82 and 20 bytes.
    if (!record::read(file, g) || !record::fits(file, g, 102))
        return damaged("geometry count");
    std::printf("loading geometry topology with %d elements\n", g);
    // Works on the same handle, so the records continue right after the geometry count, and
    // carries the file's version along to the record readers.
    record::BorrowedFile records(file.getHandle(), version);
    const Str folder = fileNameText.getFolder();
    const std::int64_t vertexCount = vertices.getNumElements();
    for (int i = 0; i < g; ++i) {
        Material* material = new Material("default");
        // Listed before it is read, so a material whose record fails is already in the list that
        // owns it. The geometry is likewise listed before its checks.
        loadedMaterials.append(material);
        if (!material->loadBin(records, folder))
            return damaged("material of geometry", i);
        Geometry* geometry = GeometryIndexed::readRecord(records);
        if (!geometry)
            return damaged("geometry", i);
        geometryList.append(geometry);
        geometry->setMaterial(material);
        if (geometry->indexCount() != 0)
            std::printf("found %d indexed geometry in file\n", geometry->indexCount());
        // Plain draws run from vertex 0 to their count; indexed ones reach their largest index.
        bool inside = geometry->count() >= 0 && geometry->count() <= vertexCount;
        std::int64_t reach = geometry->count();
        if (geometry->isIndexed()) {
            const Array<int>& indices = static_cast<GeometryIndexed*>(geometry)->indices();
            reach = 0;
            // Stops at the first index outside the vertices. Indices 0, 2 and 5 give a reach of 6,
            // one past the largest, whatever their order or repeats.
            for (int k = 0; inside && k < indices.getNumElements(); ++k) {
                const int index = indices.getData()[k];
                inside = index >= 0 && index < vertexCount;
                reach = index + 1 > reach ? index + 1 : reach;
            }
        }
        if (!inside)
            return damaged("geometry", i);
        for (VertexAttribute* attribute : geometry->attributes()) {
            if (vertexCount == 0) {
                // Nothing to point at; the checks above leave such a geometry nothing to draw.
                attribute->setData(nullptr);
                continue;
            }
            const std::uint32_t low = std::uint32_t(reinterpret_cast<std::uintptr_t>(attribute->getData()));
            // At this point the attribute's data is still the tag from the file, not a usable
            // address. Subtracting the base in unsigned 32 bits gives the byte offset even across
            // a wrap: tag 0x1018 with base 0x1000 gives 24, as does tag 24 with the base 0 that
            // writeHead stores. A tag below the base normally turns negative, which attributeFits
            // refuses.
            const std::int32_t offset = std::int32_t(low - base);
            std::printf("Vertex attribute data index = %ld\n", long(offset));
            if (!attributeFits(*attribute, offset, reach, vertexCount))
                return damaged("vertex attribute of geometry", i);
            // The attribute now points into the model's own vertex storage, so the array must not
            // be reallocated after this without setting the pointers again.
            attribute->setData(reinterpret_cast<const char*>(vertices.getData()) + offset);
        }
    }
    return true;
}

} // namespace Vantorel
