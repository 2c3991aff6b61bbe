/*
** index_parse.cpp
** Fuzz target: query texts through the scanner and the parser.
**
** The input up to its first NUL is the query. When a NUL follows, the bytes
** after it are first installed as the locale's query.txt and an index is
** opened over a fixed one-word index, so that the keywords come from the
** input too. Every tree must keep the promises of index.h: no level error
** with a tree, phrases of at most 19 entries, use counts that count the
** parents, operands of the levels the operators demand.
*/
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_kit.h"
#include "ibase.h"
#include "index.h"

namespace {

// A one-key index directory in the temporary directory.
std::string indexDirectory() {
  static const std::string dir = [] {
    std::string d = fuzzkit::tempPath("index");
    FUZZ_CHECK(OSmakeDirs(d.c_str()) == 0 || OSfileKind(d.c_str()) == 2);
    IBASE *ib = IBASEcreate((d + "/index.dat").c_str(), 1, 1, 1);
    FUZZ_CHECK(ib != nullptr);
    FUZZ_CHECK(IBASEput(ib, "\001a", 2, nullptr, 0, 2, 1) == 0);
    FUZZ_CHECK(IBASEclose(ib) == 0);
    const char vocab[] = "\001a\0" "1\n";
    fuzzkit::writeFile("index/vocab.dat", vocab, sizeof vocab - 1);
    return d;
  }();
  return dir;
}

struct Check {
  std::set<const QueryNode *> seen;
  std::vector<const QueryNode *> all;

  void visit(const QueryNode *root) {
    std::vector<const QueryNode *> stack{root};
    while (!stack.empty()) {
      const QueryNode *n = stack.back();
      stack.pop_back();
      if (!n || !seen.insert(n).second) continue;
      all.push_back(n);
      check(n);
      stack.push_back(n->left);
      stack.push_back(n->right);
    }
  }

  static void check(const QueryNode *n) {
    FUZZ_CHECK(n->kind >= IND_NODE_ELEMENT && n->kind <= IND_NODE_BOOL);
    switch (n->kind) {
      case IND_NODE_ELEMENT:
        FUZZ_CHECK(n->name && n->level == 1);
        break;
      case IND_NODE_PHRASE:
        FUZZ_CHECK(n->count >= 0 && n->count < IND_PHRASE_MAX);
        FUZZ_CHECK(n->count == 0 || n->entries);
        break;
      case IND_NODE_CONTAIN:
        FUZZ_CHECK(n->left && n->right);
        if (n->op == IND_CONT || n->op == IND_DIRECT_CONT) FUZZ_CHECK(n->left->level == 1);
        else FUZZ_CHECK(n->right->level == 1);
        break;
      case IND_NODE_NEAR:
        FUZZ_CHECK(n->left && n->right && n->left->level == 0 && n->right->level == 0);
        break;
      case IND_NODE_BOOL:
        FUZZ_CHECK(n->left && n->right);
        break;
      case IND_NODE_TEST:
        FUZZ_CHECK(n->name && (n->op == IND_TEST_NULL) == (n->left == nullptr));
        break;
      default:
        break;
    }
  }
};

int countToken(void *data, int token, const char *) {
  FUZZ_CHECK(token == 0 || (token >= IND_TOK_OR && token <= IND_TOK_EQUALS));
  ++*static_cast<long *>(data);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzkit::quietRuntime();
  auto query = fuzzkit::exactString(data, size);
  size_t n = std::strlen(query.get());
  IndexHandle *h = nullptr;
  if (n < size) {
    const std::string dataDir = fuzzkit::tempPath("data");
    OSmakeDirs((dataDir + "/config/C").c_str());
    fuzzkit::writeFile("data/config/C/query.txt", data + n + 1, size - n - 1);
    h = INDopen(dataDir.c_str(), indexDirectory().c_str(), IND_MODE_READ, nullptr);
    FUZZ_CHECK(h != nullptr);
  }
  long tokens = 0;
  INDscan(query.get(), countToken, &tokens);
  FUZZ_CHECK(tokens >= 1 && tokens <= static_cast<long>(n) + 1);

  int flags = -1, level = -1;
  QueryNode *root = INDparse(nullptr, query.get(), &flags, &level);
  FUZZ_CHECK(flags == 0 || flags == IND_CONT_LEVEL || flags == IND_IN_LEVEL ||
             flags == (IND_CONT_LEVEL | IND_IN_LEVEL));
  if (root) {
    FUZZ_CHECK(flags == 0);
    FUZZ_CHECK(level == (root->level == 1));
    Check c;
    c.visit(root);
    FUZZ_CHECK(root->useCount == 0);
    std::map<const QueryNode *, int> parents;
    for (const QueryNode *p : c.all) {
      if (p->left) parents[p->left]++;
      if (p->right) parents[p->right]++;
    }
    for (const QueryNode *node : c.all) FUZZ_CHECK(node == root || node->useCount == parents[node]);
  } else {
    FUZZ_CHECK(level == 0);
  }
  INDclose(h);
  return 0;
}
