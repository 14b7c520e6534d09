// Finding and unpacking the file pack: the library first and raw, every other module inflated by it.
#include "startup/file_pack.h"

#include "core/error_message.h"
#include "startup/runtime_files.h"
#include "vtrs2/compression.h"
#include "win32/kernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "vtrformat/bytes.h"

using namespace win32;

namespace vtrrt {

namespace {

constexpr DWORD CopyBlockSize = 32768;
constexpr DWORD ChecksumBlockSize = 32768;

bool IsObjectExtension(std::u16string_view name) {
    constexpr std::u16string_view extension = u".vxe";
    return name.size() >= extension.size() &&
           EqualsIgnoringCase(name.substr(name.size() - extension.size()), extension);
}

bool SeekTo(HANDLE file, DWORD position) {
    return SetFilePointer(file, static_cast<LONG>(position), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

DWORD Tell(HANDLE file) {
    return SetFilePointer(file, 0, nullptr, FILE_CURRENT);
}

// A little-endian field read whole from the file.
template <typename T> int ReadField(HANDLE file, T& value) {
    return vtrformat::ReadFieldFrom(
        [file](BYTE* bytes, std::size_t n) { return ReadFileExact(file, bytes, static_cast<DWORD>(n)); },
        value);
}

int ReadPackHeader(HANDLE file, FilePackHeader& header) {
    std::array<BYTE, FilePackHeaderSize> bytes;
    if (int code = ReadFileExact(file, bytes.data(), FilePackHeaderSize)) return code;
    DWORD* fields[] = {&header.magic1,     &header.magic2,  &header.headerSize, &header.dataOffset,
                       &header.reserved16, &header.options, &header.reserved24, &header.entryCount};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = vtrformat::GetU32(bytes.data() + i * 4);
    return 0;
}

// Ends the unpacking on damage in the pack (`code`), saying where and why.
int Damaged(RuntimeFiles& files, int code, std::u16string where, std::u16string_view why) {
    files.packDamage = std::move(where) + u": " + std::u16string(why);
    return code;
}

// The words of the format's reasons, which are ASCII.
std::u16string Words(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

int ReadName(HANDLE file, DWORD index, std::u16string& name, RuntimeFiles& files) {
    WORD length = 0;
    if (int code = ReadField(file, length)) return code;
    // A name of no length, or longer than any taken, is not read: the entry is told by its number.
    if (length == 0 || length > MaxPackNameLength)
        return Damaged(files, ErrorBadFilePack, u"the name of entry " + Words(std::to_string(index + 1)),
                       Words(vtrformat::PackNameFaultReason(vtrformat::PackNameFault::Length, length)));
    std::vector<BYTE> bytes(length * 2u);
    if (int code = ReadFileExact(file, bytes.data(), length * 2u)) return code;
    name.resize(length);
    for (WORD i = 0; i < length; ++i)
        name[i] = static_cast<char16_t>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
    return 0;
}

// A stored size must fit in what is left of the file, so that neither the copy nor the inflater runs past the
// pack, and so that a size with its top bit set never reaches the stream layer as a negative count.
bool FitsInFile(HANDLE file, DWORD size) {
    DWORD position = Tell(file);
    DWORD length = GetFileLength(file);
    return position != INVALID_SET_FILE_POINTER && position <= length && size <= length - position;
}

int CopyRaw(HANDLE from, HANDLE to, DWORD size) {
    std::vector<BYTE> block(std::min(size, CopyBlockSize));
    while (size > 0) {
        DWORD chunk = std::min(size, CopyBlockSize);
        if (int code = ReadFileExact(from, block.data(), chunk)) return code;
        if (int code = WriteFileExact(to, block.data(), chunk)) return code;
        size -= chunk;
    }
    return 0;
}

int Inflate(HANDLE from, HANDLE to, DWORD size) {
    DWORD start = Tell(from);
    int code = DecompressFileToFile(to, from, static_cast<int>(size));
    // The inflater reads ahead; the next entry starts where this one's stored bytes end.
    if (!SeekTo(from, start + size) && code == 0) code = StreamReadError;
    return code;
}

int VerifyChecksum(HANDLE target, DWORD expected) {
    DWORD length = GetFileLength(target);
    if (!SeekTo(target, 0)) return StreamReadError;
    DWORD sum = ChecksumFile(target, length);
    SetFilePointer(target, 0, nullptr, FILE_END);
    return sum == expected ? 0 : ErrorBadFilePack;
}

bool IsWriteFailure(int code) {
    return code == StreamWriteError || code == StreamDiskFull;
}

// The system's error behind a write that failed with `code`, read at once; the code's own meaning when
// nothing behind it tells more (the inflater moves the files on after it failed, which clears it).
DWORD WriteFailure(int code) {
    const DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) return error;
    return code == StreamDiskFull ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

struct FileCloser {
    HANDLE handle;
    ~FileCloser() { CloseHandle(handle); }
};

int UnpackEntry(HANDLE file, DWORD index, RuntimeFiles& files) {
    std::u16string name;
    if (int code = ReadName(file, index, name, files)) return code;
    // The library must come first (it inflates everything after it), and only once: a second copy would
    // overwrite the module already bound.
    const vtrformat::PackNameFault fault = vtrformat::CheckPackEntry(name, index == 0);
    if (fault != vtrformat::PackNameFault::None)
        return Damaged(files, ErrorBadFilePack, u"entry " + PrintableName(name),
                       Words(vtrformat::PackNameFaultReason(fault, name.size())));
    const bool library = index == 0;

    std::u16string target = files.tempFolder + name;
    files.unpackedFiles.push_back(target);
    DWORD checksum = 0;
    if (int code = ReadField(file, checksum)) return code;
    // The system's reason goes with the failure, for the line that tells it.
    if (CreateFolderPath(target) != 0) {
        files.prepareError = GetLastError();
        return ErrorCannotCreateFolder;
    }
    HANDLE out = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        files.prepareError = GetLastError();
        return ErrorCannotCreateFile;
    }
    FileCloser closer{out};

    DWORD size = 0;
    if (int code = ReadField(file, size)) return code;
    if (!FitsInFile(file, size)) return StreamEndOfData;
    if (library) {
        if (int code = CopyRaw(file, out, size)) {
            if (IsWriteFailure(code)) files.prepareError = WriteFailure(code);
            return code;
        }
        files.libraryPath = target;
    } else if (int code = Inflate(file, out, size)) {
        if (IsWriteFailure(code)) files.prepareError = WriteFailure(code);
        return code == StreamDataError ? Damaged(files, code, u"entry " + PrintableName(name),
                                                 u"its deflated bytes cannot be inflated")
                                       : code;
    }
    if (!IsObjectExtension(name)) return 0;
    const int code = VerifyChecksum(out, checksum);
    return code == ErrorBadFilePack ? Damaged(files, code, u"entry " + PrintableName(name),
                                              u"its bytes do not give the checksum stored with it")
                                    : code;
}

} // namespace

DWORD ChecksumFile(HANDLE file, DWORD count) {
    std::vector<BYTE> block(std::min(count, ChecksumBlockSize));
    DWORD sum = 0;
    while (count > 0) {
        DWORD read = 0;
        if (!ReadFile(file, block.data(), std::min(count, ChecksumBlockSize), &read, nullptr) || read == 0)
            break;
        sum = RollingChecksum(std::span(block.data(), read), sum);
        count -= read;
    }
    return sum;
}

int ReadFileExact(HANDLE file, void* buffer, DWORD count) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, count, &read, nullptr))
        return GetLastError() == ERROR_HANDLE_EOF ? StreamEndOfData : StreamReadError;
    return read < count ? StreamEndOfData : 0;
}

