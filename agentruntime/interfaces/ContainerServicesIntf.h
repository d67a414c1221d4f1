#pragma once
// Small services of the agent service that every module of the process resolves from the
// container.

#include "core/services/Checksum.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

// Tells the management server what the agent is doing.
class IClientStatusReporter {
public:
  static constexpr std::string_view IID = "{90E3EECF-4121-402A-B6A5-327C1A471A1F}";
  virtual ~IClientStatusReporter() = default;
  virtual void ReportStatus(const std::string& AStatus) = 0;
};
using IClientStatusReporterPtr = std::shared_ptr<IClientStatusReporter>;

// The MD5 digest of a file as 32 hexadecimal digits; compare them without regard to case.
class IMD5Checksum : public IChecksum {
public:
  static constexpr std::string_view IID = "{540DD02D-5156-43CE-A1A8-BD8C96C9F193}";
};
using IMD5ChecksumPtr = std::shared_ptr<IMD5Checksum>;

// Whether the management server counts a client among the members of containers.
class IClientMemberOfContainersSpecification {
public:
  static constexpr std::string_view IID = "{81295B96-D674-493D-8A0C-B110ACD6CBCA}";
  virtual ~IClientMemberOfContainersSpecification() = default;
  virtual bool IsSatisfiedBy(const std::string& AClientId, const std::vector<std::string>& AContainerIds,
                             bool ACheckNetworkState) = 0;
};
using IClientMemberOfContainersSpecificationPtr = std::shared_ptr<IClientMemberOfContainersSpecification>;

// Copies of settings files, kept as XML texts under an identifier.
class IBackupFileStorage {
public:
  static constexpr std::string_view IID = "{0519D4F3-DB01-4571-A853-58EC6F37F90B}";
  virtual ~IBackupFileStorage() = default;
  virtual void BackupFile(const std::string& AFileId, const std::string& AXmlData) = 0;
  // False, with AXmlData empty, when nothing is kept under the identifier.
  [[nodiscard]] virtual bool RestoreFile(const std::string& AFileId, std::string& AXmlData) = 0;
};
using IBackupFileStoragePtr = std::shared_ptr<IBackupFileStorage>;

} // namespace quil
