// Feeds arbitrary bytes to the zstd block expander as a record's data (it must stay inside
// its one block and allocate nothing per block), and checks that whatever it expands
// compresses and expands back to itself at two levels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compress/block_codec.h"
#include "compress/zstd_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The expander is one per job: one kept across inputs is what a restore does.
  static qv::BlockBuffers buffers;
  qv::BufferPair& pair = buffers.pair();
  const size_t n = size < qv::kCompressSourceSize ? size : qv::kCompressSourceSize;
  const int result = qv::ExpandStored(qv::kMethodZstd, data, n, buffers);
  if (result != qv::kExpandDone && result != qv::kExpandEmpty && result != qv::kExpandBadCode)
    std::abort();
  if (pair.TargetLength > qv::kExpandLimit) std::abort();
  if (result != qv::kExpandDone) {
    if (pair.TargetLength != 0) std::abort();
    return 0;
  }
  if (pair.TargetLength == 0) return 0;

  // Round trip of the expanded block.
  const size_t plain = pair.TargetLength;
  for (int level : {1, 19}) {
    qv::BlockBuffers again;
    std::memcpy(again.source(), pair.Target, plain);
    qv::ZstdCompressor compressor(level);
    compressor.Compress(plain, again.pair());
    const size_t packed = again.pair().TargetLength;
    if (packed >= plain) {
      if (packed != qv::kCompressCutLength) std::abort();
      continue;
    }
    qv::BlockBuffers back;
    if (qv::ExpandStored(qv::kMethodZstd, again.target(), packed, back) != qv::kExpandDone ||
        back.pair().TargetLength != plain || std::memcmp(back.target(), again.source(), plain) != 0)
      std::abort();
  }
  return 0;
}
