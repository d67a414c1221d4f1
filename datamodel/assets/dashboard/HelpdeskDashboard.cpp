#include "datamodel/assets/dashboard/HelpdeskDashboard.h"

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

void THDAssigneeStateCountDashboardData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDAssigneeStateCountDashboardData*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDAssigneeStateCountDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDAssigneeStateCountDashboardData*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void THDTicketsClosedOpenDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDTicketsClosedOpenDashboardConfiguration*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDTicketsClosedOpenDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const THDTicketsClosedOpenDashboardConfiguration&>(AObj));
}

void THDTicketsClosedOpenDashboardDataValue::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDTicketsClosedOpenDashboardDataValue*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDTicketsClosedOpenDashboardDataValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDTicketsClosedOpenDashboardDataValue*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void THDTopCategoriesDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDTopCategoriesDashboardConfiguration*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDTopCategoriesDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const THDTopCategoriesDashboardConfiguration&>(AObj));
}

void THDTopCategoriesDashboardDataValue::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDTopCategoriesDashboardDataValue*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDTopCategoriesDashboardDataValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDTopCategoriesDashboardDataValue*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void THDOldestOpenTicketsDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDOldestOpenTicketsDashboardConfiguration*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDOldestOpenTicketsDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const THDOldestOpenTicketsDashboardConfiguration&>(AObj));
}

void THDTicketDashboardData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDTicketDashboardData*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDTicketDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDTicketDashboardData*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void THDCreatorTypeDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDCreatorTypeDashboardConfiguration*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDCreatorTypeDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const THDCreatorTypeDashboardConfiguration&>(AObj));
}

void THDCreatorTypeDashboardDataValue::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const THDCreatorTypeDashboardDataValue*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool THDCreatorTypeDashboardDataValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDCreatorTypeDashboardDataValue*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && DeclaredFieldsEqual(*LOther);
}

void THDAssigneeCountDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const THDAssigneeCountDashboardData*>(&ASource);
  if (!LSource) return;
  TCollectionUpdater<THDAssigneeStateCountDashboardData>::UpdateSingleList(LSource->GetStateCount(), GetStateCount(), AllUpdateActions);
}

bool THDAssigneeCountDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const THDAssigneeCountDashboardData*>(&AObj);
  return LOther && !IsDeleted() && GetID() == LOther->GetID() && ListsNestedStateEqual(GetStateCount(), LOther->GetStateCount());
}

void THDAssigneeDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const THDAssigneeDashboardData*>(&ASource);
  if (!LSource) return;
  TCollectionUpdater<THDAssigneeCountDashboardData>::UpdateSingleList(LSource->GetAssigneeCount(), GetAssigneeCount(), AllUpdateActions);
}

bool THDAssigneeDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && ListsNestedStateEqual(GetAssigneeCount(), static_cast<const THDAssigneeDashboardData&>(AObj).GetAssigneeCount());
}

void THDTicketsClosedOpenDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const THDTicketsClosedOpenDashboardData*>(&ASource);
  if (!LSource) return;
  CopyItems(LSource->GetValues(), GetValues());
}

bool THDTicketsClosedOpenDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && ListsNestedStateEqual(GetValues(), static_cast<const THDTicketsClosedOpenDashboardData&>(AObj).GetValues());
}

void THDTopCategoriesDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const THDTopCategoriesDashboardData*>(&ASource);
  if (!LSource) return;
  CopyItems(LSource->GetValues(), GetValues());
}

bool THDTopCategoriesDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && ListsNestedStateEqual(GetValues(), static_cast<const THDTopCategoriesDashboardData&>(AObj).GetValues());
}

void THDOldestOpenTicketsDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const THDOldestOpenTicketsDashboardData*>(&ASource);
  if (!LSource) return;
  TCollectionUpdater<THDTicketDashboardData>::UpdateSingleList(LSource->GetTickets(), GetTickets(), AllUpdateActions);
}

bool THDOldestOpenTicketsDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && ListsNestedStateEqual(GetTickets(), static_cast<const THDOldestOpenTicketsDashboardData&>(AObj).GetTickets());
}

void THDCreatorTypeDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  auto LSource = dynamic_cast<const THDCreatorTypeDashboardData*>(&ASource);
  if (!LSource) return;
  CopyItems(LSource->GetValues(), GetValues());
}

bool THDCreatorTypeDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && ListsNestedStateEqual(GetValues(), static_cast<const THDCreatorTypeDashboardData&>(AObj).GetValues());
}

QUIL_DEFINE_CLASSES(
    THDAssigneeStateCountDashboardData, THDAssigneeCountDashboardData, THDAssigneeDashboardData,
    THDTicketsClosedOpenDashboardConfiguration, THDTicketsClosedOpenDashboardDataValue,
    THDTicketsClosedOpenDashboardData, THDTopCategoriesDashboardConfiguration,
    THDTopCategoriesDashboardDataValue, THDTopCategoriesDashboardData,
    THDOldestOpenTicketsDashboardConfiguration, THDTicketDashboardData,
    THDOldestOpenTicketsDashboardData, THDCreatorTypeDashboardConfiguration,
    THDCreatorTypeDashboardDataValue, THDCreatorTypeDashboardData);

} // namespace quil
