#pragma once
// The interactive run writes its report straight into the file the dialogue created (empty) at
// the second question. Should the run be interrupted (Ctrl-C, a closed terminal, kill) before the
// report is complete, the file is emptied again before the process ends by the signal: it is left
// as the dialogue created it, never holding a report cut mid-line. Emptied, not removed: the file
// may be reached through a link, and its name may have been reused meanwhile; the open file is
// what is emptied, whatever leads to it. A device or a pipe is left alone.
#include <cstdio>

namespace ostrel {

// Empties `report` on SIGINT, SIGTERM, SIGHUP and SIGPIPE from now until it is released; the
// signal then ends the process as it would have. Only one report is guarded at a time: the
// signal handler can reach nothing but process-wide slots. Does nothing for a stream that is not
// a regular file.
class InterruptedReportGuard {
 public:
  explicit InterruptedReportGuard(std::FILE* report);
  ~InterruptedReportGuard();  // releases
  InterruptedReportGuard(const InterruptedReportGuard&) = delete;
  InterruptedReportGuard& operator=(const InterruptedReportGuard&) = delete;

  // The report is complete (or as complete as it will be): a signal from now on leaves it alone.
  void release();

 private:
  bool armed_ = false;
};

}  // namespace ostrel
