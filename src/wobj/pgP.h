/*
** pgP.h
** Private constants and helpers of the application shell.
*/
#ifndef ORVEX_PGP_H
#define ORVEX_PGP_H

#include <string>

/* Millimetres in a point (1/72.27 inch). */
constexpr double PG_MM_PER_POINT = 0.3514598;

/* Longest preference key the application-resource fallback takes. */
constexpr int PG_KEY_MAX = 63;

/* "$HOME/.Xzop"; "" when HOME is unset (the preferences are then absent). */
std::string PGpreferenceFile();

#endif
