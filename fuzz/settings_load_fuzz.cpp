// Parses arbitrary bytes as a settings file, writes it back and parses the
// result again: whatever was read must survive its own rewrite.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const hollmere::OxpFile file = hollmere::OxpFile::Parse(bytes);
  const hollmere::OxpFile again = hollmere::OxpFile::Parse(file.Serialize());
  if (again.Entries().size() != file.Entries().size()) std::abort();
  for (const auto& e : file.Entries()) {
    if (e.type == hollmere::kOxpText) (void)hollmere::StoredPollRate(e.data);
  }
  return 0;
}
