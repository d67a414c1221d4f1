/*
 * Carries out file operations on a remote repository by packing each one into a single server
 * call. A public method first lets the validator throw on bad arguments, then creates the buffers
 * for its action, fills the request, ties the caller's lists to the answer and goes through Send,
 * which reduces the outcome to a bool. Bad arguments thus surface as exceptions, while a failed
 * call is logged and returned as false. Single files travel as separate streams, which the saver
 * stores by index; whole directories travel as one packed temporary file.
 */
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

// Text made only of whitespace counts as blank too, so the validators refuse it like an empty
// string.
bool IsBlank(const std::string& AText) {
  return Trim(AText).empty();
}

// A repository path must not start at a drive or at a root of its own.
bool IsRepoRooted(const std::string& APath) {
  // Leaves emptiness to the IsBlank checks that the validators run first, and keeps front() from
  // being called on an empty string, which is undefined.
  if (APath.empty())
    return false;
  if (APath.front() == '\\' || APath.front() == '/')
    return true;
  // A letter and a colon are enough, so "C:tools" counts as rooted just like "C:\tools", while
  // "tools\a.cmd" does not. The cast matters because std::isalpha is undefined for negative
  // values, which a plain char can hold for non-ASCII bytes.
  return APath.size() >= 2 && std::isalpha(static_cast<unsigned char>(APath[0])) && APath[1] == ':';
}

// Local paths follow the Linux form: "/data/in" passes, "C:\data" and "data/in" do not.
bool IsLocalAbsolute(const std::string& APath) {
  return !APath.empty() && APath.front() == '/';
}

// The last component of a repository path, a trailing delimiter ignored.
std::string LastComponent(std::string APath) {
  // "Tools\Sub\" loses its last delimiter and yields "Sub"; a path without delimiters comes back
  // whole, and one made only of delimiters yields an empty string.
  while (!APath.empty() && (APath.back() == '\\' || APath.back() == '/'))
    APath.pop_back();
  const auto pos = APath.find_last_of("\\/");
  return pos == std::string::npos ? APath : APath.substr(pos + 1);
}

// An empty path stays empty, since a lone backslash would turn the name appended to it into a
// rooted path. "Tools" becomes "Tools\", and "Tools/" is left as it is.
std::string WithTrailingBackslash(std::string APath) {
  if (!APath.empty() && APath.back() != '\\' && APath.back() != '/')
    APath += '\\';
  return APath;
}

// Removes the temporary file however the operation ends.
struct TTempFileGuard {
  std::string Name;
  ~TTempFileGuard() {
    // The overload with an error code does not throw for a failed removal, which matters in a
    // destructor that may run while another exception is unwinding.
    std::error_code error;
    if (!Name.empty())
      fs::remove(Name, error);
  }
};

} // namespace

// --- validation -------------------------------------------------------------------------------

using TValidator = TCCFileRepoManagerParameterValidator;

void TValidator::ValidateCreateDirectory(const std::string& APath) {
  UlvexLogger()->LogValue("Directory path", APath);
  if (IsBlank(APath))
    throw EInvalidParameter("Directory path is empty");
  if (IsRepoRooted(APath))
    throw EInvalidParameter("Directory path is absolute");
}

// The three failures differ in type: a missing list raises EAccessViolation, an empty one a plain
// Exception, and a blank entry EInvalidParameter. One blank entry refuses the whole list before
// anything is sent.
void TValidator::ValidateDownloadList(const TStringList* AList) {
  UlvexLogger()->LogStringList("File paths", AList);
  if (AList == nullptr)
    throw EAccessViolation("File path list is not assigned");
  if (AList->Count() == 0)
    throw Exception("File path list is empty");
  for (const auto& path : *AList)
    if (IsBlank(path))
      throw EInvalidParameter("Empty target file found");
}

void TValidator::ValidateDownloadTarget(const TStringList* ASkippedFiles, const std::string& ATargetDirectory) {
  auto log = UlvexLogger();
  log->LogStringList("Skipped files list", ASkippedFiles);
  log->LogValue("Target directory", ATargetDirectory);
  if (ASkippedFiles == nullptr)
    throw EAccessViolation("Skipped file list is not assigned");
  if (IsBlank(ATargetDirectory))
    throw EInvalidParameter("Target directory is empty");
  if (!IsLocalAbsolute(ATargetDirectory))
    throw EInvalidParameter("Target directory is no absolute path");
}

