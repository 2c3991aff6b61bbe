/*
** str_jis_test.cpp
** Japanese code conversion: fixed cases, damaged input, and a sweep of every
** JIS X 0208 character against the C library's iconv converters.
*/
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit.h"
#include "os.h"
#include "str.h"

namespace {

constexpr int SJIS = 8, JIS = 9, EUC = 10;

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Converts with iconv; false when the converter refuses the input.
bool iconvConvert(const char *to, const char *from, const std::string &in, std::string *out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buf(in.size() * 4 + 16);
  char *ip = const_cast<char *>(in.data());
  size_t il = in.size();
  char *op = buf.data();
  size_t ol = buf.size();
  bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
            iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (ok) out->assign(buf.data(), static_cast<size_t>(op - buf.data()));
  return ok;
}

std::string convert(const std::string &src, int from, int to) {
  std::vector<char> dst(2 * src.size() + 1, '\x7f');
  const char *r = STRconvertCodeSet(src.c_str(), from, dst.data(), to);
  return r;
}

}  // namespace

TEST(StrJis, SingleCharacterConversions) {
  struct Case {
    int set;
    unsigned code, internal;
  } cases[] = {
      {SJIS, 0x82A0, 0x2422}, {EUC, 0xA4A2, 0x2422}, {JIS, 0x2422, 0x2422},
      {EUC, 0xB0A1, 0x3021},  {SJIS, 0x889F, 0x3021}, {SJIS, 0x8140, 0x2121},
      {SJIS, 0x817E, 0x215F}, {SJIS, 0x8180, 0x2160}, {SJIS, 0x819E, 0x217E},
      {SJIS, 0x819F, 0x2221}, {SJIS, 0x9FFC, 0x5E7E}, {SJIS, 0xE040, 0x5F21},
      {SJIS, 0xEAA4, 0x7426}, {EUC, 0xF4A6, 0x7426},  {SJIS, 0x41, 0x141},
      {SJIS, 0x5C, 0x205C},   {SJIS, 0xB1, 0x20B1},   {EUC, 0x41, 0x141},
      {1, 0xE9, 0x1E9},       {3, 0x41, 0x341},
      // The Shift-JIS user area (leads 240-243) gives the rows past 0x7E.
      {SJIS, 0xF040, 0x7F21}, {SJIS, 0xF3FC, 0x867E}, {JIS, 0x867E, 0x867E},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << " code 0x" << std::hex << c.code);
    EXPECT_EQ(STRtoInternal(c.set, c.code), c.internal);
    EXPECT_EQ(STRfromInternal(c.set, c.internal), c.code);
  }
}

TEST(StrJis, CodesWithoutRepresentationGiveZero) {
  struct Case {
    int set;
    unsigned code;
  } toInternal[] = {
      {EUC, 0xB1},    {EUC, 0xA1A0}, {EUC, 0xF5A1}, {EUC, 0xA121}, {SJIS, 0x8130},
      {SJIS, 0x817F}, {SJIS, 0x81FD}, {SJIS, 0xA040}, {SJIS, 0xF440}, {JIS, 0x1B24},
      {JIS, 0x241B},  {JIS, 0x41},   {11, 0x41},    {13, 0x2422},  {0, 0x41},
  };
  for (const auto &c : toInternal)
    EXPECT_EQ(STRtoInternal(c.set, c.code), 0u) << "set " << c.set << " code 0x" << std::hex << c.code;
  struct Out {
    int set;
    unsigned internal;
  } fromInternal[] = {
      {1, 0x2422},  {7, 0x2422},   {13, 0x2422}, {SJIS, 0x2110}, {EUC, 0x217F},
      {EUC, 0x8721}, {EUC, 0x1FFF}, {EUC, 0x41},  {SJIS, 0x1E9},  {EUC, 0x3E9},
      // Rows past 0x7F would need an EUC lead byte above 255.
      {EUC, 0x8021}, {EUC, 0x867E},
  };
  for (const auto &c : fromInternal)
    EXPECT_EQ(STRfromInternal(c.set, c.internal), 0u) << "set " << c.set << " internal 0x" << std::hex
                                                     << c.internal;
  // A single-byte character above 127 passes only into its own set.
  EXPECT_EQ(STRfromInternal(3, 0x3E9), 0xE9u);
}

