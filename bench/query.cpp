/*
** bench/query.cpp
** Full-text queries against SQLite FTS5 on the same generated corpus.
**
**   bench_query [--words N] [--vocab V] [--queries Q] [--dir DIR] [--smoke]
**
** The generator writes one book of N words (default 1,000,000) over a Zipf
** vocabulary of V words (default 100,000; a few per cent carry accented
** Latin-1 letters), in sections nested up to six deep, one element per
** about 20 words, paragraphs with an inline element and numeric and string
** attributes, and its full-text index; the same paragraphs go into an FTS5
** table, one row per paragraph (rowid = the paragraph's node number), with
** the "ascii" tokenizer, which splits exactly where this system's character
** classes do (letters, digits and bytes from 128 up make words) and leaves
** accented letters alone. Every paragraph ends in five filler words that no
** query uses (so do the section titles), so that neither phrases nor
** proximity reach across paragraphs in either engine.
**
** Query classes both can express, each asked as "paragraphs that hold":
** a phrase ("<p> cont (a b)" / "a b"), AND ("<p> cont (a and b)" / a AND
** b), OR, a prefix ("<p> cont abc*" / abc*) and proximity ("<p> cont (a
** within 5 words of b)" / NEAR(a b, 4)). The paragraph sets must be equal,
** query by query. Each engine runs in a process of its own (this program
** again), so that its peak memory is its own; the table gives per class
** the median and 95th percentile of the warm time and of the first query
** after opening, and their ratio to FTS5 (below 1: faster), then the cost
** of a structural phrase query ("<p> cont (a b)") over the plain phrase.
*/
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bookkit.h"
#include "index.h"
#include "os.h"

namespace {

using Clock = std::chrono::steady_clock;

const char *CLASSES[] = {"phrase", "and", "or", "prefix", "near"};
constexpr int CLASS_COUNT = 5;
constexpr int FILLER = 5;
const char *FILLER_WORD = "zzzfill";

struct Options {
  long words = 1000000;
  long vocab = 100000;
  int queries = 200;
  std::string dir;
};

struct Query {
  int cls;
  std::string ours, fts, plain;  // plain: the phrase without structure
};

long nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

//----- the corpus

class Corpus {
 public:
  Corpus(const Options &o, unsigned seed) : rng_(seed) {
    makeVocabulary(o.vocab);
    std::vector<double> w(static_cast<size_t>(o.vocab));
    for (long i = 0; i < o.vocab; i++) w[static_cast<size_t>(i)] = 1.0 / std::pow(static_cast<double>(i + 1), 1.0);
    zipf_ = std::discrete_distribution<long>(w.begin(), w.end());
  }

  std::vector<std::string> vocabulary;
  // Paragraphs: their writer node and their words (filler included).
  struct Para {
    int node;
    std::vector<long> words;  // vocabulary indexes; -1 filler
  };
  std::vector<Para> paras;

  void write(bookkit::Book &b, long total) {
    int root = b.element(-1, "BOOK");
    std::vector<int> stack{root};
    long written = 0;
    int sectCount = 0;
    while (written < total) {
      // Up or down the section tree, one to six deep.
      int move = pick(3);
      if (move == 0 && stack.size() > 1) stack.pop_back();
      if (move == 1 && stack.size() < 6) {
        int s = b.element(stack.back(), "SECT", bookkit::attr("n", std::to_string(sectCount++ % 1000)));
        stack.push_back(s);
        std::string title = vocabulary[static_cast<size_t>(zipf_(rng_))];
        for (int i = 0; i < FILLER; i++) title += std::string(" ") + FILLER_WORD;
        b.text(b.element(s, "TITLE"), title);
        written += 1 + FILLER;
      }
      static const char *langs[] = {"en", "fr", "de", "es"};
      int p = b.element(stack.back(), "P",
                        bookkit::attr("lang", langs[pick(4)]) + " " +
                            bookkit::attr("size", std::to_string(pick(100))));
      Para para{p, {}};
      int n = 20 + pick(40);
      int inlineAt = pick(n);
      std::string text;
      auto flush = [&](int parent) {
        if (!text.empty()) b.text(parent, text);
        text.clear();
      };
      for (int i = 0; i < n; i++) {
        long w = zipf_(rng_);
        para.words.push_back(w);
        if (i == inlineAt) {
          flush(p);
          b.text(b.element(p, "EM"), vocabulary[static_cast<size_t>(w)]);
          continue;
        }
        if (!text.empty()) text += ' ';
        text += vocabulary[static_cast<size_t>(w)];
      }
      for (int i = 0; i < FILLER; i++) {
        text += ' ';
        text += FILLER_WORD;
        para.words.push_back(-1);
      }
      flush(p);
      written += n + FILLER;
      paras.push_back(std::move(para));
    }
  }

