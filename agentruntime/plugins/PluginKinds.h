#pragma once
// The kinds of plug-in file, from the one table that the build shares (PluginKinds.def): each
// kind's extension, its folder below the agent folder and the exports a file of it must offer.

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace quil {

struct TPluginKind {
  std::string_view Name;
  // Without the dot; "so" for plain libraries (lib<Name>.so).
  std::string_view Extension;
  // Below the agent folder, with forward slashes.
  std::string_view Folder;
  // Separated by spaces; empty for libraries that only register themselves when loaded.
  std::string_view RequiredExports;

  std::vector<std::string_view> RequiredExportList() const;
};

inline constexpr std::array PluginKinds{
#define QUIL_PLUGIN_KIND(AKind, AExtension, AFolder, AExports) TPluginKind{#AKind, #AExtension, AFolder, AExports},
#include "agentruntime/plugins/PluginKinds.def"
#undef QUIL_PLUGIN_KIND
};

// The kind of that name (exact); none for an unknown one.
const TPluginKind* FindPluginKind(std::string_view AName) noexcept;
// The kind of a plug-in file: by its folder and extension when it lies in a kind's folder,
// else by its extension alone where only one kind has it; none otherwise.
const TPluginKind* PluginKindOfFile(const std::filesystem::path& AFileName) noexcept;

} // namespace quil
