#include "image/payload.h"

#include <LzmaDec.h>
#include <LzmaEnc.h>
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "image/segments.h"
#include "image/text.h"

namespace {

constexpr size_t size_field_width = 8;
constexpr size_t header_size = LZMA_PROPS_SIZE + size_field_width;
constexpr uint64_t unstated_size = UINT64_MAX;

constexpr const char* use_kernel = "give the uncompressed kernel as KERNEL= instead";

// Files that hold a kernel but are not one, by their first bytes.
struct Wrapping {
    std::string_view magic;
    const char* format;
    const char* way_out;
};

constexpr Wrapping wrappings[] = {
    {ELFMAG, "an ELF", "flatten it with objcopy -O binary"},
    {"\x1F\x8B\x08", "a gzip", "unpack it with gzip -d"},
    {"\xFD\x37\x7A\x58\x5A", "an xz", "unpack it with xz -d"},
    {"\x27\x05\x19\x56", "a uImage", "name the flat kernel that it was made from"},
};

ISzAlloc heap{
    .Alloc = [](void*, size_t size) { return std::malloc(size); },
    .Free = [](void*, void* block) { std::free(block); },
};

// The SDK hands the callback a pointer to its interface, which is our first member.
struct ProgressAdapter {
    ICompressProgress interface;
    const Progress* progress;

