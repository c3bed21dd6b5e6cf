// Camera-path files as bytes: every encoding with and without its mark, line ends,
// separators, comments, empty pieces, extra fields, bad numbers with their line numbers, a
// German locale in the process, and files that are not text.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/CameraHelpers.h"
#include "presets/CameraPathFile.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ASCII text (and Latin-1 bytes as code points) in a wide encoding, with or without its mark.
std::vector<uint8_t> Encode(const std::string& text, int unitBytes, bool bigEndian, bool mark) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t unit) {
    for (int k = 0; k < unitBytes; ++k) {
      const int shift = 8 * (bigEndian ? unitBytes - 1 - k : k);
      out.push_back(static_cast<uint8_t>(unit >> shift));
    }
  };
  if (mark) put(0xFEFF);
  for (unsigned char c : text) put(c);
  return out;
}

std::vector<uint8_t> Utf8WithMark(const std::string& text) {
  std::vector<uint8_t> out = {0xEF, 0xBB, 0xBF};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

const std::string kFourLines = "# camera path\n\n0,0,60,100,0,60\n10,0,60,110,0,60\n";

void ExpectTheTwoKeysOfFourLines(const CameraPathReadResult& read) {
  EXPECT_FALSE(read.problem.has_value()) << (read.problem ? read.problem->message() : "");
  ASSERT_EQ(read.keyFrames.size(), 2u);
  EXPECT_EQ(read.keyFrames[0].time, 0.0);
  EXPECT_EQ(read.keyFrames[1].time, 0.5);
  EXPECT_EQ(read.keyFrames[0].position, Eigen::Vector3f(0, 0, 60));
  EXPECT_EQ(read.keyFrames[1].position, Eigen::Vector3f(10, 0, 60));
  const Eigen::Quaternionf along = engine::CalcOrientation(Eigen::Vector3f(1, 0, 0));
  for (const CameraKeyFrame& key : read.keyFrames) {
    EXPECT_TRUE(key.orientation.coeffs().isApprox(along.coeffs()));
    EXPECT_EQ(key.fov, 0.75f);
    EXPECT_EQ(key.tag, 0);
    EXPECT_EQ(key.julianDay, 0.0);
  }
}

TEST(CameraPathFile, EveryEncodingWithAndWithoutItsMarkReadsTheSame) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"UTF-8", Bytes(kFourLines)},
      {"UTF-8 with mark", Utf8WithMark(kFourLines)},
      {"UTF-16 LE with mark", Encode(kFourLines, 2, false, true)},
      {"UTF-16 BE with mark", Encode(kFourLines, 2, true, true)},
      {"UTF-32 LE with mark", Encode(kFourLines, 4, false, true)},
      {"UTF-32 BE with mark", Encode(kFourLines, 4, true, true)},
      // Invalid UTF-8 (a lone 0xE9) reads as ISO-8859-1.
      {"ISO-8859-1", Bytes("# Caf\xE9 au lait\n0,0,60,100,0,60\n10,0,60,110,0,60\n")},
      {"UTF-8 beyond ASCII", Bytes("# Caf\xC3\xA9 \xF0\x9F\x8E\xA5\n0,0,60,100,0,60\n10,0,60,110,0,60\n")},
      {"UTF-16 with a pair", Encode("# x\n0,0,60,100,0,60\n10,0,60,110,0,60\n", 2, false, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTheTwoKeysOfFourLines(ReadCameraPath(c.bytes, 0.75f));
  }
  // Without a mark, UTF-16 and UTF-32 are bytes with NULs in them: not text.
  for (int unit : {2, 4}) {
    const auto read = ReadCameraPath(Encode(kFourLines, unit, false, false), 0.75f);
    ASSERT_TRUE(read.problem.has_value());
    EXPECT_EQ(read.problem->message(), "The file is not a text file.");
  }
}

