#include "run/interrupted_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

namespace ostrel {
namespace {

constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Process-wide, as a signal handler can reach nothing else: the report's descriptor, a second
// descriptor of the same open file to empty it through, and /dev/null to point the first at.
std::atomic<int> guardedReport{-1};
std::atomic<int> spareReport{-1};
std::atomic<int> nullDevice{-1};
std::array<struct sigaction, kSignals.size()> previousActions{};

void emptyReportAndEnd(int signalNumber) {
  const int report = guardedReport.exchange(-1);
  if (report >= 0) {
    // Writes still under way in other threads go nowhere from here on; then the file is emptied.
    if (nullDevice.load() >= 0) dup2(nullDevice.load(), report);
    if (ftruncate(spareReport.load(), 0) != 0) {
      // Nothing more can be done in a signal handler.
    }
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

InterruptedReportGuard::InterruptedReportGuard(std::FILE* report) {
  struct stat info {};
  const int fd = report == nullptr ? -1 : fileno(report);
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (spare < 0 || null < 0) {
    if (spare >= 0) close(spare);
    if (null >= 0) close(null);
    return;
  }
  spareReport.store(spare);
  nullDevice.store(null);
  guardedReport.store(fd);
  struct sigaction action {};
  action.sa_handler = emptyReportAndEnd;
  sigemptyset(&action.sa_mask);
  for (std::size_t k = 0; k < kSignals.size(); ++k) sigaction(kSignals[k], &action, &previousActions[k]);
  armed_ = true;
}

InterruptedReportGuard::~InterruptedReportGuard() { release(); }

void InterruptedReportGuard::release() {
  if (!armed_) return;
  armed_ = false;
  for (std::size_t k = 0; k < kSignals.size(); ++k) sigaction(kSignals[k], &previousActions[k], nullptr);
  guardedReport.store(-1);
  close(spareReport.exchange(-1));
  close(nullDevice.exchange(-1));
}

}  // namespace ostrel
