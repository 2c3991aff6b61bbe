/*
** styleskit.h
** What the stylesheet tests share: sheets written into the working
** directory and loaded, books written and opened, and the reports caught.
*/
#ifndef ORVEX_STYLESKIT_H
#define ORVEX_STYLESKIT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "etkit.h"
#include "os.h"
#include "styles.h"
#include "stylesP.h"

namespace styleskit {

class StylesTest : public etkit::BookTest {
 protected:
  void SetUp() override {
    etkit::BookTest::SetUp();
    OSinit(kit::sourceDataDir().c_str());
    ASSERT_EQ(ERRsetErrorFile((kit::sourceDataDir() + "/config/C/errors.txt").c_str()), 0);
  }
  void TearDown() override {
    for (Styles *s : sheets) Styles::destroy(s);
    for (BookHandle *h : books) ETclose(h);
  }
  // Writes the sheet text into the working directory and loads it; the
  // fixture destroys it.
  Styles *sheet(const std::string &text, bool editing = false, const std::string &name = "s.v") {
    std::string path = tmp.write("work/" + name, text);
    Styles *s = editing ? Styles::loadForEditing(coll().c_str(), path.c_str())
                        : Styles::load(coll().c_str(), path.c_str());
    if (s) sheets.push_back(s);
    return s;
  }
  Styles *keep(Styles *s) {
    if (s) sheets.push_back(s);
    return s;
  }
  BookHandle *open(bookkit::Book &b) {
    BookHandle *h = writeAndOpen(b);
    if (h) books.push_back(h);
    return h;
  }
  // The report texts of a number, in order.
  std::vector<std::string> textsOf(int number) const {
    std::vector<std::string> out;
    for (const kit::Report &r : log.reports)
      if (r.number == number) out.push_back(r.text);
    return out;
  }
  // Reports of the module "Styles" only.
  std::vector<int> styleReports() const {
    std::vector<int> out;
    for (const kit::Report &r : log.reports)
      if (r.module == "Styles") out.push_back(r.number);
    return out;
  }

  std::vector<Styles *> sheets;
  std::vector<BookHandle *> books;
  kit::ReportLog log;
};

inline std::string str(const char *s) { return s ? s : "(null)"; }

}  // namespace styleskit

#endif
