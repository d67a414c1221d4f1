/*
 * Keeps the common data of an update and derives from its four MD5 sums which program parts it
 * touches. The sum setters, Assign and deserialization all go through SetSum, which keeps
 * FAffectedSenders in step; the set itself is never written out. Subclasses wrap InternalSerialize
 * and InternalDeserialize in an element of their own and add their values.
 */
#include "model/updates/BaseUpdate.h"

#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// The value is stored as given, blanks included; only the test trims it. A sum of two blanks is
// therefore kept but takes its program part out of the set.
void TBaseUpdate::SetSum(std::string& AField, TUpdateAffectedSender ASender, const std::string& AValue) {
  AField = AValue;
  if (Trim(AValue).empty())
    FAffectedSenders.Exclude(ASender);
  else
    FAffectedSenders.Include(ASender);
}

// Writing the field directly would leave the affected senders stale, so the setters share SetSum.
void TBaseUpdate::SetClientMD5(const std::string& AValue) {
  SetSum(FClientMD5, TUpdateAffectedSender::uaClient, AValue);
}
void TBaseUpdate::SetConsoleMD5(const std::string& AValue) {
  SetSum(FConsoleMD5, TUpdateAffectedSender::uaConsole, AValue);
}
void TBaseUpdate::SetServerMD5(const std::string& AValue) {
  SetSum(FServerMD5, TUpdateAffectedSender::uaServer, AValue);
}
void TBaseUpdate::SetPatcherMD5(const std::string& AValue) {
  SetSum(FPatcherMD5, TUpdateAffectedSender::uaPatcher, AValue);
}

void TBaseUpdate::SetDescription(const TUpdateDescription& AValue) {
  FDescription.Assign(AValue);
}
void TBaseUpdate::SetName(const std::string& AValue) {
  FName = AValue;
}
// Numbers are not padded: 11 and 2 give "11.2". As text "11.10" sorts before "11.9", so compare
// the numbers to order versions.
std::string TBaseUpdate::GetVersion() const {
  return std::to_string(FMajorVersion) + "." + std::to_string(FMinorVersion);
}

bool TBaseUpdate::IsAffectingSenders(TUpdateAffectedSenders ASenders) const noexcept {
  // The product is the intersection: {uaClient, uaServer} with {uaServer, uaPatcher} leaves
  // {uaServer}, so true. An empty ASenders always gives false.
  return !(FAffectedSenders * ASenders).Empty();
}

void TBaseUpdate::Assign(const TObject& ASource) {
  const auto* source = dynamic_cast<const TBaseUpdate*>(&ASource);
  if (!source || source == this)
    return;
  SetName(source->FName);
  FDescription.Assign(source->FDescription);
  FMajorVersion = source->FMajorVersion;
  FMinorVersion = source->FMinorVersion;
  FStatus = source->FStatus;
  // The setters rebuild the affected senders from the copied sums, so the set needs no copying of
  // its own.
  SetClientMD5(source->FClientMD5);
  SetConsoleMD5(source->FConsoleMD5);
  SetServerMD5(source->FServerMD5);
  SetPatcherMD5(source->FPatcherMD5);
  FInfoUrl = source->FInfoUrl;
  FReleaseDate = source->FReleaseDate;
}

bool TBaseUpdate::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TBaseUpdate*>(&AObj);
  // Description, dates, URL and name do not count, so two updates differing only in those are
  // equal.
  return other && other->FStatus == FStatus && other->FMajorVersion == FMajorVersion &&
         other->FMinorVersion == FMinorVersion && SameText(other->FClientMD5, FClientMD5) &&
         SameText(other->FConsoleMD5, FConsoleMD5) && SameText(other->FServerMD5, FServerMD5) &&
         SameText(other->FPatcherMD5, FPatcherMD5);
}

std::int32_t TBaseUpdate::GetHashCode() const {
  // Uses only values that Equals compares; a field added here must be compared there too. The
  // shift keeps equal client and server sums from cancelling each other out in the XOR. Versions 3
  // and 1 contribute 768 ^ 1 = 769.
  return static_cast<std::int32_t>(TextHash(FClientMD5) ^ (TextHash(FServerMD5) << 1) ^
                                   (static_cast<std::size_t>(FMajorVersion) << 8) ^
                                   static_cast<std::size_t>(FMinorVersion));
}

void TBaseUpdate::Clear() {
  ClearMD5Checksums();
  FDescription.SetEN({});
  FDescription.SetDE({});
  FInfoUrl.clear();
  FName.clear();
  FStatus = TUpdateStatus::usWaiting;
  FMajorVersion = 0;
  FMinorVersion = 0;
  FReleaseDate = 0.0;
  // Needed because ClearMD5Checksums empties the fields without going through SetSum.
  FAffectedSenders = {};
}

void TBaseUpdate::ClearMD5Checksums() {
  FClientMD5.clear();
  FConsoleMD5.clear();
  FServerMD5.clear();
  FPatcherMD5.clear();
}

void TBaseUpdate::InternalSerialize(TSerializer& ASerializer) {
  ASerializer.AddString("Name", FName);
  ASerializer.AddInteger("MajorVersion", FMajorVersion);
  ASerializer.AddInteger("MinorVersion", FMinorVersion);
  ASerializer.AddEnum("Status", FStatus);
  ASerializer.AddString("ClientMD5", FClientMD5);
  ASerializer.AddString("ConsoleMD5", FConsoleMD5);
  ASerializer.AddString("ServerMD5", FServerMD5);
  ASerializer.AddString("PatcherMD5", FPatcherMD5);
  FDescription.Serialize(ASerializer);
  ASerializer.AddString("InfoUrl", FInfoUrl);
  ASerializer.AddDateTime("ReleaseDate", FReleaseDate);
}

void TBaseUpdate::InternalDeserialize(TSerializer& ASerializer) {
  SetName(ASerializer.GetString("Name", ""));
  FMajorVersion = ASerializer.GetInteger("MajorVersion", 0);
  FMinorVersion = ASerializer.GetInteger("MinorVersion", 0);
  // Set first, so that a status from an earlier read does not survive when none is found.
  FStatus = TUpdateStatus::usWaiting;
  ASerializer.TryGetEnum("Status", FStatus);
  // A missing sum reads as empty and so takes its program part out of the affected senders.
  SetClientMD5(ASerializer.GetString("ClientMD5", ""));
  SetConsoleMD5(ASerializer.GetString("ConsoleMD5", ""));
  SetServerMD5(ASerializer.GetString("ServerMD5", ""));
  SetPatcherMD5(ASerializer.GetString("PatcherMD5", ""));
  FDescription.Deserialize(ASerializer);
  FInfoUrl = ASerializer.GetString("InfoUrl", "");
  FReleaseDate = ASerializer.GetDateTime("ReleaseDate", 0.0);
}

QUIL_DEFINE_CLASSES(TBaseUpdate);

} // namespace quil
