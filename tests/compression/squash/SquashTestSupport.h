#pragma once
// Shared helpers of the Squash tests: the library bound by name, file trees, peer tools.

#include "compression/squash/Squash.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quil::test::squash {

// Every export, looked up with dlsym in the staged library.
struct TSquash {
  decltype(&::ExtractFile) ExtractFile;
  decltype(&::ExtractFilePW) ExtractFilePW;
  decltype(&::ExtractFileWCallBack) ExtractFileWCallBack;
  decltype(&::ExtractFilePWWCallBack) ExtractFilePWWCallBack;
  decltype(&::ExtractFilePWWCallBackEx) ExtractFilePWWCallBackEx;
  decltype(&::ExtractIsoFile) ExtractIsoFile;
  decltype(&::ExtractIsoFileWCallBack) ExtractIsoFileWCallBack;
  decltype(&::ExtractUdfFile) ExtractUdfFile;
  decltype(&::ExtractUdfFileWCallBack) ExtractUdfFileWCallBack;
  decltype(&::ExtractFilesFromZip) ExtractFilesFromZip;
  decltype(&::FExtractFilesFromZip) FExtractFilesFromZip;
  decltype(&::CompressDir) CompressDir;
  decltype(&::CompressDirPW) CompressDirPW;
  decltype(&::CompressDirWCallBack) CompressDirWCallBack;
  decltype(&::CompressDirPWWCallBack) CompressDirPWWCallBack;
  decltype(&::StoreDir) StoreDir;
  decltype(&::StoreDirWCallback) StoreDirWCallback;
  decltype(&::CompressFile) CompressFile;
  decltype(&::CompressFileWCallback) CompressFileWCallback;
  decltype(&::ZipStream) ZipStream;
  decltype(&::UnZipStream) UnZipStream;
  decltype(&::SquashLastError) SquashLastError;
};

// Loads the library once per process; throws when it or an export is missing.
const TSquash& Squash();

// A tree as relative path -> content; folders appear as "path/" with an empty content.
using TTree = std::map<std::string, std::string>;
TTree ReadTree(const std::filesystem::path& ARoot);
void WriteFile(const std::filesystem::path& APath, const std::string& AContent);
std::string ReadFile(const std::filesystem::path& APath);
// Text, a compressible and an incompressible file, nested folders, an empty folder and a
// name outside ASCII.
void MakeSampleTree(const std::filesystem::path& ARoot);
std::string RandomBytes(std::size_t ACount, unsigned ASeed);

// Runs a program with a UTF-8 locale; answers its exit code, output into AOutput.
int RunTool(const std::vector<std::string>& AArgs, std::string* AOutput = nullptr);
// Runs a Python snippet with /usr/bin/python3; its arguments follow.
int RunPython(const std::string& ACode, const std::vector<std::string>& AArgs = {}, std::string* AOutput = nullptr);

// Files below ARoot whose names hold AText (leftovers of unfinished work).
std::vector<std::string> FilesContaining(const std::filesystem::path& ARoot, const std::string& AText);

} // namespace quil::test::squash
