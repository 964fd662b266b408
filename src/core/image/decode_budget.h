// One memory budget for every decode in the process, whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace tabulon {

// The bytes all decodes running at once may use together (512 MiB unless changed). Changing it
// affects decodes that start afterwards.
void set_decode_memory_budget(std::size_t bytes);
std::size_t decode_memory_budget();

// The bytes decodes run side by side with (the whole budget unless changed): past it a decode
// waits for the others to end and then runs alone, so the share limits how many large decodes
// run at once without refusing any photo the budget admits. The window keeps it below the
// budget, as its previews and pages hold memory beside the decodes.
void set_decode_memory_share(std::size_t bytes);
std::size_t decode_memory_share();

// Thrown by a decode that was told to stop while it waited for its share of the budget, or
// between the strips of its decode.
class DecodeStopped : public std::runtime_error {
 public:
  DecodeStopped() : std::runtime_error("the decode was stopped") {}
};

// A share of the budget, held for one decode. Decodes are admitted in the order they ask while
// the sum of their shares fits the budget, so one that needs most of it waits for the others to
// finish and then runs alone. A decode that would not fit even alone is refused: the constructor
// throws ImageLoadError.
class DecodeMemory {
 public:
  explicit DecodeMemory(std::size_t bytes);
  // As above, but while it waits for room `stopped` is asked every few milliseconds; once it
  // says true the decode gives up its turn and DecodeStopped is thrown.
  DecodeMemory(std::size_t bytes, const std::function<bool()>& stopped);
  ~DecodeMemory();
  DecodeMemory(const DecodeMemory&) = delete;
  DecodeMemory& operator=(const DecodeMemory&) = delete;

 private:
  std::size_t bytes_;
};

// The bytes currently granted, and the decodes waiting for their share; for tests and benchmarks.
std::size_t decode_memory_in_use();
std::size_t decodes_waiting_for_memory();

}  // namespace tabulon
