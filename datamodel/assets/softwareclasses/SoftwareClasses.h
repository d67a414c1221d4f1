/*
 * Two families of records share the ISoftware interface: rows of installed software under
 * TSoftware, and links under TSoftwareItemManualDetectionPatternLink. Each concrete class names
 * its TSoftwareClass through a virtual method, and questions about tables, icons or ordinals are
 * answered from that shared, constant description. Macros produce the repeated parts of the
 * concrete classes, so that a class mostly states its table and column names.
 */
#pragma once
// The software classes of licence management: where the inventory lists installations of each
// kind of software, and the links of a manual detection pattern to installed-software rows.
// A software class is passed around as a class reference (TSoftwareClass) whose answers need no
// instance.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/QuilData.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "datamodel/assets/linkcollections/LinkCollectionItem.h"

namespace quil {

// The numeric value is an index into both arrays below and into the table of descriptions in the
// source file. A new kind needs an entry at the same position in all three; inserting one in the
// middle shifts those after it.
QUIL_ENUM(TSoftwareClassKind, std::uint8_t, skSetup, skOperatingSystem, skClientCommand, skLinux, skMacOs,
          skWindowsStoreApp, skAndroid, skIos, skWindowsMobile, skUnrestricted);

// What a manual detection pattern stores in its "SoftwareClass" column.
inline constexpr std::array<std::int32_t, 10> CSoftwareClass_OrdinalValues{0, 1, 2, 3, 4, 5, 6, 7, 8, 100};
// In enum order like the ordinals, and read by GetTableId with the kind as index.
inline constexpr std::array<std::string_view, 10> CSoftwareClass_TableIds{
    "{6135508D-45E2-4E85-B2C2-7095123E978E}", "{1A3B16FC-2892-4BEE-AE47-D3A85ACF747B}",
    "{A1147470-ACDE-4398-B34D-E53FF5D1F8D9}", "{4729DB89-00AC-47E6-B42C-5A816B8AAC86}",
    "{3A62AC0B-8093-4A43-83F9-D9C36561DC6B}", "{C7D97408-7A2D-4484-AD0C-F2391D06F8B9}",
    "{95F1806A-5DDA-4560-9C45-7E40C4A8CE2B}", "{E43CE029-E8FE-4B80-9D69-6852A26747F3}",
    "{64270DB6-0DC3-47E3-86F5-9454893E1E4E}", ""};

// The class-level answers of one software class.
class TSoftwareClassInfo {
public:
  // The texts are kept as views and not copied, so the arguments must live as long as the object,
  // as string literals do. ALinkClass may be null; ARecordClass may not, because RecordClass()
  // calls it without a test.
  constexpr TSoftwareClassInfo(TSoftwareClassKind AKind, const TClassInfo& (*ARecordClass)(),
                               std::string_view ATableName, std::string_view AIdFieldName, std::string_view AIconName,
                               std::string_view AIgnoreTableName, const TClassInfo& (*ALinkClass)())
      : FKind(AKind), FRecordClass(ARecordClass), FTableName(ATableName), FIdFieldName(AIdFieldName),
        FIconName(AIconName), FIgnoreTableName(AIgnoreTableName), FLinkClass(ALinkClass) {}

