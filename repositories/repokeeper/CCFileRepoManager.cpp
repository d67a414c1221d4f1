#include "repositories/repokeeper/CCFileRepoManager.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "agentruntime/xmlcalls/SimpleFileWriter.h"
#include "core/logging/UlvexLogger.h"
#include "core/osutils/TempFile.h"
#include "model/wire/TempfileStream.h"
#include "platform/rtl/TextCompare.h"
#include "platform/rtl/WindowsErrors.h"
#include "repositories/repokeeper/SquashArchives.h"
#include "repositories/repomesh/RepoPaths.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

bool IsBlank(const std::string& AText) { return Trim(AText).empty(); }

// A repository path must not start at a drive or at a root of its own.
bool IsRepoRooted(const std::string& APath) {
  if (APath.empty()) return false;
  if (APath.front() == '\\' || APath.front() == '/') return true;
  return APath.size() >= 2 && std::isalpha(static_cast<unsigned char>(APath[0])) && APath[1] == ':';
}

bool IsLocalAbsolute(const std::string& APath) { return !APath.empty() && APath.front() == '/'; }

// The last component of a repository path, a trailing delimiter ignored.
std::string LastComponent(std::string APath) {
  while (!APath.empty() && (APath.back() == '\\' || APath.back() == '/')) APath.pop_back();
  const auto LPos = APath.find_last_of("\\/");
  return LPos == std::string::npos ? APath : APath.substr(LPos + 1);
}

std::string WithTrailingBackslash(std::string APath) {
  if (!APath.empty() && APath.back() != '\\' && APath.back() != '/') APath += '\\';
  return APath;
}

// Removes the temporary file however the operation ends.
struct TTempFileGuard {
  std::string Name;
  ~TTempFileGuard() {
    std::error_code LError;
    if (!Name.empty()) fs::remove(Name, LError);
  }
};

} // namespace

// --- validation -------------------------------------------------------------------------------

using TValidator = TCCFileRepoManagerParameterValidator;

void TValidator::ValidateCreateDirectory(const std::string& APath) {
  UlvexLogger()->LogValue("Directory path", APath);
  if (IsBlank(APath)) throw EInvalidParameter("Directory path is empty");
  if (IsRepoRooted(APath)) throw EInvalidParameter("Directory path is absolute");
}

void TValidator::ValidateDownloadList(const TStringList* AList) {
  UlvexLogger()->LogStringList("File paths", AList);
  if (AList == nullptr) throw EAccessViolation("File path list is not assigned");
  if (AList->Count() == 0) throw Exception("File path list is empty");
  for (const auto& LPath : *AList)
    if (IsBlank(LPath)) throw EInvalidParameter("Empty target file found");
}

void TValidator::ValidateDownloadTarget(const TStringList* ASkippedFiles, const std::string& ATargetDirectory) {
  auto LLog = UlvexLogger();
  LLog->LogStringList("Skipped files list", ASkippedFiles);
  LLog->LogValue("Target directory", ATargetDirectory);
  if (ASkippedFiles == nullptr) throw EAccessViolation("Skipped file list is not assigned");
  if (IsBlank(ATargetDirectory)) throw EInvalidParameter("Target directory is empty");
  if (!IsLocalAbsolute(ATargetDirectory)) throw EInvalidParameter("Target directory is no absolute path");
}

void TValidator::ValidateRepoPath(const std::string& APath) {
  UlvexLogger()->LogValue("Relative path in repo", APath);
  if (IsBlank(APath)) throw EInvalidParameter("Source directory path is empty");
  if (IsRepoRooted(APath)) throw EInvalidParameter("Source directory path is absolute");
}

void TValidator::ValidateAbsoluteTarget(const std::string& APath) {
  UlvexLogger()->LogValue("Absolute target directory", APath);
  if (IsBlank(APath)) throw EInvalidParameter("Target directory path is empty");
  if (!IsLocalAbsolute(APath)) throw EInvalidParameter("Target directory path is relative");
  std::error_code LError;
  fs::create_directories(APath, LError);
  if (LError || !fs::is_directory(APath, LError)) throw Exception("Failed to create directory");
}

