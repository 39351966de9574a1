// The definition-file loader and the stored-form check on arbitrary bytes: a load either
// fails with its error filled in or gives a set whose stored form loads again, and the
// check never reads past the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "framework/stream/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  catalog::RegisterEngineTypes();
  std::vector<uint8_t> bytes(data, data + size);
  catalog::StoredFormCheck check;
  const bool loaded = catalog::CheckStoredForm(bytes, &check);
  if (!loaded && !check.error.failed()) std::abort();
  if (loaded) {
    if (check.object_bytes <= 0 || check.object_bytes > static_cast<int64_t>(size)) std::abort();
    if (check.object_bytes + check.trailing_bytes != static_cast<int64_t>(size)) std::abort();
    if (check.equal != (check.first_difference < 0)) std::abort();
  }
  stream::MemoryStream in(bytes);
  catalog::DefinitionError error;
  std::unique_ptr<catalog::BackupSet> set = catalog::LoadDefinition(in, &error);
  if (loaded != (set != nullptr)) std::abort();
  if (!set) return 0;
  stream::StreamStatus status;
  std::vector<uint8_t> stored = catalog::StoreDefinition(*set, &status);
  if (status != stream::StreamStatus::kOk) std::abort();
  set.reset();
  stream::MemoryStream again(stored);
  if (!catalog::LoadDefinition(again, &error)) std::abort();
  return 0;
}
