/*
** docgen.h
** Generated SGML documents for checking the tokenizer against a reference
** parser, and for measuring its throughput.
**
** Every document stays inside what the tokenizer covers: the reference
** concrete syntax, an internal subset with parameter entities, name groups,
** omissible end tags, exceptions, every attribute-list form and default,
** internal and external entities (the external ones found through a
** "map.txt" beside the document), CDATA, SDATA, PI, NDATA and SUBDOC
** entities, marked sections in the subset and in the instance, the SHORTTAG
** forms and NET, and character references. The instance is valid against
** its DTD, and an end tag is left out only where the next tag cannot stand
** in any element it closes, judged both as a word search in the content
** models (the tokenizer's way) and by the models' order (the reference
** parser's way), so that the two parsers infer the same end tags.
*/
#ifndef ORVEX_DOCGEN_H
#define ORVEX_DOCGEN_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace docgen {

struct Document {
  std::string name;  // file name of the document entity ("doc.sgm")
  std::string text;  // the document entity
  // Further files beside it: external entities, the subdocument, the
  // tokenizer's "map.txt" and the reference parser's "catalog".
  std::vector<std::pair<std::string, std::string>> files;
  // Options for the tokenizer's dump, as "N=V".
  std::vector<std::string> options;
};

/* A document for seed; the instance grows until it holds at least
** minBytes characters (a few kilobytes when 0). A document of a given size
** has no references to its subdocument, which the reference parser would
** parse at each one. */
Document generate(unsigned seed, size_t minBytes = 0);

/* Writes the document and its files into dir; false when a file cannot be
** written. */
bool write(const Document &doc, const std::string &dir);

/* The SGML declaration that gives the reference parser the tokenizer's
** fixed syntax: the reference concrete syntax and delimiters, OMITTAG,
** SHORTTAG and SUBDOC on, NAMECASE GENERAL YES and ENTITY NO, and
** quantities large enough that none is ever reached. */
const char *sgmlDeclaration();

}  // namespace docgen

#endif