  TSoftwareClassKind Kind() const noexcept { return FKind; }
  // Calls the stored function at each request, which lets the description itself be a compile-time
  // constant.
  const TClassInfo& RecordClass() const { return FRecordClass(); }
  std::int32_t GetOrdinalValue() const noexcept {
    // For the first nine kinds the ordinal equals the index; skUnrestricted has index 9 but
    // ordinal 100. Store the ordinal, then, and not the kind.
    return CSoftwareClass_OrdinalValues[static_cast<std::size_t>(FKind)];
  }
  std::string GetTableId() const { return std::string(CSoftwareClass_TableIds[static_cast<std::size_t>(FKind)]); }
  // Builds a new string from the view, so the caller's copy does not depend on this object.
  std::string GetTableName() const { return std::string(FTableName); }
  std::string GetIdFieldName() const { return std::string(FIdFieldName); }
  std::string GetIconName() const { return std::string(FIconName); }
  std::string GetIgnoreTableName() const { return std::string(FIgnoreTableName); }
  // The matching manual-detection-pattern link class; none for the unrestricted class.
  const TClassInfo* GetSoftwareLinkClass() const { return FLinkClass ? &FLinkClass() : nullptr; }

private:
  // Selects the ordinal and the table id, which are looked up and not stored here.
  TSoftwareClassKind FKind;
  const TClassInfo& (*FRecordClass)();
  // Views on texts owned elsewhere; see the constructor for how long these must live.
  std::string_view FTableName, FIdFieldName, FIconName, FIgnoreTableName;
  // Null stands for a software class without links.
  const TClassInfo& (*FLinkClass)();
};

using TSoftwareClass = const TSoftwareClassInfo*;

// The class of a kind; the class whose ordinal value is AOrdinal, or none.
TSoftwareClass SoftwareClassOfKind(TSoftwareClassKind AKind);
// The result may be null, for instance for 9, which is no ordinal value; callers must test it
// before use.
TSoftwareClass SoftwareClassOfOrdinal(std::int32_t AOrdinal);

// Installed software and linked software rows alike, as the console shows them.
class ISoftware {
public:
  // Identifies the interface; it has to stay unique and unchanged for whoever looks it up by this
  // value.
  static constexpr std::string_view IID = "{9BBDB014-28C4-4651-9AAA-46D125EFAD3E}";
  // Lets an object be destroyed correctly through an ISoftware pointer.
  virtual ~ISoftware() = default;
  // The getters that return references refer to text inside the object, so a caller who outlives
  // the object or changes it should take a copy.
  virtual const std::string& GetID() const = 0;
  virtual const std::string& GetName() const = 0;
  virtual const std::string& GetVersion() const = 0;
  virtual const std::string& GetManufacturer() const = 0;
  virtual const std::string& GetEdition() const = 0;
  virtual void SetID(const std::string& AValue) = 0;
  virtual void SetName(const std::string& AValue) = 0;
  virtual void SetVersion(const std::string& AValue) = 0;
  virtual void SetManufacturer(const std::string& AValue) = 0;
  virtual void SetEdition(const std::string& AValue) = 0;
  // Returned by value, since both implementations build the text from the software class on
  // request.
  virtual std::string GetParentTableId() const = 0;
  // May be null: an unrestricted software has no link class.
  virtual const TClassInfo* GetLinkClass() const = 0;
};

// One installed-software row of one class. Version, manufacturer and edition are not
// change-tracked.
class TSoftware : public TQuilData, public ISoftware {
  // No mapping or table is given at this level; the concrete classes add both.
  QUIL_RECORD(TSoftware, TQuilData, Implements<ISoftware>{});
  // These three are declared without a column here. A concrete class declares the property again
  // with a mapping where its table has such a column.
  QUIL_PROPERTY_ACCESSORS(std::string, Version);
  QUIL_PROPERTY_ACCESSORS(std::string, Manufacturer);
  QUIL_PROPERTY_ACCESSORS(std::string, Edition);

public:
  // The one answer a concrete class must give; the getters below forward to it, so they follow the
  // object's actual class. The result is dereferenced without a test and must not be null.
  virtual TSoftwareClass GetSoftwareClass() const = 0;
  std::int32_t GetOrdinalValue() const { return GetSoftwareClass()->GetOrdinalValue(); }
  std::string GetTableId() const { return GetSoftwareClass()->GetTableId(); }
  std::string GetTableName() const { return GetSoftwareClass()->GetTableName(); }
  std::string GetIdFieldName() const { return GetSoftwareClass()->GetIdFieldName(); }
  std::string GetIconName() const { return GetSoftwareClass()->GetIconName(); }
  std::string GetIgnoreTableName() const { return GetSoftwareClass()->GetIgnoreTableName(); }
  // Passes on the null of a class without links.
  const TClassInfo* GetSoftwareLinkClass() const { return GetSoftwareClass()->GetSoftwareLinkClass(); }

