#pragma once
// Where a file the page downloads is saved.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace app_lib::platform {

enum class NameClaim { Claimed, Exists, Failed };

inline constexpr int k_max_download_name_tries = 1000;

// A file in `folder` named after the page's suggestion, reduced to a plain file name (no folders, no leading
// dots, no control characters) so that the page cannot choose where it lands, and numbered "name (1).ext",
// "name (2).ext", … while `claim` finds the name existing. Nothing when a claim fails for another reason (a
// folder that cannot be written would fail every name) or after `k_max_download_name_tries` names.
std::optional<std::filesystem::path>
download_destination(const std::filesystem::path& folder, std::string_view suggested,
                     const std::function<NameClaim(const std::filesystem::path&)>& claim);

} // namespace app_lib::platform
