#pragma once
// The program's small free functions, one header per topic; this one includes them all. None
// keeps state between calls (except the generator behind the random draws) and none takes a lock.
//
//   text.h         searching, trimming, tokens, replacing, case, splitting, 8/16-bit text
//   textformat.h   printf into strings; numbers written and read in the C locale
//   hex.h          hex digits and bytes, hex dumps
//   paths.h        extensions, folders and file names; where course and performance files go
//   fileops.h      file facts, copying, deleting folders, hiding files, small readers and
//                  rewriters, BMP and TGA writers
//   printfile.h    printing a text file through the system's print command
//   csv.h          comma-separated, quoted fields
//   datetime.h     millisecond times, timestamps, log names, loose dates, months
//   randomdraws.h  ranges, coin flips and letters from the project generator
//   bits.h         small numbers and bits
//   hostreport.h   the machine's start-up report, heap totals
//   rectmath.h     window arithmetic (rectangles, task bar, gradient bands, centring)

#include "foundation/bits.h"
#include "foundation/csv.h"
#include "foundation/datetime.h"
#include "foundation/fileops.h"
#include "foundation/hex.h"
#include "foundation/hostreport.h"
#include "foundation/paths.h"
#include "foundation/printfile.h"
#include "foundation/randomdraws.h"
#include "foundation/rectmath.h"
#include "foundation/text.h"
#include "foundation/textformat.h"
