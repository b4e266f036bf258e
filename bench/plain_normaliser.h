// The yardstick of the index build: a plain native normaliser that does the
// documentation file's rewrite in one pass over the bytes, with nothing else
// around it (no DOS files, no backup, no index, no progress). Lines are read
// as the DOS text reader reads them: a CR ends a line and takes an LF right
// after it; any other LF belongs to the line, and so does a CR right after
// such an LF; NUL bytes are dropped; a Ctrl-Z ends the file; a line longer
// than 32,767 bytes comes in pieces of that size. A line that begins
// "@@@\PGMS" (the index trailer) ends the copy. Each line gets its control
// codes (1 to 31 but the tab) blanked, its trailing blanks removed and its
// leading blanks turned into tabs eight at a time, and is written with CR LF.
#ifndef QX_BENCH_PLAIN_NORMALISER_H
#define QX_BENCH_PLAIN_NORMALISER_H

#include <string>

/// Writes the rewrite of the file `in` to the file `out`. False, with the
/// reason in *error, when a file cannot be read or written.
bool PlainNormalise(const std::string& in, const std::string& out, std::string* error);

#endif  // QX_BENCH_PLAIN_NORMALISER_H
