// Finds the target polygons that face away from the light or lie in another
// polygon's shadow and darkens them, recording the fact in the polygon state
// code (w of the colour list, read at a polygon's first vertex).
// One work item per polygon; each item writes only its own polygon.
//
// The candidate occluders are enumerated by sphere: platesBySphere lists the
// polygon numbers group by group (group s < 512 holds the polygons of level-3
// sphere s, group 512 those whose sphere index lies outside the tree and so
// are always tested), sphereGroupStart[s] .. sphereGroupStart[s + 1] - 1 are
// group s's entries. Only the groups of spheres the light ray meets are
// walked, instead of every polygon's flag. Whether any occluder exists does
// not depend on the order in which they are met.
//
// Each group is cut into clusters of a few nearby polygons:
// sphereGroupStart[s] .. sphereGroupStart[s + 1] - 1 are group s's clusters,
// plateCluster[c] = (first, end, anchor vertex, -) the entries
// platesBySphere[first .. end - 1] of cluster c, clusterBound[c] its reach
// (clusterMayHit). A cluster that cannot hold an occluder is passed over.
#define EPSILON 0.000001f
#define NODE_SPHERE_COUNT 512
#define GROUP_COUNT 513
#define SPHERE_LIST_END 513
#define SHADOW_GREY 0.1f
// The root test tolerates a ray that grazes the root sphere.
#define ROOT_THRESHOLD -0.001f
#define ROUNDING_UNIT 5.9604645e-8f

