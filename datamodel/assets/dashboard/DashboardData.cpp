/*
 * Implements copying and comparison of dashboard records, along with two values made on demand: an
 * ID derived from the class name and a configuration object. While the ID is pending, GetID
 * answers with the derived one; SetID or copying from another record ends that. Copying runs the
 * inherited part first and adds a class's own fields only when the source has that class.
 */
#include "datamodel/assets/dashboard/DashboardData.h"

#include "core/data/RecordLists.h"
#include "core/osutils/UUID.h"

namespace quil {

void TDashboardConfiguration::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
}

bool TDashboardConfiguration::IsStateEqualTo(const TQuilData& AObj) const {
  return &AObj.ClassInfo() == &ClassInfo();
}

std::string TDashboardData::GetWidgetId() const {
  // A version 5 UUID is computed from namespace and name, so objects with the same class name get
  // the same ID.
  return CreateUUIDv5(NameSpace_Ulvex_ClassName, ClassName()).ToString();
}

const std::string& TDashboardData::GetID() const {
  if (!FWidgetIdPending)
    return FID;
  if (FWidgetId.empty())
    FWidgetId = GetWidgetId();
  return FWidgetId;
}

void TDashboardData::SetID(const std::string& AValue) {
  // Stores the ID callers have seen so far, so the inherited setter starts from it and not from an
  // unfilled FID.
  if (FWidgetIdPending)
    FID = GetID();
  FWidgetIdPending = false;
  inherited::SetID(AValue);
}

void TDashboardData::Assign(const TObject& ASource) {
  // Going on would clear the pending flag of an object that has not stored its derived ID.
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  if (dynamic_cast<const TQuilData*>(&ASource))
    FWidgetIdPending = false;
}

bool TDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return &AObj.ClassInfo() == &ClassInfo() && !IsDeleted() && GetID() == AObj.GetID();
}

std::unique_ptr<TDashboardConfiguration> TConfigurableDashboardData::CreateConfiguration() const {
  return std::make_unique<TDashboardConfiguration>();
}

TDashboardConfiguration* TConfigurableDashboardData::GetConfiguration() const {
  if (!FConfiguration)
    FConfiguration = CreateConfiguration();
  return FConfiguration.get();
}

// Takes ownership and destroys the previous configuration. After a null, the next GetConfiguration
// creates a new one.
void TConfigurableDashboardData::SetConfiguration(std::unique_ptr<TDashboardConfiguration> AValue) {
  FConfiguration = std::move(AValue);
}

void TConfigurableDashboardData::Assign(const TObject& ASource) {
  if (&ASource == this)
    return;
  inherited::Assign(ASource);
  const auto* source = dynamic_cast<const TConfigurableDashboardData*>(&ASource);
  if (!source)
    return;
  const TDashboardConfiguration* config = source->GetConfiguration();
  // A configuration of another class is replaced by a new one of the source's class, so pointers
  // from an earlier GetConfiguration end here.
  if (&GetConfiguration()->ClassInfo() != &config->ClassInfo())
    FConfiguration.reset(static_cast<TDashboardConfiguration*>(config->ClassInfo().Create().release()));
  FConfiguration->Assign(*config);
}

bool TConfigurableDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  // The inherited test comes first because it rules out another class, which the static_cast
  // relies on.
  return inherited::IsStateEqualTo(AObj) &&
         NestedStateEqual(GetConfiguration(), static_cast<const TConfigurableDashboardData&>(AObj).GetConfiguration());
}

void TClientDashboardData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TClientDashboardData*>(&ASource))
    AssignDeclaredFields(*source);
}

bool TClientDashboardData::IsStateEqualTo(const TQuilData& AObj) const {
  return inherited::IsStateEqualTo(AObj) && DeclaredFieldsEqual(static_cast<const TClientDashboardData&>(AObj));
}

void TWidgetRegistrationData::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  if (auto source = dynamic_cast<const TWidgetRegistrationData*>(&ASource))
    AssignDeclaredFields(*source);
}

// Makes its own class and ID test without the inherited one, so IsDeleted is not asked here.
bool TWidgetRegistrationData::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TWidgetRegistrationData*>(&AObj);
  return other && &AObj.ClassInfo() == &ClassInfo() && GetID() == AObj.GetID() && DeclaredFieldsEqual(*other);
}

QUIL_DEFINE_CLASSES(TDashboardConfiguration, TDashboardData, TConfigurableDashboardData, TClientDashboardData,
                    TWidgetRegistrationData, TClientWidgetRegistrationData);

} // namespace quil
