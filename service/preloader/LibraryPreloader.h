#pragma once
// Loads the agent's libraries once at service start, so that each registers its services in
// the process's container through its registration entry before the service builds it.

#include "platform/container/Container.h"
#include "platform/windows/Security.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

enum class TSearchOption { soTopDirectoryOnly, soAllDirectories };

struct TLibraryDirectory {
  std::string RelDir;          // below the base folder; empty for the base folder itself
  std::string ExtensionFilter; // "*.dll"
  TSearchOption Option = TSearchOption::soTopDirectoryOnly;
};

class ILibraryPreloader {
public:
  static constexpr std::string_view IID = "{4FDD5C65-2FB4-4068-8B84-013600C41614}";
  virtual ~ILibraryPreloader() = default;
  // Folder and mask in the system's Windows form ("Plugins\\Managers", "*.mgp").
  virtual void AddDirectory(const std::string& ARelDir, const std::string& AExtensionFilter, TSearchOption AOption) = 0;
  // Every entry in the order added; a missing folder or a failing library never stops it.
  virtual void PreloadDirectories() = 0;
};
using ILibraryPreloaderPtr = std::shared_ptr<ILibraryPreloader>;

class TLibraryPreloader : public ILibraryPreloader {
public:
  // ACallback runs before each library is loaded.
  explicit TLibraryPreloader(std::filesystem::path ABaseDir, std::function<void()> ACallback = {});

  void AddDirectory(const std::string& ARelDir, const std::string& AExtensionFilter, TSearchOption AOption) override;
  void PreloadDirectories() override;

  // The container the libraries register in; the process's by default.
  void SetContainer(TContainer& AContainer) { FContainer = &AContainer; }
  // Libraries and their folders must belong to this user and be writable by nobody else;
  // root by default when the process runs as root, no check otherwise.
  void SetTrustedOwner(std::optional<uid_t> AOwner) { FTrustedOwner = AOwner; }
  const std::vector<TLibraryDirectory>& GetDirectories() const { return FDirectories; }

private:
  void PreloadDirectory(const TLibraryDirectory& ADirectory);
  void PreloadLibrary(const std::filesystem::path& AFileName);

  std::filesystem::path FBaseDir;
  std::function<void()> FCallback;
  std::vector<TLibraryDirectory> FDirectories;
  TContainer* FContainer;
  std::optional<uid_t> FTrustedOwner;
};

// The service's folders, in its order: the program folder's libraries, then the plug-in,
// job-service and command folders with their subfolders.
void AddAgentLibraryDirectories(ILibraryPreloader& APreloader);

} // namespace quil
