/*
 * Models inventory data as flat records whose properties carry their own mapping tags, so that
 * code reading the tags can move a record between an XML file and a database row. The QUIL_RECORD
 * line ties a class to its table name, GetDataFileName gives its XML file, and the tags on a
 * property give its element and column names. Assign and IsStateEqualTo are overridden class by
 * class for copying and comparing, so a new property has to be checked against both. Two kinds of
 * identity exist side by side, the columns tagged dmoKeyField and the string from GetIdentifier,
 * and they need not rest on the same property.
 */
#pragma once
// The hardware categories of the inventory: one record per device or summary of a client, as
// the scanners write them and the server's tables hold them. The property names are the
// element and column names, so they and their order are fixed.

#include <cstdint>
#include <string>

#include "datamodel/deployment/inventory/ScanDataCommon.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// The mobile-device management system a device record came from.
QUIL_ENUM(TImportSource, std::uint8_t, isMWays, isExchange, isNotAvailable);

// Battery readings and the battery's fixed data share one record. It tags no key column and does
// not override GetIdentifier, so it brings no identity of its own and relies on what
// TCustomScanData supplies.
class TBatteryScanData : public TCustomScanData {
  // The base named in the macro has to agree with the one in the class head. The table name is a
  // literal that nothing derives from the class name, so renaming the class leaves the mapping
  // alone, and renaming the table means editing this string.
  QUIL_RECORD(TBatteryScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_BATTERY"});
  // QUIL_PROPERTY_ACCESSORS takes neither a default value nor Direct. The value is reached through
  // accessors, as the GetName and GetID calls in later records show, so code in these classes
  // should use them instead of expecting a field declared at this point.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  // The arguments are type, name, default and access, followed by a tag list of varying length.
  // The value is kept in a member with an F before the property name, which is how the
  // GetIdentifier overrides further down can read FDrive or FHaId directly.
  QUIL_PROPERTY(std::string, ChargeStatus, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, PowerStatus, {}, Direct, Mapping{}, NullIfEmpty{});
  // 0 is a real answer for this property, and unlike the readings after it there is no NullIfEmpty
  // tag. The DatabaseMapping repeats the property name and passes an empty option set, so the
  // column is mapped without becoming a key.
  QUIL_PROPERTY(std::int32_t, BatteryExists, 0, Direct, Mapping{}, DatabaseMapping{"BatteryExists", {}});
  // With 0 as the default, a charge of 0 percent and a reading that was never taken look the same
  // in the record. Look at BatteryExists before giving meaning to a 0 here or in the numbers that
  // follow.
  QUIL_PROPERTY(std::int32_t, LifePercent, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, LifeFullTime, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, LifeTime, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, DesignCapacity, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, DesignVoltage, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, EstimatedChargeRemaining, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, EstimatedRunTime, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, ExpectedLife, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, FullChargeCapacity, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, MaxRechargeTime, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, PowerManagementSupported, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, TimeOnBattery, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, TimeToFullCharge, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Availability, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, BatteryStatus, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Chemistry, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, DeviceID, {}, Direct, Mapping{}, NullIfEmpty{});
  // Tagged AsDate, while InstallDate in the processor, display and mainboard records is tagged
  // AsDateTime. Treat the battery's two dates as days without a time of day; the default 0.0
  // stands for a date that was not set.
  QUIL_PROPERTY(TDateTime, InstallDate, 0.0, Direct, AsDate, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Location, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(TDateTime, ManufactureDate, 0.0, Direct, AsDate, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Manufacturer, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, StatusInfo, {}, Direct, Mapping{}, NullIfEmpty{});

public:
  std::string GetDataFileName() const override { return "Battery.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Firmware data of a client, mostly as text. Like the battery record it tags no key column and
// keeps the inherited identifier.
class TBiosScanData : public TCustomScanData {
  QUIL_RECORD(TBiosScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_BIOS"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, Copyright, {}, Direct, Mapping{}, NullIfEmpty{});
  // Held as a string with no date tag, so it cannot be compared or sorted as a date: as text,
  // 12/01/2020 comes after 03/15/2021. Convert it first, and expect that the format may differ
  // between machines.
  QUIL_PROPERTY(std::string, Date, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, BIOSVendor, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, BIOSVersion, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, BIOSSize, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ExtendedInfo, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, CurrentLanguage, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SoftwareElementState, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{}, NullIfEmpty{});

public:
  std::string GetDataFileName() const override { return "Bios.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One record per optical drive, with two identities: the DeviceId column is the database key,
// while GetIdentifier answers with the drive. Changing one does not change the other.
class TCDRomData : public TCustomScanData {
  QUIL_RECORD(TCDRomData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_CDROMS"});
  using enum TDatabaseMappingOption;
  // The preprocessor also splits macro arguments at the comma inside these braces, because braces,
  // unlike parentheses, do not protect it. That is harmless in the trailing tag list, but a type
  // or default value with a bare comma would break the declaration. The explicit DatabaseMapping
  // is there to attach dmoKeyField, which the using enum line above lets the code write without
  // qualification.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"DeviceId", {dmoKeyField}}, Mapping{"DeviceId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_PROPERTY(std::string, Drive, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Availability, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Manufacturer, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, MediaLoaded, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, MediaType, {}, Direct, Mapping{});
  // 64 bits wide because media sizes outgrow 32: a 4.7 GB disc counted in bytes is about
  // 4,700,000,000, while a signed 32-bit integer ends at 2,147,483,647.
  QUIL_PROPERTY(std::int64_t, Size, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TransferRate, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VolumeName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VolumeSerialNumber, {}, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "CDRom.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Returns the drive without a client id in front, so two clients that both have a drive D: give
  // the same string. Compare these values within one client. The result is empty as long as Drive
  // is not set.
  std::string GetIdentifier() const override { return FDrive; }
};

// A wide, flat processor record. No column is tagged as key, so the mapping alone does not say
// what makes a row distinct; GetIdentifier uses the processor name for that.
class TCPUScanData : public TCustomScanData {
  QUIL_RECORD(TCPUScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_CPU"});
  QUIL_PROPERTY(std::string, ProcessorName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Vendor, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, CPUCount, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, Frequency, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MaxFrequency, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CPUIDNameString, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CodeName, {}, Direct, Mapping{});
  // Family, Model and Stepping are strings, although processors report them as numbers. Ordering
  // them as text puts 10 before 9, so convert before comparing by size.
  QUIL_PROPERTY(std::string, Family, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Model, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Stepping, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, CacheLevel1, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, CacheLevel2, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, CacheLevel3, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, BuiltInFPU, 0, Direct, Mapping{});
  // From here to ThermalMonitorSupported the names follow the feature bits that CPUID leaf 1
  // returns in EDX, from bit 1 (virtual mode extension) to bit 29 (thermal monitor), with
  // BuiltInFPU above matching bit 0. PowerManagementSupported and StreamingSIMDExtensions3 do not
  // belong to that sequence; SSE3 is reported in ECX. The type is a 16-bit integer, not bool, so a
  // value other than 0 or 1 can be stored and a test should be for nonzero.
  QUIL_PROPERTY(std::int16_t, VirtualModeExtension, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, DebuggingExtension, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, PageSizeExtension, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, TimeStampCounter, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, ModelSpecificRegisters, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, PhysicalAddressExtension, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, PowerManagementSupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, MachineCheckException, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, CMPXCHG8BInstructionSupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, OnChipAPICHardwareSupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, FastSystemCall, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, MemoryTypeRangeRegisters, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, PageGlobalExtension, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, MachineCheckArchitecture, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, CondMoveInstSupp, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, CPU36bitPageSizeExtension, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, ProcessorSNPresentAndEnabled, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, CLFLUSHInstructionSupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, DebugStore, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, ACPI, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, MMXTechnologySupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, FastFloatingPoint, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, StreamingSIMDExtensions, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, StreamingSIMDExtensions2, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, StreamingSIMDExtensions3, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, SelfSnoop, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, HyperThreadingTechnology, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, ThermalMonitorSupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, EnhancedMMXExtensions, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, AddressWidth, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Architecture, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Availability, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CpuStatus, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CurrentVoltage, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, DataWidth, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DeviceID, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ErrorDescription, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ExtClock, 0, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, InstallDate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, ProcessorID, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ProcessorType, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, Revision, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Role, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SocketDesignation, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, StatusInfo, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, UpgradeMethod, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VoltageCaps, {}, Direct, Mapping{});
  // Cores and logical processors are separate counts: a processor with 8 cores and two threads on
  // each would give 8 and 16. HyperThreadingTechnology is just a flag and cannot replace the
  // comparison of these two. Both start at 0, so guard a division by the core count.
  QUIL_PROPERTY(std::int16_t, NumberOfCores, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int16_t, NumberOfLogicalProcessors, 0, Direct, Mapping{});
  // Stands apart from the run of flags above, and CPUID reports it elsewhere as well: in EDX bit
  // 20 of the extended leaf 0x80000001.
  QUIL_PROPERTY(std::int16_t, NXBit, 0, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "CPU.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Processors of the same model share a name and therefore an identifier. It separates models,
  // not sockets; CPUCount is the property that holds a number of processors.
  std::string GetIdentifier() const override { return FProcessorName; }
};

// One record per installed device. The registry key is both the database key and the identifier,
// whereas ID is an ordinary mapped value.
class TDeviceScanData : public TCustomScanData {
  QUIL_RECORD(TDeviceScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_Devices"});
  using enum TDatabaseMappingOption;
  // Mapped to CLTDEVID without dmoKeyField, unlike ID in the drive, display and monitor records.
  // Code that looks for the key of this table has to use RegKey.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"CLTDEVID"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"DeviceName"});
  // The mapped names in this record are shorter than the property names: CLASSNAME here, and
  // ClassNo, ClassIcon, Class and ClassDesc below. Search for both spellings when tracing a value
  // from the XML or the table back to the code.
  QUIL_PROPERTY(std::string, DeviceClassName, {}, Direct, Mapping{"CLASSNAME"});
  // Text in this record, but a TDateTime in the display record. The same driver date therefore
  // cannot be compared across the two without converting one of them.
  QUIL_PROPERTY(std::string, DriverDate, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DriverVersion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DriverProvider, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, HardwareID, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Location, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, DeviceClassNumber, 0, Direct, Mapping{"ClassNo"});
  // SerializationMapping takes the place of Mapping here and on several properties below, so no
  // database column is declared for them. DeviceClassDescription in between uses Mapping; keep the
  // difference when adding a property, since it decides whether the table needs a matching column.
  QUIL_PROPERTY(std::string, DeviceClassIcon, {}, Direct, SerializationMapping{"ClassIcon"});
  QUIL_PROPERTY(std::string, DeviceClass, {}, Direct, SerializationMapping{"Class"});
  QUIL_PROPERTY(std::string, DeviceClassDescription, {}, Direct, Mapping{"ClassDesc"});
  QUIL_PROPERTY(std::string, FriendlyName, {}, Direct, SerializationMapping{"FriendlyName"});
  QUIL_PROPERTY(std::string, Description, {}, Direct, SerializationMapping{"Description"});
  QUIL_PROPERTY(std::string, Manufacturer, {}, Direct, SerializationMapping{"Manufacturer"});
  QUIL_PROPERTY(std::string, Driver, {}, Direct, SerializationMapping{"Driver"});
  QUIL_PROPERTY(std::string, GUID, {}, Direct, SerializationMapping{"GUID"});
  // Mapping covers the plain name, and the additional DatabaseMapping marks the column as the key.
  // Both parts say RegKey, so a rename has to touch the property and the string together.
  QUIL_PROPERTY(std::string, RegKey, {}, Direct, Mapping{}, DatabaseMapping{"RegKey", {dmoKeyField}});

public:
  std::string GetDataFileName() const override { return "Devices.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Same value as the key column, with no client id added. Identically equipped clients can hold
  // the same registry path, so it tells devices apart within one client.
  std::string GetIdentifier() const override { return FRegKey; }
};

// One record per display adapter, joining the adapter's hardware, its driver and the current mode.
// Its two serialization-only properties, SupportedVideoModes and PnpDeviceId, have no column in
// the mapped table.
class TDisplayScanData : public TCustomScanData {
  QUIL_RECORD(TDisplayScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_Display"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, Adapter, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Chipset, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, Memory, 0, Direct, Mapping{});
  // HorRes and VertRes are a different pair from HorzSize and VertSize below. In the Windows
  // device capabilities with similar names, the resolution pair counts pixels and the size pair
  // gives millimetres, so the two must not be swapped.
  QUIL_PROPERTY(std::int32_t, HorRes, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, VertRes, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ColorDepth, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, RAMDAC, {}, Direct, Mapping{});
  // The two mappings differ on purpose of naming: Mapping{} keeps the property name ID, while the
  // database column is DeviceID and serves as the key. PnpDeviceId further down is a separate
  // value.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"DeviceID", {dmoKeyField}});
  QUIL_PROPERTY(std::int32_t, HorzSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, VertSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, VerticalRefreshRate, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, DeviceDriverVersion, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, BiosVersion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, BiosDate, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, BiosString, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Technology, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CurrentScanMode, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, DitherType, {}, Direct, Mapping{});
  // Date and time together, tagged AsDateTime; 0.0 means that no date was set. BiosDate above is
  // plain text and gets no such conversion.
  QUIL_PROPERTY(TDateTime, DriverDate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, DriverVersion, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ICMIntent, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ICMMethod, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InfFilename, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, InfSection, {}, Direct, Mapping{});
  QUIL_PROPERTY(TDateTime, InstallDate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, InstalledDisplayDrivers, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MaxMemorySupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MaxRefreshRate, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MinRefreshRate, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, Monochrome, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, PowerManagementSupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ProtocolSupported, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, StatusInfo, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VideoArchitecture, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VideoMemoryType, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VideoMode, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, VideoProcessor, {}, Direct, Mapping{});
  // A list object, declared with QUIL_OBJECT, where the empty parentheses stand in the place of a
  // default value. It holds several strings, which a single column would not map naturally, and it
  // is tagged for serialization alone.
  QUIL_OBJECT(TStringList, SupportedVideoModes, (), SerializationMapping{});
  QUIL_PROPERTY(std::string, PnpDeviceId, {}, Direct, SerializationMapping{});
  QUIL_PROPERTY(std::string, ParentIdPrefix, {}, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Display.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Goes through the accessor because ID is declared without a field in this class. The value
  // equals the key column DeviceID and contains no client id.
  std::string GetIdentifier() const override { return GetID(); }
};

// Totals over a client's drives, with no key column and no identifier of its own. The mapped names
// all begin with TotalHarddrive, so the short property names do not appear in the XML or the
// table.
class TDriveSummaryScanData : public TCustomScanData {
  QUIL_RECORD(TDriveSummaryScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_Drive_Summaries"});
  // Capacity, free and used space are stored separately, and nothing in the record keeps them in
  // step. Code that fills it has to set them together: with a capacity of 500 and 200 free,
  // UsedSpace has to be given as 300.
  QUIL_PROPERTY(std::int64_t, TotalCapacity, 0, Direct, Mapping{"TotalHarddriveCapacity"});
  QUIL_PROPERTY(std::int64_t, FreeSpace, 0, Direct, Mapping{"TotalHarddriveFreeCapacity"});
  QUIL_PROPERTY(std::int64_t, UsedSpace, 0, Direct, Mapping{"TotalHarddriveUsedCapacity"});
  // A 32-bit value beside three 64-bit ones, so it is no place for an amount of bytes. It is
  // stored, not calculated on reading, and has to be refreshed when the space values change.
  QUIL_PROPERTY(std::int32_t, Usage, 0, Direct, Mapping{"TotalHarddriveUsage"});

public:
  std::string GetDataFileName() const override { return "DriveSummary.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One record per floppy drive, keyed by DeviceId in the database but identified to callers by
// client and name.
class TFloppyScanData : public TCustomScanData {
  QUIL_RECORD(TFloppyScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_FLOPPYS"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"DeviceId", {dmoKeyField}}, Mapping{"DeviceId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_PROPERTY(std::string, Availability, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, DefaultBlockSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Manufacturer, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MaxBlockSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MaxMediaSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, MinBlockSize, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "Floppy.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // The client id in front keeps equal drive names on different clients apart: client 17 with a
  // drive named A gives 17|A. Two drives with the same caption on one client still get the same
  // string, although their DeviceId keys differ.
  std::string GetIdentifier() const override { return GetClientId() + "|" + GetName(); }
};

// One record per physical disk. Volumes with a file system are described by TLogicalDriveData
// instead, and no property here links the two.
class THardDriveData : public TCustomScanData {
  QUIL_RECORD(THardDriveData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_HARDDRIVES"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"DeviceId", {dmoKeyField}}, Mapping{"DeviceId"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"Caption"});
  QUIL_PROPERTY(std::string, Manufacturer, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Model, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, SectorsPerTrack, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Serial, {}, Direct, Mapping{});
  // Called Capacity in the code but Size in the XML and the table, whereas the logical drive
  // record maps its Capacity to CAPACITY. 64 bits are needed, as a disk size in bytes quickly
  // passes the 32-bit limit.
  QUIL_PROPERTY(std::int64_t, Capacity, 0, Direct, Mapping{"Size"});
  QUIL_PROPERTY(std::string, Revision, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, HaId, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Availability, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, BytesPerSector, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, MediaType, {}, Direct, Mapping{});
  // Mapped to Partitions, so that is the name to look for outside the code.
  QUIL_PROPERTY(std::int32_t, NumberOfPart, 0, Direct, Mapping{"Partitions"});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TotalCylinders, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TotalHeads, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TotalTracks, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, TracksPerCylinder, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, SCSIPort, 0, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "HardDrives.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Built from the client id and the number in HaId, not from the DeviceId key: client 17 with
  // HaId 2 gives 17|2. HaId starts at 0, so a record in which it was not filled looks like the
  // disk numbered 0 of that client.
  std::string GetIdentifier() const override { return GetClientId() + "|" + std::to_string(FHaId); }
};

// One record per volume, including an optional UNC path. The key column is CLTDRVID, while the
// identifier uses the drive name.
class TLogicalDriveData : public TCustomScanData {
  QUIL_RECORD(TLogicalDriveData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_LDRIVES"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"CLTDRVID", {dmoKeyField}}, Mapping{"CLTDRVID"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"DRIVENAME"});
  // Mapped names in this record are mostly upper case, yet MediaType and Usage are not. XML
  // element names are case-sensitive, so the case of these strings matters even where a database
  // would ignore it.
  QUIL_PROPERTY(std::string, DriveLabel, {}, Direct, Mapping{"DRIVELABEL"});
  QUIL_PROPERTY(std::string, UNCPath, {}, Direct, Mapping{"UNC"});
  QUIL_PROPERTY(std::string, FileSystem, {}, Direct, Mapping{"FILESYSTEM"});
  QUIL_PROPERTY(std::string, SerialNumber, {}, Direct, Mapping{"SERIALNUMBER"});
  QUIL_PROPERTY(std::int64_t, Capacity, 0, Direct, Mapping{"CAPACITY"});
  QUIL_PROPERTY(std::int64_t, FreeSpace, 0, Direct, Mapping{"FREESPACE"});
  QUIL_PROPERTY(std::string, MediaType, {}, Direct, Mapping{"MediaType"});
  // Stored beside Capacity and FreeSpace, not derived from them when read. A change to either of
  // those leaves it as it was.
  QUIL_PROPERTY(std::int32_t, Usage, 0, Direct, Mapping{"Usage"});

public:
  std::string GetDataFileName() const override { return "LogicalDrives.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Joins client and drive name, for example 17|C: for drive C: on client 17. The prefix is needed
  // because the same drive letters occur on nearly any machine.
  std::string GetIdentifier() const override { return GetClientId() + "|" + GetName(); }
};

// Data about the computer as a whole, its system, chassis and startup state. It tags no key column
// and keeps the inherited identifier.
class TMachineScanData : public TCustomScanData {
  QUIL_RECORD(TMachineScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_Machine"});
  // The major and minor numbers are integers and can be compared by size, major first: 3.0 is
  // newer than 2.8. SMBIOSVersion and SMBIOSBIOSVersion below are separate strings, and comparing
  // those as text would put 2.10 before 2.8.
  QUIL_PROPERTY(std::int32_t, SMBIOSMajorVersion, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, SMBIOSMinorVersion, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, SystemStartupSetting, 0, Direct, Mapping{}, NullIfEmpty{});
  // false is both the default of these flags and a genuine answer, so the value alone does not
  // show whether the scanner found the feature missing or did not report on it.
  QUIL_PROPERTY(bool, AutomaticResetBootOption, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, AutomaticResetCapability, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, BootROMSupported, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, InfraredSupported, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SMBIOSVersion, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SystemModel, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SystemManufacturer, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SystemVersion, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SystemSerial, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SystemUUID, {}, Direct, Mapping{}, NullIfEmpty{});
  // Has no NullIfEmpty tag, unlike its neighbours. Do not assume that an empty SKU is handled the
  // way an empty serial or UUID is.
  QUIL_PROPERTY(std::string, SystemSKU, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ChassisManufacturer, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ChassisVersion, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ChassisSerial, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ChassisModel, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SMBIOSBIOSVersion, {}, Direct, Mapping{}, NullIfEmpty{});
  // The password properties hold a status, not a password. These names match properties of the WMI
  // class Win32_ComputerSystem, where AdminPasswordStatus, DomainRole and WakeUpType are numeric
  // codes; here they are strings, so compare them as text.
  QUIL_PROPERTY(std::string, AdminPasswordStatus, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, BootupState, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ChassisBootupState, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, DomainRole, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, FrontPanelResetStatus, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, KeyboardPasswordStatus, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, PowerOnPasswordStatus, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, PowerState, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, PowerSupplyState, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ResetCapability, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, SystemStartupDelay, 0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SystemStartupOptions, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SystemType, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, ThermalState, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, WakeUpType, {}, Direct, Mapping{}, NullIfEmpty{});

public:
  std::string GetDataFileName() const override { return "Machine.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Data about the main board, with Name as the one property reached through accessors. There is no
// key column and no identifier override.
class TMainboardScanData : public TCustomScanData {
  QUIL_RECORD(TMainboardScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_Mainboard"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, NullIfEmpty{});
  // A real board has no zero depth, height, weight or width, so 0.0 in these four can be read as
  // not reported. The unit is not part of the record.
  QUIL_PROPERTY(double, Depth, 0.0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(double, Height, 0.0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(double, Weight, 0.0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(double, Width, 0.0, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(TDateTime, InstallDate, 0.0, Direct, AsDateTime, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, HostingBoard, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, HotSwappable, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, Removable, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(bool, Replaceable, false, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, MainBoardModel, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, MainBoardManufacturer, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, MainBoardVersion, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, MainBoardSerial, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Description, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, OtherIdentifyingInfo, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SlotLayout, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{}, NullIfEmpty{});

public:
  std::string GetDataFileName() const override { return "Mainboard.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Memory totals for the whole client; the single modules are in TMemoryDeviceScanData. The amounts
// are 64-bit, since 4 GB in bytes is already 4,294,967,296.
class TMemoryScanData : public TCustomScanData {
  QUIL_RECORD(TMemoryScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_Memory"});
  QUIL_PROPERTY(std::int64_t, PhysicalTotal, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, PhysicalFree, 0, Direct, Mapping{});
  // Narrower than the amounts around it and stored on its own. It does not follow PhysicalTotal
  // and PhysicalFree when these are changed.
  QUIL_PROPERTY(std::int32_t, PhysicalInUsage, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, VirtualTotal, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, VirtualFree, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, PageFileTotal, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, PageFileFree, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, AllocationGranularity, 0, Direct, Mapping{});
  // The address range is kept as signed 64-bit numbers. The upper end for a 64-bit Windows
  // process, 0x7FFFFFFEFFFF, needs 47 bits and fits without turning negative; 32 bits would cut it
  // off.
  QUIL_PROPERTY(std::int64_t, ApplicationAddressRangeStart, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, ApplicationAddressRangeEnd, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, PageSize, 0, Direct, Mapping{});
  // Mapped to SlotCount, so it is the number of slots and not the number still free, which is
  // MemorySlotsNotInUse under the name SlotFree. A board with four slots and two modules gives 4,
  // 2 and 2, and the three values have to be set together.
  QUIL_PROPERTY(std::int32_t, MemorySlotsAvailable, 0, Direct, Mapping{"SlotCount"});
  QUIL_PROPERTY(std::int32_t, MemorySlotsInUse, 0, Direct, Mapping{"SlotUsed"});
  QUIL_PROPERTY(std::int32_t, MemorySlotsNotInUse, 0, Direct, Mapping{"SlotFree"});

public:
  std::string GetDataFileName() const override { return "Memory.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One record per memory slot or module. The three key columns, Socket, DeviceID and SlotID, are
// the same three values that GetIdentifier joins, so database key and identifier change together.
class TMemoryDeviceScanData : public TCustomScanData {
  QUIL_RECORD(TMemoryDeviceScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_MemorySlots"});
  using enum TDatabaseMappingOption;
  // The column is called Socket, while Mapping{} keeps DeviceLocator as the plain name. This is
  // the first of the three key parts.
  QUIL_PROPERTY(std::string, DeviceLocator, {}, Direct, Mapping{}, DatabaseMapping{"Socket", {dmoKeyField}});
  QUIL_PROPERTY(std::string, MemoryType, {}, Direct, Mapping{"MemType"});
  QUIL_PROPERTY(std::int64_t, Size, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, FormFactor, {}, Direct, Mapping{"Form"});
  // Stored in a key column named DeviceID, although the property holds a serial number. Since it
  // is part of the key, putting another module into the same slot results in a different key and
  // not in an update of the old one.
  QUIL_PROPERTY(std::string, SerialNumber, {}, Direct, Mapping{}, DatabaseMapping{"DeviceID", {dmoKeyField}});
  QUIL_PROPERTY(std::string, DeviceTypes, {}, Direct, Mapping{"Device"});
  QUIL_PROPERTY(std::string, BankLocator, {}, Direct, Mapping{});
  // The two flags allow records for empty slots and for slots that are not RAM. Check both before
  // adding up Size or counting modules.
  QUIL_PROPERTY(bool, IsRAMSlot, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsRAMSlotUsed, false, Direct, Mapping{});
  QUIL_PROPERTY(std::string, TypeDetails, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, FrequencyIO, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, ChannelCount, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Specification, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, PartNumber, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Manufacturer, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::int32_t, FrequencyEffective, 0, Direct, Mapping{});
  // Last part of the key and of the identifier, where it is appended as decimal digits: locator
  // DIMM1, serial A7 and slot 2 give DIMM1A72. With an empty serial the result is DIMM12, so
  // locator and slot still contribute. An unset slot adds a 0, not nothing.
  QUIL_PROPERTY(std::int32_t, SlotID, 0, Direct, Mapping{}, DatabaseMapping{"SlotID", {dmoKeyField}});

public:
  std::string GetDataFileName() const override { return "MemoryDevices.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // No separators: stored identifiers rely on the joined form.
  std::string GetIdentifier() const override { return FDeviceLocator + FSerialNumber + std::to_string(FSlotID); }
};

// One record per mobile device, mapped to VW_CLT_MOBILE in place of a CLT_HDW_ table. None of its
// columns is tagged as key. User, EMail and PhoneNumber relate to a person, so think about that
// before logging a whole record.
class TMobileDeviceScanData : public TCustomScanData {
  QUIL_RECORD(TMobileDeviceScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"VW_CLT_MOBILE"});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{"DeviceName"});
  QUIL_PROPERTY(std::string, Manufacturer, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Model, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Serialnumber, {}, Direct, Mapping{});
  // The device's ID appears outside the code as SystemUUID, a name that the machine record also
  // uses for a property of its own.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"SystemUUID"});
  QUIL_PROPERTY(std::int64_t, DeviceCapacity, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int64_t, AvailableCapacity, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, User, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, EMail, {}, Direct, Mapping{});
  // Identifiers made of digits are kept as text here. An ICCID can have up to 20 digits, more than
  // a signed 64-bit integer holds, and a number would also lose leading zeros, as in the mobile
  // country code 001.
  QUIL_PROPERTY(std::string, IMEI, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Status, {}, Direct, Mapping{});
  // Both times are tagged AsDateTime, so the time of day counts. 0.0 means that no time was
  // recorded and should not be shown as a real contact.
  QUIL_PROPERTY(TDateTime, LastConnected, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(TDateTime, LastUpdate, 0.0, Direct, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, PhoneNumber, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CurrentCarrier, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, SimCarrierNetwork, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, CurrentMCC, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ICCID, {}, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsRoamingEnabled, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsRoaming, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, IsRooted, false, Direct, Mapping{});
  // Starts as isMWays and not as isNotAvailable. Code that fills a record from another source has
  // to set this property itself, or the device will appear to come from isMWays.
  QUIL_PROPERTY(TImportSource, ImportSource, TImportSource::isMWays, Direct, Mapping{});

public:
  std::string GetDataFileName() const override { return "MobileClient.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One record per monitor. DeviceId and RegKey are both tagged as key, but the identifier uses the
// registry key alone.
class TMonitorScanData : public TCustomScanData {
  QUIL_RECORD(TMonitorScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_Monitors"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"DeviceId", {dmoKeyField}}, Mapping{"DeviceId"});
  // The DatabaseMapping names the same column that the property name would give and passes no
  // options, so Name is not part of the key.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, DatabaseMapping{"Name", {}});
  QUIL_PROPERTY(std::string, VendorID, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Model, {}, Direct, Mapping{}, NullIfEmpty{});
  // Text, unlike the battery's ManufactureDate, which is a TDateTime. It may hold any form the
  // scanner writes and needs parsing before use as a date.
  QUIL_PROPERTY(std::string, ManufactureDate, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, SerialNo, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, MonitorSize, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, AspectRatio, {}, Direct, Mapping{}, NullIfEmpty{});
  // The frequencies are strings, which leaves room for a range such as 30-83 as well as a single
  // number. Do not convert them to an integer without checking the content.
  QUIL_PROPERTY(std::string, FreqHorz, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, FreqVert, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, Gamma, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, DPMSSupport, {}, Direct, Mapping{}, NullIfEmpty{});
  QUIL_PROPERTY(std::string, InputType, {}, Direct, Mapping{}, NullIfEmpty{});
  // Second key part beside DeviceId. Two records with the same DeviceId but different registry
  // keys are thus separate rows.
  QUIL_PROPERTY(std::string, RegKey, {}, Direct, Mapping{}, DatabaseMapping{"RegKey", {dmoKeyField}});

public:
  std::string GetDataFileName() const override { return "Monitors.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Leaves out DeviceId, the other key column, and the client id. Records that differ in DeviceId
  // alone are one and the same to a caller comparing identifiers.
  std::string GetIdentifier() const override { return FRegKey; }
};

// One record per printer of a client, keyed by name. ID is mapped to CltPrtId but not tagged as
// key.
class TPrinterScanData : public TCustomScanData {
  QUIL_RECORD(TPrinterScanData, TCustomScanData, ObjectMapping{}, MappedTableName{"CLT_HDW_Printers"});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"CltPrtId"});
  // The name is the key column, so a renamed printer counts as a different one in the database.
  // This class also overrides SetName, which makes the setter the place where the form of the key
  // is decided.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, DatabaseMapping{"PrinterName", {dmoKeyField}}, Mapping{"PrinterName"});
  // An integer mapped to PrintColor, while the duplex and stapling properties next to it are bool.
  // Test it against 0 and do not assume that it holds just 0 or 1.
  QUIL_PROPERTY(std::int32_t, IsColorPrinter, 0, Direct, Mapping{"PrintColor"});
  QUIL_PROPERTY(bool, PrintDuplexSupported, false, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, PrintMaxResolutionSupported, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, PrintPagesPerMinute, 0, Direct, Mapping{});
  QUIL_PROPERTY(bool, PrintStaplingSupported, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, DefaultPrinter, false, Direct, Mapping{});
  QUIL_PROPERTY(bool, SNMPEnabled, false, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, SNMPDeviceIndex, 0, Direct, Mapping{"SNMPIndex"});
  QUIL_PROPERTY(std::int32_t, VerticalResolution, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, PortNumber, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::int32_t, HorizontalResolution, 0, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Port, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, PrinterType, {}, Direct, Mapping{"Type"});
  QUIL_PROPERTY(std::string, Attributes, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, PrinterState, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, PrinterStatus, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Protocol, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Queue, {}, Direct, Mapping{});
  // In SNMP v1 and v2c the community string acts as the password for a device, so treat this value
  // with more care than the descriptive texts around it.
  QUIL_PROPERTY(std::string, SNMPCommunity, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, ShareName, {}, Direct, Mapping{});
  QUIL_PROPERTY(std::string, Location, {}, Direct, Mapping{});
  // Comment is written as Description, so a search of the XML or the table for the property name
  // finds nothing.
  QUIL_PROPERTY(std::string, Comment, {}, Direct, Mapping{"Description"});
  // Outside the code the name is IPAddress. The spelling of the property matters to C++ callers
  // alone, and it can be changed without affecting stored data if the string stays.
  QUIL_PROPERTY(std::string, PortHostAdress, {}, Direct, Mapping{"IPAddress"});

public:
  std::string GetDataFileName() const override { return "Printer.xml"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  // Reads the name through the accessor and so returns the form that SetName stored: a name set
  // with blanks around it is identified without them and matches the same printer reported without
  // blanks. No client id is added, so two clients using one shared printer can return the same
  // string.
  std::string GetIdentifier() const override { return GetName(); }
  // Stored trimmed.
  void SetName(const std::string& AValue) override;
};

} // namespace quil