void TValidator::ValidateRepoPath(const std::string& APath) {
  UlvexLogger()->LogValue("Relative path in repo", APath);
  if (IsBlank(APath))
    throw EInvalidParameter("Source directory path is empty");
  if (IsRepoRooted(APath))
    throw EInvalidParameter("Source directory path is absolute");
}

// More than a check: it also creates the directory with its parents, so a passed validation leaves
// it on disk.
void TValidator::ValidateAbsoluteTarget(const std::string& APath) {
  UlvexLogger()->LogValue("Absolute target directory", APath);
  if (IsBlank(APath))
    throw EInvalidParameter("Target directory path is empty");
  if (!IsLocalAbsolute(APath))
    throw EInvalidParameter("Target directory path is relative");
  std::error_code error;
  fs::create_directories(APath, error);
  // The bool of create_directories is of no use here, as it is false for a directory that already
  // exists. The error code and the second look decide instead; the latter also catches a path that
  // is not a directory.
  if (error || !fs::is_directory(APath, error))
    throw Exception("Failed to create directory");
}

void TValidator::ValidateUploadDirectory(const std::string& ASource, const std::string& ATarget) {
  auto log = UlvexLogger();
  log->LogValue("Source directory", ASource);
  log->LogValue("Target directory", ATarget);
  if (IsBlank(ASource))
    throw EInvalidParameter("Source directory path is empty");
  if (!IsLocalAbsolute(ASource))
    throw EInvalidParameter("Source directory path is relative");
  if (IsBlank(ATarget))
    throw EInvalidParameter("Target directory path is empty");
  if (IsRepoRooted(ATarget))
    throw EInvalidParameter("Target directory path is absolute");
}

// The lists are parallel: source i goes to target directory i. The equal count checked at the end
// is what lets UploadCCFiles read both with one index; three sources with two targets are refused.
void TValidator::ValidateUploadList(const TStringList* ASources, const TStringList* ATargets) {
  auto log = UlvexLogger();
  log->LogStringList("Source files", ASources);
  log->LogStringList("Target directory", ATargets);
  if (ASources == nullptr)
    throw EAccessViolation("Source file list is not assigned");
  if (ATargets == nullptr)
    throw EAccessViolation("Target directory list is not assigned");
  if (ASources->Count() == 0)
    throw Exception("Source file list is empty");
  if (ATargets->Count() == 0)
    throw Exception("Target directory list is empty");
  if (ASources->Count() != ATargets->Count())
    throw Exception("Element count in source file list and target directory has to be equal");
}

// Unlike the download and upload checks, a missing or empty list raises EInvalidParameter here,
// which matters to a caller that catches by type. Entries are also tested for a root, because they
// name places in the repository.
void TValidator::ValidateDeleteMoveList(const TStringList* AList) {
  UlvexLogger()->LogStringList("Path list", AList);
  if (AList == nullptr)
    throw EInvalidParameter("Source file list is not assigned");
  if (AList->Count() == 0)
    throw EInvalidParameter("Source file list is empty");
  for (const auto& path : *AList) {
    if (IsBlank(path))
      throw EInvalidParameter("Path list contains empty strings");
    if (IsRepoRooted(path))
      throw EInvalidParameter("Source directory path is absolute");
  }
}

void TValidator::ValidateMoveTarget(const std::string& ATarget) {
  UlvexLogger()->LogValue("Target directory", ATarget);
  if (IsBlank(ATarget))
    throw EInvalidParameter("Target directory path is empty");
  if (IsRepoRooted(ATarget))
    throw EInvalidParameter("Target directory path is absolute");
}

// Both lists are needed: one is read for the request, the other receives the names that the answer
// reports as missing.
void TValidator::ValidateExistenceCheck(const TStringList* AFilesToCheck, const TStringList* ANotExisting) {
  UlvexLogger()->LogStringList("File paths", AFilesToCheck);
  if (AFilesToCheck == nullptr)
    throw EAccessViolation("List of files to check is not assigned");
  if (ANotExisting == nullptr)
    throw EAccessViolation("List of not existing files is not assigned");
  if (AFilesToCheck->Count() == 0)
    throw Exception("Count of list with files to check is empty");
  for (const auto& path : *AFilesToCheck)
    if (IsBlank(path))
      throw EInvalidParameter("Empty string in AFilesToCheck not allowed");
}

