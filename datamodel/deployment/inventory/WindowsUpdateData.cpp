/*
 * Keeps Windows update records, tracks which of an update's values were delivered, and moves
 * update logs and results through serializers. An update starts with its bits set in a 64-bit
 * word, and setters store a value and clear its bit, so the bit numbers they use must agree with
 * the name table built once from the declared properties. Clear and Assign write fields directly
 * and bypass that marking. A log reads and writes itself, alone or inside a list, while a result
 * goes through a mapper with its log registered beside it.
 */
#include "datamodel/deployment/inventory/WindowsUpdateData.h"

#include <array>
#include <bit>

#include "core/data/QuilExceptions.h"
#include "core/lists/CollectionUpdater.h"
#include "core/logging/UlvexLogger.h"
#include "core/mapping/SerializerObjectMapper.h"
#include "core/serialization/Serializers.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

// Resets just the three key fields; whatever TCustomScanData holds is left as it is.
void TUpdateBaseInfo::Clear() {
  FUpdateID.clear();
  FWUMId.clear();
  FUpdateRevisionNumber = 0;
}

void TUpdateBaseInfo::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TUpdateBaseInfo*>(&ASource);
  // A source of another class still gives its inherited part above, but no key.
  if (!source || source == this)
    return;
  // The fields are written directly: the setters are virtual, and in a TUpdate they would mark the
  // key as delivered.
  FWUMId = source->FWUMId;
  FUpdateID = source->FUpdateID;
  FUpdateRevisionNumber = source->FUpdateRevisionNumber;
}

void TUpdateCategory::Assign(const TObject& ASource) {
  if (const auto* source = dynamic_cast<const TUpdateCategory*>(&ASource); source && source != this)
    AssignDeclaredFields(*source);
}

bool TUpdateCategory::Equals(const TObject& AObj) const {
  const auto* other = dynamic_cast<const TUpdateCategory*>(&AObj);
  // Only the ID counts, so two categories with different names but the IDs "ab" and "AB" are
  // equal, and so are two whose IDs are both empty.
  return other && SameText(FCategoryID, other->FCategoryID);
}

// ---------------- unavailable values ----------------

namespace {
// The inherited values whose setters report them, after the update's own properties.
constexpr std::array<std::string_view, 4> KInheritedValues{"UpdateID", "UpdateRevisionNumber", "WUMId", "ClientId"};

// One bit per name: the update's own properties by their place in the declaration, then the
// inherited values, then the set itself, which the update publishes but never delivers.
struct TValueNames {
  // The position of a name is its bit number, so the order of filling is part of the contract with
  // the setters.
  std::vector<std::string> Names;
  // The mask a cleared update starts from.
  std::uint64_t AllUnavailable = 0;
  // Counts string lists too: they get no bit in the mask but still take up a position, which keeps
  // the later properties at their declared index.
  std::size_t OwnCount = 0;

