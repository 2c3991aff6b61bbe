/*
** render_wrap_test.cpp
** Left-justified layout with the monospace fake client against a greedy
** word wrap written here from scratch, on thousands of generated
** paragraphs, box widths, starting positions and width estimates.
*/
#include <random>
#include <string>
#include <vector>

#include "renderfix.h"

namespace {

using renderfix::RenderTest;

// The greedy wrap: as many whole words (each with the blanks before it) as
// fit; a word that fits on no line is cut between characters, at least one
// character a line; leading blanks of a new line are dropped, and so are
// blanks that end the text without fitting. One "x@baseline:text" a piece.
std::string greedy(std::string text, int width, int charWidth, int x, int lineSpacing) {
  for (char &c : text)
    if (c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v') c = ' ';
  std::string out;
  size_t pos = 0, n = text.size();
  int line = 0;
  while (pos < n) {
    int room = width - x;
    long fits = room >= 0 ? room / charWidth : 0;
    size_t end = pos;
    while (end < n) {
      size_t next = end;
      while (next < n && text[next] == ' ') next++;
      while (next < n && text[next] != ' ') next++;
      if (static_cast<long>(next - pos) > fits) break;
      end = next;
    }
    if (end == pos && x <= 0) end = pos + std::max(1L, std::min(fits, static_cast<long>(n - pos)));
    if (end > pos) {
      out += std::to_string(x) + "@" + std::to_string((line + 1) * lineSpacing) + ":" +
             text.substr(pos, end - pos) + "\n";
      x += static_cast<int>(end - pos) * charWidth;
      pos = end;
    }
    if (text.find_first_not_of(' ', pos) == std::string::npos) break;
    line++;
    x = 0;
    while (pos < n && text[pos] == ' ') pos++;
  }
  return out;
}

std::string paragraph(std::mt19937 &rng) {
  std::uniform_int_distribution<int> words(0, 40), length(1, 15), letter(0, 25), roll(0, 99);
  std::string s;
  if (roll(rng) < 10) s += "  ";
  int count = words(rng);
  for (int w = 0; w < count; w++) {
    if (w) {
      int r = roll(rng);
      s += r < 70 ? " " : r < 80 ? "   " : r < 88 ? "\n" : r < 94 ? "\t" : " \r\n ";
    }
    int len = length(rng);
    for (int i = 0; i < len; i++) s += roll(rng) < 3 ? '\xa0' : static_cast<char>('a' + letter(rng));
  }
  if (roll(rng) < 15) s += "    ";
  return s;
}

class RenderWrap : public RenderTest {
 protected:
  bookkit::Book b{"wrap"};
};

TEST_F(RenderWrap, LeftJustifiedLinesAreAGreedyWordWrap) {
  int root = b.element(-1, "BOOK");
  b.text(b.element(root, "P"), "x");
  make(b, "<style name=P><font-size>12</font-size></style>");
  const StyleValues *s = style(2);
  ASSERT_EQ(s->code(STYLE_JUSTIFICATION), 'l');
  const int ls = s->device(STYLE_LINE_SPACING);
  fc.charWidth = 7;
  std::mt19937 rng(20261226);
  std::uniform_int_distribution<int> widths(1, 400), estimates(0, 30), roll(0, 99);
  long lines = 0;
  for (int i = 0; i < 3000; i++) {
    std::string text = paragraph(rng);
    int width = widths(rng);
    fc.estimate = estimates(rng);
    int x = roll(rng) < 30 ? std::uniform_int_distribution<int>(0, width - 1)(rng) : 0;
    fc.clear();
    renderfix::Pos at{x, 0, 0};
    rc->renderText(s, 3, text.c_str(), 0, width, 0, 1 << 30, &at.x, &at.y, &at.maxY, 0);
    std::string got;
    for (const std::string &l : fc.log) {
      if (l.rfind("text '", 0) != 0) continue;
      size_t end = l.rfind("' x=");
      size_t xe = l.find(' ', end + 4), be = l.find(' ', xe + 3);
      got += l.substr(end + 4, xe - end - 4) + "@" + l.substr(xe + 3, be - xe - 3) + ":" +
             l.substr(6, end - 6) + "\n";
      lines++;
    }
    std::string want = greedy(text, width, fc.charWidth, x, ls);
    ASSERT_EQ(got, want) << "case " << i << " width " << width << " x " << x << " estimate "
                         << fc.estimate << " text [" << text << "]";
  }
  EXPECT_GT(lines, 3000);
  EXPECT_TRUE(log.reports.empty());
}

}  // namespace