void TValidator::ValidateUploadDirectory(const std::string& ASource, const std::string& ATarget) {
  auto LLog = UlvexLogger();
  LLog->LogValue("Source directory", ASource);
  LLog->LogValue("Target directory", ATarget);
  if (IsBlank(ASource)) throw EInvalidParameter("Source directory path is empty");
  if (!IsLocalAbsolute(ASource)) throw EInvalidParameter("Source directory path is relative");
  if (IsBlank(ATarget)) throw EInvalidParameter("Target directory path is empty");
  if (IsRepoRooted(ATarget)) throw EInvalidParameter("Target directory path is absolute");
}

void TValidator::ValidateUploadList(const TStringList* ASources, const TStringList* ATargets) {
  auto LLog = UlvexLogger();
  LLog->LogStringList("Source files", ASources);
  LLog->LogStringList("Target directory", ATargets);
  if (ASources == nullptr) throw EAccessViolation("Source file list is not assigned");
  if (ATargets == nullptr) throw EAccessViolation("Target directory list is not assigned");
  if (ASources->Count() == 0) throw Exception("Source file list is empty");
  if (ATargets->Count() == 0) throw Exception("Target directory list is empty");
  if (ASources->Count() != ATargets->Count())
    throw Exception("Element count in source file list and target directory has to be equal");
}

void TValidator::ValidateDeleteMoveList(const TStringList* AList) {
  UlvexLogger()->LogStringList("Path list", AList);
  if (AList == nullptr) throw EInvalidParameter("Source file list is not assigned");
  if (AList->Count() == 0) throw EInvalidParameter("Source file list is empty");
  for (const auto& LPath : *AList) {
    if (IsBlank(LPath)) throw EInvalidParameter("Path list contains empty strings");
    if (IsRepoRooted(LPath)) throw EInvalidParameter("Source directory path is absolute");
  }
}

void TValidator::ValidateMoveTarget(const std::string& ATarget) {
  UlvexLogger()->LogValue("Target directory", ATarget);
  if (IsBlank(ATarget)) throw EInvalidParameter("Target directory path is empty");
  if (IsRepoRooted(ATarget)) throw EInvalidParameter("Target directory path is absolute");
}

void TValidator::ValidateExistenceCheck(const TStringList* AFilesToCheck, const TStringList* ANotExisting) {
  UlvexLogger()->LogStringList("File paths", AFilesToCheck);
  if (AFilesToCheck == nullptr) throw EAccessViolation("List of files to check is not assigned");
  if (ANotExisting == nullptr) throw EAccessViolation("List of not existing files is not assigned");
  if (AFilesToCheck->Count() == 0) throw Exception("Count of list with files to check is empty");
  for (const auto& LPath : *AFilesToCheck)
    if (IsBlank(LPath)) throw EInvalidParameter("Empty string in AFilesToCheck not allowed");
}

// --- saver ------------------------------------------------------------------------------------

void TDownloadCCFilesSaver::Fail(int ACode) {
  // a later success must not hide an earlier file that was not saved
  if (LastError == 0) LastError = ACode != 0 ? ACode : ERROR_GEN_FAILURE;
}

