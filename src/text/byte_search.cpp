#include "text/byte_search.h"

#include <array>
#include <cstring>

#include "text/check.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>  // AVX2, used only where the processor reports it
#define RIVLOK_AVX2_SEARCH 1
#endif

namespace rivlok {

const char* find_any_of_portable(const char* first, const char* last, std::string_view set) {
  RIVLOK_ASSERT(!set.empty() && set.size() <= max_search_bytes);
  const char* found = last;
  for (const char byte : set) {
    const void* hit = std::memchr(first, byte, static_cast<std::size_t>(found - first));
    if (hit != nullptr) {
      found = static_cast<const char*>(hit);
    }
  }
  return found;
}

#ifdef RIVLOK_AVX2_SEARCH

namespace {

// The 32 bytes from at on, each compared with the count wanted bytes: 0xFF
// where one matches.
template <std::size_t count>
__attribute__((target("avx2"))) inline __m256i matches_at(const char* at, const __m256i* wanted) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i matches = _mm256_cmpeq_epi8(bytes, wanted[0]);
  for (std::size_t i = 1; i < count; ++i) {
    matches = _mm256_or_si256(matches, _mm256_cmpeq_epi8(bytes, wanted[i]));
  }
  return matches;
}

// Where the first match lies among the 32 bytes compared from at on, which
// hold one.
__attribute__((target("avx2"))) inline const char* first_match(const char* at, __m256i matches) {
  const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(matches));
  RIVLOK_ASSERT(mask != 0);
  return at + __builtin_ctz(mask);
}

// 128 bytes a step while no byte matches, then 32 bytes a step, then the
// last few one by one. set holds count different bytes.
template <std::size_t count>
__attribute__((target("avx2"))) const char* find_any_of_avx2(const char* first, const char* last,
                                                             std::string_view set) {
  RIVLOK_ASSERT(set.size() == count);
  __m256i wanted[count];
  for (std::size_t i = 0; i < count; ++i) {
    wanted[i] = _mm256_set1_epi8(set[i]);
  }
  const char* p = first;
  for (; last - p >= 128; p += 128) {
    const __m256i m0 = matches_at<count>(p, wanted);
    const __m256i m1 = matches_at<count>(p + 32, wanted);
    const __m256i m2 = matches_at<count>(p + 64, wanted);
    const __m256i m3 = matches_at<count>(p + 96, wanted);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
    if (_mm256_testz_si256(any, any) == 0) {
      break;  // the 32-byte steps below find it
    }
  }
  for (; last - p >= 32; p += 32) {
    const __m256i m = matches_at<count>(p, wanted);
    if (_mm256_testz_si256(m, m) == 0) {
      return first_match(p, m);
    }
  }
  for (; p != last; ++p) {
    if (set.find(*p) != std::string_view::npos) {
      return p;
    }
  }
  return last;
}

// Asked once, before main: the processor's features are read first, as
// they may not have been yet when this is initialised.
bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool has_avx2 = detect_avx2();

}  // namespace

bool wide_search_available() { return has_avx2; }

const char* find_any_of(const char* first, const char* last, std::string_view set) {
  RIVLOK_ASSERT(!set.empty() && set.size() <= max_search_bytes);
  if (!has_avx2) {
    return find_any_of_portable(first, last, set);
  }
  // Each byte compared once: the ones that repeat an earlier one left out.
  std::array<char, max_search_bytes> distinct{};
  std::size_t count = 0;
  for (const char byte : set) {
    if (std::string_view(distinct.data(), count).find(byte) == std::string_view::npos) {
      distinct[count++] = byte;
    }
  }
  const std::string_view bytes(distinct.data(), count);
  switch (count) {
    case 1:
      return find_any_of_avx2<1>(first, last, bytes);
    case 2:
      return find_any_of_avx2<2>(first, last, bytes);
    case 3:
      return find_any_of_avx2<3>(first, last, bytes);
    default:
      return find_any_of_avx2<4>(first, last, bytes);
  }
}

#else

bool wide_search_available() { return false; }

const char* find_any_of(const char* first, const char* last, std::string_view set) {
  return find_any_of_portable(first, last, set);
}

#endif

}  // namespace rivlok
