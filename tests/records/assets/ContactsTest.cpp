/*
 * Exercises contacts, their history and locations: merging, comparing, assigning, and how edits
 * and IDs spread between an object and the links and custom-field values it holds. The two helpers
 * put values and client links into a contact, and the tests then change the owner or a child and
 * look at the other side. ResetAction separates the two phases, because setters used for the setup
 * would otherwise already have left an edit mark.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datamodel/assets/contacts/Contacts.h"

namespace quil::test {
namespace {

using enum TElementAction;

// Puts a value into the contact and returns it, so that a caller can go on to fill it in the same
// statement.
TCustomFieldValue& AddValue(TContact& AContact, const char* AId, std::unique_ptr<TCustomFieldValue> AValue) {
  AValue->SetID(AId);
  // The reference is taken before the move. It names the object and not the pointer, so it stays
  // usable as long as the collection keeps the value.
  auto& LValue = *AValue;
  AContact.GetCustomFieldValueContainer().GetSingleFieldValues().Add(std::move(AValue));
  return LValue;
}

TCustomContactClientLink& AddClient(TContact& AContact, const char* AClientId, TContactClientLinkType AType) {
  // The collection returns a general link type. The cast is unchecked and relies on the client
  // link collection creating TCustomContactClientLink items.
  auto* LLink = static_cast<TCustomContactClientLink*>(AContact.GetClientLinkCollection().AddTargetItemId(AClientId));
  LLink->SetLinkedType(AType);
  return *LLink;
}

// Phone goes through the table of cases while City is filled on both sides, so City must keep
// "Here" in each row and adds nothing to the notifications.
TEST(ContactMerge, TakesOnlyWhatIsBlankHere) {
  const struct {
    const char* Mine;
    const char* Theirs;
    const char* After;
    bool Edited;
  } cases[] = {
      {"123", "456", "123", false}, // a filled field is never overwritten
      {"  ", "456", "456", true},   // blanks count as empty
      {"", "  ", "", false},        // a blank source gives nothing
      {"", " 7 ", " 7 ", true},     // taken untrimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mine + std::string("|") + c.Theirs);
    TContact mine, theirs;
    mine.SetPhone(c.Mine);
    mine.SetCity("Here");
    theirs.SetPhone(c.Theirs);
    theirs.SetCity("There");
    // Clears the edit left by the setters above; an eaEdit seen afterwards can only come from
    // Merge. The subscription also starts after the setup for this reason.
    mine.ResetAction();
    std::vector<std::string> changed;
    auto subscription =
        mine.OnPropertyChanged().Subscribe([&](TObject*, const std::string& p) { changed.push_back(p); });
    mine.Merge(theirs);
    EXPECT_EQ(mine.GetPhone(), c.After);
    EXPECT_EQ(mine.GetCity(), "Here");
    EXPECT_EQ(mine.GetAction() == eaEdit, c.Edited);
    EXPECT_EQ(changed.size(), c.Edited ? 2u : 0u) << "Phone and HasPhoneNumber";
  }
}

// {C1} matches the existing {c1} and {C3} is linked by e-mail, so of three source links only {C2}
// is added, giving two. Of the values, {F1} finds the empty {f1} and fills it, {F2} is already
// filled, and {F3} differs in class.
TEST(ContactMerge, AddsStaticClientLinksAndFillsEmptyValues) {
  TContact mine, theirs;
  mine.SetID("{ME}");
  AddClient(mine, "{c1}", TContactClientLinkType::ltStaticLinked);
  AddClient(theirs, "{C1}", TContactClientLinkType::ltStaticLinked);
  AddClient(theirs, "{C2}", TContactClientLinkType::ltStaticLinked);
  AddClient(theirs, "{C3}", TContactClientLinkType::ltDynamicalByLastLoggedOnEMail);
  AddValue(mine, "{f1}", std::make_unique<TCustomFieldValueText>());
  AddValue(mine, "{F2}", std::make_unique<TCustomFieldValueText>()).SetAsString("kept");
  AddValue(mine, "{F3}", std::make_unique<TCustomFieldValueInt64>());
  AddValue(theirs, "{F1}", std::make_unique<TCustomFieldValueText>()).SetAsString("taken");
  AddValue(theirs, "{F2}", std::make_unique<TCustomFieldValueText>()).SetAsString("lost");
  AddValue(theirs, "{F3}", std::make_unique<TCustomFieldValueFloat>()).SetAsFloat(3);
  TDepartment department;
  department.SetID("{D}");
  department.SetName("Sales");
  theirs.SetDepartment(&department);

  mine.Merge(theirs);
  const auto& links = mine.GetClientLinkCollection().GetLinks();
  ASSERT_EQ(links.Count(), 2u) << "no second link whatever the case, no link by e-mail";
  EXPECT_EQ(links[1]->GetID(), "{C2}");
  // The added link belongs to the receiving contact, so it carries that contact's ID and is marked
  // as new.
  EXPECT_EQ(links[1]->GetParentId(), "{ME}");
  EXPECT_EQ(links[1]->GetAction(), eaAdd);
  auto& values = mine.GetCustomFieldValueContainer();
  EXPECT_EQ(values.TryGetSingleFieldValue("{F1}")->GetAsString(), "taken");
  EXPECT_EQ(values.TryGetSingleFieldValue("{F2}")->GetAsString(), "kept");
  EXPECT_TRUE(values.TryGetSingleFieldValue("{F3}")->GetIsNull()) << "a value of another class is not taken";
  ASSERT_NE(mine.GetDepartment(), nullptr);
  EXPECT_NE(mine.GetDepartment(), &department) << "a copy of its own";
  EXPECT_EQ(mine.GetDepartmentName(), "Sales");
}

TEST(Contact, ComparesStatesAndTracksEdits) {
  TContact a, b;
  // The two addresses differ only in case, which does not count as a difference in state.
  a.SetEmail("Someone@Example.com");
  b.SetEmail("someone@example.com");
  EXPECT_TRUE(a.IsStateEqualTo(b));
  AddValue(a, "{F}", std::make_unique<TCustomFieldValueInt64>()).SetAsInt64(1);
  AddValue(b, "{F}", std::make_unique<TCustomFieldValueInt64>()).SetAsInt64(2);
  EXPECT_FALSE(a.IsStateEqualTo(b)) << "a custom-field value differs";

  a.ResetAction();
  EXPECT_FALSE(a.IsDeleted());
  a.SetHasDeleteFlag(true);
  // Resetting clears the action but leaves the delete flag, so IsDeleted has to look at both.
  a.ResetAction();
  EXPECT_TRUE(a.IsDeleted()) << "the delete flag counts in eaNone";

  int changed = 0;
  auto subscription = a.GetOnChanged().Subscribe([&](TObject*) { ++changed; });
  a.SetAction(eaNone);
  EXPECT_EQ(changed, 1) << "raised without a change of state";
  // The value goes from 1 to 5, a real change, and reports it up to the contact that holds it.
  a.GetCustomFieldValueContainer().GetSingleFieldValues()[0]->SetAsInt64(5);
  EXPECT_EQ(a.GetAction(), eaEdit) << "an edited value marks the contact";

  a.GetClientLinkCollection().AddTargetItemId("{C}");
  // The link was added before the contact got this ID, so the setter has to pass the new ID down
  // to links and values that already exist.
  a.SetID("{NEW}");
  EXPECT_EQ(a.GetClientLinkCollection().GetLinks()[0]->GetParentId(), "{NEW}");
  EXPECT_EQ(a.GetCustomFieldValueContainer().GetID(), "{NEW}");
}

// Follows one contact through Clone, self-assignment and assignment of a null source, which is
// allowed and means emptying the contact.
TEST(Contact, AssignCopiesAndNoneEmpties) {
  TContact source;
  source.SetID("{S}");
  source.SetFamilyName("Smith");
  source.SetPhone2("555");
  AddValue(source, "{F}", std::make_unique<TCustomFieldValueText>()).SetAsString("x");
  AddClient(source, "{C}", TContactClientLinkType::ltStaticLinked).SetIsPrimaryUser(true);
  TCompany company;
  company.SetID("{CO}");
  company.SetName("Acme");
  source.SetCompany(&company);

  auto copy = source.Clone();
  auto& contact = static_cast<TContact&>(*copy);
  EXPECT_TRUE(contact.Equals(source));
  // The clone refers to the same company object. This differs from Merge, which gives the contact
  // its own copy of a department, so company must outlive both contacts here.
  EXPECT_EQ(contact.GetCompany(), &company);
  EXPECT_TRUE(
      static_cast<TCustomContactClientLink*>(contact.GetClientLinkCollection().GetLinks()[0])->GetIsPrimaryUser());
  // Only the second phone number was set, so the flag does not depend on the main number alone.
  EXPECT_TRUE(contact.GetHasPhoneNumber());
  source.Assign(source);
  EXPECT_EQ(source.GetFamilyName(), "Smith");

  // Scalar fields, the company ID and its reference are emptied together. The custom-field value
  // object remains in its collection and is only set to null, and the phone flag follows the
  // emptied numbers.
  contact.Assign(nullptr);
  EXPECT_EQ(contact.GetID(), "");
  EXPECT_EQ(contact.GetFamilyName(), "");
  EXPECT_EQ(contact.GetCompanyId(), "");
  EXPECT_EQ(contact.GetCompany(), nullptr);
  ASSERT_EQ(contact.GetCustomFieldValueContainer().GetSingleFieldValues().Count(), 1u) << "values stay";
  EXPECT_TRUE(contact.GetCustomFieldValueContainer().GetSingleFieldValues()[0]->GetIsNull());
  EXPECT_FALSE(contact.GetHasPhoneNumber());
}

TEST(Contact, NamesItsCatalogueFields) {
  const TPropertyInfo* email = TContact::StaticClassInfo().FindProperty("Email");
  ASSERT_NE(email, nullptr);
  std::vector<std::string> fields;
  // A property can carry several kinds of attribute. The cast picks out the mappings, and their
  // order matters because the first one is compared below.
  for (const auto& attribute : email->Attributes())
    if (auto field = dynamic_cast<const DisplayFieldMappingAttribute*>(attribute.get()))
      fields.push_back(field->FieldId());
  EXPECT_EQ(fields, (std::vector<std::string>{"{28443E38-EF3E-48C9-B81E-B451480E1D07}",
                                              "{150FDC88-669B-4966-BBE9-F68E245F3B71}",
                                              "{462ECE9E-115D-4755-92B2-2C17F3DB38F6}"}));
  ASSERT_TRUE(email->HasAttribute<HDDisplayFieldAttribute>());
  // The single display field has to name the same ID as the first mapping.
  EXPECT_EQ(email->GetAttribute<HDDisplayFieldAttribute>()->GetFieldID(), fields[0]);
}

TEST(ContactHistory, AssignKeepsTheContact) {
  TContactHistory a, b;
  a.SetContactId("{A}");
  b.SetContactId("{B}");
  b.SetFullName("Ann Smith");
  b.SetCostCenter("Sales");
  // b holds another contact ID, yet the history entry stays with {A} and takes over only the
  // descriptive fields.
  a.Assign(b);
  EXPECT_EQ(a.GetContactId(), "{A}");
  EXPECT_EQ(a.GetDisplayCaption(), "Ann Smith");
  EXPECT_EQ(a.GetCostCenter(), "Sales");
}

// A change of kind away from building clears the address, but not while an update is open, and
// EndUpdate does not make up for it.
TEST(Location, OnlyBuildingsKeepAnAddress) {
  TLocation location;
  location.SetLocationKind(TLocationKind::lkBuilding);
  location.SetStreet("Main St");
  location.SetCity("Springfield");
  location.BeginUpdate();
  location.SetLocationKind(TLocationKind::lkRoom);
  location.EndUpdate();
  EXPECT_EQ(location.GetStreet(), "Main St") << "kept inside an update";
  // The location is already a room at this point. Going back to building first makes the next call
  // a real change of kind, which then clears street and city.
  location.SetLocationKind(TLocationKind::lkBuilding);
  location.SetLocationKind(TLocationKind::lkRoom);
  EXPECT_EQ(location.GetStreet(), "");
  EXPECT_EQ(location.GetCity(), "");
  EXPECT_EQ(location.GetAction(), eaEdit);

  location.SetName("Room 1");
  location.SetPath("Site\\House");
  location.GetContactLinkCollection().AddTargetItemId("{C}");
  location.SetID("{L}");
  // The caption joins path and name with a backslash.
  EXPECT_EQ(location.GetDisplayCaption(), "Site\\House\\Room 1");
  EXPECT_EQ(location.GetContactLinkCollection().GetLinks()[0]->ClassName(), "TLocationContactLink");
  EXPECT_EQ(location.GetContactLinkCollection().GetLinks()[0]->GetParentId(), "{L}");
  EXPECT_EQ(GetMasterDataKind(location), TMasterDataKind::mdLocation);
}

} // namespace
} // namespace quil::test
