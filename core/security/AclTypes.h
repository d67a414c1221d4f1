#pragma once
// The vocabulary of access-control lists.

#include <array>
#include <cstdint>

#include "platform/typeinfo/EnumSet.h"

namespace quil {

QUIL_ENUM(TAccessType, std::uint8_t, atNotSpecified, atUser, atGroup);
QUIL_ENUM(TAccessLevel, std::uint8_t, alNone, alGranted, alDenied);
QUIL_ENUM(TAccessPrivilege, std::uint8_t, apNone, apEdit, apExecute, apVisible);
QUIL_ENUM(TObjectType, std::uint8_t, otNone, otScript, otQuery, otReport, otHDQuery, otFolder);

using TAccessPrivileges = EnumSet<TAccessPrivilege>;
// The level of each privilege, indexed by its ordinal.
using TAccessPrivilegeArray = std::array<TAccessLevel, 4>;

inline constexpr TAccessPrivilege AllAccessPrivileges[] = {TAccessPrivilege::apNone, TAccessPrivilege::apEdit,
                                                           TAccessPrivilege::apExecute, TAccessPrivilege::apVisible};

// The platform's built-in principals.
inline constexpr const char* DefaultUserAccessId = "{402D4C2C-65C4-4BEA-906D-8219F9700C4E}";
inline constexpr const char* DefaultGroupAccessId = "{FFFFFFFF-AAB5-4320-B59F-AE565A91B3D6}";

} // namespace quil
