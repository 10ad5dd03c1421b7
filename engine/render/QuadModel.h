#pragma once

#include "Matrix4D.h"
#include "Model.h"
#include "Vector2D.h"

namespace Vantorel {

// A textured rectangle in the XY plane: four vertices drawn as one triangle strip, two
// faces, its own silhouette, stencil shadow and hit test.
class QuadModel : public Model {
public:
    // The material is not owned.
    QuadModel(const Vector2D& position, const Vector2D& size, const Vector2D& textureExtent, Material* material);

    void renderSilhouette(const Color& color) override;
    using Model::renderShadowVolume;
    void renderShadowVolume(Vector3D light, const Color& color) override;
    using Model::renderShadow;
    // Only pixels inside the shadow volume darken.
    void renderShadow(Vector3D light, const Color& color) override;
    using Model::computeSilhouette;
    void computeSilhouette(Matrix4D transform) override;
    bool intersectCollision(Collision& query) override;
    bool intersect(const Vector3D& start, const Vector3D& end, Vector3D& hit) override;
    Array<Edge>& edgeArray() override { return edges; }

    virtual void renderShadowVolumeStencil(const Vector3D& light, const Color& color);
    virtual void setRect(const Vector2D& position, const Vector2D& size);
    virtual void setSize(const Vector2D& size);
    virtual void setColor(const Color& color);

    void buildGeometry();
    int textureLayerCount() const { return layerCount; }
    const Matrix4D& transform() const { return transformValue; }

private:
    Matrix4D transformValue;
    Array<Edge> edges;
    int layerCount = 0;
};

} // namespace Vantorel
