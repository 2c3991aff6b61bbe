/*
** bookkit.h
** Book writer: an in-memory element tree written out as a compiled book.
**
** A Book collects elements with tags and attribute strings, text, SDATA and
** entity references and other leaves, and writes the four files of a
** compiled book (.edr, .dat, .tag and one .tdr per table of contents) into a
** compiled-book directory, big-endian. Where the file formats leave a choice
** to the writer, it is settled here once:
**
** - Node numbers are given in document order at write time, the root 1;
**   record 0 of the .edr file is all zeros.
** - Qualified tags are the comma-separated chain of tags from the root down.
**   A text node's own tag is "#PCDATA"; an SDATA reference's "#SDATA" (its
**   entity name in the attribute "name"); another leaf's the tag given to
**   leaf(). Identical qualified tags share one place in the .tag file. A
**   chain longer than 2048 characters keeps its tail from a comma on.
** - Word numbers start at 1 and run over the text nodes in document order,
**   counted with the runtime's word scanner (two-byte scanner for books with
**   two-byte characters); a leaf records the number of its first word, or of
**   the next word when it has none (a word position of 0 then means the whole
**   element to its readers).
** - The counter of an element (entity references alike) is its 1-based
**   ordinal among the elements of the same tag in document order.
** - Attribute values are written for the readers' scan (a quoted value runs
**   to its matching quote, an unquoted one to the next character that
**   isspace() accepts; there is no escape). A value stands unquoted when it
**   is not empty, holds no white space, no quote and no "="; otherwise it is
**   put in double quotes, or in single quotes when it holds a double quote.
**   A value holding both quotes can only stand unquoted, which it does when
**   it holds no white space and does not start with a quote ("=" included:
**   the readers take it as part of the value). Any other value holding both
**   quotes cannot be held: it is reported, naming the element and the
**   attribute, and stored as the nearest value that reads back, with the
**   fewest quotes dropped (its leading quotes when the rest can stand
**   unquoted, else every quote of one kind, single quotes on a tie). A NUL
**   would end the whole string: it is dropped and reported likewise.
** - .dat offsets are absolute (from the start of the file, magic included);
**   an element without attributes gets the offset where its data would start
**   and length 0. Attribute strings longer than 512 bytes keep the leading
**   pairs that fit whole, split as the readers split them.
** - A text longer than 2048 stored bytes (2047 characters when compressed,
**   whose stored form must also fit 2048 bytes) is split into sibling text
**   nodes, at the last blank before the limit when there is one.
** - The .tdr version word holds major 1 in its high and the minor in its low
**   16 bits; 6-byte entries are written unless a subtree count exceeds 255
**   (or Options::tocEntrySize asks otherwise), then 8-byte ones. Both sizes
**   hold the level in 8 bits: a level outside 0..255 fails the write.
** - Parent distances of 65,536 and more use the two wide forms: a child with
**   a next sibling holds the low half of its parent's number and lends the
**   next sibling's field for the high half (bits 28 and 24); the next sibling
**   and any other far child then take the parent of its previous sibling
**   (bit 28). Previous-sibling distances of 65,536 and more hold the low 16
**   bits of the sibling's number (bit 29). Options::forceWideParent and
**   forceWideSibling use these forms for every child that has a previous
**   sibling, so that small books exercise them; Options::pairWideParents
**   off leaves out the absolute form, so that every far child chains back.
**
** The index writer (writeIndex, after write) makes a book's full-text
** index directory: "vocab.dat" and "index.dat" (a keyed record file). Its
** choices where the index format leaves them open:
**
** - Postings of words and punctuation carry the text leaf (the record of
**   the text piece) and the word's number stored modulo 32768; word numbers
**   are those of the compiled book (from 1, over the text nodes in document
**   order, counted with the runtime's word scanner). The elements in which
**   the number reaches a multiple of 32768 (the word counter wraps) are the
**   entries of the kind-4 "WRAP" record (word field 0); a text leaf holds
**   far fewer than 16384 words, so each wrap falls in one leaf.
** - Kind 1 holds the words lower-cased through the lower-case map; kinds 8
**   and 9 the punctuation before and after a word as the word scanner gives
**   it (spaces removed), with the word's posting.
** - Kind 3 holds, for every element, its own tag and every tail of its
**   qualified tag from a comma on ("title", "sect,title",
**   "book,sect,title"), all lower-cased; entity references, SDATA and
**   other leaves are not indexed.
** - Kind 2 holds "name=value" for every attribute: the name lower-cased,
**   the value as written except that a line feed becomes a blank (so that
**   every vocabulary line stays one line; queries treat line feeds as
**   blanks as well).
** - The 16-bit field of kind-2 and kind-3 postings is the element's
**   subtree length in nodes, 0 when it is 32768 or more.
** - Each entry goes into the smallest group that holds its element number
**   (group g holds numbers below 2^(8(g+1))), groups in order, entries in
**   document order; a key with one posting keeps it inline in its entry.
** - Kind 4 ("STRING", the folding map, and "WRAP") and kind 11 (the
**   written forms of a folded word) are not in vocab.dat; vocab.dat lists
**   kinds 1, 2, 3, 8 and 9 with their posting counts. A kind-11 record is
**   written for a folded word only when some written form differs from it;
**   its value lists every form that folds to it (the plain one included
**   when it occurs), in byte order.
**
** The collection-index writer (writeCollectionIndex, after writeIndex of
** every book) makes a collection's "libidx" directory: the book list
** "books.lst" (or "books"), "freqs" and "elems". Its choices:
**
** - In "elems" the units of book i are its node numbers plus the node
**   counts of the books before it. A book's number is its first unit (so
**   that the book list's one range serves both indexes); in "freqs" a
**   book's unit is its number, and a kind-1 posting's 16-bit field is the word's number of
**   occurrences in the book (at most 65535), kind-3 and kind-2 postings
**   name the books holding such an element or attribute (field: their
**   number, likewise).
** - In "elems" a book's first unit is the node counts of the books before
**   it plus 1, its last that sum plus its node count. Kind-1 postings carry the text
**   leaf's unit with the word's number of occurrences in the leaf; kinds 2
**   and 3 the element's unit with its subtree length, as in a book's index.
** - Keys of the book list as the collection index reads them; class keys
**   are written lower-cased.
**
** Every function reports failure by its result; write() fills *error.
*/
#ifndef ORVEX_BOOKKIT_H
#define ORVEX_BOOKKIT_H

