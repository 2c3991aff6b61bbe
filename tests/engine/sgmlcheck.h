/*
** sgmlcheck.h
** Checks files the system writes in SGML form with an independent SGML
** parser (onsgmls), against small DTDs kept here.
*/
#ifndef ORVEX_SGMLCHECK_H
#define ORVEX_SGMLCHECK_H

#include <cstdio>
#include <string>

#include "kit.h"

namespace sgmlcheck {

inline const char kAnnotationDtd[] =
    "<!DOCTYPE ANNOTLIST [\n"
    "<!ELEMENT ANNOTLIST - - (LINK*)>\n"
    "<!ATTLIST ANNOTLIST name CDATA #IMPLIED owner CDATA #IMPLIED\n"
    "                    book CDATA #IMPLIED rev CDATA #IMPLIED>\n"
    "<!ELEMENT LINK - - (SOURCE, TARGET?)>\n"
    "<!ATTLIST LINK type CDATA #IMPLIED access CDATA #IMPLIED time CDATA #IMPLIED\n"
    "               title CDATA #IMPLIED comment CDATA #IMPLIED>\n"
    "<!ELEMENT SOURCE - O EMPTY>\n"
    "<!ATTLIST SOURCE value NUMBER #REQUIRED type CDATA #IMPLIED handler CDATA #IMPLIED>\n"
    "<!ELEMENT TARGET - O EMPTY>\n"
    "<!ATTLIST TARGET value CDATA #IMPLIED type CDATA #IMPLIED handler CDATA #IMPLIED>\n"
    "]>\n";

inline const char kHistoryDtd[] =
    "<!DOCTYPE EVENTLIST [\n"
    "<!ELEMENT EVENTLIST - - (EVENT*)>\n"
    "<!ATTLIST EVENTLIST name CDATA #IMPLIED>\n"
    "<!ELEMENT EVENT - - (TITLE, COMMENT, LOCATION)>\n"
    "<!ATTLIST EVENT genre CDATA #IMPLIED time CDATA #IMPLIED>\n"
    "<!ELEMENT (TITLE|COMMENT) - - (#PCDATA)>\n"
    "<!ELEMENT LOCATION - O EMPTY>\n"
    "<!ATTLIST LOCATION vbook CDATA #IMPLIED book CDATA #IMPLIED rev CDATA #IMPLIED\n"
    "                   view CDATA #IMPLIED root CDATA #IMPLIED element CDATA #IMPLIED>\n"
    "]>\n";

// The errors onsgmls reports for the file read after the prolog; "" when
// it parses cleanly. The two files form one document entity.
inline std::string errors(const kit::TempDir &tmp, const char *prolog, const std::string &file) {
  std::string p = tmp.write("sgmlcheck/prolog.sgml", prolog);
  std::string log = tmp.file("sgmlcheck/errors.txt");
  std::string cmd = "onsgmls -s '" + p + "' '" + file + "' 2>'" + log + "'";
  int status = std::system(cmd.c_str());
  std::string text = kit::readFile(log);
  if (status != 0 && text.empty()) text = "onsgmls failed: " + cmd;
  return text;
}

inline std::string annotationErrors(const kit::TempDir &tmp, const std::string &file) {
  return errors(tmp, kAnnotationDtd, file);
}
inline std::string historyErrors(const kit::TempDir &tmp, const std::string &file) {
  return errors(tmp, kHistoryDtd, file);
}

}  // namespace sgmlcheck

#endif
