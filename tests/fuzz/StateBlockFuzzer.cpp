// libFuzzer target for reading saved blocks: no crash, no sanitizer report, and a
// block with a broken envelope is always refused.
#include "StateBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const int length = static_cast<int> (size > 1 << 20 ? 1 << 20 : size);
    const auto settings = StateBlock::parse (data, length);

    const bool envelopeOk = length > 8 && std::memcmp (data, "VC2!", 4) == 0 &&
                            static_cast<std::int32_t> (data[4] | data[5] << 8 | data[6] << 16 |
                                                       static_cast<std::uint32_t> (data[7]) << 24) > 0;
    if (settings && ! envelopeOk)
        std::abort();
    return 0;
}
