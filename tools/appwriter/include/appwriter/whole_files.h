// Whole files read and written by the tools, with the system's reason when that fails, for their lines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace appwriter {

// The file's bytes; nothing, with the system's reason in `why`, when it cannot be read whole.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string& why);

// Writes the bytes as the whole file: empty once they are all written, else the system's reason.
std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace appwriter
