/*
** util_huff.cpp
** The fixed Huffman code of compressed book text: tree, encoder, decoders.
*/
#include "util_huff.h"

#include "err.h"
#include "os.h"
#include "util_huff.msg"

#include <cstring>

const uint32_t HuffmanFrequencies[256] = {
    20000, 1, 1, 1, 1, 1, 1, 1,  // 0
    1, 1, 21800, 1, 1, 1, 1, 1,  // 8
    1, 1, 1, 1, 1, 1, 1, 1,  // 16
    1, 1, 1, 1, 1, 1, 1, 1,  // 24
    186767, 3, 3702, 104, 7, 11, 119, 1338,  // 32
    1285, 1324, 14, 15, 13432, 2517, 12089, 7939,  // 40
    781, 6147, 1558, 917, 641, 731, 769, 787,  // 48
    2159, 1554, 1040, 444, 15647, 593, 15647, 204,  // 56
    1, 3087, 1948, 4115, 2224, 5446, 2493, 1138,  // 64
    1572, 5387, 437, 577, 1645, 2393, 2394, 1758,  // 72
    8259, 136, 2102, 6010, 5822, 724, 535, 1940,  // 80
    119, 432, 39, 775, 1, 775, 1, 3,  // 88
    1, 78842, 12948, 37179, 36882, 127352, 20461, 16262,  // 96
    43332, 73115, 1517, 7836, 40221, 25893, 76585, 77584,  // 104
    23274, 1056, 62455, 63878, 96058, 25596, 9424, 13834,  // 112
    4374, 15294, 1064, 1, 2, 1, 1, 1,  // 120
    1, 1, 1, 1, 1, 1, 1, 1,  // 128
    1, 1, 1, 1, 1, 1, 1, 1,  // 136
    1, 1, 1, 1, 1, 1, 1, 1,  // 144
    1, 1, 1, 1, 1, 1, 1, 1,  // 152
    1, 1, 1, 1, 1, 1, 1, 1,  // 160
    1, 1, 1, 1, 1, 1, 1, 1,  // 168
    1, 1, 1, 1, 1, 1, 1, 1,  // 176
    1, 1, 1, 1, 1, 1, 1, 1,  // 184
    1, 1, 1, 1, 1, 1, 1, 1,  // 192
    1, 1, 1, 1, 1, 1, 1, 1,  // 200
    1, 1, 1, 1, 1, 1, 1, 1,  // 208
    1, 1, 1, 1, 1, 1, 1, 1,  // 216
    1, 1, 1, 1, 1, 1, 1, 1,  // 224
    1, 1, 1, 1, 1, 1, 1, 1,  // 232
    1, 1, 1, 1, 1, 1, 1, 1,  // 240
    1, 1, 1, 1, 1, 1, 1, 1,  // 248
};

namespace {

constexpr int kLeaves = 256;
constexpr int kNodes = 511;
constexpr int kRoot = 510;
constexpr int kNone = -1;

// Bits looked up at once by the table decoder. Every code of up to this
// many bits is decoded by one lookup; longer codes (rare bytes) continue
// bit by bit from the inner node the lookup reached.
constexpr int kTableBits = 12;

struct HuffNode {
  int parent;
  int child[2];
  long weight;  // a leaf holds its byte value once the tree is built
};

struct HuffEntry {
  uint8_t length;  // code length when at most kTableBits, else 0
  uint8_t byte;
  uint16_t node;   // for length 0: the inner node after kTableBits bits
};

struct HuffState {
  HuffNode nodes[kNodes];
  uint32_t code[kLeaves];
  int length[kLeaves];
  HuffEntry table[1 << kTableBits];
};

HuffState *_huff = nullptr;
bool _huffCleanupRegistered = false;

void _UTLhuffmanFree(void) {
  OSfree(_huff);
  _huff = nullptr;
}

/* Builds the tree by the scan that compressed books were made with: it
** keeps two candidates but drops the first one whenever a lighter node
** comes along instead of moving it to second place, so it does not always
** pick the two lightest nodes. Books depend on this exact tree. */
void _UTLhuffmanBuildTree(HuffState *s) {
  HuffNode *n = s->nodes;
  for (int i = 0; i < kNodes; i++) {
    n[i].parent = kNone;
    n[i].child[0] = n[i].child[1] = kNone;
    n[i].weight = i < kLeaves ? static_cast<long>(HuffmanFrequencies[i]) : -1;
  }
  for (int k = kLeaves; k < kNodes; k++) {
    int first = kNone, second = kNone;
    for (int i = 0; i < k; i++) {
      if (n[i].parent != kNone || n[i].weight == -1) continue;
      if (first == kNone || n[i].weight < n[first].weight) {
        first = i;
      } else if (second == kNone || n[i].weight < n[second].weight) {
        second = i;
      }
    }
    if (second != kNone && n[second].weight < n[first].weight) {
      int t = first;
      first = second;
      second = t;
    }
    n[k].child[0] = first;
    n[k].child[1] = second;
    n[k].weight = n[first].weight + (second != kNone ? n[second].weight : 0);
    n[first].parent = k;
    if (second != kNone) n[second].parent = k;
  }
  for (int i = 0; i < kLeaves; i++) n[i].weight = i;

  // Codes: the path from the root, the root's branch in the top bit.
  for (int b = 0; b < kLeaves; b++) {
    uint32_t bits = 0;
    int len = 0;
    for (int c = b; n[c].parent != kNone && len < 32; c = n[c].parent) {
      int p = n[c].parent;
      if (n[p].child[1] == c) bits |= 1u << len;
      len++;
    }
    s->code[b] = len ? bits << (32 - len) : 0;
    s->length[b] = len;
  }

  // Lookup table: walk kTableBits bits from the root for every pattern.
  for (int pattern = 0; pattern < (1 << kTableBits); pattern++) {
    int node = kRoot;
    int used = 0;
    while (node >= kLeaves && used < kTableBits) {
      int bit = (pattern >> (kTableBits - 1 - used)) & 1;
      node = n[node].child[bit];
      used++;
    }
    HuffEntry &e = s->table[pattern];
    if (node < kLeaves) {
      e.length = static_cast<uint8_t>(used);
      e.byte = static_cast<uint8_t>(node);
      e.node = 0;
    } else {
      e.length = 0;
      e.byte = 0;
      e.node = static_cast<uint16_t>(node);
    }
  }
}

}  // namespace

