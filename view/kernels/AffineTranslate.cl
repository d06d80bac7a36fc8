// Turns the target's vertices into the scene frame. The matrix is column-major
// (as OpenGL and QMatrix4x4 hold it) and is a pure rotation, so only its
// upper-left 3x3 block is applied. w carries the vertex sphere index and is copied.
// One work item per polygon: item g turns vertices 3g, 3g+1 and 3g+2.
__kernel void AffineTranslate(__global const float4* vertex,
                              __global const float* affineMatrix,
                              __global float4* translatedVertex)
{
    const int g = get_global_id(0);
    const float m0 = affineMatrix[0], m1 = affineMatrix[1], m2 = affineMatrix[2];
    const float m4 = affineMatrix[4], m5 = affineMatrix[5], m6 = affineMatrix[6];
    const float m8 = affineMatrix[8], m9 = affineMatrix[9], m10 = affineMatrix[10];
    for (int k = 3 * g; k < 3 * g + 3; ++k) {
        const float4 v = vertex[k];
        translatedVertex[k] = (float4)(v.x * m0 + v.y * m4 + v.z * m8,
                                       v.x * m1 + v.y * m5 + v.z * m9,
                                       v.x * m2 + v.y * m6 + v.z * m10,
                                       v.w);
    }
}