  TValueNames() {
    const auto& own = TUpdate::StaticClassInfo().OwnProperties();
    OwnCount = own.size();
    for (std::size_t i = 0; i < own.size(); ++i) {
      Names.push_back(UpperCase(own[i]->Name()));
      // string lists are objects of their own, never unavailable
      if (own[i]->PropertyType().Kind() != TTypeKind::tkStrings)
        AllUnavailable |= 1ULL << i;
    }
    for (std::string_view name : KInheritedValues)
      Add(name);
    // the names of the key's base and of the record root
    for (const TClassInfo* classRef = TUpdateBaseInfo::StaticClassInfo().Parent(); classRef;
         classRef = classRef->Parent())
      for (const auto& property : classRef->OwnProperties())
        if (!Find(UpperCase(property->Name())))
          Add(property->Name());
    // Nothing calls Delivered for this bit, so it stays set in every update and Count is at least
    // 1 even when all else was delivered.
    Add("UnavailableValueNames");
    // The set is a single 64-bit word, which leaves no bit for a 65th name.
    if (Names.size() > 64)
      throw EInvalidOperation("An update has more values than its set holds");
  }
  void Add(std::string_view AName) {
    // The mask comes before the push: the current size is the index the new name is about to get.
    // With 43 names present, the next one takes bit 43.
    AllUnavailable |= 1ULL << Names.size();
    Names.push_back(UpperCase(AName));
  }
  const std::string* Find(std::string_view AUpperName) const {
    for (const std::string& name : Names)
      if (name == AUpperName)
        return &name;
    return nullptr;
  }
  int BitOf(std::string_view AUpperName) const {
    for (std::size_t i = 0; i < Names.size(); ++i)
      if (Names[i] == AUpperName)
        return static_cast<int>(i);
    return -1;
  }
};

const TValueNames& ValueNames() {
  // Built on the first call, which the language makes safe across threads, and shared by all
  // updates from then on.
  static const TValueNames names;
  return names;
}

// AIndex is a position in KInheritedValues, whose names follow directly after the own properties.
// With 43 own properties, index 1 (UpdateRevisionNumber) is bit 44. Reordering that array means
// changing the indexes in the four setters that call this.
int InheritedBit(std::size_t AIndex) {
  return static_cast<int>(ValueNames().OwnCount + AIndex);
}
} // namespace

bool TUnavailableValueNames::Contains(std::string_view AName) const noexcept {
  // The table holds upper-case names and the comparison is exact, so "TITLE" finds its bit while
  // "Title" gives -1 and therefore false, just like an unknown name.
  const int bitIndex = ValueNames().BitOf(AName);
  return bitIndex >= 0 && (FBits >> bitIndex & 1U);
}

std::size_t TUnavailableValueNames::Count() const noexcept {
  return static_cast<std::size_t>(std::popcount(FBits));
}

std::vector<std::string> TUnavailableValueNames::Names() const {
  std::vector<std::string> result;
  const auto& names = ValueNames().Names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (FBits >> i & 1U)
      result.push_back(names[i]);
  return result;
}

// ---------------- update ----------------

TUpdate::TUpdate() {
  // Needed for more than the values: the bit set is 0 by default, which would read as everything
  // delivered.
  Clear();
}

void TUpdate::Delivered(int AIndex) noexcept {
  // Clears one bit and leaves the rest, so repeating it is harmless. Index 2 gives the mask 1 << 2
  // = 4, and only that bit goes to 0.
  FUnavailableValueNames.FBits &= ~(1ULL << AIndex);
}

// The setters store the value and mark it delivered; none marks the record edited.
#define QUIL_UPDATE_SETTER(NAME)                                                                                       \
  void TUpdate::Set##NAME(::quil::rec::ParamType<decltype(F##NAME)> AValue) {                                          \
    F##NAME = AValue;                                                                                                  \
    Delivered(QuilIdx_##NAME);                                                                                         \
  }

