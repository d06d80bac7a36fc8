// Turns window positions (pixels, y counted upwards) into rays: the point on
// the near plane and the unit direction towards the far plane.
// modelviewInvXProjInv is column-major; viewport holds the window's width and height.
// One work item per sample.

float4 unprojectDevicePoint(float4 p, __global const float* m)
{
    float4 r;
    r.x = p.x * m[0] + p.y * m[4] + p.z * m[8]  + p.w * m[12];
    r.y = p.x * m[1] + p.y * m[5] + p.z * m[9]  + p.w * m[13];
    r.z = p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14];
    r.w = p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15];
    return r;
}

__kernel void compRayDirection(__global const float4* WandH,
                               __global const float* modelviewInvXProjInv,
                               __global const int* viewport,
                               __global float4* rayDirection,
                               __global float4* screenNear)
{
    const int n = get_global_id(0);
    const float dx = 2.0f * WandH[n].x / (float)viewport[0] - 1.0f;
    const float dy = 2.0f * WandH[n].y / (float)viewport[1] - 1.0f;

    float4 nearPoint = unprojectDevicePoint((float4)(dx, dy, -1.0f, 1.0f), modelviewInvXProjInv);
    if (nearPoint.w == 0.0f)
        printf("near Zero dev\n");
    nearPoint = nearPoint / nearPoint.w;

    float4 farPoint = unprojectDevicePoint((float4)(dx, dy, 1.0f, 1.0f), modelviewInvXProjInv);
    if (farPoint.w == 0.0f)
        printf("far Zero dev\n");
    farPoint = farPoint / farPoint.w;

    screenNear[n] = nearPoint;
    const float3 d = normalize(farPoint.xyz - nearPoint.xyz);
    rayDirection[n] = (float4)(d, 0.0f);
}
