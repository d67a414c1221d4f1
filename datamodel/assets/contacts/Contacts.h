/*
 * Declares a contact, its links to clients and its earlier states, with attributes that tie the
 * properties to database columns and document fields. A contact is read from a view, owns its
 * collections of client links and custom-field values, and points to its department, cost center,
 * company and location through references. Listeners to its change event receive an object and a
 * property name. A link between contact and client is one row seen from either side by two classes
 * with swapped keys. History entries are flat text, without links or references.
 */
#pragma once
// Contacts (helpdesk requesters, asset users, contract partners, imported directory users) with
// their clients and custom-field values, the stored history of a contact, and the import form.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/QuilData.h"
#include "core/data/RecordRef.h"
#include "core/serialization/ObjectMapperAttributes.h"
#include "core/validation/ValidationAttributes.h"
#include "datamodel/assets/clientinfo/ClientInfo.h"
#include "datamodel/assets/customvalues/CustomFieldValue.h"
#include "datamodel/assets/masterdata/MasterDataTree.h"
#include "datamodel/config/assetsettings/AssetSettingsRecords.h"
#include "datamodel/config/helpdesk/HelpdeskConsts.h"
// TContactImportCriteria, shared with the contact-import settings
#include "datamodel/config/furthersections/FurtherSections.h"

