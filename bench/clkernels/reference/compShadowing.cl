// The shadow kernel as it was before the plates were grouped by sphere: every
// work item walks the whole polygon list and reads each polygon's sphere flag.
// Kept unchanged as the reference the benchmark times and compares against.

// Finds the target polygons that face away from the light or lie in another
// polygon's shadow and darkens them, recording the fact in the polygon state
// code (w of the colour list, read at a polygon's first vertex).
// One work item per polygon; each item writes only its own polygon.

#define EPSILON 0.000001f
#define NODE_SPHERE_COUNT 512
#define SPHERE_LIST_END 513
#define SHADOW_GREY 0.1f
// The root test tolerates a ray that grazes the root sphere.
#define ROOT_THRESHOLD -0.001f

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

int sphereFlagOf(const uchar* isHitNodeSphere, float w)
{
    const int index = (int)round(w);
    if (index < 0 || index >= NODE_SPHERE_COUNT)
        return 1;
    return isHitNodeSphere[index];
}

__kernel void compShadowing(__global const float4* vertex,
                            __global const int* vertexN,
                            __global const float4* spheres,
                            __global const float4* lightPos,
                            __global float4* detectionPolygonColor)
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

    uchar isHitNodeSphere[NODE_SPHERE_COUNT];
    if (!sphereFilter(light, r, spheres, ROOT_THRESHOLD, isHitNodeSphere))
        return;

    // The first occluder in list order is enough; the nearest is not needed.
    int occluded = 0;
    for (int j = 0; j + 2 < vertexCount; j += 3) {
        if (j == i || !sphereFlagOf(isHitNodeSphere, vertex[j].w))
            continue;
        float t;
        if (intersectTriangle(light, r, vertex[j].xyz, vertex[j + 1].xyz, vertex[j + 2].xyz, &t)
            && t > 0.0f && t < tmin) {
            occluded = 1;
            break;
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