// Delivery does not depend on the value: SetIsHidden(false) leaves the field as it was but clears
// its bit, which tells a reported false from one never reported.
QUIL_UPDATE_SETTER(Title)
QUIL_UPDATE_SETTER(Description)
QUIL_UPDATE_SETTER(AffectedProduct)
QUIL_UPDATE_SETTER(AutoSelectOnWebSite)
QUIL_UPDATE_SETTER(CanRequireSource)
QUIL_UPDATE_SETTER(UpdateType)
QUIL_UPDATE_SETTER(Severity)
QUIL_UPDATE_SETTER(IsMandatory)
QUIL_UPDATE_SETTER(RebootBehavior)
QUIL_UPDATE_SETTER(DownloadPriority)
QUIL_UPDATE_SETTER(AlreadyDownloaded)
QUIL_UPDATE_SETTER(MinDownloadSize)
QUIL_UPDATE_SETTER(MaxDownloadSize)
QUIL_UPDATE_SETTER(IsInstalled)
QUIL_UPDATE_SETTER(InstalledBy)
QUIL_UPDATE_SETTER(IsHidden)
QUIL_UPDATE_SETTER(ReleaseNotes)
QUIL_UPDATE_SETTER(CanRequestUserInput)
QUIL_UPDATE_SETTER(RequiresNetworkConnectivity)
QUIL_UPDATE_SETTER(IsBeta)
QUIL_UPDATE_SETTER(IsPresent)
QUIL_UPDATE_SETTER(BrowseOnly)
QUIL_UPDATE_SETTER(EulaAccepted)
QUIL_UPDATE_SETTER(Eula)
QUIL_UPDATE_SETTER(DeltaCompressedContentAvailable)
QUIL_UPDATE_SETTER(DeltaCompressedContentPreferred)
QUIL_UPDATE_SETTER(DeploymentAction)
QUIL_UPDATE_SETTER(IsUninstallable)
QUIL_UPDATE_SETTER(UninstallationNotes)
QUIL_UPDATE_SETTER(UninstallCanRequestUserInput)
QUIL_UPDATE_SETTER(UninstallRequiresNetworkConnectivity)
QUIL_UPDATE_SETTER(UninstallRebootBehavior)

#undef QUIL_UPDATE_SETTER

// A date is delivered only when it is one.
void TUpdate::SetLastDeploymentChangeTime(TDateTime AValue) {
  FLastDeploymentChangeTime = AValue;
  // A value of 0 or less is stored without touching the bit. It does not set the bit again either,
  // so after a real date the value still counts as delivered.
  if (AValue > 0)
    Delivered(QuilIdx_LastDeploymentChangeTime);
}

void TUpdate::SetInstallDate(TDateTime AValue) {
  FInstallDate = AValue;
  if (AValue > 0)
    Delivered(QuilIdx_InstallDate);
}

void TUpdate::SetDeadLine(const std::string& AValue) {
  FDeadLine = AValue;
  // Text of blanks alone is stored as given but does not count as delivered.
  if (!Trim(AValue).empty())
    Delivered(QuilIdx_DeadLine);
}

void TUpdate::SetUpdateID(const std::string& AValue) {
  inherited::SetUpdateID(AValue);
  Delivered(InheritedBit(0));
}

void TUpdate::SetUpdateRevisionNumber(std::int32_t AValue) {
  inherited::SetUpdateRevisionNumber(AValue);
  Delivered(InheritedBit(1));
}

void TUpdate::SetWUMId(const std::string& AValue) {
  inherited::SetWUMId(AValue);
  Delivered(InheritedBit(2));
}

void TUpdate::SetClientId(const std::string& AValue) {
  inherited::SetClientId(AValue);
  Delivered(InheritedBit(3));
}

void TUpdate::Clear() {
  inherited::Clear();
  // Every bit is set again, so the fields below must be written directly; going through the
  // setters would mark them as delivered at once.
  FUnavailableValueNames.FBits = ValueNames().AllUnavailable;
  FTitle.clear();
  FDescription.clear();
  FAffectedProduct.clear();
  FAutoSelectOnWebSite = false;
  FCanRequireSource = false;
  FUpdateType = TWindowsUpdateType::utUnknown;
  FSeverity.clear();
  FIsMandatory = false;
  FRebootBehavior = TWindowsUpdateRebootBehavior::rbCanRequestReboot;
  FDownloadPriority = TDownloadPriority::dpNone;
  FAlreadyDownloaded = false;
  FMinDownloadSize = 0;
  FMaxDownloadSize = 0;
  // Differs from the declared default of false; a new update is installed because the constructor
  // runs Clear.
  FIsInstalled = true;
  FInstalledBy.clear();
  FIsHidden = false;
  FReleaseNotes.clear();
  FLastDeploymentChangeTime = 0;
  FDeadLine.clear();
  FCanRequestUserInput = false;
  FRequiresNetworkConnectivity = false;
  FIsBeta = false;
  FIsPresent = false;
  FBrowseOnly = false;
  FDownloadURLs.Clear();
  FKBIDs.Clear();
  FLanguages.Clear();
  FMoreInfoUrls.Clear();
  FCategories.Clear();
  FEulaAccepted = false;
  FEula.clear();
  FDeltaCompressedContentAvailable = false;
  FDeltaCompressedContentPreferred = false;
  FDeploymentAction = TDeploymentAction::daNone;
  FSupersededUpdateIDs.Clear();
  FBundledUpdates.Clear();
  FInstallDate = 0;
  FIsUninstallable = false;
  FUninstallationNotes.clear();
  FUninstallationSteps.Clear();
  FUninstallCanRequestUserInput = false;
  FUninstallRequiresNetworkConnectivity = false;
  FUninstallRebootBehavior = TWindowsUpdateRebootBehavior::rbCanRequestReboot;
}

