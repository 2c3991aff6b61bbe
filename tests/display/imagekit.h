/*
** imagekit.h
** What the image tests share: reading bytes through IMGread, the pixels of
** an image and of a PNM file as RGB, a GIF builder with its own LZW coder,
** and running the ImageMagick and netpbm commands.
*/
#ifndef ORVEX_TESTS_IMAGEKIT_H
#define ORVEX_TESTS_IMAGEKIT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "image.h"
#include "imageP.h"

namespace imgkit {

struct ImageDeleter {
  void operator()(RasterImage *image) const { IMGfree(image); }
};
using Image = std::unique_ptr<RasterImage, ImageDeleter>;

// The bytes as a file read with IMGread (kind, when asked, the kind found).
inline Image readBytes(const std::string &bytes, int pad = IMG_PAD_TOP, int *kind = nullptr) {
  FILE *f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  if (!f) return Image();
  if (!bytes.empty()) {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::rewind(f);
  Image image(_IMGreadKind(f, pad, kind));
  std::fclose(f);
  return image;
}

// Pixels as red, green, blue triples, top row first.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  bool operator==(const Rgb &o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

inline std::ostream &operator<<(std::ostream &os, const Rgb &p) {
  return os << p.width << "x" << p.height << " (" << p.rgb.size() << " bytes)";
}

// Equal sizes and pixels; else where the first difference lies.
inline ::testing::AssertionResult sameRgb(const Rgb &got, const Rgb &want) {
  if (got.width != want.width || got.height != want.height)
    return ::testing::AssertionFailure() << "size " << got << ", wanted " << want;
  for (size_t i = 0; i < got.rgb.size() && i < want.rgb.size(); i++) {
    if (got.rgb[i] != want.rgb[i]) {
      const size_t pixel = i / 3;
      return ::testing::AssertionFailure()
             << "pixel (" << pixel % got.width << ", " << pixel / got.width << ") channel " << i % 3
             << ": " << int(got.rgb[i]) << ", wanted " << int(want.rgb[i]);
    }
  }
  if (got.rgb.size() != want.rgb.size()) return ::testing::AssertionFailure() << "lengths differ";
  return ::testing::AssertionSuccess();
}

// An image read with any pad code as RGB: 1-bit pixels black when set;
// indexed pixels through the colour table (black beyond it). bottomUp says
// whether the buffer holds its rows bottom row first.
inline Rgb toRgb(const RasterImage *image, bool bottomUp = false) {
  Rgb out;
  out.width = image->width;
  out.height = image->height;
  const int64_t unit = image->rowAlignment / 8;
  const int bits = image->bitsPerPixel;
  const int64_t rowBytes = bits == 1 ? (image->width + 7) / 8 : int64_t(image->width) * ((bits + 7) / 8);
  const int64_t stride = (rowBytes + unit - 1) / unit * unit;
  for (int y = 0; y < image->height; y++) {
    const uint8_t *row = image->pixels + (bottomUp ? image->height - 1 - y : y) * stride;
    for (int x = 0; x < image->width; x++) {
      uint8_t r, g, b;
      if (bits == 1) {
        r = g = b = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      } else {
        const unsigned index = row[x * ((bits + 7) / 8) + (bits + 7) / 8 - 1];
        ImgColor c{0, 0, 0, 0};
        if (index < static_cast<unsigned>(image->colorCount)) c = image->colorTable[index];
        r = c.red, g = c.green, b = c.blue;
      }
      out.rgb.insert(out.rgb.end(), {r, g, b});
    }
  }
  return out;
}

// A binary PNM (P4, P5 or P6, comments allowed, maximum value up to 255) as
// RGB; width -1 when it cannot be parsed.
inline Rgb parsePnm(const std::string &s) {
  Rgb out;
  out.width = -1;
  size_t at = 0;
  auto token = [&]() -> std::string {
    for (;;) {
      while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) at++;
      if (at < s.size() && s[at] == '#') {
        while (at < s.size() && s[at] != '\n') at++;
        continue;
      }
      break;
    }
    size_t start = at;
    while (at < s.size() && !std::isspace(static_cast<unsigned char>(s[at]))) at++;
    return s.substr(start, at - start);
  };
  const std::string magic = token();
  if (magic != "P4" && magic != "P5" && magic != "P6") return out;
  const int w = std::stoi(token()), h = std::stoi(token());
  int maxValue = 1;
  if (magic != "P4") maxValue = std::stoi(token());
  if (maxValue > 255) return out;
  at++;  // the single white-space character before the samples
  const auto *p = reinterpret_cast<const uint8_t *>(s.data()) + at;
  const size_t left = s.size() - at;
  const size_t need = magic == "P4" ? size_t((w + 7) / 8) * h : size_t(w) * h * (magic == "P6" ? 3 : 1);
  if (left < need) return out;
  out.width = w;
  out.height = h;
  auto scale = [&](unsigned v) { return static_cast<uint8_t>(maxValue == 255 ? v : v * 255 / maxValue); };
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      if (magic == "P4") {
        const uint8_t v = (p[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        out.rgb.insert(out.rgb.end(), {v, v, v});
      } else if (magic == "P5") {
        const uint8_t v = scale(p[size_t(y) * w + x]);
        out.rgb.insert(out.rgb.end(), {v, v, v});
      } else {
        const uint8_t *q = p + (size_t(y) * w + x) * 3;
        out.rgb.insert(out.rgb.end(), {scale(q[0]), scale(q[1]), scale(q[2])});
      }
    }
  }
  return out;
}

// Runs a shell command; its standard output, and its exit status in *status.
inline std::string run(const std::string &command, int *status = nullptr) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// What ImageMagick makes of a file, as RGB.
inline Rgb magickRgb(const std::string &path) {
  return parsePnm(run("convert '" + path + "' -depth 8 ppm:- 2>/dev/null"));
}

//----- GIF building

inline void putLe16(std::string &s, int v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>((v >> 8) & 255);
}

// Packs codes of the given widths least significant bit first into data
// sub-blocks (the zero-length block closes them unless open is set).
inline std::string packCodes(const std::vector<std::pair<int, int>> &codes, bool open = false) {
  std::string bytes;
  uint32_t acc = 0;
  int n = 0;
  for (auto [code, width] : codes) {
    acc |= uint32_t(code) << n;
    n += width;
    while (n >= 8) {
      bytes += static_cast<char>(acc & 255);
      acc >>= 8;
      n -= 8;
    }
  }
  if (n > 0) bytes += static_cast<char>(acc & 255);
  std::string blocks;
  for (size_t i = 0; i < bytes.size(); i += 255) {
    const size_t len = std::min<size_t>(255, bytes.size() - i);
    blocks += static_cast<char>(len);
    blocks += bytes.substr(i, len);
  }
  if (!open) blocks += '\0';
  return blocks;
}

// GIF LZW coding of the pixels with minimum code size s. clearWhenFull
// emits a clear code when the table fills; otherwise coding goes on at 12
// bits with no new entries.
inline std::vector<std::pair<int, int>> lzwCodes(const std::vector<uint8_t> &pixels, int s,
                                                 bool clearWhenFull = true) {
  std::vector<std::pair<int, int>> codes;
  const int clear = 1 << s, end = clear + 1;
  int width = s + 1, next = end + 1;
  std::map<std::pair<int, int>, int> table;
  codes.push_back({clear, width});
  int prefix = -1;
  for (uint8_t px : pixels) {
    if (prefix < 0) {
      prefix = px;
      continue;
    }
    auto it = table.find({prefix, px});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    codes.push_back({prefix, width});
    if (next < 4096) {
      table[{prefix, px}] = next;
      // The decoder widens once it has added the entry equal to the mask;
      // it adds its entries one code behind the coder.
      if (next == (1 << width) && width < 12) width++;
      next++;
    } else if (clearWhenFull) {
      codes.push_back({clear, width});
      table.clear();
      width = s + 1;
      next = end + 1;
    }
    prefix = px;
  }
  if (prefix >= 0) codes.push_back({prefix, width});
  codes.push_back({end, width});
  return codes;
}

struct GifLayout {
  int width = 4;
  int height = 2;
  int globalBits = 0;          // 0: no global table
  std::vector<ImgColor> global;
  int localBits = 0;           // 0: no local table
  std::vector<ImgColor> local;
  bool interlaced = false;
  int codeSize = 0;            // 0: the table's bits, at least 2
  std::string extensions;      // raw bytes before the image separator
  std::string data;            // raw LZW sub-blocks; empty: coded from pixels
  std::vector<uint8_t> pixels; // in stream order
  std::string signature = "GIF87a";
  int lastScreenByte = 0;
};

inline std::string table(const std::vector<ImgColor> &colours, int bits) {
  std::string s;
  for (int i = 0; i < (1 << bits); i++) {
    ImgColor c = i < static_cast<int>(colours.size()) ? colours[i] : ImgColor{0, 0, 0, 0};
    s += static_cast<char>(c.red);
    s += static_cast<char>(c.green);
    s += static_cast<char>(c.blue);
  }
  return s;
}

inline std::string gif(const GifLayout &g) {
  std::string s = g.signature;
  putLe16(s, g.width);
  putLe16(s, g.height);
  s += static_cast<char>(g.globalBits ? 0x80 | 0x70 | (g.globalBits - 1) : 0);
  s += '\0';
  s += static_cast<char>(g.lastScreenByte);
  if (g.globalBits) s += table(g.global, g.globalBits);
  s += g.extensions;
  s += ',';
  putLe16(s, 0);
  putLe16(s, 0);
  putLe16(s, g.width);
  putLe16(s, g.height);
  s += static_cast<char>((g.localBits ? 0x80 | (g.localBits - 1) : 0) | (g.interlaced ? 0x40 : 0));
  if (g.localBits) s += table(g.local, g.localBits);
  int bits = g.localBits ? g.localBits : g.globalBits;
  int codeSize = g.codeSize ? g.codeSize : (bits < 2 ? 2 : bits);
  s += static_cast<char>(codeSize);
  s += g.data.empty() ? packCodes(lzwCodes(g.pixels, codeSize)) : g.data;
  s += ';';
  return s;
}

}  // namespace imgkit

#endif
