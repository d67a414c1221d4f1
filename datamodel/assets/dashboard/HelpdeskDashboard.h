/*
 * Declares the records behind the helpdesk widgets, built from three kinds of class. A
 * configuration holds the user's choice, a row holds one result, and a widget record owns the list
 * of rows. Configurable widgets derive from TConfigurableDashboardDataOf, which creates the
 * matching configuration on first use and returns it with its own type through Config(). The
 * assignee widget derives directly from TDashboardData and so has no configuration.
 */
#pragma once
// The helpdesk widgets' data: tickets per assignee and state, tickets closed and opened,
// top categories, the oldest open tickets and tickets by creator.

#include <cstdint>
#include <string>

#include "datamodel/assets/dashboard/DashboardData.h"
#include "datamodel/config/helpdesk/HelpdeskConsts.h"
#include "platform/rtl/DateUtils.h"

namespace quil {

// Has the same four periods as the category and creator enums, but is a type of its own, so a kind
// meant for one widget cannot be passed to another by mistake.
QUIL_ENUM(THDTicketsClosedOpenKind, std::uint8_t, coToday, coLast7Days, coLast30Days, coLast12Months);
QUIL_ENUM(THDTopCategoriesKind, std::uint8_t, tcToday, tcLast7Days, tcLast30Days, tcLast12Months);
// Chooses a date rather than a period, matching the two dates a ticket row carries.
QUIL_ENUM(THDOldestOpenTicketsKind, std::uint8_t, ootCreationDate, ootModficationDate);
QUIL_ENUM(THDCreatorTypeKind, std::uint8_t, ctToday, ctLast7Days, ctLast30Days, ctLast12Months);

// Innermost row of the assignee widget: how many tickets one assignee has in one state.
class THDAssigneeStateCountDashboardData : public TQuilData {
  QUIL_RECORD(THDAssigneeStateCountDashboardData, TQuilData, ObjectMapping{});
  // The inherited ID serves as the state's ID and is mapped under the name StateId, so there is no
  // separate field to keep in step.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"StateId"});
  QUIL_PROPERTY(std::int32_t, Count, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One assignee with a nested list of counts. Someone with 3 tickets in one state and 2 in another
// is one entry here with two StateCount rows; no total is stored.
class THDAssigneeCountDashboardData : public TQuilData {
  QUIL_RECORD(THDAssigneeCountDashboardData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"AssigneeId"});
  QUIL_OBJECT(TObjectList<THDAssigneeStateCountDashboardData>, StateCount, (true), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Outer level of the assignee widget. Readers go through AssigneeCount first and then through each
// entry's StateCount.
class THDAssigneeDashboardData : public TDashboardData {
  QUIL_RECORD(THDAssigneeDashboardData, TDashboardData, ObjectMapping{});
  QUIL_OBJECT(TObjectList<THDAssigneeCountDashboardData>, AssigneeCount, (true), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class THDTicketsClosedOpenDashboardConfiguration : public TDashboardConfiguration {
  QUIL_RECORD(THDTicketsClosedOpenDashboardConfiguration, TDashboardConfiguration, ObjectMapping{});
  // A new configuration starts with today, also when the widget creates it by itself on the first
  // read.
  QUIL_PROPERTY(THDTicketsClosedOpenKind, Kind, THDTicketsClosedOpenKind::coToday, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One point in time with two counts. It declares no ID mapping of its own, unlike the category and
// ticket rows; the date tells what the counts belong to.
class THDTicketsClosedOpenDashboardDataValue : public TQuilData {
  QUIL_RECORD(THDTicketsClosedOpenDashboardDataValue, TQuilData, ObjectMapping{});
  QUIL_PROPERTY(TDateTime, Date, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::int32_t, TicketsClosed, 0, Mapping{});
  QUIL_PROPERTY(std::int32_t, TicketsOpen, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class THDTicketsClosedOpenDashboardData
    : public TConfigurableDashboardDataOf<THDTicketsClosedOpenDashboardConfiguration> {
  // The template instance is named as the parent class here, so inherited calls pass through it to
  // TConfigurableDashboardData.
  QUIL_RECORD(THDTicketsClosedOpenDashboardData,
              TConfigurableDashboardDataOf<THDTicketsClosedOpenDashboardConfiguration>, ObjectMapping{});
  QUIL_OBJECT(TObjectList<THDTicketsClosedOpenDashboardDataValue>, Values, (true), Mapping{});

public:
  // Copies the values; the source keeps its own.
  void Assign(const TObject& ASource) override;
  // Includes the rows, so equal configurations alone do not make two widgets equal.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class THDTopCategoriesDashboardConfiguration : public TDashboardConfiguration {
  QUIL_RECORD(THDTopCategoriesDashboardConfiguration, TDashboardConfiguration, ObjectMapping{});
  QUIL_PROPERTY(THDTopCategoriesKind, Kind, THDTopCategoriesKind::tcToday, Mapping{});
  // Starts at 5. It is part of the configuration, not to be confused with the Count of a result
  // row, which starts at 0.
  QUIL_PROPERTY(std::int32_t, Count, 5, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One category with its number of tickets; the inherited ID is mapped as CategoryId.
class THDTopCategoriesDashboardDataValue : public TQuilData {
  QUIL_RECORD(THDTopCategoriesDashboardDataValue, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"CategoryId"});
  QUIL_PROPERTY(std::int32_t, Count, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Pairs the configuration with its result rows. Config() is the typed way to read Kind and Count
// without a cast at the call site.
class THDTopCategoriesDashboardData : public TConfigurableDashboardDataOf<THDTopCategoriesDashboardConfiguration> {
  QUIL_RECORD(THDTopCategoriesDashboardData, TConfigurableDashboardDataOf<THDTopCategoriesDashboardConfiguration>,
              ObjectMapping{});
  QUIL_OBJECT(TObjectList<THDTopCategoriesDashboardDataValue>, Values, (true), Mapping{});

public:
  // Copies the values; the source keeps its own.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class THDOldestOpenTicketsDashboardConfiguration : public TDashboardConfiguration {
  QUIL_RECORD(THDOldestOpenTicketsDashboardConfiguration, TDashboardConfiguration, ObjectMapping{});
  // Creation date is the default choice; the other value selects the modification date.
  QUIL_PROPERTY(THDOldestOpenTicketsKind, Kind, THDOldestOpenTicketsKind::ootCreationDate, Direct, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// One ticket as the widget shows it. It carries the IDs of state and assignee, not their names, so
// a display has to look those up.
class THDTicketDashboardData : public TQuilData {
  QUIL_RECORD(THDTicketDashboardData, TQuilData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // The ticket ID is mapped as TicketId both for objects and for the database, where it is also
  // the key field.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"TicketId"}, DatabaseMapping{"TicketId", {dmoKeyField}});
  // A separate integer beside the string ID; setting one does not set the other in this
  // declaration.
  QUIL_PROPERTY(std::int32_t, IntTicketId, 0, Mapping{});
  QUIL_PROPERTY(std::string, Caption, {}, Mapping{});
  QUIL_PROPERTY(TDateTime, CreationDate, 0, AsDateTime, Mapping{});
  QUIL_PROPERTY(std::string, StateId, {}, Mapping{});
  QUIL_PROPERTY(std::string, AssigneeId, {}, Mapping{});
  QUIL_PROPERTY(TDateTime, LastModified, 0, AsDateTime, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class THDOldestOpenTicketsDashboardData
    : public TConfigurableDashboardDataOf<THDOldestOpenTicketsDashboardConfiguration> {
  QUIL_RECORD(THDOldestOpenTicketsDashboardData,
              TConfigurableDashboardDataOf<THDOldestOpenTicketsDashboardConfiguration>, ObjectMapping{});
  // Holds whole ticket rows rather than counts, unlike the other helpdesk widgets.
  QUIL_OBJECT(TObjectList<THDTicketDashboardData>, Tickets, (true), Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class THDCreatorTypeDashboardConfiguration : public TDashboardConfiguration {
  QUIL_RECORD(THDCreatorTypeDashboardConfiguration, TDashboardConfiguration, ObjectMapping{});
  QUIL_PROPERTY(THDCreatorTypeKind, Kind, THDCreatorTypeKind::ctToday, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Number of tickets for one kind of creator. The kind is an enum value, so no ID mapping is
// declared.
class THDCreatorTypeDashboardDataValue : public TQuilData {
  QUIL_RECORD(THDCreatorTypeDashboardDataValue, TQuilData, ObjectMapping{});
  // Starts as tcQuilUser, so a row whose creator was not set looks the same as one really meant
  // for that kind. Set it whenever a row is filled.
  QUIL_PROPERTY(TTicketCreator, TicketCreator, TTicketCreator::tcQuilUser, Mapping{});
  QUIL_PROPERTY(std::int32_t, Count, 0, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// Same structure as the category widget: a typed configuration from the template plus an owned
// list of rows.
class THDCreatorTypeDashboardData : public TConfigurableDashboardDataOf<THDCreatorTypeDashboardConfiguration> {
  QUIL_RECORD(THDCreatorTypeDashboardData, TConfigurableDashboardDataOf<THDCreatorTypeDashboardConfiguration>,
              ObjectMapping{});
  QUIL_OBJECT(TObjectList<THDCreatorTypeDashboardDataValue>, Values, (true), Mapping{});

public:
  // Copies the values; the source keeps its own.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

} // namespace quil