TEST(StrJis, LeadBytesAndCharacterWidths) {
  for (int b = 0; b < 256; ++b) {
    bool sjis = (b >= 129 && b <= 159) || (b >= 224 && b <= 243);
    bool euc = b >= 161 && b <= 244;
    EXPECT_EQ(STRisLeadByte(SJIS, b), sjis ? 1 : 0) << b;
    EXPECT_EQ(STRisLeadByte(EUC, b), euc ? 1 : 0) << b;
    EXPECT_EQ(STRisLeadByte(JIS, b), 0);
    EXPECT_EQ(STRisLeadByte(1, b), 0);
  }
  struct Case {
    int set;
    std::string text;
    int width;
  } cases[] = {
      {1, "\xE9x", 1},       {SJIS, "\x82\xA0", 2}, {SJIS, "\xB1x", 1}, {EUC, "\xA4\xA2", 2},
      {EUC, "\x8E\xB1", 1},  {JIS, "\x24\x22", 2},  {13, "ab", 2},      {11, "ab", 0},
      {SJIS, "\x82", 1},     {EUC, "\xA4", 1},      {JIS, "a", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(STRcharBytes(c.set, c.text.c_str()), c.width) << c.set << " " << c.text;
}

TEST(StrJis, StringConversionsBetweenSets) {
  const std::string sjis = bytes({'A', 0x82, 0xA0, 'b', 0x88, 0x9F});
  const std::string euc = bytes({'A', 0xA4, 0xA2, 'b', 0xB0, 0xA1});
  EXPECT_EQ(convert(sjis, SJIS, EUC), euc);
  EXPECT_EQ(convert(euc, EUC, SJIS), sjis);
  EXPECT_EQ(convert(bytes({0x82, 0xA0}), SJIS, JIS), bytes({0x24, 0x22}));
  // 0x5C and half-width katakana pass as that single byte into every set.
  for (int target : {1, EUC, JIS, 5})
    EXPECT_EQ(convert(bytes({0x5C, 0xB1, 0xDF}), SJIS, target), bytes({0x5C, 0xB1, 0xDF})) << target;
  // ASCII passes unchanged between sets 1, 8 and 10.
  const std::string ascii = "plain ASCII text 0123 ~";
  for (int from : {1, SJIS, EUC})
    for (int to : {1, SJIS, EUC}) EXPECT_EQ(convert(ascii, from, to), ascii) << from << "->" << to;
  // A two-byte character has no code in a single-byte set: the output ends.
  EXPECT_EQ(convert(bytes({'a', 0xA4, 0xA2, 'b'}), EUC, 1), "a");
  // A user-area character beyond EUC ends the output too, with nothing
  // written after the terminator.
  unsigned short codes[8];
  ASSERT_EQ(STRdecodeString(bytes({'a', 0xF1, 0x40, 'b'}).c_str(), SJIS, codes), 3);
  char out[16];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(STRencodeString(codes, out, EUC), 1);
  EXPECT_EQ(std::string(out, 2), std::string("a\0", 2));
}

TEST(StrJis, SameSetReturnsTheSourceItself) {
  char src[] = "\x82\xA0 text";
  char dst[32] = "untouched";
  EXPECT_EQ(STRconvertCodeSet(src, SJIS, dst, SJIS), src);
  EXPECT_STREQ(dst, "untouched");
  EXPECT_EQ(STRconvertCodeSet(src, SJIS, dst, EUC), dst);
}

TEST(StrJis, FailedWorkBufferLeavesAnEmptyDestination) {
  char dst[16];
  std::memset(dst, 'x', sizeof dst);
  OSfailAllocation(1);
  char *r = STRconvertCodeSet("abc", SJIS, dst, EUC);
  OSfailAllocation(0);
  EXPECT_EQ(r, dst);
  EXPECT_STREQ(dst, "");
}

TEST(StrJis, DamagedInputNeverReadsPastTheEnd) {
  // Each input sits at the end of an exactly sized heap copy, so a decoder
  // that swallows the terminator and reads on is caught by the sanitizer.
  struct Case {
    int set;
    std::string text;
    std::vector<unsigned short> codes;
  } cases[] = {
      {SJIS, bytes({'a', 0x82}), {0x161}},           // lead byte, then the end
      {EUC, bytes({'a', 0xA4}), {0x161}},            // the same in EUC
      {SJIS, bytes({0x81, 0x20, 'b'}), {}},          // trail below 0x40: no code
      {SJIS, bytes({'x', 0x81, 0x7F, 'b'}), {0x178}},  // 0x7F is no trail byte
      {SJIS, bytes({0xE0, 0xFD}), {}},               // trail above 0xFC
      {EUC, bytes({0xA4, 'z'}), {}},                 // EUC trail below 161
      {EUC, bytes({0x8E, 0xB1}), {}},                // EUC single byte above 127
  };
  for (const auto &c : cases) {
    std::unique_ptr<char[]> heap(new char[c.text.size() + 1]);
    std::memcpy(heap.get(), c.text.c_str(), c.text.size() + 1);
    std::vector<unsigned short> out(c.text.size() + 2, 0xFFFF);
    int n = STRdecodeString(heap.get(), c.set, out.data());
    std::vector<unsigned short> got(out.begin(), out.begin() + n);
    EXPECT_EQ(got, c.codes) << c.text;
    EXPECT_EQ(out[static_cast<size_t>(n)], 0);
  }
  // A lead byte before the end: the character reader stops on the
  // terminator, for both sets with lead bytes.
  const char tail[] = {'a', static_cast<char>(0x82), 0};
  const char eucTail[] = {static_cast<char>(0xA4), 0};
  unsigned short code = 1;
  EXPECT_EQ(STRdecodeChar(tail + 1, SJIS, &code), tail + 2);
  EXPECT_EQ(code, 0);
  code = 1;
  EXPECT_EQ(STRdecodeChar(eucTail, EUC, &code), eucTail + 1);
  EXPECT_EQ(code, 0);
  // Walking by STRcharBytes stops on the terminator, never beyond it.
  EXPECT_EQ(STRcharBytes(SJIS, tail + 1), 1);
}

TEST(StrJis, SingleCharacterEntryPoints) {
  const std::string text = bytes({0x82, 0xA0, 'z'});
  unsigned short code = 1;
  const char *p = STRdecodeChar(text.c_str(), SJIS, &code);
  EXPECT_EQ(code, 0x2422);
  EXPECT_EQ(p, text.c_str() + 2);
  p = STRdecodeChar(p, SJIS, &code);
  EXPECT_EQ(code, 0x17A);
  EXPECT_EQ(p, text.c_str() + 3);
  p = STRdecodeChar(p, SJIS, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(p, text.c_str() + 3);

  char out[4] = {};
  EXPECT_EQ(STRencodeChar(0x2422, out, EUC), 2);
  EXPECT_EQ(std::string(out, 2), bytes({0xA4, 0xA2}));
  EXPECT_EQ(STRencodeChar(0x2422, out, 1), 0);
  EXPECT_EQ(out[0], 0);

  const char *latin = "\xE9!";
  EXPECT_EQ(STRdecodeCharSingle(latin, &code), latin + 1);
  EXPECT_EQ(code, 0x1E9);
  unsigned short codes[4];
  EXPECT_EQ(STRdecodeStringSingle("A\xE9", codes), 2);
  EXPECT_EQ(codes[0], 0x141);
  EXPECT_EQ(codes[1], 0x1E9);
  EXPECT_EQ(codes[2], 0);
  char back[8];
  EXPECT_EQ(STRencodeStringSingle(codes, back), 2);
  EXPECT_STREQ(back, "A\xE9");
  EXPECT_EQ(STRencodeCharSingle(0x1E9, back), 1);
  EXPECT_EQ(static_cast<unsigned char>(back[0]), 0xE9);
}

class StrJisLocale : public kit::SandboxTest {};

TEST_F(StrJisLocale, ConvertsTowardsTheLocaleCodeSet) {
  env.set("LANG", "ja_sjis");
  const std::string euc = bytes({'A', 0xA4, 0xA2});
  char dst[16];
  EXPECT_EQ(std::string(STRconvertToLocale(euc.c_str(), EUC, dst)), bytes({'A', 0x82, 0xA0}));
  unsigned short codes[] = {0x3021, 0x141, 0};
  char out[8];
  EXPECT_EQ(STRencodeToLocale(codes, out), 3);
  EXPECT_EQ(std::string(out), bytes({0x88, 0x9F, 'A'}));
  // The code set was read once: a later change of LANG does not count.
  env.set("LANG", "C");
  EXPECT_EQ(STRencodeToLocale(codes, out), 3);
}

// Every character of JIS X 0208 that the C library knows, through every
// conversion, compared byte for byte with iconv.
TEST(StrJisSweep, AgreesWithIconvOnEveryJisX0208Character) {
  for (const char *name : {"EUC-JP", "SHIFT_JIS", "ISO-2022-JP"}) {
    iconv_t cd = iconv_open("UTF-8", name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv converter missing: " << name;
    iconv_close(cd);
  }
  std::string allEuc, allSjis;
  std::vector<unsigned short> allInternal;
  int count = 0, mismatches = 0;
  for (int row = 0x21; row <= 0x74; ++row) {
    for (int cell = 0x21; cell <= 0x7E; ++cell) {
      const std::string euc = bytes({row | 0x80, cell | 0x80});
      std::string utf8, sjis, iso;
      if (!iconvConvert("UTF-8", "EUC-JP", euc, &utf8)) continue;
      ++count;
      ASSERT_TRUE(iconvConvert("SHIFT_JIS", "EUC-JP", euc, &sjis));
      ASSERT_TRUE(iconvConvert("ISO-2022-JP", "EUC-JP", euc, &iso));
      ASSERT_EQ(iso.size(), 8u);  // ESC $ B, two bytes, ESC ( B
      const std::string jis = iso.substr(3, 2);
      const unsigned internal = static_cast<unsigned>(row << 8 | cell);
      const unsigned eucCode = static_cast<unsigned>((row | 0x80) << 8 | (cell | 0x80));
      const unsigned sjisCode = static_cast<unsigned char>(sjis[0]) << 8 | static_cast<unsigned char>(sjis[1]);
      const unsigned jisCode = static_cast<unsigned char>(jis[0]) << 8 | static_cast<unsigned char>(jis[1]);
      bool ok = STRtoInternal(EUC, eucCode) == internal && STRtoInternal(SJIS, sjisCode) == internal &&
                STRtoInternal(JIS, jisCode) == internal && STRfromInternal(EUC, internal) == eucCode &&
                STRfromInternal(SJIS, internal) == sjisCode && STRfromInternal(JIS, internal) == jisCode &&
                convert(euc, EUC, SJIS) == sjis && convert(sjis, SJIS, EUC) == euc &&
                convert(sjis, SJIS, JIS) == jis && convert(euc, EUC, JIS) == jis;
      if (!ok && ++mismatches <= 10) ADD_FAILURE() << "JIS 0x" << std::hex << internal;
      allEuc += euc;
      allSjis += sjis;
      allInternal.push_back(static_cast<unsigned short>(internal));
    }
  }
  EXPECT_EQ(count, 6879);
  EXPECT_EQ(mismatches, 0);

  // The whole set as one string, both ways, and through the internal codes.
  std::string iconvSjis;
  ASSERT_TRUE(iconvConvert("SHIFT_JIS", "EUC-JP", allEuc, &iconvSjis));
  EXPECT_EQ(iconvSjis, allSjis);
  EXPECT_EQ(convert(allEuc, EUC, SJIS), allSjis);
  EXPECT_EQ(convert(allSjis, SJIS, EUC), allEuc);
  std::vector<unsigned short> decoded(allSjis.size() + 1);
  ASSERT_EQ(STRdecodeString(allSjis.c_str(), SJIS, decoded.data()), count);
  decoded.resize(static_cast<size_t>(count));
  EXPECT_EQ(decoded, allInternal);
  allInternal.push_back(0);
  std::vector<char> encoded(2 * allInternal.size() + 1);
  EXPECT_EQ(STRencodeString(allInternal.data(), encoded.data(), EUC), 2 * count);
  EXPECT_EQ(std::string(encoded.data()), allEuc);
}
