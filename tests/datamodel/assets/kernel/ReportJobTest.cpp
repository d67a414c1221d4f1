// Report jobs and the registered classes of this family: created by name, through XML and back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "datamodel/assets/linkcollections/LinkCollection.h"
#include "datamodel/assets/reporting/ReportJob.h"
#include "model/jobactions/ReportJobAction.h"

namespace quil {
namespace {

// The job owns an action object of its own class, and fetching it leaves the job in eaNone.
// Setting a last send on the same day changes nothing, and a value below zero clears the date,
// which does count as an edit because a date was stored before.
TEST(ReportJob, KindActionAndLastSend) {
  TReportJob j;
  EXPECT_EQ(j.GetJobKind(), TQuilItemKind::aiReport);
  EXPECT_EQ(j.GetQuilItemKind(), TQuilItemKind::aiReportJob);
  ASSERT_NE(dynamic_cast<TReportJobAction*>(j.GetJobAction()), nullptr);
  EXPECT_EQ(j.GetLastSend(), NoDateTime);
  EXPECT_EQ(j.GetAction(), TElementAction::eaNone);

  j.SetLastSend(EncodeDateTime(2024, 5, 1, 9, 0, 0, 0));
  EXPECT_EQ(j.GetAction(), TElementAction::eaEdit);
  j.ResetAction();
  j.SetLastSend(EncodeDateTime(2024, 5, 1, 23, 0, 0, 0));
  EXPECT_EQ(j.GetAction(), TElementAction::eaNone) << "same day";
  j.SetLastSend(-5);
  EXPECT_EQ(j.GetLastSend(), NoDateTime);
  EXPECT_EQ(j.GetAction(), TElementAction::eaEdit);

  // Without this reset the job would still be in eaEdit from the cleared date, and the check could
  // not show that the action's change reaches the job.
  j.ResetAction();
  static_cast<TReportJobAction*>(j.GetJobAction())->SetSubject("Monthly");
  EXPECT_EQ(j.GetAction(), TElementAction::eaEdit) << "a change of the action marks the job";

  j.SetReportName("Licences");
  auto LCopy = j.Clone();
  auto& c = static_cast<TReportJob&>(*LCopy);
  EXPECT_EQ(c.GetReportName(), "Licences");
  EXPECT_EQ(c.GetLastSend(), NoDateTime);
  EXPECT_TRUE(c.IsStateEqualTo(j));
  // Assigning the job to itself must not lose the contents of its action object.
  j.Assign(j);
  EXPECT_EQ(static_cast<TReportJobAction*>(j.GetJobAction())->GetSubject(), "Monthly");
}

// Every class this family registers: made by its name, written, read into another made by
// name, and state-equal to the first.
TEST(AssetsKernelClasses, EachRegisteredClassSurvivesXml) {
  for (const char* LName : {"TLinkItem", "TQuilLinkItem", "TLinkCollection", "TReportJob", "TReportJobLastSend"}) {
    SCOPED_TRACE(LName);
    const TClassInfo* LClass = FindClass(LName);
    ASSERT_NE(LClass, nullptr);
    // Two separate objects: a is filled and written, b starts empty, so whatever b has in the end
    // came from the XML.
    auto a = LClass->Create();
    auto b = LClass->Create();
    // The cast to a reference throws if a registered class is not a TQuilData, and so ends the
    // test.
    auto& LData = dynamic_cast<TQuilData&>(*a);
    LData.SetID("{1F0C9A44-5C51-4B7A-9D1E-3A6C2B8E4F10}");
    // The two classes with more content than an ID get some, so that the comparison covers it. For
    // the other classes both casts give null and the ID alone is checked.
    if (auto l = dynamic_cast<TLinkCollection*>(a.get()))
      l->AddTargetItemId("{T}");
    if (auto r = dynamic_cast<TReportJobLastSend*>(a.get()))
      r->SetLastSend(EncodeDate(2024, 6, 3));
    TXmlSerializer w;
    ASSERT_TRUE(TSerializerObjectMapper::WriteToSerializer(*a, w));
    TXmlSerializer r;
    r.SetXml(w.GetXml());
    ASSERT_TRUE(TSerializerObjectMapper::ReadFromSerializer(*b, r));
    EXPECT_TRUE(dynamic_cast<TQuilData&>(*b).IsStateEqualTo(LData)) << w.GetXml();
  }
}

} // namespace
} // namespace quil