  std::string wordAt(const Para &p, size_t i) const { return vocabulary[static_cast<size_t>(p.words[i])]; }

  std::vector<Query> queries(int perClass) {
    std::vector<Query> out;
    for (int c = 0; c < CLASS_COUNT; c++) {
      for (int i = 0; i < perClass; i++) {
        const Para &p = paras[static_cast<size_t>(pick(static_cast<int>(paras.size())))];
        size_t real = p.words.size() - FILLER;
        size_t a = static_cast<size_t>(pick(static_cast<int>(real) - 1));
        size_t b = a + 1 + static_cast<size_t>(pick(std::min<int>(4, static_cast<int>(real - a - 1))));
        std::string wa = wordAt(p, a), wb = wordAt(p, b), w1 = wordAt(p, a + 1);
        if (wa == wb || wa == w1) continue;
        Query q{c, "", "", ""};
        switch (c) {
          case 0:
            q.plain = "'" + wa + " " + w1 + "'";
            q.ours = "<p> cont " + q.plain;
            q.fts = "\"" + wa + " " + w1 + "\"";
            break;
          case 1:
            q.ours = "<p> cont ('" + wa + "' and '" + wb + "')";
            q.fts = "\"" + wa + "\" AND \"" + wb + "\"";
            break;
          case 2: {
            std::string other = vocabulary[static_cast<size_t>(zipf_(rng_))];
            if (other == wa) continue;
            q.ours = "<p> cont ('" + wa + "' or '" + other + "')";
            q.fts = "\"" + wa + "\" OR \"" + other + "\"";
            break;
          }
          case 3: {
            if (wa.size() < 4 || (static_cast<unsigned char>(wa[0]) | static_cast<unsigned char>(wa[1]) |
                                  static_cast<unsigned char>(wa[2])) >= 128)
              continue;
            std::string prefix = wa.substr(0, 3);
            q.ours = "<p> cont " + prefix + "*";
            q.fts = "\"" + prefix + "\" *";
            break;
          }
          default:
            q.ours = "<p> cont ('" + wa + "' within 5 words of '" + wb + "')";
            q.fts = "NEAR(\"" + wa + "\" \"" + wb + "\", 4)";
            break;
        }
        out.push_back(q);
      }
    }
    return out;
  }