  // Both bases offer this method, and the override settles it for both. The qualified call is
  // needed: a plain GetID() would call itself without end.
  const std::string& GetID() const override { return TQuilData::GetID(); }
  const std::string& GetName() const override { return TQuilData::GetName(); }
  void SetID(const std::string& AValue) override { TQuilData::SetID(AValue); }
  void SetName(const std::string& AValue) override { TQuilData::SetName(AValue); }
  const std::string& GetVersion() const override { return FVersion; }
  const std::string& GetManufacturer() const override { return FManufacturer; }
  const std::string& GetEdition() const override { return FEdition; }
  // A plain assignment: nothing is recorded that would mark the row as changed.
  void SetVersion(const std::string& AValue) override { FVersion = AValue; }
  void SetManufacturer(const std::string& AValue) override { FManufacturer = AValue; }
  void SetEdition(const std::string& AValue) override { FEdition = AValue; }
  std::string GetParentTableId() const override { return GetTableId(); }
  // An installed row names the link class that belongs to its software class, whereas a link names
  // its own class.
  const TClassInfo* GetLinkClass() const override { return GetSoftwareLinkClass(); }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Present in every subclass, whether or not it maps a column: TLinuxSoftware maps no
  // manufacturer or edition, yet has both fields.
  std::string FVersion, FManufacturer, FEdition;
};

// Gives a class its static SoftwareClass() and the virtual answer built on it. The static form
// lets the link classes ask without an instance. Its body comes from QUIL_SOFTWARE_CLASS_OF in the
// source file, so a class using this macro needs a line there or linking fails. The macro leaves
// the access at public.
#define QUIL_SOFTWARE_CLASS_ANSWER                                                                                     \
public:                                                                                                                \
  static TSoftwareClass SoftwareClass();                                                                               \
  TSoftwareClass GetSoftwareClass() const override {                                                                   \
    return SoftwareClass();                                                                                            \
  }

// Maps all three descriptive fields, with the manufacturer kept in the column "Publisher".
class TSetupSoftware : public TSoftware {
  // Installations are read from the view, while changes go to the table behind
  // MappedWriteTableName.
  QUIL_RECORD(TSetupSoftware, TSoftware, ObjectMapping{}, MappedTableName{"VW_SW_Setup_Installations"},
              MappedWriteTableName{"SYS_SW_Setup"});
  using enum TDatabaseMappingOption;
  // Known as "Id" to the object mapping but by its own key column in the database; the other
  // installed-software classes with a table follow the same pattern.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"SwSetupId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Manufacturer, Mapping{}, DatabaseMapping{"Publisher", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, Edition, Mapping{});
  QUIL_SOFTWARE_CLASS_ANSWER
};

// Stores its name under "OsName" and maps neither manufacturer nor edition.
class TOperatingSystemSoftware : public TSoftware {
  QUIL_RECORD(TOperatingSystemSoftware, TSoftware, ObjectMapping{}, MappedTableName{"VW_OperatingSystem_Installations"},
              MappedWriteTableName{"SYS_OperatingSystem"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"OsId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"OsName", {}});
  // Read-only in the database: the version can be loaded but is not written back.
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{}, DatabaseMapping{"Version", {dmoReadOnly}});
  QUIL_SOFTWARE_CLASS_ANSWER
};

class TClientCommandSoftware : public TSoftware {
  // No write table is named, so this single table is given for the class.
  QUIL_RECORD(TClientCommandSoftware, TSoftware, ObjectMapping{}, MappedTableName{"SYS_SW_ClientCommands"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"SwId", {dmoKeyField}});
  // Name is the only descriptive column here; version, manufacturer and edition have no mapping.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"SwName", {}});
  QUIL_SOFTWARE_CLASS_ANSWER
};

class TLinuxSoftware : public TSoftware {
  // The write table differs from the view in more than its prefix, so neither name can be derived
  // from the other.
  QUIL_RECORD(TLinuxSoftware, TSoftware, ObjectMapping{}, MappedTableName{"VW_SW_Linux_Installations"},
              MappedWriteTableName{"SYS_SW_Linux_Xml"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"SwLinuxId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{});
  QUIL_SOFTWARE_CLASS_ANSWER
};

class TMacOsSoftware : public TSoftware {
  QUIL_RECORD(TMacOsSoftware, TSoftware, ObjectMapping{}, MappedTableName{"VW_SW_MacOs_Installations"},
              MappedWriteTableName{"SYS_SW_MacOs_Xml"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"SwMacOsId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // As for setup software, the manufacturer is found under "Publisher".
  QUIL_PROPERTY_ACCESSORS(std::string, Manufacturer, Mapping{}, DatabaseMapping{"Publisher", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{});
  QUIL_SOFTWARE_CLASS_ANSWER
};

class TWindowsStoreAppSoftware : public TSoftware {
  QUIL_RECORD(TWindowsStoreAppSoftware, TSoftware, ObjectMapping{},
              MappedTableName{"VW_SW_WindowsStoreAppPackages_Installations"},
              MappedWriteTableName{"SYS_SW_WindowsStoreAppPackages"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{"SwAppPackageId", {dmoKeyField}});
  // The name comes from "DisplayName", the key from "SwAppPackageId".
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"DisplayName", {}});
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{});
  QUIL_SOFTWARE_CLASS_ANSWER
};

// Produces a whole class for a mobile platform; the three differ only in view, write table and key
// column. Their version is read from "HumanVersion". The closing semicolon is left to the place of
// use.
#define QUIL_MOBILE_SOFTWARE(CLASS, VIEW, TABLE, IDCOLUMN)                                                             \
  class CLASS : public TSoftware {                                                                                     \
    QUIL_RECORD(CLASS, TSoftware, ObjectMapping{}, MappedTableName{VIEW}, MappedWriteTableName{TABLE});                \
    using enum TDatabaseMappingOption;                                                                                 \
    QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"Id"}, DatabaseMapping{IDCOLUMN, {dmoKeyField}});                 \
    QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});                                                             \
    QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{}, DatabaseMapping{"HumanVersion", {}});                     \
    QUIL_SOFTWARE_CLASS_ANSWER                                                                                         \
  }