void TUpdate::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  // Comes before the class check, so a source that is only a TUpdateBaseInfo still hands over its
  // key.
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TUpdate*>(&ASource);
  if (!source)
    return;
  // The set of unavailable names is no declared property and is not taken from the source. A new
  // update assigned from one with a title has that title, yet Contains("TITLE") stays true.
  AssignDeclaredFields(*source);
  FDownloadURLs.Assign(source->FDownloadURLs);
  FKBIDs.Assign(source->FKBIDs);
  FLanguages.Assign(source->FLanguages);
  FMoreInfoUrls.Assign(source->FMoreInfoUrls);
  FSupersededUpdateIDs.Assign(source->FSupersededUpdateIDs);
  FBundledUpdates.Assign(source->FBundledUpdates);
  FUninstallationSteps.Assign(source->FUninstallationSteps);
  // One updater is created on the first call and reused. The categories belong to their list, so
  // the source's objects cannot simply be entered in a second owning list.
  static const auto categories = std::make_shared<TCollectionUpdater<TUpdateCategory>>(AllUpdateActions);
  categories->UpdateList(source->FCategories, FCategories);
}

// ---------------- result log ----------------

namespace {
// Whether an object of that name can be read next. The XML serializer enters its document's
// root whatever the root's name, so there the name is checked first.
bool CanReadObject(TSerializer& ASerializer, std::string_view AName) {
  // A document whose root is "Other" is refused here when a TUpdateResultLog is asked for. With a
  // node prepared by an iterator the check is skipped, because the place to read from is already
  // chosen. When the result is true an object is open, and the caller must close it with
  // EndObjectRead.
  auto* xml = dynamic_cast<TXmlSerializer*>(&ASerializer);
  if (xml && !xml->GetPreparedForIterator() && xml->BeginObjectPeek().empty() && xml->GetRootNodeName() != AName)
    return false;
  return ASerializer.BeginObjectRead(AName);
}
} // namespace

TUpdateResultLog::TUpdateResultLog() {
  // The clock is read once, so all four times are identical and both durations start at exactly 0.
  const TDateTime now = Now();
  FDownloadStartTime = FDownloadEndTime = FInstallStartTime = FInstallEndTime = now;
}

