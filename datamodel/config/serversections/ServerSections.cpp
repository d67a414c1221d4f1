/*
 * Implements the checked setters, copying and comparison of the server, proxy, web server and mail
 * sections. Numeric settings pass through SetCheckedCount with their bounds, and the proxy setters
 * also announce the changed property by name. String lists have no setters, so the constructors
 * hook their change events to learn of edits. The Assign methods copy the base part first and stop
 * there if the source is of another class. The mail section also sees to it that a default mailbox
 * exists after construction and after a reset.
 */
#include "datamodel/config/serversections/ServerSections.h"

#include "core/lists/CollectionUpdater.h"
#include "platform/rtl/TextCompare.h"

namespace quil {

namespace {

// Port numbers are 16 bits wide in TCP, which makes this the highest one.
constexpr std::int64_t CMaxPort = 65535;

} // namespace

// Worker and send thread counts pass 1 as their lower bound, while connection limits and timeouts
// pass 0.
void TServerConfig::SetAgentWorkerCount(std::int32_t AValue) {
  SetCheckedCount(*this, FAgentWorkerCount, AValue, "AgentWorkerCount", 1);
}
void TServerConfig::SetConsoleWorkerCount(std::int32_t AValue) {
  SetCheckedCount(*this, FConsoleWorkerCount, AValue, "ConsoleWorkerCount", 1);
}
void TServerConfig::SetWebInterfaceWorkerCount(std::int32_t AValue) {
  SetCheckedCount(*this, FWebInterfaceWorkerCount, AValue, "WebInterfaceWorkerCount", 1);
}
void TServerConfig::SetAgentInRolloutWorkerCount(std::int32_t AValue) {
  SetCheckedCount(*this, FAgentInRolloutWorkerCount, AValue, "AgentInRolloutWorkerCount", 1);
}
void TServerConfig::SetMaxAgentConnections(std::int32_t AValue) {
  SetCheckedCount(*this, FMaxAgentConnections, AValue, "MaxAgentConnections", 0);
}
void TServerConfig::SetMaxAgentInRolloutConnections(std::int32_t AValue) {
  SetCheckedCount(*this, FMaxAgentInRolloutConnections, AValue, "MaxAgentInRolloutConnections", 0);
}
void TServerConfig::SetSQLCommandTimeout(std::int32_t AValue) {
  SetCheckedCount(*this, FSQLCommandTimeout, AValue, "SQLCommandTimeout", 0);
}
void TServerConfig::SetPushQueueWaitRetryTimeout(std::int32_t AValue) {
  SetCheckedCount(*this, FPushQueueWaitRetryTimeout, AValue, "PushQueueWaitRetryTimeout", 0);
}
void TServerConfig::SetPushQueueSendThreadCount(std::int32_t AValue) {
  SetCheckedCount(*this, FPushQueueSendThreadCount, AValue, "PushQueueSendThreadCount", 1);
}
void TServerConfig::SetServerPort(std::int32_t AValue) {
  SetCheckedCount(*this, FServerPort, AValue, "ServerPort", 1, CMaxPort);
}
void TServerConfig::SetClientPort(std::int32_t AValue) {
  SetCheckedCount(*this, FClientPort, AValue, "ClientPort", 1, CMaxPort);
}
void TServerConfig::SetConsoleTimeout(std::int32_t AValue) {
  SetCheckedCount(*this, FConsoleTimeout, AValue, "ConsoleTimeout", 0);
}

void TServerConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // a changed worker count is an edit of the section
  SetAgentWorkerCount(source->FAgentWorkerCount);
  // The counts have to go through their setters before AssignDeclaredFields runs. With 2 held and
  // 4 in the source, the setter sees a change; after the bulk copy the field would already be 4
  // and the edit would go unnoticed.
  SetConsoleWorkerCount(source->FConsoleWorkerCount);
  SetWebInterfaceWorkerCount(source->FWebInterfaceWorkerCount);
  SetAgentInRolloutWorkerCount(source->FAgentInRolloutWorkerCount);
  AssignDeclaredFields(*source);
}