// --- saver ------------------------------------------------------------------------------------

void TDownloadCCFilesSaver::Fail(int ACode) {
  // a later success must not hide an earlier file that was not saved
  if (LastError == 0)
    LastError = ACode != 0 ? ACode : ERROR_GEN_FAILURE;
}

void TDownloadCCFilesSaver::ReadStreamAnswer(TObject*, TStream& AStream, int AIndex) {
  auto log = UlvexLogger();
  log->LogMessage("ReadStreamAnswer");
  log->LogValue("Stream index", AIndex);
  // The index picks the name by position, so FileNames must be filled before the streams arrive.
  // With three names, 0 to 2 are accepted.
  if (FileNames == nullptr || AIndex < 0 || AIndex >= FileNames->Count()) {
    log->LogError("Stream index out of bound");
    return;
  }
  fs::path target;
  try {
    // JoinRepoPath throws for a name it refuses. Catching that here gives up this one file and
    // records the code, while streams that follow can still be saved.
    target = JoinRepoPath(TargetDirectory, FileNames->Get(AIndex));
  } catch (const std::exception& e) {
    log->LogError("Refused file name %s: %s", FileNames->Get(AIndex), e.what());
    log->LogError("Skipping current file");
    Fail(ERROR_INVALID_NAME);
    return;
  }
  log->LogValue("Save file", target.string());
  std::error_code error;
  // symlink_status looks at the entry itself and does not follow a link. An existing link, even
  // one whose target is gone, is therefore removed and replaced, instead of the new content being
  // written through it.
  if (fs::symlink_status(target, error).type() != fs::file_type::not_found) {
    log->LogMessage("Delete original file");
    // remove can return false without setting an error when the entry has vanished in the
    // meantime. No system code exists in that case, so ERROR_ACCESS_DENIED stands in for it.
    if (!fs::remove(target, error) || error) {
      const int code = error ? WindowsErrorFromErrno(error.value()) : ERROR_ACCESS_DENIED;
      log->LogError("Failed to delete file %s: %s", target.string(), SysErrorMessage(code));
      log->LogError("Skipping current file");
      Fail(code);
      return;
    }
  }
  try {
    fs::create_directories(target.parent_path());
    // A stream that already has a file behind it is closed and moved into place, which spares a
    // second copy of the content; other streams are written out below.
    if (auto* temp = dynamic_cast<TTempFileStream*>(&AStream)) {
      log->LogMessage("Stream is TTempFileStream");
      temp->CloseAndMoveTo(target.string());
    } else {
      // Reading may have left the position anywhere, so it is set back to the first byte before
      // the copy.
      AStream.SetPosition(0);
      TFileStream file(target.string(), fmCreate);
      file.CopyFrom(AStream, 0);
    }
  } catch (const EOSError& e) {
    log->LogException(e, "Save file");
    Fail(e.ErrorCode());
  } catch (const fs::filesystem_error& e) {
    // This handler must stand before the one for std::exception, from which filesystem_error
    // derives; otherwise the real cause would be lost to ERROR_WRITE_FAULT. No standard exception
    // leaves the method, so the outcome reaches DownloadCCFiles only through LastError.
    log->LogException(e, "Save file");
    Fail(WindowsErrorFromErrno(e.code().value()));
  } catch (const std::exception& e) {
    log->LogException(e, "Save file");
    Fail(ERROR_WRITE_FAULT);
  }
}

// --- manager ----------------------------------------------------------------------------------

TFileRepoManager::TFileRepoManager(IServerRequestSenderPtr AServerRequestSender, int ASolution)
    : FServerRequestSender(std::move(AServerRequestSender)), FSolution(ASolution) {}

TCCFileRepoManager::TCCFileRepoManager(IServerRequestSenderPtr AServerRequestSender)
    : TFileRepoManager(std::move(AServerRequestSender), CSolution) {}

