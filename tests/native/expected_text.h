// Expected texts for the tests: written in UTF-8 in the test itself and turned
// into code page 932 here with iconv, independently of the program's own text
// table, so a wrong byte in that table fails the tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The code-page-932 bytes of a UTF-8 text.
std::string Cp932(const std::string& utf8);

// Code-page-932 bytes shown as UTF-8 for failure messages; bytes that are no
// character are shown as \xNN.
std::string Readable(const std::string& cp932);

// Byte-exact comparison of memo lines with expected UTF-8 lines; on a mismatch
// both sides are printed readably.
testing::AssertionResult LinesAre(const std::vector<std::string>& actual, const std::vector<std::string>& expectedUtf8);
