#include "http/json_body.hpp"

namespace service::http {

std::expected<nlohmann::json, ApiError> parse_json_object(const Request& request, EmptyBody empty) {
    if (request.body.size() > k_max_json_body)
        return std::unexpected(ApiError(413, "请求体过大"));
    bool blank = request.body.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank) {
        if (empty == EmptyBody::as_empty_object)
            return nlohmann::json::object();
        return std::unexpected(ApiError(400, "请求体不能为空"));
    }
    // Parsing without exceptions; invalid UTF-8 is a parse error too.
    nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded())
        return std::unexpected(ApiError(400, "请求体不是有效的 JSON"));
    if (!body.is_object())
        return std::unexpected(ApiError(400, "请求体必须是 JSON 对象"));
    return body;
}

std::size_t count_code_points(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

std::string trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(space);
    return std::string(text.substr(first, last - first + 1));
}

const nlohmann::json* FieldReader::find(std::string_view key) const {
    auto found = m_object.find(key);
    return found == m_object.end() ? nullptr : &*found;
}

const nlohmann::json* FieldReader::non_null(std::string_view key, std::string_view label, Nullable nullable,
                                            Presence& presence) {
    const nlohmann::json* value = find(key);
    if (value && value->is_null()) {
        if (nullable == Nullable::no)
            fail(std::string(label) + "不能为空");
        presence = Presence::null;
        return nullptr;
    }
    return value;
}

void FieldReader::fail(std::string message) {
    if (!m_error)
        m_error = std::move(message);
}

std::expected<void, ApiError> FieldReader::result() const {
    if (m_error)
        return std::unexpected(ApiError(400, *m_error));
    return {};
}

Field<std::string> FieldReader::text(std::string_view key, const TextRule& rule) {
    Field<std::string> field;
    const nlohmann::json* value = non_null(key, rule.label, rule.nullable, field.presence);
    if (!value)
        return field;
    std::string label(rule.label);
    if (!value->is_string()) {
        fail(label + "格式不正确");
        return field;
    }
    const auto& text = value->get_ref<const std::string&>();
    if (rule.blank == Blank::refused && trim(text).empty()) {
        fail(label + "不能为空");
        return field;
    }
    if (count_code_points(text) > rule.max_chars) {
        fail(label + "不能超过 " + std::to_string(rule.max_chars) + " 个字符");
        return field;
    }
    field.presence = Presence::value;
    field.value = text;
    return field;
}

Field<std::string> FieldReader::required_text(std::string_view key, const TextRule& rule) {
    if (!find(key))
        fail(std::string(rule.label) + "不能为空");
    return text(key, rule);
}

Field<bool> FieldReader::boolean(std::string_view key, std::string_view label) {
    Field<bool> field;
    const nlohmann::json* value = find(key);
    if (!value)
        return field;
    if (!value->is_boolean()) {
        fail(std::string(label) + "格式不正确");
        return field;
    }
    field.presence = Presence::value;
    field.value = value->get<bool>();
    return field;
}

Field<std::int64_t> FieldReader::integer(std::string_view key, std::string_view label, std::int64_t min,
                                         std::int64_t max, Nullable nullable) {
    Field<std::int64_t> field;
    const nlohmann::json* value = non_null(key, label, nullable, field.presence);
    if (!value)
        return field;
    // Whole numbers only; 25.0 is accepted as 25, 25.5 is not.
    std::optional<std::int64_t> number;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            number = std::nullopt;
        else
            number = value->get<std::int64_t>();
    } else if (value->is_number_float()) {
        double real = value->get<double>();
        if (real == static_cast<double>(static_cast<std::int64_t>(real)) && real > -9e15 && real < 9e15)
            number = static_cast<std::int64_t>(real);
    }
    if (!number) {
        fail(std::string(label) + "格式不正确");
        return field;
    }
    if (*number < min || *number > max) {
        fail(std::string(label) + "超出范围");
        return field;
    }
    field.presence = Presence::value;
    field.value = *number;
    return field;
}

Field<std::vector<std::string>> FieldReader::text_list(std::string_view key, std::string_view label,
                                                       std::size_t max_items, std::size_t max_chars,
                                                       Nullable nullable) {
    Field<std::vector<std::string>> field;
    const nlohmann::json* value = non_null(key, label, nullable, field.presence);
    if (!value)
        return field;
    if (!value->is_array() || value->size() > max_items) {
        fail(std::string(label) + "格式不正确");
        return field;
    }
    for (const auto& item : *value) {
        if (!item.is_string() || count_code_points(item.get_ref<const std::string&>()) > max_chars) {
            fail(std::string(label) + "格式不正确");
            return field;
        }
        field.value.push_back(item.get<std::string>());
    }
    field.presence = Presence::value;
    return field;
}

Field<nlohmann::json> FieldReader::raw(std::string_view key) const {
    Field<nlohmann::json> field;
    const nlohmann::json* value = find(key);
    if (!value)
        return field;
    field.presence = value->is_null() ? Presence::null : Presence::value;
    field.value = *value;
    return field;
}

} // namespace service::http