// Chooses one of three ways to send: a reader takes precedence and makes ASending irrelevant,
// sListener passes only the progress notifier, and otherwise the call goes out alone.
bool TCCFileRepoManager::Send(TManageFileRepoCall& ACall, TSending ASending, std::string_view AFailureText,
                              const IStreamAnswerReaderPtr& AReader) {
  int code;
  if (AReader)
    code = FServerRequestSender->SendCall(ACall, AReader, FFileProgressNotifier);
  else if (ASending == TSending::sListener)
    code = FServerRequestSender->SendCall(ACall, FFileProgressNotifier);
  else
    code = FServerRequestSender->SendCall(ACall);
  // Sending can succeed while the action itself failed, so the call's own code counts once the
  // sender reports 0. Sender 0 and call 5 give 5, hence false; sender 7 stays 7 whatever the call
  // holds.
  if (code == 0 && ACall.GetErrorCode() != 0)
    code = ACall.GetErrorCode();
  if (code != 0) {
    auto log = UlvexLogger();
    log->LogError(AFailureText);
    log->LogValue("Error code", code);
  }
  return code == 0;
}

bool TCCFileRepoManager::CreateCCDirectory(const std::string& ANewDirectoryPath) {
  auto log = UlvexLogger();
  log->EnterMethod("CreateCCDirectory");
  TValidator::ValidateCreateDirectory(ANewDirectoryPath);
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CCreateCCDirectory);
  call.Request<TCreateCCDirectoryData_Request>().Value = ANewDirectoryPath;
  const bool result = Send(call, TSending::sCallAlone, "Failed to create directory");
  log->LeaveMethod("CreateCCDirectory");
  return result;
}

bool TCCFileRepoManager::DeleteCCFiles(const std::string& AFilePathInRepo) {
  TStringList paths;
  paths.Add(AFilePathInRepo);
  return DeleteCCFiles(&paths);
}

// The names of skipped files end in a local list and are lost to the caller, who needs the
// overload with ASkippedFiles to see them.
bool TCCFileRepoManager::DeleteCCFiles(const TStringList* AFilePathsInRepo) {
  TStringList skipped;
  return DeleteCCFiles(AFilePathsInRepo, &skipped);
}

bool TCCFileRepoManager::DeleteCCFiles(const TStringList* AFilePathsInRepo, TStringList* ASkippedFiles) {
  auto log = UlvexLogger();
  log->EnterMethod("DeleteCCFiles");
  TValidator::ValidateDeleteMoveList(AFilePathsInRepo);
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CDeleteCCFiles);
  call.Request<TDeleteCCFilesData_Request>().RelativeFilePaths->AddStrings(*AFilePathsInRepo);
  // A null list is allowed here and simply leaves the answer without a target, whereas
  // DownloadCCFiles throws for it.
  if (ASkippedFiles)
    call.Answer<TDeleteCCFilesData_Answer>().SetSkippedFiles(ASkippedFiles);
  const bool result = Send(call, TSending::sCallAlone, "Failed to delete files");
  log->LeaveMethod("DeleteCCFiles");
  return result;
}

bool TCCFileRepoManager::DeleteCCDirectory(const std::string& ARelativePathInRepo) {
  auto log = UlvexLogger();
  log->EnterMethod("DeleteCCDirectory");
  TValidator::ValidateRepoPath(ARelativePathInRepo);
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CDeleteCCDirectory);
  call.Request<TDeleteCCDirectoryData_Request>().Value = ARelativePathInRepo;
  const bool result = Send(call, TSending::sCallAlone, "Failed to delete directory");
  log->LeaveMethod("DeleteCCDirectory");
  return result;
}

bool TCCFileRepoManager::DownloadCCFiles(const std::string& AFilePathInRepo, const std::string& ATargetDirectory) {
  TStringList paths;
  paths.Add(AFilePathInRepo);
  return DownloadCCFiles(&paths, ATargetDirectory);
}

bool TCCFileRepoManager::DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory) {
  TStringList skipped;
  return DownloadCCFiles(APathsInRepo, ATargetDirectory, &skipped);
}

