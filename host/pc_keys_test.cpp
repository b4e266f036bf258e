#include "host/pc_keys.h"

#include <gtest/gtest.h>

#include "host/console.h"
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

struct ModifiedCase {
  uint8_t scan;
  int modifier;  // as a terminal sends it: 2 Shift, 3 Alt, 5 Ctrl ...
  uint8_t pc;
};

const ModifiedCase kModifiedCases[] = {
    {kScanUp, 5, 0x8D},    {kScanUp, 3, 0x98},    {kScanUp, 2, kScanUp},
    {kScanLeft, 5, 0x73},  {kScanRight, 5, 0x74}, {kScanHome, 5, 0x77},
    {kScanEnd, 3, 0x9F},   {kScanPgDn, 5, 0x76},  {kScanDel, 3, 0xA3},
    {kScanF1, 2, 0x54},    {kScanF1, 5, 0x5E},    {kScanF1, 3, 0x68},
    {kScanF1 + 9, 5, 0x67}, {kScanF11, 2, 0x87},  {kScanF12, 3, 0x8C},
    {kScanF1, 7, 0x68},  // Ctrl-Alt: Alt counts first
    {kScanF1, 1, kScanF1}, {kScanF1, 9, kScanF1},  // no modifier, none known
};

TEST(PcKeysTest, ModifiedKeysAndBack) {
  for (const ModifiedCase& c : kModifiedCases) {
    SCOPED_TRACE(std::to_string(c.scan) + " with " + std::to_string(c.modifier));
    EXPECT_EQ(ModifiedScan(c.scan, c.modifier), c.pc);
    EXPECT_EQ(UnmodifiedScan(c.pc), c.scan);
  }
}

TEST(PcKeysTest, TheMenuActsOnAModifiedKeyAsOnTheKey) {
  EXPECT_EQ(KeyCodeOf(ExtendedKeyText(ModifiedScan(kScanUp, 5))), kKeyUp);
  EXPECT_EQ(KeyCodeOf(ExtendedKeyText(ModifiedScan(kScanPgDn, 3))), kKeyPgDn);
  EXPECT_EQ(KeyCodeOf(ExtendedKeyText(ModifiedScan(kScanF1 + 4, 5))), ExtendedKeyCode(kScanF1 + 4));
}

}  // namespace
