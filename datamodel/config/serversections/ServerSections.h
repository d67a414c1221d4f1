/*
 * Declares four configuration sections and the mailbox record that the mail section keeps in a
 * list. Values with a range or a change event are declared with a setter that the source file
 * implements; the others are plain properties stored without a check. Each class overrides Assign
 * and IsStateEqualTo, and what these cover differs from class to class, so a new value has to be
 * considered in both. The sections also differ in how they notice edits: through setters, through
 * the change events of string lists, or through the mailbox's SetAction.
 */
#pragma once
// Sections of the management server, its own Internet access, the trusted web servers and the
// helpdesk's mail accounts.

#include <cstdint>
#include <string>

#include "core/data/QuilItemKind.h"
#include "core/validation/ValidationAttributes.h"
#include "datamodel/config/UlvexConfig.h"
#include "datamodel/config/UlvexConfigQuilCustom.h"
#include "datamodel/config/deploysections/DeploymentSections.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace quil {

class TServerConfig : public TCustomQuilConfig {
  QUIL_RECORD(TServerConfig, TCustomQuilConfig, ObjectMapping{});
  // The four worker counts are the only values that Assign passes through their setters, so that
  // taking over a different count is recorded as an edit.
  QUIL_PROPERTY_SETTER(std::int32_t, AgentWorkerCount, 2, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, ConsoleWorkerCount, 2, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, WebInterfaceWorkerCount, 1, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, AgentInRolloutWorkerCount, 1, Mapping{});
  QUIL_PROPERTY(std::string, FileRepoPath, {}, Mapping{});
  QUIL_PROPERTY(std::string, FileRepoUserName, {}, Mapping{});
  // Carries moCrypted like the two mailbox passwords; another secret added here needs the same
  // option to be treated alike in the serialized form.
  QUIL_PROPERTY(std::string, FileRepoPassword, {},
                SerializationMapping{"FileRepoPassword", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(bool, FileRepoUseAuthentication, false, Mapping{});
  // The setter accepts 0 for the two connection limits, whereas the worker counts start at 1.
  QUIL_PROPERTY_SETTER(std::int32_t, MaxAgentConnections, 500, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, MaxAgentInRolloutConnections, 100, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, SQLCommandTimeout, 30, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, PushQueueWaitRetryTimeout, 15, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, PushQueueSendThreadCount, 5, Mapping{});
  // Both ports must lie between 1 and 65535; their setters do not compare them with each other.
  QUIL_PROPERTY_SETTER(std::int32_t, ServerPort, 2106, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, ClientPort, 2108, Mapping{});
  QUIL_PROPERTY(std::string, ServerTmpPath, {}, Mapping{});
  QUIL_PROPERTY(TClientAddressMode, ClientAddressMode, TClientAddressMode::amIpAddress, Mapping{});
  QUIL_PROPERTY(bool, UseNagle, false, Mapping{});
  // Does not take part in IsStateEqualTo: two sections that differ in this flag alone count as
  // equal.
  QUIL_PROPERTY(bool, CanAcceptClientsWithEmptyServerId, true, Direct, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, ConsoleTimeout, 2880, Mapping{});

public:
  // The worker counts through their setters, the rest directly.
  void Assign(const TObject& ASource) override;
  // Everything but CanAcceptClientsWithEmptyServerId.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

inline constexpr const char* CDefaultServerProxyHostName = "update.ulvex.com";

// The host the server reaches over the Internet, and its own proxy.
class TServerProxyConfig : public TCustomQuilConfig {
  QUIL_RECORD(TServerProxyConfig, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY_SETTER(std::string, HostName, CDefaultServerProxyHostName, Mapping{});
  // Independent of ProxySettings: switching this flag leaves the nested settings as they are, so
  // they are still there when it is switched back.
  QUIL_PROPERTY_SETTER(bool, UseOwnProxySettings, false, Mapping{});
  QUIL_OBJECT(TProxySettings, ProxySettings, (), Mapping{});

public:
  TServerProxyConfig();
  // Reports only the host name and the own-proxy flag, each by property name, and is separate from
  // the OnChanged event that the root subscribes to.
  TPropertyChangedEvent& OnPropertyChanged() noexcept { return FOnPropertyChanged; }
  void Assign(const TObject& ASource) override;
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  TPropertyChangedEvent FOnPropertyChanged;
};

class TWebServerConfig : public TCustomQuilConfig {
  QUIL_RECORD(TWebServerConfig, TCustomQuilConfig, ObjectMapping{});
  // one IP address per line
  QUIL_OBJECT(TStringList, TrustedWebServerIps, (), Mapping{});

public:
  // Hooks the list's change event with a handler that captures this, so the handler is tied to
  // this one object.
  TWebServerConfig();
  void Assign(const TObject& ASource) override;
  // The whole texts ignoring case.
  bool IsStateEqualTo(const TQuilData& AObj) const override;
};

// POP3 knows no folders on the server, so InboxFolder has a meaning only with IMAP.
QUIL_ENUM(TInboxType, std::uint8_t, itIMAP, itPOP3);
// With STARTTLS a connection begins in plain text and is upgraded on the same port, whereas
// stSSLTLS stands for encryption from the first byte, usually on a port of its own.
QUIL_ENUM(TSSLType, std::uint8_t, stNone, stStartTLS, stSSLTLS);
QUIL_ENUM(TMailAuthentification, std::uint8_t, maNone, maPasswordPlain, maPasswordEncrypted, maNTLM);
QUIL_ENUM(TOutboxAuthentification, std::uint8_t, oaNone, oaSettingsFromInbox, oaPOP3BeforeSMTP, oaSpecificLogin);

// One mail account: inbox and outbox server.
class TMailbox : public TQuilData {
  QUIL_RECORD(TMailbox, TQuilData, ObjectMapping{});
  using enum TDatabaseMappingOption;
  // Name and ID are not part of what DeclaredFieldsEqual compares, so two accounts with equal
  // settings match even under different names.
  QUIL_PROPERTY_ACCESSORS(std::string, Name, Mapping{});
  QUIL_PROPERTY_ACCESSORS(std::string, ID, DatabaseMapping{"Id", {dmoKeyField}}, Mapping{"Id"});
  // One of three mandatory values, with OutboxServer and SenderEMail. All three start empty, so
  // the default mailbox has yet to be filled in.
  QUIL_PROPERTY(std::string, InboxServer, {}, Mapping{}, MandatoryAttribute{});
  QUIL_PROPERTY(TInboxType, InboxType, TInboxType::itPOP3, Mapping{});
  // 110 is the standard POP3 port and fits the default InboxType without encryption. InboxType and
  // InboxSSL are plain properties that do not move the port: after a switch to IMAP it stays 110
  // until it is set, for example to 143.
  QUIL_PROPERTY_SETTER(std::int32_t, InboxPort, 110, Mapping{});
  QUIL_PROPERTY(TSSLType, InboxSSL, TSSLType::stNone, Mapping{});
  QUIL_PROPERTY(bool, InboxAccecptInsecureConnections, false, Mapping{});
  QUIL_PROPERTY(TMailAuthentification, InboxMailAuthentification, TMailAuthentification::maPasswordPlain, Mapping{});
  QUIL_PROPERTY(std::string, InboxFolder, "INBOX", Mapping{});
  QUIL_PROPERTY(std::string, InboxUsername, {}, Mapping{});
  QUIL_PROPERTY(std::string, InboxPassword, {}, SerializationMapping{"InboxPassword", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(bool, DeleteMailsAfterFetch, false, Mapping{});
  QUIL_PROPERTY(std::string, OutboxServer, {}, Mapping{}, MandatoryAttribute{});
  // 25 is the standard SMTP port; changing OutboxSSL does not adjust it either.
  QUIL_PROPERTY_SETTER(std::int32_t, OutboxPort, 25, Mapping{});
  QUIL_PROPERTY(TSSLType, OutboxSSL, TSSLType::stNone, Mapping{});
  QUIL_PROPERTY(bool, OutboxAccecptInsecureConnections, false, Mapping{});
  QUIL_PROPERTY(TMailAuthentification, OutboxMailAuthentification, TMailAuthentification::maNone, Mapping{});
  QUIL_PROPERTY(TOutboxAuthentification, OutboxAuthentification, TOutboxAuthentification::oaNone, Mapping{});
  QUIL_PROPERTY(std::string, OutboxUsername, {}, Mapping{});
  QUIL_PROPERTY(std::string, OutboxPassword, {}, SerializationMapping{"OutboxPassword", {TMappingOption::moCrypted}});
  QUIL_PROPERTY(std::string, SenderEMail, {}, Mapping{}, MandatoryAttribute{});
  QUIL_PROPERTY(std::string, SenderName, {}, Mapping{});
  QUIL_PROPERTY(std::string, ReplyToEMail, {}, Mapping{});
  QUIL_PROPERTY(std::string, ReplyToName, {}, Mapping{});
  QUIL_PROPERTY_SETTER(std::int32_t, TimeOut, 30, Mapping{});

public:
  // plain-text and HTML signature
  TStringList& GetEmailSignature() noexcept { return FEmailSignature; }
  TStringList& GetEmailSignatureHtml() noexcept { return FEmailSignatureHtml; }

  // Adds a change report to each action set outside an update, which is how an edit of a single
  // account becomes known.
  void SetAction(TElementAction AValue) override;
  void Assign(const TObject& ASource) override;
  // ID, name and signatures are not compared.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

private:
  // The signatures are plain members without a mapping. The declared-field helpers do not reach
  // them, so Assign copies both by hand.
  TStringList FEmailSignature;
  TStringList FEmailSignatureHtml;
};

QUIL_DECLARE_EXCEPTION(ENoMailAccount, Exception);

using TMailboxList = TObjectList<TMailbox>;

// The ID is a mapped key field and so ends up in stored configurations. With a different value,
// default mailboxes stored earlier would no longer carry the ID of newly created ones.
inline constexpr const char* CDefaultMailboxId = "{6FD78444-51D6-46E4-9ECE-2576E99E30D2}";

// The helpdesk's mail accounts and attachment rules.
class TMailSettings : public TCustomQuilConfig {
  QUIL_RECORD(TMailSettings, TCustomQuilConfig, ObjectMapping{});
  QUIL_PROPERTY(bool, Enabled, false, Mapping{});
  QUIL_OBJECT(TMailboxList, Mailboxes, (true), Mapping{});
  // Has no setter and hence no range check; being unsigned, it cannot hold a negative limit.
  QUIL_PROPERTY(std::uint32_t, MaxAttachmentFileSize, 5120, Mapping{});
  // extensions without their dot
  QUIL_OBJECT(TStringList, ExcludedFileExtensions, (), Mapping{});
  QUIL_PROPERTY(std::uint32_t, FetchInterval, 15, Mapping{});
  QUIL_PROPERTY(bool, AlwaysUseFileReceiver, false, Mapping{});

public:
  // With the default mailbox, not marked edited.
  TMailSettings();

  // The account with the fixed ID, added without marking the section edited.
  void AddDefaultMailBox();
  // Then the default mailbox again when none is left.
  void ResetAction() override;
  void Assign(const TObject& ASource) override;
  // Extension lists must match exactly in case and order here, although the search in
  // IsExtensionAllowed ignores both.
  bool IsStateEqualTo(const TQuilData& AObj) const override;

  // Every kind of item gets the first account.
  bool TryGetMailbox(TQuilItemKind AItemKind, TMailbox*& AMailbox) const;
  // Raises ENoMailAccount without any account.
  TMailbox& GetMailbox(TQuilItemKind AItemKind) const;
  // One leading dot is ignored; the list is searched ignoring case.
  bool IsExtensionAllowed(std::string_view AExtension) const;

private:
  // Handler for changes of the extension list; it does nothing while an update is pending.
  void ExcludedExtensionsChanged();

  // The extension list's text as last taken over, against which the handler tells a real edit from
  // a report without a change.
  std::string FExcludedExtensionsText;
};

} // namespace quil
