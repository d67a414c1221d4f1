#pragma once
// The kinds of data items, each with its fixed data version key.

#include <cstdint>
#include <string>

#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

QUIL_ENUM(TQuilItemKind, std::uint8_t, aiHDQuery, aiKBArticle, aiQuery, aiReport, aiCCScript, aiCCFunction,
          aiHDTemplate, aiHDTicket, aiAttachment, aiLicense, aiHDEscalation, aiAgentTask, aiContainer, aiClient,
          aiTextModule, aiQuilUser, aiContact, aiLicensePackage, aiSystemLog, aiJobLog, aiQueue, aiWUM,
          aiOperatingSystem, aiAnswerFile, aiBootImage, aiRolloutTemplate, aiDriver, aiDriverPackage, aiJobTemplate,
          aiProductKey, aiConfig, aiAsset, aiAssetType, aiLocation, aiCostCenter, aiDepartment, aiCompany, aiField,
          aiAssetCollection, aiTable, aiWakeOnLAN, aiHDRules, aiContract, aiLicenseProduct, aiDetectionPattern,
          aiLicenseCoefficient, aiReportJob, aiQuilGroup, aiDeployment, aiAvira, aiAviraConfigurationProfile, aiIpRange,
          aiInstallationRule, aiSpellCheck, aiNone);
using TQUILItemKinds = EnumSet<TQuilItemKind>;
static_assert(EnumCount<TQuilItemKind>() == 55);

// An image index per kind, for user interfaces.
using TQuilItemKindIconIndexArray = std::int32_t[EnumCount<TQuilItemKind>()];

// The GUID text of the kind; empty for aiNone.
std::string CalcDataVersionKey(TQuilItemKind AKind);

// Bit n stands for the kind of ordinal n. The set needs 64 bits: kinds from ordinal 32 up
// would be lost in 32.
std::int64_t QuilItemKindSetToInt(const TQUILItemKinds& AKinds) noexcept;
TQUILItemKinds IntToQuilItemKindSet(std::int64_t AValue) noexcept;

} // namespace quil
