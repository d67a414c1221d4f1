/*
 * Copies and compares the helpdesk widget records, their configurations and the rows in their
 * lists. Each Assign runs the inherited one first and then copies its own fields or list if the
 * source is of a fitting class, so a source of another class contributes only what the base takes
 * from it. Comparison goes the same way, from the inherited state to the class's own fields or
 * nested rows. The lists are brought in line with the source's either through TCollectionUpdater
 * or through CopyItems.
 */
#include "datamodel/assets/dashboard/HelpdeskDashboard.h"

#include "core/data/RecordLists.h"
#include "core/lists/CollectionUpdater.h"

namespace quil {

// Has no self-assignment check, unlike the classes below that own lists: here only plain fields
// are copied.
void THDAssigneeStateCountDashboardData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDAssigneeStateCountDashboardData*>(&ASource))
    AssignDeclaredFields(*source);
}

// The ID is compared by hand, next to the declared fields. A record marked deleted equals nothing,
// not even itself, because IsDeleted is tested on this object before the contents are looked at.
bool THDAssigneeStateCountDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDAssigneeStateCountDashboardData*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

void THDTicketsClosedOpenDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDTicketsClosedOpenDashboardConfiguration*>(&ASource))
    AssignDeclaredFields(*source);
}

// The static_cast is valid only because && stops first: the inherited comparison has to reject an
// object of another class before the fields are read. Keep this order when adding conditions.
bool THDTicketsClosedOpenDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const THDTicketsClosedOpenDashboardConfiguration&>(AObj));
}

void THDTicketsClosedOpenDashboardDataValue::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDTicketsClosedOpenDashboardDataValue*>(&ASource))
    AssignDeclaredFields(*source);
}

// The ID counts as well as the contents: two rows with the same date and the same numbers of
// closed and open tickets still differ if their IDs differ.
bool THDTicketsClosedOpenDashboardDataValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDTicketsClosedOpenDashboardDataValue*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

void THDTopCategoriesDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDTopCategoriesDashboardConfiguration*>(&ASource))
    AssignDeclaredFields(*source);
}

// Kind and count both take part, so a configuration for today with a count of 5 differs from one
// for today with a count of 10.
bool THDTopCategoriesDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const THDTopCategoriesDashboardConfiguration&>(AObj));
}

void THDTopCategoriesDashboardDataValue::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDTopCategoriesDashboardDataValue*>(&ASource))
    AssignDeclaredFields(*source);
}

// Rows match only for the same category ID and the same count. A category that goes from 3 to 4
// tickets therefore makes the comparison of the whole widget fail.
bool THDTopCategoriesDashboardDataValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDTopCategoriesDashboardDataValue*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

void THDOldestOpenTicketsDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDOldestOpenTicketsDashboardConfiguration*>(&ASource))
    AssignDeclaredFields(*source);
}

bool THDOldestOpenTicketsDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const THDOldestOpenTicketsDashboardConfiguration&>(AObj));
}

// Copies the ticket's own fields, such as caption, dates, state and assignee, as one set. A field
// declared through the property macros in the header needs no extra line here.
void THDTicketDashboardData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDTicketDashboardData*>(&ASource))
    AssignDeclaredFields(*source);
}

// Two snapshots of one ticket differ as soon as a declared field does, for example when only
// LastModified has moved on.
bool THDTicketDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDTicketDashboardData*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

void THDCreatorTypeDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDCreatorTypeDashboardConfiguration*>(&ASource))
    AssignDeclaredFields(*source);
}

// Uses the same guard as the other configurations: the inherited result decides whether the cast
// may be made.
bool THDCreatorTypeDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         DeclaredFieldsEqual(static_cast<const THDCreatorTypeDashboardConfiguration&>(AObj));
}

void THDCreatorTypeDashboardDataValue::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const THDCreatorTypeDashboardDataValue*>(&ASource))
    AssignDeclaredFields(*source);
}

bool THDCreatorTypeDashboardDataValue::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDCreatorTypeDashboardDataValue*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() && DeclaredFieldsEqual(*other);
}