bool TServerConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TServerConfig*>(&AObj);
  if (!other)
    return false;
  // The other section is const, so its values go into a scratch copy. That copy then takes this
  // object's flag, which makes the flag match in the comparison: with true here and false there,
  // the copy holds true.
  TServerConfig copy;
  copy.AssignDeclaredFields(*other);
  copy.FCanAcceptClientsWithEmptyServerId = FCanAcceptClientsWithEmptyServerId;
  return DeclaredFieldsEqual(copy);
}

TServerProxyConfig::TServerProxyConfig() {
  RegisterChildConfig(FProxySettings);
}

// Setting the value already held neither marks an edit nor fires. Otherwise the section is marked
// first, so a listener to the event finds it already edited.
void TServerProxyConfig::SetHostName(const std::string& AValue) {
  if (AValue == FHostName)
    return;
  FHostName = AValue;
  SetAction(TElementAction::eaEdit);
  FOnPropertyChanged.Invoke(this, "HostName");
}

void TServerProxyConfig::SetUseOwnProxySettings(bool AValue) {
  if (AValue == FUseOwnProxySettings)
    return;
  FUseOwnProxySettings = AValue;
  SetAction(TElementAction::eaEdit);
  FOnPropertyChanged.Invoke(this, "UseOwnProxySettings");
}

void TServerProxyConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  // The nested proxy settings are an object of their own and are copied and compared separately
  // from the declared fields.
  FProxySettings.Assign(source->FProxySettings);
}

bool TServerProxyConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TServerProxyConfig*>(&AObj);
  return other && DeclaredFieldsEqual(*other) && FProxySettings.IsStateEqualTo(other->FProxySettings);
}

TWebServerConfig::TWebServerConfig() {
  // The list can be edited directly through its getter, so its own change event is what reports an
  // edit.
  FTrustedWebServerIps.SetOnChange([this](TStringList&) { ConfigChanged(this); });
}

void TWebServerConfig::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  // Replacing the lines sets off the list's change event, so the copy runs inside one update. The
  // list is the section's only value; a plain property added later would need copying here and
  // comparing below.
  BeginUpdate();
  FTrustedWebServerIps.Assign(source->FTrustedWebServerIps);
  EndUpdate();
}

bool TWebServerConfig::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TWebServerConfig*>(&AObj);
  // The text is compared as a whole, so the same addresses in a different order count as
  // different.
  return other && SameText(FTrustedWebServerIps.GetText(), other->FTrustedWebServerIps.GetText());
}

// Unlike the server's ports, the mailbox ports accept 0.
void TMailbox::SetInboxPort(std::int32_t AValue) {
  SetCheckedCount(*this, FInboxPort, AValue, "InboxPort", 0, CMaxPort);
}
void TMailbox::SetOutboxPort(std::int32_t AValue) {
  SetCheckedCount(*this, FOutboxPort, AValue, "OutboxPort", 0, CMaxPort);
}
void TMailbox::SetTimeOut(std::int32_t AValue) {
  SetCheckedCount(*this, FTimeOut, AValue, "TimeOut", 0);
}

// Outside an update each call reports a change, even if the action stays the same. Inside an
// update nothing is reported from here.
void TMailbox::SetAction(TElementAction AValue) {
  inherited::SetAction(AValue);
  if (!IsUpdatePending())
    DoChanged(this);
}

void TMailbox::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  FEmailSignature.Assign(source->FEmailSignature);
  FEmailSignatureHtml.Assign(source->FEmailSignatureHtml);
}

bool TMailbox::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMailbox*>(&AObj);
  return other && DeclaredFieldsEqual(*other);
}

// The mailbox list is registered before the default mailbox goes in, and the extension handler is
// attached last.
TMailSettings::TMailSettings() {
  RegisterConfigList(FMailboxes);
  AddDefaultMailBox();
  FExcludedFileExtensions.SetOnChange([this](TStringList&) { ExcludedExtensionsChanged(); });
}

