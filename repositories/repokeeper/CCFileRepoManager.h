#pragma once
// The client-commands file repository manager: each operation checks its arguments, sends one
// call of the client-commands file call and reports whether the server took it. A program that loads RepoKeeper sees
// the manager interfaces and the library's exports; the library is bound by name at run time.

#include <memory>
#include <string>

#include "core/data/QuilExceptions.h"
#include "model/servercalls/ServerRequestSenderIntf.h"
#include "platform/rtl/Classes.h"
#include "repositories/repokeeper/ManageFileRepoCall.h"

namespace quil {

class TCCFileInfoList;

// The progress listener handed to the long calls.
class IFileProgressNotifier : public IServerRequestProgress {
public:
  static constexpr TGUID IID{0xC8CF3D1B, 0x7492, 0x4DF4, {0xA8, 0xD1, 0x81, 0x40, 0x9C, 0x85, 0x04, 0x9E}};
};
using IFileProgressNotifierPtr = std::shared_ptr<IFileProgressNotifier>;

class IFileRepoManager {
public:
  static constexpr TGUID IID{0xD2436537, 0xC7AD, 0x4A3D, {0xA8, 0x1D, 0x42, 0x3E, 0x18, 0xAE, 0x5D, 0x58}};
  virtual ~IFileRepoManager() = default;
  virtual void SetFileProgressNotifier(IFileProgressNotifierPtr AFileProgressNotifier) = 0;
};
using IFileRepoManagerPtr = std::shared_ptr<IFileRepoManager>;

// Paths "InRepo" and "ARelative..." are relative to the repository root, with backslashes;
// "AAbsolute..." paths are local absolute paths. True means the server call succeeded. Bad
// arguments raise before anything is sent.
class ICCFileRepoManager : public virtual IFileRepoManager {
public:
  static constexpr TGUID IID{0xB75DF6D4, 0xAF08, 0x41BC, {0x9D, 0x4E, 0x24, 0xA3, 0x73, 0xBA, 0xCE, 0x4F}};
  [[nodiscard]] virtual bool CreateCCDirectory(const std::string& ANewDirectoryPath) = 0;
  [[nodiscard]] virtual bool DeleteCCFiles(const std::string& AFilePathInRepo) = 0;
  [[nodiscard]] virtual bool DeleteCCFiles(const TStringList* AFilePathsInRepo) = 0;
  [[nodiscard]] virtual bool DeleteCCFiles(const TStringList* AFilePathsInRepo, TStringList* ASkippedFiles) = 0;
  [[nodiscard]] virtual bool DeleteCCDirectory(const std::string& ARelativePathInRepo) = 0;
  [[nodiscard]] virtual bool DownloadCCFiles(const std::string& AFilePathInRepo,
                                             const std::string& ATargetDirectory) = 0;
  [[nodiscard]] virtual bool DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory) = 0;
  // A local failure (a file that could not be written) leaves the first one as the thread's
  // last error.
  [[nodiscard]] virtual bool DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory,
                                             TStringList* ASkippedFiles) = 0;
  [[nodiscard]] virtual bool DownloadCCDirectory(const std::string& ARelativePathInRepo,
                                                 const std::string& AAbsoluteTargetDirectory) = 0;
  virtual bool GetCCFileRepoStructure(const std::string& ARelativeStartDirectory,
                                      TCCFileInfoList* ATargetElementList) = 0;
  [[nodiscard]] virtual bool MoveCCFiles(const std::string& ARelativeSourceFilePath,
                                         const std::string& ARelativeTargetDirectory) = 0;
  [[nodiscard]] virtual bool MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                         const std::string& ARelativeTargetDirectory) = 0;
  [[nodiscard]] virtual bool MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                         const std::string& ARelativeTargetDirectory, TStringList* ASkippedFiles) = 0;
  [[nodiscard]] virtual bool UploadCCFiles(const std::string& AAbsoluteSourceFilePath,
                                           const std::string& ARelativeTargetDir) = 0;
  [[nodiscard]] virtual bool UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths,
                                           const TStringList* ARelativeTargetDirs) = 0;
  [[nodiscard]] virtual bool UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths,
                                           const TStringList* ARelativeTargetDirs,
                                           TStringList* ASkippedSourceFiles) = 0;
  [[nodiscard]] virtual bool UploadCCDirectory(const std::string& AAbsoluteSourceDir,
                                               const std::string& ARelativeTargetDir) = 0;
  virtual bool CCFilesExist(const TStringList* AFilesToCheck, TStringList* ANotExistingFiles) = 0;
  virtual bool CCFileExists(const std::string& AFileName) = 0;
};
using ICCFileRepoManagerPtr = std::shared_ptr<ICCFileRepoManager>;

