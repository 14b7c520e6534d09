// Test support for the start-up: a private system temporary folder, and file packs good and bad.
#pragma once

#include "appwriter/file_pack_writer.h"
#include "vtrformat/file_names.h"
#include "win32/kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace startup_test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Points TMPDIR at a fresh folder for one test, so that nothing the run makes or purges is shared.
class PrivateTempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        savedCwd_ = fs::current_path();
        if (const char* old = std::getenv("TMPDIR")) savedTmp_ = old;
        std::string pattern = (fs::temp_directory_path() / "startup-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("TMPDIR", root_.c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(savedCwd_);
        if (savedTmp_) {
            setenv("TMPDIR", savedTmp_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // What the folder holds, as names relative to it.
    std::vector<std::string> Contents() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            names.push_back(fs::relative(entry.path(), root_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;

private:
    fs::path savedCwd_;
    std::optional<std::string> savedTmp_;
};

inline Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The ways a pack can be malformed; each must end the start-up with nothing left behind.
enum class Corruption {
    MissingPack,
    Truncated,
    NameLengthZero,
    NameLengthOver259,
    RootedName,
    DriveName,
    ParentFolderName,
    LongNamePart,
    LongNamePart256,
    NameWithTerminator,
    EmptyNamePart,
    ControlCharacterName,
    TooDeep,
    WrongExtensionChecksum,
    NotDeflated,
    DataOffsetBeforePack,
    LibraryNotFirst,
    LibraryTwice,
    TruncatedInLibrary,
};

// A part of 300 bytes: 150 characters of two bytes each, within the units a name may have.
inline const std::u16string AccentedPart = std::u16string(150, u'\u00e9');
// A part of 256 bytes: one byte a character, the whole name within the 259 units a name may have.
inline const std::u16string LongPart256 = std::u16string(252, u'p') + u".mvx";

inline std::u16string TooDeepName() {
    std::u16string deep;
    for (std::size_t i = 0; i <= vtrformat::MaxPackFolderDepth; ++i)
        deep += u"d/";
    return deep + u"x.mvx";
}

// Each malformation: its name, the name of the module added after the library when the fault lies in a name
// alone, and what the program says of the pack after "the file pack behind the program " (UTF-8).
struct CorruptionCase {
    Corruption corruption;
    const char* name;
    std::optional<std::u16string> badName;
    std::string said;
};

inline const std::vector<CorruptionCase>& CorruptionCases() {
    using enum Corruption;
    const std::string dot = "it has an empty, \".\" or \"..\" part)";
    const std::string longPart = ": a part of it is over 255 bytes, the longest name a file system takes)";
    const std::string length = " units of UTF-16 long, where 1 to 259 are taken)";
    static const std::vector<CorruptionCase> cases = {
        {MissingPack, "MissingPack", {}, {}},
        {Truncated, "Truncated", {}, "is truncated"},
        {NameLengthZero, "NameLengthZero", u"", "is damaged (the name of entry 2: it is 0" + length},
        {NameLengthOver259, "NameLengthOver259", std::u16string(260, u'x'),
         "is damaged (the name of entry 2: it is 260" + length},
        {RootedName, "RootedName", u"/rooted.mvx", "is damaged (entry /rooted.mvx: it begins at a root)"},
        {DriveName, "DriveName", u"C:drive.mvx", "is damaged (entry C:drive.mvx: it names a drive)"},
        {ParentFolderName, "ParentFolderName", u"sub\\..\\..\\escaped.mvx",
         "is damaged (entry sub\\..\\..\\escaped.mvx: " + dot},
        {LongNamePart, "LongNamePart", u"sub\\" + AccentedPart + u".mvx",
         "is damaged (entry sub\\" + win32::ToUtf8(AccentedPart) + ".mvx" + longPart},
        {LongNamePart256, "LongNamePart256", LongPart256,
         "is damaged (entry " + win32::ToUtf8(LongPart256) + longPart},
        {NameWithTerminator, "NameWithTerminator", std::u16string(u"nul\0.mvx", 8),
         "is damaged (entry nul?.mvx: it holds a terminator)"},
        {EmptyNamePart, "EmptyNamePart", u"sub//x.mvx", "is damaged (entry sub//x.mvx: " + dot},
        // Shown with the control character as '?', so that the line stays one.
        {ControlCharacterName, "ControlCharacterName", u"line\nbreak/../x.mvx",
         "is damaged (entry line?break/../x.mvx: " + dot},
        {TooDeep, "TooDeep", TooDeepName(),
         "is damaged (entry " + win32::ToUtf8(TooDeepName()) + ": it lies more than 16 folders deep)"},
        {WrongExtensionChecksum,
         "WrongExtensionChecksum",
         {},
         "is damaged (entry bad.vxe: its bytes do not give the checksum stored with it)"},
        {NotDeflated,
         "NotDeflated",
         {},
         "is damaged (entry junk.mvx: its deflated bytes cannot be inflated)"},
        {DataOffsetBeforePack,
         "DataOffsetBeforePack",
         {},
         "is damaged (its header: the offset of its application data is out of range)"},
        {LibraryNotFirst,
         "LibraryNotFirst",
         {},
         "is damaged (entry ext.vxe: it comes first, where the pack holds the library)"},
        {LibraryTwice,
         "LibraryTwice",
         {},
         "is damaged (entry libvtrs2.so: it is the library's own name, which the pack holds once, first)"},
        {TruncatedInLibrary, "TruncatedInLibrary", {}, "is truncated"},
    };
    return cases;
}

inline const CorruptionCase& CaseOf(Corruption c) {
    const auto& cases = CorruptionCases();
    return *std::find_if(cases.begin(), cases.end(),
                         [c](const CorruptionCase& k) { return k.corruption == c; });
}

inline const char* CorruptionName(Corruption c) {
    return CaseOf(c).name;
}

// Shown by its name in a failure's message.
inline void PrintTo(Corruption c, std::ostream* out) {
    *out << CorruptionName(c);
}

// A pack of the library and two plug-ins, one in a sub-folder, with one malformation.
inline Bytes CorruptPack(Corruption corruption, const Bytes& library) {
    const Bytes extension = Text("object extension module");
    const Bytes movement = Text("movement module");
    appwriter::FilePackWriter writer;
    if (corruption != Corruption::LibraryNotFirst) writer.AddLibrary(library);
    if (const auto& name = CaseOf(corruption).badName) writer.AddFile(*name, movement);
    if (corruption == Corruption::WrongExtensionChecksum)
        writer.AddRawEntry(u"bad.vxe", appwriter::RollingChecksum(extension) + 1,
                           appwriter::Deflate(extension));
    if (corruption == Corruption::NotDeflated)
        writer.AddRawEntry(u"junk.mvx", 0, Text("this is no zlib stream"));
    writer.AddFile(u"ext.vxe", extension);
    writer.AddFile(u"movements\\move.mvx", movement);
    if (corruption == Corruption::LibraryNotFirst) writer.AddLibrary(library);
    if (corruption == Corruption::LibraryTwice) writer.AddLibrary(library);
    if (corruption == Corruption::DataOffsetBeforePack) writer.SetApplicationData(Text("application data"));
    Bytes pack = writer.Write();
    if (corruption == Corruption::MissingPack) return {};
    // An offset below the header's size leads before the pack.
    if (corruption == Corruption::DataOffsetBeforePack) std::fill_n(pack.begin() + 12, 4, 0), pack[12] = 4;
    if (corruption == Corruption::Truncated) pack.resize(pack.size() - 5);
    // The header, the library's entry header (name of 11 units, checksum, size) and half of its bytes.
    if (corruption == Corruption::TruncatedInLibrary) pack.resize(32 + 2 + 22 + 8 + library.size() / 2);
    return pack;
}

} // namespace startup_test
