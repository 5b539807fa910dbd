/*
 * Maps and unmaps word buffers, with both byte lengths computed from the same word count.
 */
#include "analysis/handed_words.h"

#include <sys/mman.h>

#include <new>

namespace ostrel {

WordBuffer::WordBuffer(std::size_t words) {
  // mmap rejects a zero length, so the pointer stays null and release() unmaps nothing.
  if (words == 0) return;
  void* mapped =
      mmap(nullptr, words * sizeof(std::int32_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  words_ = static_cast<std::int32_t*>(mapped);
  size_ = words;
}

void WordBuffer::release() noexcept {
  if (words_ != nullptr) munmap(words_, size_ * sizeof(std::int32_t));
  words_ = nullptr;
  size_ = 0;
}

}  // namespace ostrel
