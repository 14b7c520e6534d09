// UTF-16 text against UTF-8 and the Windows code pages: UTF-8 by hand, every other code page through iconv.
#include "text.h"

#include "win32/user.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>

namespace win32::detail {

namespace {

static_assert(std::endian::native == std::endian::little, "UTF-16LE is handed to iconv as it lies in memory");

// U+FFFD stands for any input that is not a character: DecodeUtf8 and NextCodePoint return it, and
// the iconv fallbacks below write it as its two little-endian bytes.
constexpr char16_t Replacement = 0xFFFD;
// CP_ACP and CP_THREAD_ACP resolve to this page and CP_OEMCP to the next one; GetACP reports this
// one too.
constexpr UINT SystemAnsiCodePage = 1252;
constexpr UINT SystemOemCodePage = 437;
// Resolves to 10000, which CodePageNames hands to iconv as MACINTOSH.
constexpr UINT CP_MACCP = 2;

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Turns the symbolic code pages into fixed numbers, so that IsAsciiCompatible and IconvName only
// ever see real numbers; any other number passes through unchanged and fails only if iconv_open
// rejects the name made from it.
UINT ResolveCodePage(UINT codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return SystemAnsiCodePage;
    case CP_OEMCP:
        return SystemOemCodePage;
    case CP_MACCP:
        return 10000;
    default:
        return codePage;
    }
}

// Code pages whose bytes below 0x80 are ASCII whatever comes around them.
bool IsAsciiCompatible(UINT cp) {
    // A listed page lets all-ASCII input skip iconv and take the UTF-8 path; a page not listed
    // goes through iconv even when every byte is ASCII.
    return cp == CP_UTF8 || cp == 874 || cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 437 ||
           cp == 850 || cp == 20127 || cp == 54936 || (cp >= 1250 && cp <= 1258) ||
           (cp >= 28591 && cp <= 28605);
}

struct CodePageName {
    UINT codePage;
    const char* name;
};

// Windows numbers whose iconv name is not simply "CP<number>".
constexpr std::array CodePageNames{
    CodePageName{874, "WINDOWS-874"},   CodePageName{932, "WINDOWS-31J"},
    CodePageName{1200, "UTF-16LE"},     CodePageName{1201, "UTF-16BE"},
    CodePageName{10000, "MACINTOSH"},   CodePageName{20127, "ASCII"},
    CodePageName{20866, "KOI8-R"},      CodePageName{20932, "EUC-JP"},
    CodePageName{21866, "KOI8-U"},      CodePageName{28591, "ISO-8859-1"},
    CodePageName{28592, "ISO-8859-2"},  CodePageName{28593, "ISO-8859-3"},
    CodePageName{28594, "ISO-8859-4"},  CodePageName{28595, "ISO-8859-5"},
    CodePageName{28596, "ISO-8859-6"},  CodePageName{28597, "ISO-8859-7"},
    CodePageName{28598, "ISO-8859-8"},  CodePageName{28599, "ISO-8859-9"},
    CodePageName{28603, "ISO-8859-13"}, CodePageName{28605, "ISO-8859-15"},
    CodePageName{50220, "ISO-2022-JP"}, CodePageName{51932, "EUC-JP"},
    CodePageName{51949, "EUC-KR"},      CodePageName{54936, "GB18030"},
    CodePageName{65000, "UTF-7"},
};

// Searches CodePageNames first, then falls back to "CP" and the number, so 1252 gives "CP1252" and
// 437 gives "CP437".
std::string IconvName(UINT cp) {
    for (const auto& entry : CodePageNames)
        if (entry.codePage == cp) return entry.name;
    return "CP" + std::to_string(cp);
}

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in 1252; Windows maps them to the C1 controls of
// the same number, which keeps every byte string round-tripping.
bool Is1252Hole(unsigned value) {
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// iconv descriptors are not shareable between threads, so each thread keeps its own, opened once.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& [key, cd] : descriptors_)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    // The key is the code page and the direction: toWide converts from the page to UTF-16LE,
    // otherwise from UTF-16LE to the page. Every Get resets the descriptor's shift state with the
    // all-null call, so state left by an earlier conversion on this thread cannot carry into the
    // next.
    iconv_t Get(UINT cp, bool toWide) {
        auto key = std::pair{cp, toWide};
        auto it = descriptors_.find(key);
        if (it == descriptors_.end()) {
            const std::string name = IconvName(cp);
            iconv_t cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
            it = descriptors_.emplace(key, cd).first;
        }
        if (it->second != reinterpret_cast<iconv_t>(-1))
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

private:
    // A failed iconv_open is stored as (iconv_t)-1 like any descriptor, so a bad page is tried
    // once per thread; the destructor skips those entries when closing.
    std::map<std::pair<UINT, bool>, iconv_t> descriptors_;
};

// thread_local gives each thread its own cache, whose destructor closes that thread's descriptors
// when the thread ends.
iconv_t Descriptor(UINT cp, bool toWide) {
    thread_local IconvCache cache;
    return cache.Get(cp, toWide);
}

// Each malformed sequence yields one U+FFFD per byte, because decoding resumes at the next byte:
// the cut-off input E2 82 gives two replacements, the E2 for running past the end and the 82 as a
// stray continuation.
std::u16string DecodeUtf8(std::string_view bytes, bool& invalid) {
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        // The lead byte gives the length; a continuation byte (0x80 to 0xBF) arriving here is
        // taken as a 2-byte lead and is then rejected by the 0xC2 bound, as are the overlong leads
        // 0xC0 and 0xC1.
        size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
        char32_t c = b0 >= 0xF0 ? (b0 & 0x07) : b0 >= 0xE0 ? (b0 & 0x0F) : (b0 & 0x1F);
        bool ok = b0 >= 0xC2 && b0 <= 0xF4 && i + length <= bytes.size();
        for (size_t k = 1; ok && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            ok = (b & 0xC0) == 0x80;
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        ok = ok && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
             !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok) {
            invalid = true;
            out.push_back(Replacement);
            ++i;
            continue;
        }
        // Splits a supplementary code point into a pair: U+1F600 less 0x10000 is 0xF600, giving
        // high 0xD800+0x3D = 0xD83D and low 0xDC00+0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

// Reads code points through NextCodePoint, so an unpaired surrogate is written as U+FFFD (EF BF
// BD) and sets invalid, while a U+FFFD already present in the text does not.
std::string EncodeUtf8(std::u16string_view text, bool& invalid) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char16_t first = text[i];
        const char32_t c = NextCodePoint(text, i);
        if (c == Replacement && first != Replacement) invalid = true;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool IsAscii(std::string_view bytes) {
    for (char b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80) return false;
    return true;
}

// Counts any unit from 0x80 up, surrogates included, as non-ASCII, so only text that is ASCII unit
// for unit skips iconv.
bool IsAscii(std::u16string_view text) {
    for (char16_t c : text)
        if (c >= 0x80) return false;
    return true;
}

// Runs iconv over the whole input; `onError` is told where a unit failed and returns how many input bytes to
// skip, or 0 to give up. Some converters take a sequence they cannot convert at the end of the input and
// still report it (CP949 takes a lead byte and a bad trail byte): then `onError` is told the input's size,
// and nothing is left to skip.
template <typename OnError>
bool RunIconv(iconv_t cd, const char* input, size_t inputSize, std::string& out, OnError onError) {
    // iconv takes a non-const input pointer; in advances through the input, and in - input is the
    // byte offset handed to onError.
    char* in = const_cast<char*>(input);
    size_t inLeft = inputSize;
    // Output passes through a fixed chunk; E2BIG only means the chunk filled, so once its bytes
    // are appended the loop simply calls again.
    std::array<char, 1024> chunk;
    while (true) {
        char* outPtr = chunk.data();
        size_t outLeft = chunk.size();
        // With no input left, the call with null input asks the converter for any closing shift
        // sequence.
        const size_t result = inLeft ? iconv(cd, &in, &inLeft, &outPtr, &outLeft)
                                     : iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        const int error = errno;
        out.append(chunk.data(), chunk.size() - outLeft);
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0 && in != nullptr) {
                in = nullptr; // one more call flushes a stateful encoding
                continue;
            }
            return true;
        }
        if (error == E2BIG) continue;
        // A failure with nothing left to point at, during the flush or after the converter took
        // the bad sequence whole, is reported at inputSize; if the handler accepts it, one flush
        // still follows unless this was already the flush.
        if (!in || inLeft == 0) {
            if (onError(inputSize, out) == 0) return false;
            if (!in) return true;
            in = nullptr; // the flush that ends the input
            continue;
        }
        const size_t skip = onError(static_cast<size_t>(in - input), out);
        // A skip of zero, or one past the remaining input, ends the conversion as a failure.
        if (skip == 0 || skip > inLeft) return false;
        in += skip;
        inLeft -= skip;
        // Puts the converter back in its initial shift state before it resumes after the skipped
        // bytes.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

} // namespace

// Requires index < text.size() and advances it by one or two units. A valid pair gives 0x10000 +
// ((high-0xD800)<<10) + (low-0xDC00), so D83D DE00 gives 0x1F600; a lone surrogate gives U+FFFD
// and moves on by one unit.
char32_t NextCodePoint(std::u16string_view text, std::size_t& index) {
    const char16_t unit = text[index++];
    if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) return unit;
    if (IsHighSurrogate(unit) && index < text.size() && IsLowSurrogate(text[index])) {
        const char16_t low = text[index++];
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return Replacement;
}

// Empty optional with the last error set on failure; strict turns any undecodable byte into a
// failure, while non-strict writes U+FFFD for it.
std::optional<std::u16string> DecodeCodePage(UINT codePage, std::string_view bytes, bool strict) {
    const UINT cp = ResolveCodePage(codePage);
    if (cp == CP_UTF8 || (IsAsciiCompatible(cp) && IsAscii(bytes))) {
        bool invalid = false;
        std::u16string text = DecodeUtf8(bytes, invalid);
        if (invalid && strict) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return std::nullopt;
        }
        return text;
    }
    iconv_t cd = Descriptor(cp, true);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    std::string wideBytes;
    const bool ok =
        RunIconv(cd, bytes.data(), bytes.size(), wideBytes, [&](size_t at, std::string& out) -> size_t {
            // When at equals the input size the failure was reported at the end, so byte is 0 and
            // the 1252 branch is not taken.
            const auto byte = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
            // A 1252 hole byte such as 0x81 becomes U+0081, written as the bytes 81 00, and
            // consumes one input byte, even in strict mode.
            if (cp == 1252 && at < bytes.size() && Is1252Hole(byte)) {
                out.append({static_cast<char>(byte), '\0'});
                return 1;
            }
            if (strict) return 0;
            out.append({static_cast<char>(Replacement & 0xFF), static_cast<char>(Replacement >> 8)});
            return 1;
        });
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    // iconv's UTF-16LE bytes are copied straight into char16_t units, which the little-endian
    // assertion at the top makes correct.
    std::u16string text(wideBytes.size() / 2, u'\0');
    std::memcpy(text.data(), wideBytes.data(), text.size() * 2);
    return text;
}

// Returns the bytes together with usedDefault, which records whether defaultChar was written for
// any unit.
std::optional<NarrowResult> EncodeCodePage(UINT codePage, std::u16string_view text, bool strict,
                                           std::string_view defaultChar) {
    const UINT cp = ResolveCodePage(codePage);
    NarrowResult result;
    if (cp == CP_UTF8 || (IsAsciiCompatible(cp) && IsAscii(text))) {
        bool invalid = false;
        result.text = EncodeUtf8(text, invalid);
        if (invalid && strict) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return std::nullopt;
        }
        return result;
    }
    iconv_t cd = Descriptor(cp, false);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    const auto* input = reinterpret_cast<const char*>(text.data());
    const bool ok =
        RunIconv(cd, input, text.size() * 2, result.text, [&](size_t at, std::string& out) -> size_t {
            // Offsets are in bytes, so the unit is at/2; a failure reported at the end maps past
            // the text to Replacement, which is neither a hole nor a surrogate and so gets
            // defaultChar.
            const size_t unit = at / 2;
            const char16_t c = unit < text.size() ? text[unit] : Replacement;
            if (cp == 1252 && Is1252Hole(c)) {
                out.push_back(static_cast<char>(c));
                return 2;
            }
            // A valid pair the page cannot hold becomes one defaultChar and consumes four bytes.
            // Strict mode fails only on unpaired surrogates, so an unmappable but valid character
            // still takes defaultChar.
            const bool pair = IsHighSurrogate(c) && unit + 1 < text.size() && IsLowSurrogate(text[unit + 1]);
            if (strict && !pair && (IsHighSurrogate(c) || IsLowSurrogate(c))) return 0;
            out.append(defaultChar);
            result.usedDefault = true;
            return pair ? 4 : 2;
        });
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    return result;
}

} // namespace win32::detail