namespace quil {

QUIL_ENUM(TContactFilterKind, std::uint8_t, cfIsQuilUser, cfIsContact, cfHasEMailAddress);
using TContactFilterKinds = EnumSet<TContactFilterKind>;
QUIL_ENUM(TContactClientLinkType, std::uint8_t, ltStaticLinked, ltDynamicalByLastLoggedOnEMail);
// TContactKindIndex below has four slots, as many as there are kinds: ctContact is 0 and ctAdUser
// is 3, the last valid index. A fifth kind would have the value 4 and lie past the end, so the
// array has to grow with this enum.
QUIL_ENUM(TContactKind, std::uint8_t, ctContact, ctAdContact, ctUser, ctAdUser);
using TContactKindIndex = std::array<std::int32_t, 4>;
QUIL_ENUM(TContactColumn, std::uint8_t, ccIcon, ccLastName, ccFirstName, ccEMail, ccDepartment, ccCostCenter, ccCompany,
          ccLocation, ccAddress, ccZipcode, ccCity, ccCountry, ccFax, ccFullName, ccPhone, ccPhone2, ccPhone3, ccPhone4,
          ccTitles, ccContactSpecificValue, ccADObjectID);
using TContactColumns = EnumSet<TContactColumn>;

class TContact;
// Which criterion finds an existing contact for an imported one.
using TContactImportCriteriaFunc = std::function<TContactImportCriteria(const TContact& AContact)>;
// The caption the import shows for the contact-specific value.
using TContactSpecificValueCaption = std::function<std::string()>;
using TPropertyChangedNotifier = TMulticastEvent<TObject*, const std::string&>;

// The state both directions of the link share. It names neither table nor key columns; the two
// classes below add these, so a property added here reaches both.
class TCustomContactClientLink : public TClientLinkItem {
  QUIL_RECORD(TCustomContactClientLink, TClientLinkItem, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // Read from the database but left out when the link is saved, so changing it in memory does not
  // change the stored link. IsPrimaryUser has no such option.
  QUIL_PROPERTY(TContactClientLinkType, LinkedType, TContactClientLinkType::ltStaticLinked, Direct, Mapping{},
                DatabaseMapping{"LinkedType", {dmoReadOnly}});
  QUIL_PROPERTY(bool, IsPrimaryUser, false, Mapping{});

public:
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// A contact's link to a client.
class TContactClientLink : public TCustomContactClientLink {
  QUIL_RECORD(TContactClientLink, TCustomContactClientLink, ObjectMapping{},
              MappedTableName{"VW_HD_GetClientInfoForRequester"}, MappedWriteTableName{"SYS_HD_Clients_Of_Requester"});
  using enum TDatabaseMappingOption;
  // ID and ParentId form the key together. For requester R7 linked to client C3 this class has ID
  // C3 and ParentId R7, so the links of one contact are told apart by client.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"RequesterId"}, DatabaseMapping{"RequesterId", {dmoKeyField}});
};

// A client's link to a contact.
class TClientContactLink : public TCustomContactClientLink {
  QUIL_RECORD(TClientContactLink, TCustomContactClientLink, ObjectMapping{},
              MappedTableName{"VW_HD_GetClientInfoForRequester"}, MappedWriteTableName{"SYS_HD_Clients_Of_Requester"});
  using enum TDatabaseMappingOption;
  // The same row from the client's side: requester R7 is now the ID and client C3 the ParentId, so
  // the links of one client are told apart by contact.
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"RequesterId"}, DatabaseMapping{"RequesterId", {dmoKeyField}});
  QUIL_PROPERTY_ACCESSORS(std::string, ParentId, Mapping{"ClientId"}, DatabaseMapping{"ClientId", {dmoKeyField}});
};

#define QUIL_DF(GUID) DisplayFieldMappingAttribute(GUID)
#define QUIL_HD(GUID) HDDisplayFieldAttribute(GUID)

class TContact : public TQuilData, public ICustomFieldValueContainer, public IDisplayCaption {
  QUIL_RECORD(TContact, TQuilData, ObjectMapping{}, MappedTableName{"VW_SYS_HD_Requester"},
              Implements<ICustomFieldValueContainer>{}, Implements<IDisplayCaption>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"RequesterId"}, DatabaseMapping{"RequesterId", {dmoKeyField}});
  // QUIL_PROPERTY_SETTER leaves the setter to be written by hand, while QUIL_PROPERTY needs none.
  // Where a property of the contact has display ids, its QUIL_HD id repeats its first QUIL_DF id,
  // so the two have to change together.
  QUIL_PROPERTY_SETTER(std::string, Titles, {}, Mapping{}, QUIL_DF("{71FC82D6-FC68-455B-A441-896B3A0EDD1F}"),
                       QUIL_DF("{B166237D-EB17-4FDB-B4D6-FDE4237F1E02}"),
                       QUIL_HD("{71FC82D6-FC68-455B-A441-896B3A0EDD1F}"));
  // Uses the name accessors of the base record rather than a field of its own; SetName is
  // overridden below, so changes pass through the contact.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{}, QUIL_DF("{79A2A6FC-C041-4DAA-AB36-89B3839CDEC0}"),
                          QUIL_DF("{72546517-74D6-42BA-9B51-5DCBCD45DA3D}"),
                          QUIL_DF("{76EEF3F2-4CF4-48F1-A1A8-E6897FBC9CA5}"),
                          QUIL_HD("{79A2A6FC-C041-4DAA-AB36-89B3839CDEC0}"));
  QUIL_PROPERTY_SETTER(std::string, FamilyName, {}, Mapping{}, QUIL_DF("{ACDF3714-07C0-4950-9128-4FC92337DEC6}"),
                       QUIL_DF("{5B7475F9-DEFB-4DEB-BA3B-D3143B4E65E4}"),
                       QUIL_DF("{59EE3385-DA1F-4EEF-A0F8-E01AB528B0EC}"),
                       QUIL_HD("{ACDF3714-07C0-4950-9128-4FC92337DEC6}"));
  QUIL_PROPERTY_SETTER(std::string, Phone, {}, Mapping{}, QUIL_DF("{2F095414-C379-4C2B-A79F-AAF8BB56F721}"),
                       QUIL_DF("{18A7D79E-C7E8-43AD-BF30-D1A9F7C97A63}"),
                       QUIL_HD("{2F095414-C379-4C2B-A79F-AAF8BB56F721}"));
  QUIL_PROPERTY_SETTER(std::string, Phone2, {}, Mapping{}, QUIL_DF("{569097A9-8B8D-4A99-94FA-8E75398FEC08}"),
                       QUIL_DF("{9E12592E-F870-491D-BD59-6B31B2D2BE6B}"),
                       QUIL_HD("{569097A9-8B8D-4A99-94FA-8E75398FEC08}"));
  QUIL_PROPERTY_SETTER(std::string, Phone3, {}, Mapping{}, QUIL_DF("{48E68399-27DA-45A2-AEE9-A7943565BFAB}"),
                       QUIL_DF("{5D26AB78-F627-4908-AE99-A24B76F6E9C2}"),
                       QUIL_HD("{48E68399-27DA-45A2-AEE9-A7943565BFAB}"));
  QUIL_PROPERTY_SETTER(std::string, Phone4, {}, Mapping{}, QUIL_DF("{50F30DEC-7A56-4FB9-90DD-5F4460F15879}"),
                       QUIL_DF("{22553C6D-C04C-4E5D-9543-B6548FC274B3}"),
                       QUIL_HD("{50F30DEC-7A56-4FB9-90DD-5F4460F15879}"));
  QUIL_PROPERTY_SETTER(std::string, Fax, {}, Mapping{}, QUIL_DF("{A910E3D8-6E0E-460C-9542-2A7EEEFDC8D0}"),
                       QUIL_DF("{FA6F1DE7-2BE8-419F-AA16-36FFF1813013}"),
                       QUIL_HD("{A910E3D8-6E0E-460C-9542-2A7EEEFDC8D0}"));
  QUIL_PROPERTY_SETTER(std::string, Email, {}, Mapping{}, QUIL_DF("{28443E38-EF3E-48C9-B81E-B451480E1D07}"),
                       QUIL_DF("{150FDC88-669B-4966-BBE9-F68E245F3B71}"),
                       QUIL_DF("{462ECE9E-115D-4755-92B2-2C17F3DB38F6}"),
                       QUIL_HD("{28443E38-EF3E-48C9-B81E-B451480E1D07}"));
  QUIL_PROPERTY_SETTER(TPreferedContactMethode, PreferredContactMethod, TPreferedContactMethode::pcPhone, Mapping{},
                       QUIL_DF("{21CB680B-4A6C-46BE-89B6-6787CAA2CBFD}"),
                       QUIL_DF("{F57B76F9-7037-460B-B8D5-560A0B1758D8}"),
                       QUIL_HD("{21CB680B-4A6C-46BE-89B6-6787CAA2CBFD}"));
  // An empty id is written as NULL, so a contact without a department does not store an empty
  // string. The other three ids do the same.
  QUIL_PROPERTY(std::string, DepartmentId, {}, Mapping{}, DatabaseMapping{"DepartmentId", {dmoSetNullIfEmpty}});
  // Comes with the row for display and is not written back; DepartmentId is what gets saved. Cost
  // center, company and location follow the same pattern of saved id and read-only name.
  QUIL_PROPERTY(std::string, DepartmentName, {}, Direct, Mapping{}, DatabaseMapping{"Department", {dmoReadOnly}},
                QUIL_DF("{E97A3E98-0D78-4B74-A68D-F64710C859FE}"), QUIL_DF("{651B81E1-310C-4594-BB98-75EAC2362F17}"),
                QUIL_HD("{E97A3E98-0D78-4B74-A68D-F64710C859FE}"));
  QUIL_PROPERTY(std::string, CostCenterId, {}, Mapping{}, DatabaseMapping{"CostCenterId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, CostCenterName, {}, Direct, Mapping{}, DatabaseMapping{"CostCenter", {dmoReadOnly}},
                QUIL_DF("{82169C3A-03E0-42A7-9C69-F24533B5D427}"), QUIL_DF("{FEB24546-5F0B-4896-BF03-97C8DC2F865C}"),
                QUIL_HD("{82169C3A-03E0-42A7-9C69-F24533B5D427}"));
  QUIL_PROPERTY(std::string, CompanyId, {}, Mapping{}, DatabaseMapping{"CompanyId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, CompanyName, {}, Direct, Mapping{}, DatabaseMapping{"Company", {dmoReadOnly}},
                QUIL_DF("{10DD56EE-145A-48AF-AF4D-921A800234AA}"), QUIL_DF("{7AC3E815-F5AB-4430-9B7C-81921483603A}"),
                QUIL_HD("{10DD56EE-145A-48AF-AF4D-921A800234AA}"));
  QUIL_PROPERTY(std::string, LocationId, {}, Mapping{}, DatabaseMapping{"LocationId", {dmoSetNullIfEmpty}});
  QUIL_PROPERTY(std::string, LocationName, {}, Direct, Mapping{}, DatabaseMapping{"Location", {dmoReadOnly}},
                QUIL_DF("{58184C01-A0A0-4BC5-BDB1-7F74173507AE}"), QUIL_HD("{58184C01-A0A0-4BC5-BDB1-7F74173507AE}"));
  // Stored in the column IsDeleted, but not the same member as the method IsDeleted() below, which
  // overrides the base record's. Check which of the two a caller means.
  QUIL_PROPERTY_SETTER(bool, HasDeleteFlag, false, Mapping{"IsDeleted"});
  QUIL_PROPERTY_SETTER(std::string, HTMLComment, {}, Mapping{});
  QUIL_PROPERTY_SETTER(std::string, ContactSpecificValue, {}, Mapping{},
                       QUIL_DF("{67C54C95-C107-4821-95E1-CA5FD0C53FFA}"),
                       QUIL_DF("{2FD1E89B-70F2-4F8E-BDC1-A7206AB6D80D}"),
                       QUIL_DF("{1AE44119-ABC3-44AF-9A06-F73766E430AA}"),
                       QUIL_HD("{67C54C95-C107-4821-95E1-CA5FD0C53FFA}"));
  QUIL_PROPERTY_SETTER(std::string, Address, {}, Mapping{}, QUIL_DF("{0FC31FB6-6419-4981-B11B-AC163D5C648F}"),
                       QUIL_DF("{A2D8B55D-5354-4A5D-9EE3-463DCA02EA31}"),
                       QUIL_HD("{0FC31FB6-6419-4981-B11B-AC163D5C648F}"));
  QUIL_PROPERTY_SETTER(std::string, Zipcode, {}, Mapping{}, QUIL_DF("{9B3D922C-DB85-4D7F-B32B-EE9C925B14E5}"),
                       QUIL_DF("{0B50A183-03ED-455E-9A9F-0DA0034187EB}"),
                       QUIL_HD("{9B3D922C-DB85-4D7F-B32B-EE9C925B14E5}"));
  QUIL_PROPERTY_SETTER(std::string, City, {}, Mapping{}, QUIL_DF("{4AE690BE-D0DA-4F5C-BD06-6B5DB2DE6A10}"),
                       QUIL_DF("{0A85C3CE-C32C-4389-8483-60E69C5284C0}"),
                       QUIL_HD("{4AE690BE-D0DA-4F5C-BD06-6B5DB2DE6A10}"));
  QUIL_PROPERTY_SETTER(std::string, Country, {}, Mapping{}, QUIL_DF("{FFF0F8F7-DA77-4BC8-829E-581C666BE140}"),
                       QUIL_DF("{9C1653E0-8259-4132-AD7A-E9139EA24B39}"),
                       QUIL_HD("{FFF0F8F7-DA77-4BC8-829E-581C666BE140}"));
  QUIL_PROPERTY_SETTER(std::string, Position, {}, Mapping{}, QUIL_DF("{36DC486A-A254-40BE-A303-7F2F44335287}"),
                       QUIL_DF("{B895DE9C-EF4A-4A35-829A-AB5DEBCC76DE}"),
                       QUIL_HD("{36DC486A-A254-40BE-A303-7F2F44335287}"));
  QUIL_PROPERTY(bool, IsUser, false, Direct, Mapping{}, DatabaseMapping{"IsUser", {dmoReadOnly}});
  // Read from the database and not saved. GetDisplayCaption returns this field as it is and does
  // not join Name and FamilyName, so the caption is empty while this is, even when both name parts
  // are filled.
  QUIL_PROPERTY(std::string, FullName, {}, Direct, Mapping{}, DatabaseMapping{"FullName", {dmoReadOnly}},
                QUIL_DF("{026D8329-7285-43B0-AB1E-C8EDF789ACC1}"), QUIL_DF("{673FAA78-32AA-4737-97A1-182BF958EC0C}"),
                QUIL_HD("{026D8329-7285-43B0-AB1E-C8EDF789ACC1}"));
  QUIL_PROPERTY(std::string, ADObjectGuid, {}, Mapping{"ADS_ObjectId"});
  // Has a serialization mapping but no column: links travel with the contact in documents, while
  // in the database they are rows of their own that carry the contact's ID as ParentId.
  QUIL_OBJECT(TLinkCollection, ClientLinkCollection, (TContactClientLink::StaticClassInfo()), SerializationMapping{});
  QUIL_PROPERTY_GETTER(bool, HasPhoneNumber);
  QUIL_PROPERTY(std::int32_t, AssetCount, 0, Direct, SerializationMapping{});
  // Built with the name of the contact's own key column, so it has to stay in step with the
  // mapping of ID above.
  QUIL_OBJECT(TCustomFieldValueContainer, CustomFieldValueContainer, ("RequesterId"));

public:
  TContact();
  ~TContact() override;

  // Handed out by reference so that listeners can subscribe. Handlers that compare the property
  // name they receive depend on its exact spelling.
  TPropertyChangedNotifier& OnPropertyChanged() noexcept { return FOnPropertyChanged; }
  std::string GetDisplayCaption() const override { return FFullName; }
  bool GetHasPhoneNumber() const;
  TQuilItemKind GetQuilItemKind() const override { return TQuilItemKind::aiContact; }

  void SetName(const std::string& AValue) override;
  // Can be null while DepartmentId and DepartmentName are filled, because these are separate
  // fields that a loaded row sets without any department object. The same goes for the next three
  // getters.
  TDepartment* GetDepartment() const noexcept { return FDepartment.Get(); }
  TCostCenter* GetCostCenter() const noexcept { return FCostCenter.Get(); }
  TCompany* GetCompany() const noexcept { return FCompany.Get(); }
  TLocation* GetLocation() const noexcept { return FLocation.Get(); }
  // The contact does not take ownership of the record passed in. It keeps a reference only, so
  // somebody else has to hold the record as long as it is used.
  void SetDepartment(TDepartment* AValue);
  void SetCostCenter(TCostCenter* AValue);
  void SetCompany(TCompany* AValue);
  void SetLocation(TLocation* AValue);

  // Raises the change event even when the state stays.
  void SetAction(TElementAction AValue) override;
  void SetID(const std::string& AValue) override;
  void ResetAction() override;
  void ForceAction(TElementAction AValue) override;
  // Reach the client links too, so that a contact read from a document keeps their states.
  void BeginUpdate() override;
  void EndUpdate() override;
  bool IsDeleted() const override;

  // A derived class that declares its own Assign hides the pointer overload below, which is not
  // virtual, unless it brings it back with a using declaration.
  void Assign(const TObject& ASource) override;
  // None empties the contact and makes every custom-field value null, keeping the values.
  void Assign(const TObject* ASource);
  bool HasSameData(const TContact* AOther) const;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
  bool Equals(const TObject& AObj) const override;
  // Completes this contact from a duplicate: takes what is blank here and filled there.
  void Merge(const TContact& ASource);

protected:
  virtual void CopyData(const TContact& ASource);

private:
  bool SetText(std::string& AField, const std::string& AValue, std::string_view AProperty);
  // The event wants a std::string and a view does not convert to one implicitly, so a string has
  // to be built from AProperty for the call.
  void NotifyPropertyChanged(std::string_view AProperty);
  // Receives the reference, the id and the name of one master-data property together, so that the
  // three can be kept in agreement. Only declared here: the body has to be visible in the source
  // file that uses it, or be instantiated there explicitly.
  template <class T>
  void SetReference(TRecordRef<T>& ARef, T* AValue, std::string& AId, std::string& AName, std::string_view AProperty);
  // FValueSubscriptions holds at most one subscription per value, keyed by the value's address.
  // The entry has to go when the value goes; otherwise a later value at the same address would
  // meet the old key, and a plain insert would leave the old subscription in place.
  void WatchValue(TCustomFieldValue* AValue);

  TPropertyChangedNotifier FOnPropertyChanged;
  TRecordRef<TDepartment> FDepartment;
  TRecordRef<TCostCenter> FCostCenter;
  TRecordRef<TCompany> FCompany;
  TRecordRef<TLocation> FLocation;
  // Copies taken from a duplicate by Merge; the references above point into them.
  std::vector<std::unique_ptr<TQuilData>> FMergedObjects;
  // The subscriptions stand last because members are destroyed in reverse order: they end before
  // the collections they listen to and before the notifier and references above are gone. Keep new
  // members that callbacks use ahead of them.
  TSubscription FClientLinksSubscription;
  TSubscription FValuesSubscription;
  std::map<const TCustomFieldValue*, TSubscription> FValueSubscriptions;
};

// The form of a contact the directory import works with.
class TContactImport : public TContact {
  // Adds no fields and reads the same view; only the class, and with it the stored class name,
  // differs from TContact.
  QUIL_RECORD(TContactImport, TContact, ObjectMapping{}, MappedTableName{"VW_SYS_HD_Requester"},
              Implements<ICustomFieldValueContainer>{}, Implements<IDisplayCaption>{});
};

// An earlier state of a contact; department, cost center and company are names here.
class TContactHistory : public TQuilData, public IDisplayCaption {
  QUIL_RECORD(TContactHistory, TQuilData, ObjectMapping{}, MappedTableName{"SYS_HD_Requester_History"},
              Implements<IDisplayCaption>{});
  using enum TDatabaseMappingOption;
  QUIL_PROPERTY_ACCESSORS(std::string, ID, Mapping{"HistoryId"}, DatabaseMapping{"HistoryId", {dmoKeyField}});
  // The contact the entry belongs to, while ID identifies the entry itself. Entries H1 and H2 of
  // contact R7 have different IDs and the same ContactId, so look up a contact's history by this
  // one.
  QUIL_PROPERTY(std::string, ContactId, {}, Mapping{"RequesterId"});
  QUIL_PROPERTY(std::string, Titles, {}, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY(std::string, FamilyName, {}, Mapping{});
  // An entry keeps one phone number and the fax. Phone2 to Phone4, location, position and the
  // contact-specific value have no place here and cannot be restored from it.
  QUIL_PROPERTY(std::string, Phone, {}, Mapping{});
  QUIL_PROPERTY(std::string, Fax, {}, Mapping{});
  QUIL_PROPERTY(std::string, Email, {}, Mapping{});
  QUIL_PROPERTY(TPreferedContactMethode, PreferredContactMethod, TPreferedContactMethode::pcPhone, Mapping{});
  // Text without an id beside it, so renaming the department in the master data does not alter
  // what this entry says.
  QUIL_PROPERTY(std::string, Department, {}, Mapping{});
  QUIL_PROPERTY(std::string, CostCenter, {}, Mapping{"CostUnit"});
  QUIL_PROPERTY(std::string, Company, {}, Mapping{});
  QUIL_PROPERTY(std::string, HTMLComment, {}, Mapping{});
  QUIL_PROPERTY(std::string, Address, {}, Mapping{});
  QUIL_PROPERTY(std::string, Zipcode, {}, Mapping{});
  QUIL_PROPERTY(std::string, City, {}, Mapping{});
  QUIL_PROPERTY(std::string, Country, {}, Mapping{});
  // Unlike in TContact this is an ordinary column and not read-only, so the caption of an entry is
  // stored with the entry.
  QUIL_PROPERTY(std::string, FullName, {}, Mapping{});

public:
  std::string GetDisplayCaption() const override { return FFullName; }
  // The contact ID stays.
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

#undef QUIL_DF
#undef QUIL_HD

} // namespace quil