// The view and key column named here also stand in this class's row of the description table, so a
// rename must be made in both places.
QUIL_MOBILE_SOFTWARE(TAndroidSoftware, "VW_SW_Android_Installations", "SYS_SW_Android_Xml", "SwAndroidId");
QUIL_MOBILE_SOFTWARE(TIosSoftware, "VW_SW_IOS_Installations", "SYS_SW_Ios_Xml", "SwIosId");
// The names use "WinMobile", while the class and its kind say WindowsMobile; search for both
// forms.
QUIL_MOBILE_SOFTWARE(TWindowsMobileSoftware, "VW_SW_WinMobile_Installations", "SYS_SW_WinMobile_Xml", "SwWinMobileId");
#undef QUIL_MOBILE_SOFTWARE

// Any software: no table, no link class.
class TUnrestrictedSoftware : public TSoftware {
  // Without an object mapping or table, this class serves to answer class-level questions and not
  // to load rows.
  QUIL_RECORD(TUnrestrictedSoftware, TSoftware);
  QUIL_SOFTWARE_CLASS_ANSWER
};

#undef QUIL_SOFTWARE_CLASS_ANSWER

// One installed-software row of one class linked to a manual detection pattern (the link's
// parent).
class TSoftwareItemManualDetectionPatternLink : public TLinkItem, public ISoftware {
  // Adds the software fields to the general link item; the tables and keys follow in the concrete
  // links.
  QUIL_RECORD(TSoftwareItemManualDetectionPatternLink, TLinkItem, Implements<ISoftware>{});
  using enum TDatabaseMappingOption;
  // Read-only because the name belongs to the linked software and not to the link.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, Version);
  QUIL_PROPERTY_ACCESSORS(std::string, Manufacturer);
  QUIL_PROPERTY_ACCESSORS(std::string, Edition);

public:
  // Tells which kind of software the link points to; each concrete link answers with the static
  // SoftwareClass() of its software class.
  virtual TSoftwareClass GetSoftwareClass() const = 0;

