// The chip's ports: decoding on all 16 bits, the width masks, the register
// file, what each write queues, and the cycles each access charges through
// the clock before it happens; a register's write as its select and data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/clock_private.h"
#include "tests/sound/chip_fixture.h"
#include "tests/support/allegro_fixture.h"
#include "tests/support/case_names.h"

namespace {

// Every test starts from a freshly started chip and a reset clock, so cycle charges and time
// stamps never depend on an earlier test. The tests drive the real port functions and then look at
// the register file, the selected register, the queue and the cycle total directly.
class PortsTest : public chiptest::ChipTest {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    rttest::resetClock();
  }

  // The write index points at the next free record, so the newest is one behind it. The mask makes
  // this hold after the ring wraps: index 0 gives record 65535. It means something only once an
  // event has been queued.
  const __ay_AudioEvent &lastQueued() { return __ay_AudioBuffer[(__ay_AudioWritePtr - 1) & ay::kRingMask]; }
};

// The written value is an int, as the port call takes it, so that cases can go past 8 bits or
// below zero; the stored one is what the register must keep.
struct StoreCase {
  uint8_t reg;
  int written;
  uint8_t stored;
};

// The register number is cast to int because a uint8_t would be streamed as a character.
void PrintTo(const StoreCase &c, std::ostream *os) { *os << "R" << int(c.reg) << " written " << c.written; }

class RegisterWidthTest : public PortsTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(RegisterWidthTest, DataWriteStoresAndQueuesTheMaskedValue) {
  const StoreCase c = GetParam();
  ay_Write(0xFFFD, c.reg);
  ay_Write(0xBFFD, c.written);
  EXPECT_EQ(__ay_Registers[c.reg], c.stored);
  EXPECT_EQ(ay_Read(), c.stored);
  ASSERT_EQ(chiptest::pending(), 1u);
  EXPECT_EQ(lastQueued().reg, c.reg);
  EXPECT_EQ(lastQueued().value, c.stored);
  // A write must not spill into a neighbour, which shows because the other registers still hold
  // their start value 0.
  for (int r = 0; r < ay::kRegisterCount; ++r) {
    if (r == c.reg) continue;
    EXPECT_EQ(__ay_Registers[r], 0) << "register " << r;
  }
}

// Writing 0xFF exposes each register's width, as what remains is the mask itself. The mixed
// patterns show that high bits are dropped and the value is not clamped: 0x2A in R6 leaves 0x0A,
// where a limit would give 0x1F.
INSTANTIATE_TEST_SUITE_P(EveryRegister, RegisterWidthTest,
                         ::testing::Values(StoreCase{0, 0xFF, 0xFF}, StoreCase{1, 0xFF, 0x0F}, StoreCase{2, 0xFF, 0xFF},
                                           StoreCase{3, 0xFF, 0x0F}, StoreCase{4, 0xFF, 0xFF}, StoreCase{5, 0xFF, 0x0F},
                                           StoreCase{6, 0xFF, 0x1F}, StoreCase{7, 0xFF, 0xFF}, StoreCase{8, 0xFF, 0x1F},
                                           StoreCase{9, 0xFF, 0x1F}, StoreCase{10, 0xFF, 0x1F},
                                           StoreCase{11, 0xFF, 0xFF}, StoreCase{12, 0xFF, 0xFF},
                                           StoreCase{13, 0xFF, 0x0F}, StoreCase{14, 0xFF, 0xFF},
                                           StoreCase{15, 0xFF, 0xFF}, StoreCase{1, 0xA5, 0x05},
                                           StoreCase{8, 0xB3, 0x13}, StoreCase{6, 0x2A, 0x0A},
                                           StoreCase{13, 0x1E, 0x0E},
                                           // only the low 8 bits of the value are output
                                           StoreCase{0, 0x1234, 0x34}, StoreCase{7, -1, 0xFF}),
                         rttest::PrintedName());

