#pragma once
// Release notes as the update dialogs show them: the manifest is outside input, so its notes become plain,
// bounded text before they reach a dialog.

#include <cstddef>
#include <optional>
#include <string>

namespace app_lib::update {

inline constexpr std::size_t k_max_notes_chars = 800;

// `notes`, or `fallback` when absent: control characters other than line breaks and tabs dropped, carriage
// returns folded into line breaks, and cut after `k_max_notes_chars` characters with "…". Notes that are not
// UTF-8 (json_read only yields UTF-8, so this is a guard) give `fallback`.
std::string notes_for_dialog(const std::optional<std::string>& notes, const std::string& fallback);

} // namespace app_lib::update
