/*
 * Gives integer result codes names as compile-time constants, usable in comparisons with a plain
 * int and as case labels. The values ascend and none is used twice; OK is zero and the others lie
 * on both sides of it, so the sign of a code does not tell OK from the rest. As the type is int
 * and not an enum, a number without a name can turn up, and a switch needs a default branch for
 * it.
 */
#pragma once
// The numeric result codes of server calls and agent operations. Their texts live with the
// agent runtime's result-code table.

namespace quil::ResultCodes {

// The negative codes form three groups: -1000 alone, -405 to -401, and -3 to -1.
inline constexpr int AgentModifiedDuringRegistration = -1000;
inline constexpr int KnowledgebaseAttachmentMissing = -405;
inline constexpr int TicketAttachmentMissing = -404;
inline constexpr int TemplateMissing = -403;
inline constexpr int CommentMissing = -402;
inline constexpr int TicketMissing = -401;
inline constexpr int RequestInProgress = -3;
inline constexpr int ClientRetired = -2;
inline constexpr int UnspecifiedError = -1;
inline constexpr int OK = 0;
inline constexpr int HeaderMalformed = 1;
inline constexpr int AuthenticationHeaderMalformed = 2;
inline constexpr int InvalidEncryption = 3;
inline constexpr int InvalidClientID = 4;
inline constexpr int SessionTimedOut = 5;
inline constexpr int IPAndSessionMismatch = 6;
inline constexpr int InvalidSessionID = 7;
inline constexpr int FunctionIDMissing = 8;
inline constexpr int FunctionIDUnknown = 9;
// The numbering jumps from 9 to 11 here; 20, 23, 24, 27 and 32 have no name either, so a code
// cannot serve as an index into a list of these names.
inline constexpr int SenderTypeNotAllowed = 11;
inline constexpr int AuthenticationRequired = 12;
inline constexpr int NotEnoughRights = 13;
inline constexpr int AlreadyLoggedIn = 14;
inline constexpr int InvalidCredentials = 15;
inline constexpr int ServerBusy = 16;
inline constexpr int OutdatedSenderDenied = 17;
inline constexpr int InternalError = 18;
inline constexpr int DatabaseError = 19;
inline constexpr int IPRefused = 21;
inline constexpr int FileVersionsMismatch = 22;
inline constexpr int WebInterfaceInactive = 25;
inline constexpr int ClientMissing = 26;
inline constexpr int ServerConnectFailed = 28;
inline constexpr int AbortedByUser = 29;
inline constexpr int ObjectNotFound = 30;
inline constexpr int ElementLocked = 31;
inline constexpr int OperationAborted = 33;
inline constexpr int NoNewDataVersion = 34;
inline constexpr int InvalidRequest = 35;
inline constexpr int ElementExists = 36;
inline constexpr int NothingDone = 100;
inline constexpr int ClientClosedUnexpectedly = 101;
inline constexpr int CommandParameterMissing = 102;
inline constexpr int VariableParametersIncorrect = 103;
inline constexpr int CommandGuidExpected = 104;
// Another value than ClientMissing (26): a check for one does not catch the other.
inline constexpr int ClientNotFound = 105;
inline constexpr int ClientCommandNotPossibleOnNT4 = 106;
inline constexpr int SystemVariableNotEditable = 107;
inline constexpr int InvalidParameter = 108;
inline constexpr int ClientNotInContainer = 109;
inline constexpr int ClientServiceNotRunning = 110;
inline constexpr int ClientCommandError = 1001;
inline constexpr int ConditionFalseSkipped = 1002;
inline constexpr int ClientCommandNotInteractive = 1003;
inline constexpr int ClientCommandUnavailable = 1004;
// The number 1005 has no name. This code is distinct from UnspecifiedError (-1), InternalError
// (18) and ClientCommandUnexpectedError (1009).
inline constexpr int UnexpectedError = 1006;
inline constexpr int EmptyOrUnknown = 1007;
inline constexpr int ClientCommandServerError = 1008;
inline constexpr int ClientCommandUnexpectedError = 1009;
inline constexpr int ClientCommandServerBusy = 1010;
inline constexpr int ClientCommandCanceledByUser = 1011;
inline constexpr int ExecutionTimedOut = 1012;
inline constexpr int ScriptDisabled = 1013;
inline constexpr int ClientUpdateNecessary = 1014;
inline constexpr int NoReleasedClientCommandVersion = 1015;
inline constexpr int NoRepositoryForClient = 1016;

} // namespace quil::ResultCodes
