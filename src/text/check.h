// RIVLOK_ASSERT(condition): the project's one invariant check, used in place
// of assert() everywhere in src/.
//
// It is checked wherever the code is tested or fuzzed: in every build without
// NDEBUG (Debug, the sanitize preset) and in every build that defines
// RIVLOK_CHECKS, which the build sets with the sanitizers and for the fuzzer
// (the fuzz preset is optimised, so NDEBUG is set there, and assert() would be
// gone). A failed check names the file, the line and the condition on
// standard error and aborts, which stops the fuzzer with the input that did
// it. In the builds that ship it compiles to nothing: the condition is not
// evaluated (it only appears in sizeof, so that names used by checks alone
// count as used).
#pragma once

#include <cstdio>
#include <cstdlib>

#if !defined(NDEBUG) || defined(RIVLOK_CHECKS)
#define RIVLOK_CHECKS_ON 1
#else
#define RIVLOK_CHECKS_ON 0
#endif

namespace rivlok {

[[noreturn]] inline void check_failed(const char* file, int line, const char* condition) {
  // Nothing is left to do if even this message cannot be written.
  static_cast<void>(std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition));
  std::abort();
}

}  // namespace rivlok

#if RIVLOK_CHECKS_ON
#define RIVLOK_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::rivlok::check_failed(__FILE__, __LINE__, #condition))
#else
#define RIVLOK_ASSERT(condition) static_cast<void>(sizeof(static_cast<bool>(condition)))
#endif