void TUpdateResultLog::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(ClassName());
  ASerializer.AddBoolean("DownloadNeeded", FDownloadNeeded);
  ASerializer.AddDateTime("DownloadStartTime", FDownloadStartTime);
  ASerializer.AddDateTime("DownloadEndTime", FDownloadEndTime);
  ASerializer.AddDateTime("InstallStartTime", FInstallStartTime);
  ASerializer.AddDateTime("InstallEndTime", FInstallEndTime);
  ASerializer.AddString("Title", FTitle);
  ASerializer.AddString("Error", FError);
  ASerializer.AddString("Severity", FSeverity);
  ASerializer.AddString("AffectedProduct", FAffectedProduct);
  ASerializer.AddString("Action", FAction);
  ASerializer.AddString("Result", FResult);
  ASerializer.AddString("UpdateType", FUpdateType);
  // for people reading the log; never read back
  ASerializer.AddString("DownloadStartTimeStr", DateTimeToStr(FDownloadStartTime));
  ASerializer.AddString("DownloadEndTimeStr", DateTimeToStr(FDownloadEndTime));
  ASerializer.AddString("InstallStartTimeStr", DateTimeToStr(FInstallStartTime));
  ASerializer.AddString("InstallEndTimeStr", DateTimeToStr(FInstallEndTime));
  ASerializer.EndObjectWrite(ClassName());
}

void TUpdateResultLog::Deserialize(TSerializer& ASerializer) {
  if (!CanReadObject(ASerializer, ClassName()))
    return;
  try {
    // A value missing from the input replaces the old one by its default: an absent time becomes
    // 0, not the time of construction.
    FDownloadNeeded = ASerializer.GetBoolean("DownloadNeeded", false);
    FDownloadStartTime = ASerializer.GetDateTime("DownloadStartTime", 0);
    FDownloadEndTime = ASerializer.GetDateTime("DownloadEndTime", 0);
    FInstallStartTime = ASerializer.GetDateTime("InstallStartTime", 0);
    FInstallEndTime = ASerializer.GetDateTime("InstallEndTime", 0);
    FTitle = ASerializer.GetString("Title", {});
    FError = ASerializer.GetString("Error", {});
    FSeverity = ASerializer.GetString("Severity", {});
    FAffectedProduct = ASerializer.GetString("AffectedProduct", {});
    FAction = ASerializer.GetString("Action", {});
    FResult = ASerializer.GetString("Result", {});
    FUpdateType = ASerializer.GetString("UpdateType", {});
  } catch (...) {
    // Closes the object before passing the error on, so that a caller which carries on, as the log
    // list does, finds the serializer at the level it had before. Fields read up to the failure
    // keep their new values.
    ASerializer.EndObjectRead(ClassName());
    throw;
  }
  ASerializer.EndObjectRead(ClassName());
}

namespace {
// The list has no class information to take a name from. The name is part of the stored format:
// input written under another one is treated as holding no list.
constexpr std::string_view KLogListName = "TUpdateResultLogList";
} // namespace

void TUpdateResultLogList::Serialize(TSerializer& ASerializer) {
  ASerializer.BeginObjectWrite(KLogListName);
  // Each log writes an object under its own class name, the name the iterator in Deserialize asks
  // for.
  for (TUpdateResultLog* log : FItems)
    log->Serialize(ASerializer);
  ASerializer.EndObjectWrite(KLogListName);
}

void TUpdateResultLogList::Deserialize(TSerializer& ASerializer) {
  if (!CanReadObject(ASerializer, KLogListName))
    return;
  try {
    auto iterator = ASerializer.GetIterator(TUpdateResultLog::StaticClassInfo().Name());
    // The old logs go only once the iterator exists, so a failure to get one leaves the list as it
    // was.
    FItems.Clear();
    FItems.Reserve(static_cast<std::size_t>(iterator->GetItemCount()));
    while (iterator->MoveNext()) {
      // the log reads its own node from the node prepared for it
      ASerializer.PrepareForIterator(*iterator);
      try {
        auto log = std::make_unique<TUpdateResultLog>();
        log->Deserialize(ASerializer);
        FItems.Add(std::move(log));
      } catch (const std::exception& e) {
        // A flag still set is taken to mean that the log never took over the prepared node, so it
        // is undone here. Otherwise the log has closed its own object, and another close would end
        // the list's. The failed log is destroyed and the loop goes on: of three logs with a bad
        // second one, two remain.
        if (ASerializer.GetPreparedForIterator()) {
          ASerializer.SetPreparedForIterator(false);
          ASerializer.EndObjectRead({});
        }
        UlvexLogger()->LogException(e, "Maybe a new connection type is unknown to the client");
      }
    }
  } catch (...) {
    ASerializer.EndObjectRead(KLogListName);
    throw;
  }
  ASerializer.EndObjectRead(KLogListName);
}

