// Fits the LZMA SDK's decoder, unchanged, to boot time: one call, no allocation, and the kernel's
// final place as its dictionary.
#include "loader/decompress.h"

#include <LzmaDec.h>

#include "loader/globals.h"
#include "loader/workspace.h"
#include "startup/layout.h"

namespace {

static_assert(sizeof(CLzmaProb) == sizeof(uint32_t), "build the SDK with _LZMA_PROB32");

constexpr uint32_t even_odds = 0x400; // half of the decoder's probability scale

// The SDK would set up its model only on meeting the first symbol. Done here, the workspace is
// defined before any stream byte is read, however short the stream or the kernel.
void start_model(CLzmaDec& decoder) {
    uint32_t* const end = decoder.probs + prob_count(decoder.prop.lc, decoder.prop.lp);
    for (uint32_t* entry = decoder.probs; entry != end; ++entry) {
        *entry = even_odds;
    }
    for (UInt32& last_distance : decoder.reps) {
        last_distance = 1;
    }
    decoder.state = 0;
    decoder.needInitState = 0;
}

void start_decoder(CLzmaDec& decoder) {
    decoder.prop.lc = decoder_state.lc;
    decoder.prop.lp = decoder_state.lp;
    decoder.prop.pb = decoder_state.pb;
    // The SDK holds distances to this size. All output stays in reach, so the only bound that
    // matters is the first byte produced, and the SDK tests that too.
    decoder.prop.dicSize = UINT32_MAX;
    decoder.probs = decoder_state.probs;
    decoder.dic = reinterpret_cast<Byte*>(kernel_load_addr);
    decoder.dicBufSize = kernel_size;
    LzmaDec_Init(&decoder);
    start_model(decoder);

    // The stream's first byte carries no information, but the SDK insists on a 0. It gets one
    // here, and the stream from its second byte on.
    decoder.tempBuf[0] = 0;
    decoder.tempBufSize = 1;
}

} // namespace

DecodeResult kernel_decompress() {
    decoder_state.probs = prob_workspace;

    // The build refuses such a size, but one flipped bit in flash makes it, and the kernel would
    // be unpacked over this very code.
    if (kernel_size > address_of(link_address) - kernel_load_addr) {
        return DecodeResult::data_error;
    }
    // No stream at all. If even the header was cut short, payload_remaining has wrapped round.
    if (address_of(payload_cursor) >= address_of(image_end)) {
        return DecodeResult::data_error;
    }

    CLzmaDec decoder;
    start_decoder(decoder);

    SizeT length = payload_remaining - 1;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDec_DecodeToDic(&decoder, kernel_size, payload_cursor + 1, &length,
                                            LZMA_FINISH_ANY, &status);

    // To the SDK a stream that runs out is no error, as more might follow. Here none will.
    const bool unpacked = result == SZ_OK && status != LZMA_STATUS_NEEDS_MORE_INPUT;
    return unpacked ? DecodeResult::success : DecodeResult::data_error;
}
