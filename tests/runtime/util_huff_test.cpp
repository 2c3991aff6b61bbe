/*
** util_huff_test.cpp
** The fixed Huffman code: its codes, encoder and both decoders.
*/
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "err.h"
#include "os.h"
#include "util_huff.h"

namespace {

// Message numbers since the last clear. Both decoders report into it, so a comparison of the two
// must clear it before each run.
std::vector<int> reported;
// Unnumbered messages arrive as 0 and are left out.
void collect(void *, const char *, const char *, int number) {
  if (number) reported.push_back(number);
}

// Installs the recording handler for each test and starts with an empty list, so a test's expected
// numbers do not depend on what ran before it.
class UtilHuff : public ::testing::Test {
 protected:
  void SetUp() override {
    reported.clear();
    ERRsetHandler(nullptr, collect, nullptr);
  }
  void TearDown() override { ERRsetHandler(nullptr, nullptr, nullptr); }
};

// Writes a code as a string of 0s and 1s. The code stands at the top of the 32-bit word, its first
// bit in bit 31. The length is needed as well: "000" for 'e' is the value 0 and only len tells how
// many zeros count.
std::string codeText(int byte) {
  int len = 0;
  uint32_t code = UTLhuffmanCode(byte, &len);
  std::string s;
  for (int i = 0; i < len; i++) s += (code >> (31 - i)) & 1 ? '1' : '0';
  return s;
}

std::vector<unsigned char> encode(const std::string &text) {
  // Three bytes a character are enough because the longest code has 22 bits. The extra 8 hold the
  // code of the final NUL and leave the spare byte the encoder insists on.
  std::vector<unsigned char> out(text.size() * 3 + 8);
  // The text goes in as a C string, so it is encoded up to its first NUL byte.
  int n = UTLhuffmanEncode(text.c_str(), out.data(), static_cast<int>(out.size()));
  out.resize(n > 0 ? n : 0);
  return out;
}

// Pins single codes, since data already encoded could not be read back with a changed table.
TEST_F(UtilHuff, KnownCodes) {
  struct {
    int byte;
    const char *code;
  } cases[] = {
      {0, "011110"}, {'\n', "100110"}, {' ', "110"}, {'e', "000"}, {'a', "1000"}, {'E', "10110000"},
  };
  for (const auto &c : cases) EXPECT_EQ(codeText(c.byte), c.code) << "byte " << c.byte;
}

// The tree must reach every byte: the codes form a complete prefix code
// (Kraft sum exactly 1, no code a prefix of another), the longest of 22 bits.
TEST_F(UtilHuff, CodesFormACompletePrefixCode) {
  std::set<std::string> codes;
  int longest = 0;
  unsigned long long kraft = 0;  // in units of 2^-32
  for (int b = 0; b < 256; b++) {
    std::string c = codeText(b);
    ASSERT_FALSE(c.empty()) << b;
    longest = std::max<int>(longest, static_cast<int>(c.size()));
    // A code of n bits covers 2^(32-n) of the 2^32 units: 3 bits give 2^29, 22 bits give 2^10. A
    // sum of exactly 2^32 leaves no bit sequence without a code.
    kraft += 1ull << (32 - c.size());
    codes.insert(c);
  }
  // The set drops duplicates, so 256 entries mean that the codes are distinct.
  EXPECT_EQ(codes.size(), 256u);
  EXPECT_EQ(longest, 22);
  EXPECT_EQ(kraft, 1ull << 32);
  // Comparing neighbours is enough. In sorted order the strings that extend a code follow directly
  // behind it, so if a code is a prefix of another, it is also a prefix of its immediate
  // successor.
  for (auto it = codes.begin(); std::next(it) != codes.end(); ++it) {
    const std::string &next = *std::next(it);
    EXPECT_NE(next.compare(0, it->size(), *it), 0) << *it << " prefixes " << next;
  }
  // The 7 shows that the length is overwritten with 0 for a byte out of range. The second call
  // shows that the length pointer may be null.
  int len = 7;
  EXPECT_EQ(UTLhuffmanCode(256, &len), 0u);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(UTLhuffmanCode(-1, nullptr), 0u);
}

TEST_F(UtilHuff, EncodesKnownVectors) {
  struct {
    std::string text;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"abc", {0x8B, 0x6E, 0x78}},
      {"", {0x78}},
      // blank, e, NUL: 110 000 011110 -> 1100 0001 1110 (padded)
      {" e", {0xC1, 0xE0}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encode(c.text), c.bytes) << c.text;
    char out[16];
    int n = UTLhuffmanDecode(c.bytes.data(), static_cast<int>(c.bytes.size()), out, sizeof out);
    // The decoded length includes the NUL, so " e" gives 3 and the empty text 1.
    ASSERT_EQ(n, static_cast<int>(c.text.size()) + 1) << c.text;
    EXPECT_EQ(std::string(out, n), c.text + '\0');
  }
  EXPECT_TRUE(reported.empty());
}

