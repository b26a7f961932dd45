#pragma once

#include "ReferenceMerge.h"

#include <map>
#include <string>

// The worked example of the option tests (OptionsTest.cpp, and the runs as
// another user in PosixOptionsTest.cpp): a block of type 3 with one marker,
// an add file with an empty line.
inline const std::string kLibrary = "  SYMBOLTYP,2\r\n  DIALOG,40,Alpha,a\r\n  SYMBOLTYP,3\r\n"
                                    "  DIALOG,101,Alpha,b\r\n  DIALOG,102,20000,c\r\nNAME\r\n";
inline const std::string kAdd = "Gamma,@Alpha,1@,x\r\n\r\nDelta,y\r\n";
inline const std::string kOneUnresolvedAdd = "Gamma,@Alpha,1@,@Omega,1@\r\n";
inline const std::string kMerged = testing_support::ReferenceMerge(kLibrary, kAdd, 3).library;
inline const std::string kMergedOne =
    testing_support::ReferenceMerge(kLibrary, kOneUnresolvedAdd, 3).library;

inline const std::string kWorkedDiff =
    "--- lib\n+++ lib\n@@ -2,5 +2,6 @@\n"
    "   DIALOG,40,Alpha,a\n   SYMBOLTYP,3\n   DIALOG,101,Alpha,b\n"
    "-  DIALOG,102,20000,c\n+  DIALOG,102,Gamma,101,x\n"
    "+  DIALOG,104,Delta,y\n NAME\n";

using Files = std::map<std::string, std::string>; // every file of the directory afterwards
