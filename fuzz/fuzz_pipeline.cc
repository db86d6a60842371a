// An arbitrary saved game through the whole pipeline: the search agrees
// with a plain scan, four records decoded and encoded back leave every bit
// as it was, and packing gives the file's bytes back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bits/bit_image.h"
#include "bits/bit_packing.h"
#include "records/locator.h"
#include "records/party_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  BitImageHandle image = makeBitImage({data, size});
  if (!image) std::abort();
  const std::string before(image->bits, static_cast<std::size_t>(image->length));

  const std::string name = "A";
  std::size_t plain = before.find(namePattern(name));
  int32_t found = findCharacter(*image, name);
  if (found != (plain == std::string::npos ? kNotFound : static_cast<int32_t>(plain))) std::abort();
  if (found != kNotFound && image->position != found) std::abort();

  // Without a match, records from a place the input chooses, often cut short.
  int32_t start = found;
  if (found == kNotFound) start = size < 2 ? 0 : (data[0] << 8 | data[1]) % (image->length + 1);
  Party party;
  decodeParty(*image, start, party, false, NoteSink{});
  encodeParty(*image, start, party, NoteSink{});
  if (image->length != static_cast<int32_t>(8 * size)) std::abort();
  if (before.compare(0, before.size(), image->bits, before.size()) != 0) std::abort();

  std::vector<uint8_t> packed(size);
  if (packBitRun(image->bits, size, packed.data()) != size) std::abort();
  if (!std::equal(packed.begin(), packed.end(), data)) std::abort();
  return 0;
}