// The encoder needs strictly fewer bytes than the destination holds.
TEST_F(UtilHuff, EncodeRefusesATooSmallDestination) {
  unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // "abc" takes 3 bytes, so a destination of 3 is refused and one of 4 accepted. By the same rule
  // the single byte of "" does not go into a destination of 1.
  EXPECT_EQ(UTLhuffmanEncode("abc", out, 3), 0);
  EXPECT_EQ(reported, std::vector<int>{2138});
  reported.clear();
  EXPECT_EQ(UTLhuffmanEncode("abc", out, 4), 3);
  EXPECT_EQ(UTLhuffmanEncode("", out, 1), 0);
  EXPECT_EQ(UTLhuffmanEncode(nullptr, out, 4), 0);
  // One message for two refusals: the full destination is reported, the null text is not.
  EXPECT_EQ(reported, std::vector<int>{2138});
}

// Failures of both decoders, compared case by case.
TEST_F(UtilHuff, DecodeFailuresMatchTheTreeWalk) {
  std::vector<unsigned char> abc = encode("abc");
  // The explicit length builds the string from three bytes whose codes are long, so that cutting
  // the source lands inside a code.
  std::vector<unsigned char> longCodes = encode(std::string("\x01\x02\x7f", 3));
  struct {
    const char *what;
    const unsigned char *src;
    int srcLen;
    int size;
    // Counts the NUL: "abc" needs room for 4. A failure gives 0 whatever was decoded before it.
    int expected;
    // 2137 goes with too little room and 2139 with a source that ends before the NUL. With neither
    // room nor bits 2139 is expected, so the end of the source has to be noticed before the lack
    // of room.
    int message;  // 0: none
  } cases[] = {
      {"exact room", abc.data(), 3, 4, 4, 0},
      {"one byte short", abc.data(), 3, 3, 0, 2137},
      {"source cut before NUL", abc.data(), 2, 16, 0, 2139},
      {"empty source", abc.data(), 0, 16, 0, 2139},
      {"no room at all", abc.data(), 3, 0, 0, 2137},
      {"no room and no bits", abc.data(), 0, 0, 0, 2139},
      {"negative room", abc.data(), 3, -5, 0, 2137},
      {"long codes whole", longCodes.data(), static_cast<int>(longCodes.size()), 8, 4, 0},
      {"long codes cut", longCodes.data(), static_cast<int>(longCodes.size()) - 2, 8, 0, 2139},
      {"long codes cut inside the first", longCodes.data(), 1, 8, 0, 2139},
  };
  for (const auto &c : cases) {
    // The same case runs through the table decoder first and then the tree walk.
    for (int walk = 0; walk < 2; walk++) {
      reported.clear();
      char out[16];
      int n = walk ? _UTLhuffmanDecodeWalk(c.src, c.srcLen, out, c.size)
                   : UTLhuffmanDecode(c.src, c.srcLen, out, c.size);
      EXPECT_EQ(n, c.expected) << c.what << (walk ? " (walk)" : " (table)");
      EXPECT_EQ(reported, c.message ? std::vector<int>{c.message} : std::vector<int>{})
          << c.what << (walk ? " (walk)" : " (table)");
    }
  }
}

