#pragma once
// Widget data: every data class has a fixed widget ID made from its class name, and may carry
// a configuration of its own class.

#include <memory>
#include <string>

#include "core/data/QuilData.h"

namespace quil {

// Base of widget configurations.
class TDashboardConfiguration : public TQuilData {
  QUIL_RECORD(TDashboardConfiguration, TQuilData, ObjectMapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

class TDashboardData : public TQuilData {
  QUIL_RECORD(TDashboardData, TQuilData, ObjectMapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{});

public:
  // The version-5 UUID of the class name: the same on every machine.
  virtual std::string GetWidgetId() const;
  // Until an ID is set or assigned, the ID is the widget ID of the record's own class, which a
  // base constructor cannot know yet.
  const std::string& GetID() const override;
  void SetID(const std::string& AValue) override;
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  bool FWidgetIdPending = true;
  mutable std::string FWidgetId;
};

class TConfigurableDashboardData : public TDashboardData {
  QUIL_RECORD(TConfigurableDashboardData, TDashboardData, ObjectMapping{});
  QUIL_OWNED_VIA(TDashboardConfiguration, Configuration, GetConfiguration, SetConfiguration, Mapping{});

public:
  virtual std::unique_ptr<TDashboardConfiguration> CreateConfiguration() const;
  virtual TDashboardConfiguration* GetConfiguration() const;
  // None brings back a new configuration of the own class on the next read.
  void SetConfiguration(std::unique_ptr<TDashboardConfiguration> AValue);
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

protected:
  // Made on first use: the class that creates it is known only after construction.
  mutable std::unique_ptr<TDashboardConfiguration> FConfiguration;
};

// Data whose configuration is of class T.
template <class T>
class TConfigurableDashboardDataOf : public TConfigurableDashboardData {
public:
  std::unique_ptr<TDashboardConfiguration> CreateConfiguration() const override { return std::make_unique<T>(); }
  T& Config() const { return static_cast<T&>(*GetConfiguration()); }
};

// Data of one client.
class TClientDashboardData : public TDashboardData {
  QUIL_RECORD(TClientDashboardData, TDashboardData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY(std::string, ClientId, {}, Mapping{}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{}, DatabaseMapping{"ID", {dmoNotAvailable}});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// An available widget, as the console lists it.
class TWidgetRegistrationData : public TQuilData {
  QUIL_RECORD(TWidgetRegistrationData, TQuilData);
  QUIL_PROPERTY(std::string, Description, {});
  QUIL_PROPERTY(std::string, RequiredActionId, {});
  QUIL_PROPERTY(std::string, IconName, {});

public:
  std::string GetImageName() const override { return "Ico_Information"; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A widget of the client view.
class TClientWidgetRegistrationData : public TWidgetRegistrationData {
  QUIL_RECORD(TClientWidgetRegistrationData, TWidgetRegistrationData);
};

} // namespace quil