bool TCCFileRepoManager::DownloadCCFiles(const TStringList* APathsInRepo, const std::string& ATargetDirectory,
                                         TStringList* ASkippedFiles) {
  auto log = UlvexLogger();
  log->EnterMethod("DownloadCCFiles");
  TValidator::ValidateDownloadList(APathsInRepo);
  TValidator::ValidateDownloadTarget(ASkippedFiles, ATargetDirectory);
  std::error_code error;
  // The target folder is made before the call is built, so an unusable folder ends the operation
  // without a request to the server.
  fs::create_directories(ATargetDirectory, error);
  if (error || !fs::is_directory(ATargetDirectory, error)) {
    log->LogError("Failed to create directory %s", error.message());
    throw EInvalidParameter("Could not create TargetDirectory \"" + ATargetDirectory + "\"");
  }
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CDownloadCCFiles);
  call.Request<TDownloadCCFilesData_Request>().RelativeRepoPaths.AddStrings(*APathsInRepo);
  auto& answer = call.Answer<TDownloadCCFilesData_Answer>();
  answer.SetSkippedFiles(ASkippedFiles);
  // The saver keeps a pointer into the answer, which belongs to call, so it may only be used while
  // call is alive. The names in the answer give each stream its file name.
  auto saver = std::make_shared<TDownloadCCFilesSaver>(ATargetDirectory, &answer.NamesOfFoundFiles);
  const bool sent = Send(call, TSending::sListener, "Failed to download files", saver);
  // Both halves are needed: the call can succeed while a single file could not be written, which
  // only LastError shows.
  const bool result = sent && saver->LastError == 0;
  // Send has already logged its own failure, so this line covers just the files that could not be
  // saved.
  if (sent && !result)
    log->LogError("Failed to download files");
  // Passes the saver's first recorded failure on as the last error, since the bool alone does not
  // tell the cause.
  if (saver->LastError != 0)
    SetLastError(saver->LastError);
  log->LeaveMethod("DownloadCCFiles");
  return result;
}

bool TCCFileRepoManager::DownloadCCDirectory(const std::string& ARelativePathInRepo,
                                             const std::string& AAbsoluteTargetDirectory) {
  auto log = UlvexLogger();
  log->EnterMethod("DownloadCCDirectory");
  TValidator::ValidateRepoPath(ARelativePathInRepo);
  TValidator::ValidateAbsoluteTarget(AAbsoluteTargetDirectory);
  fs::path folder;
  try {
    // The directory keeps its own name below the target: "Tools\Sub" into "/tmp/out" is unpacked
    // to "/tmp/out/Sub". A last component that JoinRepoPath refuses is reported as a bad
    // parameter.
    folder = JoinRepoPath(AAbsoluteTargetDirectory, LastComponent(ARelativePathInRepo));
  } catch (const std::exception&) {
    throw EInvalidParameter("Source directory path has no valid last component");
  }
  log->LogValue("Target directory", folder.string());
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) {
    log->LogError("Failed to create directory %s", error.message());
    throw Exception("Failed to create target directory");
  }
  // From here on the archive's temporary file is removed on each way out, including an exception
  // from the call.
  TTempFileGuard archive{GetTempFilename()};
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CDownloadCCDirectory);
  call.Request<TDownloadCCDirectoryData_Request>().Value = ARelativePathInRepo;
  // The writer is a temporary, so this method's reference to it ends with the statement, before
  // the archive is read for unpacking.
  bool result = Send(call, TSending::sListener, "Failed to download directory",
                     std::make_shared<TSimpleFileWriter>(archive.Name));
  if (result) {
    std::string reason;
    // The result now depends on the unpacking as well; the reason for a failure goes to the log
    // and the caller sees only false.
    result = repokeeper::ExtractArchive(archive.Name, folder.string(), reason);
    if (!result)
      log->LogError("Failed to extract directory: %s", reason);
  }
  log->LeaveMethod("DownloadCCDirectory");
  return result;
}

bool TCCFileRepoManager::GetCCFileRepoStructure(const std::string& ARelativeStartDirectory,
                                                TCCFileInfoList* ATargetElementList) {
  auto log = UlvexLogger();
  log->EnterMethod("GetCCFileRepoStructure");
  log->LogValue("Relative start directory", ARelativeStartDirectory);
  if (IsBlank(ARelativeStartDirectory))
    throw EInvalidParameter("Start dir can not be empty");
  if (ATargetElementList == nullptr)
    throw EInvalidParameter("No target list assigned");
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CGetCCFileRepoStructure);
  call.Request<TGetCCFileRepoStructureData_Request>().Value = ARelativeStartDirectory;
  // The answer is given the caller's list itself, so the list must outlive the call.
  call.Answer<TGetCCFileRepoStructureData_Answer>().SetFileInfoList(ATargetElementList);
  const bool result = Send(call, TSending::sCallAlone, "Failed to get repo structure");
  log->LeaveMethod("GetCCFileRepoStructure");
  return result;
}

