/*
 * Supplies enumerations, set aliases and constant ID tables, with no state that changes at run
 * time. Enumerations are declared through QUIL_ENUM on a one-byte type, and those whose values can
 * be combined have an EnumSet alias beside them. The tables are inline constexpr arrays of string
 * views over literals, so every source file shares one copy and nothing is allocated. In the
 * notification tables and AttachmentToElement the position carries the meaning, so their entries
 * must not be reordered on their own.
 */
#pragma once
// The helpdesk's vocabulary: the enumerations its records and programs share, the fixed IDs of
// the notification and escalation mail templates and the IDs of the ticket and contact fields
// that the helpdesk database defines.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/data/ElementAction.h"
#include "datamodel/config/UlvexConfig.h"
#include "platform/rtl/SysUtils.h"
#include "platform/typeinfo/EnumSet.h"
#include "platform/typeinfo/TypeInfo.h"

namespace quil {

// The order of the names fixes their numbers, so a name put in the middle shifts those after it.
// With taNone in front, a value-initialised variable means no action.
QUIL_ENUM(THDTicketAction, std::uint8_t, taNone, taEdit, taAssign, taDelete, taAdd, taSetStatus);
// Used through the set alias below, so one search can cover several fields at once.
QUIL_ENUM(TKBArticleSearchField, std::uint8_t, sfTitle, sfKeywords, sfQuestion, sfAnswer);
using TKBArticleSearchFields = EnumSet<TKBArticleSearchField>;
// There is no member for a missing preference; a value-initialised variable reads as pcPhone.
QUIL_ENUM(TPreferedContactMethode, std::uint8_t, pcPhone, pcEmail);
// The two abilities are independent flags: a field's TFieldResolveSupport can hold neither, one or
// both.
QUIL_ENUM(TFieldIsResolveable, std::uint8_t, frFieldCanBeResolved, frFieldCanUseInnerJoin);
using TFieldResolveSupport = EnumSet<TFieldIsResolveable>;
// These are the results AttachmentToElement gives for an edit state. Two different states can lead
// to the same action there, so the edit state cannot be worked out again from the action.
QUIL_ENUM(TAttachmentAction, std::uint8_t, aaNone, aaGet, aaAdd, aaEdit, aaDelete, aaCopyFromTicketToKB);
// Apart from the asset history's THistoryAction.
namespace helpdesk {
// The nested namespace lets two types share one name; code outside it has to write
// helpdesk::THistoryAction to get this one.
QUIL_ENUM(THistoryAction, std::uint8_t, haCreated, haModified, haDeleted);
} // namespace helpdesk
// Changes made by rules have a value of their own, apart from thaModified, so code looking for
// every modification has to test both.
QUIL_ENUM(TTicketHistoryAction, std::uint8_t, thaCreated, thaOpened, thaAssigned, thaCommented, thaAttachment,
          thaResolved, thaClosed, thaModified, thaReopened, thaModifiedByRules);
// No member stands for an unknown creator, and a value-initialised variable reads as tcQuilUser.
QUIL_ENUM(TTicketCreator, std::uint8_t, tcQuilUser, tcEMail, tcSelfService, tcClientCommand);
// Has no set alias, unlike several of its neighbours: a variable of this type holds one kind of
// link.
QUIL_ENUM(TTicketLinkType, std::uint8_t, ltReference, ltDuplicate);
// The set alias allows a selection of tabs to be passed as one value.
QUIL_ENUM(TWebinterfaceConfigTab, std::uint8_t, wictGeneral, wictBaseQuery, wictFieldsSelection, wictSelfServiceRights,
          wictADAuthentication, wictInfoPage);
using TWebinterfaceConfigTabs = EnumSet<TWebinterfaceConfigTab>;
// Each option names one part of the ticket, and a set lists the parts wanted. The full and the
// reduced contact are separate members, so the set type itself does not keep a caller from giving
// both.
QUIL_ENUM(TLoadTicketAsXmlOption, std::uint8_t, ltoTicketData, ltoTicketCustomFields, ltoFullContact, ltoReducedContact,
          ltoComments, ltoLinkedClients, ltoAttachments, ltoLinkedTickets, ltoCosts, ltoWorkingTimes);
using TLoadTicketAsXmlOptions = EnumSet<TLoadTicketAsXmlOption>;

// Modifier keys held with a console shortcut.
QUIL_ENUM(TShiftStateKey, std::uint8_t, ssShift, ssAlt, ssCtrl);
using TShiftState = EnumSet<TShiftStateKey>;
// A keyboard shortcut of the console: sender, key code (the handler may change it) and the
// modifiers held; answers whether the key was handled.
using TMainShortcutHandler = std::function<bool(TObject* ASender, std::uint16_t& AKey, TShiftState AShift)>;

// Sizes both notification tables. Raising it to 10 without adding IDs still compiles and leaves an
// empty view at index 9, while lowering it below the number of IDs fails to compile.
inline constexpr std::size_t CNotifyEventTypeCount = 9;

// The template IDs that belong to the positions of the notification template lists, by
// THDNotifyEventType.
inline constexpr std::array<std::string_view, CNotifyEventTypeCount> CNotificationInternalMailTemplates{
    "{E3EF053F-295C-4ADE-A93E-D4DA3B5EBE56}", "{E2814042-DF55-44F5-AFCD-1058A420DDBA}",
    "{0B7179BE-CCC1-4E4F-A3DF-192D238E4556}", "{AF0B3015-2616-45F8-B74D-2B1A1221DDD3}",
    "{1A10A313-B993-4A77-814E-5B9814156DE9}", "{63A182AC-54EB-4A39-9C96-0EE8475FF594}",
    "{9C5B0372-DF33-4432-BF68-868EBE88F2EC}", "{C2390732-89C3-494A-9AB4-91617A1D5A95}",
    "{86D14303-B53C-4465-8898-126119FB9AB5}"};
// Index i here and in the internal table belongs to the same event type, so both must be extended
// together. No ID occurs in both tables, which lets an ID alone tell an internal template from an
// external one.
inline constexpr std::array<std::string_view, CNotifyEventTypeCount> CNotificationExternalMailTemplates{
    "{9C90E6DC-1750-457B-840B-DA79B575F4FD}", "{458B2F97-F838-40BB-BCB5-6736F560D924}",
    "{C1CC3CA5-03E9-45F3-8422-75FA4F6A2F2F}", "{DE33DFF5-04A7-4762-9AD0-5435A608BA2F}",
    "{6C9BF437-AD41-440E-BAB4-13126DD67BC0}", "{A97426BC-5536-43DE-B2B4-DC90F718F754}",
    "{18379E42-00AF-4284-A18C-E846AB044BEC}", "{1A4EDF68-B8B4-4CC5-A492-26D7816754A4}",
    "{6D660CF7-45D3-4BF3-AFDB-36654591C561}"};

// The five escalation mail templates, in their order.
inline constexpr std::array<std::string_view, 5> CEscalationMailTemplateIds{
    "{A379A425-21F4-4B62-8A8A-523DEE7006A8}", "{A3D3A3BB-1AD0-4142-99CC-4A588275C125}",
    "{F1BEAA9A-3160-46AF-AA7F-6C9CB6947D7F}", "{67AFFABC-77ED-4EA1-8F5D-007CB40B748C}",
    "{5FB46B71-C92C-4449-9F3B-3A6E6E71D43F}"};

// The attachment action for an edit state, by TElementAction.
inline constexpr std::array<TAttachmentAction, 7> AttachmentToElement{
    TAttachmentAction::aaNone,   TAttachmentAction::aaEdit,
    TAttachmentAction::aaEdit,   TAttachmentAction::aaCopyFromTicketToKB,
    TAttachmentAction::aaDelete, TAttachmentAction::aaDelete,
    TAttachmentAction::aaAdd};

// These are names, not IDs in braces like the entries of the tables around them.
inline constexpr std::array<std::string_view, 2> CDateTimeVariableNames{"Ticket_LastModified", "Ticket_CreationDate"};

// The same ID stands at index 8 of C_Fields_VisibleForSelfServiceQuery. Comparing string views
// with == is case-sensitive, so an ID that may be written in lower case needs a comparison that
// ignores case, such as SameText.
inline constexpr std::array<std::string_view, 1> C_Ticket_BasicFields{"{BBB799AD-DC12-4763-BE05-EA915E036226}"};
// Both IDs are also in C_Contact_BasicFields, at indexes 8 and 10, so joining the two tables would
// yield duplicates.
inline constexpr std::array<std::string_view, 2> C_Contact_NameFields{"{ACDF3714-07C0-4950-9128-4FC92337DEC6}",
                                                                      "{79A2A6FC-C041-4DAA-AB36-89B3839CDEC0}"};
// Contains the two name fields as well; a change to one of their IDs has to be made in both
// tables.
inline constexpr std::array<std::string_view, 20> C_Contact_BasicFields{
    "{0FC31FB6-6419-4981-B11B-AC163D5C648F}", "{4AE690BE-D0DA-4F5C-BD06-6B5DB2DE6A10}",
    "{10DD56EE-145A-48AF-AF4D-921A800234AA}", "{21CB680B-4A6C-46BE-89B6-6787CAA2CBFD}",
    "{82169C3A-03E0-42A7-9C69-F24533B5D427}", "{FFF0F8F7-DA77-4BC8-829E-581C666BE140}",
    "{E97A3E98-0D78-4B74-A68D-F64710C859FE}", "{28443E38-EF3E-48C9-B81E-B451480E1D07}",
    "{ACDF3714-07C0-4950-9128-4FC92337DEC6}", "{A910E3D8-6E0E-460C-9542-2A7EEEFDC8D0}",
    "{79A2A6FC-C041-4DAA-AB36-89B3839CDEC0}", "{2F095414-C379-4C2B-A79F-AAF8BB56F721}",
    "{569097A9-8B8D-4A99-94FA-8E75398FEC08}", "{48E68399-27DA-45A2-AEE9-A7943565BFAB}",
    "{50F30DEC-7A56-4FB9-90DD-5F4460F15879}", "{71FC82D6-FC68-455B-A441-896B3A0EDD1F}",
    "{9B3D922C-DB85-4D7F-B32B-EE9C925B14E5}", "{67C54C95-C107-4821-95E1-CA5FD0C53FFA}",
    "{58184C01-A0A0-4BC5-BDB1-7F74173507AE}", "{36DC486A-A254-40BE-A303-7F2F44335287}"};
// Shares no ID with the contact tables above. The length is written out, so an added ID needs the
// 26 raised with it.
inline constexpr std::array<std::string_view, 26> C_Fields_VisibleForSelfServiceQuery{
    "{00B086D3-8BB4-4D3C-9BAB-6F8473A2E2F4}", "{8CEF4B7A-C794-49A2-97F2-C853DB9C2966}",
    "{E8A8B4B5-FCDF-4B09-A196-1F3B036DD3DA}", "{C14F05A7-0E70-4F0F-B688-D36ACA5B15C4}",
    "{39C4F881-834A-457C-85CA-E3076289B55D}", "{8555B6A3-E31B-49EB-98C9-753C3D79127F}",
    "{12320A22-6E35-4019-B8B8-9CF546A24678}", "{2A3F0F19-9E00-44DE-BA2D-78788AE8FE76}",
    "{BBB799AD-DC12-4763-BE05-EA915E036226}", "{A2E52F14-CEB2-49D1-BDF3-0B8D5D04EC95}",
    "{117A5FBD-319A-4DCD-AE3D-61ABB9506BF4}", "{800C52CE-E507-4BF1-882D-59B21D879262}",
    "{7CB4E887-AFD9-415D-BD83-EDDC7C5A02C3}", "{628EC930-C466-4A29-BEB1-9B9E323A3535}",
    "{E70BF302-283A-44FA-A398-FA54818D4FA1}", "{047A83FF-40E2-4895-941A-9CEBC23FF71F}",
    "{0B1C52F6-1131-4A92-8217-82BADA88343E}", "{73D875DB-6EB2-4F5A-BDF0-D43E3927CD56}",
    "{DE2C99E7-6747-4EB6-901F-4235F41DE580}", "{2CC80A55-CE89-4786-BF7E-E6867ABCB02A}",
    "{1848CC7C-EF4B-4BB5-B484-1D2171A0EA0F}", "{ABB359D3-2643-4744-B2D6-EF4ACFD53309}",
    "{571EAECB-BE5A-4F54-A17C-EB27759949EC}", "{426F1638-6EDE-4760-9AC6-163014B8EAE5}",
    "{F74B81AE-8F96-4EF7-9063-855E064709E1}", "{809D48FF-A9C6-4C38-9DBF-6FFA6498E707}"};

} // namespace quil
