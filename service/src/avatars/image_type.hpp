#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace service::avatars {

// The content type of a picture judged by its first bytes: PNG, JPEG, GIF or WebP. Anything else (SVG with
// its scripts included) is not accepted as an avatar, whatever type the uploader claimed.
std::optional<std::string> sniff_image_type(std::string_view bytes);

} // namespace service::avatars
