#include "host/pc_keys.h"

#include <gtest/gtest.h>

#include "host/key_codes.h"

namespace {

struct BiosCase {
  std::string key;
  uint16_t word;
};

// The BIOS words a program reads for keys, as the PC keyboard gives them.
const BiosCase kBiosCases[] = {
    {"a", 0x1E61},
    {"A", 0x1E41},
    {"z", 0x2C7A},
    {"1", 0x0231},
    {"!", 0x0221},
    {"0", 0x0B30},
    {" ", 0x3920},
    {"~", 0x297E},
    {"?", 0x353F},
    {"\\", 0x2B5C},
    {"|", 0x2B7C},
    {"\r", 0x1C0D},
    {"\x1b", 0x011B},
    {"\b", 0x0E08},
    {"\t", 0x0F09},
    {"\x01", 0x1E01},  // Ctrl-A
    {"\x03", 0x2E03},  // Ctrl-C
    {"\x1a", 0x2C1A},  // Ctrl-Z
    {"\x1d", 0x1B1D},  // Ctrl-]
    {ExtendedKeyText(kScanUp), 0x4800},
    {ExtendedKeyText(kScanF1), 0x3B00},
    {ExtendedKeyText(kScanF12), 0x8600},
    {ExtendedKeyText(kScanDel), 0x5300},
    {AltKeyText('x'), 0x2D00},
    {AltKeyText('X'), 0x2D00},
    {AltKeyText('1'), 0x7800},
    {AltKeyText('0'), 0x8100},
    {AltKeyText('='), 0x8300},
    // Not one key: nothing.
    {"", 0},
    {"ab", 0},
    {std::string(1, '\0'), 0},
};

TEST(PcKeysTest, BiosWordOfEachKey) {
  for (const BiosCase& c : kBiosCases) {
    SCOPED_TRACE(testing::PrintToString(c.key));
    EXPECT_EQ(BiosKeyOf(c.key), c.word);
  }
}

TEST(PcKeysTest, AltOfAKeyThePcLacksIsNothing) {
  for (uint8_t ch : {';', '\x7f', '\x1b', ' '}) EXPECT_EQ(AltKeyText(ch), "") << int(ch);
}

}  // namespace
