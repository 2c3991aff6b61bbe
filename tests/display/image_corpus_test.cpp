/*
** image_corpus_test.cpp
** Files made by ImageMagick and netpbm decode to the pixels ImageMagick
** sees in them, and what the writers make reads back the same in
** ImageMagick. The corpus is made afresh by image_corpus.sh.
*/
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image.h"
#include "imageP.h"
#include "imagekit.h"
#include "kit.h"
#include "reports.h"

namespace {

struct Entry {
  std::string file;
  int kind;
  std::string reference;  // "-": ImageMagick's reading of the file itself
};

class ImageCorpus : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    dir = tmp.file("corpus");
    int status = -1;
    imgkit::run("bash '" + kit::sourceDir() + "/tests/display/image_corpus.sh' '" + dir + "' 2>&1",
                &status);
    ASSERT_EQ(status, 0) << "image_corpus.sh failed: are imagemagick and netpbm installed?";
    std::ifstream in(dir + "/manifest");
    Entry e;
    while (in >> e.file >> e.kind >> e.reference) entries.push_back(e);
    ASSERT_GE(entries.size(), 20u);
  }

  imgkit::Image read(const std::string &file, int pad, int *kind = nullptr) {
    FILE *f = std::fopen((dir + "/" + file).c_str(), "rb");
    EXPECT_NE(f, nullptr) << file;
    if (!f) return imgkit::Image();
    imgkit::Image image(_IMGreadKind(f, pad, kind));
    std::fclose(f);
    return image;
  }

  // The writer's output for the image, as ImageMagick reads it back.
  imgkit::Rgb writtenBack(int (*writer)(RasterImage *, FILE *), RasterImage *image, const char *name) {
    const std::string path = dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(writer(image, f), 0) << name;
    std::fclose(f);
    return imgkit::magickRgb(path);
  }

  std::string dir;
  std::vector<Entry> entries;
};

TEST_F(ImageCorpus, DecodesAsImageMagickDoes) {
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.file);
    const imgkit::Rgb want = imgkit::magickRgb(dir + "/" + (e.reference == "-" ? e.file : e.reference));
    ASSERT_GT(want.width, 0) << "ImageMagick cannot read the reference";
    for (int pad : {IMG_PAD_TOP, IMG_PAD_BOTTOM_UP, IMG_PAD_WORD}) {
      kit::ReportLog log;
      int kind = -1;
      imgkit::Image image = read(e.file, pad, &kind);
      ASSERT_TRUE(image) << pad;
      EXPECT_EQ(kind, e.kind);
      EXPECT_TRUE(log.numbers().empty()) << log.reports[0].text;
      // PBM and EPSI keep file order whatever the pad code.
      const bool bottomUp = pad == IMG_PAD_BOTTOM_UP && kind != IMG_KIND_PBM && kind != IMG_KIND_EPSI;
      EXPECT_TRUE(imgkit::sameRgb(imgkit::toRgb(image.get(), bottomUp), want)) << "pad code " << pad;
    }
  }
}

TEST_F(ImageCorpus, WritersReadBackInImageMagick) {
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.file);
    imgkit::Image image = read(e.file, IMG_PAD_TOP);
    ASSERT_TRUE(image);
    const imgkit::Rgb want = imgkit::toRgb(image.get());
    if (IMGdepth(image.get()) == 1) {
      EXPECT_TRUE(imgkit::sameRgb(writtenBack(IMGwritePBM, image.get(), "out.pbm"), want));
    } else {
      EXPECT_TRUE(imgkit::sameRgb(writtenBack(IMGwritePPM, image.get(), "out.ppm"), want));
      bool grey = true;
      for (size_t i = 0; i < want.rgb.size(); i += 3) {
        grey = grey && want.rgb[i] == want.rgb[i + 1] && want.rgb[i + 1] == want.rgb[i + 2];
      }
      if (grey) {
        EXPECT_TRUE(imgkit::sameRgb(writtenBack(IMGwritePGM, image.get(), "out.pgm"), want));
      }
    }
    // The Sun writer repacks the image it is given; the pixels stay.
    EXPECT_TRUE(imgkit::sameRgb(writtenBack(IMGwriteSun, image.get(), "out.ras"), want));
  }
}

TEST_F(ImageCorpus, LocalTableOverAGlobalOne) {
  // ImageMagick's rose.gif with its table moved into the image descriptor
  // and a scrambled copy left as the global table.
  std::string gif = kit::readFile(dir + "/rose.gif");
  ASSERT_GT(gif.size(), 13u);
  const int flags = static_cast<unsigned char>(gif[10]);
  ASSERT_TRUE(flags & 0x80);
  const size_t tableBytes = 3u << ((flags & 7) + 1);
  const std::string table = gif.substr(13, tableBytes);
  size_t at = 13 + tableBytes;
  while (gif[at] == '!') {  // extensions
    at += 2;
    while (gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
    at++;
  }
  ASSERT_EQ(gif[at], ',');
  for (size_t i = 13; i < 13 + tableBytes; i++) gif[i] = static_cast<char>(gif[i] ^ 0x5a);
  gif[at + 9] = static_cast<char>(0x80 | (flags & 7) | (gif[at + 9] & 0x40));
  gif.insert(at + 10, table);
  const std::string path = tmp.write("corpus/local.gif", gif);

  imgkit::Image original = read("rose.gif", IMG_PAD_TOP);
  imgkit::Image local = read("local.gif", IMG_PAD_TOP);
  ASSERT_TRUE(original);
  ASSERT_TRUE(local);
  EXPECT_TRUE(imgkit::sameRgb(imgkit::toRgb(local.get()), imgkit::magickRgb(path)));
  EXPECT_TRUE(imgkit::sameRgb(imgkit::toRgb(local.get()), imgkit::toRgb(original.get())));
  EXPECT_EQ(local->usedCount, static_cast<int>(tableBytes / 3));
}

TEST_F(ImageCorpus, RefusedWhereImageMagickDefaultsDiffer) {
  struct Case {
    std::string command;
    int report;
  } cases[] = {
      // Its default GIF is version 89a.
      {"convert rose: -colors 16 gif:x.gif", 2202},
      // Plain PNM.
      {"convert rose: -colors 16 -compress none ppm:x.ppm", 2202},
      // Its EPSI has an empty line before the preview: no size.
      {"convert rose: -monochrome epsi:x.epsi", 8099},
      // A true-colour Sun raster (depth 24).
      {"convert rose: sun:x.ras", 2202},
      // More than 256 colours in a PPM: read as far as they fit.
      {"convert rose: ppm:x.ppm", 4200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    int status = -1;
    imgkit::run("cd '" + dir + "' && " + c.command + " 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    const std::string file = c.command.substr(c.command.rfind(':') + 1);
    kit::ReportLog log;
    imgkit::Image image = read(file, IMG_PAD_TOP);
    EXPECT_EQ(log.numbers(), std::vector<int>{c.report});
    EXPECT_EQ(static_cast<bool>(image), c.report == 4200);
  }
}

}  // namespace
