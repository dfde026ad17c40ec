// See startup_report.h.
#include "shell/gtk/startup_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quarn::shell::gtk {

bool startup_report_enabled() {
  // Only the exact value "1" turns reporting on; "true", "01" or an empty value leave it off.
  const char* value = std::getenv("QUARN_REPORT_STARTUP");
  return value && std::strcmp(value, "1") == 0;
}

void report_startup(std::string_view event, std::string_view label, std::string_view detail) {
  if (!startup_report_enabled()) return;
  std::string line(event);
  line += ": ";
  line += label;
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  line += '\n';
  // The whole line goes out in one write and is flushed at once, so a waiting reader sees it
  // immediately.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quarn::shell::gtk
