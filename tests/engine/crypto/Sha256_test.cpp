/*
 * Checks the SHA-256 digest as hex text against known values, and the comparison of two raw
 * digests.
 */
#include "engine/crypto/Sha256.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace engine {
namespace {

TEST(Sha256Test, KnownDigestsInLowerCaseHex) {
  struct Case {
    std::string data;
    const char* hex;
  };
  // The third input is built with its length, 3, because a plain literal would end at its zero
  // byte.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.data), c.hex) << c.data.size() << " bytes";
}

TEST(Sha256Test, DigestsAreEqualOnlyWhenEveryByteIs) {
  const Sha256Digest digest = Sha256("abc");
  EXPECT_TRUE(DigestsEqual(digest, Sha256("abc")));
  // A first, a middle and the last byte, so a comparison that stops early or starts late is
  // caught.
  for (std::size_t i : {std::size_t{0}, std::size_t{17}, digest.size() - 1}) {
    Sha256Digest other = digest;
    other[i] ^= 1;
    EXPECT_FALSE(DigestsEqual(digest, other)) << "byte " << i;
  }
}

}  // namespace
}  // namespace engine
