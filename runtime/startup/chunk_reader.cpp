/*
 * Reads chunk payloads that are plain, deflate-compressed, enciphered or both, either into a
 * caller's buffer or into a new block. It also keeps one shared record of where the last
 * chunk-list walk failed, so that a load error can name the place of the damage. A compressed
 * payload starts with its u32 uncompressed size, and ReadInflatedSize checks that size before any
 * buffer is sized from it. ReadChunk peeks at that size, rewinds and allocates, then hands off to
 * ReadChunkInto, which chooses one of three paths by the flags.
 */
#include "startup/chunk_reader.h"

#include "core/byte_reader.h"
#include "startup/chunk_cipher.h"

#include "core/error_message.h"

#include "vtrs2/compression.h"
#include "vtrs2/memory.h"
#include "vtrs2/streams.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vtrrt {

using namespace vtrformat;

namespace {

// Deflate's best case packs 1032 bytes into one.
constexpr std::uint64_t DeflateMaxRatio = 1032;

// A little-endian field read whole from the stream.
template <typename T> int ReadField(CInputFile& stream, T& value) {
    return vtrformat::ReadFieldFrom(
        [&stream](std::uint8_t* bytes, std::size_t n) {
            return stream.Read(bytes, static_cast<win32::LONG>(n));
        },
        value);
}

// Zeroes a temporary block before it goes back, so that deciphered bytes do not linger.
struct ScratchBlock {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    ~ScratchBlock() {
        // The memset runs only when a block was allocated; the free follows in every case.
        if (data) std::memset(data, 0, size);
        FreeMemory(&data);
    }
};

// The uncompressed size of a compressed payload, checked against the limits.
int ReadInflatedSize(CInputFile& stream, const ChunkHeader& header, std::uint32_t& size) {
    // The uncompressed size and (plain or enciphered) the compressed size.
    if (header.size < 8) return StreamDataError;
    if (int code = ReadField(stream, size)) return code;
    // The 8 bytes are the two u32 size fields. For example, header.size 108 leaves 100 stored
    // bytes, so at most 100*1032+64 = 103264 bytes may be declared.
    if (size > MaxInflatedSize(header.size - 8)) return StreamDataError;
    return LoadOk;
}

int InflateFromStream(void* destination, std::uint32_t size, CInputFile& stream, std::uint32_t storedSize) {
    COutputMemFile output;
    output.Attach(destination, size);
    int code = DecompressStream(&output, &stream, static_cast<int>(storedSize));
    // Inflated output that ends short of the declared size is refused as well as output that
    // overflows.
    if (code == LoadOk && output.GetSize() != static_cast<int>(size)) code = StreamDataError;
    return code;
}

} // namespace

ChunkFailure& LastChunkFailure() {
    // This is a function-local static, so every load and every nested walk shares one record.
    static ChunkFailure failure;
    return failure;
}

void ClearChunkFailure() {
    ChunkFailure& f = LastChunkFailure();
    f.located = false;
    f.id = NoChunkId;
    // The count and dataOffset fields are left alone. The count only ever grows, which lets
    // WalkChunkList compare it before and after a visit.
    f.offset = 0;
}

void NoteChunkFailure(std::uint32_t id, std::int64_t offset) {
    ChunkFailure& f = LastChunkFailure();
    f.located = true;
    f.id = id;
    f.offset = offset;
    ++f.count;
}

void ReportLoadError(int code, const win32::WCHAR* fileName, std::int32_t frameIndex) {
    // LoadOk and ErrorSilent both end here with no message.
    if (code <= 0) return;
    const ChunkFailure& f = LastChunkFailure();
    // Without a damage code and a noted place, a plain message is shown; the frame index chooses
    // which form.
    if (!IsDamagedDataCode(code) || !f.located) {
        if (frameIndex < 0)
            ShowErrorMessage(nullptr, code, fileName);
        else
            ShowLoadFailure(nullptr, nullptr, frameIndex, FrameFailure::Load, nullptr, code);
        return;
    }
    // The place is given in the file, not in the stream: the walk's header offset plus the offset
    // where the data starts.
    const DamagePlace place{f.id == NoChunkId ? DamagedChunkUnknown : f.id, f.dataOffset + f.offset};
    ShowLoadFailure(nullptr, fileName, frameIndex, FrameFailure::Load, &place, code);
}

std::uint32_t MaxInflatedSize(std::uint32_t storedBytes) {
    // DeflateMaxRatio is 64-bit, so the product cannot wrap. For example, 200000 stored bytes give
    // 206400064, which is capped at 134217728.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(storedBytes * DeflateMaxRatio + 64, MaxInflatedChunk));
}

int ReadChunkHeader(CInputFile& stream, ChunkHeader& header) {
    std::array<std::uint8_t, ChunkHeaderSize> bytes;
    if (int code = stream.Read(bytes.data(), static_cast<int>(bytes.size()))) return code;
    ParseChunkHeader(bytes, header);
    // Sizes of 2^31 and more can never fit, and are not turned into negative seeks.
    const std::int64_t left = static_cast<std::int64_t>(stream.GetSize()) - stream.GetPosition();
    // The comparison is made in 64 bits against the bytes left after the header.
    if (static_cast<std::int64_t>(header.size) > left) return StreamEndOfData;
    return LoadOk;
}

