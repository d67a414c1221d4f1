/*
 * Supplies the definitions of the folder classes, whose item kinds and folder types are answered
 * inline in the header.
 */
#include "datamodel/assets/folders/FolderKinds.h"

namespace quil {

QUIL_DEFINE_CLASSES(TLicenseProductFolder, TLicenseCoefficientFolder, TQueryFolderData, THDQueryFolderData,
                    TReportFolderData, TReportJobFolderData, TKnowledgebaseFolder, TJobCollectionFolder,
                    TRolloutTemplateFolder, TDriverPackageFolder, TOperatingSystemFolder, TBootImageFolder,
                    TAnswerFileFolder);

} // namespace quil
