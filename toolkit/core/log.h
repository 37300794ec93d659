#pragma once
// The toolkit's log lines go to a sink the host application may set (the
// plug-in routes them into its own log); standard error otherwise.
#include <functional>
#include <string_view>

namespace toolkit {

void set_log_sink(std::function<void(std::string_view)> sink);
void log_line(std::string_view line);

}  // namespace toolkit
