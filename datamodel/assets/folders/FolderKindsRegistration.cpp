// Folders of the console's trees come back from documents by their class names.
#include "datamodel/assets/antivirus/AviraManagement.h"
#include "datamodel/assets/folders/FolderKinds.h"

namespace quil {

QUIL_REGISTER_CLASSES(TLicenseProductFolder, TLicenseCoefficientFolder, TQueryFolderData, THDQueryFolderData,
                      TReportFolderData, TReportJobFolderData, TConfigurationProfileFolder, TKnowledgebaseFolder,
                      TJobCollectionFolder, TRolloutTemplateFolder, TDriverPackageFolder, TOperatingSystemFolder,
                      TBootImageFolder, TAnswerFileFolder);

} // namespace quil