  // As in TSoftware, one override serves both bases, and the qualified call keeps it from calling
  // itself.
  const std::string& GetID() const override { return TQuilData::GetID(); }
  const std::string& GetName() const override { return TQuilData::GetName(); }
  void SetID(const std::string& AValue) override { TQuilData::SetID(AValue); }
  void SetName(const std::string& AValue) override { TQuilData::SetName(AValue); }
  const std::string& GetVersion() const override { return FVersion; }
  const std::string& GetManufacturer() const override { return FManufacturer; }
  const std::string& GetEdition() const override { return FEdition; }
  void SetVersion(const std::string& AValue) override { FVersion = AValue; }
  void SetManufacturer(const std::string& AValue) override { FManufacturer = AValue; }
  void SetEdition(const std::string& AValue) override { FEdition = AValue; }
  // Gives the table id of the linked software's class, not one for the link table.
  std::string GetParentTableId() const override { return GetSoftwareClass()->GetTableId(); }
  // The link is itself of the wanted class, so no lookup is made and the result is never null.
  const TClassInfo* GetLinkClass() const override { return &ClassInfo(); }

  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Kept separately from TSoftware's fields of the same names, as the two families share only the
  // interface.
  std::string FVersion, FManufacturer, FEdition;
};

// Opens a link class with its table names and its two keys. ENDING must be a string literal, since
// it is joined to the text before it: "LinuxLinks" gives a view name ending in
// "ManualDetectionPattern_LinuxLinks". Software id and "ReleaseId" are both key fields, so a row
// is identified by the pair and the same software can be linked to several parents.
#define QUIL_SOFTWARE_LINK_HEAD(CLASS, SOFTWARE, ENDING, IDCOLUMN)                                                     \
  QUIL_RECORD(CLASS, TSoftwareItemManualDetectionPatternLink, ObjectMapping{},                                         \
              MappedTableName{"VW_SYS_LicMan_SoftwareCatalog_ManualDetectionPattern_" ENDING},                         \
              MappedWriteTableName{"SYS_LicMan_SoftwareCatalog_ManualDetectionPattern_" ENDING});                      \
  using enum TDatabaseMappingOption;                                                                                   \
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{IDCOLUMN}, DatabaseMapping{IDCOLUMN, {dmoKeyField}});               \
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ReleaseId"}, DatabaseMapping{"ReleaseId", {dmoKeyField}});

// Belongs at the end of a class, because it switches the access to public for whatever follows it.
#define QUIL_SOFTWARE_LINK_TAIL(SOFTWARE)                                                                              \
public:                                                                                                                \
  TSoftwareClass GetSoftwareClass() const override {                                                                   \
    return SOFTWARE::SoftwareClass();                                                                                  \
  }

