#include "text/byte_search.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace rivlok {
namespace {

// One byte at a time: the first byte of [first, last) found in set.
const char* reference_find(const char* first, const char* last, std::string_view set) {
  for (const char* p = first; p != last; ++p) {
    if (set.find(*p) != std::string_view::npos) {
      return p;
    }
  }
  return last;
}

// Both ways of searching agree with the reference (the wide one only where
// the processor has it); the message names the case when they do not.
void expect_all_ways_agree(const char* first, const char* last, std::string_view set, int round,
                           std::size_t at) {
  const char* const expected = reference_find(first, last, set);
  const char* const portable = find_any_of_portable(first, last, set);
  const char* const chosen = find_any_of(first, last, set);
  if (portable != expected || chosen != expected) {
    ADD_FAILURE() << "case " << round << ", length " << last - first << ", set size " << set.size()
                  << ", hit placed at " << at << ": expected " << expected - first << ", portable "
                  << portable - first << ", chosen " << chosen - first
                  << (wide_search_available() ? " (wide)" : "");
  }
}

const std::vector<std::string> sets = {
    "\x1a",
    std::string("\x1a") + "DZ",
    std::string("\x1a") + "DZD",
    std::string("\x80\xff\0Q", 4),
};

// Every stretch length up to past two of the wide search's 128-byte steps,
// at several offsets in the storage (the case number), with one wanted byte
// at every position (each of the set's bytes in turn) or none: the steps of
// 128 and of 32 bytes and the last few bytes one by one all meet a hit at
// each of their places.
TEST(ByteSearch, OneHitAtEveryPosition) {
  SCOPED_TRACE(wide_search_available() ? "wide search on" : "wide search not available");
  std::vector<char> storage(400, '7');
  for (const std::string& set : sets) {
    for (const std::size_t offset : {0U, 1U, 17U, 31U, 32U, 63U}) {
      char* const first = storage.data() + offset;
      for (std::size_t length = 0; length <= 270; ++length) {
        const auto round = static_cast<int>(offset);
        expect_all_ways_agree(first, first + length, set, round, length);
        for (std::size_t at = 0; at < length; ++at) {
          first[at] = set[at % set.size()];
          expect_all_ways_agree(first, first + length, set, round, at);
          first[at] = '7';
        }
      }
    }
  }
}

// Random stretches with hits of every density, including bytes just beside
// the wanted ones and bytes with the high bit set.
TEST(ByteSearch, RandomStretches) {
  std::mt19937 random(1612);
  const std::string alphabet = std::string("\x19\x1a\x1b\x80\xff") + "CDEYZ[ 0\n\r" + '\0';
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = random() % 700;
    const std::size_t density = 1 + random() % 2000;
    std::string text(length + 64, '5');
    const std::size_t offset = random() % 64;
    for (std::size_t i = 0; i < length; ++i) {
      if (random() % density == 0) {
        text[offset + i] = alphabet[random() % alphabet.size()];
      }
    }
    std::string set;
    const std::size_t size = 1 + random() % max_search_bytes;
    while (set.size() < size) {
      set += alphabet[random() % alphabet.size()];
    }
    const char* const first = text.data() + offset;
    expect_all_ways_agree(first, first + length, set, round, length);
  }
}

}  // namespace
}  // namespace rivlok