void TDownloadCCFilesSaver::ReadStreamAnswer(TObject*, TStream& AStream, int AIndex) {
  auto LLog = UlvexLogger();
  LLog->LogMessage("ReadStreamAnswer");
  LLog->LogValue("Stream index", AIndex);
  if (FileNames == nullptr || AIndex < 0 || AIndex >= FileNames->Count()) {
    LLog->LogError("Stream index out of bound");
    return;
  }
  fs::path LTarget;
  try {
    LTarget = JoinRepoPath(TargetDirectory, FileNames->Get(AIndex));
  } catch (const std::exception& E) {
    LLog->LogError("Refused file name %s: %s", FileNames->Get(AIndex), E.what());
    LLog->LogError("Skipping current file");
    Fail(ERROR_INVALID_NAME);
    return;
  }
  LLog->LogValue("Save file", LTarget.string());
  std::error_code LError;
  if (fs::symlink_status(LTarget, LError).type() != fs::file_type::not_found) {
    LLog->LogMessage("Delete original file");
    if (!fs::remove(LTarget, LError) || LError) {
      const int LCode = LError ? WindowsErrorFromErrno(LError.value()) : ERROR_ACCESS_DENIED;
      LLog->LogError("Failed to delete file %s: %s", LTarget.string(), SysErrorMessage(LCode));
      LLog->LogError("Skipping current file");
      Fail(LCode);
      return;
    }
  }
  try {
    fs::create_directories(LTarget.parent_path());
    if (auto* LTemp = dynamic_cast<TTempFileStream*>(&AStream)) {
      LLog->LogMessage("Stream is TTempFileStream");
      LTemp->CloseAndMoveTo(LTarget.string());
    } else {
      AStream.SetPosition(0);
      TFileStream LFile(LTarget.string(), fmCreate);
      LFile.CopyFrom(AStream, 0);
    }
  } catch (const EOSError& E) {
    LLog->LogException(E, "Save file");
    Fail(E.ErrorCode());
  } catch (const fs::filesystem_error& E) {
    LLog->LogException(E, "Save file");
    Fail(WindowsErrorFromErrno(E.code().value()));
  } catch (const std::exception& E) {
    LLog->LogException(E, "Save file");
    Fail(ERROR_WRITE_FAULT);
  }
}

// --- manager ----------------------------------------------------------------------------------

TFileRepoManager::TFileRepoManager(IServerRequestSenderPtr AServerRequestSender, int ASolution)
    : FServerRequestSender(std::move(AServerRequestSender)), FSolution(ASolution) {}

TCCFileRepoManager::TCCFileRepoManager(IServerRequestSenderPtr AServerRequestSender)
    : TFileRepoManager(std::move(AServerRequestSender), CSolution) {}

bool TCCFileRepoManager::Send(TManageFileRepoCall& ACall, TSending ASending, std::string_view AFailureText,
                              const IStreamAnswerReaderPtr& AReader) {
  int LCode;
  if (AReader) LCode = FServerRequestSender->SendCall(ACall, AReader, FFileProgressNotifier);
  else if (ASending == TSending::sListener) LCode = FServerRequestSender->SendCall(ACall, FFileProgressNotifier);
  else LCode = FServerRequestSender->SendCall(ACall);
  if (LCode == 0 && ACall.GetErrorCode() != 0) LCode = ACall.GetErrorCode();
  if (LCode != 0) {
    auto LLog = UlvexLogger();
    LLog->LogError(AFailureText);
    LLog->LogValue("Error code", LCode);
  }
  return LCode == 0;
}

bool TCCFileRepoManager::CreateCCDirectory(const std::string& ANewDirectoryPath) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("CreateCCDirectory");
  TValidator::ValidateCreateDirectory(ANewDirectoryPath);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CCreateCCDirectory);
  LCall.Request<TCreateCCDirectoryData_Request>().Value = ANewDirectoryPath;
  const bool LResult = Send(LCall, TSending::sCallAlone, "Failed to create directory");
  LLog->LeaveMethod("CreateCCDirectory");
  return LResult;
}

bool TCCFileRepoManager::DeleteCCFiles(const std::string& AFilePathInRepo) {
  TStringList LPaths;
  LPaths.Add(AFilePathInRepo);
  return DeleteCCFiles(&LPaths);
}

bool TCCFileRepoManager::DeleteCCFiles(const TStringList* AFilePathsInRepo) {
  TStringList LSkipped;
  return DeleteCCFiles(AFilePathsInRepo, &LSkipped);
}

bool TCCFileRepoManager::DeleteCCFiles(const TStringList* AFilePathsInRepo, TStringList* ASkippedFiles) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("DeleteCCFiles");
  TValidator::ValidateDeleteMoveList(AFilePathsInRepo);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CDeleteCCFiles);
  LCall.Request<TDeleteCCFilesData_Request>().RelativeFilePaths->AddStrings(*AFilePathsInRepo);
  if (ASkippedFiles) LCall.Answer<TDeleteCCFilesData_Answer>().SetSkippedFiles(ASkippedFiles);
  const bool LResult = Send(LCall, TSending::sCallAlone, "Failed to delete files");
  LLog->LeaveMethod("DeleteCCFiles");
  return LResult;
}

