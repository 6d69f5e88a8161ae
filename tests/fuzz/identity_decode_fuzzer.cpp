// Both identity decoders over any nine bytes: they accept only the models that exist and
// write nothing they were not asked to.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <span>

#include "discovery/identity_query.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kIdentityReportLength> answer{};
  std::copy(data, data + std::min(size, answer.size()), answer.begin());
  const std::span<const std::uint8_t, kIdentityReportLength> view(answer);

  std::uint8_t model = 0xEE;
  std::uint8_t sensor = 0xEE;
  if (DecodeMouseIdentity(view, model, sensor)) {
    FUZZ_CHECK(model >= 1 && model <= 5);
    FUZZ_CHECK(sensor <= 3);
  } else {
    FUZZ_CHECK(model == 0xEE);
    FUZZ_CHECK(sensor == 0xEE || sensor <= 3);
  }

  std::uint8_t receiver = 0xEE;
  if (DecodeReceiverIdentity(view, receiver)) {
    FUZZ_CHECK(receiver >= 1 && receiver <= 3);
  } else {
    FUZZ_CHECK(receiver == 0xEE);
  }
  return 0;
}