// The library file, as the system names it, and its exports. Each export answers 0, or -1
// with the reason in RepoKeeperLastError() on the calling thread; no exception leaves them.
// Objects handed out must be released before the library is unloaded.
inline constexpr const char* CRepoKeeperLibrary = "RepoKeeper.dll";
inline constexpr const char* CCreateCCFileRepoManagerExport = "CreateCCFileRepoManager";
inline constexpr const char* CGetFileRepoManagerExport = "GetFileRepoManager";
inline constexpr const char* CRepoKeeperLastErrorExport = "RepoKeeperLastError";

using TCreateCCFileRepoManagerFunc = int (*)(const IServerRequestSenderPtr* ARequestSender,
                                             ICCFileRepoManagerPtr* AManager);
using TGetFileRepoManagerFunc = int (*)(const IServerRequestSenderPtr* AServerRequestSender, int ASolution,
                                        IFileRepoManagerPtr* AManager);
using TRepoKeeperLastErrorFunc = const char* (*)();

// What the run-time library raises for a missing object; here for a missing list argument.
QUIL_DECLARE_EXCEPTION(EAccessViolation, Exception);

// The argument checks. Each rule set raises at its first failing check.
class TCCFileRepoManagerParameterValidator {
public:
  TCCFileRepoManagerParameterValidator() = delete;
  static void ValidateCreateDirectory(const std::string& APath);
  static void ValidateDownloadList(const TStringList* AList);
  static void ValidateDownloadTarget(const TStringList* ASkippedFiles, const std::string& ATargetDirectory);
  static void ValidateRepoPath(const std::string& APath);
  // Also creates the folder.
  static void ValidateAbsoluteTarget(const std::string& APath);
  static void ValidateUploadDirectory(const std::string& ASource, const std::string& ATarget);
  static void ValidateUploadList(const TStringList* ASources, const TStringList* ATargets);
  static void ValidateDeleteMoveList(const TStringList* AList);
  static void ValidateMoveTarget(const std::string& ATarget);
  static void ValidateExistenceCheck(const TStringList* AFilesToCheck, const TStringList* ANotExisting);
};

// Saves the streamed files of a download answer into the target folder under the names the
// answer lists. A name that would leave the folder is refused. The first failure stays in
// LastError (0 = none).
class TDownloadCCFilesSaver final : public IStreamAnswerReader {
public:
  TDownloadCCFilesSaver(std::string ATargetDirectory, const TStringList* AFileNames)
      : TargetDirectory(std::move(ATargetDirectory)), FileNames(AFileNames) {}
  void ReadStreamAnswer(TObject* ACall, TStream& AStream, int AIndex) override;

  std::string TargetDirectory;
  const TStringList* FileNames; // the answer's, not owned
  int LastError = 0;

private:
  void Fail(int ACode);
};

