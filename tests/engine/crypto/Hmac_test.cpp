/*
 * Checks the keyed hash, the comparison of a received signature with the expected one, and the
 * random ids. The comparison is tried by making one good signature and changing one thing at a
 * time: the key, the body, a digit, the letter case or the length. Letter case is the one change
 * that must still match.
 */
#include "engine/crypto/Hmac.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// RFC 4231, test cases 1 and 2.
TEST(Hmac, MatchesThePublishedVectors) {
  EXPECT_EQ(engine::HmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(engine::HmacSha256Hex(std::string(20, '\x0b'), "Hi There"),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
}

TEST(Hmac, AcceptsOnlyTheSignatureOfThatBodyUnderThatKey) {
  const std::string body = R"({"events":[]})";
  const std::string good = engine::HmacSha256Hex("secret", body);
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string lastDigit = good;
  // Picks a digit that is sure to differ, whatever the signature ends in.
  lastDigit.back() = lastDigit.back() == '0' ? '1' : '0';
  std::string notHex = good;
  // 'g' is the first letter past the hex digits.
  notHex[0] = 'g';
  EXPECT_TRUE(engine::HmacSha256HexMatches("secret", body, good));
  EXPECT_TRUE(engine::HmacSha256HexMatches("secret", body, upper));
  EXPECT_FALSE(engine::HmacSha256HexMatches("other", body, good));
  EXPECT_FALSE(engine::HmacSha256HexMatches("secret", body + " ", good));
  EXPECT_FALSE(engine::HmacSha256HexMatches("secret", body, lastDigit));
  EXPECT_FALSE(engine::HmacSha256HexMatches("secret", body, notHex));
  // One digit short of the 64 that 32 bytes take, so a matching prefix is not enough.
  EXPECT_FALSE(engine::HmacSha256HexMatches("secret", body, good.substr(0, 63)));
  EXPECT_FALSE(engine::HmacSha256HexMatches("secret", body, ""));
}

TEST(Hmac, RandomIdsAreHexAndDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = engine::RandomHexId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // insert reports false in second when the id is already in the set.
    EXPECT_TRUE(seen.insert(id).second);
  }
}

}  // namespace