 private:
  std::mt19937_64 rng_;
  std::discrete_distribution<long> zipf_;
  int pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  void makeVocabulary(long n) {
    static const unsigned char accents[] = {0xE9, 0xE8, 0xFC, 0xE4, 0xF6, 0xE7};
    std::map<std::string, bool> seen;
    while (static_cast<long>(vocabulary.size()) < n) {
      int len = 2 + pick(8);
      std::string w;
      for (int i = 0; i < len; i++) w.push_back(static_cast<char>('a' + pick(26)));
      if (pick(25) == 0) w[static_cast<size_t>(pick(len))] = static_cast<char>(accents[pick(6)]);
      if (w == FILLER_WORD || seen[w]) continue;
      seen[w] = true;
      vocabulary.push_back(w);
    }
  }
};

//----- building both indexes

bool build(const Options &o, std::vector<Query> &queries) {
  Corpus corpus(o, 20261226);
  bookkit::Book b("bench");
  corpus.write(b, o.words);
  std::string error;
  if (!b.write(bookkit::bookDir(o.dir, "bench"), bookkit::Options(), &error) ||
      !b.writeIndex(bookkit::indexDir(o.dir, "bench"), bookkit::IndexOptions(), &error)) {
    fprintf(stderr, "bench_query: %s\n", error.c_str());
    return false;
  }
  std::string db = o.dir + "/fts.db";
  remove(db.c_str());
  sqlite3 *s = nullptr;
  if (sqlite3_open(db.c_str(), &s) != SQLITE_OK) return false;
  sqlite3_exec(s, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  if (sqlite3_exec(s, "CREATE VIRTUAL TABLE t USING fts5(body, tokenize = 'ascii')", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    fprintf(stderr, "bench_query: %s\n", sqlite3_errmsg(s));
    return false;
  }
  sqlite3_exec(s, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr;
  sqlite3_prepare_v2(s, "INSERT INTO t(rowid, body) VALUES(?, ?)", -1, &ins, nullptr);
  for (const auto &p : corpus.paras) {
    std::string body;
    for (size_t i = 0; i < p.words.size(); i++) {
      if (i) body += ' ';
      body += p.words[i] < 0 ? std::string(FILLER_WORD) : corpus.wordAt(p, i);
    }
    sqlite3_bind_int64(ins, 1, b.numberOf(p.node));
    sqlite3_bind_text(ins, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(s, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_exec(s, "INSERT INTO t(t) VALUES('optimize')", nullptr, nullptr, nullptr);
  sqlite3_close(s);
  queries = corpus.queries(o.queries);
  std::ofstream f(o.dir + "/queries");
  for (const Query &q : queries) f << q.cls << '\t' << q.ours << '\t' << q.fts << '\t' << q.plain << '\n';
  printf("corpus: %ld words, %ld vocabulary words, %zu paragraphs, %u nodes\n", o.words, o.vocab,
         corpus.paras.size(), b.nodeCount());
  return true;
}

std::vector<Query> readQueries(const std::string &dir) {
  std::vector<Query> out;
  std::ifstream f(dir + "/queries");
  std::string line;
  while (std::getline(f, line)) {
    std::vector<std::string> parts;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) parts.push_back(part);
    parts.resize(4);
    out.push_back({std::stoi(parts[0]), parts[1], parts[2], parts[3]});
  }
  return out;
}

//----- the engines, each in its own process

// One result line: index, warm ns, first-after-open ns (0: not measured),
// paragraph count, hash of the sorted paragraph set, plain-phrase ns.
struct Line {
  long warm = 0, first = 0, plain = 0;
  long count = 0;
  uint64_t hash = 0;
};

uint64_t hashOf(std::vector<long> &v) {
  std::sort(v.begin(), v.end());
  uint64_t h = 1469598103934665603ull;
  for (long x : v) h = (h ^ static_cast<uint64_t>(x)) * 1099511628211ull;
  return h;
}

constexpr int REOPEN_EVERY = 10;

// The process's peak resident size in KB (VmHWM: since its exec).
long peakKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmHWM:", 0) == 0) return atol(line.c_str() + 6);
  return -1;
}

int runOurs(const std::string &dir, const std::string &out) {
  std::vector<Query> qs = readQueries(dir);
  FILE *f = fopen(out.c_str(), "w");
  BookHandle *book = nullptr;
  IndexHandle *h = nullptr;
  std::string idx = bookkit::indexDir(dir, "bench");
  auto open = [&]() {
    if (h) INDclose(h);
    if (book) ETclose(book);
    book = ETopen(dir.c_str(), "bench");
    h = INDopen(nullptr, idx.c_str(), IND_MODE_READ, book);
  };
  auto run = [&](const std::string &text, std::vector<long> *set) {
    int flags = 0;
    long t0 = nowNs();
    HitList *l = INDquery(h, text.c_str(), &flags);
    if (set)
      for (long i = 0; i < INDhitCount(l); i++) set->push_back(INDentry(l, i).element);
    long t = nowNs() - t0;
    INDfreeHits(l);
    return t;
  };
  open();
  if (!h) return 1;
  for (size_t i = 0; i < qs.size(); i++) {
    Line line;
    std::vector<long> set;
    if (i % REOPEN_EVERY == 0) {
      open();
      line.first = run(qs[i].ours, nullptr);
    } else {
      run(qs[i].ours, nullptr);
    }
    line.warm = run(qs[i].ours, &set);
    if (!qs[i].plain.empty()) line.plain = run(qs[i].plain, nullptr);
    line.count = static_cast<long>(set.size());
    line.hash = hashOf(set);
    fprintf(f, "%zu\t%ld\t%ld\t%ld\t%llu\t%ld\n", i, line.warm, line.first, line.count,
            static_cast<unsigned long long>(line.hash), line.plain);
  }
  INDclose(h);
  ETclose(book);
  fprintf(f, "peak\t%ld\n", peakKb());
  fclose(f);
  return 0;
}

int runFts(const std::string &dir, const std::string &out) {
  std::vector<Query> qs = readQueries(dir);
  FILE *f = fopen(out.c_str(), "w");
  sqlite3 *s = nullptr;
  std::string db = dir + "/fts.db";
  auto open = [&]() {
    if (s) sqlite3_close(s);
    sqlite3_open_v2(db.c_str(), &s, SQLITE_OPEN_READONLY, nullptr);
  };
  auto run = [&](const std::string &text, std::vector<long> *set) {
    long t0 = nowNs();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(s, "SELECT rowid FROM t WHERE t MATCH ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
      if (set) set->push_back(static_cast<long>(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
    return nowNs() - t0;
  };
  open();
  for (size_t i = 0; i < qs.size(); i++) {
    Line line;
    std::vector<long> set;
    if (i % REOPEN_EVERY == 0) {
      open();
      line.first = run(qs[i].fts, nullptr);
    } else {
      run(qs[i].fts, nullptr);
    }
    line.warm = run(qs[i].fts, &set);
    line.count = static_cast<long>(set.size());
    line.hash = hashOf(set);
    fprintf(f, "%zu\t%ld\t%ld\t%ld\t%llu\t0\n", i, line.warm, line.first, line.count,
            static_cast<unsigned long long>(line.hash));
  }
  sqlite3_close(s);
  fprintf(f, "peak\t%ld\n", peakKb());
  fclose(f);
  return 0;
}

// Runs this program as one engine: 0, or -1 when it failed.
long runChild(const char *self, const char *engine, const std::string &dir, const std::string &out) {
  pid_t pid = fork();
  if (pid == 0) {
    execl(self, self, "--run", engine, dir.c_str(), out.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

std::vector<Line> readLines(const std::string &path, long *peak) {
  std::vector<Line> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("peak\t", 0) == 0) {
      *peak = atol(line.c_str() + 5);
      continue;
    }
    Line l;
    unsigned long long hash = 0;
    size_t i = 0;
    sscanf(line.c_str(), "%zu\t%ld\t%ld\t%ld\t%llu\t%ld", &i, &l.warm, &l.first, &l.count, &hash,
           &l.plain);
    l.hash = hash;
    out.push_back(l);
  }
  return out;
}

double percentile(std::vector<long> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t k = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
  return static_cast<double>(v[std::min(k, v.size() - 1)]) / 1000.0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && !strcmp(argv[1], "--run")) {
    OSinit(nullptr);
    return !strcmp(argv[2], "ours") ? runOurs(argv[3], argv[4]) : runFts(argv[3], argv[4]);
  }
  Options o;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--smoke") {
      o.words = 20000;
      o.vocab = 2000;
      o.queries = 20;
    } else if (a == "--words" && i + 1 < argc) {
      o.words = atol(argv[++i]);
    } else if (a == "--vocab" && i + 1 < argc) {
      o.vocab = atol(argv[++i]);
    } else if (a == "--queries" && i + 1 < argc) {
      o.queries = atoi(argv[++i]);
    } else if (a == "--dir" && i + 1 < argc) {
      o.dir = argv[++i];
    } else {
      fprintf(stderr, "usage: bench_query [--words N] [--vocab V] [--queries Q] [--dir DIR] [--smoke]\n");
      return 2;
    }
  }
  OSinit(nullptr);
  bool own = o.dir.empty();
  if (own) {
    char tmpl[] = "/tmp/bench_query.XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    o.dir = tmpl;
  }
  std::vector<Query> queries;
  if (!build(o, queries)) return 1;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  if (runChild(self, "ours", o.dir, o.dir + "/ours.out") < 0 ||
      runChild(self, "fts", o.dir, o.dir + "/fts.out") < 0) {
    fprintf(stderr, "bench_query: an engine failed\n");
    return 1;
  }
  long oursKb = 0, ftsKb = 0;
  std::vector<Line> ours = readLines(o.dir + "/ours.out", &oursKb),
                    fts = readLines(o.dir + "/fts.out", &ftsKb);
  if (ours.size() != queries.size() || fts.size() != queries.size()) return 1;
  int mismatches = 0;
  for (size_t i = 0; i < queries.size(); i++)
    if (ours[i].hash != fts[i].hash || ours[i].count != fts[i].count) {
      if (mismatches++ < 10)
        fprintf(stderr, "different paragraphs: %s (%ld) / %s (%ld)\n", queries[i].ours.c_str(),
                ours[i].count, queries[i].fts.c_str(), fts[i].count);
    }
  printf("%-8s %6s %9s | %10s %10s %6s | %10s %10s %6s | %10s %10s %6s\n", "class", "n", "avg hits",
         "median us", "FTS5 us", "ratio", "p95 us", "FTS5 us", "ratio", "1st med", "FTS5 1st", "ratio");
  std::vector<long> structural, plain;
  for (int c = 0; c < CLASS_COUNT; c++) {
    std::vector<long> ow, fw, of, ff;
    long hits = 0;
    for (size_t i = 0; i < queries.size(); i++) {
      if (queries[i].cls != c) continue;
      ow.push_back(ours[i].warm);
      fw.push_back(fts[i].warm);
      hits += ours[i].count;
      if (ours[i].first) of.push_back(ours[i].first);
      if (fts[i].first) ff.push_back(fts[i].first);
      if (c == 0) {
        structural.push_back(ours[i].warm);
        plain.push_back(ours[i].plain);
      }
    }
    double om = percentile(ow, 0.5), fm = percentile(fw, 0.5), op = percentile(ow, 0.95),
           fp = percentile(fw, 0.95), o1 = percentile(of, 0.5), f1 = percentile(ff, 0.5);
    printf("%-8s %6zu %9.1f | %10.1f %10.1f %6.2f | %10.1f %10.1f %6.2f | %10.1f %10.1f %6.2f\n",
           CLASSES[c], ow.size(), ow.empty() ? 0.0 : static_cast<double>(hits) / static_cast<double>(ow.size()),
           om, fm, fm > 0 ? om / fm : 0, op, fp, fp > 0 ? op / fp : 0, o1, f1, f1 > 0 ? o1 / f1 : 0);
  }
  double sm = percentile(structural, 0.5), pm = percentile(plain, 0.5);
  printf("structural phrase \"<p> cont (a b)\" over the plain phrase: median %.1f us / %.1f us = %.2f\n",
         sm, pm, pm > 0 ? sm / pm : 0);
  printf("peak memory: this system %ld KB, FTS5 %ld KB (ratio %.2f)\n", oursKb, ftsKb,
         ftsKb ? static_cast<double>(oursKb) / static_cast<double>(ftsKb) : 0);
  printf("paragraph sets: %zu queries, %d different\n", queries.size(), mismatches);
  if (own) {
    std::string cmd = "rm -rf '" + o.dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "bench_query: %s left behind\n", o.dir.c_str());
  }
  return mismatches ? 1 : 0;
}
