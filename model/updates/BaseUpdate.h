#pragma once
// What every update record carries: name, version, status, description and the MD5 sum of
// the file for each program part it touches. The records write themselves by name, so the
// value names are the stored format.

#include <cstdint>
#include <string>

#include "core/serialization/Serializers.h"
#include "model/updates/Deployment.h"
#include "model/updates/UpdateDescription.h"

namespace quil {

class TBaseUpdate : public TObject, public ISerializable {
  QUIL_CLASS(TBaseUpdate, TObject);

public:
  TBaseUpdate() = default;
  TBaseUpdate(const TBaseUpdate&) = delete;
  TBaseUpdate& operator=(const TBaseUpdate&) = delete;

  // A set sum (ignoring surrounding blanks) puts its program part into the affected senders,
  // an empty one takes it out.
  const std::string& GetClientMD5() const noexcept { return FClientMD5; }
  void SetClientMD5(const std::string& AValue);
  const std::string& GetConsoleMD5() const noexcept { return FConsoleMD5; }
  void SetConsoleMD5(const std::string& AValue);
  const std::string& GetServerMD5() const noexcept { return FServerMD5; }
  void SetServerMD5(const std::string& AValue);
  const std::string& GetPatcherMD5() const noexcept { return FPatcherMD5; }
  void SetPatcherMD5(const std::string& AValue);

  TUpdateStatus GetStatus() const noexcept { return FStatus; }
  void SetStatus(TUpdateStatus AValue) noexcept { FStatus = AValue; }
  std::int32_t GetMajorVersion() const noexcept { return FMajorVersion; }
  void SetMajorVersion(std::int32_t AValue) noexcept { FMajorVersion = AValue; }
  std::int32_t GetMinorVersion() const noexcept { return FMinorVersion; }
  void SetMinorVersion(std::int32_t AValue) noexcept { FMinorVersion = AValue; }
  TUpdateDescription& GetDescription() noexcept { return FDescription; }
  const TUpdateDescription& GetDescription() const noexcept { return FDescription; }
  // Copies the texts into the owned description.
  virtual void SetDescription(const TUpdateDescription& AValue);
  const std::string& GetInfoUrl() const noexcept { return FInfoUrl; }
  void SetInfoUrl(const std::string& AValue) { FInfoUrl = AValue; }
  TDateTime GetReleaseDate() const noexcept { return FReleaseDate; }
  void SetReleaseDate(TDateTime AValue) noexcept { FReleaseDate = AValue; }
  const std::string& GetName() const noexcept { return FName; }
  virtual void SetName(const std::string& AValue);
  // "Major.Minor".
  virtual std::string GetVersion() const;

  // True when any of ASenders is touched.
  bool IsAffectingSenders(TUpdateAffectedSenders ASenders) const noexcept;
  TUpdateAffectedSenders GetAffectedSenders() const noexcept { return FAffectedSenders; }

  // From another update only; anything else is ignored.
  virtual void Assign(const TObject& ASource);
  // Same status and versions, MD5 sums equal ignoring case; names are not compared.
  bool Equals(const TObject& AObj) const override;
  std::int32_t GetHashCode() const override;
  virtual void Clear();
  // The sums only: the affected senders stay as they are.
  void ClearMD5Checksums();

protected:
  virtual void InternalSerialize(TSerializer& ASerializer);
  virtual void InternalDeserialize(TSerializer& ASerializer);

private:
  void SetSum(std::string& AField, TUpdateAffectedSender ASender, const std::string& AValue);

  std::string FConsoleMD5;
  std::string FPatcherMD5;
  std::string FServerMD5;
  std::string FClientMD5;
  TUpdateStatus FStatus = TUpdateStatus::usWaiting;
  std::int32_t FMajorVersion = 0;
  std::int32_t FMinorVersion = 0;
  TUpdateDescription FDescription;
  TUpdateAffectedSenders FAffectedSenders;
  std::string FInfoUrl;
  TDateTime FReleaseDate = 0.0;
  std::string FName;
};

} // namespace quil
