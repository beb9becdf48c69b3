#pragma once
// Strict reading of the host's JSON documents (release manifests, the update state): a key repeated in one
// object is an error (the JSON library would keep the last one), required keys and JSON types are checked,
// null counts as absent for optional keys, and unknown keys are ignored. Include only from .cpp files: it
// pulls in the JSON library.

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace app_lib::json_read {

// The parsed document, or the reader's message (with its position) or "duplicate field `key`".
std::expected<nlohmann::json, std::string> parse(std::string_view text);

// `object[key]` checked against the wanted type; "missing field `key`" or "invalid type: ..., expected ...".
std::expected<std::string, std::string> required_string(const nlohmann::json& object, const char* key);
std::expected<bool, std::string> required_bool(const nlohmann::json& object, const char* key);
std::expected<const nlohmann::json*, std::string> required_object(const nlohmann::json& object,
                                                                  const char* key);
// Absent or null: nullopt.
std::expected<std::optional<std::string>, std::string> optional_string(const nlohmann::json& object,
                                                                       const char* key);
std::expected<const nlohmann::json*, std::string> optional_object(const nlohmann::json& object,
                                                                  const char* key);

// "invalid type: integer `3`, expected <what>" for a value of the wrong type.
std::string type_error(const nlohmann::json& value, std::string_view expected);

} // namespace app_lib::json_read
