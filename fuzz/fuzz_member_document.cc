// Arbitrary bytes as a member document. The reader never crashes and never
// touches the member when it refuses; every document it accepts is written
// back as an equal document (the same JSON value, the names without the
// trailing NULs that a document may give and the writer leaves out), which
// reads back to the same member and writes the same text again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "documents/member_document.h"
#include "tests/record_fixture.h"

namespace {

bool sameRecord(const CharacterRecord& a, const CharacterRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void dropTrailingNuls(nlohmann::json& name) {
  std::string text = name.get<std::string>();
  std::size_t end = text.find_last_not_of('\0');
  name = text.substr(0, end == std::string::npos ? 0 : end + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxMemberDocument) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CharacterRecord record = testing_support::variedRecord();
  const CharacterRecord before = record;
  std::string cause;
  if (!readMemberDocument(text, record, cause)) {
    if (cause.empty() || !sameRecord(record, before)) std::abort();
    return 0;
  }
  std::string written = memberDocument(record);
  nlohmann::json accepted = nlohmann::json::parse(text, nullptr, false);
  nlohmann::json rewritten = nlohmann::json::parse(written, nullptr, false);
  if (accepted.is_discarded() || rewritten.is_discarded()) std::abort();
  dropTrailingNuls(accepted["first_name"]);
  dropTrailingNuls(accepted["second_name"]);
  if (accepted != rewritten) std::abort();
  CharacterRecord again = before;
  if (!readMemberDocument(written, again, cause) || !sameRecord(again, record)) std::abort();
  if (memberDocument(again) != written) std::abort();
  return 0;
}
