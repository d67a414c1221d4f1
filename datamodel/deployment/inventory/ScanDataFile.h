#pragma once
// A category's data file: one list node holding one element per record, each named by its
// class, so that a file may mix a category's classes (an adapter's addresses, a file record's
// second name).

#include <cstdint>
#include <string>

#include "model/inventory/CustomScanData.h"
#include "platform/collections/ObjectList.h"

namespace quil {

using TScanDataList = TObjectList<TCustomScanData>;

// Larger files are refused, and so is one that grows past this while it is read. The largest
// category file, the file scanner's, takes about 500 bytes a file, so this holds some two
// million files; loading takes about seven times the file's size in memory.
inline constexpr std::uintmax_t KMaxScanDataFileSize = std::uintmax_t{1} << 30;

// Written through a temporary file that replaces the old one.
void SaveScanDataFile(const std::string& AFileName, const TScanDataList& ARecords);
// Replaces the list's records by the file's; only registered category classes are created.
// A file too large or not readable raises, leaving the list as it was.
void LoadScanDataFile(const std::string& AFileName, TScanDataList& ARecords);

} // namespace quil
