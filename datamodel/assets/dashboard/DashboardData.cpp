#include "datamodel/assets/dashboard/DashboardData.h"

#include "core/data/RecordLists.h"
#include "core/osutils/UUID.h"

namespace quil {

void TDashboardConfiguration::Assign(const TObject& ASource) { inherited::Assign(ASource); }

bool TDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return &AObj.ClassInfo() == &ClassInfo();
}

std::string TDashboardData::GetWidgetId() const {
  return CreateUUIDv5(NameSpace_Ulvex_ClassName, ClassName()).ToString();
}

const std::string& TDashboardData::GetID() const {
  if (!FWidgetIdPending) return FID;
  if (FWidgetId.empty()) FWidgetId = GetWidgetId();
  return FWidgetId;
}

void TDashboardData::SetID(const std::string& AValue) {
  if (FWidgetIdPending) FID = GetID();
  FWidgetIdPending = false;
  inherited::SetID(AValue);
}

void TDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  if (dynamic_cast<const TQuilData*>(&ASource)) FWidgetIdPending = false;
}

bool TDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return &AObj.ClassInfo() == &ClassInfo() && !IsDeleted() && GetID() == AObj.GetID();
}

std::unique_ptr<TDashboardConfiguration> TConfigurableDashboardData::CreateConfiguration() const {
  return std::make_unique<TDashboardConfiguration>();
}

TDashboardConfiguration* TConfigurableDashboardData::GetConfiguration() const {
  if (!FConfiguration) FConfiguration = CreateConfiguration();
  return FConfiguration.get();
}

void TConfigurableDashboardData::SetConfiguration(std::unique_ptr<TDashboardConfiguration> AValue) {
  FConfiguration = std::move(AValue);
}

void TConfigurableDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this) return;
  inherited::Assign(ASource);
  const auto* LSource = dynamic_cast<const TConfigurableDashboardData*>(&ASource);
  if (!LSource) return;
  const TDashboardConfiguration* LConfig = LSource->GetConfiguration();
  if (&GetConfiguration()->ClassInfo() != &LConfig->ClassInfo())
    FConfiguration.reset(static_cast<TDashboardConfiguration*>(LConfig->ClassInfo().Create().release()));
  FConfiguration->Assign(*LConfig);
}

bool TConfigurableDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) &&
         NestedStateEqual(GetConfiguration(), static_cast<const TConfigurableDashboardData&>(AObj).GetConfiguration());
}

void TClientDashboardData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TClientDashboardData*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TClientDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TClientDashboardData&>(AObj));
}

void TWidgetRegistrationData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto LSource = dynamic_cast<const TWidgetRegistrationData*>(&ASource)) AssignDeclaredFields(*LSource);
}

bool TWidgetRegistrationData::IsStateEqualTo(const TQuilData& AObj) const {
  auto LOther = dynamic_cast<const TWidgetRegistrationData*>(&AObj);
  return LOther && &AObj.ClassInfo() == &ClassInfo() && GetID() == AObj.GetID() && DeclaredFieldsEqual(*LOther);
}

QUIL_DEFINE_CLASSES(
    TDashboardConfiguration, TDashboardData, TConfigurableDashboardData, TClientDashboardData,
    TWidgetRegistrationData, TClientWidgetRegistrationData);

} // namespace quil
