/*
 * Checks the records that are passed around as XML or as delimited text. TSrvConnInfo, TPluginInfo
 * and TStartUpdateInfo are filled, written with ToXml, read into a fresh object and compared field
 * by field. TQuilFieldList keeps each field as one line of six parts separated by bars; its tests
 * cover adding, reading back, refusing bad values and travelling inside another record. Assign and
 * the derived registration flag of TPluginInfo are tested directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "agentruntime/interfaces/GlobalTypes.h"
#include "agentruntime/interfaces/QuilFieldList.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "tests/support/XmlRoundTrip.h"

namespace quil::test {
namespace {

// The values include a negative number and text with markup characters, so that sign and escaping
// are tested on the way through XML.
void Fill(TSrvConnInfo& AInfo) {
  AInfo.SetSendResult(-7);
  AInfo.SetAnswerStatus("busy <now> & later");
  AInfo.SetServer("mgmt.example.test");
  AInfo.SetPort(2108);
  AInfo.SetMaxBandWidth(512);
  AInfo.SetServerId("{A5B4C3D2-0000-4000-8000-000000000001}");
}

TEST(SharedRecords, ServerEntryComesBackFromXml) {
  TSrvConnInfo LSource;
  Fill(LSource);
  const std::string LXml = ToXml(LSource);
  // For the status only the opening tag is searched, which leaves the escaped spelling open; its
  // text is compared after reading back.
  for (const char* LElement : {"<SendResult>-7</SendResult>", "<Port>2108</Port>", "<MaxBandWidth>512</MaxBandWidth>",
                               "<Server>mgmt.example.test</Server>", "<AnswerStatus>", "<ServerId>"})
    EXPECT_NE(std::string::npos, LXml.find(LElement)) << LElement << " in " << LXml;

  TSrvConnInfo LRead;
  ASSERT_TRUE(FromXml(LRead, LXml)) << LXml;
  EXPECT_TRUE(LRead.DeclaredFieldsEqual(LSource)) << LXml;
  EXPECT_EQ("busy <now> & later", LRead.GetAnswerStatus());
}

TEST(SharedRecords, ServerEntryAssignsFromItsOwnClassOnly) {
  TSrvConnInfo LSource;
  Fill(LSource);
  TSrvConnInfo LTarget;
  LTarget.Assign(LSource);
  EXPECT_TRUE(LTarget.DeclaredFieldsEqual(LSource));

  TPluginInfo LOther;
  // A try block is used because the message is checked as well as the type. It must name the
  // source class first and the target second.
  try {
    LTarget.Assign(LOther);
    FAIL() << "assigning another class must raise";
  } catch (const EConvertError& e) {
    EXPECT_STREQ("Cannot assign a TPluginInfo to a TSrvConnInfo", e.what());
  }
  EXPECT_TRUE(LTarget.DeclaredFieldsEqual(LSource)) << "a refused source changes nothing";
}

TEST(SharedRecords, PluginDescriptionAndStartFlagComeBackFromXml) {
  TPluginInfo LSource;
  LSource.SetDescription("Rollout manager");
  LSource.SetEnabled(true);
  LSource.SetFilename("Plugins/Managers/Rollout.mgp");
  LSource.SetID("{0B7E5C3A-1111-4222-8333-444455556666}");
  LSource.SetPriority(3);
  const std::string LXml = ToXml(LSource);
  EXPECT_NE(std::string::npos, LXml.find("<DoRegister>true</DoRegister>")) << LXml;

  TPluginInfo LRead;
  // Set to the opposite of the stored value, so the true found after reading can only have come
  // from the XML.
  LRead.SetDoRegister(false);
  ASSERT_TRUE(FromXml(LRead, LXml)) << LXml;
  EXPECT_TRUE(LRead.DeclaredFieldsEqual(LSource)) << LXml;
  EXPECT_TRUE(LRead.GetDoRegister());

  // The file name is still set, so the false read back comes from the flag and not from a missing
  // file.
  LSource.SetDoRegister(false);
  TPluginInfo LNotRegistered;
  ASSERT_TRUE(FromXml(LNotRegistered, ToXml(LSource)));
  EXPECT_FALSE(LNotRegistered.GetDoRegister());

  TStartUpdateInfo LFlag;
  EXPECT_FALSE(LFlag.GetStartUpdate());
  LFlag.SetStartUpdate(true);
  TStartUpdateInfo LFlagRead;
  ASSERT_TRUE(FromXml(LFlagRead, ToXml(LFlag)));
  EXPECT_TRUE(LFlagRead.GetStartUpdate());
}

TEST(SharedRecords, PluginRegistersOnlyWithAFile) {
  // GetDoRegister combines two things: the flag, which starts as true, and a file name that is not
  // blank. A new object therefore answers false until a name is set, and a name does not help once
  // the flag is off.
  TPluginInfo LInfo;
  EXPECT_FALSE(LInfo.GetDoRegister()) << "asked for, but no file yet";
  LInfo.SetFilename("   ");
  EXPECT_FALSE(LInfo.GetDoRegister()) << "a name of blanks is no file";
  LInfo.SetFilename(" Receiver.rcp ");
  EXPECT_TRUE(LInfo.GetDoRegister());
  LInfo.SetDoRegister(false);
  EXPECT_FALSE(LInfo.GetDoRegister());

  LInfo.SetDescription("d");
  LInfo.SetEnabled(true);
  LInfo.SetID("i");
  LInfo.SetPriority(9);
  LInfo.Clear();
  TPluginInfo LNew;
  EXPECT_TRUE(LInfo.DeclaredFieldsEqual(LNew));
  // Right after Clear the answer would be false for lack of a file, so a name is needed to see
  // that the flag is back to true.
  LInfo.SetFilename("x.mgp");
  EXPECT_TRUE(LInfo.GetDoRegister()) << "Clear asks for registration again";
}

// The record holds the table's ID before its name, but the stored line puts that ID last: this
// value becomes "F1|Name|3|Clients|1|T1", with MultiFields written as 1.
const TQuilField CField{{"F1", "Name", 3}, {"T1", "Clients", TTableType::MultiFields}};

TEST(QuilFieldList, StoresOneLinePerFieldAndReadsItBack) {
  TQuilFieldList LList;
  // AddField returns the index of the new line. The record, the all-text form and the numeric form
  // must produce the same line.
  EXPECT_EQ(0, LList.AddField(CField));
  EXPECT_EQ(1, LList.AddField("F1", "Name", "3", "Clients", "1", "T1"));
  EXPECT_EQ(2, LList.AddField("F1", "Name", 3, "Clients", 1, "T1"));
  // The lowest 16-bit number and two empty parts: the empty ones keep their separators, so the
  // line still has six parts and ends in a bar.
  EXPECT_EQ(3, LList.AddField("F2", "", -32768, "Jobs", 0, ""));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ("F1|Name|3|Clients|1|T1", LList[i]);
  EXPECT_EQ("F2||-32768|Jobs|0|", LList[3]);

  const auto LFields = LList.GetFields();
  ASSERT_EQ(4u, LFields.size());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(CField, LFields[i]);
  const TQuilField LSecond{{"F2", "", -32768}, {"", "Jobs", TTableType::SingleFields}};
  EXPECT_EQ(LSecond, LFields[3]);
}

TEST(QuilFieldList, RefusesWhatItCouldNotReadBack) {
  TQuilFieldList LList;
  // Each call is refused before a line is stored. Numbers must parse and fit their type: 40000 is
  // above 32767, the largest signed 16-bit value. A bar inside a part would shift the parts after
  // it when the line is read, so it raises a different exception.
  EXPECT_THROW(LList.AddField("F1", "Name", "three", "Clients", "1", "T1"), EConvertError);
  EXPECT_THROW(LList.AddField("F1", "Name", "3", "Clients", "", "T1"), EConvertError);
  EXPECT_THROW(LList.AddField("F1", "Name", 3, "Clients", 2, "T1"), EConvertError) << "no such table type";
  EXPECT_THROW(LList.AddField("F1", "Name", 40000, "Clients", 1, "T1"), EConvertError) << "a field type is 16 bits";
  EXPECT_THROW(LList.AddField("F1", "A|B", 3, "Clients", 1, "T1"), EArgumentException);
  EXPECT_THROW(LList.AddField(TQuilField{{"F1", "Name", 3}, {"T|1", "Clients", TTableType::SingleFields}}),
               EArgumentException);
  EXPECT_EQ(0, LList.Count()) << "nothing half-added";
}

TEST(QuilFieldList, MalformedLines) {
  // A wrong number of parts, here none, five or seven, gives an empty field without raising. Six
  // parts with an unusable number raise instead.
  for (const char* LLine : {"", "F1|Name|3|Clients|1", "F1|Name|3|Clients|1|T1|extra"}) {
    SCOPED_TRACE(LLine);
    EXPECT_EQ(TQuilField{}, TQuilFieldList::StringToField(LLine));
  }
  EXPECT_THROW(TQuilFieldList::StringToField("F1|Name|x|Clients|1|T1"), EConvertError);
  EXPECT_THROW(TQuilFieldList::StringToField("F1|Name|3|Clients|5|T1"), EConvertError);
}

// A field list stored as a property of a record keeps its lines.
class TFieldListHolder : public TObject {
  QUIL_CLASS(TFieldListHolder, TObject, ObjectMapping{});
  QUIL_OBJECT(TQuilFieldList, Fields, (), Mapping{});
};

TEST(QuilFieldList, ComesBackFromXmlAsAProperty) {
  TFieldListHolder LSource;
  LSource.GetFields().AddField(CField);
  LSource.GetFields().AddField("F2", "Caption <b>", 0, "Jobs", 0, "T2");
  TFieldListHolder LRead;
  ASSERT_TRUE(FromXml(LRead, ToXml(LSource)));
  // Equals compares the two lists themselves; the next check also parses every line, so the fields
  // are known to survive as values.
  EXPECT_TRUE(LRead.GetFields().Equals(LSource.GetFields()));
  EXPECT_EQ(LSource.GetFields().GetFields(), LRead.GetFields().GetFields());
}

} // namespace

QUIL_DEFINE_CLASSES(TFieldListHolder);

} // namespace quil::test
