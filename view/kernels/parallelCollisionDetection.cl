// Finds the target polygons that an instrument observes and records them in
// the colour list (rgb + polygon state code in w, read at a polygon's first vertex).
//
// Ray mode (*isFOV == 0), one work item per ray: the nearest front-facing polygon
// that the ray meets is observed.
// FOV mode (*isFOV != 0), one work item per polygon: a polygon inside the frustum,
// facing the first ray and seen from its start without another polygon in
// between is observed.
//
// Ray mode enumerates the candidate polygons by sphere: platesBySphere lists
// the polygon numbers group by group (group s < 512 holds the polygons of
// level-3 sphere s, group 512 those whose sphere index lies outside the tree
// and so are always tested), sphereGroupStart[s] .. sphereGroupStart[s + 1] - 1
// are group s's entries. Groups are walked in sphere order, not list order, so
// of two hits at the same distance the lower polygon number is kept
// explicitly, as a walk in list order keeps it.
//
// The three flag buffers are one byte each on the host; they are declared uchar
// because OpenCL C does not accept bool pointers as kernel arguments.

#define EPSILON 0.000001f
#ifdef M_PI
#undef M_PI
#endif
#define M_PI 3.14159f
#define NODE_SPHERE_COUNT 512
#define GROUP_COUNT 513
#define SPHERE_LIST_END 513
#define NO_HIT_DISTANCE 1000000.0f
#define ROUNDING_UNIT 5.9604645e-8f

float3 facingNormal(float3 a, float3 b, float3 c)
{
    return -normalize(cross(b - a, c - a));
}

// Angle in degrees between a polygon's facing normal and a direction.
float facingAngle(float3 a, float3 b, float3 c, float3 d)
{
    return acos(dot(facingNormal(a, b, c), d)) * 180.0f / M_PI;
}

