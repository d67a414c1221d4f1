// The names under which records are persisted, per family: the
// document elements and database columns a record must have, and those it must not have.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/dbmapping/DatabaseMappedProperty.h"
#include "core/mapping/MappedPropertyProvider.h"
#include "datamodel/assets/clientcommands/CCBaseData.h"
#include "datamodel/assets/documents/Documents.h"
#include "datamodel/assets/filtergroups/FilterGroups.h"
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"
#include "datamodel/assets/reporting/Report.h"
#include "datamodel/assets/reporting/ReportJob.h"
#include "datamodel/deployment/answerfiles/AnswerFileRecords.h"
#include "datamodel/deployment/inventory/SystemScanData.h"
#include "datamodel/deployment/networkboot/NetworkBootRecords.h"
#include "datamodel/deployment/osimages/OsImageRecords.h"
#include "datamodel/deployment/queries/QueryData.h"
#include "datamodel/deployment/queries/QueryFilterData.h"
#include "datamodel/deployment/queries/QueryItems.h"
#include "datamodel/deployment/rollout/RolloutRecords.h"

namespace quil::test {
namespace {

using TNames = std::vector<std::string>;

// Field name to mapped property, for one provider.
class TMapped {
public:
  // Asks the provider once for the class's mapped properties and indexes them by field name. If
  // two properties shared a field name, emplace would keep the first and ignore the later one.
  TMapped(const TMappedPropertyProvider& AProvider, const TClassInfo& AClass)
      : FList(AProvider.GetMappedProperties(AClass)) {
    for (const auto& p : *FList)
      FByField.emplace(p->FieldName(), p.get());
  }
  // Returns null for a name the provider does not map, so the same lookup serves both the names
  // that must exist and those that must not.
  const TMappedProperty* Find(const std::string& AField) const {
    auto It = FByField.find(AField);
    return It == FByField.end() ? nullptr : It->second;
  }

private:
  // Owns the property objects. The map below holds bare pointers into this list, so the two have
  // to live and die together, and the list is declared first so that it is ready before the map is
  // filled.
  std::unique_ptr<TMappedPropertyList> FList;
  std::map<std::string, const TMappedProperty*> FByField;
};

// One class with the names expected of it. The four lists are checked independently, and a name
// that appears in none of them is simply not tested. OwnerId of TReportData, for example, is
// required as an element, while nothing is said about a column for it.
struct TFamilyCase {
  const char* Family;
  const TClassInfo& Class;
  TNames Elements;   // written to and read from documents
  TNames Columns;    // columns of the class's table
  TNames NoElements; // never in a document
  TNames NoColumns;  // never a column
};

// Looks each class up through both providers and compares the results with the four lists. The
// checks are EXPECTs, so one run reports every wrong name of every class, and the trace tells
// which family and class it belongs to.
void ExpectNames(const std::vector<TFamilyCase>& ACases) {
  for (const TFamilyCase& c : ACases) {
    SCOPED_TRACE(std::string(c.Family) + " " + c.Class.Name());
    // The provider is a temporary that is gone after this statement, so the list it hands out must
    // not depend on it. The same holds for the table lookup below.
    const TMapped LDocument(TSerializationMappedPropertyProvider(), c.Class);
    const TMapped LTable(TDatabaseMappedPropertyProvider(), c.Class);
    for (const auto& n : c.Elements)
      EXPECT_NE(LDocument.Find(n), nullptr) << "element " << n;
    for (const auto& n : c.Columns)
      EXPECT_NE(LTable.Find(n), nullptr) << "column " << n;
    for (const auto& n : c.NoElements)
      EXPECT_EQ(LDocument.Find(n), nullptr) << "element " << n;
    for (const auto& n : c.NoColumns)
      EXPECT_EQ(LTable.Find(n), nullptr) << "column " << n;
  }
}

// Properties that the deployment, inventory and query records publish without a mapping
// attribute are persisted under their own names, in documents and in the database.
TEST(PersistedNames, DeploymentInventoryAndQueryRecords) {
  // Passed as elements and as columns alike, because this record must use the same twelve names in
  // both places.
  const TNames LWim{"Index",
                    "Description",
                    "Architecture",
                    "Version",
                    "ServicePackBuild",
                    "ServicePackLevel",
                    "Edition",
                    "Installation",
                    "Languages",
                    "DefaultLanguage",
                    "Major",
                    "Minor"};
  // Shared by TDismInfo and TWsimInfo, which are expected to persist the same five fields.
  const TNames LTool{"FileName", "Major", "Minor", "Build", "Revision"};
  // All eight names are required as elements, but only five of them as columns further down.
  // TableIds, IsArranged and CanArrange are left out there, which leaves their columns unchecked,
  // not forbidden. The spelling LoadedCompletly is the persisted name itself, so a corrected
  // spelling would no longer match.
  const TNames LQuery{"KeyFieldID", "LoadedCompletly", "TableIds",        "TabIndex",
                      "IsArranged", "CanArrange",      "DescriptionText", "AdditionalJoinStatements"};
  // Each row gives required elements, required columns, forbidden elements and forbidden columns,
  // in that order. Swapping two lists still compiles, since they all have the same type.
  ExpectNames({
      {"answer files", TWimInfo::StaticClassInfo(), LWim, LWim, {}, {}},
      {"answer files", TDismInfo::StaticClassInfo(), LTool, LTool, {}, {}},
      {"answer files", TWsimInfo::StaticClassInfo(), LTool, LTool, {}, {}},
      {"answer files",
       TWindowsKitEnvironment::StaticClassInfo(),
       {"FileName", "KitKind"},
       {"FileName", "KitKind"},
       {},
       {}},
      {"answer files", TAnswerFileConfiguration::StaticClassInfo(), {"CustomSourceFile"}, {"CustomSourceFile"}, {}, {}},
      {"queries",
       TQueryData::StaticClassInfo(),
       LQuery,
       {"LoadedCompletly", "TabIndex", "DescriptionText", "AdditionalJoinStatements", "KeyFieldID"},
       {},
       {}},
      {"queries", TQueryBaseData::StaticClassInfo(), {"DefaultFieldIds"}, {"DefaultFieldIds"}, {}, {}},
      // the value hashes are rebuilt from the lists and never persisted
      {"queries",
       TDisplayFieldData::StaticClassInfo(),
       {"HasAvailableValues", "ValueCaptions", "SupportedQueryBaseCount"},
       {"HasAvailableValues", "ValueCaptions", "SupportedQueryBaseCount"},
       {"AvailableValueHash", "AvailableValueHash_DE", "MaxCharLength"},
       {"AvailableValueHash"}},
      {"query filters", TQueryStringFilterData::StaticClassInfo(), {"LockIsNotBox"}, {"LockIsNotBox"}, {}, {}},
      {"query filters", TQueryMemoryFilterData::StaticClassInfo(), {"MemoryUnit"}, {"MemoryUnit"}, {}, {}},
      {"system inventory", THyperVGuestData::StaticClassInfo(), {"ClientType"}, {"ClientType"}, {}, {}},
      {"OS images", TOperatingSystem::StaticClassInfo(), {"IsLocked"}, {"IsLocked"}, {}, {}},
      {"OS images", TBootImage::StaticClassInfo(), {"IsLocked"}, {"IsLocked"}, {}, {}},
      {"rollout", TRolloutTemplate::StaticClassInfo(), {"IsSynced"}, {"IsSynced"}, {}, {}},
      {"rollout", TRolloutJobAction::StaticClassInfo(), {"DefaultDomainName"}, {"DefaultDomainName"}, {}, {}},
  });
}

// Covers records whose document and database names differ or exist on one side only. TQueryFilter
// writes the element FilterItemContainer but the column FilterItems, and the detection-pattern
// link writes Version to documents and ReleaseVersion to its table. Renaming one side must
// therefore not touch the other.
TEST(PersistedNames, AssetLicenceAndConsoleRecords) {
  ExpectNames({
      // a link's embedded flag is only read from the view
      {"documents", TDocumentLink::StaticClassInfo(), {"IsOwnerOfDocument"}, {"IsEmbedded"}, {"IsEmbedded"}, {}},
      {"filters",
       TQueryFilter::StaticClassInfo(),
       {"FilterItemContainer"},
       {"FilterItems"},
       {},
       {"FilterItemContainer"}},
      // the consumer links' base leaves Version unmapped; only the detection-pattern links map it
      {"metrics",
       TUserLdapQueryMetricConsumerSpecificationLink::StaticClassInfo(),
       {"DomainName"},
       {},
       {"Version"},
       {"Version"}},
      {"metrics", TClientQuilQueryMetricConsumerSpecificationLink::StaticClassInfo(), {}, {}, {"Version"}, {"Version"}},
      {"metrics",
       TTarnDetectionPatternMetricConsumerSpecificationLink::StaticClassInfo(),
       {"Version"},
       {"ReleaseVersion"},
       {},
       {"Version"}},
      {"client commands",
       TCCBaseData::StaticClassInfo(),
       {"IsPasswordRequired", "LongDescriptionText"},
       {"IsPasswordRequired", "LongDescriptionText"},
       {"IsNewUnsavedItem"},
       {}},
      {"reports",
       TReportData::StaticClassInfo(),
       {"IsLayoutEmpty", "ACLObject", "DescriptionText", "InteractiveKinds", "OwnerId"},
       {"IsLayoutEmpty", "ACLObject", "DescriptionText", "InteractiveKinds"},
       {},
       {}},
  });
}

// Checks the mapping of whole classes first, then the options of single columns.
TEST(PersistedNames, TablesViewsAndKeys) {
  // Reading goes through a view and writing to a table, so the two names of a class must not be
  // mixed up. For TReportJob they do not even share a stem: it reads VW_SYS_RE_Reports_Jobs and
  // writes SYS_Jobs.
  const struct {
    const TClassInfo& Class;
    const char* Read;
    const char* Write;
  } LTables[] = {
      {TReportData::StaticClassInfo(), "VW_SYS_RE_Reports", "SYS_RE_Reports"},
      {TReportJob::StaticClassInfo(), "VW_SYS_RE_Reports_Jobs", "SYS_Jobs"},
  };
  TDatabaseMappedPropertyProvider LProvider;
  for (const auto& t : LTables) {
    std::string LRead, LWrite;
    bool LProcedure = false;
    // Fills the last three arguments by reference. They are declared inside the loop, so a name
    // left over from the previous class cannot satisfy the checks. The procedure flag is required
    // by the call but not compared.
    LProvider.LoadDatabaseMappingInfo(t.Class, LRead, LWrite, LProcedure);
    EXPECT_EQ(LRead, t.Read);
    EXPECT_EQ(LWrite, t.Write);
  }

  // One option that must be present per column. Further options on the same column do not fail the
  // test.
  const struct {
    const TClassInfo& Class;
    const char* Column;
    TDatabaseMappingOption Option;
  } LOptions[] = {
      {TMacAddressFilter::StaticClassInfo(), "Id", TDatabaseMappingOption::dmoKeyField},
      {TDocumentLink::StaticClassInfo(), "IsEmbedded", TDatabaseMappingOption::dmoReadOnly},
  };
  for (const auto& o : LOptions) {
    SCOPED_TRACE(o.Class.Name());
    const TMapped LTable(LProvider, o.Class);
    // The cast of a null pointer gives null again, so the check below catches both a column that
    // is not mapped and a property that is no database property.
    auto* LColumn = dynamic_cast<const TDatabaseMappedProperty*>(LTable.Find(o.Column));
    // Has to be an ASSERT because the pointer is dereferenced next. A failure here ends the test,
    // and the remaining columns are not looked at.
    ASSERT_NE(LColumn, nullptr);
    EXPECT_TRUE(LColumn->DatabaseMappingOptions().Contains(o.Option));
  }
}

} // namespace
} // namespace quil::test