TEST_F(PortsTest, SelectKeepsFourBitsAndQueuesNothing) {
  ay_Write(0xFFFD, 0x1E);
  EXPECT_EQ(__ay_CReg, 14);
  // A number past 15 wraps to a register and is not ignored: 0x10 selects R0.
  ay_Write(0xFFFD, 0x10);
  EXPECT_EQ(__ay_CReg, 0);
  EXPECT_EQ(chiptest::pending(), 0u);
}

TEST_F(PortsTest, ReadReturnsTheSelectedRegisterAtOnce) {
  ay_Write(0xFFFD, 9);
  EXPECT_EQ(ay_Read(), 0) << "never written";
  ay_Write(0xFFFD, 7);
  ay_Write(0xBFFD, 0x3F);
  EXPECT_EQ(ay_Read(), 0x3F);
  EXPECT_EQ(__ay_Channels[0].toneMask, 0u) << "the generators follow only when the event is enacted";
  // A queued event keeps the register that was selected when it was written.
  ay_Write(0xFFFD, 2);
  EXPECT_EQ(lastQueued().reg, 7);
  EXPECT_EQ(ay_Read(), 0);
}

// R5 is selected because it keeps only four bits: a marker wrongly treated as a data write would
// arrive as 0x07, not 0xE7.
TEST_F(PortsTest, MarkerPortQueuesTheWholeByteAndTouchesNoRegister) {
  ay_Write(0xFFFD, 5);
  ay_Write(0xABCD, 0xE7);
  ASSERT_EQ(chiptest::pending(), 1u);
  EXPECT_EQ(lastQueued().reg, ay::kMarkerEvent);
  EXPECT_EQ(lastQueued().value, 0xE7);
  EXPECT_EQ(__ay_CReg, 5);
  for (int r = 0; r < ay::kRegisterCount; ++r) EXPECT_EQ(__ay_Registers[r], 0);
}

class OtherPortTest : public PortsTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(OtherPortTest, CostsTheSameAndChangesNothing) {
  ay_Write(0xFFFD, 3);
  // Taken after the select, which leaves the clock on a tick boundary, so the next access needs no
  // alignment and costs exactly one tick of 6 cycles.
  const uint32_t before = __rt_TotalCycles;
  ay_Write(GetParam(), 0x77);
  EXPECT_EQ(__rt_TotalCycles - before, 6u);
  EXPECT_EQ(__ay_CReg, 3);
  EXPECT_EQ(chiptest::pending(), 0u);
  for (int r = 0; r < ay::kRegisterCount; ++r) EXPECT_EQ(__ay_Registers[r], 0);
}

// Each differs from a real port in one bit or one nibble.
INSTANTIATE_TEST_SUITE_P(NearMisses, OtherPortTest,
                         ::testing::Values(0x00FE, 0x7FFD, 0xFFFC, 0xFFFF, 0xBFFC, 0x3FFD, 0xBFFF, 0xABCC, 0x2BCD,
                                           0x0000),
                         [](const ::testing::TestParamInfo<uint16_t> &info) {
                           // The longest name, such as port_0x00FE, takes 11 characters and the
                           // terminator. Test names may hold only letters, digits and underscores.
                           char name[16];
                           std::snprintf(name, sizeof name, "port_0x%04X", info.param);
                           return std::string(name);
                         });

// The charge is the wait to the next multiple of 6, none if already there, plus 6 for the access:
// from 6001, 5 + 6 = 11.
struct ChargeCase {
  uint32_t totalCycles;
  uint32_t charged;
};

void PrintTo(const ChargeCase &c, std::ostream *os) { *os << "at cycle " << c.totalCycles; }

class AccessChargeTest : public PortsTest, public ::testing::WithParamInterface<ChargeCase> {
 protected:
  // The clock as it stands after totalCycles cycles.
  void startClockAt(uint32_t cycles) {
    // These four counters describe one moment and must agree. For 1000 cycles the remainder is 4
    // and the tick count 166.
    __rt_TotalCycles = cycles;
    __rt_expendedcycles = static_cast<int32_t>(cycles);
    __rt_AYOffset = cycles % 6;
    __ay_TotalTime = cycles / 6;
  }
};