// Moller-Trumbore. Triangles whose front does not face the ray (or that lie
// edge-on to it) are culled by the determinant test.
int intersectTriangle(float3 o, float3 d, float3 a, float3 b, float3 c, float* t)
{
    const float3 e1 = b - a;
    const float3 e2 = c - a;
    const float3 p = cross(d, e2);
    const float det = dot(e1, p);
    if (det < EPSILON)
        return 0;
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

// Distance along d at which the ray meets the triangle's plane (no range tests).
float planeDistance(float3 o, float3 d, float3 a, float3 b, float3 c)
{
    const float3 e1 = b - a;
    const float3 e2 = c - a;
    const float3 p = cross(d, e2);
    const float inv = 1.0f / dot(e1, p);
    const float3 q = cross(o - a, e1);
    return dot(e2, q) * inv;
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

// Flags the level-3 spheres that the ray (unit direction) meets. Returns 0 when
// the ray misses the root sphere, which ends the work item. All spheres holding
// polygons share one radius, taken from the first of them.
int sphereFilter(float3 o, float3 d, __global const float4* spheres, float rootThreshold,
                 uchar* isHitNodeSphere)
{
    float radius2 = spheres[0].w * spheres[0].w;
    float3 xc = o - spheres[0].xyz;
    float b = dot(xc, d);
    float disc = b * b - (dot(xc, xc) - radius2);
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
        disc = b * b - (dot(xc, xc) - radius2);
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

void rayModeDetection(__global const float4* vertex, int vertexCount, __global const float4* start,
                      __global const float4* rayDirection, __global const float4* spheres,
                      float4 passColor, int compSubPolygon,
                      __global float4* detectionPolygonColor, __global int* subPolygonID,
                      __global const int* sphereGroupStart, __global const int4* plateCluster,
                      __global const float4* clusterBound, __global const int* platesBySphere)
{
    const int id = get_global_id(0);
    const float3 o = start[id].xyz;
    const float3 d = rayDirection[id].xyz;

    uchar isHitNodeSphere[NODE_SPHERE_COUNT];
    if (!sphereFilter(o, d, spheres, 0.0f, isHitNodeSphere))
        return;

    const float originLength = length(o);
    int hit = -1;
    float tmin = NO_HIT_DISTANCE;
    for (int group = 0; group < GROUP_COUNT; ++group) {
        if (group < NODE_SPHERE_COUNT && !isHitNodeSphere[group])
            continue;
        const int clusterEnd = sphereGroupStart[group + 1];
        for (int cluster = sphereGroupStart[group]; cluster < clusterEnd; ++cluster) {
            const int4 range = plateCluster[cluster];
            if (range.z < 0 || range.z >= vertexCount
                || !clusterMayHit(o, originLength, d, vertex[range.z].xyz, clusterBound[cluster], tmin))
                continue;
            for (int k = range.x; k < range.y; ++k) {
                const int i = 3 * platesBySphere[k];
                if (i < 0 || i + 2 >= vertexCount)
                    continue;
                const float3 a = vertex[i].xyz;
                const float3 b = vertex[i + 1].xyz;
                const float3 c = vertex[i + 2].xyz;
                float t;
                // The intersection first: it is cheaper than the angle and rejects most.
                if (!intersectTriangle(o, d, a, b, c, &t) || !(t > 0.0f))
                    continue;
                if (!(t < tmin || (t == tmin && hit >= 0 && i < hit)))
                    continue;
                if (facingAngle(a, b, c, d) > 90.0f)
                    continue;
                hit = i;
                tmin = t;
            }
        }
    }
    if (hit < 0)
        return;
    if (compSubPolygon) {
        *subPolygonID = hit;
        return;
    }

    // Every ray that hits the same polygon writes the same result whatever
    // order they run in: 0 -> c, c stays, anything else -> c + 100.
    const float code = detectionPolygonColor[hit].w;
    if (code == passColor.w)
        return;
    const float newCode = (code == 0.0f) ? passColor.w : passColor.w + 100.0f;
    for (int k = hit; k < hit + 3; ++k)
        detectionPolygonColor[k] = (float4)(passColor.xyz, newCode);
}

void fovModeDetection(__global const float4* vertex, int vertexCount, __global const float4* start,
                      __global const float4* rayDirection, float4 passColor,
                      __global const float4* frustum, __global float4* detectionPolygonColor,
                      __global uchar* isPolygonIDObserved)
{
    const int g = get_global_id(0);
    const int i = 3 * g;
    if (i + 2 >= vertexCount)
        return;
    const float3 a = vertex[i].xyz;
    const float3 b = vertex[i + 1].xyz;
    const float3 c = vertex[i + 2].xyz;

    // One vertex outside a plane is allowed, two put the polygon outside.
    for (int k = 0; k < 6; ++k) {
        const float4 plane = frustum[k];
        int outside = 0;
        if (dot(plane.xyz, a) + plane.w < 0.0f) ++outside;
        if (dot(plane.xyz, b) + plane.w < 0.0f) ++outside;
        if (dot(plane.xyz, c) + plane.w < 0.0f) ++outside;
        if (outside >= 2)
            return;
    }

    const float3 o = start[0].xyz;
    if (facingAngle(a, b, c, rayDirection[0].xyz) >= 90.0f)
        return;

    const float3 r = normalize((a + b + c) / 3.0f - o);
    const float tmin = planeDistance(o, r, a, b, c);
    for (int j = 0; j + 2 < vertexCount; j += 3) {
        // The polygon's own distance is tmin itself, so it never occludes itself.
        if (j == i)
            continue;
        const float3 oa = vertex[j].xyz;
        const float3 ob = vertex[j + 1].xyz;
        const float3 oc = vertex[j + 2].xyz;
        if (facingAngle(oa, ob, oc, r) >= 90.0f)
            continue;
        float t;
        if (intersectTriangle(o, r, oa, ob, oc, &t) && t > 0.0f && t < tmin)
            return;
    }

    isPolygonIDObserved[g] = 1;
    const float code = detectionPolygonColor[i].w;
    if (code == passColor.w)
        return;
    float newCode = code;
    if (code == 0.0f)
        newCode = passColor.w;
    else if (code == 100.0f)
        newCode = passColor.w + 100.0f;
    for (int k = i; k < i + 3; ++k)
        detectionPolygonColor[k] = (float4)(passColor.xyz, newCode);
}

__kernel void collisionDetection(__global const float4* vertex,
                                 __global const int* vertexN,
                                 __global float4* start,
                                 __global const float4* rayDirection,
                                 __global const float4* spheres,
                                 __global const float4* polygonColor,
                                 __global const uchar* isFOV,
                                 __global const uchar* compSubPolygon,
                                 __global const float4* frustum,
                                 __global float4* detectionPolygonColor,
                                 __global int* subPolygonID,
                                 __global uchar* isPolygonIDObserved,
                                 __global const int* sphereGroupStart,
                                 __global const int4* plateCluster,
                                 __global const float4* clusterBound,
                                 __global const int* platesBySphere)
{
    if (*isFOV)
        fovModeDetection(vertex, *vertexN, start, rayDirection, *polygonColor, frustum,
                         detectionPolygonColor, isPolygonIDObserved);
    else
        rayModeDetection(vertex, *vertexN, start, rayDirection, spheres, *polygonColor,
                         *compSubPolygon, detectionPolygonColor, subPolygonID, sphereGroupStart,
                         plateCluster, clusterBound, platesBySphere);
}