int WriteFileExact(HANDLE file, const void* buffer, DWORD count) {
    DWORD written = 0;
    if (!WriteFile(file, buffer, count, &written, nullptr))
        return GetLastError() == ERROR_DISK_FULL ? StreamDiskFull : StreamWriteError;
    return written < count ? StreamDiskFull : 0;
}

DWORD GetFileLength(HANDLE file) {
    DWORD position = Tell(file);
    DWORD length = SetFilePointer(file, 0, nullptr, FILE_END);
    SeekTo(file, position);
    return length;
}

int FindFilePack(HANDLE file, DWORD start, DWORD length) {
    RuntimeFiles& files = GetRuntimeFiles();
    files.packFound = false;
    DWORD fileLength = GetFileLength(file);
    if (fileLength == INVALID_FILE_SIZE || start >= fileLength || !SeekTo(file, start)) return 0;
    DWORD wanted = std::min(length, fileLength - start);
    // Eight zero bytes behind the window let the last positions be compared without reading past it.
    std::vector<BYTE> window(wanted + 8, 0);
    DWORD read = 0;
    if (!ReadFile(file, window.data(), wanted, &read, nullptr)) return 0;
    for (DWORD i = 0; i < read; ++i) {
        if (vtrformat::GetU32(&window[i]) == FilePackMagic1 &&
            vtrformat::GetU32(&window[i + 4]) == FilePackMagic2) {
            files.packFound = true;
            files.packPosition = start + i;
            return 1;
        }
    }
    return 0;
}

int UnpackFilePack(HANDLE file, DWORD searchStart, DWORD searchLength) {
    RuntimeFiles& files = GetRuntimeFiles();
    files.packDamage.clear();
    if (!FindFilePack(file, searchStart, searchLength) || !SeekTo(file, files.packPosition))
        return ErrorBadFilePack;
    FilePackHeader& header = files.packHeader;
    if (int code = ReadPackHeader(file, header)) return code;
    if (header.dataOffset != 0) {
        // The data offset counts from 32 bytes before the pack; one that leads before the pack or past 4 GB
        // cannot be right.
        std::uint64_t absolute = std::uint64_t{files.packPosition} + header.dataOffset - FilePackHeaderSize;
        if (header.dataOffset < FilePackHeaderSize || absolute > 0xFFFFFFFF)
            return Damaged(files, ErrorBadFilePack, u"its header",
                           u"the offset of its application data is out of range");
        header.dataOffset = static_cast<DWORD>(absolute);
    }
    for (DWORD i = 0; i < header.entryCount; ++i) {
        if (int code = UnpackEntry(file, i, files)) return code;
    }
    return 0;
}

int UnpackFilePack() {
    RuntimeFiles& files = GetRuntimeFiles();
    HANDLE file = CreateFileW(files.programPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ErrorCannotOpenProgram;
    FileCloser closer{file};
    auto imageEnd = FindProgramImageEnd(file);
    if (!imageEnd) return ErrorBadFilePack;
    return UnpackFilePack(file, *imageEnd, FilePackSearchLength);
}

} // namespace vtrrt