bool TCCFileRepoManager::DeleteCCDirectory(const std::string& ARelativePathInRepo) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("DeleteCCDirectory");
  TValidator::ValidateRepoPath(ARelativePathInRepo);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CDeleteCCDirectory);
  LCall.Request<TDeleteCCDirectoryData_Request>().Value = ARelativePathInRepo;
  const bool LResult = Send(LCall, TSending::sCallAlone, "Failed to delete directory");
  LLog->LeaveMethod("DeleteCCDirectory");
  return LResult;
}

bool TCCFileRepoManager::DownloadCCFiles(const std::string& AFilePathInRepo, const std::string& ATargetDirectory) {
  TStringList LPaths;
  LPaths.Add(AFilePathInRepo);
  return DownloadCCFiles(&LPaths, ATargetDirectory);
}

bool TCCFileRepoManager::DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory) {
  TStringList LSkipped;
  return DownloadCCFiles(APathsInRepo, ATargetDirectory, &LSkipped);
}

bool TCCFileRepoManager::DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory,
                                         TStringList* ASkippedFiles) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("DownloadCCFiles");
  TValidator::ValidateDownloadList(APathsInRepo);
  TValidator::ValidateDownloadTarget(ASkippedFiles, ATargetDirectory);
  std::error_code LError;
  fs::create_directories(ATargetDirectory, LError);
  if (LError || !fs::is_directory(ATargetDirectory, LError)) {
    LLog->LogError("Failed to create directory %s", LError.message());
    throw EInvalidParameter("Could not create TargetDirectory \"" + ATargetDirectory + "\"");
  }
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CDownloadCCFiles);
  LCall.Request<TDownloadCCFilesData_Request>().RelativeRepoPaths.AddStrings(*APathsInRepo);
  auto& LAnswer = LCall.Answer<TDownloadCCFilesData_Answer>();
  LAnswer.SetSkippedFiles(ASkippedFiles);
  auto LSaver = std::make_shared<TDownloadCCFilesSaver>(ATargetDirectory, &LAnswer.NamesOfFoundFiles);
  const bool LSent = Send(LCall, TSending::sListener, "Failed to download files", LSaver);
  const bool LResult = LSent && LSaver->LastError == 0;
  if (LSent && !LResult) LLog->LogError("Failed to download files");
  if (LSaver->LastError != 0) SetLastError(LSaver->LastError);
  LLog->LeaveMethod("DownloadCCFiles");
  return LResult;
}

bool TCCFileRepoManager::DownloadCCDirectory(const std::string& ARelativePathInRepo,
                                             const std::string& AAbsoluteTargetDirectory) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("DownloadCCDirectory");
  TValidator::ValidateRepoPath(ARelativePathInRepo);
  TValidator::ValidateAbsoluteTarget(AAbsoluteTargetDirectory);
  fs::path LFolder;
  try {
    LFolder = JoinRepoPath(AAbsoluteTargetDirectory, LastComponent(ARelativePathInRepo));
  } catch (const std::exception&) {
    throw EInvalidParameter("Source directory path has no valid last component");
  }
  LLog->LogValue("Target directory", LFolder.string());
  std::error_code LError;
  fs::create_directories(LFolder, LError);
  if (LError || !fs::is_directory(LFolder, LError)) {
    LLog->LogError("Failed to create directory %s", LError.message());
    throw Exception("Failed to create target directory");
  }
  TTempFileGuard LArchive{GetTempFilename()};
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CDownloadCCDirectory);
  LCall.Request<TDownloadCCDirectoryData_Request>().Value = ARelativePathInRepo;
  bool LResult = Send(LCall, TSending::sListener, "Failed to download directory",
                      std::make_shared<TSimpleFileWriter>(LArchive.Name));
  if (LResult) {
    std::string LReason;
    LResult = repokeeper::ExtractArchive(LArchive.Name, LFolder.string(), LReason);
    if (!LResult) LLog->LogError("Failed to extract directory: %s", LReason);
  }
  LLog->LeaveMethod("DownloadCCDirectory");
  return LResult;
}

