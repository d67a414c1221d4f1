/*
 * Checks that report requests survive being written as XML and read back, and that small fixed
 * values of the repository mesh stay as they are. RoundTrip does the work for both report tests:
 * it serializes one request into a memory stream and fills another from it, after which the tests
 * compare the fields.
 */
#include <gtest/gtest.h>

#include "core/simplexml/SimpleXmlSerializer.h"
#include "core/simplexml/XmlReader.h"
#include "core/simplexml/XmlWriter.h"
#include "platform/rtl/Classes.h"
#include "repositories/repomesh/RepoReports.h"

namespace quil {
namespace {

template <class TRequestClass>
void RoundTrip(TRequestClass& ASource, TRequestClass& ATarget) {
  TMemoryStream LStream;
  {
    // The inner block ends the writer's life before the stream is rewound, so writer and reader
    // never use the stream at the same time.
    TSimpleXmlSerializer LWriter(nullptr, std::make_shared<TXmlWriter>(LStream));
    LWriter.BeginObjectWrite("Request");
    ASource.Serialize(LWriter);
    LWriter.EndObjectWrite("Request");
  }
  // Writing leaves the position at the end; without the rewind the reader would find nothing.
  LStream.SetPosition(0);
  TSimpleXmlSerializer LReader(std::make_shared<TXmlReader>(LStream), nullptr);
  ASSERT_TRUE(LReader.BeginObjectRead("Request"));
  ATarget.Deserialize(LReader);
}

TEST(RepoReports, ErrorReportRoundTrip) {
  TReportClientConnectionErrorData_Request LSource, LTarget;
  EXPECT_EQ(LSource.GetAction(), "ReportClientConnectionError");
  LSource.Record().SetFileRepoId("{repo}");
  // "&" and "<" are markup in XML, so this value comes back intact only if it is escaped and
  // unescaped properly.
  LSource.Record().SetClientId("client & <1>");
  LSource.Record().SetErrorMsg("Host is not reachable");
  LSource.Record().SetErrorCode(53);
  // The half shows that the fraction is kept, and it has an exact binary form, so no rounding
  // blurs the comparison.
  LSource.Record().SetErrorDate(45000.5);
  RoundTrip(LSource, LTarget);
  EXPECT_EQ(LTarget.Record().GetFileRepoId(), "{repo}");
  EXPECT_EQ(LTarget.Record().GetClientId(), "client & <1>");
  EXPECT_EQ(LTarget.Record().GetErrorMsg(), "Host is not reachable");
  EXPECT_EQ(LTarget.Record().GetErrorCode(), 53);
  EXPECT_DOUBLE_EQ(LTarget.Record().GetErrorDate(), 45000.5);
}

TEST(RepoReports, SuccessReportRoundTripAndCallerRecord) {
  TDistribFileRepoClientConnectionSuccess LOwn;
  LOwn.SetFileRepoId("{repo}");
  LOwn.SetClientId("c1");
  TReportClientConnectionSuccessData_Request LTarget;
  {
    TReportClientConnectionSuccessData_Request LSource;
    // The request is given a pointer to the caller's record, so LOwn must outlive LSource. The
    // inner block destroys the request first, and the check after it shows that the record was
    // left intact.
    LSource.SetConnectionSuccess(&LOwn);
    RoundTrip(LSource, LTarget);
  }
  EXPECT_EQ(LOwn.GetClientId(), "c1");
  EXPECT_EQ(LTarget.Record().GetFileRepoId(), "{repo}");
  EXPECT_EQ(LTarget.Record().GetClientId(), "c1");
  // The date was never set, and it arrives as zero.
  EXPECT_DOUBLE_EQ(LTarget.Record().GetSuccessDate(), 0.0);
}

TEST(RepoReports, FlagFilesTextsAndBuffers) {
  EXPECT_EQ(TDfrFlagFiles::ReadyFlagFile(), "QuilSync.dat");
  EXPECT_EQ(TDfrFlagFiles::ConnectionTestFile(), "QuilConnectionTest.dat");
  EXPECT_EQ(NotEnoughFreeSpaceOnShare("1 GB", "2 GB"),
            "Not enough free space on share. \r\nFree space available \"1 GB\", but needed \"2 GB\".");
  TLoadRepoFoldersBuffers LBuffers;
  EXPECT_EQ(TLoadRepoFoldersBuffers::GetAction(), "LoadRepoFolders");
  EXPECT_EQ(LBuffers.GetRequest()->GetAction(), "LoadRepoFolders");
  EXPECT_EQ(LBuffers.GetAnswer()->GetAction(), "LoadRepoFolders");
  EXPECT_EQ(TDfrControllerErrorCodes::GetUnknownClientId(), -20);
}

} // namespace
} // namespace quil
