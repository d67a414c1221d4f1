/*
 * Checks how requests to the server are named, copied, written as XML, read back and logged. The
 * small request classes here stand for the different forms of class names and for content that may
 * not be logged. The transfer tests pair a serializer with an object mapper over one memory
 * stream, while the logging test uses a serializer that counts how often its text is asked for.
 */
#include <gtest/gtest.h>

#include "core/mapping/SerializerObjectMapper.h"
#include "core/simplexml/SimpleXmlSerializer.h"
#include "core/simplexml/XmlWriter.h"
#include "model/servercalls/CallerInfo.h"
#include "model/servercalls/DataTransfer.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "tests/core/osutils/LogCapture.h"

namespace quil {

// The one request here with properties of its own. They let the tests tell apart what the subclass
// adds from the caller fields of TRequest.
class TCreateJobExecLogRequest : public TRequest {
  QUIL_CLASS(TCreateJobExecLogRequest, TRequest, ObjectMapping{});
  QUIL_PROPERTY(std::string, JobId, {}, Mapping{});
  QUIL_PROPERTY(std::int32_t, State, 0, Mapping{});
};
// A versioned class name: the command id drops "_V2" together with "Request", so both versions
// answer to the same command.
class TCreateJobExecLogRequest_V2 : public TRequest {
  QUIL_CLASS(TCreateJobExecLogRequest_V2, TRequest);
};
class TRequestFetchJobs : public TRequest {
  QUIL_CLASS(TRequestFetchJobs, TRequest);
};
// Reports that its values cannot be encrypted, which makes LogRequest withhold the content.
class TSecretRequest : public TRequest {
  QUIL_CLASS(TSecretRequest, TRequest);

public:
  bool IsEncryptionAvailable() const override { return false; }
};

namespace {

// The id comes from the class name, without the leading T and a trailing "Request" with or without
// a version. TRequest itself has nothing left after that and gives an empty id.
TEST(ServerCalls, CommandIdOfARequestClass) {
  EXPECT_EQ("CreateJobExecLog", TCreateJobExecLogRequest().GetCommandId());
  EXPECT_EQ("CreateJobExecLog", TCreateJobExecLogRequest_V2().GetCommandId());
  EXPECT_EQ("RequestFetchJobs", TRequestFetchJobs().GetCommandId()) << "no suffix: only the first letter goes";
  EXPECT_EQ("", TRequest().GetCommandId());
}

// The last part of the path decides, with either kind of slash, in any letter case and with or
// without ".exe". A directory called QuilServer does not count, nor does a longer file name such
// as QuilServer2.exe.
TEST(ServerCalls, ProgramOfTheServer) {
  for (const char* LPath : {"/opt/quil/QuilServer.exe", "C:\\Program Files\\Quil\\quilserver.EXE", "QUILSERVER"})
    EXPECT_TRUE(IsQuilServerProgram(LPath)) << LPath;
  for (const char* LPath : {"/opt/quil/QuilServer2.exe", "/opt/QuilServer/agent", "QuilServerX", ""})
    EXPECT_FALSE(IsQuilServerProgram(LPath)) << LPath;
  EXPECT_FALSE(IsQuilServer());
  EXPECT_FALSE(TServerCommandXMLRequest().GetFreeRequestObjects()) << "outside the server nothing is freed";
}

// References are numbered from 0 in the order they are added, and an index past the end throws.
// The request does not own the streams: both live on the stack and must outlast it.
TEST(ServerCalls, BinaryReferencesStayTheCallers) {
  TMemoryStream a, b;
  {
    TServerCommandXMLRequest LRequest;
    EXPECT_EQ(0, LRequest.AddBinaryReference(&a));
    EXPECT_EQ(1, LRequest.AddBinaryReference(&b));
    EXPECT_EQ(&b, LRequest.GetBinaryReference(1));
    EXPECT_THROW(LRequest.GetBinaryReference(2), EListError);
  }
  // Written after the request is gone, to show that the stream still works; "still here" has 10
  // bytes.
  a.WriteBuffer(std::string_view("still here"));
  EXPECT_EQ(10, a.GetSize());
}

// Assign at this level copies the caller fields of the base class. JobId belongs to the subclass
// and stays empty in the target.
TEST(ServerCalls, RequestCopiesCallerFields) {
  TCreateJobExecLogRequest LSource;
  LSource.SetCallerId("client-1");
  LSource.SetCallerType(TCallerType::ctClient);
  LSource.SetCallerSessionId("s");
  LSource.SetJobId("job");
  TCreateJobExecLogRequest LTarget;
  LTarget.Assign(LSource);
  EXPECT_EQ("client-1", LTarget.GetCallerId());
  EXPECT_EQ(TCallerType::ctClient, LTarget.GetCallerType());
  EXPECT_EQ("s", LTarget.GetCallerSessionId());
  EXPECT_EQ("", LTarget.GetJobId());
}

TEST(ServerCalls, DataTransferObjectRoundTrip) {
  TCreateJobExecLogRequest LRequest;
  LRequest.SetCallerId("client-1");
  LRequest.SetCallerType(TCallerType::ctAgentInRollout);
  LRequest.SetJobId("a<b");
  LRequest.SetState(4);
  // The same stream serves both halves: the bytes written below are the input for LRead further
  // down.
  TMemoryStream LStream;
  {
    auto LSerializer = CreateSerializerForDataTransferObject(LRequest, TSerializationMode::smWrite, LStream);
    auto LMapper = CreateObjectMapperForTransferObject(LRequest);
    LMapper->SetSerializer(LSerializer.get());
    ASSERT_TRUE(LMapper->UpdateDataSource());
  }
  // Fixes the format exactly: the root is named after the class, the properties of the subclass
  // come before the inherited ones, the enum is written by name and empty strings keep their
  // elements. The "<" in the job id is escaped and must come back as "a<b".
  EXPECT_EQ(std::string_view("<?xml version=\"1.0\" encoding=\"utf-8\"?><TCreateJobExecLogRequest><JobId>a&lt;b</JobId>"
                             "<State>4</State><CallerId>client-1</CallerId><CallerType>ctAgentInRollout</CallerType>"
                             "<CallerIpAddress></CallerIpAddress><CallerSessionId></CallerSessionId>"
                             "</TCreateJobExecLogRequest>"),
            LStream.Bytes());
  TCreateJobExecLogRequest LRead;
  auto LSerializer = CreateSerializerForDataTransferObject(LRead, TSerializationMode::smRead, LStream);
  auto LMapper = CreateObjectMapperForTransferObject(LRead);
  LMapper->SetSerializer(LSerializer.get());
  ASSERT_TRUE(LMapper->ReadFromDatasource());
  EXPECT_EQ("a<b", LRead.GetJobId());
  EXPECT_EQ(TCallerType::ctAgentInRollout, LRead.GetCallerType());
  EXPECT_EQ(4, LRead.GetState());

  bool LOwnUsed = false;
  // A serializer factory set on the object takes the place of the default choice. The flag proves
  // that it was called, and the cast that its product was handed on.
  LRead.SetSerializerClass([&LOwnUsed]() -> std::unique_ptr<TSerializer> {
    LOwnUsed = true;
    return std::make_unique<TXmlSerializer>();
  });
  EXPECT_NE(nullptr, dynamic_cast<TXmlSerializer*>(
                         CreateSerializerForDataTransferObject(LRead, TSerializationMode::smRead, LStream).get()));
  EXPECT_TRUE(LOwnUsed);
}

// Counts how often the logging asks for the document.
class TCountingSerializer : public TSimpleXmlSerializer {
public:
  explicit TCountingSerializer(TStream& AStream)
      : TSimpleXmlSerializer(nullptr, std::make_shared<TXmlWriter>(AStream)) {}
  // Building this text is the costly part of logging, so the calls are counted before passing on
  // to the base class.
  std::string GetDataAsString() override {
    ++Asked;
    return TSimpleXmlSerializer::GetDataAsString();
  }
  int Asked = 0;
};

// The order matters: the first call runs before a TLogCapture exists and so with logging off. Of
// the three later calls the plain request and the response ask for the document once each and the
// secret request does not, which gives 2.
TEST(ServerCalls, LoggingOfTransfers) {
  TMemoryStream LStream;
  TCountingSerializer LSerializer(LStream);
  LSerializer.AddString("Secret", "hunter2");
  LogRequest(TCreateJobExecLogRequest(), "CreateJobExecLog", LSerializer);
  EXPECT_EQ(0, LSerializer.Asked) << "with logging off the document is not even built";

  test::TLogCapture LCapture;
  LogRequest(TCreateJobExecLogRequest(), "CreateJobExecLog", LSerializer);
  LogResponse(TResponse(), "CreateJobExecLog", 7, LSerializer);
  LogRequest(TSecretRequest(), "Secret", LSerializer);
  const std::string LText = LCapture.Text();
  EXPECT_NE(std::string::npos, LText.find("Command Request [CreateJobExecLog]"));
  EXPECT_NE(std::string::npos, LText.find("Command Response [CreateJobExecLog] (ErrorCode: 7)"));
  EXPECT_NE(std::string::npos, LText.find("Request content is not logged, because it contains uncrypted values"));
  EXPECT_EQ(2, LSerializer.Asked) << "the secret request's document is never asked for";
}

} // namespace

QUIL_DEFINE_CLASSES(TCreateJobExecLogRequest, TCreateJobExecLogRequest_V2, TRequestFetchJobs, TSecretRequest);

} // namespace quil
