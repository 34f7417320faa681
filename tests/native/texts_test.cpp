// The text table reaches every build as code-page-932 bytes.
#include <gtest/gtest.h>

#include <string>

#include "expected_text.h"
#include "texts.h"

namespace {

TEST(Texts, CarryExactCodePage932Bytes) {
    // 予 is 0x97 0x5C: its second byte is the backslash's value, and must stay itself.
    EXPECT_EQ(std::string(text::UnexpectedError).substr(0, 4), "\x97\x5C\x8A\xFA");
    // " をロードできません。"
    EXPECT_EQ(std::string(text::CannotLoadSuffix),
              " \x82\xF0\x83\x8D\x81\x5B\x83\x68\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42");
    // "インストール状況＆結果": the full-width ampersand is 0x81 0x95.
    EXPECT_EQ(std::string(text::InstallTitle),
              "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x8F\xF3\x8B\xB5\x81\x95\x8C\x8B\x89\xCA");
    // The progress lines end in three ASCII full stops.
    EXPECT_EQ(std::string(text::Installing).substr(std::string(text::Installing).size() - 3), "...");
}

TEST(Texts, TestConversionAgreesWithPinnedBytes) {
    // The tests' own conversion, used for every expected line, gives the same bytes.
    EXPECT_EQ(Cp932("予ソ表＆"), "\x97\x5C\x83\x5C\x95\x5C\x81\x95");
    EXPECT_EQ(Cp932("C:\\ソフト"), "C:\\\x83\x5C\x83\x74\x83\x67");
}

}  // namespace
