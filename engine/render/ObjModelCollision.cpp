// Segment queries against the model's face planes and polygons.
#include "Collision.h"
#include "Log.h"
#include "Material.h"
#include "ObjModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Vantorel {

bool ObjModel::pointInTriangle(const Vector3D& a, const Vector3D& b, const Vector3D& c, const Vector3D& p) {
    return inTriangle(a, b, c, p);
}

// Expects a point already in the face's plane; the queries below pass the result of
// intersectSegment. Indexes positions_ without a bounds check, so the face's vertex indices must
// already have been checked.
bool ObjModel::faceContains(const Vector3D& point, const Face& face) {
    const int n = face.vertexIndices.getNumElements();
    const Vector3D* p = positions_.getData();
    const int* v = face.vertexIndices.getData();
    if (n == 3)
        return pointInTriangle(p[v[0]], p[v[1]], p[v[2]], point);
    // A quad is split along the diagonal from corner 0 to corner 2. The two triangles cover
    // exactly the quad's area as long as it is convex.
    if (n == 4)
        return pointInTriangle(p[v[0]], p[v[1]], p[v[2]], point) || pointInTriangle(p[v[2]], p[v[3]], p[v[0]], point);
    Log::debugf("Collision failed on invalid face with %d vertices [must be 3 or 4]\n", n);
    return false;
}

// Copies the render vertices back to the positions they came from, so that queries follow vertices
// that have moved. Several vertices can share one position; the last one written wins.
int ObjModel::updateCollisionPositions() {
    const int n = vertices.getNumElements();
    const int positionCount = positions_.getNumElements();
    beginBounds();
    for (int i = 0; i < n && i < vertexIndices.getNumElements(); ++i) {
        const int at = vertexIndices.getData()[i];
        const Vector3D& p = vertices.getData()[i].position;
        // A vertex with an index outside the positions writes nothing, but it still widens the
        // bounds.
        if (at >= 0 && at < positionCount)
            positions_.getData()[at] = p;
        widenBounds(p);
    }
    finishBounds();
    // refreshForQuery tests this flag, so after a direct call to this method the next query
    // returns early there and does not call computeFacePlanes.
    collisionDirty_ = false;
    return n;
}

void ObjModel::refreshForQuery() {
    if (!collisionDirty_)
        return;
    // The order matters: the positions have to be current before the planes are computed for the
    // same query.
    updateCollisionPositions();
    computeFacePlanes();
}

namespace {

// The faces in index order; the face list is linked.
std::vector<Face*> facesByIndex(List<Face>& faces) {
    // The pointers hold only while the face list is unchanged. Each query builds its own vector,
    // which costs one pass over all faces.
    std::vector<Face*> result;
    result.reserve(size_t(faces.getCount()));
    for (Face& face : faces)
        result.push_back(&face);
    return result;
}

} // namespace

// Answers whether anything is hit, not what is nearest: the first hit in group and face order ends
// the search. On a miss, hit is left untouched.
bool ObjModel::intersect(const Vector3D& start, const Vector3D& end, Vector3D& hit) {
    refreshForQuery();
    const std::vector<Face*> at = facesByIndex(faces);
    for (const FaceGroup& group : faceGroups) {
        if (group.maskFlag())
            continue;
        // The end of a group is inclusive, so an empty group with start 5 and end 4 runs no pass.
        // The bound on the vector's size keeps a range that is too long from reading past the
        // faces.
        for (int f = group.start() < 0 ? 0 : group.start(); f <= group.end() && f < int(at.size()); ++f) {
            Vector3D point;
            if (at[size_t(f)]->intersectSegment(point, start, end) && faceContains(point, *at[size_t(f)])) {
                hit = point;
                return true;
            }
        }
    }
    return false;
}

