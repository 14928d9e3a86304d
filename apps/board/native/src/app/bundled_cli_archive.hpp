#pragma once
// Unpacking the shipped tool's gzip-compressed tar archive.
#include <expected>
#include <filesystem>
#include <string>

namespace board::app {

// Unpacks `archive` into `staging` (created with its parents), keeping each
// member's permission bits and modification time. The archive is checked as
// a whole before anything is written: a member named absolutely or with a
// "..", one whose path runs through a link of the archive, a link pointing
// out of the folder, or a member that is not a file, folder or link fails
// the unpacking. The result must hold the program at its top.
std::expected<void, std::string> extract_cli_archive(const std::filesystem::path& archive,
                                                     const std::filesystem::path& staging);

}  // namespace board::app