int intersectTriangle(float3 o, float3 d, float3 a, float3 b, float3 c, float* t)
{
    const float3 e1 = b - a;
    const float3 e2 = c - a;
    const float3 p = cross(d, e2);
    const float det = dot(e1, p);
    if (det < EPSILON)
        return 0;
    // The exact reciprocal: rounding it to a whole number would make every
    // triangle with a determinant above 2 unable to occlude or be occluded.
    const float inv = 1.0f / det;
    const float3 s = o - a;
    const float u = dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return 0;
    const float3 q = cross(s, e1);
    const float v = dot(d, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return 0;
    *t = dot(e2, q) * inv;
    return 1;
}

// 0 when no polygon of the cluster can give an intersection distance t with
// 0 < t <= tmax along the ray from o (unit direction d, |o| = originLength).
// bound.x bounds the distance of the cluster's vertices from its anchor
// vertex, bound.z the anchor's distance from the origin, so an exact hit lies
// within bound.x of the anchor. Worked through in single precision,
// Moller-Trumbore accepts a point at most about 16 eps k S off the triangle and
// a distance t at most about 32 eps k S off the exact one, k = |e1| |e2| / det
// (eps the float rounding unit, S the distance from o to the triangle plus its
// size); det >= EPSILON, so k is at most bound.y. The margins take 1.25 times
// that and the rounding of the test itself: no cluster holding a hit is ever
// passed over, so the result is that of testing every polygon.
int clusterMayHit(float3 o, float originLength, float3 d, float3 anchor, float4 bound, float tmax)
{
    const float3 w = anchor - o;
    const float tc = dot(w, d);
    const float span = fabs(tc) + 2.0f * bound.x;
    const float rounding = 8.0f * ROUNDING_UNIT * (originLength + bound.z + span);
    const float spread = ROUNDING_UNIT * bound.y * span;
    const float along = bound.x + 40.0f * spread + rounding;
    if (tc - along > tmax || tc + along <= 0.0f)
        return 0;
    const float across = bound.x + 20.0f * spread + rounding;
    const float3 side = w - tc * d;
    return dot(side, side) <= across * across;
}

int sphereFilter(float3 o, float3 d, __global const float4* spheres, float rootThreshold,
                 uchar* isHitNodeSphere)
{
    const float dd = dot(d, d);
    float radius2 = spheres[0].w * spheres[0].w;
    float3 xc = o - spheres[0].xyz;
    float b = dot(xc, d);
    float disc = b * b - dd * (dot(xc, xc) - radius2);
    if (disc < rootThreshold)
        return 0;
    float tn = -b - sqrt(disc);
    float tp = -b + sqrt(disc);
    if (tn < 0.0f && tp < 0.0f)
        return 0;

    for (int i = 1; i < SPHERE_LIST_END; ++i) {
        if (spheres[i].w > 0.0f) {
            radius2 = spheres[i].w * spheres[i].w;
            break;
        }
    }
    for (int i = 1; i < SPHERE_LIST_END; ++i) {
        const float4 sphere = spheres[i];
        isHitNodeSphere[i - 1] = 0;
        if (sphere.w <= 0.0f)
            continue;
        xc = o - sphere.xyz;
        b = dot(xc, d);
        disc = b * b - dd * (dot(xc, xc) - radius2);
        if (disc < 0.0f)
            continue;
        tn = -b - sqrt(disc);
        tp = -b + sqrt(disc);
        if (tn < 0.0f && tp < 0.0f)
            continue;
        isHitNodeSphere[i - 1] = 1;
    }
    return 1;
}

__kernel void compShadowing(__global const float4* vertex,
                            __global const int* vertexN,
                            __global const float4* spheres,
                            __global const float4* lightPos,
                            __global float4* detectionPolygonColor,
                            __global const int* sphereGroupStart,
                            __global const int4* plateCluster,
                            __global const float4* clusterBound,
                            __global const int* platesBySphere)
{
    const int vertexCount = *vertexN;
    const int i = 3 * (int)get_global_id(0);
    if (i + 2 >= vertexCount)
        return;

    const float3 light = lightPos->xyz;
    const float3 a = vertex[i].xyz;
    const float3 b = vertex[i + 1].xyz;
    const float3 c = vertex[i + 2].xyz;
    const float3 r = normalize((a + b + c) / 3.0f - light);

    const float3 e1 = b - a;
    const float3 e2 = c - a;
    const float3 p = cross(r, e2);
    const float det = dot(e1, p);
    const float code = detectionPolygonColor[i].w;

    if (det < EPSILON) {
        // Facing away from the light: an observed polygon keeps its footprint colour.
        if (code == 0.0f) {
            for (int k = i; k < i + 3; ++k)
                detectionPolygonColor[k] = (float4)(SHADOW_GREY, SHADOW_GREY, SHADOW_GREY, 100.0f);
        } else if (code > 0.0f && code < 100.0f) {
            for (int k = i; k < i + 3; ++k)
                detectionPolygonColor[k].w = code + 200.0f;
        }
        return;
    }

    const float3 q = cross(light - a, e1);
    const float tmin = dot(e2, q) * (1.0f / det);

    const float lightLength = length(light);
    uchar isHitNodeSphere[NODE_SPHERE_COUNT];
    if (!sphereFilter(light, r, spheres, ROOT_THRESHOLD, isHitNodeSphere))
        return;

    // Any occluder is enough; the nearest is not needed.
    int occluded = 0;
    for (int group = 0; group < GROUP_COUNT && !occluded; ++group) {
        if (group < NODE_SPHERE_COUNT && !isHitNodeSphere[group])
            continue;
        const int clusterEnd = sphereGroupStart[group + 1];
        for (int cluster = sphereGroupStart[group]; cluster < clusterEnd && !occluded; ++cluster) {
            const int4 range = plateCluster[cluster];
            if (range.z < 0 || range.z >= vertexCount
                || !clusterMayHit(light, lightLength, r, vertex[range.z].xyz, clusterBound[cluster], tmin))
                continue;
            for (int k = range.x; k < range.y; ++k) {
                const int j = 3 * platesBySphere[k];
                if (j == i || j < 0 || j + 2 >= vertexCount)
                    continue;
                float t;
                if (intersectTriangle(light, r, vertex[j].xyz, vertex[j + 1].xyz, vertex[j + 2].xyz, &t)
                    && t > 0.0f && t < tmin) {
                    occluded = 1;
                    break;
                }
            }
        }
    }
    if (!occluded)
        return;

    float newCode = code;
    if (code == 0.0f)
        newCode = 100.0f;
    else if (code > 0.0f && code < 100.0f)
        newCode = code + 100.0f;
    for (int k = i; k < i + 3; ++k)
        detectionPolygonColor[k] = (float4)(SHADOW_GREY, SHADOW_GREY, SHADOW_GREY, newCode);
}
