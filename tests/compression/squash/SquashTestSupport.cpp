/*
 * Binds the staged library at run time and supplies the file trees and outside tools that the
 * tests compare it with. The first call of Squash loads the library and looks up the exports by
 * name; later calls reuse that table. Trees are written with WriteFile and read back into sorted
 * maps, so two trees compare with one equality check. Peer programs and Python snippets share one
 * path: RunPython puts the interpreter in front and hands over to RunTool, which forks, collects
 * the output through a pipe and answers the exit code.
 */
#include "tests/compression/squash/SquashTestSupport.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quil::test::squash {

namespace {

// T is deduced from the field, so the address gets the signature declared in the library's header.
// A missing export throws with its name here, instead of crashing later on a call through null.
template <typename T>
void Bind(void* AHandle, T& AFunction, const char* AName) {
  AFunction = reinterpret_cast<T>(dlsym(AHandle, AName));
  if (AFunction == nullptr)
    throw std::runtime_error(std::string("export missing: ") + AName);
}

TSquash Load() {
  std::string path = std::string(QUIL_STAGE_DIR) + "/libSquash.so";
  // RTLD_NOW resolves the library's function symbols at once, so a missing one fails here and not
  // in the middle of a test. RTLD_LOCAL keeps its symbols from serving other modules. The handle
  // is never closed, because the function pointers stay in use until the process ends.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr)
    throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
  TSquash s{};
// The same token names the field and, as a string, the export: QUIL_BIND(ZipStream) becomes
// Bind(handle, s.ZipStream, "ZipStream"). A field therefore has to be spelled like its export.
#define QUIL_BIND(NAME) Bind(handle, s.NAME, #NAME)
  QUIL_BIND(ExtractFile);
  QUIL_BIND(ExtractFilePW);
  QUIL_BIND(ExtractFileWCallBack);
  QUIL_BIND(ExtractFilePWWCallBack);
  QUIL_BIND(ExtractFilePWWCallBackEx);
  QUIL_BIND(ExtractIsoFile);
  QUIL_BIND(ExtractIsoFileWCallBack);
  QUIL_BIND(ExtractUdfFile);
  QUIL_BIND(ExtractUdfFileWCallBack);
  QUIL_BIND(ExtractFilesFromZip);
  QUIL_BIND(FExtractFilesFromZip);
  QUIL_BIND(CompressDir);
  QUIL_BIND(CompressDirPW);
  QUIL_BIND(CompressDirWCallBack);
  QUIL_BIND(CompressDirPWWCallBack);
  QUIL_BIND(StoreDir);
  QUIL_BIND(StoreDirWCallback);
  QUIL_BIND(CompressFile);
  QUIL_BIND(CompressFileWCallback);
  QUIL_BIND(ZipStream);
  QUIL_BIND(UnZipStream);
  QUIL_BIND(SquashLastError);
#undef QUIL_BIND
  return s;
}

} // namespace

const TSquash& Squash() {
  // Initialised on the first call. If Load throws, the object stays uninitialised and the next
  // call tries again, so each test reports the failure itself.
  static const TSquash squash = Load();
  return squash;
}

TTree ReadTree(const fs::path& ARoot) {
  TTree tree;
  // A missing root counts as an empty tree, so a test that must tell the two apart has to check
  // for the folder itself.
  if (!fs::exists(ARoot))
    return tree;
  for (auto it = fs::recursive_directory_iterator(ARoot); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), ARoot).string();
    // is_directory looks through links, so a link to a folder is listed as a folder, but the
    // iterator does not descend into it.
    if (it->is_directory())
      tree[rel + "/"] = "";
    else
      tree[rel] = ReadFile(it->path());
  }
  return tree;
}

void WriteFile(const fs::path& APath, const std::string& AContent) {
  fs::create_directories(APath.parent_path());
  std::ofstream out(APath, std::ios::binary);
  out << AContent;
  if (!out)
    throw std::runtime_error("cannot write " + APath.string());
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadFile(const fs::path& APath) {
  std::ifstream in(APath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The standard fixes the output of mt19937 for a given seed, so a test sees the same bytes on each
// run. Each byte is the low eight bits of one number.
std::string RandomBytes(std::size_t ACount, unsigned ASeed) {
  std::mt19937 random(ASeed);
  std::string bytes(ACount, '\0');
  for (auto& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

void MakeSampleTree(const fs::path& ARoot) {
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += "line " + std::to_string(i) + " of a text that packs well\n";
  WriteFile(ARoot / "a.txt", "alpha\n");
  WriteFile(ARoot / "text.log", text);
  WriteFile(ARoot / "noise.bin", RandomBytes(300 * 1024, 7));
  WriteFile(ARoot / "sub" / "b.txt", "bravo\n");
  WriteFile(ARoot / "sub" / "deeper" / "c.dat", text.substr(0, 5000));
  WriteFile(ARoot / "sub" / "Grüße.txt", "umlaut\n");
  // The other folders come into being as parents of files; an empty one needs its own call.
  fs::create_directories(ARoot / "empty");
}

int RunTool(const std::vector<std::string>& AArgs, std::string* AOutput) {
  int pipefd[2];
  if (pipe(pipefd) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    // Output and errors share one pipe, so a failed assertion can show both in the order they were
    // written.
    dup2(pipefd[1], 1);
    dup2(pipefd[1], 2);
    close(pipefd[0]);
    close(pipefd[1]);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (const auto& a : AArgs)
      argv.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a null pointer at the end. The other pointers refer to the strings in AArgs,
    // which live on in the child until the program is replaced.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached when the program could not be started; 127 is also the shell's code for a command
    // not found.
    _exit(127);
  }
  // The parent has to give up its writing end, or the read loop below would never see the end of
  // the output.
  close(pipefd[1]);
  std::string output;
  char buffer[4096];
  // Reads to the end before waiting. The other way round, a program that fills the pipe would
  // block on writing while the parent blocks on its exit.
  for (ssize_t n; (n = read(pipefd[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (AOutput != nullptr)
    *AOutput = output;
  // A program ended by a signal answers as in the shell: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunPython(const std::string& ACode, const std::vector<std::string>& AArgs, std::string* AOutput) {
  // With -c, Python sets sys.argv[0] to "-c", so the caller's first argument is sys.argv[1].
  std::vector<std::string> args{"/usr/bin/python3", "-c", ACode};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  return RunTool(args, AOutput);
}

std::vector<std::string> FilesContaining(const fs::path& ARoot, const std::string& AText) {
  std::vector<std::string> found;
  if (!fs::exists(ARoot))
    return found;
  // Matches the file name alone, so a match in a parent folder's name does not count.
  for (const auto& entry : fs::recursive_directory_iterator(ARoot))
    if (entry.path().filename().string().find(AText) != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

} // namespace quil::test::squash
