// Software classes and their pattern links, recreated from stored class names.
#include "datamodel/assets/softwareclasses/SoftwareClasses.h"

namespace quil {

// Registers ten software classes and then nine manual detection pattern links;
// TUnrestrictedSoftware is the one software class with no similarly named link here. Spelling
// differs between the two groups, as in TIosSoftware and
// TiOsSoftwareItemManualDetectionPatternLink, and must stay exact because stored class names refer
// to it.
QUIL_REGISTER_CLASSES(TSetupSoftware, TOperatingSystemSoftware, TClientCommandSoftware, TLinuxSoftware, TMacOsSoftware,
                      TWindowsStoreAppSoftware, TAndroidSoftware, TIosSoftware, TWindowsMobileSoftware,
                      TUnrestrictedSoftware, TSetupSoftwareItemManualDetectionPatternLink,
                      TClientCommandSoftwareItemManualDetectionPatternLink,
                      TOperatingSoftwareItemManualDetectionPatternLink, TLinuxSoftwareItemManualDetectionPatternLink,
                      TMacOsSoftwareItemManualDetectionPatternLink,
                      TWindowsStoreAppSoftwareItemManualDetectionPatternLink,
                      TAndroidSoftwareItemManualDetectionPatternLink, TiOsSoftwareItemManualDetectionPatternLink,
                      TWinMobileSoftwareItemManualDetectionPatternLink);

} // namespace quil