class TFileRepoManager : public virtual IFileRepoManager {
public:
  TFileRepoManager(IServerRequestSenderPtr AServerRequestSender, int ASolution);
  void SetFileProgressNotifier(IFileProgressNotifierPtr AFileProgressNotifier) override {
    FFileProgressNotifier = std::move(AFileProgressNotifier);
  }

protected:
  IServerRequestSenderPtr FServerRequestSender;
  bool FSaveStreamAnswerToFile = true;
  TStringList FDownloadedFiles;
  int FSolution;
  IFileProgressNotifierPtr FFileProgressNotifier;
};

class TCCFileRepoManager final : public TFileRepoManager, public ICCFileRepoManager {
public:
  static constexpr int CSolution = 5;
  explicit TCCFileRepoManager(IServerRequestSenderPtr AServerRequestSender);

  void SetFileProgressNotifier(IFileProgressNotifierPtr AFileProgressNotifier) override {
    TFileRepoManager::SetFileProgressNotifier(std::move(AFileProgressNotifier));
  }
  [[nodiscard]] bool CreateCCDirectory(const std::string& ANewDirectoryPath) override;
  [[nodiscard]] bool DeleteCCFiles(const std::string& AFilePathInRepo) override;
  [[nodiscard]] bool DeleteCCFiles(const TStringList* AFilePathsInRepo) override;
  [[nodiscard]] bool DeleteCCFiles(const TStringList* AFilePathsInRepo, TStringList* ASkippedFiles) override;
  [[nodiscard]] bool DeleteCCDirectory(const std::string& ARelativePathInRepo) override;
  [[nodiscard]] bool DownloadCCFiles(const std::string& AFilePathInRepo, const std::string& ATargetDirectory) override;
  [[nodiscard]] bool DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory) override;
  [[nodiscard]] bool DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory,
                                     TStringList* ASkippedFiles) override;
  [[nodiscard]] bool DownloadCCDirectory(const std::string& ARelativePathInRepo,
                                         const std::string& AAbsoluteTargetDirectory) override;
  bool GetCCFileRepoStructure(const std::string& ARelativeStartDirectory, TCCFileInfoList* ATargetElementList) override;
  [[nodiscard]] bool MoveCCFiles(const std::string& ARelativeSourceFilePath,
                                 const std::string& ARelativeTargetDirectory) override;
  [[nodiscard]] bool MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                 const std::string& ARelativeTargetDirectory) override;
  [[nodiscard]] bool MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                 const std::string& ARelativeTargetDirectory, TStringList* ASkippedFiles) override;
  [[nodiscard]] bool UploadCCFiles(const std::string& AAbsoluteSourceFilePath,
                                   const std::string& ARelativeTargetDir) override;
  [[nodiscard]] bool UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths,
                                   const TStringList* ARelativeTargetDirs) override;
  [[nodiscard]] bool UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths, const TStringList* ARelativeTargetDirs,
                                   TStringList* ASkippedSourceFiles) override;
  [[nodiscard]] bool UploadCCDirectory(const std::string& AAbsoluteSourceDir,
                                       const std::string& ARelativeTargetDir) override;
  bool CCFilesExist(const TStringList* AFilesToCheck, TStringList* ANotExistingFiles) override;
  bool CCFileExists(const std::string& AFileName) override;

private:
  enum class TSending { sCallAlone, sListener };
  // Sends and answers whether the server took the call; a failure is logged with AFailureText.
  [[nodiscard]] bool Send(TManageFileRepoCall& ACall, TSending ASending, std::string_view AFailureText,
                          const IStreamAnswerReaderPtr& AReader = nullptr);
};

} // namespace quil

// The library's exports (RepoKeeper.cpp), for programs that link it.
extern "C" {
[[nodiscard]] int CreateCCFileRepoManager(const quil::IServerRequestSenderPtr* ARequestSender,
                                          quil::ICCFileRepoManagerPtr* AManager) noexcept;
int GetFileRepoManager(const quil::IServerRequestSenderPtr* AServerRequestSender, int ASolution,
                       quil::IFileRepoManagerPtr* AManager) noexcept;
const char* RepoKeeperLastError() noexcept;
}
