// The reader of dialog and menu templates: the format's bounded byte reader, with the templates' texts
// (UTF-16, ended by 0) and their text-or-number fields.
#pragma once

#include "win32/types.h"

#include "vtrformat/bytes.h"

#include <algorithm>
#include <optional>
#include <string>

namespace win32 {

class TemplateReader {
public:
    TemplateReader(const BYTE* data, std::size_t size) : data_(data), reader_({data, size}) {}
    bool Word(WORD& out) { return reader_.U16(out); }
    bool Short(SHORT& out) { return reader_.I16(out); }
    bool Dword(DWORD& out) { return reader_.U32(out); }
    bool Byte(BYTE& out) { return reader_.U8(out); }
    bool Skip(std::size_t bytes) { return reader_.Skip(bytes); }
    bool Text(std::u16string& out) {
        out.clear();
        for (WORD w = 0; Word(w);) {
            if (w == 0) return true;
            out.push_back(static_cast<char16_t>(w));
        }
        return false;
    }
    // A string, or 0xFFFF and a number; 0 alone is neither.
    bool TextOrNumber(std::u16string& text, std::optional<WORD>& number) {
        WORD first = 0;
        if (!Word(first)) return false;
        number.reset();
        text.clear();
        if (first == 0) return true;
        if (first == 0xFFFF) {
            WORD n = 0;
            if (!Word(n)) return false;
            number = n;
            return true;
        }
        reader_.Seek(reader_.Position() - sizeof(WORD));
        return Text(text);
    }
    void AlignToDword() {
        const std::size_t end = reader_.Position() + reader_.Left();
        reader_.Seek(std::min(end, (reader_.Position() + 3) & ~std::size_t{3}));
    }
    const BYTE* Here() const { return data_ + reader_.Position(); }

private:
    const BYTE* data_;
    vtrformat::ByteReader reader_;
};

} // namespace win32