bool TCCFileRepoManager::MoveCCFiles(const std::string& ARelativeSourceFilePath,
                                     const std::string& ARelativeTargetDirectory) {
  TStringList paths;
  paths.Add(ARelativeSourceFilePath);
  return MoveCCFiles(&paths, ARelativeTargetDirectory);
}

bool TCCFileRepoManager::MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                     const std::string& ARelativeTargetDirectory) {
  TStringList skipped;
  return MoveCCFiles(ARelativeSourceFilePaths, ARelativeTargetDirectory, &skipped);
}

bool TCCFileRepoManager::MoveCCFiles(const TStringList* ARelativeSourceFilePaths,
                                     const std::string& ARelativeTargetDirectory, TStringList* ASkippedFiles) {
  auto log = UlvexLogger();
  log->EnterMethod("MoveCCFiles");
  TValidator::ValidateDeleteMoveList(ARelativeSourceFilePaths);
  // All sources share this one target directory, in contrast to uploads, where each source has its
  // own.
  TValidator::ValidateMoveTarget(ARelativeTargetDirectory);
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CMoveCCFiles);
  auto& request = call.Request<TMoveCCFilesData_Request>();
  request.RelativeSourceFilePaths->AddStrings(*ARelativeSourceFilePaths);
  request.RelativeTargetPath = ARelativeTargetDirectory;
  if (ASkippedFiles)
    call.Answer<TMoveCCFilesData_Answer>().SetSkippedFiles(ASkippedFiles);
  const bool result = Send(call, TSending::sCallAlone, "Failed to move files");
  log->LeaveMethod("MoveCCFiles");
  return result;
}

bool TCCFileRepoManager::UploadCCFiles(const std::string& AAbsoluteSourceFilePath,
                                       const std::string& ARelativeTargetDir) {
  TStringList sources;
  sources.Add(AAbsoluteSourceFilePath);
  TStringList targets;
  targets.Add(ARelativeTargetDir);
  return UploadCCFiles(&sources, &targets);
}

bool TCCFileRepoManager::UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths,
                                       const TStringList* ARelativeTargetDirs) {
  TStringList skipped;
  return UploadCCFiles(AAbsoluteSourceFilePaths, ARelativeTargetDirs, &skipped);
}

bool TCCFileRepoManager::UploadCCFiles(const TStringList* AAbsoluteSourceFilePaths,
                                       const TStringList* ARelativeTargetDirs, TStringList* ASkippedSourceFiles) {
  auto log = UlvexLogger();
  log->EnterMethod("UploadCCFiles");
  TValidator::ValidateUploadList(AAbsoluteSourceFilePaths, ARelativeTargetDirs);
  log->LogStringList("Files to upload", AAbsoluteSourceFilePaths);
  log->LogStringList("Target directories", ARelativeTargetDirs);
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CUploadCCFiles);
  auto& request = call.Request<TUploadCCFilesData_Request>();
  TStringList skipped;
  for (int i = 0; i < AAbsoluteSourceFilePaths->Count(); ++i) {
    const std::string& source = AAbsoluteSourceFilePaths->Get(i);
    std::error_code error;
    // A path that is missing, is a directory or cannot be examined yields false without throwing
    // and is skipped. Source and target are added together, so the pairs hold: if the second of
    // three files is missing, the request carries the first and third with their own targets.
    if (fs::is_regular_file(source, error)) {
      request.AbsoluteSourceFilePaths.Add(source);
      request.RelativeTargetDirs.Add(ARelativeTargetDirs->Get(i));
    } else {
      log->LogWarning("Source file not found");
      log->LogValue("Current file", source);
      skipped.Add(source);
    }
  }
  // Skipped files do not make the result false by themselves. As long as one file is left and its
  // call succeeds, true is returned, so a caller who needs all of them must look at
  // ASkippedSourceFiles.
  if (skipped.Count() > 0) {
    log->LogStringList("Skipped source files", &skipped);
    if (ASkippedSourceFiles)
      ASkippedSourceFiles->AddStrings(skipped);
  }
  bool result = false;
  // With nothing left to send, no call is made and the result stays false.
  if (request.AbsoluteSourceFilePaths.Count() == 0) {
    log->LogWarning("No source files found for upload");
  } else {
    // The request gets raw pointers, so the streams must stay open until Send returns. Holding
    // them by unique_ptr keeps their addresses fixed when the vector grows, and adding them in
    // list order matches them to the request's paths.
    std::vector<std::unique_ptr<TFileStream>> streams;
    for (const auto& source : request.AbsoluteSourceFilePaths) {
      streams.push_back(std::make_unique<TFileStream>(source, fmOpenRead | fmShareDenyNone));
      request.AddBinaryReference(streams.back().get());
    }
    result = Send(call, TSending::sListener, "Failed to upload files");
    log->LogBoolean("Result", result);
  }
  log->LeaveMethod("UploadCCFiles");
  return result;
}

