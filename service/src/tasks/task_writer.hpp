#pragma once

#include "tasks/store.hpp"

#include <string>
#include <vector>

namespace service::http {
class JsonWriter;
}

// The wire record written straight into a reply, byte for byte as task_json's dump: a list of thousands of
// tasks costs one string instead of a document of thousands of objects.
namespace service::tasks {

void write_task(http::JsonWriter& out, const Task& task);
// The list as a JSON array.
std::string task_list_text(const std::vector<Task>& tasks);

} // namespace service::tasks
