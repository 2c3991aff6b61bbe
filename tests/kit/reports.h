/*
** reports.h
** Collects the numbered reports a test provokes, through the process-wide
** report handler, with the report stream switched off.
*/
#ifndef ORVEX_KIT_REPORTS_H
#define ORVEX_KIT_REPORTS_H

#include <algorithm>
#include <string>
#include <vector>

#include "err.h"

namespace kit {

struct Report {
  std::string module;
  std::string text;  // "label: text."
  int number;
};

// Every report made while it lives lands in reports (newlines are left
// out); the handler is removed again at its end.
class ReportLog {
 public:
  ReportLog() {
    ERRsetStream(nullptr, nullptr);
    ERRsetHandler(nullptr, &ReportLog::handle, this);
  }
  ~ReportLog() { ERRsetHandler(nullptr, nullptr, nullptr); }
  ReportLog(const ReportLog &) = delete;
  ReportLog &operator=(const ReportLog &) = delete;

  std::vector<int> numbers() const {
    std::vector<int> out;
    for (const Report &r : reports) out.push_back(r.number);
    return out;
  }
  bool has(int number) const {
    return std::any_of(reports.begin(), reports.end(),
                       [number](const Report &r) { return r.number == number; });
  }
  void clear() { reports.clear(); }

  std::vector<Report> reports;

 private:
  static void handle(void *data, const char *module, const char *text, int number) {
    if (!module) return;
    static_cast<ReportLog *>(data)->reports.push_back({module, text ? text : "", number});
  }
};

}  // namespace kit

#endif
