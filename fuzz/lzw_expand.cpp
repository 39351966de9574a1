// Feeds arbitrary bytes to the block expander (which must stay inside its buffers and
// end), and checks that whatever it expands compresses and expands back to itself.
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
  if (again.pair().TargetLength >= qv::kCompressCutLength) return 0;
  std::memcpy(buffers.source(), again.target(), again.pair().TargetLength);
  if (qv::ExpandBlock(again.pair().TargetLength, pair) != qv::kExpandDone) std::abort();
  if (pair.TargetLength != plain || std::memcmp(pair.Target, again.source(), plain) != 0)
    std::abort();
  return 0;
}
