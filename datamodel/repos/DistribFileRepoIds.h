#pragma once
// Fixed identifiers that server, console and agents share for repositories, content
// folders, icons and the console's repository entry. They are constants of the library: they
// exist as soon as it is loaded and go with it.

#include <string_view>

#include "datamodel/repos/DistribFileRepoTypes.h"

namespace quil {

class TDistribFileRepoIds {
public:
  TDistribFileRepoIds() = delete;

  static constexpr std::string_view FIconId_QuilServer = "{818F2274-69A3-49D0-84B7-6B78ED4E8562}";
  static constexpr std::string_view FIconId_DefaultFolder = "{52335A75-34EC-4D69-B2BD-04776FCB7F1E}";
  static constexpr std::string_view FIconId_FileRepo = "{FE34F818-9D31-45E9-820E-AF9762681537}";
  static constexpr std::string_view FIconId_FileRepoNoAutoSync = "{7CD66018-A874-46CE-B9A0-0059BA7C4565}";
  static constexpr std::string_view FIconId_Warning = "{1ADE3A1B-D28F-4D1C-A1D6-3DACA47F9245}";
  static constexpr std::string_view FFolderId_OSDDrivers = "{717335DF-3B5D-4E6F-97F8-05B8E9135431}";
  static constexpr std::string_view FOsdSetupRepoId = "{14E34DEC-056A-4FD1-8B73-65A0D58A9A50}";

  // The management server's own repository.
  static constexpr std::string_view GetQuilServerRepoId() { return "{ADF14BF1-282E-44FE-B2A6-3EE7516A7B1A}"; }
  // The repository-management entry of the console.
  static constexpr std::string_view GetManageDfrConsoleId() { return "{05CF8AB7-E3D7-465E-9FCB-D1A1DE305FF2}"; }
  // A value outside the type leaves AResult as it was.
  static void GetContentFolderId(TDfrContentType AType, std::string_view& AResult);
  static void GetSyncStateIconId(TDfrSyncState AState, std::string_view& AResult);
};

} // namespace quil
