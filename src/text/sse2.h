// SSE2 is part of every x86-64 CPU (MinGW's included): code that uses it
// there needs no runtime check. Every such use has a portable way beside it
// for other CPUs, and the tests compare the two.
#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define RIVLOK_SSE2 1
#endif