// Covers the links that add just a read-only version to the two keys. VERSIONCOLUMN is a parameter
// because the mobile classes name that column differently.
#define QUIL_SOFTWARE_LINK_VERSION(CLASS, SOFTWARE, ENDING, IDCOLUMN, VERSIONCOLUMN)                                   \
  class CLASS : public TSoftwareItemManualDetectionPatternLink {                                                       \
    QUIL_SOFTWARE_LINK_HEAD(CLASS, SOFTWARE, ENDING, IDCOLUMN)                                                         \
    QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{}, DatabaseMapping{VERSIONCOLUMN, {dmoReadOnly}});           \
    QUIL_SOFTWARE_LINK_TAIL(SOFTWARE)                                                                                  \
  }

// Written out by hand, as it maps manufacturer and edition in addition to the version.
class TSetupSoftwareItemManualDetectionPatternLink : public TSoftwareItemManualDetectionPatternLink {
  QUIL_SOFTWARE_LINK_HEAD(TSetupSoftwareItemManualDetectionPatternLink, TSetupSoftware, "SetupLinks", "SwSetupId")
  QUIL_PROPERTY_ACCESSORS(std::string, Manufacturer, Mapping{}, DatabaseMapping{"Publisher", {dmoReadOnly}});
  // These descriptive columns are read-only, like the name: saving the link does not write back
  // the software's own data.
  QUIL_PROPERTY_ACCESSORS(std::string, Version, Mapping{}, DatabaseMapping{"Version", {dmoReadOnly}});
  QUIL_PROPERTY_ACCESSORS(std::string, Edition, Mapping{}, DatabaseMapping{"Edition", {dmoReadOnly}});
  QUIL_SOFTWARE_LINK_TAIL(TSetupSoftware)
};

class TClientCommandSoftwareItemManualDetectionPatternLink : public TSoftwareItemManualDetectionPatternLink {
  // Has neither a version nor another descriptive column, matching TClientCommandSoftware, so the
  // version macro does not fit.
  QUIL_SOFTWARE_LINK_HEAD(TClientCommandSoftwareItemManualDetectionPatternLink, TClientCommandSoftware,
                          "ClientCommandLinks", "SwId")
  QUIL_SOFTWARE_LINK_TAIL(TClientCommandSoftware)
};

// SOFTWARE decides which description the link answers with, so it must be the class whose row in
// the source file names this link.
QUIL_SOFTWARE_LINK_VERSION(TOperatingSoftwareItemManualDetectionPatternLink, TOperatingSystemSoftware,
                           "OperatingSystemLinks", "OsId", "Version");
QUIL_SOFTWARE_LINK_VERSION(TLinuxSoftwareItemManualDetectionPatternLink, TLinuxSoftware, "LinuxLinks", "SwLinuxId",
                           "Version");
QUIL_SOFTWARE_LINK_VERSION(TMacOsSoftwareItemManualDetectionPatternLink, TMacOsSoftware, "MacOsLinks", "SwMacOsId",
                           "Version");
QUIL_SOFTWARE_LINK_VERSION(TWindowsStoreAppSoftwareItemManualDetectionPatternLink, TWindowsStoreAppSoftware,
                           "WindowsStoreAppLinks", "SwAppPackageId", "Version");
// From here on the version is taken from "HumanVersion", as in the mobile software classes
// themselves.
QUIL_SOFTWARE_LINK_VERSION(TAndroidSoftwareItemManualDetectionPatternLink, TAndroidSoftware, "AndroidLinks",
                           "SwAndroidId", "HumanVersion");
QUIL_SOFTWARE_LINK_VERSION(TiOsSoftwareItemManualDetectionPatternLink, TIosSoftware, "iOsLinks", "SwiOsId",
                           "HumanVersion");
QUIL_SOFTWARE_LINK_VERSION(TWinMobileSoftwareItemManualDetectionPatternLink, TWindowsMobileSoftware, "WinMobileLinks",
                           "SwWinMobileId", "HumanVersion");

#undef QUIL_SOFTWARE_LINK_VERSION
#undef QUIL_SOFTWARE_LINK_TAIL
#undef QUIL_SOFTWARE_LINK_HEAD

} // namespace quil