namespace {

void record(Collision& query, ObjModel& model, int f, Face& face, const Vector3D& point, float distance) {
    query.hitPoint = point;
    query.distance = distance;
    query.model = &model;
    query.faceIndex = f;
    query.face = &face;
    query.hitNormal = Vector3D(face.plane()[0], face.plane()[1], face.plane()[2]);
    query.material = model.materialForFace(f);
    query.faceGroupIndex = model.faceGroupIndex(f);
    // A face outside every group gives a negative index, and the group pointer is then null.
    query.faceGroup = query.faceGroupIndex >= 0 ? model.getFaceGroup(query.faceGroupIndex) : nullptr;
}

} // namespace

bool ObjModel::intersectCollision(Collision& query) {
    refreshForQuery();
    if (query.kind == 2 && intersectEllipsoid(query))
        Log::debug("ellipse intersection found !!!\n");
    const std::vector<Face*> at = facesByIndex(faces);
    bool any = false;
    for (const FaceGroup& group : faceGroups) {
        if (group.maskFlag())
            continue;
        const int first = group.start() < 0 ? 0 : group.start();
        // The material of the group's first face decides for the whole group. The range is checked
        // first so that materialForFace is asked only about a face that exists.
        if (first <= group.end() && first < int(at.size())) {
            Material* material = materialForFace(first);
            if (material && material->collisionFlag())
                continue;
        }
        for (int f = first; f <= group.end() && f < int(at.size()); ++f) {
            Vector3D point;
            Face& face = *at[size_t(f)];
            if (!face.intersectSegment(point, query.position, query.target) || !faceContains(point, face))
                continue;
            const float g = (query.position - point).length();
            // The first segment hit is recorded whatever distance the query already holds; later
            // ones must be strictly nearer, so at equal distance the earlier face stays.
            if (!any || g < query.distance)
                record(query, *this, f, face, point, g);
            any = true;
        }
    }
    return any;
}

bool ObjModel::collide(Collision& query, const Vector3D& limit) {
    refreshForQuery();
    const std::vector<Face*> at = facesByIndex(faces);
    int groupsHit = 0;
    for (const FaceGroup& group : faceGroups) {
        if (group.maskFlag())
            continue;
        for (int f = group.start() < 0 ? 0 : group.start(); f <= group.end() && f < int(at.size()); ++f) {
            Vector3D point;
            Face& face = *at[size_t(f)];
            if (!face.intersectSegment(point, query.position, query.target) || !faceContains(point, face))
                continue;
            // The limit is an upper corner only: a point above it on one axis is enough to refuse
            // the hit, and the search goes on with the group's next face.
            if (point.x > limit.x || point.y > limit.y || point.z > limit.z)
                continue;
            const float g = (query.position - point).length();
            if (groupsHit == 0 || g < query.distance)
                record(query, *this, f, face, point, g);
            ++groupsHit;
            // Each group contributes at most its first accepted face, so groupsHit counts groups
            // and the nearest hit is chosen among those faces.
            break;
        }
    }
    if (groupsHit > 1)
        Log::infof("ObjModel::intersect : found collisionCount %d\n", groupsHit);
    return groupsHit > 0;
}