// Does not look for an existing default mailbox, so callers must do so: the constructor starts
// with an empty list and ResetAction tests for one. The list takes over ownership of the mailbox.
void TMailSettings::AddDefaultMailBox() {
  auto mailbox = std::make_unique<TMailbox>();
  mailbox->SetID(CDefaultMailboxId);
  BeginUpdate();
  FMailboxes.Add(std::move(mailbox));
  EndUpdate();
}

void TMailSettings::ExcludedExtensionsChanged() {
  if (IsUpdatePending())
    return;
  std::string text = FExcludedFileExtensions.GetText();
  // The list may report a change although its text is the same as before; only a different text
  // counts as an edit. The comparison is exact, so turning \"exe\" into \"EXE\" is an edit even
  // though IsExtensionAllowed treats both alike.
  if (text == FExcludedExtensionsText)
    return;
  SetAction(TElementAction::eaEdit);
  FExcludedExtensionsText = std::move(text);
}

void TMailSettings::ResetAction() {
  inherited::ResetAction();
  // Must follow the inherited reset, which drops the deleted items: if the only mailbox was marked
  // deleted, the list becomes empty just there.
  if (FMailboxes.Empty())
    AddDefaultMailBox();
}

void TMailSettings::Assign(const TObject& ASource) {
  inherited::Assign(ASource);
  auto source = OtherOfClass(*this, ASource);
  if (!source)
    return;
  AssignDeclaredFields(*source);
  BeginUpdate();
  FExcludedFileExtensions.Assign(source->FExcludedFileExtensions);
  // The change handler returns early during an update, so the remembered text is brought up to
  // date by hand. Otherwise the next list event would be compared with the text from before the
  // copy.
  FExcludedExtensionsText = FExcludedFileExtensions.GetText();
  TCollectionUpdater<TMailbox>::UpdateSingleList(source->FMailboxes, FMailboxes, AllUpdateActions);
  EndUpdate();
}

bool TMailSettings::IsStateEqualTo(const TQuilData& AObj) const {
  auto other = dynamic_cast<const TMailSettings*>(&AObj);
  return other && DeclaredFieldsEqual(*other) &&
         FExcludedFileExtensions.GetText() == other->FExcludedFileExtensions.GetText() &&
         ListsStateEqual(FMailboxes, other->FMailboxes);
}

// The pointer handed out still belongs to the list and is null when the result is false.
bool TMailSettings::TryGetMailbox(TQuilItemKind, TMailbox*& AMailbox) const {
  AMailbox = FMailboxes.Empty() ? nullptr : FMailboxes.First();
  return AMailbox != nullptr;
}

TMailbox& TMailSettings::GetMailbox(TQuilItemKind AItemKind) const {
  TMailbox* mailbox = nullptr;
  if (!TryGetMailbox(AItemKind, mailbox))
    throw ENoMailAccount::CreateFmt(
        "No email account for \"{}\" defined!",
        static_cast<const TEnumInfo&>(TypeInfoOf<TQuilItemKind>()).NameOf(static_cast<std::int64_t>(AItemKind)));
  return *mailbox;
}

bool TMailSettings::IsExtensionAllowed(std::string_view AExtension) const {
  // Turns \".exe\" into \"exe\", while \"..exe\" keeps its second dot. List entries are compared
  // as they stand, so an entry stored as \".exe\" would not match the extension \".exe\".
  if (!AExtension.empty() && AExtension.front() == '.')
    AExtension.remove_prefix(1);
  for (int i = 0; i < FExcludedFileExtensions.Count(); ++i)
    if (SameText(FExcludedFileExtensions[i], AExtension))
      return false;
  return true;
}

QUIL_DEFINE_CLASSES(TServerConfig, TServerProxyConfig, TWebServerConfig, TMailbox, TMailSettings);

} // namespace quil