bool TCCFileRepoManager::UploadCCDirectory(const std::string& AAbsoluteSourceDir,
                                           const std::string& ARelativeTargetDir) {
  auto log = UlvexLogger();
  log->EnterMethod("UploadCCDirectory");
  TValidator::ValidateUploadDirectory(AAbsoluteSourceDir, ARelativeTargetDir);
  std::error_code error;
  if (!fs::is_directory(AAbsoluteSourceDir, error))
    throw Exception("Source directory not found");
  TTempFileGuard archive{GetTempFilename()};
  std::string reason;
  // Packing comes before the call is built, so a folder that cannot be packed raises an exception
  // and nothing is sent.
  if (!repokeeper::CompressFolder(archive.Name, AAbsoluteSourceDir, reason))
    throw Exception("Failed to pack source directory: " + reason);
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CUploadCCDirectory);
  auto& request = call.Request<TUploadCCDirectoryData_Request>();
  // The source folder's name is appended to the target: "/data/Pack/" sent to "Tools" becomes
  // "Tools\Pack".
  request.Value = WithTrailingBackslash(ARelativeTargetDir) + LastComponent(AAbsoluteSourceDir);
  bool result;
  {
    // The inner block closes the stream right after Send, ahead of the guard that removes the
    // archive at the end of the method.
    TFileStream stream(archive.Name, fmOpenRead | fmShareDenyNone);
    request.AddBinaryReference(&stream);
    result = Send(call, TSending::sListener, "Failed to upload directory");
  }
  log->LeaveMethod("UploadCCDirectory");
  return result;
}

bool TCCFileRepoManager::CCFilesExist(const TStringList* AFilesToCheck, TStringList* ANotExistingFiles) {
  auto log = UlvexLogger();
  log->EnterMethod("CCFilesExist");
  TValidator::ValidateExistenceCheck(AFilesToCheck, ANotExistingFiles);
  log->LogStringList("AFilesToCheck", AFilesToCheck);
  TManageFileRepoCall call;
  call.CreateBuffersForAction(CCCFilesExist);
  call.Request<TCCFilesExistData_Request>().FilesToCheck.AddStrings(*AFilesToCheck);
  auto& answer = call.Answer<TCCFilesExistData_Answer>();
  answer.SetNotExistingFiles(ANotExistingFiles);
  const bool sent = Send(call, TSending::sListener, "CCFilesExist failed");
  log->LogBoolean("Result of ServerCall ", sent);
  bool result = false;
  // AllFilesExist is read only after a successful call. False therefore has two meanings, a failed
  // call or at least one missing file, and the log tells which.
  if (sent) {
    result = answer.AllFilesExist;
    log->LogBoolean("all checked files exist", result);
    if (!result)
      log->LogStringList("list of missing files in repo", ANotExistingFiles);
  }
  log->LeaveMethod("CCFilesExist");
  return result;
}

// The list of missing names is dropped, so a failed call and a missing file look the same to the
// caller. A blank name throws from the validator instead of giving false.
bool TCCFileRepoManager::CCFileExists(const std::string& AFileName) {
  TStringList files;
  files.Add(AFileName);
  TStringList missing;
  return CCFilesExist(&files, &missing);
}

} // namespace quil
