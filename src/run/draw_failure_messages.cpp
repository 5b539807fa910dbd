/*
 * Formats the stored numbers of a failed draw as console text and flushes it, so that it shows at
 * once even on a buffered stream.
 */
#include "run/draw_failure_messages.h"

namespace ostrel {

void writeDrawFailureMessages(std::FILE* console, const DrawFailure& failure) {
  if (failure.pure) {
    // The same allele and count fill both freq places.
    std::fprintf(console,
                 "\n freq[%d] = %d, freq[%d] = %d, cum1 = %10.6f, cum2 = %10.6f, randomNum = %6.4f nalleles = %d \n",
                 failure.lastAllele, failure.lastCount, failure.lastAllele, failure.lastCount, failure.cum1,
                 failure.cum2, failure.randomNum, failure.alleles);
  }
  std::fprintf(console, "\n\n NO GENOTYPE FOUND!!! randomNum = %6.4f \n\n", failure.randomNum);
  std::fflush(console);
}

}  // namespace ostrel
