/*
 * Checks how TPowerShellMapper turns the result texts of a PowerShell object into typed
 * properties. A test puts texts into a property bag, and Read hands the bag and an object to a
 * mapper, which looks up a text for each mapped property and converts it. The traffic goes one
 * way: writing back is refused, and such refusals come as a false result, not as an exception. The
 * last test covers the bag alone.
 */
#include <gtest/gtest.h>

#include "core/data/QuilData.h"
#include "core/dbmapping/PowerShellMapper.h"
#include "platform/rtl/DateUtils.h"

namespace quil::test {

QUIL_ENUM(TPsState, std::uint8_t, psStopped, psRunning);

class TPsService : public TQuilData {
  QUIL_RECORD(TPsService, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(std::string, ServiceName, {}, PowerShellMapping{"Name"});
  // An empty name in the attribute falls back to the property's own name, so the bag entry
  // "Unnamed" fills it.
  QUIL_PROPERTY(std::string, Unnamed, {}, PowerShellMapping{""});
  // Mapping alone does not connect a property to PowerShell: an entry of the same name is ignored
  // and the default stays.
  QUIL_PROPERTY(std::string, NotFromPowerShell, "kept", Mapping{});
  QUIL_PROPERTY(std::int32_t, Pid, -1, PowerShellMapping{"Id"});
  QUIL_PROPERTY(std::int64_t, Memory, 0, PowerShellMapping{"WorkingSet64"});
  QUIL_PROPERTY(bool, Running, false, PowerShellMapping{"Running"});
  QUIL_PROPERTY(double, Load, 0, PowerShellMapping{"Load"});
  QUIL_PROPERTY(TDateTime, Started, 0, AsDateTime, PowerShellMapping{"StartTime"});
  QUIL_PROPERTY(TPsState, State, TPsState::psStopped, PowerShellMapping{"Status"});
  QUIL_OBJECT(TStringList, Depends, (), PowerShellMapping{"DependentServices"});
};

// Exists for its set property, a type this mapper cannot read; it makes the whole read answer
// false.
class TPsWithSet : public TQuilData {
  QUIL_RECORD(TPsWithSet, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(EnumSet<TPsState>, States, {}, PowerShellMapping{"States"});
};

// Both the source and the object have to be set before reading. The mapper ends with this
// function, while the values stay in the caller's object.
bool Read(TObject& AObject, std::shared_ptr<TPowerShellPropertyBag> ABag) {
  TPowerShellMapper LMapper;
  LMapper.SetDataSource(std::move(ABag));
  LMapper.SetMappedObject(&AObject);
  return LMapper.ReadFromDatasource();
}

TEST(PowerShellMapper, FillsAnObjectFromTheResultTexts) {
  auto LBag = std::make_shared<TPowerShellPropertyBag>();
  LBag->SetValue("name", "Spooler");
  LBag->SetValue("Unnamed", "own name");
  LBag->SetValue("NotFromPowerShell", "ignored");
  LBag->SetValue("Id", "4711");
  LBag->SetValue("WorkingSet64", "9000000000");
  LBag->SetValue("Running", "True");
  // A decimal comma is accepted, so "1,5" becomes 1.5 and not 15.
  LBag->SetValue("Load", "1,5");
  // With dots the day comes first.
  LBag->SetValue("StartTime", "17.05.2024 13:45:07");
  LBag->SetValue("Status", "psRunning");
  // Braces mark a list. It is split at the commas, blanks around items are dropped and so are
  // empty items, which leaves a, b and c out of four parts.
  LBag->SetValue("DependentServices", "{a, b, ,c}");
  TPsService LService;
  ASSERT_TRUE(Read(LService, LBag));
  EXPECT_EQ(LService.GetServiceName(), "Spooler");
  EXPECT_EQ(LService.GetUnnamed(), "own name");
  EXPECT_EQ(LService.GetNotFromPowerShell(), "kept");
  EXPECT_EQ(LService.GetPid(), 4711);
  EXPECT_EQ(LService.GetMemory(), 9000000000LL);
  EXPECT_TRUE(LService.GetRunning());
  EXPECT_EQ(LService.GetLoad(), 1.5);
  EXPECT_EQ(LService.GetStarted(), EncodeDateTime(2024, 5, 17, 13, 45, 7, 0));
  EXPECT_EQ(LService.GetState(), TPsState::psRunning);
  EXPECT_EQ(LService.GetDepends().GetText(), "a\r\nb\r\nc\r\n");
}

TEST(PowerShellMapper, ReadsNumbersInEitherCultureAndListsWithoutBracesAsOneItem) {
  struct TCase {
    const char* Load;
    const char* Started;
    double LoadValue;
    TDateTime StartedValue;
  };
  // With slashes the month comes first, so 5/17/2024 is the 17th of May, and without a time the
  // value is midnight. The same number is given once with a point and once with a comma.
  for (const auto& c : {TCase{"1.5", "5/17/2024", 1.5, EncodeDate(2024, 5, 17)},
                        TCase{"1,5", "2024-05-17 08:00", 1.5, EncodeDateTime(2024, 5, 17, 8, 0, 0, 0)}}) {
    SCOPED_TRACE(c.Load);
    auto LBag = std::make_shared<TPowerShellPropertyBag>();
    LBag->SetValue("Load", c.Load);
    LBag->SetValue("StartTime", c.Started);
    LBag->SetValue("DependentServices", "a, b");
    TPsService LService;
    ASSERT_TRUE(Read(LService, LBag));
    EXPECT_EQ(LService.GetLoad(), c.LoadValue);
    EXPECT_EQ(LService.GetStarted(), c.StartedValue);
    // Without braces the comma is part of the text, so "a, b" stays one item and is not split.
    EXPECT_EQ(LService.GetDepends().Count(), 1);
    EXPECT_EQ(LService.GetDepends()[0], "a, b");
  }
}

// A missing entry is not skipped but read as an empty text, so ServiceName loses the value it had
// before. Texts that are no decimal number, such as "0x10" or the empty one, leave the numbers at
// their declared defaults, -1 for Pid and 0 for Memory.
TEST(PowerShellMapper, AMissingPropertyIsAnEmptyText) {
  auto LBag = std::make_shared<TPowerShellPropertyBag>();
  LBag->SetValue("Id", "0x10"); // decimal only
  TPsService LService;
  LService.SetServiceName("before");
  ASSERT_TRUE(Read(LService, LBag));
  EXPECT_EQ(LService.GetServiceName(), "");
  EXPECT_EQ(LService.GetPid(), -1);
  EXPECT_EQ(LService.GetMemory(), 0);
}

TEST(PowerShellMapper, ReadsOnly) {
  TPsService LService;
  TPowerShellMapper LMapper;
  LMapper.SetDataSource(std::make_shared<TPowerShellPropertyBag>());
  LMapper.SetMappedObject(&LService);
  EXPECT_FALSE(LMapper.UpdateDataSource()); // "PowerShellObject is read only"
  TPsWithSet LWithSet;
  EXPECT_FALSE(Read(LWithSet, std::make_shared<TPowerShellPropertyBag>())); // "ReadSet is not supported"
  // Has an object but no bag, which also ends in false.
  TPowerShellMapper LNoSource;
  LNoSource.SetMappedObject(&LService);
  EXPECT_FALSE(LNoSource.ReadFromDatasource());
}

// The three ways to ask differ for an unknown name: GetItem throws, GetValueOrDefault returns the
// given default, and TryGetValue answers false.
TEST(PowerShellPropertyBag, AnswersByNameIgnoringCase) {
  TPowerShellPropertyBag LBag;
  LBag.SetValue("Name", "x");
  std::string LValue;
  EXPECT_EQ(LBag.GetItem("NAME"), "x");
  EXPECT_THROW(LBag.GetItem("Other"), EArgumentException);
  EXPECT_EQ(LBag.GetValueOrDefault("Other", "d"), "d");
  EXPECT_TRUE(LBag.TryGetValue("name", LValue));
  EXPECT_FALSE(LBag.TryGetValue("Other", LValue));
  EXPECT_EQ(LBag.GetNameCount(), 1);
}

QUIL_DEFINE_CLASSES(TPsService, TPsWithSet);

} // namespace quil::test