void TUpdateResultLogList::Assign(const TUpdateResultLogList& ASource) {
  if (&ASource == this)
    return;
  FItems.Clear();
  FItems.Reserve(ASource.Count());
  for (TUpdateResultLog* log : ASource.FItems) {
    // This list's ownership decides, not the source's. A list that only refers to logs shares the
    // source's pointers, so those logs must outlive it.
    if (OwnsObjects()) {
      // an owning list never adopts logs another list holds
      auto copy = std::make_unique<TUpdateResultLog>();
      copy->Assign(*log);
      FItems.Add(std::move(copy));
    } else {
      FItems.Add(log);
    }
  }
}

// ---------------- result ----------------

TUpdateResult::TUpdateResult() : FResultLog(std::make_unique<TUpdateResultLog>()) {}

// Also the getter of the mapped property stored as "LogFile", so the mapper can see the log as
// plain text.
std::string TUpdateResult::GetResultLogAsXML() const {
  TXmlSerializer serializer;
  FResultLog->Serialize(serializer);
  return serializer.GetXml(true);
}

void TUpdateResult::SetResultLogAsXML(const std::string& AValue) {
  TXmlSerializer serializer;
  serializer.SetXml(AValue);
  // A document with another root leaves the present log unchanged, as Deserialize then returns
  // without reading.
  FResultLog->Deserialize(serializer);
}

namespace {
// The result's own mapper, so that the log travels as an object of its own beside it.
class TUpdateResultMapper : public TSerializerObjectMapper {
public:
  bool Write(TUpdateResult& AResult, TAbstractSerializer& ASerializer) {
    // Must precede the run, which works with what has been registered. The result keeps ownership
    // of the log, and its constructor has already created one.
    AddAdditionalSerializedObject(&AResult.GetResultLog());
    return RunWrite(AResult, ASerializer);
  }
  bool Read(TUpdateResult& AResult, TAbstractSerializer& ASerializer) {
    AddAdditionalSerializedObject(&AResult.GetResultLog());
    return RunRead(AResult, ASerializer);
  }
};
} // namespace

void TUpdateResult::Serialize(TSerializer& ASerializer) {
  // The mapper lives for one call, so the log registered with it belongs to this result alone.
  TUpdateResultMapper mapper;
  if (!mapper.Write(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {} [{}]", ClassName(), FLogId);
}

void TUpdateResult::Deserialize(TSerializer& ASerializer) {
  TUpdateResultMapper mapper;
  // The mapper reports failure by returning false, which becomes an exception here. The ID in the
  // message is the one held at that moment, possibly still the GUID given at creation.
  if (!mapper.Read(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {} [{}]", ClassName(), FLogId);
}

void TWindowsUpdateDataContainer::Serialize(TSerializer& ASerializer) {
  // The updates and the language are mapped properties, so the general mapper is enough and no
  // extra object has to be registered. A false return becomes an exception, so a failed write
  // cannot pass unnoticed.
  if (!TSerializerObjectMapper::WriteToSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to write {}", ClassName());
}

void TWindowsUpdateDataContainer::Deserialize(TSerializer& ASerializer) {
  if (!TSerializerObjectMapper::ReadFromSerializer(*this, ASerializer))
    throw EMappingError::CreateFmt("Failed to read {}", ClassName());
}

// Category records come back from their files and lists by their class names.
QUIL_DEFINE_AND_REGISTER_CLASSES(TUpdateBaseInfo, TUpdateCategory, TUpdate, TUpdateResultLog, TUpdateResult,
                                 TWindowsUpdateDataContainer);

} // namespace quil