// The swept ellipsoid touches a face when, with the sweep not parallel to the plane, the
// ellipsoid's nearest point to the plane (its centre moved back by its extent along the
// normal) crosses the plane within the sweep, and the crossing lies in the polygon or
// within the ellipsoid's extent of its edges.
bool ObjModel::intersectEllipsoid(Collision& query) {
    refreshForQuery();
    const Vector3D r = query.radii;
    Vector3D low = query.position, high = query.position;
    // The box around the whole sweep: both end points, each widened by the radii.
    for (const Vector3D& end : {query.position, query.target}) {
        low = Vector3D(std::min(low.x, end.x - r.x), std::min(low.y, end.y - r.y), std::min(low.z, end.z - r.z));
        high = Vector3D(std::max(high.x, end.x + r.x), std::max(high.y, end.y + r.y), std::max(high.z, end.z + r.z));
    }
    Vector3D sweep = query.position - query.target;
    const float sweepLength = sweep.length();
    // A sweep without length has no direction, and dividing by its length below would fail.
    if (sweepLength < 1e-6f)
        return false;
    sweep = sweep * (1.0f / sweepLength);
    const std::vector<Face*> at = facesByIndex(faces);
    for (const FaceGroup& group : faceGroups) {
        if (group.maskFlag())
            continue;
        for (int f = group.start() < 0 ? 0 : group.start(); f <= group.end() && f < int(at.size()); ++f) {
            Face& face = *at[size_t(f)];
            const int n = face.vertexIndices.getNumElements();
            if (n < 3)
                continue;
            const Vector3D normal(face.plane()[0], face.plane()[1], face.plane()[2]);
            // The sweep vector points from target back to position, but only the size of the dot
            // product counts, so its sign does not matter.
            if (std::fabs(normal.dot(sweep)) < 1e-6f)
                continue;
            // Faces whose box misses the swept box are never touched.
            Vector3D faceLow(FLT_MAX, FLT_MAX, FLT_MAX), faceHigh(-FLT_MAX, -FLT_MAX, -FLT_MAX);
            for (int k = 0; k < n; ++k)
                widen(faceLow, faceHigh, positions_.getData()[face.vertexIndices.getData()[k]]);
            if (faceHigh.x < low.x || faceHigh.y < low.y || faceHigh.z < low.z || faceLow.x > high.x
                || faceLow.y > high.y || faceLow.z > high.z)
                continue;
            // How far the ellipsoid reaches along the plane's normal. With radii (1, 2, 1), the
            // normal (0, 1, 0) gives 2, and (0.6, 0.8, 0) gives the root of 0.36 + 2.56, about
            // 1.71.
            const float extent = std::sqrt((normal.x * r.x) * (normal.x * r.x) + (normal.y * r.y) * (normal.y * r.y)
                                           + (normal.z * r.z) * (normal.z * r.z));
            const Vector3D start = query.position - normal * extent;
            const Vector3D end = query.target - normal * extent;
            Vector3D contact;
            if (!face.intersectSegment(contact, start, end))
                continue;
            if (!faceContains(contact, face)) {
                // The nearest point of the polygon's border, when within the extent.
                float best = FLT_MAX;
                Vector3D nearest;
                for (int k = 0; k < n; ++k) {
                    const Vector3D& a = positions_.getData()[face.vertexIndices.getData()[k]];
                    const Vector3D& b = positions_.getData()[face.vertexIndices.getData()[(k + 1) % n]];
                    const Vector3D ab = b - a;
                    const float ll = ab.dot(ab);
                    // An edge whose ends coincide has no direction, so its first corner is used.
                    // Otherwise t is clamped to the edge: from (0,0,0) to (4,0,0) with contact
                    // (5,1,0), t is 20/16 = 1.25, becomes 1, and the nearest point is (4,0,0) at
                    // distance 1.41.
                    float t = ll > 0.0f ? (contact - a).dot(ab) / ll : 0.0f;
                    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                    const Vector3D q = a + ab * t;
                    const float d = (q - contact).length();
                    if (d < best)
                        best = d, nearest = q;
                }
                if (best > extent)
                    continue;
                // The contact moves onto the border, so the reported point lies on the polygon.
                contact = nearest;
            }
            query.contact = contact;
            query.hitPoint = contact;
            // Measured from the shifted start, not from the ellipsoid's centre. The first face
            // touched in group order ends the search, even if a later one is nearer.
            query.distance = (contact - start).length();
            query.model = this;
            query.faceIndex = f;
            query.face = &face;
            query.hitNormal = normal;
            query.faceGroupIndex = faceGroupIndex(f);
            query.faceGroup = query.faceGroupIndex >= 0 ? getFaceGroup(query.faceGroupIndex) : nullptr;
            ++query.hitCount;
            return true;
        }
    }
    return false;
}

} // namespace Vantorel
