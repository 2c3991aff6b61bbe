/*
** bookkitP.h
** Helpers the book writer's sources share.
*/
#ifndef ORVEX_BOOKKITP_H
#define ORVEX_BOOKKITP_H

#include <cstdint>
#include <string>

namespace bookkit::detail {

// Appends v as a big-endian 32-bit word.
void put32(std::string &out, uint32_t v);

// Creates dir and its parents; false when one cannot be made.
bool makeDirs(const std::string &dir);

}  // namespace bookkit::detail

#endif
