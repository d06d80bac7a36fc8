// Finds the target polygons that face away from the light or lie in another
// polygon's shadow and darkens them, recording the fact in the polygon state
// code (w of the colour list, read at a polygon's first vertex).
// One work item per polygon; each item writes only its own polygon.
//
// The candidate occluders are those of the level-3 spheres the light ray
// meets, and those whose sphere index lies outside the tree (always tested).
// They are found through a tree of clusters of a few nearby polygons:
// clusterNode[0 .. clusterNode[0].z - 1] is the tree depth first, node n =
// (cluster of a leaf or -1, anchor vertex, first node after its subtree, -)
// with nodeBound[n] its reach (clusterMayHit); a node that cannot hold an
// occluder is passed over with its whole subtree. A leaf's cluster c is
// plateCluster[c] = (first, end, anchor vertex, group), the polygons
// platesBySphere[first .. end - 1] of one group (group s < 512 those of
// level-3 sphere s, group 512 those outside the tree), and the sphere test of
// the group is made only when a leaf of it is reached. Whether any occluder
// exists does not depend on the order in which they are met.
#define EPSILON 0.000001f
#define NODE_SPHERE_COUNT 512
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

// 0 when no polygon of a node (one cluster, or all the clusters under an
// inner node) can give an intersection distance t with 0 < t <= tmax along
// the ray from o (unit direction d, |o| = originLength). bound.x bounds the
// distance of the node's vertices from its anchor vertex, bound.z the
// anchor's distance from the origin, so an exact hit lies within bound.x of
// the anchor. Worked through in single precision, Moller-Trumbore accepts a
// point at most about 16 eps k S off the triangle and a distance t at most
// about 32 eps k S off the exact one, k = |e1| |e2| / det (eps the float
// rounding unit, S the distance from o to the triangle plus its size);
// det >= EPSILON, so k is at most bound.y. The margins take 1.25 times that
// and the rounding of the test itself: no node holding a hit is ever passed
// over, so the result is that of testing every polygon.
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

// The root sphere test of the sphere filter: 0 when the ray (direction d,
// dd = d.d) misses the root sphere or meets it only behind o.
int rootSphereMet(float3 o, float3 d, float dd, float4 root, float rootThreshold)
{
    const float radius2 = root.w * root.w;
    const float3 xc = o - root.xyz;
    const float b = dot(xc, d);
    const float disc = b * b - dd * (dot(xc, xc) - radius2);
    if (disc < rootThreshold)
        return 0;
    const float tn = -b - sqrt(disc);
    const float tp = -b + sqrt(disc);
    return !(tn < 0.0f && tp < 0.0f);
}

// Every level-3 sphere is tested with the radius of the first one that
// holds polygons (the root's when none does, and then none is met).
float nodeSphereRadius2(__global const float4* spheres)
{
    for (int i = 1; i < SPHERE_LIST_END; ++i)
        if (spheres[i].w > 0.0f)
            return spheres[i].w * spheres[i].w;
    return spheres[0].w * spheres[0].w;
}

// The sphere filter's flag of one level-3 sphere.
int nodeSphereMet(float3 o, float3 d, float dd, float radius2, float4 sphere)
{
    if (sphere.w <= 0.0f)
        return 0;
    const float3 xc = o - sphere.xyz;
    const float b = dot(xc, d);
    const float disc = b * b - dd * (dot(xc, xc) - radius2);
    if (disc < 0.0f)
        return 0;
    const float tn = -b - sqrt(disc);
    const float tp = -b + sqrt(disc);
    return !(tn < 0.0f && tp < 0.0f);
}

__kernel void compShadowing(__global const float4* vertex,
                            __global const int* vertexN,
                            __global const float4* spheres,
                            __global const float4* lightPos,
                            __global float4* detectionPolygonColor,
                            __global const int4* plateCluster,
                            __global const int* platesBySphere,
                            __global const int4* clusterNode,
                            __global const float4* nodeBound)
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
    const float dd = dot(r, r);
    if (!rootSphereMet(light, r, dd, spheres[0], ROOT_THRESHOLD))
        return;
    const float radius2 = nodeSphereRadius2(spheres);

    // Any occluder is enough; the nearest is not needed.
    int occluded = 0;
    const int nodeEnd = clusterNode[0].z;
    for (int n = 0; n < nodeEnd && !occluded;) {
        const int4 node = clusterNode[n];
        // A node whose anchor lies outside the vertex list cannot be bounded: it is walked.
        if (node.y >= 0 && node.y < vertexCount
            && !clusterMayHit(light, lightLength, r, vertex[node.y].xyz, nodeBound[n], tmin)) {
            n = node.z;
            continue;
        }
        ++n;
        if (node.x < 0)
            continue;
        const int4 range = plateCluster[node.x];
        if (range.w < NODE_SPHERE_COUNT && !nodeSphereMet(light, r, dd, radius2, spheres[range.w + 1]))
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
