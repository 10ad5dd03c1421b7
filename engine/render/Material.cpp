/*
 * Switches a surface's colours, texture layers and shader program on the current device, and
 * stores the same state in a binary record. enable and disable both run switchAll, which handles
 * the colours first, then the textures, then the program. saveBin and loadBin walk the same fields
 * in the same order, so a change to one needs the matching change in the other. Loading passes
 * each texture name through resolveTexturePath before loadModelTexture opens the file. The flags
 * ownsProgram and ownsTextures decide what the material deletes.
 */
#include "Material.h"

#include "AssetPipeline.h"
#include "BinaryRecord.h"
#include "GraphicsDevice.h"
#include "Log.h"
#include "ProgramFolder.h"
#include "ShaderProgram.h"
#include "ShaderUniform.h"
#include "Texture.h"
#include "TextureManager.h"

#include <cstdio>
#include <sys/stat.h>

namespace Vantorel {

namespace {

// One switch for all materials, read on each enable and disable. It must not change between an
// enable and its matching disable, or the state switched on stays on the device.
bool materialsOffSwitch = false;

// stat follows symbolic links, so a link to a regular file passes here, while a folder or an empty
// path fails.
bool isFile(const Str& path) {
    struct stat status;
    return !path.isEmpty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void printColor(const Str& prefix, const char* label, const Color& c) {
    std::printf("%s%s: %f %f %f %f\n", orEmpty(prefix), label, c.r, c.g, c.b, c.a);
}

// Through the current pipeline's texture manager when there is one (it owns the texture),
// else a texture of the material's own.
Texture* loadModelTexture(const Str& path, bool& owned) {
    // Without a pipeline, a type key or a manager for that key, control falls through to the owned
    // texture below.
    AssetPipeline* pipeline = AssetPipeline::current();
    if (pipeline && TextureManager::typeKey() >= 0)
        if (AssetManager* manager = pipeline->manager(TextureManager::typeKey())) {
            owned = false;
            return static_cast<TextureManager*>(manager)->load(path, true, false, true, Texture::Repeat, true);
        }
    owned = true;
    Texture* texture = new Texture(path, "Texture", true, false);
    texture->setWrapMode(Texture::Repeat);
    // owned is already true when this fails, so the caller has to test the returned pointer before
    // it looks at the flag.
    if (!texture->load(true, true)) {
        delete texture;
        return nullptr;
    }
    return texture;
}

} // namespace

bool Material::materialsOff() { return materialsOffSwitch; }
void Material::setMaterialsOff(bool on) { materialsOffSwitch = on; }

Material::Material(const Str& name) : nameText(name) {}

Material::~Material() {
    clearTextures();
    if (ownsProgram)
        delete program;
}

// The colour alphas are overwritten, not scaled. A later setDiffuse or similar call replaces that
// colour's alpha again without touching alphaValue.
void Material::setAlpha(float value) {
    alphaValue = value;
    ambientColor.a = diffuseColor.a = specularColor.a = emissionColor.a = value;
}

// Setting the program already in use must not delete it, hence the comparison. Ownership ends in
// either case, so the destructor leaves the program alone from here on.
void Material::setShader(ShaderProgram* value) {
    if (ownsProgram && program != value)
        delete program;
    program = value;
    ownsProgram = false;
}

Texture* Material::texture(int layer) const {
    return layer >= 0 && layer < textures.getCount() ? textures.get(layer) : nullptr;
}

void Material::addTexture(Texture* texture, bool addSampler, const Str& samplerName) {
    if (!texture) {
        Log::errorf("Material::addTexture attempting to add null texture to material %s\n", orEmpty(nameText));
        return;
    }
    textures.append(texture);
    if (!addSampler || !program)
        return;
    // Without a given name the sampler is called after the texture up to its last dot:
    // "brick.wall.png" gives "brick.wall", and a name without a dot gives an empty string.
    Str sampler = samplerName;
    if (sampler.isEmpty()) {
        const Str& name = texture->name();
        int dot = -1;
        for (int i = 0; i < name.length(); ++i)
            if (name[i] == '.')
                dot = i;
        sampler = dot < 0 ? Str("") : name.substr(0, dot);
    }
    // The program is enabled while the uniform is added. The uniform's value is the index of the
    // layer just appended, which is also the texture unit switchTextures uses: the third texture
    // gets 2.
    program->enable();
    ShaderUniform* uniform = new ShaderUniform(sampler, textures.getCount() - 1);
    // A refused uniform has no other holder, so it is deleted here; an accepted one is left to the
    // program.
    if (!program->addUniform(uniform))
        delete uniform;
    program->disable();
}

void Material::setActiveTexture(int index) {
    // -1 is valid and means all layers. With three textures the accepted range is -1 to 2; other
    // values leave the current choice as it was.
    if (index < -1) {
        std::printf("!!!! texture bug %d\n", index);
        Log::errorf("Material::setActiveTexture(%d) : invalid negative texture value\n", index);
        return;
    }
    if (index >= textures.getCount()) {
        Log::warningf("Material::setActiveTexture(%d) : invalid texture max index is %d\n", index,
                      textures.getCount());
        return;
    }
    activeLayer = index;
}

void Material::switchTextures(bool on) {
    if (textures.getCount() == 0)
        return;
    // A single chosen layer goes to unit 0 whatever its index. The choice must stay the same
    // between enable and disable, or a different layer is switched off than was switched on.
    if (activeLayer >= 0) {
        Texture* layer = texture(activeLayer);
        if (!layer) {
            Log::errorf("Material::enable -> texture layer %d for material %s is null\n", activeLayer,
                        orEmpty(nameText));
            return;
        }
        on ? layer->enable(0) : layer->disable(0);
        return;
    }
    for (int i = 0; i < textures.getCount(); ++i) {
        Texture* layer = textures.get(i);
        if (!layer) {
            Log::errorf("Material::enable() : textureList[%d] is NULL\n", i);
            // An empty slot is skipped without moving the others, so layer 2 stays on unit 2 even
            // when layer 1 is null.
            continue;
        }
        on ? layer->enable(i) : layer->disable(i);
    }
}

// disable mirrors enable step by step, so both go through here.
void Material::switchAll(bool on) {
    // Tested before the device, so with the switch on there is no error about a missing device
    // either.
    if (materialsOffSwitch)
        return;
    GraphicsDevice* device = GraphicsDevice::current();
    if (!device) {
        Log::error(on ? "Material::enable() : GraphicsDevice is NULL\n" : "Material::disable() : GraphicsDevice is NULL\n");
        return;
    }
    on ? device->enable(*this) : device->disable(*this);
    switchTextures(on);
    if (program)
        on ? (void)program->enable() : (void)program->disable();
}

void Material::enable() {
    switchAll(true);
}

void Material::disable() {
    switchAll(false);
}

// Also empties the list when the textures belong to someone else; they are then just forgotten.
// The active layer returns to -1 because its index would point into an empty list.
void Material::clearTextures() {
    if (ownsTextures)
        for (Texture* texture : textures)
            delete texture;
    textures.clear();
    if (activeLayer >= 0)
        activeLayer = -1;
}

void Material::print(const Str& prefix) const {
    const char* p = orEmpty(prefix);
    std::printf("%sMaterial : '%s'\n", p, orEmpty(nameText));
    if (program)
        std::printf("%sShader : %s\n", p, orEmpty(program->name()));
    printColor(prefix, "ambient :", ambientColor);
    printColor(prefix, "diffuse_ :", diffuseColor);
    printColor(prefix, "specular_ :", specularColor);
    printColor(prefix, "emission_ :", emissionColor);
    std::printf("%sshine          : %f\n", p, shininessValue);
    std::printf("%slighted        : %d\n", p, lightedFlag ? 1 : 0);
    std::printf("%stexture Layers : %d\n", p, textures.getCount());
}

bool Material::saveBin(File& file) {
    if (!file.getHandle())
        return false;
    std::printf("saving material bin name '%s' len %d\n", orEmpty(nameText), nameText.length());
    Log::infof("saving material bin name '%s' len %d\n", orEmpty(nameText), nameText.length());
    const std::uint8_t lit = lightedFlag ? 1 : 0;
    const std::uint8_t hide = hiddenFlag ? 1 : 0;
    const std::int32_t count = textures.getCount();
    bool ok = record::writeString(file, nameText) && record::write(file, ambientColor)
        && record::write(file, diffuseColor) && record::write(file, specularColor)
        && record::write(file, emissionColor) && record::write(file, shininessValue)
        && record::write(file, reserved) && record::write(file, lit) && record::write(file, hide)
        && record::write(file, count);
    // A null layer is written as an empty name, so the number of names always equals the count
    // written before them. File names go out without their folder, since loading looks in the
    // model's own folder.
    for (Texture* texture : textures)
        ok = ok && record::writeString(file, texture ? texture->name().getFileName() : Str());
    if (!ok)
        return false;
    // Records of version 1 or lower end after the texture names; loadBin stops at the same place.
    if (file.getUserValue() <= 1)
        return true;
    const std::int32_t flag = program ? 1 : 0;
    if (!record::write(file, flag))
        return false;
    if (!program) {
        Log::info("Material saveBin -> has no shader\n");
        return true;
    }
    Log::info("Material saveBin -> saving proprietary shader\n");
    return program->saveBin(file);
}

Str resolveTexturePath(const Str& folder, const Str& name, Str* reason) {
    Str relative = name;
    // Backslashes are turned first so that "..\x" is split and refused just like "../x".
    relative.replaceChar('\\', '/');
    // Absolute means a leading slash or a colon as second character: "/a.png" and "C:/a.png" are
    // refused, "tex/a.png" is not.
    const bool absolute = relative.length() > 0
        && (relative[0] == '/' || (relative.length() > 1 && relative[1] == ':'));
    bool climbs = false;
    List<Str> parts;
    relative.split('/', parts);
    // Whole parts are compared, so "a/../b.png" is refused while "a..b.png" passes.
    for (const Str& part : parts)
        climbs = climbs || part == "..";
    if (relative.isEmpty() || absolute || climbs) {
        if (reason)
            reason->format("texture name %s reaches outside the model's folder", orEmpty(name));
        return Str();
    }
    // The two are joined as they are, so folder has to end with a separator: "models/" and
    // "tex/a.png" give "models/tex/a.png".
    const Str path = folder + relative;
    if (!isFile(path)) {
        if (reason)
            reason->format("Unable Resolved texture path for %s\n", orEmpty(path));
        return Str();
    }
    // A symbolic link on the way may still lead elsewhere: judged by where the file really is.
    if (!pathIsInside(path, folder)) {
        if (reason)
            reason->format("texture name %s reaches outside the model's folder", orEmpty(name));
        return Str();
    }
    return path;
}

// Fields are overwritten as they are read and textures are added to those already present, so a
// false return can leave the material partly filled.
bool Material::loadBin(File& file, const Str& folder) {
    if (!file.getHandle())
        return false;
    std::uint8_t lit = 1, hide = 0;
    std::int32_t count = 0;
    if (!record::readString(file, nameText) || !record::read(file, ambientColor)
        || !record::read(file, diffuseColor) || !record::read(file, specularColor)
        || !record::read(file, emissionColor) || !record::read(file, shininessValue)
        || !record::read(file, reserved) || !record::read(file, lit) || !record::read(file, hide)
        || !record::read(file, count))
        return false;
    lightedFlag = lit != 0;
    hiddenFlag = hide != 0;
    // Each texture name takes at least its 4-byte length.
    if (!record::fits(file, count, 4))
        return false;
    for (int i = 0; i < count; ++i) {
        Str name;
        if (!record::readString(file, name))
            return false;
        std::printf("Material loadBin -> adding texture file %s\n", orEmpty(folder + name));
        Log::infof("Material loadBin -> adding texture file %s\n", orEmpty(folder + name));
        Str reason;
        const Str path = resolveTexturePath(folder, name, &reason);
        // A refused or missing texture does not fail the load. It leaves no empty layer, so the
        // textures after it move down by one.
        if (path.isEmpty()) {
            Log::error(reason);
            Log::errorf("texture not found %s\n", orEmpty(name));
            continue;
        }
        bool owned = false;
        Texture* texture = loadModelTexture(path, owned);
        if (!texture) {
            Log::errorf("texture not found %s\n", orEmpty(path));
            continue;
        }
        // A texture no manager holds would otherwise outlive every owner.
        if (owned)
            ownsTextures = true;
        addTexture(texture, false, Str());
    }
    if (file.getUserValue() <= 1)
        return true;
    std::int32_t flag = 0;
    if (!record::read(file, flag))
        return false;
    switch (flag) {
    case 0:
        return true;
    case 1: {
        Log::info("Material loadBin -> adding proprietary shader \n");
        // Shader code runs on the graphics card: only files shipped with the program may
        // bring their own, a model from anywhere else has its program read and dropped.
        const bool trusted = pathIsInside(folder, programDataFolder());
        ShaderProgram* loaded = new ShaderProgram("");
        // The program is read even when it will be dropped, because that moves the file past its
        // bytes to whatever follows the material.
        const bool ok = loaded->loadBin(file, trusted);
        if (!trusted) {
            Log::warningf("Material loadBin -> shader program of %s dropped: the model lies outside %s\n",
                          orEmpty(folder), orEmpty(programDataFolder()));
            delete loaded;
            return ok;
        }
        // The earlier program is deleted if it was the material's own. The new one is kept even
        // when ok is false, and the destructor frees it.
        if (ownsProgram)
            delete program;
        program = loaded;
        ownsProgram = true;
        return ok;
    }
    case 2: {
        Log::error("Material loadBin -> shader reference not implemented yet !\n");
        // The referenced name is read and thrown away to keep the file position right; the
        // material's program stays unchanged.
        Str ignored;
        return record::readString(file, ignored);
    }
    default:
        Log::errorf("undefined shader flag %d!\n", flag);
        return true;
    }
}

} // namespace Vantorel
