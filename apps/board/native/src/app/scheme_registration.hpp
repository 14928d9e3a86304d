#pragma once
// Makes this executable the current user's handler of the deep-link schemes,
// so that opening an orlim:// link launches (or reaches) the board.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace board::app {

// The schemes of the deep-link configuration.
inline constexpr std::string_view kDeepLinkSchemes[] = {"orlim"};

// Registers every scheme, stopping at the first that fails.
// Linux: a hidden scheme-handler entry under the XDG data home, then
// update-desktop-database and xdg-mime when they are installed.
// Windows: the scheme's keys under HKCU\Software\Classes.
std::expected<void, std::string> register_url_schemes(std::span<const std::string_view> schemes);

// The handler's own name: a user entry named like the package's menu entry
// would hide that entry from the menu.
inline constexpr std::string_view kDesktopEntryName = "orlim-board-url-handler.desktop";
inline constexpr std::string_view kPackageEntryName = "orlim-board.desktop";

// Whether `text` is a handler entry that an earlier board wrote under the
// package's name (any Exec path), which registration removes.
bool is_former_handler_entry(std::string_view text, std::span<const std::string_view> schemes);

// The desktop entry for `executable`; an error when the path cannot be
// written into an Exec line.
std::expected<std::string, std::string> desktop_entry_text(const std::filesystem::path& executable,
                                                           std::span<const std::string_view> schemes);

}  // namespace board::app
