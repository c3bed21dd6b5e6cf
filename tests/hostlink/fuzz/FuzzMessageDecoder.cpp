// libFuzzer target: any bytes as a frame header and as call, reply and error bodies. Decoding
// may refuse them, but must never read out of bounds or allocate beyond the input.
#include "hostlink/Wire.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hostlink::wire;
  if (size >= kHeaderSize) {
    try {
      decodeHeader(std::span<const uint8_t, kHeaderSize>(data, kHeaderSize));
    } catch (const DecodeError&) {
    }
  }
  std::span<const uint8_t> body(data, size);
  std::shared_ptr<const void> keeper;
  try {
    Call call = decodeCall(body, keeper);
    // What decodes must encode again.
    encodeCall(1, call);
  } catch (const DecodeError&) {
  }
  try {
    Reply reply = decodeReply(body, keeper);
    encodeReply(1, reply);
  } catch (const DecodeError&) {
  }
  try {
    decodeError(body);
  } catch (const DecodeError&) {
  }
  return 0;
}