bool TCCFileRepoManager::GetCCFileRepoStructure(const std::string& ARelativeStartDirectory,
                                                TCCFileInfoList* ATargetElementList) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("GetCCFileRepoStructure");
  LLog->LogValue("Relative start directory", ARelativeStartDirectory);
  if (IsBlank(ARelativeStartDirectory)) throw EInvalidParameter("Start dir can not be empty");
  if (ATargetElementList == nullptr) throw EInvalidParameter("No target list assigned");
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CGetCCFileRepoStructure);
  LCall.Request<TGetCCFileRepoStructureData_Request>().Value = ARelativeStartDirectory;
  LCall.Answer<TGetCCFileRepoStructureData_Answer>().SetFileInfoList(ATargetElementList);
  const bool LResult = Send(LCall, TSending::sCallAlone, "Failed to get repo structure");
  LLog->LeaveMethod("GetCCFileRepoStructure");
  return LResult;
}

bool TCCFileRepoManager::MoveCCFiles(const std::string& ARelativeSourceFilePath,
                                     const std::string& ARelativeTargetDirectory) {
  TStringList LPaths;
  LPaths.Add(ARelativeSourceFilePath);
  return MoveCCFiles(&LPaths, ARelativeTargetDirectory);
}

bool TCCFileRepoManager::MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                     const std::string& ARelativeTargetDirectory) {
  TStringList LSkipped;
  return MoveCCFiles(ARelativeSourceFilePaths, ARelativeTargetDirectory, &LSkipped);
}

bool TCCFileRepoManager::MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                     const std::string& ARelativeTargetDirectory, TStringList* ASkippedFiles) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("MoveCCFiles");
  TValidator::ValidateDeleteMoveList(ARelativeSourceFilePaths);
  TValidator::ValidateMoveTarget(ARelativeTargetDirectory);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CMoveCCFiles);
  auto& LRequest = LCall.Request<TMoveCCFilesData_Request>();
  LRequest.RelativeSourceFilePaths->AddStrings(*ARelativeSourceFilePaths);
  LRequest.RelativeTargetPath = ARelativeTargetDirectory;
  if (ASkippedFiles) LCall.Answer<TMoveCCFilesData_Answer>().SetSkippedFiles(ASkippedFiles);
  const bool LResult = Send(LCall, TSending::sCallAlone, "Failed to move files");
  LLog->LeaveMethod("MoveCCFiles");
  return LResult;
}

bool TCCFileRepoManager::UploadCCFiles(const std::string& AAbsoluteSourceFilePath,
                                       const std::string& ARelativeTargetDir) {
  TStringList LSources;
  LSources.Add(AAbsoluteSourceFilePath);
  TStringList LTargets;
  LTargets.Add(ARelativeTargetDir);
  return UploadCCFiles(&LSources, &LTargets);
}

bool TCCFileRepoManager::UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths,
                                       const TStringList* ARelativeTargetDirs) {
  TStringList LSkipped;
  return UploadCCFiles(AAbsoluteSourceFilePaths, ARelativeTargetDirs, &LSkipped);
}

