/*
 * Decides how hardware inventory records are copied and when two scans count as the same state. A
 * comparison first asks the inherited test and then a set of fields chosen by name, built on the
 * first call and shared afterwards. Identifiers and other unstable values are left out for some
 * classes, and changing amounts such as free space are compared with a tolerance, so ordinary
 * drift between scans does not read as a hardware change.
 */
#include "datamodel/deployment/inventory/HardwareScanData.h"

#include "platform/rtl/SysUtils.h"

namespace quil {

// TDisplayScanData is not in this list because it also has to copy its supported video modes,
// which its own Assign does.
QUIL_INVENTORY_ASSIGN(TBatteryScanData)
QUIL_INVENTORY_ASSIGN(TBiosScanData)
QUIL_INVENTORY_ASSIGN(TCDRomData)
QUIL_INVENTORY_ASSIGN(TCPUScanData)
QUIL_INVENTORY_ASSIGN(TDeviceScanData)
QUIL_INVENTORY_ASSIGN(TDriveSummaryScanData)
QUIL_INVENTORY_ASSIGN(TFloppyScanData)
QUIL_INVENTORY_ASSIGN(THardDriveData)
QUIL_INVENTORY_ASSIGN(TLogicalDriveData)
QUIL_INVENTORY_ASSIGN(TMachineScanData)
QUIL_INVENTORY_ASSIGN(TMainboardScanData)
QUIL_INVENTORY_ASSIGN(TMemoryScanData)
QUIL_INVENTORY_ASSIGN(TMemoryDeviceScanData)
QUIL_INVENTORY_ASSIGN(TMobileDeviceScanData)
QUIL_INVENTORY_ASSIGN(TMonitorScanData)
QUIL_INVENTORY_ASSIGN(TPrinterScanData)

void TDisplayScanData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  // The result is null when the source is not a display record, so the video modes are copied only
  // between two displays.
  if (const auto* source = CopyOwnFields(*this, ASource))
    FSupportedVideoModes.Assign(source->FSupportedVideoModes);
}

bool TBatteryScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // The two dates count by day, so a different time on the same day is not a change.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo()).ByDay({"InstallDate", "ManufactureDate"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TBiosScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TCDRomData::IsStateEqualTo(const TQuilData& AObj) const {
  // The ID is left out of the field comparison, so a drive that was merely numbered differently
  // does not fail here.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"ID"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TCPUScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // InstallDate does not count, and Stepping is given an exact comparison in place of the default
  // one.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"InstallDate"}).Exact({"Stepping"});
  // The cast rejects any other record class before the inherited and field comparisons run.
  return dynamic_cast<const TCPUScanData*>(&AObj) && inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TDeviceScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // Names the fields that count, so a property added to the class is ignored until it is listed
  // here.
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"DriverDate", "DriverVersion", "DriverProvider",
                                                                      "HardwareID", "Location", "DeviceClassName",
                                                                      "DeviceClassNumber", "DeviceClassDescription"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TDisplayScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // Two displays that differ only in PnpDeviceId pass the field comparison.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"PnpDeviceId"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TDriveSummaryScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // Usage may drift by up to about 5: a change from 40 to 43 is ignored, while one from 40 to 50
  // counts.
  static const auto fields = TFieldComparison::Of(StaticClassInfo(), {"Usage"}).Within({"Usage"}, 5);
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TFloppyScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"ID"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool THardDriveData::IsStateEqualTo(const TQuilData& AObj) const {
  // Besides the ID, the values that depend on how the drive is attached or currently available are
  // left out.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"ID", "HaId", "Availability", "SCSIPort"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TLogicalDriveData::IsStateEqualTo(const TQuilData& AObj) const {
  // FreeSpace gets a tolerance of 307200, so a shift of 100000 passes while one of 400000 counts
  // as a change. Capacity has no such allowance.
  static const auto fields =
      TFieldComparison::Of(StaticClassInfo(), {"Usage", "Capacity", "FreeSpace", "DriveLabel", "UNCPath", "FileSystem",
                                               "SerialNumber", "MediaType"})
          .Within({"FreeSpace"}, 307200);
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TMachineScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo());
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TMainboardScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // Only the install date is loosened, to the day; the other fields keep their default comparison.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo()).ByDay({"InstallDate"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TMemoryScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // PhysicalInUsage is left out entirely, and the three free amounts may each move within 307200
  // before the state counts as changed.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"PhysicalInUsage"})
                                 .Within({"PhysicalFree", "VirtualFree", "PageFileFree"}, 307200);
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TMemoryDeviceScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // DeviceLocator is left out, so the same module reported under another locator still matches in
  // this comparison.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"DeviceLocator"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TMobileDeviceScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // No fields of this class are compared; the inherited test alone decides.
  return inherited::IsStateEqualTo(AObj);
}

bool TMonitorScanData::IsStateEqualTo(const TQuilData& AObj) const {
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"ID"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

bool TPrinterScanData::IsStateEqualTo(const TQuilData& AObj) const {
  // Neither the ID nor the PrinterType can make two printer records differ in this step.
  static const auto fields = TFieldComparison::AllBut(StaticClassInfo(), {"ID", "PrinterType"});
  return inherited::IsStateEqualTo(AObj) && fields.Equal(*this, AObj);
}

void TPrinterScanData::SetName(const std::string& AValue) {
  // Trimmed before storing, so "  Office " and "Office" give the same name and do not look like
  // two printers when compared.
  inherited::SetName(Trim(AValue));
}

// Category records come back from their files and lists by their class names.
QUIL_DEFINE_AND_REGISTER_CLASSES(TBatteryScanData, TBiosScanData, TCDRomData, TCPUScanData, TDeviceScanData,
                                 TDisplayScanData, TDriveSummaryScanData, TFloppyScanData, THardDriveData,
                                 TLogicalDriveData, TMachineScanData, TMainboardScanData, TMemoryScanData,
                                 TMemoryDeviceScanData, TMobileDeviceScanData, TMonitorScanData, TPrinterScanData);

} // namespace quil
