#pragma once
// The embedded scheme's answers (tallyway://localhost/<path>): the UI bundle the host carries, for the
// window's first page and whenever the disk copy is not in use.

#include "platform/platform.h"
#include "web_root/web_root.h"

#include <string_view>

namespace app_lib {

// A path that is empty or ends in "/" names its "index.html". A file of the table answers 200 with the type
// its extension gives (application/octet-stream when none does); any other path answers 404 with no body.
platform::SchemeResponse answer_embedded(const web_root::AssetTable& assets, std::string_view path);

} // namespace app_lib