bool TCCFileRepoManager::UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths,
                                       const TStringList* ARelativeTargetDirs, TStringList* ASkippedSourceFiles) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("UploadCCFiles");
  TValidator::ValidateUploadList(AAbsoluteSourceFilePaths, ARelativeTargetDirs);
  LLog->LogStringList("Files to upload", AAbsoluteSourceFilePaths);
  LLog->LogStringList("Target directories", ARelativeTargetDirs);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CUploadCCFiles);
  auto& LRequest = LCall.Request<TUploadCCFilesData_Request>();
  TStringList LSkipped;
  for (int i = 0; i < AAbsoluteSourceFilePaths->Count(); ++i) {
    const std::string& LSource = AAbsoluteSourceFilePaths->Get(i);
    std::error_code LError;
    if (fs::is_regular_file(LSource, LError)) {
      LRequest.AbsoluteSourceFilePaths.Add(LSource);
      LRequest.RelativeTargetDirs.Add(ARelativeTargetDirs->Get(i));
    } else {
      LLog->LogWarning("Source file not found");
      LLog->LogValue("Current file", LSource);
      LSkipped.Add(LSource);
    }
  }
  if (LSkipped.Count() > 0) {
    LLog->LogStringList("Skipped source files", &LSkipped);
    if (ASkippedSourceFiles) ASkippedSourceFiles->AddStrings(LSkipped);
  }
  bool LResult = false;
  if (LRequest.AbsoluteSourceFilePaths.Count() == 0) {
    LLog->LogWarning("No source files found for upload");
  } else {
    std::vector<std::unique_ptr<TFileStream>> LStreams;
    for (const auto& LSource : LRequest.AbsoluteSourceFilePaths) {
      LStreams.push_back(std::make_unique<TFileStream>(LSource, fmOpenRead | fmShareDenyNone));
      LRequest.AddBinaryReference(LStreams.back().get());
    }
    LResult = Send(LCall, TSending::sListener, "Failed to upload files");
    LLog->LogBoolean("Result", LResult);
  }
  LLog->LeaveMethod("UploadCCFiles");
  return LResult;
}

bool TCCFileRepoManager::UploadCCDirectory(const std::string& AAbsoluteSourceDir,
                                           const std::string& ARelativeTargetDir) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("UploadCCDirectory");
  TValidator::ValidateUploadDirectory(AAbsoluteSourceDir, ARelativeTargetDir);
  std::error_code LError;
  if (!fs::is_directory(AAbsoluteSourceDir, LError)) throw Exception("Source directory not found");
  TTempFileGuard LArchive{GetTempFilename()};
  std::string LReason;
  if (!repokeeper::CompressFolder(LArchive.Name, AAbsoluteSourceDir, LReason))
    throw Exception("Failed to pack source directory: " + LReason);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CUploadCCDirectory);
  auto& LRequest = LCall.Request<TUploadCCDirectoryData_Request>();
  LRequest.Value = WithTrailingBackslash(ARelativeTargetDir) + LastComponent(AAbsoluteSourceDir);
  bool LResult;
  {
    TFileStream LStream(LArchive.Name, fmOpenRead | fmShareDenyNone);
    LRequest.AddBinaryReference(&LStream);
    LResult = Send(LCall, TSending::sListener, "Failed to upload directory");
  }
  LLog->LeaveMethod("UploadCCDirectory");
  return LResult;
}

bool TCCFileRepoManager::CCFilesExist(const TStringList* AFilesToCheck, TStringList* ANotExistingFiles) {
  auto LLog = UlvexLogger();
  LLog->EnterMethod("CCFilesExist");
  TValidator::ValidateExistenceCheck(AFilesToCheck, ANotExistingFiles);
  LLog->LogStringList("AFilesToCheck", AFilesToCheck);
  TManageFileRepoCall LCall;
  LCall.CreateBuffersForAction(CCCFilesExist);
  LCall.Request<TCCFilesExistData_Request>().FilesToCheck.AddStrings(*AFilesToCheck);
  auto& LAnswer = LCall.Answer<TCCFilesExistData_Answer>();
  LAnswer.SetNotExistingFiles(ANotExistingFiles);
  const bool LSent = Send(LCall, TSending::sListener, "CCFilesExist failed");
  LLog->LogBoolean("Result of ServerCall ", LSent);
  bool LResult = false;
  if (LSent) {
    LResult = LAnswer.AllFilesExist;
    LLog->LogBoolean("all checked files exist", LResult);
    if (!LResult) LLog->LogStringList("list of missing files in repo", ANotExistingFiles);
  }
  LLog->LeaveMethod("CCFilesExist");
  return LResult;
}

bool TCCFileRepoManager::CCFileExists(const std::string& AFileName) {
  TStringList LFiles;
  LFiles.Add(AFileName);
  TStringList LMissing;
  return CCFilesExist(&LFiles, &LMissing);
}

} // namespace quil
