// Metrics and their consumer links, recreated from stored class names.
#include "datamodel/assets/licencemetrics/LicenceMetrics.h"

namespace quil {

// Registers one collection, seven consumer links and three metrics. Stored data refers to these
// classes by name, so a class renamed here can no longer be recreated from records that were
// stored under its old name.
QUIL_REGISTER_CLASSES(TConsumerSpecificationCollection, TUserLdapQueryMetricConsumerSpecificationLink,
                      TComputerLdapQueryMetricConsumerSpecificationLink,
                      TTarnDetectionPatternMetricConsumerSpecificationLink,
                      TManualDetectionPatternMetricConsumerSpecificationLink,
                      TClientQuilQueryMetricConsumerSpecificationLink, TAssetQuilQueryMetricConsumerSpecificationLink,
                      TContactQuilQueryMetricConsumerSpecificationLink, TDeviceCALMetric, TUserCALMetric,
                      TInstallationBasedMetric);

} // namespace quil
