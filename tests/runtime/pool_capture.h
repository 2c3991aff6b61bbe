/*
** pool_capture.h
** Test fixture of the arena, string-pool and hash-table tests: a data
** directory whose error file names the arguments, and the reports captured.
*/
#ifndef ORVEX_TEST_POOL_CAPTURE_H
#define ORVEX_TEST_POOL_CAPTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "err.h"
#include "kit.h"
#include "os.h"
#include "reports.h"

namespace poolkit {

using kit::Report;

// Every report of the test lands in reports; "6006 nomem <what>" and
// "8011 magic <call>" make the argument visible.
class ReportTest : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    std::string data = tmp.path() + "/data";
    kit::DataDirBuilder(data).versionFile().errors(
        {"3 Warning", "4 Error", "5 Severe", "6 Fatal", "6006 nomem %s", "8011 magic %s"});
    ASSERT_EQ(OSinit(data.c_str()), 0);
  }
  void TearDown() override { OSfailAllocation(0); }
  // The single report expected since the last call, as "number text".
  std::string takeOne() {
    std::vector<Report> got;
    got.swap(reports);
    if (got.size() != 1) return "reports: " + std::to_string(got.size());
    std::string text = got[0].text;
    size_t colon = text.find(": ");
    if (colon != std::string::npos) text = text.substr(colon + 2);
    return std::to_string(got[0].number) + " " + text;
  }
  kit::ReportLog log;
  std::vector<Report> &reports = log.reports;
};

}  // namespace poolkit

#endif
