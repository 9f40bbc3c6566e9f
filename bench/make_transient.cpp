// Writes a realistic KORVAL transient result file for benchmarks, the same
// bytes for the same arguments:
//
//   make_transient OUTPUT NODES TYPES STEPS [NODE_WIDTH] [SEED] [ZEIT|DATUM] [LABELS]
//
// Six header lines, NUM on line 7, then STEPS time steps each holding TYPES
// data types of NODES records, five records to a full line, CR LF line ends.
// ZEIT labels are the step's number times 0.5 in ten columns; with LABELS,
// only that many distinct labels, in turn (step modulo LABELS), the same
// width, so files of one size can hold few or many distinct labels.
// Values alternate between exponent form ("1.2345E+02") and fixed form
// ("  123.4567") from one data type to the next; every value fills at most
// its ten columns.
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::array<const char*, 8> type_names = {"POTE", "FLUS", "TEMP", "DRUK",
                                                   "GESW", "KONZ", "VOLU", "MASS"};

void write_value(std::string& line, std::mt19937_64& random, bool exponent_form) {
  std::array<char, 32> text{};
  const double value = static_cast<double>(random() % 20'000'000) / 10'000.0 - 1000.0;
  if (exponent_form) {
    // Ten columns: one digit less after the point for a minus sign.
    static_cast<void>(
        std::snprintf(text.data(), text.size(), value < 0 ? "%10.3E" : "%10.4E", value));
  } else {
    static_cast<void>(std::snprintf(text.data(), text.size(), "%10.4f", value));
  }
  line += text.data();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 5) {
    static_cast<void>(std::fputs(
        "use: make_transient OUTPUT NODES TYPES STEPS [NODE_WIDTH] [SEED] [ZEIT|DATUM] [LABELS]\n",
        stderr));
    return 2;
  }
  const char* const path = argv[1];
  const long nodes = std::strtol(argv[2], nullptr, 10);
  const long types = std::strtol(argv[3], nullptr, 10);
  const long steps = std::strtol(argv[4], nullptr, 10);
  const int width = argc > 5 ? static_cast<int>(std::strtol(argv[5], nullptr, 10)) : 6;
  const std::uint64_t seed = argc > 6 ? std::strtoull(argv[6], nullptr, 10) : 1;
  const bool dated = argc > 7 && std::string(argv[7]) == "DATUM";
  const long labels = argc > 8 ? std::strtol(argv[8], nullptr, 10) : 0;
  if (types < 1 || types > static_cast<long>(type_names.size())) {
    static_cast<void>(std::fputs("TYPES must be 1 to 8\n", stderr));
    return 2;
  }
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) {
    static_cast<void>(std::perror(path));
    return 1;
  }
  std::vector<char> buffer(std::size_t{1} << 20U);
  static_cast<void>(std::setvbuf(out, buffer.data(), _IOFBF, buffer.size()));
  std::mt19937_64 random(seed);
  static_cast<void>(
      std::fprintf(out,
                   "KORVAL transient results\r\nModel: benchmark net\r\nNodes: %ld\r\n"
                   "Types: %ld\r\nSteps: %ld\r\nSeed: %" PRIu64 "\r\nNUM  %d\r\n",
                   nodes, types, steps, seed, width));
  std::string line;
  for (long step = 0; step < steps; ++step) {
    if (dated) {
      static_cast<void>(std::fprintf(out, "DATUM\r\n%02ld.%02ld.%04ld\r\n", step % 28 + 1,
                                     step / 28 % 12 + 1, 2000 + step / 336));
    } else {
      const long label = labels > 0 ? step % labels : step;
      static_cast<void>(std::fprintf(out, "ZEIT\r\n%10.3f\r\n", static_cast<double>(label) * 0.5));
    }
    for (long type = 0; type < types; ++type) {
      static_cast<void>(std::fprintf(out, "%s\r\n", type_names[static_cast<std::size_t>(type)]));
      for (long node = 1; node <= nodes; ++node) {
        std::array<char, 32> number{};
        static_cast<void>(std::snprintf(number.data(), number.size(), "%*ld", width, node));
        line += number.data();
        write_value(line, random, type % 2 == 0);
        if (node % 5 == 0 || node == nodes) {
          line += "\r\n";
          static_cast<void>(std::fwrite(line.data(), 1, line.size(), out));
          line.clear();
        }
      }
    }
  }
  // Every write error shows in the stream and in the close.
  const bool failed = std::ferror(out) != 0;
  return std::fclose(out) == 0 && !failed ? 0 : 1;
}