    static SRes report(void* self, UInt64 done, UInt64 /*written*/) {
        (*static_cast<ProgressAdapter*>(self)->progress)(done);
        return SZ_OK;
    }
};

void check_fit(const std::string& subject, uint64_t kernel_size, const Settings& settings) {
    if (kernel_size > settings.room()) {
        fail(subject, " ", kernel_size, " bytes, but only ", settings.room(), " fit between ",
             hex(settings.load_address), " and the loader at ", hex(settings.link_address),
             "; shrink the kernel or raise LINK_ADDR");
    }
}

void check_stated_size(const std::string& name, uint64_t size, const Settings& settings) {
    if (size == unstated_size) {
        fail(name, " does not state its unpacked size (the field is all ones, as xz and lzma ",
             "write it), but the loader needs the exact size; ", use_kernel);
    }
    if (size > UINT32_MAX) {
        fail(name, " states an unpacked size of ", size, " bytes, but the high half of the size ",
             "field must be 0; ", use_kernel);
    }
    if (size == 0) {
        fail(name, " states an unpacked size of 0 bytes, but a kernel has at least 1; ",
             use_kernel);
    }
    check_fit(name + " unpacks to", size, settings);
}

uint64_t size_field(ByteView payload) {
    uint64_t size = 0;
    for (size_t i = 0; i < size_field_width; ++i) {
        size |= uint64_t{payload[LZMA_PROPS_SIZE + i]} << (8 * i);
    }
    return size;
}

struct Decoded {
    SRes result;
    size_t produced;
    size_t consumed;
};

Decoded decode(ByteView payload, Byte* kernel, size_t size) {
    // Like the loader, look at neither the dictionary size nor the stream's first byte.
    const Byte properties[LZMA_PROPS_SIZE] = {payload[0], 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes stream(payload.begin() + header_size, payload.end());
    if (!stream.empty()) {
        stream[0] = 0;
    }

    // Unlike the loader, insist that the decoder has come to rest at the size in the header.
    SizeT produced = size;
    SizeT consumed = stream.size();
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDecode(kernel, &produced, stream.data(), &consumed, properties,
                                   sizeof properties, LZMA_FINISH_END, &status, &heap);
    return {result, produced, consumed};
}

// The format has no magic number, so the proof is that the file unpacks cleanly, to its stated size
// or to an end marker. Zeros prove nothing: they pass for a stream of any length.
bool is_lzma_alone(ByteView file) {
    if (file.size() < header_size) {
        return false;
    }
    const uint64_t size = size_field(file) == unstated_size ? kseg_size : size_field(file);
    if (size > kseg_size) {
        return false;
    }
    // Left unfilled, a page costs nothing until the decoder reaches it.
    const Decoded trial = decode(file, std::make_unique_for_overwrite<Byte[]>(size).get(), size);
    if (trial.result != SZ_OK) {
        return false;
    }
    const ByteView read = file.subspan(header_size, trial.consumed).subspan(1); // first byte unread
    return std::ranges::any_of(read, [](uint8_t byte) { return byte != 0; });
}

Bytes unpack(const std::string& name, ByteView payload, size_t size) {
    Bytes kernel(size);
    const auto [result, produced, consumed] = decode(payload, kernel.data(), size);
    if (result == SZ_OK && produced == size) {
        return kernel;
    }
    if (result == SZ_ERROR_MEM) {
        fail("out of memory while unpacking ", name);
    }

    std::string fault = "is damaged: it does not unpack to the";
    if (result == SZ_OK) {
        fault = text("has its end marker after ", produced, " of the");
    } else if (result == SZ_ERROR_INPUT_EOF) {
        fault = text("is truncated or damaged: its stream runs out after ", produced, " of the");
    } else if (produced == size) {
        fault = "is damaged or holds more: its stream does not end after the";
    }
    fail(name, " ", fault, " ", size, " bytes that its header states; get an intact copy, or ",
         use_kernel);
}

} // namespace

Bytes compress(ByteView kernel, const Properties& properties, const Progress& progress) {
    CLzmaEncProps options;
    LzmaEncProps_Init(&options);
    options.lc = static_cast<int>(properties.lc);
    options.lp = static_cast<int>(properties.lp);
    options.pb = static_cast<int>(properties.pb);
    options.dictSize = 8 << 20;
    options.fb = 64; // a little smaller and slower than the default 32; more gains nothing

    // Data that does not compress grows by a few per cent at most.
    Bytes payload(header_size + kernel.size() + kernel.size() / 3 + 128);
    SizeT properties_size = LZMA_PROPS_SIZE;
    SizeT stream_size = payload.size() - header_size;
    ProgressAdapter adapter{{ProgressAdapter::report}, &progress};
    const SRes result =
        LzmaEncode(&payload[header_size], &stream_size, kernel.data(), kernel.size(), &options,
                   payload.data(), &properties_size, /*writeEndMark=*/0,
                   progress ? &adapter.interface : nullptr, &heap, &heap);
    if (result != SZ_OK) {
        fail("the LZMA encoder failed with ",
             result == SZ_ERROR_MEM ? "too little memory" : text("error ", result));
    }

    for (size_t i = 0; i < size_field_width; ++i) {
        payload[LZMA_PROPS_SIZE + i] = static_cast<uint8_t>(uint64_t{kernel.size()} >> (8 * i));
    }
    payload.resize(header_size + stream_size);
    return payload;
}

PayloadHeader read_header(const std::string& name, ByteView payload) {
    if (payload.size() < header_size) {
        fail(name, " is ", payload.size(), " bytes, but an LZMA-alone header takes ", header_size,
             "; get an intact copy, or ", use_kernel);
    }
    CLzmaProps properties;
    if (LzmaProps_Decode(&properties, payload.data(), LZMA_PROPS_SIZE) != SZ_OK) {
        fail(name, " starts with the properties byte ", unsigned{payload[0]},
             ", but that of an LZMA-alone file is below 225 (an .xz file is another format); ",
             use_kernel);
    }
    return {{properties.lc, properties.lp, properties.pb}, size_field(payload)};
}

void check_kernel(const std::string& name, ByteView kernel, const Settings& settings) {
    if (kernel.empty()) {
        fail(name, " is empty (0 bytes); name a flat kernel");
    }
    const auto refuse = [&](const char* format, const char* way_out) {
        fail(name, " is ", format, " file, but the loader jumps to the kernel's first byte; ",
             way_out);
    };
    const std::string_view contents(reinterpret_cast<const char*>(kernel.data()), kernel.size());
    for (const auto& [magic, format, way_out] : wrappings) {
        if (contents.starts_with(magic)) {
            refuse(format, way_out);
        }
    }
    if (is_lzma_alone(kernel)) {
        refuse("an LZMA-alone", size_field(kernel) == unstated_size
                                    ? "unpack it with xz -d --format=lzma"
                                    : "give it as PAYLOAD= instead");
    }
    check_fit(name + " is", kernel.size(), settings);
}

void check_payload(const std::string& name, ByteView payload, const Settings& settings) {
    if (payload.empty()) {
        fail(name, " is empty (0 bytes); name an LZMA-alone file");
    }
    const uint64_t size = read_header(name, payload).kernel_size;
    check_stated_size(name, size, settings);
    check_kernel("the kernel in " + name, unpack(name, payload, size), settings);
}
