/*
 * Works out from the first pass's counts how many bytes a run's arrays will take, finds the
 * tightest memory limit on the process, and words an error when the first exceeds the second. The
 * functions that read a limit return 0 for none or unreadable, and atMost folds their answers into
 * a running minimum that starts at kUnlimited. The estimate and the limit meet only in
 * refuseOversizedRun, so either can be computed alone.
 */
#include "run/run_size.h"

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "util/exit_status.h"

namespace ostrel {
namespace {

constexpr std::uint64_t kUnlimited = UINT64_MAX;
// Bytes of one individual's row against one other population and class (scores, tails, powers).
constexpr std::uint64_t kIndividualRowBytes = 64;
// Bytes of the schedule, outcome and power of one test (pair or individual), as measured on a run
// of a few thousand populations.
constexpr std::uint64_t kTestBytes = 96;
// Tables per marker and thread: the pure term, the mixture term and its cumulative draw table.
constexpr std::uint64_t kTablesPerMarker = 3;

// Zero stands for no limit and must not win the minimum: atMost(8, 0) stays 8, while atMost(8, 4)
// gives 4.
std::uint64_t atMost(std::uint64_t limit, std::uint64_t value) { return value == 0 ? limit : std::min(limit, value); }

// "MemTotal:  24576000 kB" from /proc/meminfo.
std::uint64_t machineMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kilobytes = 0;
  std::string unit;
  // Reads key, number and unit as a triple and stops at the first text that does not fit, giving 0
  // if MemTotal has not turned up by then. The example above yields 24576000 * 1024 =
  // 25,165,824,000 bytes.
  while (meminfo >> key >> kilobytes >> unit) {
    if (key == "MemTotal:") return kilobytes * 1024;
  }
  return 0;
}

// A cgroup limit file: a number of bytes, or "max" (none).
std::uint64_t cgroupLimit(const std::string& path) {
  std::ifstream file(path);
  std::string text;
  // A file that is absent or cannot be read counts as no limit, just like "max". Text that is not
  // a number also ends as 0, because a failed extraction stores zero.
  if (!(file >> text) || text == "max") return 0;
  std::uint64_t bytes = 0;
  std::istringstream(text) >> bytes;
  return bytes;
}

// The memory limit of this process's cgroup (v2, else v1).
std::uint64_t cgroupMemory() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::uint64_t limit = kUnlimited;
  while (std::getline(groups, line)) {
    // Each line reads hierarchy:controllers:path, so the text after the last colon is the path:
    // "0::/user.slice" gives "/user.slice".
    const std::size_t last = line.rfind(':');
    if (last == std::string::npos) continue;
    const std::string path = line.substr(last + 1);
    if (line.rfind("0::", 0) == 0) {
      // Both the group's own file and the one at the top of the mount are tried, since the listed
      // path need not exist under this mount, for instance inside a container. The smaller limit
      // counts, and a file that cannot be opened changes nothing.
      limit = atMost(limit, cgroupLimit("/sys/fs/cgroup" + path + "/memory.max"));
      limit = atMost(limit, cgroupLimit("/sys/fs/cgroup/memory.max"));
    } else if (line.find(":memory:") != std::string::npos) {
      limit = atMost(limit, cgroupLimit("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes"));
      limit = atMost(limit, cgroupLimit("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    }
  }
  // cgroup v1 says "no limit" with a huge number.
  return limit >= (UINT64_C(1) << 60) ? 0 : limit;
}

std::uint64_t resourceLimit(int resource) {
  rlimit limit{};
  // Uses the soft limit, which is the one the kernel enforces; a failed call is treated like an
  // infinite limit.
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::string inGigabytes(std::uint64_t bytes) {
  char text[32];
  const double gigabytes = static_cast<double>(bytes) / 1e9;
  // Units are decimal: 50,000,000 bytes print as "50 MB", 2.5e9 as "2.5 GB" and 24e9 as "24 GB".
  if (gigabytes < 0.1) {
    std::snprintf(text, sizeof text, "%.0f MB", gigabytes * 1e3);
  } else {
    std::snprintf(text, sizeof text, gigabytes < 10 ? "%.1f GB" : "%.0f GB", gigabytes);
  }
  return text;
}

std::string count(std::int64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one with six left
    // and one with three left, giving 1,234,567.
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[at]);
  }
  return grouped;
}

}  // namespace

RunSize estimateRunSize(const GenotypeData& counted, std::uint64_t genotypeBytes, int generationClasses, int threads,
                        bool keepIndividualRows) {
  // Clamped before the conversion, because a negative count would become an enormous unsigned
  // number.
  const auto individuals = static_cast<std::uint64_t>(std::max(counted.nIndividuals, 0));
  const auto populations = static_cast<std::uint64_t>(std::max(counted.nPopulations, 0));
  const auto markers = static_cast<std::uint64_t>(std::max(counted.nMarkers, 0));
  const auto alleles = static_cast<std::uint64_t>(std::max(counted.nMarkerAlleles, 0));
  RunSize size;
  size.genotypeBytes = genotypeBytes + individuals * sizeof(std::int32_t);
  // One 32-bit count per allele and two per marker, for each population: 10 populations with 100
  // markers and 250 alleles take 10 * (250 + 200) * 4 = 18,000 bytes.
  size.countBytes = populations * (alleles + 2 * markers) * sizeof(std::int32_t);
  std::uint64_t genotypesPerMarker = 0;
  for (const std::int32_t a : counted.nalleles) {
    // Tables grow with the square of a marker's alleles. Markers of 3 and 4 alleles give 9 + 16 =
    // 25 entries, which on two threads make 2 * 3 * 25 * 8 = 1,200 bytes.
    genotypesPerMarker += static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(a);
  }
  size.tableBytes =
      static_cast<std::uint64_t>(std::max(threads, 1)) * kTablesPerMarker * genotypesPerMarker * sizeof(double);
  const auto classes = static_cast<std::uint64_t>(std::max(generationClasses, 1));
  // Populations and individuals are each tested against the other populations in each class: 3
  // populations, 10 individuals and 2 classes make (3 + 10) * 2 * 2 = 52 tests. The guard also
  // keeps populations - 1 from wrapping around when there are none.
  if (populations > 1) size.tests = (populations + individuals) * (populations - 1) * classes;
  size.testBytes = size.tests * kTestBytes;
  if (keepIndividualRows && populations > 1) {
    size.resultBytes = individuals * (populations - 1) * static_cast<std::uint64_t>(std::max(generationClasses, 1)) *
                       kIndividualRowBytes;
  }
  return size;
}

std::optional<std::uint64_t> memoryLimitBytes() {
  std::uint64_t limit = kUnlimited;
  limit = atMost(limit, machineMemory());
  limit = atMost(limit, cgroupMemory());
  limit = atMost(limit, resourceLimit(RLIMIT_AS));
  limit = atMost(limit, resourceLimit(RLIMIT_DATA));
  // Still at the starting value means that no source gave a limit, and refuseOversizedRun then
  // lets the run through.
  if (limit == kUnlimited) return std::nullopt;
  return limit;
}

std::optional<Error> refuseOversizedRun(const std::string& dataName, const GenotypeData& counted, const RunSize& size,
                                        std::optional<std::uint64_t> limit) {
  // A run that needs exactly the limit is accepted.
  if (!limit || size.total() <= *limit) return std::nullopt;
  std::string message =
      "the data in " + dataName + " would need about " + inGigabytes(size.total()) + " of memory, more than the " +
      inGigabytes(*limit) +
      " this process may use (the machine's memory, its cgroup's limit or ulimit): " + count(counted.nIndividuals) +
      " individuals in " + count(counted.nPopulations) + " populations at " + count(counted.nMarkers) +
      " markers with " + count(counted.nMarkerAlleles) + " alleles, " + count(static_cast<std::int64_t>(size.tests)) +
      " tests (genotypes " + inGigabytes(size.genotypeBytes) + ", allele counts " + inGigabytes(size.countBytes) +
      ", genotype tables " + inGigabytes(size.tableBytes) + ", tests " + inGigabytes(size.testBytes);
  // Named only when rows are kept. The parenthesis opened before "genotypes" is still open here
  // and is closed by the next piece of text.
  if (size.resultBytes > 0) message += ", rows of the tables " + inGigabytes(size.resultBytes);
  message +=
      "); is it the right file? Individuals typed at markers of their own, or populations of one, make a "
      "run grow as their product";
  return Error{kExitFailure, message};
}

}  // namespace ostrel