#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace bookkit {

enum class Kind : uint8_t { Element, Text, Sdata, Entity, Leaf };

// An element's attributes in order: name and value.
using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Options {
  bool compress = false;          // header flag bit 0: text Huffman-coded
  bool wideChars = false;         // header flag bit 3: two bytes a character
  bool forceWideParent = false;   // wide parent forms for every later sibling
  bool forceWideSibling = false;  // wide previous-sibling form likewise
  bool pairWideParents = true;    // false: far children only chain to their previous sibling
  uint32_t version = 0x00020000;  // .edr version word
  uint32_t recordSize = 24;       // record size written in the header
  int64_t nodeCountOverride = -1; // header node count instead of the real one
  uint32_t revision = 1;
  std::string headerName;         // default: the book name
  uint32_t reserved[4] = {0, 0, 0, 0};  // words 40, 56, 60 and 72
  uint32_t tdrVersion = 0x00010000;     // .tdr version word
  int tocEntrySize = -1;          // -1 automatic (6 or 8); 0, 6 or 8 written as given
};

// One posting of an index record: element and 16-bit field.
struct Posting {
  uint32_t element;
  uint16_t word;
};

// One key of an index directory, as writeIndexFiles writes it.
struct IndexRecord {
  std::string key;           // kind byte and text
  std::string data;          // the record's bytes (unless inlineValue)
  bool inlineValue = false;  // a single posting in the key's entry: a, b
  uint32_t a = 0, b = 0;
  bool inVocab = true;       // listed in vocab.dat
  long count = 0;            // the vocabulary's occurrence count
};

// The posting-record bytes of entries (in document order): each entry in
// the smallest group that holds its element, but never below minGroup;
// trailing empty groups are left out unless allGroups.
std::string postingRecord(const std::vector<Posting> &entries, int minGroup = 0,
                          bool allGroups = false);

// Writes vocab.dat (the listed keys in key order) and index.dat into dir
// (made with its parents). false with *error on failure.
bool writeIndexFiles(const std::string &dir, std::vector<IndexRecord> records,
                     std::string *error = nullptr);

struct IndexOptions {
  bool writeFold = false;                // write "STRING" and kind-11 records
  std::array<unsigned char, 256> fold;   // the folding map (identity unless set)
  bool inlineSingle = true;              // single postings inline
  IndexOptions() {
    for (int i = 0; i < 256; i++) fold[i] = static_cast<unsigned char>(i);
  }
};

class Book {
 public:
  explicit Book(std::string name);

  // Tree building; every call returns the new node's id (writer-local,
  // not a node number), or -1 for a bad parent. The first element made
  // without parent (parent -1) is the root.
  int element(int parent, const std::string &tag, const std::string &attrs = "");
  int text(int parent, const std::string &text);
  int sdata(int parent, const std::string &name, std::string *error = nullptr);
  int entity(int parent, const std::string &name, const std::string &attrs = "");
  // The same with the attributes as name and value pairs, written in order
  // with attr(). A value that cannot be held is stored as its nearest
  // readable value and *error gets a line naming the element and the
  // attribute (lines already there are kept); the node is made all the same.
  // sdata() reports its name likewise.
  int element(int parent, const std::string &tag, const Attributes &attrs, std::string *error);
  int entity(int parent, const std::string &name, const Attributes &attrs, std::string *error);
  int leaf(int parent, const std::string &tag, const std::string &data);
  // Appends to the last child of parent when it is text, else adds text.
  int appendText(int parent, const std::string &text);