int UTLhuffmanBuild(void) {
  if (_huff) return 0;
  HuffState *s = static_cast<HuffState *>(OSmalloc(sizeof(HuffState)));
  if (!s) {
    ERRreport<8000>(nullptr, "huffman tree");
    return -1;
  }
  _UTLhuffmanBuildTree(s);
  _huff = s;
  if (!_huffCleanupRegistered) {
    OSatExit(_UTLhuffmanFree);
    _huffCleanupRegistered = true;
  }
  return 0;
}

uint32_t UTLhuffmanCode(int byte, int *length) {
  if (length) *length = 0;
  if (byte < 0 || byte > 255 || UTLhuffmanBuild() != 0) return 0;
  if (length) *length = _huff->length[byte];
  return _huff->code[byte];
}

int UTLhuffmanEncode(const char *source, unsigned char *destination, int size) {
  if (!source || !destination) return 0;
  if (UTLhuffmanBuild() != 0) return 0;
  // Bits gather in a 64-bit accumulator, top-aligned; whole bytes leave it.
  uint64_t acc = 0;
  int accBits = 0;
  long used = 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(source);
  for (;; p++) {
    int len = _huff->length[*p];
    acc |= static_cast<uint64_t>(_huff->code[*p]) << (32 - accBits);
    accBits += len;
    while (accBits >= 8) {
      if (used + 1 >= size) {
        ERRreport<2138>(nullptr, size);
        return 0;
      }
      destination[used++] = static_cast<unsigned char>(acc >> 56);
      acc <<= 8;
      accBits -= 8;
    }
    if (*p == 0) break;
  }
  if (accBits > 0) {
    if (used + 1 >= size) {
      ERRreport<2138>(nullptr, size);
      return 0;
    }
    destination[used++] = static_cast<unsigned char>(acc >> 56);
  }
  return static_cast<int>(used);
}

int _UTLhuffmanDecodeWalk(const unsigned char *source, int sourceLength, char *destination,
                          int size) {
  if (!source || !destination || sourceLength < 0) return 0;
  if (UTLhuffmanBuild() != 0) return 0;
  if (size < 0) size = 0;  // no text ends within no room: 2137 below
  const HuffNode *n = _huff->nodes;
  long bit = 0;
  const long totalBits = static_cast<long>(sourceLength) * 8;
  int stored = 0;
  for (;;) {
    int node = kRoot;
    while (node >= kLeaves) {
      if (bit >= totalBits) {
        ERRreport<2139>(nullptr, sourceLength);
        return 0;
      }
      int b = (source[bit >> 3] >> (7 - (bit & 7))) & 1;
      bit++;
      node = n[node].child[b];
    }
    if (stored >= size) {
      ERRreport<2137>(nullptr, size);
      return 0;
    }
    destination[stored++] = static_cast<char>(node);
    if (node == 0) return stored;
  }
}

int UTLhuffmanDecode(const unsigned char *source, int sourceLength, char *destination, int size) {
  if (!source || !destination || sourceLength < 0) return 0;
  if (UTLhuffmanBuild() != 0) return 0;
  if (size < 0) size = 0;  // no text ends within no room: 2137 below
  const HuffNode *n = _huff->nodes;
  const HuffEntry *table = _huff->table;
  // acc holds the next accBits unread bits top-aligned; past the end of the
  // source it is padded with zeros, which are never taken for real bits.
  uint64_t acc = 0;
  int accBits = 0;
  const unsigned char *p = source;
  const unsigned char *end = source + sourceLength;
  int stored = 0;
  for (;;) {
    while (accBits <= 56 && p < end) {
      acc |= static_cast<uint64_t>(*p++) << (56 - accBits);
      accBits += 8;
    }
    const HuffEntry &e = table[acc >> (64 - kTableBits)];
    int byte;
    if (e.length) {
      if (e.length > accBits) {
        ERRreport<2139>(nullptr, sourceLength);
        return 0;
      }
      acc <<= e.length;
      accBits -= e.length;
      byte = e.byte;
    } else {
      if (accBits < kTableBits) {
        ERRreport<2139>(nullptr, sourceLength);
        return 0;
      }
      acc <<= kTableBits;
      accBits -= kTableBits;
      int node = e.node;
      while (node >= kLeaves) {
        if (accBits == 0) {
          if (p == end) {
            ERRreport<2139>(nullptr, sourceLength);
            return 0;
          }
          acc = static_cast<uint64_t>(*p++) << 56;
          accBits = 8;
        }
        node = n[node].child[acc >> 63];
        acc <<= 1;
        accBits--;
      }
      byte = node;
    }
    if (stored >= size) {
      ERRreport<2137>(nullptr, size);
      return 0;
    }
    destination[stored++] = static_cast<char>(byte);
    if (byte == 0) return stored;
  }
}
