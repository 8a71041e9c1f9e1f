#pragma once
// Four doubles processed together (unaligned access), for the transform and the windowed DFT
// kernels; the functions are inlined into the vectorised loops, so their vector arguments
// never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace jx::signal {

typedef double V4 __attribute__((vector_size(32), aligned(8)));
typedef double V4A __attribute__((vector_size(32)));

__attribute__((always_inline)) inline V4 Load(const double* p)
{
    V4 v;
    __builtin_memcpy(&v, p, sizeof(v));
    return v;
}

__attribute__((always_inline)) inline void Store(double* p, V4 v)
{
    __builtin_memcpy(p, &v, sizeof(v));
}

// The 4 x 4 transpose: AOut[t] lane q is AIn[q] lane t.
__attribute__((always_inline)) inline void Transpose4(const V4* AIn, V4* AOut)
{
    const V4 t0 = __builtin_shufflevector(AIn[0], AIn[1], 0, 4, 2, 6);
    const V4 t1 = __builtin_shufflevector(AIn[0], AIn[1], 1, 5, 3, 7);
    const V4 t2 = __builtin_shufflevector(AIn[2], AIn[3], 0, 4, 2, 6);
    const V4 t3 = __builtin_shufflevector(AIn[2], AIn[3], 1, 5, 3, 7);
    AOut[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    AOut[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    AOut[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    AOut[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

} // namespace jx::signal
