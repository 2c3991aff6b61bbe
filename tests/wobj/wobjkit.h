/*
** wobjkit.h
** The fixture of the window-object tests: an X directory with the shipped
** application defaults, a data directory with the shipped messages and
** bitmaps, and the application shell made on the test's own server.
*/
#ifndef ORVEX_TESTS_WOBJKIT_H
#define ORVEX_TESTS_WOBJKIT_H

#include "xkit.h"

#include <memory>
#include <string>

#include "os.h"
#include "pg.h"

namespace wobjkit {

class PgTest : public kit::XTestBase {
 protected:
  void SetUp() override {
    kit::XTestBase::SetUp();
    if (HasFatalFailure()) return;
    xdir = tmp.mkdir("x");
    kit::makeDirs(xdir + "/defaults/C");
    std::string defaults = kit::readFile(kit::sourceDataDir() + "/x11/defaults/C/Orvex");
    ASSERT_FALSE(defaults.empty());
    tmp.write("x/defaults/C/Orvex", defaults);
    data = tmp.mkdir("DataRoot");
    kit::DataDirBuilder(data).versionFile().layout().shippedMessages();
    tmp.write("DataRoot/bitmaps/orvex.ab", kit::readFile(kit::sourceDataDir() + "/bitmaps/orvex.ab"));
    ASSERT_EQ(OSinit(data.c_str()), 0);
  }
  void TearDown() override { pg.reset(); }

  // The application shell as the start-up makes it: own context, the X
  // directory, the data root set afterwards.
  Pg *makePg(const char *xDir = nullptr) {
    static char name[] = "orvex";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    pg = std::make_unique<Pg>("orvex", "Orvex", xDir ? xDir : xdir.c_str(), &argc, argv, false);
    pg->setDataRoot(data.c_str());
    return pg.get();
  }

  kit::XWatch watch;
  std::string xdir;
  std::string data;
  std::unique_ptr<Pg> pg;
};

// A small XBM: width x height with the given rows of '#' (set) and '.'.
inline std::string xbm(const std::string &name, int width, int height,
                       const std::vector<std::string> &rows) {
  std::string out = "#define " + name + "_width " + std::to_string(width) + "\n#define " + name +
                    "_height " + std::to_string(height) + "\nstatic unsigned char " + name +
                    "_bits[] = {\n";
  bool first = true;
  for (int y = 0; y < height; ++y) {
    for (int xb = 0; xb < (width + 7) / 8; ++xb) {
      int v = 0;
      for (int b = 0; b < 8; ++b) {
        int x = xb * 8 + b;
        if (x < width && y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size()) &&
            rows[y][x] == '#')
          v |= 1 << b;
      }
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02x", v);
      out += (first ? "   " : ", ") + std::string(hex);
      first = false;
    }
  }
  return out + "};\n";
}

}  // namespace wobjkit

#endif