  // A table-of-contents entry for node in the directory called tocName.
  void toc(const std::string &tocName, int node, int level);

  // Writes <dir>/<name>.edr, .dat, .tag and one .tdr per directory name
  // (creating dir and its parents). false with *error on failure.
  bool write(const std::string &dir, const Options &options = Options(),
             std::string *error = nullptr);

  // After write(): writes the book's full-text index into dir (the index
  // directory, see indexDir). false with *error on failure.
  bool writeIndex(const std::string &dir, const IndexOptions &options = IndexOptions(),
                  std::string *error = nullptr) const;
  // After writeIndex(): the records it wrote.
  const std::vector<IndexRecord> &indexRecords() const { return index_; }

  // After write(): the node number of a writer node (its first piece for a
  // split text), the node count, and the number of pieces of a text.
  uint32_t numberOf(int node) const;
  uint32_t nodeCount() const { return static_cast<uint32_t>(recs_.size()); }
  const std::string &name() const { return name_; }
  int size() const { return static_cast<int>(nodes_.size()); }

  Kind kind(int node) const { return nodes_[node].kind; }
  const std::string &tag(int node) const { return tags_[nodes_[node].tag]; }
  const std::string &payload(int node) const { return nodes_[node].payload; }
  int firstChild(int node) const { return nodes_[node].first; }
  int nextSibling(int node) const { return nodes_[node].next; }
  int parent(int node) const { return nodes_[node].parent; }

 private:
  struct Node {
    int parent = -1, first = -1, last = -1, next = -1;
    uint32_t tag = 0;     // index into tags_
    Kind kind = Kind::Element;
    std::string payload;  // attribute string or leaf data
  };
  struct Rec {
    int node;
    uint32_t parent, next, prev;
    uint32_t pieceStart, pieceLength;  // a text piece within the payload
    uint32_t qtag;                     // index into qtags_
    bool hasChildren;
  };
  int add(int parent, Kind kind, const std::string &tag, const std::string &payload);
  uint32_t internTag(const std::string &tag);
  std::vector<std::pair<uint32_t, uint32_t>> pieces(const std::string &text,
                                                   const Options &o) const;

  std::string name_;
  std::vector<Node> nodes_;
  std::vector<std::string> tags_;
  std::unordered_map<std::string, uint32_t> tagIds_;
  std::map<std::string, std::vector<std::pair<int, int>>> tocs_;
  std::vector<Rec> recs_;
  std::vector<uint32_t> firstRec_;
  int root_ = -1;
  bool wide_ = false;
  mutable std::vector<IndexRecord> index_;
};

struct CollectionIndexOptions {
  bool freqs = true, elems = true;
  bool oldListName = false;  // "books" instead of "books.lst"
  // Classes: "class" or "class#book" -> alternatives joined by "#".
  std::map<std::string, std::string> classes;
};

// Writes the collection index of books (each written and indexed) into
// dir (the "libidx" directory, made with its parents). false with *error.
bool writeCollectionIndex(const std::string &dir, const std::vector<const Book *> &books,
                          const CollectionIndexOptions &options = CollectionIndexOptions(),
                          std::string *error = nullptr);

// The postings of a posting record's bytes (the inverse of postingRecord).
std::vector<Posting> readPostings(const std::string &record);

// The compiled-book directory of a book: coll/books/book/zop.
std::string bookDir(const std::string &collection, const std::string &book);

// The index directory of a book: coll/books/book/index.
std::string indexDir(const std::string &collection, const std::string &book);

// Builds one name=value pair of an attribute string, its value quoted as
// set out above. A value that cannot be held is written as its nearest
// readable value; *problem (when given) then names the attribute, the value
// and what is stored, and is left alone otherwise.
std::string attr(const std::string &name, const std::string &value, std::string *problem = nullptr);

// Reads the ESIS output of an SGML parser (lines "(GI", ")GI", "-data",
// "Aname TYPE value", "&name", others ignored) into book: attributes become
// attribute strings (implied ones left out), data text with "\n" made
// newlines, "\|...\|" SDATA references (named by their text), "&name" entity
// references. false with *error for input that does not nest (the book is
// left incomplete), and after the whole input when values could not be held
// (*error names each element and attribute; the book holds the nearest
// values and can be written).
bool readEsis(std::istream &in, Book &book, std::string *error = nullptr);

// One sub-book of a virtual document: its book name and its collection
// directory ("" for the virtual document's own collection).
struct SubBookRef {
  std::string name;
  std::string database;
};

// Writes the virtual-document description <collection>/books/<book>/<book>.vdd
// listing the sub-books in order (one SUBDOC element each, "database" only
// when given). The sub-books themselves are written as ordinary books.
// false with *error on failure.
bool writeVirtual(const std::string &collection, const std::string &book,
                  const std::vector<SubBookRef> &subBooks, std::string *error = nullptr);

}  // namespace bookkit

#endif
