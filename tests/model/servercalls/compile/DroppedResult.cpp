// Compiled, not run: a server call whose result is dropped, or read as a truth value, must not
// compile; the same call with its result used must.

#include "model/servercalls/ServerRequestSenderIntf.h"

bool Call(quil::IServerRequestSender& ASender, quil::TServerCommandXMLCall& ACall) {
#if defined(QUIL_CASE_DROPPED)
  ASender.SendCall(ACall);
  return true;
#elif defined(QUIL_CASE_AS_BOOL)
  if (ASender.SendCall(ACall))
    return true;
  return false;
#else
  return ASender.SendCall(ACall).Succeeded();
#endif
}
