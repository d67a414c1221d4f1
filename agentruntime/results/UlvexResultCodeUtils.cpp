/*
 * Turns a numeric result code into text by a binary search in a constant table. A check run by the
 * compiler guards the order the search depends on, so a misplaced or repeated code stops the build
 * instead of giving wrong texts at run time. The table cannot change afterwards, so lookups from
 * several threads need no lock.
 */
#include "agentruntime/results/UlvexResultCodeUtils.h"

#include "core/conversion/UlvexResultCodes.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace quil {

namespace {

using namespace ResultCodes;

// Sorted by code, so that a lookup is a binary search.
constexpr std::array<std::pair<int, std::string_view>, 66> ResultTexts{{
    {AgentModifiedDuringRegistration, "Agent data has been modified during agent registration"},
    {KnowledgebaseAttachmentMissing, "Knowledgebase attachment does not exist"},
    {TicketAttachmentMissing, "Ticket attachment does not exist"},
    {TemplateMissing, "Template does not exist"},
    {CommentMissing, "Comment does not exist"},
    {TicketMissing, "Ticket does not exist"},
    {RequestInProgress, "A request is already in progress."},
    {ClientRetired, "Client is retired"},
    {UnspecifiedError, "Unspecified error"},
    {OK, "OK"},
    {HeaderMalformed, "Header is improperly formatted"},
    {AuthenticationHeaderMalformed, "Authenticationheader is improperly formatted"},
    {InvalidEncryption, "Invalid encryption"},
    {InvalidClientID, "Invalid ClientID"},
    {SessionTimedOut, "Session timed out"},
    {IPAndSessionMismatch, "IP-Address and session do not match"},
    {InvalidSessionID, "Invalid SessionID"},
    {FunctionIDMissing, "FunctionID is missing"},
    {FunctionIDUnknown, "FunctionID is unknown"},
    {SenderTypeNotAllowed, "Sendertype is not allowed"},
    {AuthenticationRequired, "Authentication is required"},
    {NotEnoughRights, "Not enough rights"},
    {AlreadyLoggedIn, "Already logged in"},
    {InvalidCredentials, "Username and/or password is invalid"},
    {ServerBusy, "Server is busy"},
    {OutdatedSenderDenied, "Outdated sender has been denied"},
    {InternalError, "Internal error"},
    {DatabaseError, "Database error"},
    {IPRefused, "IP has been refused"},
    {FileVersionsMismatch, "Fileversions do not match"},
    {WebInterfaceInactive, "Webinterface is not active"},
    {ClientMissing, "Client does not exist"},
    {ServerConnectFailed, "Failed to connect to Quil Server"},
    {AbortedByUser, "Operation was aborted by user"},
    {ObjectNotFound, "Selected object could not be found. It was probably deleted from the server."},
    {ElementLocked, "Element is locked by another user"},
    {OperationAborted, "Operation has been aborted"},
    {NoNewDataVersion, "No new data version found"},
    {InvalidRequest, "Invalid request"},
    {ElementExists, "Element already exists"},
    {NothingDone, "Nothing done."},
    {ClientClosedUnexpectedly, "Client has been closed unexpectedly."},
    {CommandParameterMissing, "Syntax error. Command requires at least one parameter."},
    {VariableParametersIncorrect, "Syntax error. Variable parameters are incorrect."},
    {CommandGuidExpected, "First parameter must be a GUID.\r\nPlease type a command GUID after the run-command."},
    {ClientNotFound, "Could not find an Quil Client.\r\nMaybe the client is not started."},
    {ClientCommandNotPossibleOnNT4,
     "Client Command execution is not possible on Windows NT 4.0,\r\nif Quil client is running as application."},
    {SystemVariableNotEditable,
     "The following parameter is a system variable and can not be edited by a Client Command."},
    {InvalidParameter, "Invalid parameter"},
    {ClientNotInContainer, "Quil Client is not in a Container"},
    {ClientServiceNotRunning, "Quil Client service is not running"},
    {ClientCommandError, "Error during Client Command execution"},
    {ConditionFalseSkipped, "Execution skipped. Condition evaluated to false"},
    {ClientCommandNotInteractive, "Client Command was not marked as interactive"},
    {ClientCommandUnavailable, "Client Command was not available for execution"},
    {UnexpectedError, "Unexpected error"},
    {EmptyOrUnknown, "Empty or unknown"},
    {ClientCommandServerError, "Unexpected server error during Client Command execution"},
    {ClientCommandUnexpectedError, "Unexpected error during Client Command execution"},
    {ClientCommandServerBusy, "Server is busy"},
    {ClientCommandCanceledByUser, "Client Command execution was canceled by user"},
    {ExecutionTimedOut, "Execution timed out"},
    {ScriptDisabled, "Script was disabled"},
    {ClientUpdateNecessary, "Client update is necessary"},
    {NoReleasedClientCommandVersion, "No released Client Command Version available on Distributed File Repository"},
    {NoRepositoryForClient, "No Distributed File Repository available for this Client"},
}};

// Compares each entry with the one before it, which is enough because the order carries over from
// pair to pair. Equal codes fail as well: 3, 7, 7 passes at i = 1 (3 < 7) and gives false at i = 2
// (7 >= 7).
constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < ResultTexts.size(); ++i)
    if (ResultTexts[i - 1].first >= ResultTexts[i].first)
      return false;
  return true;
}
// A new entry belongs at the place of its code's value, and the declared size of 66 has to grow
// with it, or the initializer does not compile. Removing an entry without lowering the size leaves
// a last pair of code 0 and empty text, which this check rejects if the code before it is 0 or
// higher.
static_assert(SortedByCode(), "result texts must stay sorted by code, each code once");

} // namespace

// Accepts any int, negative ones included; an unlisted code is not an error here. The caller gets
// its own copy of the text.
std::string ResultCodeMessage(int ACode) {
  // Finds the first entry whose code is not below ACode: in a table of 3, 7 and 9, a search for 7
  // stops at 7, one for 8 at 9, and one for 10 at the end. With 66 entries this takes at most
  // seven comparisons.
  const auto it = std::lower_bound(ResultTexts.begin(), ResultTexts.end(), ACode,
                                   [](const auto& AEntry, int ACodeSought) { return AEntry.first < ACodeSought; });
  // Both tests are needed, in this order: the end must not be read, and an entry that was found
  // may belong to the next higher code, like the 9 found for 8.
  if (it != ResultTexts.end() && it->first == ACode)
    return std::string(it->second);
  // The number stays in the text so that an unlisted code can still be traced: 12345 without an
  // entry would give "Error(12345)".
  return "Error(" + std::to_string(ACode) + ")";
}

} // namespace quil
