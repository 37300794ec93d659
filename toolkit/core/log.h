#pragma once
// The toolkit's log lines go to a sink the host application may set (the
// plug-in routes them into its own log, under its "toolkit" target); else to
// standard error after "toolkit: ". The lines themselves carry no prefix.
#include <functional>
#include <string_view>

namespace toolkit {

void set_log_sink(std::function<void(std::string_view)> sink);
void log_line(std::string_view line);
// A line said at most once per process: the same line again is dropped.
void log_once(std::string_view line);

}  // namespace toolkit
