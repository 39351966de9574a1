// Feeds arbitrary bytes to the block expander (which must stay inside its buffers and
// end), and checks that whatever it expands compresses and expands back to itself, and
// that the two-block compressor gives the same streams as the one-block one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compress/block_compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly sized buffers, so that AddressSanitizer sees any step past them.
  qv::BlockBuffers buffers;
  qv::BufferPair& pair = buffers.pair();
  const size_t n = size < qv::kCompressSourceSize ? size : qv::kCompressSourceSize;
  if (n > 0) std::memcpy(buffers.source(), data, n);
  const int result = qv::ExpandBlock(n, pair);
  if (result != qv::kExpandDone && result != qv::kExpandEmpty && result != qv::kExpandBadCode)
    std::abort();
  if (pair.TargetLength > qv::kExpandLimit) std::abort();
  if (result != qv::kExpandDone || pair.TargetLength == 0) return 0;

  // Round trip of the expanded block.
  qv::BlockBuffers again;
  const size_t plain = pair.TargetLength;
  std::memcpy(again.source(), pair.Target, plain);
  qv::CompressBlock(plain, again.pair());
  const size_t stream_length = again.pair().TargetLength;
  if (stream_length >= qv::kCompressCutLength) return 0;
  const uint8_t* const stream = buffers.source();  // kept there by the expander
  std::memcpy(buffers.source(), again.target(), stream_length);
  if (qv::ExpandBlock(stream_length, pair) != qv::kExpandDone) std::abort();
  if (pair.TargetLength != plain || std::memcmp(pair.Target, again.source(), plain) != 0)
    std::abort();

  // The expanded block and its second half, two blocks at once, against one at a time.
  qv::BlockBuffers first;
  qv::BlockBuffers second;
  const size_t half = plain / 2;
  std::memcpy(first.source(), again.source(), plain);
  std::memcpy(second.source(), again.source() + half, plain - half);
  qv::CompressTwoBlocks(plain, first.pair(), plain - half, second.pair());
  std::memmove(again.source(), again.source() + half, plain - half);
  qv::CompressBlock(plain - half, again.pair());
  if (first.pair().TargetLength != stream_length ||
      std::memcmp(first.target(), stream, stream_length) != 0 ||
      second.pair().TargetLength != again.pair().TargetLength ||
      std::memcmp(second.target(), again.target(), again.pair().TargetLength) != 0)
    std::abort();
  return 0;
}