int InflateBlock(void* destination, std::uint32_t capacity, const void* source, std::uint32_t sourceSize) {
    CInputMemFile input;
    input.Attach(source, static_cast<int>(sourceSize));
    COutputMemFile output;
    output.Attach(destination, static_cast<int>(capacity));
    int code = DecompressStream(&output, &input, static_cast<int>(sourceSize));
    if (code == LoadOk && output.GetSize() != static_cast<int>(capacity)) code = StreamDataError;
    return code;
}

int ReadCompressedBlock(void* destination, std::uint32_t capacity, CInputFile& stream) {
    std::uint32_t storedSize = 0;
    if (int code = ReadField(stream, storedSize)) return code;
    const std::int64_t left = static_cast<std::int64_t>(stream.GetSize()) - stream.GetPosition();
    // The stored size must not run past the end of the stream before inflation starts.
    if (static_cast<std::int64_t>(storedSize) > left) return StreamEndOfData;
    return InflateFromStream(destination, capacity, stream, storedSize);
}

int ReadChunkInto(CInputFile& stream, const ChunkHeader& header, void* destination, std::uint32_t capacity,
                  const std::uint8_t* key) {
    const bool compressed = header.flags & ChunkCompressed;
    const bool enciphered = header.flags & ChunkEnciphered;
    std::uint32_t size = header.size;
    if (compressed) {
        if (int code = ReadInflatedSize(stream, header, size)) return code;
    }
    // The capacity is checked against the uncompressed size before any payload byte is read.
    if (capacity < size) return ErrorChunkTooLarge;
    // An enciphered payload with no key fails without a message.
    if (enciphered && !key) return ErrorSilent;

    if (compressed && enciphered) {
        ScratchBlock scratch;
        // The uncompressed-size field is already consumed. The rest, including the enciphered
        // stored-size field, is read whole and deciphered before that field can be read.
        scratch.size = header.size - 4;
        if (!AllocMemory(scratch.size, &scratch.data)) return ErrorOutOfMemory;
        if (int code = stream.Read(scratch.data, static_cast<int>(scratch.size))) return code;
        DecipherChunk(scratch.data, scratch.size, key);
        std::uint32_t storedSize = 0;
        ByteReader(std::span(scratch.data, scratch.size)).U32(storedSize);
        // Subtracting 4 cannot wrap, because ReadInflatedSize guaranteed header.size >= 8.
        if (storedSize > scratch.size - 4) return StreamDataError;
        return InflateBlock(destination, size, scratch.data + 4, storedSize);
    }
    if (compressed) {
        std::uint32_t storedSize = 0;
        if (int code = ReadField(stream, storedSize)) return code;
        // Here the stored-size field is plain, so 8 bytes of fields precede the deflate data.
        if (storedSize > header.size - 8) return StreamDataError;
        return InflateFromStream(destination, size, stream, storedSize);
    }
    // On this path the payload is exactly header.size bytes, deciphered in place when flagged.
    if (int code = stream.Read(destination, static_cast<int>(size))) return code;
    if (enciphered) DecipherChunk(static_cast<std::uint8_t*>(destination), size, key);
    return LoadOk;
}

int ReadChunk(CInputFile& stream, const ChunkHeader& header, std::uint8_t** out, std::uint32_t* size,
              const std::uint8_t* key) {
    *out = nullptr;
    if (size) *size = 0;
    std::uint32_t payloadSize = header.size;
    if (header.flags & ChunkCompressed) {
        // Peek at the uncompressed size, then let ReadChunkInto read the payload from its start.
        const auto start = stream.GetPosition();
        if (int code = ReadInflatedSize(stream, header, payloadSize)) return code;
        // The stream goes back to the payload's start, because ReadChunkInto reads the size field
        // again.
        stream.Seek(start, 0);
    }
    std::uint8_t* block = nullptr;
    if (!AllocZeroedMemory(static_cast<std::size_t>(payloadSize) + 2, &block)) return ErrorOutOfMemory;
    // Only payloadSize is passed as capacity, so the two extra zeroed bytes are never written. On
    // failure the block is freed and *out stays null.
    if (int code = ReadChunkInto(stream, header, block, payloadSize, key)) {
        FreeMemory(&block);
        return code;
    }
    *out = block;
    if (size) *size = payloadSize;
    return LoadOk;
}

int CopyStreamBytes(COutputFile& output, CInputFile& input, std::uint32_t count) {
    constexpr std::uint32_t BlockSize = 32768;
    std::uint8_t* block = nullptr;
    if (!AllocMemory(BlockSize, &block)) return ErrorOutOfMemory;
    int code = LoadOk;
    // The loop stops at the first failed read or write. For example, 70000 bytes go in blocks of
    // 32768, 32768 and 4464.
    while (count > 0 && code == LoadOk) {
        const std::uint32_t n = std::min(count, BlockSize);
        code = input.Read(block, static_cast<int>(n));
        if (code == LoadOk) code = output.Write(block, static_cast<int>(n));
        count -= n;
    }
    FreeMemory(&block);
    return code;
}

} // namespace vtrrt
