/*
 * Registers the answer file record classes whose definitions are generated in
 * AnswerFileRecords.cpp; both lists name the same classes.
 */
#include "datamodel/deployment/answerfiles/AnswerFileRecords.h"

namespace quil {

QUIL_REGISTER_CLASSES(TPartitioningConfiguration, TAnswerFileConfiguration, TAnswerFileContent, TAnswerFile,
                      TProductKey, TProductKeyClientLink, TOsIdentifier, TOsEdition, TOsLocale, TOsTimezone, TWimInfo,
                      TDismInfo, TWsimInfo, TWindowsKitEnvironment);

} // namespace quil
