/*
** pg_bitmap_names_test.cpp
** Names of bitmaps and icons are files of their directory: a name that
** would lead out of it finds nothing, however the data root is laid out.
*/
#include "wobjkit.h"

#include <string>

namespace {

using wobjkit::PgTest;

TEST_F(PgTest, BitmapNamesHoldingASlashNameNoFile) {
  Pg *p = makePg();
  tmp.write("DataRoot/secret.bm", wobjkit::xbm("secret", 2, 2, {"##", "##"}));
  tmp.write("DataRoot/icons/sub/inner.bm", wobjkit::xbm("inner", 2, 2, {"#.", ".#"}));
  PgBitmap *b = nullptr;
  for (const char *name : {"../secret", "sub/inner", "/etc/passwd"}) {
    watch.clearReports();
    EXPECT_FALSE(p->bitmap(name, nullptr, &b, 0, 0)) << name;
    EXPECT_TRUE(watch.hasReport(6150)) << name;
  }
  // A path the caller gives is still taken as it is.
  EXPECT_TRUE(p->bitmap("../secret", (data + "/secret.bm").c_str(), &b, 0, 0));
  EXPECT_EQ(b->width, 2);
}

}  // namespace