// The self check matters here because the source list and the target list would otherwise be the
// same object, read and updated at once.
void THDAssigneeCountDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDAssigneeCountDashboardData*>(&ASource);
  if (!source)
    return;
  // The source list comes first and the list to change second; swapping them would overwrite the
  // source.
  TCollectionUpdater<THDAssigneeStateCountDashboardData>::UpdateSingleList(source->GetStateCount(), GetStateCount(),
                                                                           AllUpdateActions);
}

// Compares the assignee's ID before walking the state counts, so the cheap test settles most
// mismatches between different assignees.
bool THDAssigneeCountDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const THDAssigneeCountDashboardData*>(&AObj);
  return other && !IsDeleted() && GetID() == other->GetID() &&
         ListsNestedStateEqual(GetStateCount(), other->GetStateCount());
}

// Updates the outer of two list levels: the widget holds assignees, and each assignee holds counts
// per state.
void THDAssigneeDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDAssigneeDashboardData*>(&ASource);
  if (!source)
    return;
  TCollectionUpdater<THDAssigneeCountDashboardData>::UpdateSingleList(source->GetAssigneeCount(), GetAssigneeCount(),
                                                                      AllUpdateActions);
}

// Goes down both levels. One changed count of one state under one assignee is enough to make the
// two widgets unequal.
bool THDAssigneeDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         ListsNestedStateEqual(GetAssigneeCount(),
                               static_cast<const THDAssigneeDashboardData&>(AObj).GetAssigneeCount());
}

// The inherited call reaches TConfigurableDashboardData, since the template in between adds no
// Assign. The configuration's part thus comes before the values.
void THDTicketsClosedOpenDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDTicketsClosedOpenDashboardData*>(&ASource);
  if (!source)
    return;
  CopyItems(source->GetValues(), GetValues());
}

// Checks the inherited part first and the values last, so the cast on the second line sees an
// object whose class the inherited call has accepted.
bool THDTicketsClosedOpenDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         ListsNestedStateEqual(GetValues(), static_cast<const THDTicketsClosedOpenDashboardData&>(AObj).GetValues());
}

void THDTopCategoriesDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDTopCategoriesDashboardData*>(&ASource);
  if (!source)
    return;
  // Reached only for a source of this class or a descendant; with any other source the present
  // values stay as they are.
  CopyItems(source->GetValues(), GetValues());
}

bool THDTopCategoriesDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         ListsNestedStateEqual(GetValues(), static_cast<const THDTopCategoriesDashboardData&>(AObj).GetValues());
}

// Tickets go through the updater, like the assignee lists, whereas the other configurable widgets
// in this file use CopyItems for their rows.
void THDOldestOpenTicketsDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDOldestOpenTicketsDashboardData*>(&ASource);
  if (!source)
    return;
  TCollectionUpdater<THDTicketDashboardData>::UpdateSingleList(source->GetTickets(), GetTickets(), AllUpdateActions);
}

bool THDOldestOpenTicketsDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         ListsNestedStateEqual(GetTickets(), static_cast<const THDOldestOpenTicketsDashboardData&>(AObj).GetTickets());
}

// Follows the same order as the other widgets with values: self check, inherited part, class test,
// then the rows.
void THDCreatorTypeDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  auto source = dynamic_cast<const THDCreatorTypeDashboardData*>(&ASource);
  if (!source)
    return;
  CopyItems(source->GetValues(), GetValues());
}

bool THDCreatorTypeDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         ListsNestedStateEqual(GetValues(), static_cast<const THDCreatorTypeDashboardData&>(AObj).GetValues());
}

// Names each record class declared in the header. A new one has to be added here, and also to the
// registration list if readers are to recreate it from a stored name.
QUIL_DEFINE_CLASSES(THDAssigneeStateCountDashboardData, THDAssigneeCountDashboardData, THDAssigneeDashboardData,
                    THDTicketsClosedOpenDashboardConfiguration, THDTicketsClosedOpenDashboardDataValue,
                    THDTicketsClosedOpenDashboardData, THDTopCategoriesDashboardConfiguration,
                    THDTopCategoriesDashboardDataValue, THDTopCategoriesDashboardData,
                    THDOldestOpenTicketsDashboardConfiguration, THDTicketDashboardData,
                    THDOldestOpenTicketsDashboardData, THDCreatorTypeDashboardConfiguration,
                    THDCreatorTypeDashboardDataValue, THDCreatorTypeDashboardData);

} // namespace quil