TEST(CameraPathFile, ASurrogatePairInUtf16IsOneCharacter) {
  // "1" then U+1F3A5 as a pair inside the first field: not a number, at line 1.
  std::vector<uint8_t> bytes = {0xFF, 0xFE, '1', 0, 0x3C, 0xD8, 0xA5, 0xDF};
  for (char c : std::string(",2,3,4,5,6\n")) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  const auto read = ReadCameraPath(bytes, 1.0f);
  ASSERT_TRUE(read.problem.has_value());
  EXPECT_EQ(read.problem->message(), "Cannot read a position at line 1.");
}

TEST(CameraPathFile, LineEndsSeparatorsCommentsAndEmptyPieces) {
  struct Case {
    const char* name;
    std::string text;
    size_t keys;
    std::string message;  // empty: no problem
  };
  const Case cases[] = {
      {"LF", "0,0,0,1,0,0\n1,0,0,2,0,0\n", 2, ""},
      {"CR", "0,0,0,1,0,0\r1,0,0,2,0,0\r", 2, ""},
      {"CR LF", "0,0,0,1,0,0\r\n1,0,0,2,0,0\r\n", 2, ""},
      {"no final line end", "0,0,0,1,0,0\n1,0,0,2,0,0", 2, ""},
      {"tabs", "0\t0\t0\t1\t0\t0\n1\t0\t0\t2\t0\t0\n", 2, ""},
      {"mixed tabs and commas", "0,0\t0,1\t0,0\n", 1, ""},
      // Lines count whatever they are: comments, empty lines and CR LF as one end.
      {"numbering counts every line", "# a\r\n\r\n\n0,0,0,1,0,0\r\nbad\n", 1, "Invalid format at line 5."},
      {"numbering with CR ends", "#\r\r0,0,0,1,0,0\r1;2;3;4;5;6\r", 1, "Invalid format at line 4."},
      {"an empty fourth field", "1,2,3,,5,6,7\n", 0, "Cannot read a target at line 1."},
      {"trailing delimiters are dropped", "1,2,3,4,5,6,,,\n", 1, ""},
      {"trailing delimiters do not make fields", "1,2,3,4,5,,,\n", 0, "Invalid format at line 1."},
      {"a leading delimiter makes an empty first field", ",1,2,3,4,5,6\n", 0, "Cannot read a position at line 1."},
      {"extra fields are ignored", "0,0,0,1,0,0,hello,world\n", 1, ""},
      {"only delimiters", ",,,\t,\n", 0, "Invalid format at line 1."},
      {"trailing white space is trimmed", "0,0,0,1,0,0   \t \n", 1, ""},
      {"a digit and a space is not a number", "1 ,2,3,4,5,6\n", 0, "Cannot read a position at line 1."},
      {"a space and a digit is", " 1,2,3,4,5,6\n", 1, ""},
      {"an indented # is not a comment", "  # word\n", 0, "Invalid format at line 1."},
      {"semicolons after two good lines", "0,0,0,1,0,0\n1,0,0,2,0,0\n1;2;3;4;5;6\n", 2, "Invalid format at line 3."},
      {"one data line", "# only\n0,0,60,100,0,60\n", 1, ""},
      {"empty file", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ReadCameraPath(Bytes(c.text), 1.0f);
    EXPECT_EQ(read.keyFrames.size(), c.keys);
    EXPECT_EQ(read.problem ? read.problem->message() : "", c.message);
  }
}

TEST(CameraPathFile, NumbersAsTheCLocaleReadsThemAndOnlyWhatFitsAFloat) {
  struct Case {
    const char* field;
    std::optional<float> value;  // none: not a number
  };
  const Case cases[] = {
      {"12.5", 12.5f}, {"-3", -3.0f}, {"+4", 4.0f}, {"1e2", 100.0f}, {"2.5E-1", 0.25f}, {".5", 0.5f}, {"5.", 5.0f},
      {"0x10", 16.0f}, {"  7", 7.0f}, {"1e-60", 0.0f},
      {"", std::nullopt}, {"abc", std::nullopt}, {"1e", std::nullopt}, {"--1", std::nullopt},
      {"+-1", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e39", std::nullopt},
      {"1e400", std::nullopt}, {"-1e39", std::nullopt}, {"1 2", std::nullopt}, {".", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // The field as the eye's x; fields are cut at tabs here.
    const auto read = ReadCameraPath(Bytes(std::string(c.field) + "\t0\t0\t50\t0\t0\n"), 1.0f);
    if (c.value) {
      ASSERT_EQ(read.keyFrames.size(), 1u) << (read.problem ? read.problem->message() : "");
      EXPECT_EQ(read.keyFrames[0].position.x(), *c.value);
    } else {
      ASSERT_TRUE(read.problem.has_value());
      EXPECT_EQ(read.problem->message(), "Cannot read a position at line 1.");
      // The same field as the target's z, on the second line.
      const auto second = ReadCameraPath(Bytes("1,0,0,2,0,0\n0,0,0,0,0," + std::string(c.field) + ",7\n"), 1.0f);
      ASSERT_TRUE(second.problem.has_value());
      EXPECT_EQ(second.problem->message(), "Cannot read a target at line 2.");
    }
  }
}

// A German locale reads "1,5" as one and a half and stops at ".": compiled for this test
// into a private folder, so no system locale is needed.
TEST(CameraPathFile, AGermanLocaleChangesNothing) {
  char folder[] = "/tmp/ostrel-locale-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string build = std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 2>/dev/null";
  ASSERT_EQ(std::system(build.c_str()), 0) << "cannot build the German locale (Debian package locales)";
  setenv("LOCPATH", folder, 1);
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  // The hexadecimal field takes the slower reader.
  const auto read = ReadCameraPath(Bytes("1.5,2.25e1,0x1.8p1,4,5,6\n1,5,2,3,4,5\n"), 1.0f);
  std::setlocale(LC_ALL, saved.c_str());
  unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);
  ASSERT_EQ(read.keyFrames.size(), 2u) << (read.problem ? read.problem->message() : "");
  EXPECT_EQ(read.keyFrames[0].position, Eigen::Vector3f(1.5f, 22.5f, 3));
  // "1,5" is two fields, never one and a half.
  EXPECT_EQ(read.keyFrames[1].position, Eigen::Vector3f(1, 5, 2));
}

TEST(CameraPathFile, AnEyeOnItsTargetHasNoViewDirection) {
  const auto read = ReadCameraPath(Bytes("0,0,0,1,0,0\n# same point\n5,5,5,5,5,5\n"), 1.0f);
  EXPECT_EQ(read.keyFrames.size(), 1u);
  ASSERT_TRUE(read.problem.has_value());
  EXPECT_EQ(read.problem->kind, CameraPathProblemKind::NoViewDirection);
  EXPECT_EQ(read.problem->message(), "The position and the target are the same point at line 3.");
  // Far apart in float range, but the difference overflows: no direction either.
  const auto far = ReadCameraPath(Bytes("-3e38,0,0,3e38,0,0\n"), 1.0f);
  ASSERT_TRUE(far.problem.has_value());
  EXPECT_EQ(far.problem->kind, CameraPathProblemKind::NoViewDirection);
}

TEST(CameraPathFile, BinaryAndTruncatedWideFilesAreNotText) {
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{'0', ',', 0, '1'}, std::vector<uint8_t>{0xFF, 0xFE, '1', 0, '2'},
                                            std::vector<uint8_t>{0xFF, 0xFE, 0, 0, 0, 0, 0x11, 0}}) {
    const auto read = ReadCameraPath(bytes, 1.0f);
    ASSERT_TRUE(read.problem.has_value());
    EXPECT_EQ(read.problem->kind, CameraPathProblemKind::NotText);
    EXPECT_TRUE(read.keyFrames.empty());
  }
}

TEST(CameraPathFile, KeysAreHalfASecondApartInSinglePrecision) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += std::to_string(i) + ",0,0," + std::to_string(i) + ",1,0\n";
  const auto read = ReadCameraPath(Bytes(text), 1.0f);
  ASSERT_EQ(read.keyFrames.size(), 1000u);
  EXPECT_EQ(read.keyFrames[999].time, 499.5);
  EXPECT_EQ(read.keyFrames[999].position.x(), 999.0f);
}

}  // namespace
