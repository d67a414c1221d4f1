// Mail records of the outgoing queue.
#include "datamodel/config/mail/Mail.h"
#include "datamodel/config/mail/MailError.h"

namespace quil {

QUIL_REGISTER_CLASSES(TMailParticipant, TMailHeader, TCustomMailAttachment, TQuilDocumentMailAttachment,
                      TFileMailAttachment, TMail, TMailError);

} // namespace quil