namespace win32 {

UINT GetACP() {
    return detail::SystemAnsiCodePage;
}

// With outUnits 0 only the needed size is returned. With sourceBytes -1 the terminating null is
// decoded and counted, so "ab" needs 3 units.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR out,
                        int outUnits) {
    if (!source || sourceBytes == 0 || sourceBytes < -1 || outUnits < 0 || (outUnits > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length = sourceBytes == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceBytes);
    auto text = detail::DecodeCodePage(codePage, {source, length}, (flags & MB_ERR_INVALID_CHARS) != 0);
    if (!text) return 0;
    // A result longer than an int can report is refused rather than returned truncated.
    if (text->size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (outUnits == 0) return static_cast<int>(text->size());
    if (text->size() > static_cast<size_t>(outUnits)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text->data(), text->size() * sizeof(WCHAR));
    return static_cast<int>(text->size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceUnits, LPSTR out, int outBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
    if (!source || sourceUnits == 0 || sourceUnits < -1 || outBytes < 0 || (outBytes > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t length =
        sourceUnits == -1 ? std::char_traits<char16_t>::length(source) + 1 : static_cast<size_t>(sourceUnits);
    // A null or empty defaultChar falls back to "?".
    const std::string_view fallback = defaultChar ? std::string_view(defaultChar) : std::string_view("?");
    auto result = detail::EncodeCodePage(codePage, {source, length}, (flags & WC_ERR_INVALID_CHARS) != 0,
                                         fallback.empty() ? std::string_view("?") : fallback);
    if (!result) return 0;
    // Written before the size checks, so a size-only call with outBytes 0 reports it as well.
    if (usedDefaultChar) *usedDefaultChar = result->usedDefault ? TRUE : FALSE;
    if (result->text.size() > static_cast<size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (outBytes == 0) return static_cast<int>(result->text.size());
    if (result->text.size() > static_cast<size_t>(outBytes)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, result->text.data(), result->text.size());
    return static_cast<int>(result->text.size());
}

// Decodes the OEM text from 437 to UTF-16, then encodes it in 1252 with "?" for characters 1252
// lacks; returns FALSE if either step fails.
BOOL OemToCharA(LPCSTR source, LPSTR out) {
    if (!source || !out) return FALSE;
    const std::string_view oem(source);
    if (oem.empty()) {
        out[0] = 0;
        return TRUE;
    }
    const auto wide = detail::DecodeCodePage(CP_OEMCP, oem, false);
    const auto ansi = wide ? detail::EncodeCodePage(CP_ACP, *wide, false, "?") : std::nullopt;
    // Both code pages give one byte per character, so the text keeps its length and fits where it was.
    if (!ansi || ansi->text.size() != oem.size()) return FALSE;
    std::memcpy(out, ansi->text.data(), ansi->text.size());
    out[ansi->text.size()] = 0;
    return TRUE;
}

// Lenient: unpaired surrogates become U+FFFD and the invalid flag is dropped, so nothing is
// reported.
std::string ToUtf8(std::u16string_view text) {
    bool invalid = false;
    return detail::EncodeUtf8(text, invalid);
}

// Lenient as well: malformed bytes become U+FFFD without any error set.
std::u16string FromUtf8(std::string_view text) {
    bool invalid = false;
    return detail::DecodeUtf8(text, invalid);
}

} // namespace win32
