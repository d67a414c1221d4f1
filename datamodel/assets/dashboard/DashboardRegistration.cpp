// Widget data, configurations and layouts that readers recreate from a stored class name.
#include "datamodel/assets/dashboard/DashboardData.h"
#include "datamodel/assets/dashboard/DashboardLayout.h"
#include "datamodel/assets/dashboard/HelpdeskDashboard.h"
#include "datamodel/assets/dashboard/JobLogDashboard.h"

namespace quil {

// Classes that can be recreated by name. The entry matters where a field is declared with a base
// class: a TDashboardLayoutCell declares its configuration as TDashboardConfiguration, but may
// hold a THDTopCategoriesDashboardConfiguration, which a reader can build only from the stored
// name. Base classes are listed beside their descendants. The template
// TConfigurableDashboardDataOf has no entry; the concrete helpdesk classes built on it do. A new
// widget needs its data, row and configuration classes added here.
QUIL_REGISTER_CLASSES(TDashboardConfiguration, TDashboardData, TConfigurableDashboardData, TClientDashboardData,
                      TWidgetRegistrationData, TClientWidgetRegistrationData, THDAssigneeStateCountDashboardData,
                      THDAssigneeCountDashboardData, THDAssigneeDashboardData,
                      THDTicketsClosedOpenDashboardConfiguration, THDTicketsClosedOpenDashboardDataValue,
                      THDTicketsClosedOpenDashboardData, THDTopCategoriesDashboardConfiguration,
                      THDTopCategoriesDashboardDataValue, THDTopCategoriesDashboardData,
                      THDOldestOpenTicketsDashboardConfiguration, THDTicketDashboardData,
                      THDOldestOpenTicketsDashboardData, THDCreatorTypeDashboardConfiguration,
                      THDCreatorTypeDashboardDataValue, THDCreatorTypeDashboardData, TGeneralData, TTodayJobs,
                      TStatusLastSevenDays, TJobResultsLastSevenDays, TExecutionData, TLastExecutions, TLayoutElement,
                      THierarchyLayoutElement, TLayoutSpan, TLayoutCell, TDashboardLayoutCell, TLayoutDefinition,
                      TDashboardLayout, TDashboardLayoutTemplateOverview, TDashboardLayoutTemplate);

} // namespace quil