TEST_P(AccessChargeTest, WriteAlignsToATickThenChargesOneTickBeforeTheAccess) {
  const ChargeCase c = GetParam();
  startClockAt(c.totalCycles);
  ay_Write(0xFFFD, 0);
  EXPECT_EQ(__rt_TotalCycles - c.totalCycles, c.charged);
  // The clock is put back because the select left it aligned; without this the data write would
  // cost 6 whatever the case.
  startClockAt(c.totalCycles);
  ay_Write(0xBFFD, 1);
  EXPECT_EQ(__rt_TotalCycles - c.totalCycles, c.charged);
  EXPECT_EQ(__rt_TotalCycles % 6, 0u);
  EXPECT_EQ(__rt_AYOffset, 0u);
  // The stamp includes both waits: one tick after the aligned boundary.
  EXPECT_EQ(lastQueued().time, __rt_TotalCycles / 6);
  // Rounding up finds the aligned tick: 1000 cycles give 167, and the access's own tick makes 168,
  // which is cycle 1008.
  EXPECT_EQ(lastQueued().time, (c.totalCycles + 5) / 6 + 1);
}

TEST_P(AccessChargeTest, ReadChargesTheSameBeforeTheAccess) {
  const ChargeCase c = GetParam();
  startClockAt(c.totalCycles);
  ay_Read();
  EXPECT_EQ(__rt_TotalCycles - c.totalCycles, c.charged);
  EXPECT_EQ(__ay_TotalTime, (c.totalCycles + 5) / 6 + 1);
}

// R8 by a number with more than its 4 bits, a value with more than its 5.
TEST_P(AccessChargeTest, RegisterWriteIsTheSelectThenTheDataWrite) {
  const ChargeCase c = GetParam();
  startClockAt(c.totalCycles);
  ay_WriteRegister(0x18, 0x1B3);
  // Only the select can have to align; the data write follows on a boundary and adds a plain 6.
  EXPECT_EQ(__rt_TotalCycles - c.totalCycles, c.charged + 6);
  EXPECT_EQ(__ay_CReg, 8);
  EXPECT_EQ(__ay_Registers[8], 0x13);
  EXPECT_EQ(ay_Read(), 0x13);
  ASSERT_EQ(chiptest::pending(), 1u);
  EXPECT_EQ(lastQueued().reg, 8);
  EXPECT_EQ(lastQueued().value, 0x13);
  // From 6001 the two accesses end at cycle 6018, which is tick 1003 = 1001 + 2.
  EXPECT_EQ(lastQueued().time, (c.totalCycles + 5) / 6 + 2) << "stamped after the select's tick and its own";
}

// The first six cases cover every remainder modulo 6; 1000 repeats remainder 4 at another total
// and must cost the same 8.
INSTANTIATE_TEST_SUITE_P(Remainders, AccessChargeTest,
                         ::testing::Values(ChargeCase{6000, 6}, ChargeCase{6001, 11}, ChargeCase{6002, 10},
                                           ChargeCase{6003, 9}, ChargeCase{6004, 8}, ChargeCase{6005, 7},
                                           ChargeCase{1000, 8}),
                         rttest::PrintedName());

TEST_F(PortsTest, AlignmentFollowsTheWrappedCycleTotal) {
  // 2^32 leaves remainder 4 modulo 6, so after the total wraps the access is
  // aligned to multiples of 6 of the wrapped count.
  __rt_TotalCycles = 4294967294u;  // remainder 2
  // This offset disagrees with the total's remainder of 2, yet 4 cycles of alignment are expected,
  // so the wait must come from the total.
  __rt_AYOffset = 0;
  ay_Write(0xFFFD, 0);
  EXPECT_EQ(__rt_TotalCycles, 8u) << "4 to align (wrapping to 2), then 6";
  ay_Write(0xFFFD, 0);
  EXPECT_EQ(__rt_TotalCycles, 18u) << "8 has remainder 2 again";
}

}  // namespace
