#pragma once

#include "Color.h"
#include "List.h"
#include "Str.h"

namespace Vantorel {

class File;
class ShaderProgram;
class Texture;

// How a surface is shaded: four colours, shininess, lighting, texture layers (layer i on
// texture unit i) and an optional shader program, switched on the current device around a
// geometry's draw. Materials are shared by many geometries; none of them owns it.
class Material {
public:
    explicit Material(const Str& name);
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    virtual ~Material();

    virtual Color& ambient() { return ambientColor; }
    virtual Color& diffuse() { return diffuseColor; }
    virtual bool& lighted() { return lightedFlag; }
    // Also sets the alpha of all four colours.
    virtual void setAlpha(float value);
    virtual float& alpha() { return alphaValue; }
    virtual void enable();
    virtual void disable();
    // The material record of the binary model file; the file's user value is the version.
    virtual bool saveBin(File& file);
    // Texture names resolve inside folder (the model file's folder); an embedded shader
    // program is linked only for files under the program's data folder.
    virtual bool loadBin(File& file, const Str& folder);

    const Str& name() const { return nameText; }
    void setName(const Str& text) { nameText = text; }
    const Color& specular() const { return specularColor; }
    const Color& emission() const { return emissionColor; }
    void setAmbient(float r, float g, float b, float a) { ambientColor = Color(r, g, b, a); }
    void setDiffuse(float r, float g, float b, float a) { diffuseColor = Color(r, g, b, a); }
    void setSpecular(float r, float g, float b, float a) { specularColor = Color(r, g, b, a); }
    void setEmission(float r, float g, float b, float a) { emissionColor = Color(r, g, b, a); }
    float shininess() const { return shininessValue; }
    void setShininess(float value) { shininessValue = value; }
    void setLighted(bool on) { lightedFlag = on; }
    bool isLighted() const { return lightedFlag; }
    // The material does not take ownership.
    void setShader(ShaderProgram* program);
    ShaderProgram* shader() const { return program; }
    void addTexture(Texture* texture, bool addSampler, const Str& samplerName);
    void setActiveTexture(int index);
    int textureCount() const { return textures.getCount(); }
    Texture* texture(int layer) const;
    int activeTexture() const { return activeLayer; }
    // Where the index lives, for attribute access by address.
    int* activeTextureAddress() { return &activeLayer; }
    bool hidden() const { return hiddenFlag; }
    void setHidden(bool on) { hiddenFlag = on; }
    bool collisionFlag() const { return collision; }
    void setCollisionFlag(bool on) { collision = on; }
    void setOwnsTextures(bool on) { ownsTextures = on; }
    void clearTextures();
    void print(const Str& prefix) const;

    // While on, enable and disable of every material do nothing (picking, shadow passes).
    static bool materialsOff();
    static void setMaterialsOff(bool on);

private:
    void switchAll(bool on);
    void switchTextures(bool on);

    Str nameText;
    ShaderProgram* program = nullptr;
    bool ownsProgram = false;
    Color ambientColor{0.2f, 0.2f, 0.2f, 1.0f};
    Color diffuseColor{0.8f, 0.8f, 0.8f, 1.0f};
    Color specularColor{0.0f, 0.0f, 0.0f, 1.0f};
    Color emissionColor{0.0f, 0.0f, 0.0f, 1.0f};
    float shininessValue = 0.0f;
    int reserved = 0;
    bool lightedFlag = true;
    bool hiddenFlag = false;
    List<Texture*> textures;
    int activeLayer = -1;
    bool ownsTextures = false;
    float alphaValue = 1.0f;
    bool collision = false;
};

// Where a texture named in a model file lies: folder + name when that file exists. Absolute
// names and names with a ".." part are refused (a model file must not reach outside its
// folder); subfolders are kept. Empty when refused or missing; why goes to reason.
Str resolveTexturePath(const Str& folder, const Str& name, Str* reason = nullptr);

} // namespace Vantorel
