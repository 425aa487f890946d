// Which vector code this build can contain: SSE2 wherever the compiler targets it (always on
// x86-64, -msse2 in the i686 data source); SSSE3 functions carry their own target attribute and
// and AVX-512 functions carry their own target attribute and run only after the run-time check
// of ActiveKernelIsa.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define HV_SSE2 1
#include <emmintrin.h>
#include <tmmintrin.h>
#include <immintrin.h>
#define HV_TARGET_SSSE3 __attribute__((target("ssse3")))
#define HV_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#else
#define HV_SSE2 0
#endif