// Random texts over all bytes, weighted towards text, round-trip through
// both decoders; random damaged inputs give the same result from both.
TEST_F(UtilHuff, RandomRoundTripsAndDamagedInputAgree) {
  std::mt19937 rng(12345);
  const std::string common = "etaoin shrdlu\nETAOIN<>/.,";
  for (int round = 0; round < 600; round++) {
    std::string text;
    int len = static_cast<int>(rng() % 300);
    for (int i = 0; i < len; i++) {
      // Three characters in four come from the common set, the rest from 1 to 255. Zero is left
      // out because encode would stop at it and the round trip would lose the rest.
      int c = rng() % 4 ? common[rng() % common.size()] : static_cast<int>(1 + rng() % 255);
      text += static_cast<char>(c);
    }
    std::vector<unsigned char> coded = encode(text);
    // Even an empty text has the code of its NUL, so an empty result means that the encoder
    // failed.
    ASSERT_FALSE(coded.empty());
    // Exactly the room needed, so each round also tests the limit of the destination.
    std::vector<char> a(text.size() + 1), b(text.size() + 1);
    int na = UTLhuffmanDecode(coded.data(), static_cast<int>(coded.size()), a.data(),
                              static_cast<int>(a.size()));
    int nb = _UTLhuffmanDecodeWalk(coded.data(), static_cast<int>(coded.size()), b.data(),
                                   static_cast<int>(b.size()));
    ASSERT_EQ(na, static_cast<int>(text.size()) + 1);
    ASSERT_EQ(nb, na);
    ASSERT_EQ(std::string(a.data(), na - 1), text);
    ASSERT_EQ(a, b);

    // Flip bits and cut the end; a damaged text need not decode, but both
    // decoders must agree on every byte and on the result.
    std::vector<unsigned char> bad = coded;
    // Flips up to three bits; two flips may hit the same bit and cancel out.
    for (int k = 0; k < 3; k++) bad[rng() % bad.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
    int badLen = static_cast<int>(rng() % (bad.size() + 1));
    std::vector<unsigned char> exact(bad.begin(), bad.begin() + badLen);  // ASan sees overreads
    int size = 1 + static_cast<int>(rng() % 400);
    // Both buffers start with the same filler, so comparing them whole also catches a byte that
    // only one decoder wrote, even when both fail.
    std::vector<char> x(size, 'x'), y(size, 'x');
    reported.clear();
    int nx = UTLhuffmanDecode(exact.data(), badLen, x.data(), size);
    // Saved before the clear, because the second decoder reports into the same vector.
    std::vector<int> rx = reported;
    reported.clear();
    int ny = _UTLhuffmanDecodeWalk(exact.data(), badLen, y.data(), size);
    ASSERT_EQ(nx, ny) << "round " << round;
    ASSERT_EQ(rx, reported) << "round " << round;
    ASSERT_EQ(x, y) << "round " << round;
  }
}

TEST_F(UtilHuff, BuildFailureIsReportedAndRetried) {
  // Nothing has built the tree in this process yet.
  OSfailAllocation(1);
  unsigned char out[8];
  EXPECT_EQ(UTLhuffmanEncode("abc", out, sizeof out), 0);
  EXPECT_EQ(reported, std::vector<int>{8000});
  OSfailAllocation(0);
  // The call that failed now works, so a failed build must not be remembered as done. The 0 passed
  // just before switches the forced failure off.
  EXPECT_EQ(UTLhuffmanEncode("abc", out, sizeof out), 3);
}

}  // namespace
